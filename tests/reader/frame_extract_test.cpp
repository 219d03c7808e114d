// Frame sizing and extraction: ADTS confirmation, stepping over bytes that hold no frame, the
// end of the stream.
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

struct Found {
    int32_t rc;
    uint32_t skip;
    uint32_t size;
    bool operator==(const Found &o) const {
        return rc == o.rc && (rc == AACRDR_ERR_END || rc == AACRDR_ERR_FAIL || skip == o.skip) &&
               (rc != AACRDR_OK || size == o.size);
    }
};

void PrintTo(const Found &f, std::ostream *os) {
    *os << "{rc " << f.rc << ", skip " << f.skip << ", size " << f.size << "}";
}

Found SizeOf(const Bytes &window, bool final, bool synced = true) {
    AacFrameParser parser = AdtsParser();
    AacFrameSpan span{0, 0, false};
    const int32_t rc =
        AacRdrFrameSize(&parser, window.data(), uint32_t(window.size()), final, synced, &span);
    return {rc, span.skip, span.size};
}

// Sets the frame_length field of the ADTS header at `h`.
void SetFrameLength(uint8_t *h, uint32_t len) {
    h[3] = uint8_t((h[3] & 0xFC) | ((len >> 11) & 3));
    h[4] = uint8_t(len >> 3);
    h[5] = uint8_t(((len & 7) << 5) | (h[5] & 0x1F));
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

TEST(AdtsFrameSize, FramesWhereThePreviousOneEnded) {
    const Bytes three = AdtsStream({20, 20, 20});
    Bytes upperBits = AdtsStream({20, 20});
    upperBits[20 + 3] ^= 0x40;  // the next header's channel configuration differs
    Bytes lowerBits = AdtsStream({20, 20});
    lowerBits[20 + 3] ^= 0x0C;  // lower bits of byte 3: part of the variable header
    const Bytes last = AdtsFrame(120);
    const bool more = false, end = true;
    struct Case {
        const char *what;
        Bytes window;
        bool final;
        Found found;
    } cases[] = {
        {"three 20-byte frames", three, more, {AACRDR_OK, 0, 20}},
        {"frame and 4 bytes of the next header", Prefix(three, 24), more, {AACRDR_OK, 0, 20}},
        {"frame and only 3 bytes of the next header",
         Prefix(three, 23),
         more,
         {AACRDR_ERR_NEED_DATA, 0, 0}},
        {"4 bytes", Prefix(three, 4), more, {AACRDR_ERR_NEED_DATA, 0, 0}},
        {"6 bytes of a header", Prefix(three, 6), more, {AACRDR_ERR_NEED_DATA, 0, 0}},
        {"8191-byte frame", AdtsStream({8191, 20}), more, {AACRDR_OK, 0, 8191}},
        {"empty", {}, more, {AACRDR_ERR_NEED_DATA, 0, 0}},
        {"empty, at the end", {}, end, {AACRDR_ERR_END, 0, 0}},
        {"next header differs in variable bits", lowerBits, more, {AACRDR_OK, 0, 20}},
        // In step with the stream, a header is trusted by its own length.
        {"next header of another stream", upperBits, more, {AACRDR_OK, 0, 20}},
        {"last frame, where the data end", last, end, {AACRDR_OK, 0, 120}},
        {"last frame, data end not yet known", last, more, {AACRDR_ERR_NEED_DATA, 0, 0}},
        {"last frame and 3 odd bytes", Concat({last, Bytes(3, 0)}), end, {AACRDR_OK, 0, 120}},
        {"last frame cut off", Prefix(last, 60), end, {AACRDR_ERR_END, 0, 0}},
        {"last frame cut off, more to come", Prefix(last, 60), more, {AACRDR_ERR_NEED_DATA, 0, 0}},
        {"junk after the frame",
         Concat({AdtsFrame(20), Bytes(25, 0x11), AdtsStream({30, 30})}),
         more,
         {AACRDR_OK, 0, 20}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SizeOf(c.window, c.final), c.found) << c.what;
    }
}

TEST(AdtsFrameSize, StepsOverBytesThatHoldNoFrame) {
    const Bytes frames = AdtsStream({30, 30, 30});
    Bytes cutShort = AdtsFrame(200);
    cutShort.resize(50);  // a frame claiming 200 bytes ends after 50; the stream goes on
    cutShort = Concat({cutShort, AdtsStream(std::vector<uint32_t>(10, 33))});
    Bytes planted = Bytes(40, 0x22);
    const Bytes copy = AdtsFrame(33);
    std::copy(copy.begin(), copy.begin() + 7, planted.begin() + 5);  // a header copy in a payload
    struct Case {
        const char *what;
        Bytes window;
        bool synced;
        Found found;
    } cases[] = {
        {"junk before frames", Concat({Bytes(25, 0x11), frames}), true, {AACRDR_OK, 25, 30}},
        {"junk, searched", Concat({Bytes(25, 0x11), frames}), false, {AACRDR_OK, 25, 30}},
        {"a frame cut short by the next", cutShort, true, {AACRDR_OK, 50, 33}},
        {"a planted header copy", Concat({planted, frames}), false, {AACRDR_OK, 40, 30}},
        {"a frame found by search is confirmed", frames, false, {AACRDR_OK, 0, 30}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SizeOf(c.window, false, c.synced), c.found) << c.what;
    }
    // Without a confirmation the search keeps the undecided bytes: 40 planted bytes, then a
    // lone header whose successor is not yet held.
    const Found lone = SizeOf(Concat({planted, Prefix(frames, 30)}), false, false);
    EXPECT_EQ(lone, (Found{AACRDR_ERR_NEED_DATA, 40, 0}));
    // At the end of the data, bytes with no frame are no frame.
    EXPECT_EQ(SizeOf(planted, true, false), (Found{AACRDR_ERR_END, 0, 0}));
}

TEST(AdtsFrameSize, NeverReportsAFrameOfSizeZero) {
    // frame_length fields of 0 and 6 are shorter than a header: the next header starts a frame.
    for (uint32_t badLen : {0u, 6u}) {
        Bytes w = AdtsStream({20, 20, 20});
        SetFrameLength(w.data(), badLen);
        EXPECT_EQ(SizeOf(w, false), (Found{AACRDR_OK, 20, 20})) << badLen;
    }
}

TEST(AdtsFrameSize, UnknownFormatFails) {
    AacFrameParser parser = AdtsParser();
    parser.format = 7;
    Bytes w = AdtsStream({20, 20});
    AacFrameSpan span{0, 0, false};
    EXPECT_EQ(AacRdrFrameSize(&parser, w.data(), uint32_t(w.size()), false, true, &span),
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
        AacRdrMediaDetails details{};
        ASSERT_EQ(gKoAacRdrGetMediaDetails(reader, &details), AACRDR_OK);
        EXPECT_EQ(details.frameCount, 5u) << c.what;
        EXPECT_EQ(ReadAll(reader), lengths) << c.what;
        // The end stays the end.
        AacRdrSampleReq req{6, 0, nullptr};
        EXPECT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_ERR_END) << c.what;
        EXPECT_EQ(req.sampleNum, 6u);
        EXPECT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_ERR_END) << c.what;
        gKoAacRdrCloseFile(reader);
        EXPECT_EQ(testheap::Live(), 0);
    }
}

TEST(NextFrame, LastFrameIsDeliveredWhateverFollows) {
    MemHost host(Concat({AdtsStream({100, 200, 150}), Bytes(50, 0x22)}));
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
    EXPECT_EQ(ReadAll(reader), (std::vector<uint32_t>{100, 200, 150}));
    gKoAacRdrCloseFile(reader);
}

TEST(NextFrame, DamagedStretchLongerThanASampleIsSteppedOver) {
    // 12900 bytes of damage after a good frame, then more frames.
    Bytes file =
        Concat({AdtsStream({100, 100, 100}), Bytes(12900, 0x33), AdtsStream({100, 100, 100})});
    MemHost host(file);
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
    std::vector<Bytes> frames;
    EXPECT_EQ(ReadAll(reader, &frames), std::vector<uint32_t>(6, 100));
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[3], Bytes(file.begin() + 13200, file.begin() + 13300));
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
    req.sampleNum = 2;
    host.ClearLog();
    ASSERT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_OK);
    EXPECT_TRUE(host.log.empty());  // 20480 available: no refill
    req.sampleNum = 3;
    ASSERT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_OK);
    EXPECT_TRUE(host.log.empty());  // 16384 available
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
