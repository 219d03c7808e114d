// Files past 2 GiB and 4 GiB, and streams past 2^32 samples, through a host that makes its
// bytes up as they are read: ADTS frames of one size, each carrying its own number, after a
// leading ID3v2 tag and before a trailing ID3v1 tag. Nothing of the file is stored, so the
// offsets past 2^31 and 2^32 cost no disk; every frame delivered can be checked for the number
// it carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "aacrdr.h"
#include "stream_build.h"

namespace {

class VirtualAdts {
  public:
    VirtualAdts(uint64_t frames, uint32_t frameBytes, uint8_t sf)
        : frames_(frames), frameBytes_(frameBytes) {
        tag_ = Id3v2Tag(3, Bytes(1000, 0));
        frame_ = AdtsFrame(frameBytes, sf, 2);
        trailer_ = Id3v1Tag();
        size = tag_.size() + frames * frameBytes + trailer_.size();
    }
    const char *path() { return reinterpret_cast<const char *>(this); }

    // The number frame `index` (0-based) carries in its payload: four base-128 digits.
    static uint64_t NumberIn(const uint8_t *frame) {
        return uint64_t(frame[7]) << 21 | uint64_t(frame[8]) << 14 | uint64_t(frame[9]) << 7 |
               frame[10];
    }

    static const AacRdrFileOps64 *Ops64() {
        static const AacRdrFileOps64 ops = {
            sizeof(AacRdrFileOps64), Open, Seek64, Read, Close, Tell64};
        return &ops;
    }
    // The 32-bit table, whose tell cannot say where the file stands past 2 GiB - 1 (as stdio's
    // ftell cannot fit a long of 32 bits).
    static const AacRdrFileOps *Ops() {
        static const AacRdrFileOps ops = {Open, Seek32, Read, Reserved, Close, Tell32};
        return &ops;
    }

    uint64_t size;
    uint64_t pos = 0;
    uint64_t bytesRead = 0;

  private:
    static VirtualAdts *Self(void *f) { return static_cast<VirtualAdts *>(f); }
    static void *Open(const char *path, const char *) { return const_cast<char *>(path); }
    static int32_t Seek64(void *f, int64_t offset, int32_t origin) {
        VirtualAdts *v = Self(f);
        const int64_t base = origin == 2 ? int64_t(v->size) : origin == 1 ? int64_t(v->pos) : 0;
        if (base + offset < 0) {
            return -1;
        }
        v->pos = uint64_t(base + offset);
        return 0;
    }
    static int32_t Seek32(void *f, int32_t offset, int32_t origin) {
        return Seek64(f, offset, origin);
    }
    static int64_t Tell64(void *f) { return int64_t(Self(f)->pos); }
    static int32_t Tell32(void *f) {
        const uint64_t pos = Self(f)->pos;
        return pos > uint64_t(INT32_MAX) ? -1 : int32_t(pos);
    }
    static void Reserved() {}
    static int32_t Close(void *) { return 0; }
    static uint32_t Read(void *dst, uint32_t size, uint32_t count, void *f) {
        VirtualAdts *v = Self(f);
        const uint64_t want =
            std::min<uint64_t>(uint64_t(size) * count, v->pos < v->size ? v->size - v->pos : 0);
        auto *out = static_cast<uint8_t *>(dst);
        uint64_t done = 0;
        while (done < want) {
            done += v->Fill(v->pos + done, out + done, want - done);
        }
        v->pos += want;
        v->bytesRead += want;
        return uint32_t(want);
    }
    // Copies the bytes from file offset `at` up to the end of the piece (tag, frame, trailer)
    // holding it, at most `max`.
    uint64_t Fill(uint64_t at, uint8_t *out, uint64_t max) {
        const uint64_t framesStart = tag_.size();
        const uint64_t framesEnd = framesStart + frames_ * frameBytes_;
        if (at < framesStart || at >= framesEnd) {
            const Bytes &piece = at < framesStart ? tag_ : trailer_;
            const uint64_t within = at < framesStart ? at : at - framesEnd;
            const uint64_t n = std::min<uint64_t>(max, piece.size() - within);
            std::memcpy(out, piece.data() + within, n);
            return n;
        }
        const uint64_t index = (at - framesStart) / frameBytes_;
        const uint64_t within = (at - framesStart) % frameBytes_;
        frame_[7] = uint8_t((index >> 21) & 0x7F);
        frame_[8] = uint8_t((index >> 14) & 0x7F);
        frame_[9] = uint8_t((index >> 7) & 0x7F);
        frame_[10] = uint8_t(index & 0x7F);
        const uint64_t n = std::min<uint64_t>(max, frameBytes_ - within);
        std::memcpy(out, frame_.data() + within, n);
        return n;
    }

