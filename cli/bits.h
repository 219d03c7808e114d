// MSB-first bit reading and writing over byte buffers, for the configuration fields the tool
// copies into ADTS streams.
#ifndef AACRDR_CLI_BITS_H
#define AACRDR_CLI_BITS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cli {

// Reads fields of up to 32 bits. Reading past the end fails the reader for good: the read
// gives 0 and ok() turns false. Alignment counts from the first byte.
class BitReader {
  public:
    BitReader(const uint8_t *data, std::size_t bytes) : data_(data), bits_(bytes * 8) {}

    uint32_t Read(unsigned n) {
        if (n > bits_ - pos_ || !ok_) {
            ok_ = false;
            pos_ = bits_;
            return 0;
        }
        uint32_t v = 0;
        for (unsigned i = 0; i < n; ++i, ++pos_) {
            v = (v << 1) | ((data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u);
        }
        return v;
    }
    void ByteAlign() { Read(unsigned((8 - (pos_ & 7)) & 7)); }
    bool ok() const { return ok_; }

  private:
    const uint8_t *data_;
    std::size_t bits_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Appends fields of up to 32 bits; alignment counts from the first byte written.
class BitWriter {
  public:
    void Write(uint32_t value, unsigned n) {
        for (unsigned i = n; i-- > 0;) {
            if ((pos_ & 7) == 0) {
                bytes_.push_back(0);
            }
            if ((value >> i) & 1u) {
                bytes_.back() |= uint8_t(0x80u >> (pos_ & 7));
            }
            ++pos_;
        }
    }
    void ByteAlign() { Write(0, unsigned((8 - (pos_ & 7)) & 7)); }
    const std::vector<uint8_t> &bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
    std::size_t pos_ = 0;
};

}  // namespace cli

#endif  // AACRDR_CLI_BITS_H
