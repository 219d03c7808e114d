// A bit packer for building headers, configurations and access units bit by bit in tests,
// independent of the library's own writer.
#ifndef AACRDR_TESTS_SUPPORT_TEST_BITS_H
#define AACRDR_TESTS_SUPPORT_TEST_BITS_H

#include <cstdint>
#include <string>
#include <vector>

class BitPacker {
  public:
    // Appends the low `n` bits of `v`, most significant first.
    BitPacker &Put(uint64_t v, unsigned n) {
        for (unsigned i = n; i-- > 0;) {
            if (bits_ % 8 == 0) {
                bytes_.push_back(0);
            }
            if ((v >> i) & 1) {
                bytes_.back() |= uint8_t(0x80u >> (bits_ % 8));
            }
            ++bits_;
        }
        return *this;
    }
    // Appends a codeword given as a string of '0' and '1'.
    BitPacker &Code(const std::string &bits) {
        for (char c : bits) {
            Put(c == '1', 1);
        }
        return *this;
    }
    BitPacker &Align() {
        while (bits_ % 8 != 0) {
            Put(0, 1);
        }
        return *this;
    }
    uint32_t bits() const { return bits_; }
    const std::vector<uint8_t> &bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
    uint32_t bits_ = 0;
};

#endif
