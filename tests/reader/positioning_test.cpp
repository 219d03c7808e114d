// Positioning by frame number: sequential walks and rewinds, estimated seeks.
#include <gtest/gtest.h>

#include "mem_host.h"
#include "reader/reader_state.h"
#include "stream_build.h"
#include "test_heap.h"

namespace {

struct Opened {
    explicit Opened(Bytes file, uint32_t scanLimit = UINT32_MAX) : host(std::move(file)) {
        EXPECT_EQ(OpenMem(host, &reader, scanLimit), AACRDR_OK);
    }
    ~Opened() { gKoAacRdrCloseFile(reader); }
    int32_t Read(uint32_t n, Bytes *out = nullptr) {
        Bytes buf(AACRDR_MAX_SAMPLE_SIZE);
        req = {n, 0, buf.data()};
        int32_t rc = gKoAacRdrReadSample(reader, &req);
        if (rc == AACRDR_OK && out != nullptr) {
            out->assign(buf.begin(), buf.begin() + req.size);
        }
        return rc;
    }
    MemHost host;
    AacRdr *reader = nullptr;
    AacRdrSampleReq req{};
};

// The bytes of frame n (1-based) of a stream of the given frame lengths starting at `start`.
Bytes FrameBytes(const Bytes &file, const std::vector<uint32_t> &lengths, uint32_t n,
                 uint32_t start = 0) {
    uint32_t off = start;
    for (uint32_t i = 1; i < n; ++i) {
        off += lengths[i - 1];
    }
    return Bytes(file.begin() + off, file.begin() + off + lengths[n - 1]);
}

const std::vector<uint32_t> kSix = {100, 200, 150, 300, 120, 90};

}  // namespace

TEST(ReadSample, RefusesBadArguments) {
    Opened o(AdtsStream(kSix));
    AacRdrSampleReq req{0, 77, nullptr};
    EXPECT_EQ(gKoAacRdrReadSample(nullptr, &req), AACRDR_ERR_FAIL);
    EXPECT_EQ(gKoAacRdrReadSample(o.reader, nullptr), AACRDR_ERR_FAIL);
    const uint32_t frameNum = o.reader->frameNum;
    EXPECT_EQ(gKoAacRdrReadSample(o.reader, &req), AACRDR_ERR_FAIL);
    EXPECT_EQ(req.sampleNum, 0u);
    EXPECT_EQ(req.size, 77u);
    EXPECT_EQ(o.reader->frameNum, frameNum);
}

TEST(SequentialPositioning, WalksForwardAndJumpsBackToKnownFrames) {
    const Bytes file = Concat({Id3v2Tag(3, Bytes(90, 0)), AdtsStream(kSix)});
    Opened o(file);
    AacRdrMediaDetails details{};
    ASSERT_EQ(gKoAacRdrGetMediaDetails(o.reader, &details), AACRDR_OK);
    ASSERT_EQ(details.frameCount, 6u);  // scanned to the end
    ASSERT_EQ(o.reader->frameNum, 7u);

    Bytes got;
    o.host.ClearLog();
    ASSERT_EQ(o.Read(1, &got), AACRDR_OK);  // after the open's scan: rewind
    EXPECT_EQ(got, FrameBytes(file, kSix, 1, 100));
    ASSERT_GE(o.host.log.size(), 2u);
    EXPECT_EQ(o.host.log[0], (HostOp{'s', 100, 0}));

    o.host.ClearLog();
    ASSERT_EQ(o.Read(2, &got), AACRDR_OK);
    EXPECT_EQ(got, FrameBytes(file, kSix, 2, 100));
    ASSERT_EQ(o.Read(3, &got), AACRDR_OK);
    EXPECT_EQ(got, FrameBytes(file, kSix, 3, 100));
    EXPECT_TRUE(o.host.SeeksAndReads().empty() ||
                o.host.SeeksAndReads()[0].kind == 'r');  // at most a refill, no seek

    o.host.ClearLog();
    ASSERT_EQ(o.Read(3, &got), AACRDR_OK);  // again: straight back to frame 3, known from before
    EXPECT_EQ(got, FrameBytes(file, kSix, 3, 100));
    EXPECT_EQ(o.host.log.at(0), (HostOp{'s', 100 + 100 + 200, 0}));

    o.host.ClearLog();
    ASSERT_EQ(o.Read(6, &got), AACRDR_OK);  // skips 4 and 5
    EXPECT_EQ(got, FrameBytes(file, kSix, 6, 100));
    for (const HostOp &op : o.host.log) {
        EXPECT_NE(op.kind, 's');
    }
}

TEST(SequentialPositioning, StopsAtTheEndAndSaysWhere) {
    Opened o(AdtsStream(kSix));
    ASSERT_EQ(o.Read(3), AACRDR_OK);
    EXPECT_EQ(o.Read(9), AACRDR_ERR_END);
    EXPECT_EQ(o.req.sampleNum, 7u);
    EXPECT_EQ(o.reader->frameNum, 7u);
    EXPECT_EQ(o.Read(7), AACRDR_ERR_END);
    EXPECT_EQ(o.req.sampleNum, 7u);
    EXPECT_EQ(o.reader->frameNum, 7u);
}

TEST(SequentialPositioning, NullDestinationConsumesTheFrame) {
    Opened o(AdtsStream(kSix));
    AacRdrSampleReq req{2, 0, nullptr};
    ASSERT_EQ(gKoAacRdrReadSample(o.reader, &req), AACRDR_OK);
    EXPECT_EQ(req.size, 200u);
    EXPECT_EQ(o.reader->frameNum, 3u);
}

