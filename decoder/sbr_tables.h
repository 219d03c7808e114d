// The SBR envelope and noise-floor codebooks of a single-channel SBR element (generated into
// sbr_tables.cpp), read only at open, a few frames' worth.
#ifndef AACDEC_SBR_TABLES_H
#define AACDEC_SBR_TABLES_H

#include <cstdint>

namespace aacdec {

// A codebook as its codewords, shortest first. Entry layout: bits 0-19 the codeword,
// right-aligned; bits 20-24 its length in bits; bits 25-31 its index in the codebook.
struct SbrBook {
    const uint32_t *codes;
    uint32_t count;
};

constexpr uint32_t SbrCode(uint32_t e) {
    return e & 0xFFFFFu;
}
constexpr uint32_t SbrLength(uint32_t e) {
    return (e >> 20) & 0x1Fu;
}
constexpr uint32_t SbrIndex(uint32_t e) {
    return e >> 25;
}

// The codebooks, by the steps and direction they code.
enum SbrBookId : uint32_t {
    kSbrEnvTime15 = 0,    // envelope, 1.5 dB steps, delta in time
    kSbrEnvFreq15 = 1,    // envelope, 1.5 dB steps, delta in frequency
    kSbrEnvTime30 = 2,    // envelope, 3.0 dB steps, delta in time
    kSbrEnvFreq30 = 3,    // envelope 3.0 dB and noise floor, delta in frequency
    kSbrNoiseTime30 = 4,  // noise floor, delta in time
};

extern const SbrBook kSbrBook[5];

}  // namespace aacdec

#endif  // AACDEC_SBR_TABLES_H
