// The AAC Huffman codebooks as two-level lookup tables (generated into huffman_tables.cpp).
#ifndef AACDEC_HUFFMAN_TABLES_H
#define AACDEC_HUFFMAN_TABLES_H

#include <cstdint>

namespace aacdec {

// A codebook: `table` has 2^rootBits root entries, indexed by the next rootBits bits of the
// stream, followed by the sub-tables of the codewords longer than that.
//
// Entry layout (32 bits):
//   bit 31 clear, a codeword: bits 0-8 its index in the codebook, bits 9-13 its length in bits
//     (0: no codeword, the bits are not a valid code), bits 14-16 the number of sign bits that
//     follow it (non-zero values of an unsigned codebook), bit 17 / bit 18 set when the first /
//     second value of an escape codebook entry is the escape value 16, bits 24-28 the bits
//     that sizing skips for it (its length plus its sign bits). Bits 29-31 are clear, so a
//     codeword entry shifted right by 24 is that count. An entry of 0 is no codeword.
//   bit 31 set, a sub-table: bits 0-15 its offset in `table`, bits 16-20 the number of further
//     bits that index it.
//
// Every codebook also has a run table for sizing, indexed by the next runBits bits (runBits
// chosen per codebook), of one byte an entry: bits 0-5 the bits taken by the whole codewords
// those bits begin with (each with its sign bits), bits 6-7 the number of those codewords (at
// most 3). An entry masked to its low six bits, as a 64-bit shift count is, is the bits taken,
// and the entries of three steps can be summed whole: three take at most 42 bits, so the sum's
// low six bits are the bits taken and the rest the codewords. A byte an entry keeps the wide
// table of codebook 4 (14 bits: 16 KiB) at the size of a two-byte 13-bit one, and the 12-bit
// ones of the others at 4 KiB each, so that the tables a stream uses most (codebooks 4 and 6
// and the scale factors at middle rates: 24 KiB) share the first-level data cache. A run stops
// before the first codeword that does not fit in runBits and before an escape codeword of
// codebook 11; an entry of 0 (a count of 0) means the next codeword must be read on its own.
struct HuffBook {
    const uint32_t *table;
    uint32_t rootBits;
    const uint8_t *runs;
    uint32_t runBits;
    uint32_t runMaxCount;  // the most codewords any entry of the run table holds
};

// The run-table widths (HuffBook::runBits) the codebooks use; the skipping loops have an
// instance for each. A refill of a BitWindow holds three steps of either and the next step's
// index, so a step's first lookup never waits on the refill that follows it.
constexpr uint32_t kHuffRunWidths[2] = {12, 14};

constexpr uint32_t HuffRunBits(uint32_t r) {
    return r & 0x3Fu;
}
constexpr uint32_t HuffRunCount(uint32_t r) {
    return r >> 6;
}

constexpr uint32_t kHuffSubTable = 1u << 31;
constexpr uint32_t HuffIndex(uint32_t e) {
    return e & 0x1FFu;
}
constexpr uint32_t HuffLength(uint32_t e) {
    return (e >> 9) & 0x1Fu;
}
constexpr uint32_t HuffSignBits(uint32_t e) {
    return (e >> 14) & 0x7u;
}
constexpr uint32_t HuffSkipBits(uint32_t e) {
    return e >> 24;
}
constexpr uint32_t kHuffEscapeMask = 3u << 17;
constexpr bool HuffEscapeY(uint32_t e) {
    return (e >> 17) & 1u;
}
constexpr bool HuffEscapeZ(uint32_t e) {
    return (e >> 18) & 1u;
}

// Spectral codebooks 1 to 11 (entry 0 is empty), and the scale-factor codebook.
extern const HuffBook kSpectralBook[12];
extern const HuffBook kScalefactorBook;

}  // namespace aacdec

#endif  // AACDEC_HUFFMAN_TABLES_H
