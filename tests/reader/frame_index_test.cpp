// The sparse frame index: bounded growth, lookups, and positioning through it delivering exactly
// the frames that reading in order delivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "mem_host.h"
#include "reader/reader_state.h"
#include "stream_build.h"
#include "test_heap.h"

namespace {

struct Frame {
    int32_t rc;
    Bytes bytes;
    bool operator==(const Frame &o) const { return rc == o.rc && bytes == o.bytes; }
};

Frame ReadFrame(AacRdr *reader, uint32_t n) {
    Bytes buf(AACRDR_MAX_SAMPLE_SIZE);
    AacRdrSampleReq req{n, 0, buf.data()};
    Frame f{gKoAacRdrReadSample(reader, &req), {}};
    if (f.rc == AACRDR_OK) {
        f.bytes.assign(buf.begin(), buf.begin() + req.size);
    }
    return f;
}

// Frames 1, 2, ... read in order by a fresh reader, until it refuses one.
std::vector<Frame> InOrder(const std::string &path) {
    AacRdrOpenParams params{AacRdrStdioFileOps(), UINT32_MAX};
    AacRdr *reader = nullptr;
    std::vector<Frame> frames;
    if (gKoAacRdrOpenFile(&reader, path.c_str(), &params) != AACRDR_OK) {
        return frames;
    }
    for (uint32_t n = 1;; ++n) {
        frames.push_back(ReadFrame(reader, n));
        if (frames.back().rc != AACRDR_OK) {
            break;
        }
    }
    gKoAacRdrCloseFile(reader);
    return frames;
}

std::vector<std::string> AllFixtures() {
    std::vector<std::string> paths;
    for (const char *dir : {"", "/tags", "/decoder"}) {
        const std::filesystem::path root = std::string(AACRDR_TEST_DATA) + dir;
        if (!std::filesystem::exists(root)) {
            continue;
        }
        for (const auto &entry : std::filesystem::directory_iterator(root)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".aac" || ext == ".raw" || ext == ".adif")) {
                paths.push_back(entry.path().string());
            }
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

TEST(FrameIndex, KeepsEveryFrameUntilFullThenDoublesItsStride) {
    testheap::Scope heap;
    AacFrameIndex index{};
    const uint32_t frames = kAacIndexMaxEntries * 4;  // stride 4 fills the table exactly
    for (uint32_t n = 1; n <= frames; ++n) {
        AacRdrIndexRecord(&index, n, n * 10);
        AacRdrIndexRecord(&index, n, 999);  // a frame seen again changes nothing
    }
    EXPECT_EQ(index.capacity, kAacIndexMaxEntries);
    EXPECT_EQ(index.stride, 4u);
    EXPECT_EQ(index.count, kAacIndexMaxEntries);
    EXPECT_LE(testheap::Live(), 1);
    struct Case {
        uint32_t wanted, frame;
    } cases[] = {{1, 1}, {4, 1}, {5, 5}, {131070, 131069}, {frames, 131069}, {frames + 50, 131069}};
    for (const Case &c : cases) {
        uint32_t frame = 0;
        uint64_t offset = 0;
        ASSERT_TRUE(AacRdrIndexLookup(&index, c.wanted, &frame, &offset)) << c.wanted;
        EXPECT_EQ(frame, c.frame) << c.wanted;
        EXPECT_EQ(offset, c.frame * 10) << c.wanted;
    }
    AacRdrIndexFree(&index);
    EXPECT_EQ(testheap::Live(), 0);
}

TEST(FrameIndex, WithoutMemoryItStaysEmptyAndReadsStillWork) {
    testheap::Scope heap;
    AacFrameIndex index{};
    testheap::FailAll(true);
    AacRdrIndexRecord(&index, 1, 0);
    uint32_t frame = 0;
    uint64_t offset = 0;
    EXPECT_FALSE(AacRdrIndexLookup(&index, 1, &frame, &offset));
    testheap::FailAll(false);

    // Growth fails after the first table: the index coarsens instead.
    AacFrameIndex coarse{};
    AacRdrIndexRecord(&coarse, 1, 0);
    testheap::FailAll(true);
    for (uint32_t n = 2; n <= kAacIndexFirstEntries * 8; ++n) {
        AacRdrIndexRecord(&coarse, n, n);
    }
    EXPECT_EQ(coarse.capacity, kAacIndexFirstEntries);
    EXPECT_EQ(coarse.stride, 8u);
    testheap::FailAll(false);
    AacRdrIndexFree(&coarse);
    EXPECT_EQ(testheap::Live(), 0);
}

TEST(FrameIndex, StreamsPositionedByEstimateKeepNone) {
    MemHost host(AdtsStream(std::vector<uint32_t>(100, 300)));
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader, 1000), AACRDR_OK);
    ASSERT_FALSE(AacRdrPositionsSequentially(reader));
    EXPECT_EQ(reader->index.offsets, nullptr);
    ReadFrame(reader, 50);
    ReadFrame(reader, 51);
    EXPECT_EQ(reader->index.offsets, nullptr);
    gKoAacRdrCloseFile(reader);
}

