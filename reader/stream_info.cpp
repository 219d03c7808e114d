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
#include "syntax/adts_header.h"
#include "syntax/config_bits.h"

namespace {

constexpr uint32_t kCoreFrameLength = 1024;
constexpr uint32_t kCoreFrameLength960 = 960;
constexpr uint32_t kSyncExtensionSbr = 0x2B7;
constexpr uint32_t kSyncExtensionPs = 0x548;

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
void WriteConfigStart(AacBitWriter &out, uint32_t objectType, uint32_t samplingIndex,
                      uint32_t channelConfig) {
    out.Write(objectType, 5);
    out.Write(samplingIndex, 4);
    out.Write(channelConfig, 4);
    out.Write(0, 3);  // frameLengthFlag, dependsOnCoreCoder, extensionFlag
}

// The raw form's own configuration, read for what it signals.
bool ReadRawConfig(const uint8_t *config, uint32_t bytes, ConfigFacts *facts) {
    AacBitReader in(config, bytes);
    uint32_t aot = AacReadObjectType(in);
    AacReadSamplingIndex(in);
    const uint32_t channelConfig = in.Read(4);
    if (aot == kAacAotSbr || aot == kAacAotPs) {
        facts->sbr = true;
        facts->ps = aot == kAacAotPs;
        AacReadSamplingIndex(in);  // the extension's rate
        aot = AacReadObjectType(in);
    }
    facts->objectType = aot;
    facts->channels = adts::ChannelsOfConfiguration(channelConfig);
    facts->channelConfig = channelConfig;
    facts->speakers = AacSpeakersOfConfiguration(channelConfig);
    if (aot < 1 || aot > kAacAotLtp) {
        return in.ok();  // not a GASpecificConfig: nothing more this file can read
    }
    facts->coreSamples = in.Read(1) ? kCoreFrameLength960 : kCoreFrameLength;
    if (in.Read(1)) {
        in.Read(14);  // coreCoderDelay
    }
    in.Read(1);  // extensionFlag
    if (channelConfig == 0) {
        AacProgramConfig pce{};
        if (!AacWalkProgramConfig(in, nullptr, &pce)) {
            return false;
        }
        facts->channels = pce.channels;
        facts->speakers = AacSpeakersOfProgram(pce);
    }
    // Backward-compatible signalling of SBR and PS after the core's configuration.
    if (!facts->sbr && bytes * 8 >= in.BitPos() + 16 && in.Read(11) == kSyncExtensionSbr &&
        AacReadObjectType(in) == kAacAotSbr && in.Read(1) == 1) {
        facts->sbr = true;
        AacReadSamplingIndex(in);
        if (bytes * 8 >= in.BitPos() + 12 && in.Read(11) == kSyncExtensionPs) {
            facts->ps = in.Read(1) == 1;
        }
    }
    return in.ok();
}

// An ADIF header (`bytes` of it) as a configuration: its program's object type, rate and
// program_config_element.
bool MakeAdifConfig(const uint8_t *header, uint32_t bytes, AacBitWriter &out, ConfigFacts *facts) {
    AacBitReader in(header, bytes);
    in.Read(32);  // "ADIF"
    if (in.Read(1)) {
        in.Read(32);  // copyright_id: 72 bits
        in.Read(32);
        in.Read(8);
    }
    in.Read(2);  // original_copy, home
    const bool constantRate = in.Read(1) == 0;
    in.Read(23);  // bitrate
    // An AudioSpecificConfig carries one program_config_element: a header that describes
    // several programs has no configuration that would not misdescribe it.
    if (in.Read(4) != 0) {  // num_program_config_elements - 1
        return false;
    }
    if (constantRate) {
        in.Read(20);  // adif_buffer_fullness
    }
    AacBitReader ahead = in;
    AacProgramConfig pce{};
    if (!AacWalkProgramConfig(ahead, nullptr, &pce)) {
        return false;
    }
    WriteConfigStart(out, pce.objectType + 1, pce.samplingIndex, 0);
    if (!AacWalkProgramConfig(in, &out, &pce)) {
        return false;
    }
    facts->objectType = pce.objectType + 1;
    facts->channels = pce.channels;
    facts->speakers = AacSpeakersOfProgram(pce);
    facts->coreSamples = kCoreFrameLength;
    return true;
}

// The first ADTS frame's header (and, for channel configuration 0, the program_config_element
// that opens its first raw data block) as a configuration. `bytes` bounds the frame.
bool MakeAdtsConfig(const uint8_t *frame, uint32_t bytes, AacBitWriter &out, ConfigFacts *facts) {
    adts::Header h;
    if (!adts::ReadHeader(frame, bytes, &h)) {
        return false;
    }
    const uint32_t profile = h.profile;
    const uint32_t samplingIndex = h.samplingIndex;
    const uint32_t channelConfig = h.channelConfig;
    facts->objectType = profile + 1;
    facts->channels = adts::ChannelsOfConfiguration(channelConfig);
    facts->channelConfig = channelConfig;
    facts->speakers = AacSpeakersOfConfiguration(channelConfig);
    facts->coreSamples = kCoreFrameLength * h.rawBlocks;
    WriteConfigStart(out, profile + 1, samplingIndex, channelConfig);
    if (channelConfig != 0) {
        return out.ok();
    }
    // The header's CRC, and with several blocks their positions, come before the first block.
    const uint32_t start =
        h.protectionAbsent ? h.headerBytes : h.headerBytes + 2 * (h.rawBlocks - 1);
    const uint32_t end = h.frameLength < bytes ? h.frameLength : bytes;
    if (start >= end) {
        return false;
    }
    AacBitReader in(frame + start, end - start);
    if (in.Read(3) != kAacIdPce) {
        return false;
    }
    AacProgramConfig pce{};
    if (!AacWalkProgramConfig(in, &out, &pce)) {
        return false;
    }
    facts->channels = pce.channels;
    facts->speakers = AacSpeakersOfProgram(pce);
    return true;
}

// Makes the configuration for the stream that begins with `head` (its first
// AACRDR_MAX_SAMPLE_SIZE bytes) into `info`. False when the stream's header cannot be read as one
// (the decoder library accepted it, but this file reads no further).
bool MakeConfig(const AacStreamStart &stream, const uint8_t *head, AacRdrStreamInfo *info,
                ConfigFacts *facts) {
    const uint32_t headBytes = AACRDR_MAX_SAMPLE_SIZE;
    AacBitWriter out(info->config, sizeof info->config);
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

void AacRdrCopyDetails(const AacRdrStreamDetails *d, AacRdrStreamDetails *details) {
    const uint32_t fits = details->structSize < sizeof *d ? details->structSize : sizeof *d;
    // structSize stays the host's.
    std::memcpy(reinterpret_cast<uint8_t *>(details) + sizeof(uint32_t),
                reinterpret_cast<const uint8_t *>(d) + sizeof(uint32_t), fits - sizeof(uint32_t));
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
    info->scannedBytes = handle->media.scannedBytes;
    info->frameCount = handle->media.totalFrames;
    info->frameCountExact = AacRdrFrameCountExact(handle);
    info->durationSamples = uint64_t(info->frameCount) * info->samplesPerFrame;
    d->dataSize = handle->media.dataSize;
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
    AacRdrCopyDetails(&d, details);
    return AACRDR_OK;
}

extern "C" AACRDR_API uint32_t AacRdrGetVersion(void) {
    return AACRDR_VERSION;
}
