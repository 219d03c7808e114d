// An MSB-first bit writer into a caller's buffer: the counterpart of BitReader, for the
// configurations and headers the library writes.
#ifndef AACRDR_SYNTAX_BIT_WRITER_H
#define AACRDR_SYNTAX_BIT_WRITER_H

#include <cstddef>
#include <cstdint>

// Writes fields of up to 32 bits into `capacity` bytes, clearing them as it goes. Writing past
// the capacity fails the writer for good. Alignment counts from the first byte written.
class BitWriter {
  public:
    BitWriter(uint8_t *out, std::size_t capacity) : out_(out), bits_(capacity * 8) {}

    void Write(uint32_t value, unsigned n) {
        if (n > bits_ - pos_ || failed_) {
            failed_ = true;
            pos_ = bits_;
            return;
        }
        for (unsigned i = n; i-- > 0; ++pos_) {
            if ((pos_ & 7) == 0) {
                out_[pos_ >> 3] = 0;
            }
            if ((value >> i) & 1u) {
                out_[pos_ >> 3] |= uint8_t(0x80u >> (pos_ & 7));
            }
        }
    }
    void ByteAlign() { Write(0, unsigned((8 - (pos_ & 7)) & 7)); }
    // Bytes begun so far.
    std::size_t Bytes() const { return (pos_ + 7) / 8; }
    bool failed() const { return failed_; }

  private:
    uint8_t *out_;
    std::size_t bits_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

#endif  // AACRDR_SYNTAX_BIT_WRITER_H
