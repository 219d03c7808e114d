// ADTS headers: building them from the stream information, and the program_config_element a
// rebuilt stream carries in its first frame when the layout is given by one.
#ifndef AACRDR_CLI_ADTS_H
#define AACRDR_CLI_ADTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "aacdec.h"
#include "adts_header.h"

namespace cli {

constexpr uint32_t kAdtsHeaderSize = adts::kHeaderBytes;      // without CRC
constexpr uint32_t kAdtsMaxFrameSize = adts::kMaxFrameBytes;  // the 13-bit frame_length
constexpr uint32_t kIdPce = 5;  // id_syn_ele of a program_config_element

// The fixed header fields of a rebuilt stream.
struct AdtsLayout {
    uint32_t profile;        // audio object type - 1
    uint32_t samplingIndex;  // the core's
    uint32_t channelConfig;  // 0: the first frame carries a PCE
};

// Chooses the header fields for a raw or ADIF stream from the decoder library's stream
// information (for SBR streams the core's profile and rate). False, with the reason, when
// ADTS cannot say what the stream needs.
bool AdtsLayoutFor(const AacStreamInfo &info, AdtsLayout *layout, std::string *why);

// Writes a 7-byte MPEG-4 ADTS header (no CRC, one raw data block, buffer fullness 0x7FF) for
// a frame of `frameSize` bytes, header included (at most kAdtsMaxFrameSize).
void BuildAdtsHeader(const AdtsLayout &layout, uint32_t frameSize, uint8_t out[kAdtsHeaderSize]);

// True when `frame` starts with an ADTS header whose frame_length is `size`.
bool IsWholeAdtsFrame(const uint8_t *frame, uint32_t size);

// The stream's program_config_element as a syntactic element (ID_PCE, then the PCE) ready to
// open a raw_data_block: from the ADIF header at `data`, or from the AudioSpecificConfig of
// `configLen` bytes at `data` for raw streams. False, with the reason, when there is none
// this tool can carry (an ADIF header with more than one program among them).
bool ExtractPceElement(int32_t format, const uint8_t *data, uint32_t bytes,
                       std::vector<uint8_t> *element, std::string *why);

}  // namespace cli

#endif  // AACRDR_CLI_ADTS_H
