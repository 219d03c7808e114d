// Reading of an ADTS frame header (adts_fixed_header and adts_variable_header).
#ifndef AACDEC_ADTS_CONFIG_H
#define AACDEC_ADTS_CONFIG_H

#include <cstdint>

#include "aacdec.h"

struct AdtsHeader {
    uint32_t profile;  // profile_ObjectType (object type - 1)
    uint32_t samplingIndex;
    uint32_t channelConfig;
    uint32_t protectionAbsent;
    uint32_t frameLength;  // bytes of the whole frame, header included
    uint32_t rawBlocks;    // number_of_raw_data_blocks_in_frame + 1
    uint32_t headerBytes;  // 7, or 9 with the CRC word
};

// Reads the ADTS header at `p` (`count` bytes available). Returns true for a header this
// library can use: syncword 0xFFF, layer 0, a defined sampling index, and a frame length that
// covers at least the header itself.
bool AdtsReadHeader(const uint8_t *p, uint32_t count, AdtsHeader *out);

// Sampling rate in Hz of sampling_frequency_index 0..12; 0 for the reserved and escape values.
uint32_t AacSamplingRate(uint32_t samplingIndex);

// Fills the stream information block from the first ADTS header; returns 0 or non-zero.
int32_t AdtsStreamInfo(const uint8_t *p, uint32_t count, AacStreamInfo *info,
                       uint32_t *firstUnitOffset);

#endif  // AACDEC_ADTS_CONFIG_H
