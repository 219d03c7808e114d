// A file that shrinks while it is read: the host's file is cut between two calls (no timing
// involved). Frames the open counted and the host no longer holds are a read failure
// (AACRDR_ERR_READ), never the end of the stream; every frame still held whole is delivered
// as before; with the bytes back, reading resumes.
#include <gtest/gtest.h>

#include <algorithm>

#include "session.h"
#include "test_heap.h"

namespace {

struct Walk {
    std::vector<Bytes> frames;
    int32_t endRc = AACRDR_OK;
};

// Reads frames from `first` on until a read fails.
Walk ReadOn(AacRdr *reader, uint32_t first) {
    Walk w;
    Bytes frame(AACRDR_MAX_SAMPLE_SIZE);
    for (uint32_t n = first;; ++n) {
        AacRdrSampleReq req{n, 0, frame.data()};
        w.endRc = gKoAacRdrReadSample(reader, &req);
        if (w.endRc != AACRDR_OK) {
            return w;
        }
        w.frames.emplace_back(frame.begin(), frame.begin() + req.size);
    }
}

}  // namespace

TEST(FileChange, ShrinkingUnderTheReaderIsAReadFailure) {
    struct Case {
        const char *file;
        bool tellFails;  // the open then learns no size, and the frames it counted say
        bool wide;
    } cases[] = {
        {"decoder/lc_44k_stereo.aac", false, false}, {"decoder/lc_44k_stereo.aac", false, true},
        {"decoder/lc_44k_stereo.aac", true, false},  {"decoder/lc_44k_stereo.raw", false, false},
        {"decoder/lc_44k_stereo.adif", false, true}, {"decoder/lc_44k_stereo.adif", true, true},
        {"adts_44k_stereo.aac", false, true},
    };
    for (const Case &c : cases) {
        const std::string where =
            std::string(c.file) + (c.tellFails ? ", no tell" : "") + (c.wide ? ", 64-bit" : "");
        const Bytes file = Fixture(c.file);
        testheap::Scope heap;
        MemHost host(file);
        host.tellFails = c.tellFails;
        AacRdr *reader = nullptr;
        ASSERT_EQ(c.wide ? OpenMem64(host, &reader) : OpenMem(host, &reader), AACRDR_OK) << where;
        AacRdrMediaDetails details{};
        ASSERT_EQ(gKoAacRdrGetMediaDetails(reader, &details), AACRDR_OK);
        const Walk whole = ReadOn(reader, 1);
        ASSERT_EQ(whole.endRc, AACRDR_ERR_END) << where;
        ASSERT_EQ(whole.frames.size(), details.frameCount) << where;
        ASSERT_GT(whole.frames.size(), 12u) << where;

        // The first ten frames, then the file loses its second half.
        const Walk head = [&] {
            Walk w;
            Bytes frame(AACRDR_MAX_SAMPLE_SIZE);
            for (uint32_t n = 1; n <= 10; ++n) {
                AacRdrSampleReq req{n, 0, frame.data()};
                EXPECT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_OK) << where << " " << n;
                w.frames.emplace_back(frame.begin(), frame.begin() + req.size);
            }
            return w;
        }();
        host.data.resize(file.size() / 2);
        // Frames the reader already holds are delivered; the first it must read again is not.
        const Walk rest = ReadOn(reader, 11);
        EXPECT_EQ(rest.endRc, AACRDR_ERR_READ) << where;
        EXPECT_LT(10 + rest.frames.size(), whole.frames.size()) << where;
        std::vector<Bytes> seen = head.frames;
        seen.insert(seen.end(), rest.frames.begin(), rest.frames.end());
        EXPECT_TRUE(std::equal(seen.begin(), seen.end(), whole.frames.begin())) << where;

        // By number: the last frame is gone; frame 2 is still there, read afresh.
        Bytes frame(AACRDR_MAX_SAMPLE_SIZE);
        AacRdrSampleReq last{details.frameCount, 0, frame.data()};
        EXPECT_EQ(gKoAacRdrReadSample(reader, &last), AACRDR_ERR_READ) << where;
        AacRdrSampleReq second{2, 0, frame.data()};
        ASSERT_EQ(gKoAacRdrReadSample(reader, &second), AACRDR_OK) << where;
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + second.size), whole.frames[1]) << where;

        // The bytes come back: so does the rest of the stream, and its end is the end again.
        host.data = file;
        last = {details.frameCount, 0, frame.data()};
        ASSERT_EQ(gKoAacRdrReadSample(reader, &last), AACRDR_OK) << where;
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + last.size), whole.frames.back()) << where;
        AacRdrSampleReq past{details.frameCount + 1, 0, frame.data()};
        EXPECT_EQ(gKoAacRdrReadSample(reader, &past), AACRDR_ERR_END) << where;
        gKoAacRdrCloseFile(reader);
    }
}

// A file cut before the open ends at its new end: only what the open measured counts.
TEST(FileChange, FileCutBeforeTheOpenEndsQuietly) {
    const Bytes file = Fixture("decoder/lc_8000_mono.aac");
    MemHost host(Bytes(file.begin(), file.begin() + long(file.size() / 2)));
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem64(host, &reader), AACRDR_OK);
    AacRdrMediaDetails details{};
    ASSERT_EQ(gKoAacRdrGetMediaDetails(reader, &details), AACRDR_OK);
    const Walk w = ReadOn(reader, 1);
    EXPECT_EQ(w.endRc, AACRDR_ERR_END);
    EXPECT_EQ(w.frames.size(), details.frameCount);
    gKoAacRdrCloseFile(reader);
}
