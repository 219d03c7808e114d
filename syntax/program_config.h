// The program_config_element: one walk for every reader of it, which can copy the element
// field by field as it goes.
#ifndef AACRDR_SYNTAX_PROGRAM_CONFIG_H
#define AACRDR_SYNTAX_PROGRAM_CONFIG_H

#include <cstdint>

#include "syntax/bit_reader.h"
#include "syntax/bit_writer.h"

namespace aacsyntax {

struct ProgramConfig {
    uint32_t objectType = 0;     // object_type + 1 (1 Main, 2 LC, 3 SSR, 4 LTP)
    uint32_t samplingIndex = 0;  // sampling_frequency_index
    uint32_t channels = 0;       // output channels: two per channel pair, one per other
                                 // front, side, back or LFE element
    // The front, side and back elements in their order (whether each is a channel pair),
    // and the LFE elements.
    uint8_t frontCount = 0, sideCount = 0, backCount = 0, lfeCount = 0;
    bool frontIsPair[15] = {}, sideIsPair[15] = {}, backIsPair[15] = {};
};

// Reads a program_config_element from its element_instance_tag on (the element id, where
// there is one, has been read), and when `copy` is not null writes each field to it as read.
// The byte alignment before the comment is taken at the reader's position (counted from the
// first byte of its range) and redone at the writer's. True when the element was read whole
// (and copied whole); false when the reader ran out of bits (it is then failed) or the writer
// out of room. The field values are not checked.
bool ReadProgramConfig(BitReader &br, ProgramConfig *out, BitWriter *copy = nullptr);

}  // namespace aacsyntax

#endif  // AACRDR_SYNTAX_PROGRAM_CONFIG_H
