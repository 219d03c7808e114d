// Table-driven Huffman decoding: one lookup for short codewords, two for long ones.
#ifndef AACDEC_HUFFMAN_H
#define AACDEC_HUFFMAN_H

#include <cstdint>

#include "bit_reader.h"
#include "huffman_tables.h"

namespace aacdec {

// Reads one codeword of `book` and returns its table entry (see huffman_tables.h). Bits that
// form no codeword, or a codeword that runs past the end, fail the reader; the entry returned
// then is 0.
inline uint32_t HuffDecode(BitReader &br, const HuffBook &book) {
    uint32_t e = book.table[br.Peek(book.rootBits)];
    if (e & kHuffSubTable) {
        const uint32_t subBits = (e >> 16) & 0x1Fu;
        const uint32_t rest = br.Peek(book.rootBits + subBits) & ((1u << subBits) - 1u);
        e = book.table[(e & 0xFFFFu) + rest];
    }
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
