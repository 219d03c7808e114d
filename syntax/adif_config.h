// Reading of an ADIF header (adif_header with its program config elements).
#ifndef AACDEC_ADIF_CONFIG_H
#define AACDEC_ADIF_CONFIG_H

#include <cstdint>

#include "decoder/stream_config.h"

namespace aacdec {

// Reads the adif_header in `bytes` bytes at `data`, through its last program_config_element
// and the byte alignment after it; the object type, sampling index and frame length come from
// the first PCE, the channel count too. Returns 0 with `out` and *headerBytes (the header's
// length in bytes, where the first raw_data_block begins) set; 1 when the bytes do not begin
// with "ADIF", end before the header does, or the first PCE names a reserved sampling index.
int32_t ReadAdifHeader(const uint8_t *data, uint32_t bytes, AudioConfig *out,
                       uint32_t *headerBytes);

}  // namespace aacdec

#endif  // AACDEC_ADIF_CONFIG_H
