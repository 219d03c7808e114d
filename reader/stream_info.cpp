// The extension exports: what the open learnt about the stream, gathered for a host, with the
// AudioSpecificConfig a decoder is set up with; and the library's version.
//
// The configuration is read from the stream's own bytes (the header copy), not from the
// decoder library's stream information block: another decoder library fills only the output
// rate and frame length there, and those two words are all this file takes from it, with one
// more: psPresent set to 1 (parametric stereo the configuration does not signal, which the
// bundled library finds in the first frames' SBR data; another library that leaves the word
// alone leaves it 0).
#include <cstring>

#include "reader/reader_state.h"
#include "reader/record_fit.h"
#include "syntax/adif_header.h"
#include "syntax/adts_header.h"
#include "syntax/audio_config.h"
#include "syntax/bit_reader.h"
#include "syntax/bit_writer.h"
#include "syntax/channel_layout.h"

namespace {

using namespace aacsyntax;

constexpr uint32_t kCoreFrameLength = 1024;

// What the configuration says, besides its bytes.
struct ConfigFacts {
    uint32_t objectType = 0;
    uint32_t channels = 0;
    uint32_t coreSamples = 0;  // the core coder's samples per delivered frame
    uint32_t channelConfig = 0;
    uint64_t speakers = 0;  // AACRDR_SPEAKER_... of the layout
    bool sbr = false;
    bool ps = false;
};

// The GASpecificConfig of a configuration this file writes: 1024-sample frames, no core coder
// dependency, no extension; a program_config_element follows for channel configuration 0.
void WriteConfigStart(BitWriter &out, uint32_t objectType, uint32_t samplingIndex,
                      uint32_t channelConfig) {
    out.Write(objectType, 5);
    out.Write(samplingIndex, 4);
    out.Write(channelConfig, 4);
    out.Write(0, 3);  // frameLengthFlag, dependsOnCoreCoder, extensionFlag
}

// The raw form's own configuration, read for what it signals.
bool ReadRawConfig(const uint8_t *config, uint32_t bytes, ConfigFacts *facts) {
    AudioSpecificConfig asc;
    const int32_t rc = ReadAudioSpecificConfig(config, bytes, &asc);
    if (rc == kConfigBroken) {
        return false;
    }
    facts->objectType = asc.objectType;
    facts->channels = asc.channels;
    facts->channelConfig = asc.channelConfig;
    facts->speakers =
        asc.pcePresent ? SpeakersOfProgram(asc.pce) : SpeakersOfConfiguration(asc.channelConfig);
    facts->coreSamples = asc.frameLength;  // 0 for a core this library does not size
    facts->sbr = asc.sbrPresent != 0;
    facts->ps = asc.psPresent != 0;
    return true;
}

// An ADIF header (`bytes` of it) as a configuration: its program's object type, rate and
// program_config_element.
bool MakeAdifConfig(const uint8_t *header, uint32_t bytes, BitWriter &out, ConfigFacts *facts) {
    AdifHeader adif;
    // An AudioSpecificConfig carries one program_config_element: a header that describes
    // several programs has no configuration that would not misdescribe it.
    if (!ReadAdifHeader(header, bytes, &adif) || adif.programs != 1) {
        return false;
    }
    const ProgramConfig &pce = adif.first;
    WriteConfigStart(out, pce.objectType, pce.samplingIndex, 0);
    BitReader in(header, bytes);
    in.AdvanceTo(adif.firstBitStart);
    ProgramConfig copied;
    if (!ReadProgramConfig(in, &copied, &out)) {
        return false;
    }
    facts->objectType = pce.objectType;
    facts->channels = pce.channels;
    facts->speakers = SpeakersOfProgram(pce);
    facts->coreSamples = kCoreFrameLength;
    return true;
}

// The first ADTS frame's header (and, for channel configuration 0, the program_config_element
// that opens its first raw data block) as a configuration. `bytes` bounds the frame.
bool MakeAdtsConfig(const uint8_t *frame, uint32_t bytes, BitWriter &out, ConfigFacts *facts) {
    adts::Header h;
    if (!adts::ReadHeader(frame, bytes, &h)) {
        return false;
    }
    const uint32_t channelConfig = h.channelConfig;
    facts->objectType = h.profile + 1;
    facts->channels = adts::ChannelsOfConfiguration(channelConfig);
    facts->channelConfig = channelConfig;
    facts->speakers = SpeakersOfConfiguration(channelConfig);
    facts->coreSamples = kCoreFrameLength * h.rawBlocks;
    WriteConfigStart(out, h.profile + 1, h.samplingIndex, channelConfig);
    if (channelConfig != 0) {
        return !out.failed();
    }
    // The header's CRC, and with several blocks their positions, come before the first block.
    const uint32_t start =
        h.protectionAbsent ? h.headerBytes : h.headerBytes + 2 * (h.rawBlocks - 1);
    const uint32_t end = h.frameLength < bytes ? h.frameLength : bytes;
    if (start >= end) {
        return false;
    }
    BitReader in(frame + start, end - start);
    if (in.Read(3) != kIdPce) {
        return false;
    }
    ProgramConfig pce;
    if (!ReadProgramConfig(in, &pce, &out)) {
        return false;
    }
    facts->channels = pce.channels;
    facts->speakers = SpeakersOfProgram(pce);
    return true;
}

// Makes the configuration for the stream that begins with `head` (its first
// AACRDR_MAX_SAMPLE_SIZE bytes) into `info`. False when the stream's header cannot be read as one
// (the decoder library accepted it, but this file reads no further).
bool MakeConfig(const AacStreamStart &stream, const uint8_t *head, AacRdrStreamInfo *info,
                ConfigFacts *facts) {
    const uint32_t headBytes = AACRDR_MAX_SAMPLE_SIZE;
    BitWriter out(info->config, sizeof info->config);
    bool ok = false;
    if (stream.format == AAC_FORMAT_RAW) {
        const uint32_t bytes = head[0];
        std::memcpy(info->config, head + 1, bytes);
        info->configLen = bytes;
        return ReadRawConfig(head + 1, bytes, facts);
    }
    if (stream.format == AAC_FORMAT_ADIF) {
        const uint32_t bytes = stream.headerLen < headBytes ? stream.headerLen : headBytes;
        ok = MakeAdifConfig(head, bytes, out, facts);
    } else if (stream.format == AAC_FORMAT_ADTS) {
        ok = MakeAdtsConfig(head, headBytes, out, facts);
    }
    info->configLen = ok ? uint32_t(out.Bytes()) : 0;
    return ok;
}

}  // namespace

