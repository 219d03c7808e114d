// ADTS headers: building them from the stream information, and the program_config_element a
// rebuilt stream carries in its first frame when the layout is given by one.
#ifndef AACRDR_CLI_ADTS_H
#define AACRDR_CLI_ADTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "syntax/adts_header.h"

namespace cli {

constexpr uint32_t kAdtsHeaderSize = adts::kHeaderBytes;      // without CRC
constexpr uint32_t kAdtsMaxFrameSize = adts::kMaxFrameBytes;  // the 13-bit frame_length

// The fixed header fields of a rebuilt stream.
struct AdtsLayout {
    uint32_t profile;        // audio object type - 1
    uint32_t samplingIndex;  // the core's
    uint32_t channelConfig;  // 0: the first frame carries a PCE
};

// Chooses the header fields for a raw or ADIF stream from its AudioSpecificConfig (`config`,
// as the library hands it out; for SBR streams the core's profile and rate), and for a layout
// given by a program_config_element that element as a syntactic element (ID_PCE, then the
// PCE) ready to open a raw_data_block. False, with the reason, when ADTS cannot say what the
// stream needs.
bool AdtsLayoutFor(const uint8_t *config, uint32_t configLen, AdtsLayout *layout,
                   std::vector<uint8_t> *pceElement, std::string *why);

// Writes a 7-byte MPEG-4 ADTS header (no CRC, one raw data block, buffer fullness 0x7FF) for
// a frame of `frameSize` bytes, header included (at most kAdtsMaxFrameSize).
void BuildAdtsHeader(const AdtsLayout &layout, uint32_t frameSize, uint8_t out[kAdtsHeaderSize]);

// True when `frame` starts with an ADTS header whose frame_length is `size`.
bool IsWholeAdtsFrame(const uint8_t *frame, uint32_t size);

}  // namespace cli

#endif  // AACRDR_CLI_ADTS_H