    uint64_t frames_;
    uint32_t frameBytes_;
    Bytes tag_, frame_, trailer_;
};

// 25.5 hours at 48 kHz in 4.73 GB: past 2^32 bytes and past 2^32 samples.
constexpr uint64_t kFrames = 4300000;
constexpr uint32_t kFrameBytes = 1100;

// Frame `n` (1-based) read by number carries number n - 1; returns it, or the result code.
int64_t ReadNumber(AacRdr *reader, uint32_t n) {
    Bytes frame(AACRDR_MAX_SAMPLE_SIZE);
    AacRdrSampleReq req{n, 0, frame.data()};
    const int32_t rc = gKoAacRdrReadSample(reader, &req);
    if (rc != AACRDR_OK) {
        return rc;
    }
    EXPECT_EQ(req.size, kFrameBytes) << n;
    return int64_t(VirtualAdts::NumberIn(frame.data()));
}

// Frames whose offsets lie on either side of 2^31 and 2^32, and the last.
std::vector<uint32_t> FramesAcrossTheLimits() {
    std::vector<uint32_t> out;
    for (uint64_t limit : {uint64_t(1) << 31, uint64_t(1) << 32}) {
        const uint32_t n = uint32_t((limit - 1010) / kFrameBytes) + 1;
        out.insert(out.end(), {n - 1, n, n + 1, n + 2});
    }
    out.insert(out.end(), {uint32_t(kFrames) - 1, uint32_t(kFrames), 2u});
    return out;
}

}  // namespace

TEST(LargeFile, WholeScanGivesTheExactCountAndEveryFrameByNumber) {
    VirtualAdts file(kFrames, kFrameBytes, 3);
    const AacRdrOpenParams64 params{sizeof(AacRdrOpenParams64), UINT64_MAX};
    AacRdr *reader = nullptr;
    ASSERT_EQ(AacRdrOpenFile64(&reader, file.path(), VirtualAdts::Ops64(), &params), AACRDR_OK);
    AacRdrStreamInfo info;
    ASSERT_EQ(AacRdrGetStreamInfo(reader, &info), AACRDR_OK);
    EXPECT_EQ(info.frameCount, kFrames);
    EXPECT_EQ(info.frameCountExact, 1u);
    EXPECT_EQ(info.sampleRate, 48000u);
    EXPECT_EQ(info.durationSamples, kFrames * 1024);
    EXPECT_EQ(info.trailingTagBytes, 128u);
    // Byte figures past 4 GiB: in 64 bits in the details, and held at 4 GiB - 1 in the info.
    AacRdrStreamDetails details{};
    details.structSize = sizeof details;
    ASSERT_EQ(AacRdrGetStreamDetails(reader, &details), AACRDR_OK);
    EXPECT_EQ(details.scannedBytes, kFrames * kFrameBytes);
    EXPECT_EQ(details.dataSize, kFrames * kFrameBytes);
    EXPECT_EQ(details.streamOffset, 1010u);
    EXPECT_EQ(info.scannedBytes, UINT32_MAX);
    for (uint32_t n : FramesAcrossTheLimits()) {
        EXPECT_EQ(ReadNumber(reader, n), int64_t(n) - 1) << n;
        if (n < kFrames) {
            EXPECT_EQ(ReadNumber(reader, n + 1), int64_t(n)) << "after " << n;  // in order
        }
    }
    EXPECT_EQ(ReadNumber(reader, uint32_t(kFrames) + 1), AACRDR_ERR_END);
    // The millisecond calls keep their 32-bit limits: past 2^32 samples they refuse.
    uint32_t ms = 0;
    EXPECT_EQ(gKoAacRdrGetTimeForSampleNum(reader, 4194305, &ms), AACRDR_ERR_FAIL);
    EXPECT_EQ(gKoAacRdrGetTimeForSampleNum(reader, 4194304, &ms), AACRDR_OK);
    gKoAacRdrCloseFile(reader);
}

