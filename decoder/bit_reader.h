// A bounded MSB-first bit reader over a byte range.
#ifndef AACDEC_BIT_READER_H
#define AACDEC_BIT_READER_H

#include <cstdint>

// Reads fields of up to 25 bits, most significant bit first. Bits past the end read as zero
// when peeked; consuming any of them puts the reader into the failed state, which it keeps:
// every later read returns 0 and the position stays at the end. Nothing outside the byte
// range is ever touched.
class BitReader {
  public:
    // Ranges longer than kMaxBytes are read as kMaxBytes long; no access unit or header comes
    // near that size, and it keeps bit positions within 32 bits.
    static constexpr uint32_t kMaxBytes = 0x1000000;

    BitReader(const uint8_t *data, uint32_t bytes)
        : data_(data),
          bytes_(bytes < kMaxBytes ? bytes : kMaxBytes),
          endBits_((bytes < kMaxBytes ? bytes : kMaxBytes) * 8u) {}

    // The next n bits (n <= 25) without consuming them; bits past the end are zero.
    uint32_t Peek(unsigned n) const {
        const uint32_t byte = pos_ >> 3;
        uint32_t word;
        if (byte + 4 <= bytes_) {
            word = (uint32_t(data_[byte]) << 24) | (uint32_t(data_[byte + 1]) << 16) |
                   (uint32_t(data_[byte + 2]) << 8) | data_[byte + 3];
        } else {
            word = 0;
            for (uint32_t i = 0; i < 4; ++i) {
                word = (word << 8) | (byte + i < bytes_ ? data_[byte + i] : 0u);
            }
        }
        return n == 0 ? 0u : (word << (pos_ & 7)) >> (32 - n);
    }

    // Consumes n bits; running past the end fails the reader.
    void Skip(uint32_t n) {
        if (n > endBits_ - pos_) {
            Fail();
            return;
        }
        pos_ += n;
    }

    // Reads an n-bit field (n <= 25); 0 once the reader has failed.
    uint32_t Read(unsigned n) {
        if (n > endBits_ - pos_) {
            Fail();
            return 0;
        }
        const uint32_t v = Peek(n);
        pos_ += n;
        return v;
    }

    bool ReadBit() { return Read(1) != 0; }

    // Skips to the next multiple of 8 bits counted from the first byte of the range.
    void ByteAlign() { Skip((8u - (pos_ & 7u)) & 7u); }

    // Marks the data as broken: the reader fails as if it had run past the end.
    void Fail() {
        failed_ = true;
        pos_ = endBits_;
    }

    bool failed() const { return failed_; }
    uint32_t position() const { return pos_; }
    uint32_t bitsLeft() const { return endBits_ - pos_; }

  private:
    const uint8_t *data_;
    uint32_t bytes_;
    uint32_t endBits_;
    uint32_t pos_ = 0;
    bool failed_ = false;
};

#endif  // AACDEC_BIT_READER_H
