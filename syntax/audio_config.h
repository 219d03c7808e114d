// Reading of an AudioSpecificConfig (the raw stream's decoder configuration).
#ifndef AACDEC_AUDIO_CONFIG_H
#define AACDEC_AUDIO_CONFIG_H

#include <cstdint>

#include "decoder/stream_config.h"

namespace aacdec {

// Reads the AudioSpecificConfig in `bytes` bytes at `data`: the object type and sampling
// frequency (with their escapes), the channel configuration, explicit SBR/PS (object types 5
// and 29), the GASpecificConfig with its program_config_element when the channel configuration
// is 0, and the backward-compatible SBR/PS sync extensions after it.
// Returns 0 with `out` filled; 1 when the bytes end before the configuration does, or a field
// holds a reserved value; 2 when the core's object type is not Main, LC, SSR or LTP (the
// error-resilient types among them), which this library cannot size.
int32_t ReadAudioSpecificConfig(const uint8_t *data, uint32_t bytes, AudioConfig *out);

}  // namespace aacdec

#endif  // AACDEC_AUDIO_CONFIG_H
