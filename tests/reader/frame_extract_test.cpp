// Frame sizing and extraction: ADTS confirmation, resynchronisation, the end of the stream.
#include <gtest/gtest.h>

#include <cstring>

#include "mem_host.h"
#include "reader/reader_state.h"
#include "stream_build.h"
#include "test_heap.h"

namespace {

AacFrameParser AdtsParser() {
    AacFrameParser parser{};
    parser.format = AAC_FORMAT_ADTS;
    Bytes first = AdtsFrame(20);
    std::memcpy(parser.syncHeader, first.data(), 8);
    return parser;
}

int32_t SizeOf(const Bytes &window, uint32_t *size, uint32_t streamEnd = kAacUnknownEnd) {
    AacFrameParser parser = AdtsParser();
    return AacRdrFrameSize(&parser, window.data(), uint16_t(window.size()), streamEnd, size);
}

Bytes Prefix(const Bytes &b, size_t n) {
    return Bytes(b.begin(), b.begin() + n);
}

// Reads frames 1, 2, ... until the reader refuses one; returns their sizes.
std::vector<uint32_t> ReadAll(AacRdr *reader, std::vector<Bytes> *frames = nullptr) {
    std::vector<uint32_t> sizes;
    Bytes buf(AACRDR_MAX_SAMPLE_SIZE);
    for (uint32_t n = 1;; ++n) {
        AacRdrSampleReq req{n, 0, buf.data()};
        if (gKoAacRdrReadSample(reader, &req) != AACRDR_OK) {
            break;
        }
        sizes.push_back(req.size);
        if (frames != nullptr) {
            frames->emplace_back(buf.begin(), buf.begin() + req.size);
        }
    }
    return sizes;
}

}  // namespace

TEST(AdtsFrameSize, ConfirmsByTheFollowingHeader) {
    const Bytes three = AdtsStream({20, 20, 20});
    struct Case {
        const char *what;
        Bytes window;
        int32_t rc;
        uint32_t size;
    } cases[] = {
        {"three 20-byte frames", three, AACRDR_OK, 20},
        {"frame and 5 bytes of the next header", Prefix(three, 25), AACRDR_OK, 20},
        {"frame and only 4 bytes of the next header", Prefix(three, 24), AACRDR_ERR_NEED_DATA, 0},
        {"4 bytes", Prefix(three, 4), AACRDR_ERR_NEED_DATA, 0},
        {"5 bytes of a header", Prefix(three, 5), AACRDR_ERR_NEED_DATA, 0},
        {"6 bytes of a header", Prefix(three, 6), AACRDR_ERR_NEED_DATA, 0},
        {"8191-byte frame", AdtsStream({8191, 20}), AACRDR_OK, 8191},
        {"empty", {}, AACRDR_ERR_NEED_DATA, 0},
    };
    for (const Case &c : cases) {
        uint32_t size = 0;
        EXPECT_EQ(SizeOf(c.window, &size), c.rc) << c.what;
        if (c.rc == AACRDR_OK) {
            EXPECT_EQ(size, c.size) << c.what;
        }
    }
}

TEST(AdtsFrameSize, ComparesOnlyTheUpperBitsOfByteThree) {
    Bytes w = AdtsStream({20, 20});
    w[20 + 3] ^= 0x0C;  // lower bits: part of the variable header
    uint32_t size = 0;
    ASSERT_EQ(SizeOf(w, &size), AACRDR_OK);
    EXPECT_EQ(size, 20u);

    w = AdtsStream({20, 20});
    w[20 + 3] ^= 0x40;  // channel configuration differs: not this stream's header
    EXPECT_EQ(SizeOf(w, &size), AACRDR_ERR_NEED_DATA);
}

TEST(AdtsFrameSize, DeliversDamageAsOneChunkUpToTheNextHeader) {
    Bytes garbage(25, 0x11);
    Bytes w = Concat({AdtsFrame(20), garbage, AdtsStream({30, 30})});
    uint32_t size = 0;
    ASSERT_EQ(SizeOf(w, &size), AACRDR_OK);
    EXPECT_EQ(size, 45u);
}