bool AacRdrFrameCountExact(const AacRdr *reader) {
    // Exact unless the budget stopped the scan before the stream gave its last frame.
    return reader->media.stop != kAacScanBudget;
}

void AacRdrDescribeStream(const AacStreamStart *stream, const uint8_t *head,
                          AacRdrStreamDetails *d) {
    std::memset(d, 0, sizeof *d);
    d->structSize = sizeof *d;
    AacRdrStreamInfo *info = &d->info;
    ConfigFacts facts;
    if (!MakeConfig(*stream, head, info, &facts)) {
        facts.channels = 0;  // what the configuration said cannot be trusted
        facts.speakers = 0;
    }
    info->sampleRate = stream->info.sampleRate;
    info->samplesPerFrame = stream->info.frameLength;
    info->objectType = facts.objectType;
    facts.ps = facts.ps || stream->info.psPresent == 1;
    const bool psStereo = facts.ps && facts.channels == 1;
    info->channels = psStereo ? 2 : facts.channels;
    // Implicit SBR shows in the output: twice the core's samples per frame.
    info->sbr =
        facts.sbr || (facts.coreSamples != 0 && stream->info.frameLength == 2 * facts.coreSamples);
    info->ps = facts.ps;
    info->headerLen = stream->format == AAC_FORMAT_ADTS ? 0 : stream->headerLen;

    d->streamOffset = stream->offset;
    adts::Header h;
    if (stream->format == AAC_FORMAT_ADTS && adts::ReadHeader(head, AACRDR_MAX_SAMPLE_SIZE, &h)) {
        d->mpegVersion = h.mpegVersion;
        d->rawBlocks = h.rawBlocks;
        d->crc = h.protectionAbsent ? 0 : 1;
    }
    d->channelConfig = facts.channelConfig;
    d->channelMask = psStereo ? uint64_t(AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR) : facts.speakers;
    d->channelCount = info->channels;
}

namespace {

// Everything the stream details say, in the library's own (full-size) record: the stream's,
// and what the open measured.
void Describe(const AacRdr *handle, AacRdrStreamDetails *d) {
    AacRdrDescribeStream(&handle->stream, handle->headerCopy, d);
    AacRdrStreamInfo *info = &d->info;
    info->leadingTagBytes = Id3LeadingBytes(&handle->tags);
    info->trailingTagBytes = handle->trailerBytes;
    info->scannedFrames = handle->media.scannedFrames;
    info->scannedBytes =
        handle->media.scannedBytes > UINT32_MAX ? UINT32_MAX : uint32_t(handle->media.scannedBytes);
    info->frameCount = handle->media.totalFrames;
    info->frameCountExact = AacRdrFrameCountExact(handle);
    info->durationSamples = uint64_t(info->frameCount) * info->samplesPerFrame;
    d->dataSize = handle->media.dataSize;
    d->scannedBytes = handle->media.scannedBytes;
}

}  // namespace

extern "C" AACRDR_API int32_t AacRdrGetStreamInfo(const AacRdr *handle, AacRdrStreamInfo *info) {
    if (handle == nullptr || info == nullptr) {
        return AACRDR_ERR_FAIL;
    }
    AacRdrStreamDetails d;
    Describe(handle, &d);
    std::memcpy(info, &d.info, sizeof *info);
    return AACRDR_OK;
}

extern "C" AACRDR_API int32_t AacRdrGetStreamDetails(const AacRdr *handle,
                                                     AacRdrStreamDetails *details) {
    if (handle == nullptr || details == nullptr || details->structSize < sizeof(uint32_t)) {
        return AACRDR_ERR_FAIL;
    }
    AacRdrStreamDetails d;
    Describe(handle, &d);
    AacRdrCopyFitting(d, details);
    return AACRDR_OK;
}

extern "C" AACRDR_API uint32_t AacRdrGetVersion(void) {
    return AACRDR_VERSION;
}