// A budget of 1 MiB: the count is estimated from probes spread over the whole file, and a
// frame anywhere is found by estimate. Frames of one size make the estimate exact.
TEST(LargeFile, SmallBudgetEstimatesAndPositionsOverTheWholeFile) {
    VirtualAdts file(kFrames, kFrameBytes, 3);
    const AacRdrOpenParams64 params{sizeof(AacRdrOpenParams64), 1 << 20};
    AacRdr *reader = nullptr;
    ASSERT_EQ(AacRdrOpenFile64(&reader, file.path(), VirtualAdts::Ops64(), &params), AACRDR_OK);
    EXPECT_LT(file.bytesRead, 4u << 20);
    AacRdrStreamInfo info;
    ASSERT_EQ(AacRdrGetStreamInfo(reader, &info), AACRDR_OK);
    EXPECT_EQ(info.frameCountExact, 0u);
    EXPECT_EQ(info.frameCount, kFrames);
    for (uint32_t n : FramesAcrossTheLimits()) {
        EXPECT_EQ(ReadNumber(reader, n), int64_t(n) - 1) << n;
    }
    gKoAacRdrCloseFile(reader);
}

// Through the 32-bit table a file past 2 GiB opens as before: its size unknown, the frames in
// order from frame 1 counted while the budget lasts; a frame by number is the right one or,
// where its place lies past 2 GiB - 1, AACRDR_ERR_SEEK, never another frame.
TEST(LargeFile, ThirtyTwoBitTableGetsWhatItGotBefore) {
    const uint64_t frames = ((uint64_t(1) << 31) + (64u << 20)) / kFrameBytes;  // 2.06 GiB
    VirtualAdts file(frames, kFrameBytes, 4);
    const AacRdrOpenParams params{VirtualAdts::Ops(), UINT32_MAX};
    AacRdr *reader = nullptr;
    ASSERT_EQ(gKoAacRdrOpenFile(&reader, file.path(), &params), AACRDR_OK);
    AacRdrStreamInfo info;
    ASSERT_EQ(AacRdrGetStreamInfo(reader, &info), AACRDR_OK);
    EXPECT_EQ(info.frameCount, frames);
    EXPECT_EQ(info.trailingTagBytes, 128u);  // found from the end, relative to it
    const uint32_t past = uint32_t((uint64_t(1) << 31) / kFrameBytes) + 5;
    for (uint32_t n : {1u, 1000u, past, uint32_t(frames), 3u, past + 100}) {
        const int64_t got = ReadNumber(reader, n);
        EXPECT_TRUE(got == int64_t(n) - 1 || got == AACRDR_ERR_SEEK) << n << ": " << got;
    }
    // In order from frame 1 every frame comes, past 2 GiB too.
    ASSERT_EQ(ReadNumber(reader, 1), 0);
    Bytes frame(AACRDR_MAX_SAMPLE_SIZE);
    uint64_t n = 1;
    for (;; ++n) {
        AacRdrSampleReq req{uint32_t(n + 1), 0, n % 4096 == 0 ? frame.data() : nullptr};
        const int32_t rc = gKoAacRdrReadSample(reader, &req);
        if (rc != AACRDR_OK) {
            EXPECT_EQ(rc, AACRDR_ERR_END);
            break;
        }
        if (req.data != nullptr) {
            ASSERT_EQ(VirtualAdts::NumberIn(frame.data()), n) << n;
        }
    }
    EXPECT_EQ(n, frames);
    gKoAacRdrCloseFile(reader);
}
