// The bit reader: fields across byte boundaries, and the failed state at the end.
#include <gtest/gtest.h>

#include <vector>

#include "syntax/bit_reader.h"

namespace {

TEST(BitReader, ReadsFieldsMostSignificantBitFirstAcrossBytes) {
    const uint8_t data[] = {0xA5, 0x3C, 0xFF, 0x01, 0x80};
    BitReader br(data, sizeof data);
    EXPECT_EQ(br.Read(3), 0x5u);
    EXPECT_EQ(br.Read(9), 0x053u);
    EXPECT_EQ(br.Peek(20), 0xCFF01u);
    EXPECT_EQ(br.Read(25), 0x19FE030u);
    EXPECT_EQ(br.bitsLeft(), 3u);
    br.ByteAlign();
    EXPECT_FALSE(br.failed());
    EXPECT_EQ(br.position(), 40u);
}

TEST(BitReader, FailsAtTheEndAndStaysFailed) {
    const uint8_t data[] = {0xFF, 0xFF};
    BitReader br(data, sizeof data);
    EXPECT_EQ(br.Read(12), 0xFFFu);
    EXPECT_EQ(br.Peek(8), 0xF0u);  // bits past the end peek as zero
    EXPECT_EQ(br.Read(5), 0u);     // one bit too many: nothing is consumed but the reader fails
    EXPECT_TRUE(br.failed());
    EXPECT_EQ(br.position(), 16u);
    EXPECT_EQ(br.Read(1), 0u);
    EXPECT_EQ(br.Peek(4), 0u);
    br.Skip(0);
    EXPECT_TRUE(br.failed());
    EXPECT_EQ(br.bitsLeft(), 0u);
}

TEST(BitReader, SkipAndAlignPastTheEndFail) {
    const uint8_t data[] = {0x00};
    BitReader skip(data, 1);
    skip.Skip(9);
    EXPECT_TRUE(skip.failed());
    BitReader align(data, 1);
    align.Skip(8);
    align.ByteAlign();  // already aligned at the end: fine
    EXPECT_FALSE(align.failed());
    BitReader empty(data, 0);
    EXPECT_EQ(empty.Read(1), 0u);
    EXPECT_TRUE(empty.failed());
}

// Loops that skip codewords read 64-bit windows at positions of their own: eight bytes at once
// away from the end, one by one in the last bytes. Every position, up to well past the end,
// must give the same bits as reading them one at a time, with zeros past the end, and touch
// nothing outside the range (the range is its own allocation here, for the sanitizers).
TEST(BitReader, WindowsAtEveryPositionMatchTheBitsOneByOne) {
    for (uint32_t size : {0u, 1u, 7u, 8u, 9u, 16u, 23u}) {
        std::vector<uint8_t> data(size);
        for (uint32_t i = 0; i < size; ++i) {
            data[i] = uint8_t(0x9D * (i + 1) ^ (i << 5));
        }
        BitReader br(data.data(), size);
        for (uint32_t pos = 0; pos < size * 8 + 80; ++pos) {
            uint64_t expected = 0;
            for (uint32_t b = 0; b < 57; ++b) {
                const uint32_t at = pos + b;
                const uint32_t bit = at < size * 8 ? (data[at / 8] >> (7 - at % 8)) & 1u : 0u;
                expected |= uint64_t(bit) << (63 - b);
            }
            EXPECT_EQ(br.WindowAt(pos) >> 7, expected >> 7) << size << " bytes, bit " << pos;
        }
    }
}

TEST(BitReader, AdvancingToTheEndIsFineAndPastItFails) {
    const uint8_t data[] = {0x12, 0x34, 0x56};
    BitReader exact(data, sizeof data);
    exact.AdvanceTo(11);
    EXPECT_EQ(exact.Read(5), 0x14u);
    exact.AdvanceTo(24);
    EXPECT_FALSE(exact.failed());
    EXPECT_EQ(exact.bitsLeft(), 0u);
    BitReader past(data, sizeof data);
    past.AdvanceTo(25);
    EXPECT_TRUE(past.failed());
    EXPECT_EQ(past.position(), 24u);
    past.AdvanceTo(24);  // once failed, always failed
    EXPECT_TRUE(past.failed());
    EXPECT_EQ(past.Read(1), 0u);
}

}  // namespace
