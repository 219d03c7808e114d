// The measurement at open: scan budget, data size and the frame-count estimate.
#include <gtest/gtest.h>

#include "mem_host.h"
#include "reader/reader_state.h"
#include "stream_build.h"
#include "test_heap.h"

namespace {

AacMediaSummary MediaOf(const Bytes &file, uint32_t scanLimit, uint32_t *frameNum = nullptr) {
    MemHost host(file);
    AacRdr *reader = nullptr;
    EXPECT_EQ(OpenMem(host, &reader, scanLimit), AACRDR_OK);
    if (reader == nullptr) {
        return {};
    }
    AacMediaSummary media = reader->media;
    if (frameNum != nullptr) {
        *frameNum = reader->frameNum;
    }
    gKoAacRdrCloseFile(reader);
    return media;
}

}  // namespace

TEST(Measure, BudgetDecidesHowFarTheScanGoes) {
    // 33 frames of 300 bytes and one of 100: a data size of 10000.
    std::vector<uint32_t> lengths(33, 300);
    lengths.push_back(100);
    const Bytes file = AdtsStream(lengths);
    struct Case {
        uint32_t budget, frames, bytes, total;
    } cases[] = {
        {0, 1, 300, 33},              // one frame is always taken
        {2999, 10, 3000, 33},         // the tenth frame crosses the budget and counts
        {3000, 11, 3300, 33},         // 3000 does not exceed the budget
        {UINT32_MAX, 34, 10000, 34},  // the whole stream: exact
        {9999, 34, 10000, 34},
    };
    for (const Case &c : cases) {
        uint32_t frameNum = 0;
        AacMediaSummary m = MediaOf(file, c.budget, &frameNum);
        EXPECT_EQ(m.scannedFrames, c.frames) << c.budget;
        EXPECT_EQ(m.scannedBytes, c.bytes) << c.budget;
        EXPECT_EQ(m.dataSize, 10000u) << c.budget;
        EXPECT_EQ(m.totalFrames, c.total) << c.budget;
        EXPECT_EQ(frameNum, c.frames + 1) << c.budget;
    }
}

TEST(Measure, DataSizeLeavesOutEveryTagByte) {
    // 50000 bytes: a 267-byte ID3v2 tag, frames, an ID3v1 tag.
    std::vector<uint32_t> lengths(123, 400);
    lengths.push_back(50000 - 267 - 128 - 123 * 400);
    const Bytes file = Concat({Id3v2Tag(3, Bytes(257, 0)), AdtsStream(lengths), Id3v1Tag()});
    ASSERT_EQ(file.size(), 50000u);
    AacMediaSummary m = MediaOf(file, 1000);
    EXPECT_EQ(m.dataSize, 49605u);
    EXPECT_EQ(m.scannedFrames, 3u);
    EXPECT_EQ(m.totalFrames, 124u);  // 49605 / 400
}

TEST(Measure, StreamWithoutAFrameStillOpens) {
    // One header that announces more bytes than the file has.
    Bytes file = AdtsFrame(100);
    file.resize(60);
    AacMediaSummary m = MediaOf(file, UINT32_MAX);
    EXPECT_EQ(m.scannedFrames, 0u);
    EXPECT_EQ(m.scannedBytes, 0u);
    EXPECT_EQ(m.totalFrames, 0u);
}

TEST(Measure, OverlappingTagsDoNotWrapTheDataSize) {
    // The last 128 bytes begin inside the ID3v2 tag's body with "TAG".
    Bytes body(200, 0);
    const Bytes stream = AdtsFrame(10);
    const size_t fileSize = 10 + body.size() + stream.size();
    const size_t v1Start = fileSize - 128;  // inside the body
    body[v1Start - 10] = 'T';
    body[v1Start - 9] = 'A';
    body[v1Start - 8] = 'G';
    AacMediaSummary m = MediaOf(Concat({Id3v2Tag(3, body), stream}), UINT32_MAX);
    EXPECT_EQ(m.dataSize, 0u);
    EXPECT_EQ(m.totalFrames, 0u);
}

TEST(Measure, HostThatCannotTellTheSize) {
    MemHost host(AdtsStream(std::vector<uint32_t>(20, 300)));
    host.tellFails = true;
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader, 1000), AACRDR_OK);
    const AacRdrStreamDetails d = DetailsOf(reader);
    EXPECT_EQ(d.dataSize, 0u);
    EXPECT_EQ(d.info.frameCount, d.info.scannedFrames);
    // Positioning is then sequential and still finds every frame.
    AacRdrSampleReq req{19, 0, nullptr};
    EXPECT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_OK);
    EXPECT_EQ(req.size, 300u);
    gKoAacRdrCloseFile(reader);
}

// The budget counts the bytes of the frames the measurement takes, not the bytes read: the
// scan stops at the frame that crosses it, and reads go further (the window's blocks, the
// probes' steps). The probes read through a window of their own: once the open ends, the
// bytes the head's scan left in the reader's window are not read a second time.
TEST(Measure, BudgetBoundsFrameBytesAndTheReadsItCosts) {
    // Frames of 300 to 700 bytes, 2 MB in all: far more than any budget below.
    std::vector<uint32_t> sizes;
    for (uint32_t i = 0; sizes.size() < 4500; ++i) {
        sizes.push_back(300 + (i * 37) % 400);
    }
    MemHost host(AdtsStream(sizes));
    struct Case {
        uint32_t budget;
        uint64_t readAtMost;
    };
    // Budget 0: one window of 24 KiB (and the tag probes' few bytes). 65536: the head's windows
    // and the probes' steps; reading the head's last window again would make it 88 KiB.
    for (const Case &c : {Case{0, 25 * 1024}, Case{65536, 72 * 1024}}) {
        SCOPED_TRACE(c.budget);
        host.ClearLog();
        AacRdr *reader = nullptr;
        ASSERT_EQ(OpenMem(host, &reader, c.budget), AACRDR_OK);
        const AacRdrStreamDetails d = DetailsOf(reader);
        EXPECT_LE(d.info.scannedBytes, c.budget + 700);
        EXPECT_GE(d.info.scannedFrames, 1u);
        uint64_t read = 0;
        for (const HostOp &op : host.log) {
            read += op.kind == 'r' ? uint64_t(op.b) : 0;
        }
        EXPECT_LE(read, c.readAtMost);
        // The host stands where the reader's window ends: the first frame after the head is
        // read without a seek.
        host.ClearLog();
        AacRdrSampleReq req{d.info.scannedFrames + 1, 0, nullptr};
        ASSERT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_OK);
        for (const HostOp &op : host.log) {
            EXPECT_NE(op.kind, 's') << "seek to " << op.a;
        }
        gKoAacRdrCloseFile(reader);
    }
}
