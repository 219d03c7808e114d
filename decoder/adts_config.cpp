#include "adts_config.h"

#include <cstring>

namespace {

// samplingFrequencyIndex -> Hz; 13 and 14 are reserved, 15 is the explicit-rate escape.
constexpr uint32_t kSamplingFrequency[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                             22050, 16000, 12000, 11025, 8000,  7350};

// Output channels of channel_configuration 1..7 (0: a program config element decides).
constexpr uint32_t kChannelsOfConfig[8] = {0, 1, 2, 3, 4, 5, 6, 8};

}  // namespace

uint32_t AacSamplingRate(uint32_t samplingIndex) {
    return samplingIndex < 13 ? kSamplingFrequency[samplingIndex] : 0;
}

bool AdtsReadHeader(const uint8_t *p, uint32_t count, AdtsHeader *out) {
    if (count < 7) {
        return false;
    }
    // syncword (12), ID (1), layer (2), protection_absent (1)
    if (p[0] != 0xFF || (p[1] & 0xF0) != 0xF0 || (p[1] & 0x06) != 0) {
        return false;
    }
    AdtsHeader h;
    h.protectionAbsent = p[1] & 0x01;
    h.profile = p[2] >> 6;
    h.samplingIndex = (p[2] >> 2) & 0x0F;
    h.channelConfig = ((p[2] & 0x01) << 2) | (p[3] >> 6);
    h.frameLength = (uint32_t(p[3] & 0x03) << 11) | (uint32_t(p[4]) << 3) | (p[5] >> 5);
    h.rawBlocks = (p[6] & 0x03) + 1u;
    h.headerBytes = h.protectionAbsent ? 7u : 9u;
    // The header is only whole when its CRC word, if it has one, lies within the count.
    if (AacSamplingRate(h.samplingIndex) == 0 || h.frameLength < h.headerBytes ||
        count < h.headerBytes) {
        return false;
    }
    *out = h;
    return true;
}

int32_t AdtsStreamInfo(const uint8_t *p, uint32_t count, AacStreamInfo *info,
                       uint32_t *firstUnitOffset) {
    AdtsHeader h;
    if (!AdtsReadHeader(p, count, &h)) {
        return 1;
    }
    std::memset(info, 0, sizeof *info);
    info->objectType = h.profile + 1;
    info->frameLength = 1024u * h.rawBlocks;
    info->sampleRate = AacSamplingRate(h.samplingIndex);
    info->channelConfig = h.channelConfig;
    info->channels = kChannelsOfConfig[h.channelConfig];
    info->samplingIndex = h.samplingIndex;
    info->coreSampleRate = info->sampleRate;
    info->rawBlocks = h.rawBlocks;
    *firstUnitOffset = h.headerBytes;
    return 0;
}
