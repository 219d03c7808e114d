// Streams as files carry them: tags, junk, gaps, trailers, false syncs and damage around and
// between ADTS frames. Every case states the frames that must come out; whatever else the file
// holds takes no frame number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>

#include "mem_host.h"
#include "stream_build.h"
#include "stream_cases.h"
#include "test_heap.h"

namespace {

using namespace streamcases;

Bytes Mp3Stream() {
    Bytes out;
    for (int i = 0; i < 40; ++i) {
        Bytes frame = Junk(417, 100 + i);
        frame[0] = 0xFF;
        frame[1] = 0xFB;  // MPEG-1 layer 3
        frame[2] = 0x90;
        frame[3] = 0x64;
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

int32_t ReadFrame(AacRdr *reader, uint32_t n, Bytes *out) {
    out->assign(AACRDR_MAX_SAMPLE_SIZE, 0);
    AacRdrSampleReq req{n, 0, out->data()};
    const int32_t rc = gKoAacRdrReadSample(reader, &req);
    out->resize(rc == AACRDR_OK ? req.size : 0);
    return rc;
}

// Writes each case, as an input of fuzz_reader (no budget, reads in prime-sized pieces), under
// the folder named by AACRDR_WRITE_REGRESS: how tests/data/regress/reader was made.
void WriteRegressFile(const StreamCase &c) {
    const char *dir = std::getenv("AACRDR_WRITE_REGRESS");
    if (dir == nullptr) {
        return;
    }
    const std::string path = std::string(dir) + "/stream_" + c.name + ".bin";
    FILE *out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    const uint8_t prefix[5] = {0xFF, 0x08, 0, 0, 0x15};
    std::fwrite(prefix, 1, sizeof prefix, out);
    std::fwrite(c.file.data(), 1, c.file.size(), out);
    std::fclose(out);
}

}  // namespace

TEST(StreamCases, WholeFileBudgetDeliversExactlyTheFrames) {
    for (const StreamCase &c : Cases()) {
        SCOPED_TRACE(c.name);
        WriteRegressFile(c);
        testheap::Scope heap;
        MemHost host(c.file);
        AacRdr *reader = nullptr;
        ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
        AacRdrMediaDetails details{};
        ASSERT_EQ(gKoAacRdrGetMediaDetails(reader, &details), AACRDR_OK);
        EXPECT_EQ(details.frameCount, c.frames.size());

        // In order, every frame exactly, then the end.
        Bytes got;
        for (uint32_t n = 1; n <= c.frames.size(); ++n) {
            ASSERT_EQ(ReadFrame(reader, n, &got), AACRDR_OK) << n;
            ASSERT_EQ(got, c.frames[n - 1]) << n;
        }
        const uint32_t past = uint32_t(c.frames.size()) + 1;
        EXPECT_EQ(ReadFrame(reader, past, &got), AACRDR_ERR_END);

        // By number, in any order: frame N is frame N.
        std::vector<uint32_t> order(c.frames.size());
        for (uint32_t i = 0; i < order.size(); ++i) {
            order[i] = i + 1;
        }
        std::shuffle(order.begin(), order.end(), std::mt19937(11));
        order.resize(std::min<size_t>(order.size(), 40));
        for (uint32_t n : order) {
            ASSERT_EQ(ReadFrame(reader, n, &got), AACRDR_OK) << n;
            EXPECT_EQ(got, c.frames[n - 1]) << n;
        }
        EXPECT_EQ(gKoAacRdrCloseFile(reader), AACRDR_OK);
    }
}

TEST(StreamCases, SmallBudgetNeverHandsOutWhatIsNotAFrame) {
    // 2000: all of it on the head; 20000: the head and probes over the rest.
    for (const uint32_t budget : {2000u, 20000u})
        for (const StreamCase &c : Cases()) {
            if (!c.estimate) {
                continue;
            }
            SCOPED_TRACE(c.name + ", budget " + std::to_string(budget));
            MemHost host(c.file);
            AacRdr *reader = nullptr;
            ASSERT_EQ(OpenMem(host, &reader, budget), AACRDR_OK);
            // In order from frame 1 the frames are exact, as far as the estimated count goes.
            AacRdrMediaDetails details{};
            ASSERT_EQ(gKoAacRdrGetMediaDetails(reader, &details), AACRDR_OK);
            const size_t inOrder = std::min<size_t>(details.frameCount, c.frames.size());
            Bytes got;
            for (uint32_t n = 1; n <= inOrder; ++n) {
                ASSERT_EQ(ReadFrame(reader, n, &got), AACRDR_OK) << n;
                ASSERT_EQ(got, c.frames[n - 1]) << n;
            }
            // Positioned by estimate, a frame may be another than the one asked for, but it is
            // always one of the stream's frames.
            const std::set<Bytes> real(c.frames.begin(), c.frames.end());
            std::mt19937 rng(3);
            int delivered = 0;
            for (int i = 0; i < 60; ++i) {
                const uint32_t n = 1 + rng() % std::max<uint32_t>(details.frameCount, 1);
                const int32_t rc = ReadFrame(reader, n, &got);
                ASSERT_TRUE(rc == AACRDR_OK || rc == AACRDR_ERR_NEED_DATA || rc == AACRDR_ERR_END)
                    << rc;
                if (rc == AACRDR_OK) {
                    EXPECT_EQ(real.count(got), 1u)
                        << "frame " << n << ", " << got.size() << " bytes";
                    ++delivered;
                }
            }
            EXPECT_GT(delivered, 0);
            gKoAacRdrCloseFile(reader);
        }
}

TEST(StreamCases, FrameTimesFollowFrameNumbersOnly) {
    // Junk between frames shifts no later frame's time: frame N starts at (N-1) frames.
    const FrameList f = MakeFrames(50);
    const Bytes file =
        Concat({Join(f, 0, 5), Junk(900, 9), Join(f, 5, 20), Junk(40, 10), Join(f, 20)});
    MemHost host(file);
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
    uint32_t ms = 0;
    ASSERT_EQ(gKoAacRdrGetTimeForSampleNum(reader, 50, &ms), AACRDR_OK);
    EXPECT_EQ(ms, uint32_t(49 * 1024 * 1000 / 44100));
    Bytes got;
    ASSERT_EQ(ReadFrame(reader, 50, &got), AACRDR_OK);
    EXPECT_EQ(got, f[49]);
    gKoAacRdrCloseFile(reader);
}

TEST(StreamCases, RefusedStreams) {
    struct Case {
        const char *what;
        Bytes file;
    } cases[] = {
        {"an MPEG audio layer 3 stream", Mp3Stream()},
        {"junk only", Junk(5000, 5)},
        {"frames beyond the search bound", Concat({Junk(70 * 1024, 6), Join(MakeFrames(20))})},
    };
    for (const Case &c : cases) {
        MemHost host(c.file);
        AacRdr *reader = nullptr;
        EXPECT_EQ(OpenMem(host, &reader), AACRDR_ERR_FAIL) << c.what;
        EXPECT_EQ(reader, nullptr) << c.what;
        EXPECT_EQ(host.closes, host.opens) << c.what;
    }
}

// A stream whose rate changes: a long stretch of tiny frames (silence), then frames forty times
// larger. The head alone would count the whole file at the silence's rate.
TEST(Estimate, FollowsAChangeOfRate) {
    std::mt19937 rng(21);
    FrameList frames;
    for (int i = 0; i < 3000; ++i) {
        frames.push_back(AdtsFrame(13, 4, 2, uint8_t(i)));
    }
    for (int i = 0; i < 6000; ++i) {
        const uint32_t len = 560 + rng() % 80;
        frames.push_back(AdtsFrame(len, 4, 2, uint8_t(rng())));
    }
    const Bytes file = Join(frames);
    struct Case {
        uint32_t budget;
        double countError;  // at most, as a fraction of the true count
        double placeError;  // median distance of a delivered frame from the one asked for
        // (over eleven seeds of this stream, 12 to 117 frames of 9000 at 64 KiB)
    } cases[] = {{16 * 1024, 0.05, 0.04}, {64 * 1024, 0.03, 0.015}, {256 * 1024, 0.01, 0.005}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.budget);
        MemHost host(file);
        AacRdr *reader = nullptr;
        ASSERT_EQ(OpenMem(host, &reader, c.budget), AACRDR_OK);
        AacRdrMediaDetails details{};
        ASSERT_EQ(gKoAacRdrGetMediaDetails(reader, &details), AACRDR_OK);
        EXPECT_LE(std::abs(double(details.frameCount) - frames.size()),
                  c.countError * frames.size())
            << details.frameCount;
        // Where each asked-for frame lands: identify the delivered frame by its bytes among the
        // large frames (each is unique), and by its size among the small ones.
        std::vector<double> misses;
        Bytes got;
        for (uint32_t n = 3500; n <= 9000; n += 250) {
            if (ReadFrame(reader, n, &got) != AACRDR_OK) {
                continue;
            }
            const auto at = std::find(frames.begin(), frames.end(), got);
            ASSERT_NE(at, frames.end()) << n;
            misses.push_back(std::abs(double(at - frames.begin() + 1) - n));
        }
        ASSERT_GT(misses.size(), 10u);
        std::sort(misses.begin(), misses.end());
        EXPECT_LE(misses[misses.size() / 2], c.placeError * frames.size());
        // Within the head the frames are exact.
        ASSERT_EQ(ReadFrame(reader, 100, &got), AACRDR_OK);
        EXPECT_EQ(got, frames[99]);
        gKoAacRdrCloseFile(reader);
    }
}

TEST(Estimate, AWholeFileBudgetCountsExactly) {
    std::mt19937 rng(22);
    FrameList frames;
    for (int i = 0; i < 2000; ++i) {
        const uint32_t len = i < 500 ? 13 : 400 + rng() % 200;
        frames.push_back(AdtsFrame(len, 4, 2, uint8_t(rng())));
    }
    const Bytes file = Join(frames);
    for (const uint32_t budget : {uint32_t(file.size()), UINT32_MAX}) {
        MemHost host(file);
        AacRdr *reader = nullptr;
        ASSERT_EQ(OpenMem(host, &reader, budget), AACRDR_OK);
        AacRdrMediaDetails details{};
        ASSERT_EQ(gKoAacRdrGetMediaDetails(reader, &details), AACRDR_OK);
        EXPECT_EQ(details.frameCount, frames.size());
        Bytes got;
        ASSERT_EQ(ReadFrame(reader, 1500, &got), AACRDR_OK);
        EXPECT_EQ(got, frames[1499]);
        gKoAacRdrCloseFile(reader);
    }
}