// Estimated positioning: an ADTS stream the open did not scan to its end.
class EstimatedPositioning : public ::testing::Test {
  protected:
    // `lead` frames first, then `frames` equal 500-byte frames, then `tail`; a budget that
    // scans only a few frames.
    void Open(uint32_t tagBody = 0, uint32_t frames = 200, std::vector<uint32_t> lead = {},
              uint32_t budget = 1000, const Bytes &tail = {}) {
        lead.insert(lead.end(), frames, 500);
        Bytes stream = Concat({AdtsStream(lead), tail});
        file = tagBody ? Concat({Id3v2Tag(3, Bytes(tagBody, 0)), stream}) : stream;
        o = std::make_unique<Opened>(file, budget);
    }
    // The offset of the estimated seek made for frame n (the rewind's seek comes first).
    int64_t SeekFor(uint32_t n) {
        if (o->reader->frameNum == n) {
            o->Read(1);  // the next frame needs no positioning
        }
        o->host.ClearLog();
        o->Read(n);
        std::vector<HostOp> ops = o->host.SeeksAndReads();
        return ops.size() >= 3 && ops[2].kind == 's' ? ops[2].a : -1;
    }
    Bytes file;
    std::unique_ptr<Opened> o;
};

TEST_F(EstimatedPositioning, OffsetArithmeticIsSinglePrecisionTruncated) {
    // The scan takes the lead frames (the last crosses the budget); their average places the
    // rest.
    const std::vector<uint32_t> tenth(9, 352);
    struct Case {
        uint32_t tag;
        std::vector<uint32_t> lead;
        uint32_t budget, frame;
        int64_t offset;
    } cases[] = {
        {0, {333, 333, 334}, 999, 3, 666},  // 1000 / 3 * 2 = 666.67 truncated
        {0, {333, 333, 334}, 999, 4, 1000},
        {290, {352, 352, 352, 352, 352, 352, 352, 352, 352, 350}, 3517, 50, 17538},  // 300 + 17238
        {0, {525, 525, 526}, 1575, 100, 52007},  // double precision would give 52008
    };
    for (const Case &c : cases) {
        Open(c.tag, 200, c.lead, c.budget);
        EXPECT_EQ(SeekFor(c.frame), c.offset) << c.frame;
    }
}

TEST_F(EstimatedPositioning, RefusesFramesBeyondTheEstimateWithoutTouchingTheFile) {
    Open();  // 200 frames of 500 bytes: an estimate of exactly 200
    AacRdrMediaDetails details{};
    ASSERT_EQ(gKoAacRdrGetMediaDetails(o->reader, &details), AACRDR_OK);
    ASSERT_EQ(details.frameCount, 200u);
    o->host.ClearLog();
    EXPECT_EQ(o->Read(201), AACRDR_ERR_END);
    EXPECT_TRUE(o->host.log.empty());
    Bytes got;
    EXPECT_EQ(o->Read(200, &got), AACRDR_OK);
    EXPECT_EQ(got, Bytes(file.end() - 500, file.end()));
}

TEST_F(EstimatedPositioning, NextFrameAndFrameOneCostAtMostOneSeek) {
    Open(40);
    Bytes got;
    o->host.ClearLog();
    ASSERT_EQ(o->Read(1, &got), AACRDR_OK);
    std::vector<HostOp> ops = o->host.SeeksAndReads();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0], (HostOp{'s', 50, 0}));
    EXPECT_EQ(ops[1].kind, 'r');
    EXPECT_EQ(got, Bytes(file.begin() + 50, file.begin() + 550));

    o->host.ClearLog();
    ASSERT_EQ(o->Read(2, &got), AACRDR_OK);  // the next frame: no positioning
    EXPECT_TRUE(o->host.log.empty());
}

TEST_F(EstimatedPositioning, LandsOnARealFrame) {
    Open(40);
    for (uint32_t n : {77u, 3u, 150u, 2u, 199u}) {
        Bytes got;
        ASSERT_EQ(o->Read(n, &got), AACRDR_OK) << n;
        EXPECT_EQ(got, Bytes(file.begin() + 50 + 500 * (n - 1), file.begin() + 50 + 500 * n)) << n;
        EXPECT_EQ(o->reader->frameNum, n + 1);
    }
}

TEST_F(EstimatedPositioning, NoHeaderAtTheEstimateLeavesTheReaderAtFrameOne) {
    // 100 kB of junk after 50 frames: the estimate counts it as frames, and a frame asked for
    // there lies further from any header than the search goes.
    Open(40, 50, {}, 1000, Bytes(100000, 0x20));
    EXPECT_EQ(o->Read(250), AACRDR_ERR_NEED_DATA);
    EXPECT_EQ(o->req.sampleNum, 250u);
    EXPECT_EQ(o->reader->frameNum, 1u);
    // Frame 1 now comes from the start of the stream, not from bytes read at the estimate.
    o->host.ClearLog();
    Bytes got;
    ASSERT_EQ(o->Read(1, &got), AACRDR_OK);
    EXPECT_EQ(got, Bytes(file.begin() + 50, file.begin() + 550));
}

TEST(Rewind, ReturnsTheOffsetOfFrameOne) {
    Opened o(Concat({Id3v2Tag(3, Bytes(90, 0)), AdtsStream(kSix)}));
    EXPECT_EQ(AacRdrRewind(o.reader), 100u);
    EXPECT_EQ(o.reader->frameNum, 1u);
}
