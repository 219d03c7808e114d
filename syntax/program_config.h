// Reading of a program_config_element.
#ifndef AACDEC_PROGRAM_CONFIG_H
#define AACDEC_PROGRAM_CONFIG_H

#include <cstdint>

#include "syntax/bit_reader.h"

namespace aacdec {

struct ProgramConfig {
    uint32_t objectType = 0;     // object_type + 1 (1 Main, 2 LC, 3 SSR, 4 LTP)
    uint32_t samplingIndex = 0;  // sampling_frequency_index
    uint32_t channels = 0;       // output channels of the front, side, back and LFE elements
};

// Reads a program_config_element from its element_instance_tag on (the element id, where
// there is one, has been read). Its byte_alignment() is measured from the first byte of the
// reader's range. Returns true when the element was read whole; false when the reader ran out
// of bits (the reader is then failed). The field values are not checked.
bool ReadProgramConfig(BitReader &br, ProgramConfig *out);

}  // namespace aacdec

#endif  // AACDEC_PROGRAM_CONFIG_H
