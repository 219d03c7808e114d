// The fields of an ADTS frame header (adts_fixed_header and adts_variable_header), and the
// sampling-rate and channel-configuration tables, for every part of the project that reads
// or writes them: the stream reader, the bundled decoder library and, through the library's
// exports, the hosts. Header-only, so that the reader keeps it when a device build links
// another decoder library.
#ifndef AACRDR_SYNTAX_ADTS_HEADER_H
#define AACRDR_SYNTAX_ADTS_HEADER_H

#include <cstdint>

#include "syntax/bit_writer.h"

namespace adts {

constexpr uint32_t kHeaderBytes = 7;     // without the CRC word
constexpr uint32_t kHeaderCrcBytes = 9;  // with it
constexpr uint32_t kMaxFrameBytes = 8191;

// sampling_frequency_index -> Hz; 13 and 14 are reserved, 15 is the explicit-rate escape.
constexpr uint32_t kSamplingRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                         22050, 16000, 12000, 11025, 8000,  7350};

// Sampling rate in Hz of sampling_frequency_index 0..12; 0 for the reserved and escape values.
inline uint32_t SamplingRate(uint32_t samplingIndex) {
    return samplingIndex < 13 ? kSamplingRates[samplingIndex] : 0u;
}

// Output channels of each channel_configuration: 1 to 7 are SCE; CPE; SCE CPE; SCE CPE SCE;
// SCE CPE CPE; SCE CPE CPE LFE; SCE CPE CPE CPE LFE. 11 is 6.1 (SCE CPE CPE SCE LFE), 12 is
// 7.1 (SCE CPE CPE CPE LFE), 13 is 22.2, 14 is 7.1 with front height (SCE CPE CPE LFE CPE).
// 0 means a program config element gives the layout; 8 to 10 and 15 are reserved.
constexpr uint8_t kChannelsOfConfiguration[16] = {0, 1, 2, 3, 4, 5, 6, 8, 0, 0, 0, 7, 8, 24, 8, 0};

inline uint32_t ChannelsOfConfiguration(uint32_t channelConfig) {
    return channelConfig < 16 ? kChannelsOfConfiguration[channelConfig] : 0u;
}

// The syncword 0xFFF and layer 0 in the first two bytes (at least 2 readable). MPEG audio
// frames (layers 1 to 3) share the syncword but not the layer.
inline bool IsSync(const uint8_t *p) {
    return p[0] == 0xFF && (p[1] & 0xF6) == 0xF0;
}

// Bytes of the header at `p` (2 readable): 7, or 9 when a CRC word follows.
inline uint32_t HeaderBytes(const uint8_t *p) {
    return (p[1] & 0x01) ? kHeaderBytes : kHeaderCrcBytes;
}

// frame_length of the header at `p` (6 readable): bytes of the whole frame, header included.
inline uint32_t FrameLength(const uint8_t *p) {
    return (uint32_t(p[3] & 0x03) << 11) | (uint32_t(p[4]) << 3) | (uint32_t(p[5]) >> 5);
}

// Whether the headers at `a` and `b` (4 readable each) have the same syncword and fixed header:
// bytes 0 to 2 and the upper half of byte 3 (the lower half begins the variable header).
inline bool SameFixedHeader(const uint8_t *a, const uint8_t *b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && (a[3] & 0xF0) == (b[3] & 0xF0);
}

struct Header {
    uint32_t mpegVersion;  // 2 or 4: the ID bit
    uint32_t profile;      // profile_ObjectType (object type - 1)
    uint32_t samplingIndex;
    uint32_t channelConfig;
    uint32_t protectionAbsent;
    uint32_t frameLength;  // bytes of the whole frame, header included
    uint32_t rawBlocks;    // number_of_raw_data_blocks_in_frame + 1
    uint32_t headerBytes;  // 7, or 9 with the CRC word
};

// Reads the header at `p` (`count` bytes readable). True for a header that can start a frame:
// syncword and layer 0, a defined sampling index, a frame length that covers at least the
// header, and the whole header (its CRC word too) within the count.
inline bool ReadHeader(const uint8_t *p, uint32_t count, Header *out) {
    if (count < kHeaderBytes || !IsSync(p)) {
        return false;
    }
    Header h;
    h.mpegVersion = (p[1] & 0x08) ? 2u : 4u;
    h.protectionAbsent = p[1] & 0x01;
    h.profile = p[2] >> 6;
    h.samplingIndex = (p[2] >> 2) & 0x0F;
    h.channelConfig = ((p[2] & 0x01) << 2) | (p[3] >> 6);
    h.frameLength = FrameLength(p);
    h.rawBlocks = (p[6] & 0x03) + 1u;
    h.headerBytes = HeaderBytes(p);
    if (SamplingRate(h.samplingIndex) == 0 || h.frameLength < h.headerBytes ||
        count < h.headerBytes) {
        return false;
    }
    *out = h;
    return true;
}

// Writes a 7-byte MPEG-4 header without CRC, one raw data block and buffer fullness 0x7FF
// (variable rate) for a frame of `frameLength` bytes, header included.
inline void WriteHeader(uint32_t profile, uint32_t samplingIndex, uint32_t channelConfig,
                        uint32_t frameLength, uint8_t out[kHeaderBytes]) {
    BitWriter w(out, kHeaderBytes);
    w.Write(0xFFF, 12);  // syncword
    w.Write(0, 1);       // ID: MPEG-4
    w.Write(0, 2);       // layer
    w.Write(1, 1);       // protection_absent
    w.Write(profile, 2);
    w.Write(samplingIndex, 4);
    w.Write(0, 1);  // private_bit
    w.Write(channelConfig, 3);
    w.Write(0, 4);  // original_copy, home, copyright bits
    w.Write(frameLength, 13);
    w.Write(0x7FF, 11);  // adts_buffer_fullness
    w.Write(0, 2);       // number_of_raw_data_blocks_in_frame - 1
}

}  // namespace adts

#endif  // AACRDR_SYNTAX_ADTS_HEADER_H
