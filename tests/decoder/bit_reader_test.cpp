// The bit reader: fields across byte boundaries, and the failed state at the end.
#include <gtest/gtest.h>

#include "bit_reader.h"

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

}  // namespace