TEST(AdtsFrameSize, NeverReportsAFrameOfSizeZero) {
    // frame_length fields of 0 and 6 are shorter than a header: resynchronise instead.
    for (uint32_t badLen : {0u, 6u}) {
        Bytes w = AdtsStream({20, 20, 20});
        w[3] = uint8_t((w[3] & 0xFC) | ((badLen >> 11) & 3));
        w[4] = uint8_t(badLen >> 3);
        w[5] = uint8_t(((badLen & 7) << 5) | (w[5] & 0x1F));
        uint32_t size = 0;
        ASSERT_EQ(SizeOf(w, &size), AACRDR_OK) << badLen;
        EXPECT_EQ(size, 20u) << badLen;
    }
}

TEST(AdtsFrameSize, LastFrameEndsWhereTheStreamDataEnd) {
    const Bytes last = AdtsFrame(120);
    uint32_t size = 0;
    EXPECT_EQ(SizeOf(last, &size), AACRDR_ERR_NEED_DATA);  // end of data unknown
    ASSERT_EQ(SizeOf(last, &size, 120), AACRDR_OK);
    EXPECT_EQ(size, 120u);
    // Followed by an ID3v1 tag, the data end at the tag.
    const Bytes tagged = Concat({last, Id3v1Tag()});
    ASSERT_EQ(SizeOf(tagged, &size, 120), AACRDR_OK);
    EXPECT_EQ(size, 120u);
    // A frame that claims more or less than what is left is not confirmed this way.
    EXPECT_EQ(SizeOf(last, &size, 119), AACRDR_ERR_NEED_DATA);
    EXPECT_EQ(SizeOf(Concat({last, Bytes(3, 0)}), &size, 123), AACRDR_ERR_NEED_DATA);
}

TEST(AdtsFrameSize, UnknownFormatFails) {
    AacFrameParser parser = AdtsParser();
    parser.format = 7;
    Bytes w = AdtsStream({20, 20});
    uint32_t size = 0;
    EXPECT_EQ(AacRdrFrameSize(&parser, w.data(), uint16_t(w.size()), kAacUnknownEnd, &size),
              AACRDR_ERR_FAIL);
}

// Whole-reader extraction on synthetic files, every frame delivered including the last.
TEST(NextFrame, DeliversEveryFrameIncludingTheLast) {
    const std::vector<uint32_t> lengths = {100, 200, 150, 300, 120};
    struct Case {
        const char *what;
        Bytes file;
    } cases[] = {
        {"bare", AdtsStream(lengths)},
        {"ID3v1 trailer", Concat({AdtsStream(lengths), Id3v1Tag()})},
        {"ID3v2 and ID3v1", Concat({Id3v2Tag(3, Bytes(40, 0)), AdtsStream(lengths), Id3v1Tag()})},
    };
    for (const Case &c : cases) {
        testheap::Scope heap;
        MemHost host(c.file);
        AacRdr *reader = nullptr;
        ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK) << c.what;
        EXPECT_EQ(reader->media.scannedFrames, 5u) << c.what;
        EXPECT_EQ(reader->media.scannedBytes, 870u) << c.what;
        EXPECT_EQ(reader->media.dataSize, 870u) << c.what;
        EXPECT_EQ(reader->media.totalFrames, 5u) << c.what;
        EXPECT_EQ(ReadAll(reader), lengths) << c.what;
        // The end stays the end.
        AacRdrSampleReq req{6, 0, nullptr};
        EXPECT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_ERR_END) << c.what;
        EXPECT_EQ(reader->frameNum, 6u);
        EXPECT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_ERR_END) << c.what;
        gKoAacRdrCloseFile(reader);
        EXPECT_EQ(testheap::Live(), 0);
    }
}

