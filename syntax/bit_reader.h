// A bounded MSB-first bit reader over a byte range.
#ifndef AACDEC_BIT_READER_H
#define AACDEC_BIT_READER_H

#include <cstdint>
#include <cstring>

#if defined(__GNUC__) || defined(__clang__)
#define AACDEC_LIKELY(x) __builtin_expect(!!(x), 1)
#else
#define AACDEC_LIKELY(x) (x)
#endif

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
    uint32_t Peek(unsigned n) const { return n == 0 ? 0u : uint32_t(WindowAt(pos_) >> (64 - n)); }

    // The 64 bits from bit `pos` on, the first of them in the top bit; bits past the end are
    // zero. The first 57 are always stream bits or that zero fill; the rest may be too few.
    // One bounds check a call: eight whole bytes are loaded at once where they lie in the
    // range, the bytes near its end one by one.
    uint64_t WindowAt(uint32_t pos) const {
        const uint32_t byte = pos >> 3;
        uint64_t word;
        if (byte + 8 <= bytes_) {
            word = LoadBig64(data_ + byte);
        } else {
            word = 0;
            for (uint32_t i = 0; i < 8; ++i) {
                word = (word << 8) | (byte + i < bytes_ ? data_[byte + i] : 0u);
            }
        }
        return word << (pos & 7);
    }

    // Moves to `pos`, at or after the current position, as a loop reading through a
    // BitWindow found it. A position past the end fails the reader, as consuming those bits would.
    void AdvanceTo(uint32_t pos) {
        if (pos > endBits_) {
            Fail();
            return;
        }
        pos_ = pos;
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
    friend class BitWindow;

    static uint64_t LoadBig64(const uint8_t *p) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
#if defined(__GNUC__) || defined(__clang__)
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        v = __builtin_bswap64(v);
#endif
        return v;
#else
        const uint8_t *b = reinterpret_cast<const uint8_t *>(&v);
        uint64_t out = 0;
        for (int i = 0; i < 8; ++i) {
            out = (out << 8) | b[i];
        }
        return out;
#endif
    }

    const uint8_t *data_;
    uint32_t bytes_;
    uint32_t endBits_;
    uint32_t pos_ = 0;
    bool failed_ = false;
};

// A cursor for loops that skip many codewords: a 64-bit buffer over a BitReader's bytes, the
// next stream bit in its top bit. Refill tops it up to at least 56 bits with one load of eight
// bytes where they lie in the range (one bounds check a refill), byte by byte in the last
// bytes, and with zeros past the end, so the cursor itself never stops for the end: it may
// run past it, and the loop hands position() to BitReader::AdvanceTo, which fails the reader
// then. Nothing outside the range is read.
class BitWindow {
  public:
    BitWindow(const BitReader &br, uint32_t pos) : data_(br.data_), bytes_(br.bytes_) { Seek(pos); }

    // Bits held after Refill, at the least.
    static constexpr uint32_t kRefilledBits = 56;

    void Refill() {
        if (AACDEC_LIKELY(next_ + 8 <= bytes_)) {
            buffer_ |= BitReader::LoadBig64(data_ + next_) >> held_;
            next_ += (63 - held_) >> 3;
            held_ |= 56;
        } else {
            while (held_ < 56) {
                const uint64_t byte = next_ < bytes_ ? data_[next_] : 0u;
                buffer_ |= byte << (56 - held_);
                held_ += 8;
                ++next_;
            }
        }
    }

    // The next bits, the first in the top bit; only the first held ones are sure to be the
    // stream's (Refill first).
    uint64_t bits() const { return buffer_; }
    void Consume(uint32_t n) {
        buffer_ <<= n;
        held_ -= n;
    }
    // Consume(n) for a caller that has shifted bits() left by n itself (`shifted`).
    void Took(uint64_t shifted, uint32_t n) {
        buffer_ = shifted;
        held_ -= n;
    }
    uint32_t position() const { return next_ * 8 - held_; }

    // Continues from bit `pos`.
    void Seek(uint32_t pos) {
        next_ = pos >> 3;
        held_ = 0;
        buffer_ = 0;
        Refill();
        Consume(pos & 7);
    }

  private:
    const uint8_t *data_;
    uint32_t bytes_;
    uint32_t next_ = 0;  // the first byte not yet in the buffer
    uint32_t held_ = 0;  // bits of the buffer that are stream bits (or the zeros past the end)
    uint64_t buffer_ = 0;
};

#endif  // AACDEC_BIT_READER_H
