// The adif_header, with its program config elements.
#ifndef AACRDR_SYNTAX_ADIF_HEADER_H
#define AACRDR_SYNTAX_ADIF_HEADER_H

#include <cstdint>

#include "syntax/program_config.h"

namespace aacsyntax {

struct AdifHeader {
    uint32_t bitrate = 0;
    bool constantRate = false;   // bitstream_type 0: each PCE is preceded by a buffer fullness
    uint32_t programs = 0;       // program config elements in the header
    ProgramConfig first;         // the first of them
    uint32_t firstBitStart = 0;  // where the first begins
    uint32_t headerBytes = 0;    // the header's length: where the first raw_data_block begins
};

// Reads the adif_header in `bytes` bytes at `data`, through its last program_config_element
// and the byte alignment after it. True with *out filled; false when the bytes do not begin
// with "ADIF", end before the header does, or the first PCE names a sampling index with no
// rate.
bool ReadAdifHeader(const uint8_t *data, uint32_t bytes, AdifHeader *out);

}  // namespace aacsyntax

#endif  // AACRDR_SYNTAX_ADIF_HEADER_H