// Every fixture, every frame number, in a shuffled and a descending order: the same result and
// the same bytes as reading in order.
TEST(FrameIndex, PositioningDeliversWhatReadingInOrderDelivers) {
    const std::vector<std::string> fixtures = AllFixtures();
    ASSERT_GT(fixtures.size(), 5u);
    std::mt19937 rng(11);
    size_t opened = 0;
    for (const std::string &path : fixtures) {
        const std::vector<Frame> expected = InOrder(path);
        if (expected.empty()) {
            continue;  // a fixture this reader does not open (checked by its own tests)
        }
        ++opened;
        const uint32_t last = uint32_t(expected.size());  // the number that gives the end
        std::vector<uint32_t> order(last);
        for (uint32_t n = 1; n <= last; ++n) {
            order[n - 1] = n;
        }
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<uint32_t> descending(order.rbegin(), order.rend());
        std::sort(descending.rbegin(), descending.rend());
        for (const std::vector<uint32_t> &sequence : {order, descending}) {
            AacRdrOpenParams params{AacRdrStdioFileOps(), UINT32_MAX};
            AacRdr *reader = nullptr;
            ASSERT_EQ(gKoAacRdrOpenFile(&reader, path.c_str(), &params), AACRDR_OK) << path;
            ASSERT_TRUE(AacRdrPositionsSequentially(reader)) << path;
            for (uint32_t n : sequence) {
                ASSERT_EQ(ReadFrame(reader, n), expected[n - 1]) << path << " frame " << n;
            }
            gKoAacRdrCloseFile(reader);
        }
    }
    EXPECT_GE(opened * 10, fixtures.size() * 9) << "most fixtures must open";
}

// Raw and ADIF units delivered by the sizes kept from the scan at open are the units sized
// afresh: a reader whose budget let the open see one unit sizes the rest as it delivers them
// (and keeps them), and after going back to unit 1 it delivers them by the sizes it kept; both
// passes give the bytes of a reader that scanned the whole stream.
TEST(FrameIndex, KeptUnitSizesDeliverTheUnitsSizedAfresh) {
    size_t checked = 0;
    for (const std::string &path : AllFixtures()) {
        const std::string ext = std::filesystem::path(path).extension().string();
        if (ext != ".raw" && ext != ".adif") {
            continue;
        }
        const std::vector<Frame> expected = InOrder(path);
        if (expected.size() < 2) {
            continue;  // a fixture this reader does not open (checked by its own tests)
        }
        ++checked;
        AacRdrOpenParams params{AacRdrStdioFileOps(), 1};
        AacRdr *reader = nullptr;
        ASSERT_EQ(gKoAacRdrOpenFile(&reader, path.c_str(), &params), AACRDR_OK) << path;
        for (int pass = 0; pass < 2; ++pass) {
            for (uint32_t n = 1; n <= expected.size(); ++n) {
                ASSERT_EQ(ReadFrame(reader, n), expected[n - 1])
                    << path << " pass " << pass << " unit " << n;
            }
        }
        gKoAacRdrCloseFile(reader);
    }
    EXPECT_GT(checked, 3u);
}

TEST(FrameIndex, BackwardJumpInALongStreamReadsOnlyNearTheFrame) {
    // 100000 frames: the index coarsens to a stride of 4.
    const uint32_t frames = 100000;
    std::vector<uint32_t> lengths(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        lengths[i] = 20 + i % 7;
    }
    const Bytes file = AdtsStream(lengths);
    MemHost host(file);
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
    ASSERT_TRUE(AacRdrPositionsSequentially(reader));
    EXPECT_EQ(reader->index.stride, 4u);
    std::vector<uint32_t> starts(frames + 1);
    for (uint32_t i = 0, off = 0; i < frames; off += lengths[i++]) {
        starts[i + 1] = off;
    }
    for (uint32_t n : {99999u, 12345u, 777u, 99998u, 5u, 50001u}) {
        host.ClearLog();
        Frame f = ReadFrame(reader, n);
        ASSERT_EQ(f.rc, AACRDR_OK) << n;
        EXPECT_EQ(f.bytes,
                  Bytes(file.begin() + starts[n], file.begin() + starts[n] + lengths[n - 1]))
            << n;
        int64_t bytesRead = 0;
        for (const HostOp &op : host.log) {
            bytesRead += op.kind == 'r' ? op.b : 0;
        }
        EXPECT_LE(bytesRead, kAacBufferSize) << n;  // one buffer fill, never a walk from 1
    }
    gKoAacRdrCloseFile(reader);
}
