// Scale-factor band tables and per-rate limits (generated into band_tables.cpp).
#ifndef AACDEC_BAND_TABLES_H
#define AACDEC_BAND_TABLES_H

#include <cstdint>

namespace aacdec {

// swb_offset of one window length at one sampling_frequency_index: num_swb bands, band b
// spanning spectral lines [offsets[b], offsets[b + 1]).
struct SwbOffsetTable {
    uint32_t numSwb;
    const uint16_t *offsets;
};

// Window lengths, the first index of kSwbOffset.
enum SwbWindow { kSwbLong1024 = 0, kSwbShort128 = 1, kSwbLong960 = 2, kSwbShort120 = 3 };

// kSwbOffset[window][sampling_frequency_index], indexes 0 to 12.
extern const SwbOffsetTable kSwbOffset[4][13];

// PRED_SFB_MAX per sampling_frequency_index 0 to 12: the bands that carry a prediction_used
// bit in AAC Main.
extern const uint8_t kPredSfbMax[13];

// The lowest explicit sampling rate (Hz) that uses the tables of sampling_frequency_index
// 0 to 11; an explicit rate takes the first index whose minimum it reaches.
extern const uint32_t kSamplingIndexMinRate[12];

}  // namespace aacdec

#endif  // AACDEC_BAND_TABLES_H
