// Table-driven Huffman decoding: one lookup for short codewords, two for long ones.
#ifndef AACDEC_HUFFMAN_H
#define AACDEC_HUFFMAN_H

#include <cstdint>

#include "huffman_tables.h"
#include "syntax/bit_reader.h"

namespace aacdec {

// The longest codeword of any spectral codebook plus the sign bits after it, and the longest
// scale-factor codeword: the bits a window must hold for one more step of a skipping loop.
constexpr uint32_t kLongestSkip = 19;

// The entry of the codeword at the top of `window` (BitReader::WindowAt, BitWindow::bits); 0 when
// the bits form no codeword of `book`.
inline uint32_t HuffLookup(const HuffBook &book, uint64_t window) {
    const uint32_t e = book.table[window >> (64 - book.rootBits)];
    if (!(e & kHuffSubTable)) {
        return e;
    }
    const uint32_t subBits = (e >> 16) & 0x1Fu;
    return book.table[(e & 0xFFFFu) + uint32_t((window << book.rootBits) >> (64 - subBits))];
}

// Reads one codeword of `book` and returns its table entry (see huffman_tables.h). Bits that
// form no codeword, or a codeword that runs past the end, fail the reader; the entry returned
// then is 0.
inline uint32_t HuffDecode(BitReader &br, const HuffBook &book) {
    const uint32_t e = HuffLookup(book, br.WindowAt(br.position()));
    const uint32_t length = HuffLength(e);
    if (length == 0 || length > br.bitsLeft()) {
        br.Fail();
        return 0;
    }
    br.Skip(length);
    return e;
}

}  // namespace aacdec

#endif  // AACDEC_HUFFMAN_H
