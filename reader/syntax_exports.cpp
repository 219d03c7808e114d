// The AAC syntax for hosts: one ADTS header read, an AudioSpecificConfig's facts, and the ADTS
// framing of a raw or ADIF stream's access units.
#include <cstring>

#include "aacrdr.h"
#include "reader/record_fit.h"
#include "syntax/adts_header.h"
#include "syntax/audio_config.h"
#include "syntax/bit_reader.h"
#include "syntax/bit_writer.h"
#include "syntax/channel_layout.h"

using namespace aacsyntax;

// The caller sets structSize before the call, and it must cover at least that field itself. On
// failure the caller's record is left as it was, because the fields are gathered in a local record
// and copied out only at the end.
extern "C" AACRDR_API int32_t AacRdrParseAdtsHeader(const uint8_t *data, uint32_t size,
                                                    AacRdrAdtsHeader *header) {
    adts::Header h;
    if (data == nullptr || header == nullptr || header->structSize < sizeof(uint32_t) ||
        !adts::ReadHeader(data, size, &h)) {
        return AACRDR_ERR_FAIL;
    }
    AacRdrAdtsHeader full;
    std::memset(&full, 0, sizeof full);
    full.mpegVersion = h.mpegVersion;
    // The two-bit profile field holds the object type less one, so profile 1 is object type 2, AAC
    // LC.
    full.objectType = h.profile + 1;
    full.samplingIndex = h.samplingIndex;
    full.sampleRate = adts::SamplingRate(h.samplingIndex);
    full.channelConfig = h.channelConfig;
    full.channels = adts::ChannelsOfConfiguration(h.channelConfig);
    full.crc = h.protectionAbsent ? 0 : 1;
    full.headerBytes = h.headerBytes;
    full.frameLength = h.frameLength;
    // Eleven bits split over two bytes: the low five of byte 5, then the top six of byte 6. With
    // 0x1F and 0xFC there, 0x7C0 | 0x3F gives 0x7FF.
    full.bufferFullness = (uint32_t(data[5] & 0x1F) << 6) | (data[6] >> 2);
    full.rawBlocks = h.rawBlocks;
    AacRdrCopyFitting(full, header);
    return AACRDR_OK;
}

extern "C" AACRDR_API int32_t AacRdrParseAudioConfig(const uint8_t *config, uint32_t size,
                                                     AacRdrAudioConfig *out) {
    AudioSpecificConfig asc;
    // Only kConfigBroken is refused; a configuration read with another result is still reported.
    if (config == nullptr || out == nullptr || out->structSize < sizeof(uint32_t) ||
        ReadAudioSpecificConfig(config, size, &asc) == kConfigBroken) {
        return AACRDR_ERR_FAIL;
    }
    AacRdrAudioConfig full;
    std::memset(&full, 0, sizeof full);
    // Parametric stereo turns a mono core into two output channels, so the count becomes 2 and the
    // mask front left and right. With other core channel counts the ps flag is still reported, but
    // count and mask stay the core's.
    const bool psStereo = asc.psPresent && asc.channels == 1;
    full.objectType = asc.objectType;
    full.samplingIndex = asc.samplingIndex;
    full.sampleRate = asc.sampleRate;
    full.channelConfig = asc.channelConfig;
    full.channels = psStereo ? 2 : asc.channels;
    full.frameLength = asc.frameLength;
    full.sbr = asc.sbrPresent;
    full.ps = asc.psPresent;
    full.extensionSampleRate = asc.extensionSampleRate;
    full.channelMask = psStereo         ? uint64_t(AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR)
                       : asc.pcePresent ? SpeakersOfProgram(asc.pce)
                                        : SpeakersOfConfiguration(asc.channelConfig);
    AacRdrCopyFitting(full, out);
    return AACRDR_OK;
}