TEST(NextFrame, LastFrameFollowedByOtherBytesIsNotConfirmed) {
    MemHost host(Concat({AdtsStream({100, 200, 150}), Bytes(50, 0x22)}));
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
    EXPECT_EQ(ReadAll(reader), (std::vector<uint32_t>{100, 200}));
    gKoAacRdrCloseFile(reader);
}

TEST(NextFrame, RefusesAChunkLongerThanTheMaximumSampleButSkipsIt) {
    // A damaged stretch of 13000 bytes between two good frames.
    Bytes damaged = Concat({AdtsFrame(100), Bytes(12900, 0x33)});
    Bytes file = Concat({AdtsStream({100, 100}), damaged, AdtsStream({100, 100, 100})});
    MemHost host(file);
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
    Bytes buf(AACRDR_MAX_SAMPLE_SIZE + 64, 0xAB);
    AacRdrSampleReq req{3, 0, buf.data()};
    for (uint32_t n = 1; n <= 2; ++n) {
        req = {n, 0, buf.data()};
        ASSERT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_OK);
    }
    req = {3, 0xDEAD, buf.data()};
    EXPECT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_ERR_FAIL);
    EXPECT_EQ(req.size, 0xDEADu);
    EXPECT_EQ(buf[AACRDR_MAX_SAMPLE_SIZE], 0xAB);  // nothing written past the limit
    EXPECT_EQ(reader->frameNum, 3u);               // nothing consumed
    // In skip mode the chunk is taken, and the host goes on with the next frame.
    req = {4, 0, buf.data()};
    ASSERT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_OK);
    EXPECT_EQ(req.size, 100u);
    req = {3, 0, nullptr};
    ASSERT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_OK);
    EXPECT_EQ(req.size, 13000u);
    gKoAacRdrCloseFile(reader);
}

TEST(NextFrame, RefillsOnlyBelowHalfABuffer) {
    // Frames of 4096 bytes: after the open's scan is rewound, the window holds 24576 bytes;
    // taking frames leaves 12288 (no refill before the next size) then 8192 (refill).
    MemHost host(AdtsStream(std::vector<uint32_t>(12, 4096)));
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
    AacRdrSampleReq req{1, 0, nullptr};
    ASSERT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_OK);  // rewinds
    ASSERT_EQ(reader->bufAvail, 24576u - 4096u);
    req.sampleNum = 2;
    host.ClearLog();
    ASSERT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_OK);
    EXPECT_TRUE(host.log.empty());  // 20480 available: no refill
    ASSERT_EQ(reader->bufAvail, 16384u);
    req.sampleNum = 3;
    ASSERT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_OK);
    EXPECT_TRUE(host.log.empty());  // 16384 available
    ASSERT_EQ(reader->bufAvail, 12288u);
    req.sampleNum = 4;
    ASSERT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_OK);
    EXPECT_TRUE(host.log.empty());  // exactly 12288: still no refill
    req.sampleNum = 5;
    ASSERT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_OK);
    ASSERT_EQ(host.log.size(), 1u);  // 8192 available: one read tops the buffer up
    EXPECT_EQ(host.log[0], (HostOp{'r', 24576 - 8192, 24576 - 8192}));
    gKoAacRdrCloseFile(reader);
}

// Reads in odd-sized pieces must not change which frames come out.
TEST(NextFrame, ChunkedHostReadsGiveTheSameFrames) {
    const Bytes file =
        Concat({Id3v2Tag(3, Bytes(33, 0)), Fixture("adts_44k_stereo.aac"), Id3v1Tag()});
    const std::vector<uint32_t> expected = AdtsFrameSizes(file);
    for (std::vector<uint32_t> chunks :
         {std::vector<uint32_t>{}, {7919}, {4093, 7, 12289}, {24571, 13}}) {
        MemHost host(file);
        host.chunks = chunks;
        AacRdr *reader = nullptr;
        ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
        EXPECT_EQ(ReadAll(reader), expected) << chunks.size();
        gKoAacRdrCloseFile(reader);
    }
}
