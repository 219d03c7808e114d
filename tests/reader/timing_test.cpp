// Frame timing and media details on streams at 44.1, 48 and 32 kHz.
#include <gtest/gtest.h>

#include "mem_host.h"
#include "reader/reader_state.h"
#include "stream_build.h"

namespace {

// An open reader on a stream of 100-byte frames, three unless told otherwise, with wrappers that
// expect each call to succeed. Calls that should be refused go to the library directly.
struct Timed {
    explicit Timed(uint8_t samplingIndex, uint32_t frames = 3)
        : host(AdtsStream(std::vector<uint32_t>(frames, 100), samplingIndex)) {
        // EXPECT, because gtest's ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(OpenMem(host, &reader), AACRDR_OK);
    }
    ~Timed() { gKoAacRdrCloseFile(reader); }
    uint32_t TimeOf(uint32_t n) {
        // The start value is no plausible result, so a call that succeeds without writing its
        // output is noticed.
        uint32_t t = 0xFFFFFFFF;
        EXPECT_EQ(gKoAacRdrGetTimeForSampleNum(reader, n, &t), AACRDR_OK) << n;
        return t;
    }
    uint32_t FrameAt(uint32_t ms) {
        uint32_t n = 0xFFFFFFFF;
        EXPECT_EQ(gKoAacRdrGetSampleNumForTime(reader, ms, &n), AACRDR_OK) << ms;
        return n;
    }
    uint32_t FrameMs() {
        uint32_t ms = 0;
        EXPECT_EQ(gKoAacRdrGetFrameDuration(reader, &ms), AACRDR_OK);
        return ms;
    }
    MemHost host;
    AacRdr *reader = nullptr;
};

}  // namespace

// Frames count from 1 and start at (n - 1) x 1024 samples, cut to whole milliseconds. At 44.1 kHz
// a frame lasts about 23.22 ms, so frame 3 starts at 46. The way back gives the frame that is
// playing at that time: 23 ms still lies in frame 1, 24 ms in frame 2. The two are therefore not
// exact inverses: frame 2 starts at 23, yet 23 gives frame 1.
TEST(Timing, ConversionsAtEachRate) {
    struct Case {
        uint8_t samplingIndex;
        uint32_t frameMs;
        std::vector<std::pair<uint32_t, uint32_t>> startOf;  // frame -> ms
        std::vector<std::pair<uint32_t, uint32_t>> frameAt;  // ms -> frame
    } cases[] = {
        {4,
         23,
         {{1, 0}, {2, 23}, {3, 46}, {1001, 23219}},
         {{1, 1}, {23, 1}, {24, 2}, {46, 2}, {47, 3}, {23219, 1000}}},
        {3, 21, {{2, 21}, {4, 64}}, {{21, 1}, {22, 2}, {63, 3}, {64, 4}}},
        // 32.032 ms per frame is held just below its value: 32031, not 32032.
        {5, 32, {{1002, 32031}}, {{32031, 1001}, {32032, 1002}}},
    };
    for (const Case &c : cases) {
        Timed t(c.samplingIndex);
        EXPECT_EQ(t.FrameMs(), c.frameMs);
        for (auto [n, ms] : c.startOf) {
            EXPECT_EQ(t.TimeOf(n), ms) << "frame " << n << " index " << int(c.samplingIndex);
        }
        for (auto [ms, n] : c.frameAt) {
            EXPECT_EQ(t.FrameAt(ms), n) << ms << " ms, index " << int(c.samplingIndex);
        }
    }
}

// The duration is 1000 x 23 = 23000 ms, from the truncated frame length, while frame times keep
// the fraction: frame 1001, just past the end, starts at 23219. The two must not be expected to
// agree.
TEST(Timing, DurationMultipliesWholeMillisecondsPerFrame) {
    Timed t(4, 1000);
    AacRdrMediaDetails d{};
    ASSERT_EQ(gKoAacRdrGetMediaDetails(t.reader, &d), AACRDR_OK);
    EXPECT_EQ(d.durationMs, 23000u);
    EXPECT_EQ(d.frameCount, 1000u);
    EXPECT_EQ(t.TimeOf(1001), 23219u);
}

TEST(Timing, RefusesBadArgumentsAndResultsBeyond32Bits) {
    Timed t(4);
    // These values must survive each refused call below: a failure leaves the caller's output
    // untouched.
    uint32_t out = 12345;
    AacRdrMediaDetails d{7, 7};
    EXPECT_EQ(gKoAacRdrGetFrameDuration(nullptr, &out), AACRDR_ERR_FAIL);
    EXPECT_EQ(gKoAacRdrGetFrameDuration(t.reader, nullptr), AACRDR_ERR_FAIL);
    EXPECT_EQ(gKoAacRdrGetTimeForSampleNum(t.reader, 0, &out), AACRDR_ERR_FAIL);
    EXPECT_EQ(gKoAacRdrGetTimeForSampleNum(nullptr, 1, &out), AACRDR_ERR_FAIL);
    EXPECT_EQ(gKoAacRdrGetTimeForSampleNum(t.reader, 1, nullptr), AACRDR_ERR_FAIL);
    // Time 0 is refused just as frame number 0 is; the smallest accepted value of both is 1.
    EXPECT_EQ(gKoAacRdrGetSampleNumForTime(t.reader, 0, &out), AACRDR_ERR_FAIL);
    EXPECT_EQ(gKoAacRdrGetSampleNumForTime(nullptr, 1, &out), AACRDR_ERR_FAIL);
    EXPECT_EQ(gKoAacRdrGetSampleNumForTime(t.reader, 1, nullptr), AACRDR_ERR_FAIL);
    EXPECT_EQ(gKoAacRdrGetMediaDetails(nullptr, &d), AACRDR_ERR_FAIL);
    EXPECT_EQ(gKoAacRdrGetMediaDetails(t.reader, nullptr), AACRDR_ERR_FAIL);
    // (n - 1) x 1024 must fit in 32 bits: 4194304 is the last frame number that does.
    EXPECT_EQ(t.TimeOf(4194304), 97391525u);
    EXPECT_EQ(gKoAacRdrGetTimeForSampleNum(t.reader, 4194305, &out), AACRDR_ERR_FAIL);
    // The largest time still converts: 4294967295 ms at 44.1 kHz falls in frame 184968807, well
    // within 32 bits.
    EXPECT_EQ(t.FrameAt(UINT32_MAX), 184968807u);
    // A duration beyond 32 bits (a count no file small enough for a test reaches).
    t.reader->media.totalFrames = UINT32_MAX;
    // 4294967295 frames x 23 ms does not fit, and the call then writes neither field, not even the
    // frame count that would fit.
    EXPECT_EQ(gKoAacRdrGetMediaDetails(t.reader, &d), AACRDR_ERR_FAIL);
    EXPECT_EQ(out, 12345u);
    EXPECT_EQ(d.durationMs, 7u);
    EXPECT_EQ(d.frameCount, 7u);
}