namespace {

// The ADTS header fields for `asc` (read from `config`), or the refusal.
uint32_t Frame(const uint8_t *config, uint32_t size, const AudioSpecificConfig &asc,
               AacRdrAdtsFraming *f) {
    if (!IsSizedCore(asc.objectType)) {
        return AACRDR_ADTS_OBJECT_TYPE;
    }
    // An ADTS header has no field for the 960-sample frame length, so a decoder would take the
    // frames for 1024 samples.
    if (asc.frameLength == 960) {
        return AACRDR_ADTS_FRAME_960;
    }
    uint32_t index = asc.samplingIndex;
    // Index 15 means the rate is written out in the configuration. 44100 written out becomes index
    // 4; 44000 matches no entry, ends the loop at 13 and is refused.
    if (index == 15) {
        // An explicit rate is carried only when it is one of the table's.
        for (index = 0; index < 13 && adts::SamplingRate(index) != asc.explicitRate; ++index) {
        }
        if (index == 13) {
            return AACRDR_ADTS_RATE;
        }
    }
    // The ADTS channel configuration field is three bits wide.
    if (asc.channelConfig > 7) {
        return AACRDR_ADTS_CHANNELS;
    }
    f->profile = asc.objectType - 1;
    f->samplingIndex = index;
    f->channelConfig = asc.channelConfig;
    f->pceBytes = 0;
    if (asc.pcePresent) {
        // The element opens a raw_data_block, which starts byte-aligned, so the alignment
        // inside the PCE is counted from the element's first bit.
        BitWriter out(f->pce, sizeof f->pce);
        // ReadProgramConfig starts after the element's identifier, so the three identifier bits
        // are written here before it copies the rest.
        out.Write(kIdPce, 3);
        BitReader in(config, size);
        in.AdvanceTo(asc.pceBitStart);
        ProgramConfig copied;
        if (!ReadProgramConfig(in, &copied, &out)) {
            return AACRDR_ADTS_UNREADABLE;
        }
        f->pceBytes = uint32_t(out.Bytes());
    }
    return AACRDR_ADTS_CARRIED;
}

}  // namespace

// The record must have room for two words, since a refusal is written straight into it. A null
// argument or a shorter record fails with no reason given.
extern "C" AACRDR_API int32_t AacRdrAdtsFramingFor(const uint8_t *config, uint32_t size,
                                                   AacRdrAdtsFraming *framing) {
    if (config == nullptr || framing == nullptr || framing->structSize < 2 * sizeof(uint32_t)) {
        return AACRDR_ERR_FAIL;
    }
    AacRdrAdtsFraming full;
    std::memset(&full, 0, sizeof full);
    AudioSpecificConfig asc;
    full.refusal = ReadAudioSpecificConfig(config, size, &asc) == kConfigBroken
                       ? uint32_t(AACRDR_ADTS_UNREADABLE)
                       : Frame(config, size, asc, &full);
    if (full.refusal != AACRDR_ADTS_CARRIED) {
        // Only the reason goes out: the local record may be half filled, for instance when copying
        // the program_config_element failed after the profile and rate were set.
        framing->refusal = full.refusal;
        return AACRDR_ERR_FAIL;
    }
    AacRdrCopyFitting(full, framing);
    return AACRDR_OK;
}

// Writes only what goes in front of the access unit; the caller places the unit itself right after
// the prefix. On failure neither out nor prefixBytes is written.
extern "C" AACRDR_API int32_t AacRdrWriteAdtsPrefix(const AacRdrAdtsFraming *framing,
                                                    const uint8_t *unit, uint32_t unitSize,
                                                    int32_t firstFrame, uint8_t *out,
                                                    uint32_t capacity, uint32_t *prefixBytes) {
    // pceBytes comes from the caller's record and sets the length of the copy below, so it is held
    // to the array's size first. A null unit is accepted only with size 0.
    if (framing == nullptr || (unit == nullptr && unitSize != 0) || out == nullptr ||
        prefixBytes == nullptr || framing->pceBytes > sizeof framing->pce) {
        return AACRDR_ERR_FAIL;
    }
    // Units cut from ADTS frames may open with the element already.
    const bool unitHasPce = unitSize > 0 && (unit[0] >> 5) == kIdPce;
    const uint32_t pceBytes = firstFrame != 0 && !unitHasPce ? framing->pceBytes : 0;
    // Summed in 64 bits: in 32 bits a unitSize of 0xFFFFFFFF would wrap to a tiny length and pass
    // the limit below.
    const uint64_t frameLength = uint64_t(adts::kHeaderBytes) + pceBytes + unitSize;
    // The frame limit counts the unit, while capacity needs to hold the prefix alone.
    if (frameLength > adts::kMaxFrameBytes || capacity < adts::kHeaderBytes + pceBytes) {
        return AACRDR_ERR_FAIL;
    }
    adts::WriteHeader(framing->profile, framing->samplingIndex, framing->channelConfig,
                      uint32_t(frameLength), out);
    std::memcpy(out + adts::kHeaderBytes, framing->pce, pceBytes);
    *prefixBytes = adts::kHeaderBytes + pceBytes;
    return AACRDR_OK;
}
