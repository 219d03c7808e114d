// Opening and closing a reader, and the exports that need only the reader.
#include <gtest/gtest.h>

#include <cstring>

#include "mem_host.h"
#include "reader/reader_state.h"
#include "stream_build.h"
#include "test_heap.h"

namespace {

// The frame lengths add up to 870 bytes, far below the 12288 bytes a header copy holds, so the
// tests below also see what fills the rest.
const Bytes kStream = AdtsStream({100, 200, 150, 300, 120});

}  // namespace

TEST(Open, RefusesMissingArgumentsBeforeTouchingAnything) {
    MemHost host(kStream);
    AacRdr *reader = nullptr;
    AacRdrOpenParams good{MemHost::Ops(), 0};
    EXPECT_EQ(gKoAacRdrOpenFile(nullptr, host.path(), &good), AACRDR_ERR_FAIL);
    EXPECT_EQ(gKoAacRdrOpenFile(&reader, nullptr, &good), AACRDR_ERR_FAIL);
    EXPECT_EQ(gKoAacRdrOpenFile(&reader, host.path(), nullptr), AACRDR_ERR_FAIL);
    AacRdrOpenParams noOps{nullptr, 0};
    EXPECT_EQ(gKoAacRdrOpenFile(&reader, host.path(), &noOps), AACRDR_ERR_FAIL);
    // Each of the six entries, the never-called one included.
    for (int entry = 0; entry < 6; ++entry) {
        // Works on a copy, so clearing a slot leaves the table behind MemHost::Ops() intact for
        // the next round and the other tests.
        AacRdrFileOps ops = *MemHost::Ops();
        // Treats the table as an array of six pointers. This holds only while the struct has
        // nothing but pointer-sized entries, and the loop bound must follow their number.
        void **slots = reinterpret_cast<void **>(&ops);
        slots[entry] = nullptr;
        AacRdrOpenParams params{&ops, 0};
        testheap::Scope heap;
        EXPECT_EQ(gKoAacRdrOpenFile(&reader, host.path(), &params), AACRDR_ERR_FAIL) << entry;
        // Zero attempts shows that the table is checked before any memory is requested, not
        // allocated first and released afterwards.
        EXPECT_EQ(testheap::Attempts(), 0) << entry;
    }
    EXPECT_EQ(host.opens, 0);
    EXPECT_EQ(reader, nullptr);
}

TEST(Open, HostOpenFailure) {
    testheap::Scope heap;
    MemHost host(kStream);
    host.openFails = true;
    AacRdr *reader = nullptr;
    EXPECT_EQ(OpenMem(host, &reader), AACRDR_ERR_OPEN);
    EXPECT_EQ(reader, nullptr);
    EXPECT_EQ(testheap::Live(), 0);
    // A failed host open yields no handle, so there must be no close to match it.
    EXPECT_EQ(host.closes, 0);
}

TEST(Open, StreamTheDecoderRejects) {
    testheap::Scope heap;
    MemHost host(Bytes{0xFF, 0xF1, 0xFF, 0xFF, 0x00, 0x1F, 0xFC, 0x00});  // sampling index 15
    AacRdr *reader = nullptr;
    EXPECT_EQ(OpenMem(host, &reader), AACRDR_ERR_FAIL);
    // The host file was already open when the stream was refused. The caller gets no reader to
    // close, so the open itself has to close the file.
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(testheap::Live(), 0);
}

TEST(Open, EachAllocationFailureLeavesNothingBehind) {
    const Bytes file = Concat({Id3v2Tag(3, Bytes(64, 0)), kStream, Id3v1Tag()});
    // Fails the first allocation, then the second, and so on, with a fresh heap scope and host
    // each round so that counts never carry over.
    for (long k = 1;; ++k) {
        testheap::Scope heap;
        MemHost host(file);
        AacRdr *reader = nullptr;
        testheap::FailAt(k);
        const int32_t rc = OpenMem(host, &reader);
        if (rc == AACRDR_OK) {
            // Only the tag body may fail without failing the open; past the last allocation
            // the open succeeds.
            gKoAacRdrCloseFile(reader);
            EXPECT_EQ(testheap::Live(), 0) << k;
            // Fewer attempts than k means the planned failure was never reached. If a round makes
            // five allocations, k = 1 to 5 each hit one, and k = 6 sees five attempts and ends the
            // loop. A success with k reached is the optional tag body failing, so the loop goes
            // on.
            if (testheap::Attempts() < k) {
                break;
            }
            continue;
        }
        EXPECT_EQ(rc, AACRDR_ERR_NOMEM) << k;
        EXPECT_EQ(reader, nullptr) << k;
        // Compared with opens rather than with 1, because an allocation can fail before or after
        // the host file is opened.
        EXPECT_EQ(host.closes, host.opens) << k;
        EXPECT_EQ(testheap::Live(), 0) << k;
    }
}

TEST(Open, ShortStreamStillGivesAFullHeaderCopy) {
    const Bytes file = Concat({Id3v2Tag(3, Bytes(30, 0)), kStream});
    MemHost host(file);
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
    // The 0xEE fill tells bytes the call cleared from bytes it never wrote.
    Bytes header(20000, 0xEE);
    uint32_t size = 20000;
    ASSERT_EQ(gKoAacRdrGetHeader(reader, header.data(), &size), AACRDR_OK);
    EXPECT_EQ(size, 12288u);
    // The copy begins at the first frame, past the 40 bytes of tag (a 10-byte header and a 30-byte
    // body).
    EXPECT_TRUE(std::equal(kStream.begin(), kStream.end(), header.begin()));
    EXPECT_EQ(header[kStream.size()], 0);  // past the stream: cleared, not stale
    EXPECT_EQ(header[12288], 0xEE);        // nothing past 12288
    EXPECT_EQ(std::memcmp(reader->parser.syncHeader, kStream.data(), 8), 0);
    gKoAacRdrCloseFile(reader);
}

TEST(GetHeader, CapacityRules) {
    MemHost host(kStream);
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
    Bytes header(12288);
    uint32_t size = 12287;
    EXPECT_EQ(gKoAacRdrGetHeader(reader, header.data(), &size), AACRDR_ERR_FAIL);
    // A refused call leaves the caller's size as it was, here one byte short of enough.
    EXPECT_EQ(size, 12287u);
    size = 20000;
    EXPECT_EQ(gKoAacRdrGetHeader(reader, nullptr, &size), AACRDR_OK);  // not a size query
    EXPECT_EQ(size, 12288u);
    // Set again because the successful call above replaced the capacity with 12288. With a null
    // buffer the capacity is still checked, so zero fails.
    size = 0;
    EXPECT_EQ(gKoAacRdrGetHeader(reader, nullptr, &size), AACRDR_ERR_FAIL);
    EXPECT_EQ(gKoAacRdrGetHeader(reader, header.data(), nullptr), AACRDR_ERR_FAIL);
    EXPECT_EQ(gKoAacRdrGetHeader(nullptr, header.data(), &size), AACRDR_ERR_FAIL);
    gKoAacRdrCloseFile(reader);
}

TEST(SmallExports, FrameTypeMaxSampleSizeAndClose) {
    EXPECT_EQ(gKoAacRdrGetMaxSampleSize(), 12288u);
    EXPECT_EQ(gKoAacframetype(nullptr), -1);
    EXPECT_EQ(gKoAacRdrCloseFile(nullptr), AACRDR_ERR_FAIL);
    testheap::Scope heap;
    MemHost host(kStream);
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
    EXPECT_EQ(gKoAacframetype(reader), AAC_FORMAT_ADTS);
    EXPECT_EQ(gKoAacRdrGetMaxSampleSize(), 12288u);
    EXPECT_EQ(gKoAacRdrCloseFile(reader), AACRDR_OK);
    EXPECT_EQ(host.closes, 1);
    // Closing the file is the last thing the host is asked to do; no read or seek follows it.
    EXPECT_EQ(host.log.back().kind, 'c');
    EXPECT_EQ(testheap::Live(), 0);
}

// Calls the detector directly, with no host or reader. For ADTS the second byte must match 0xF0
// under the mask 0xF6: 0xF9 gives 0xF0, while 0xFB gives 0xF2 and 0xE0 gives 0xE0. The ADIF
// letters are case-sensitive.
TEST(FormatDetection, FirstBytesDecideTheForm) {
    struct Case {
        Bytes start;
        int32_t format;
    } cases[] = {
        {{0xFF, 0xF1}, AAC_FORMAT_ADTS},         {{0xFF, 0xF9}, AAC_FORMAT_ADTS},
        {{0xFF, 0xF0}, AAC_FORMAT_ADTS},         {{0xFF, 0xE0}, AAC_FORMAT_RAW},
        {{0xFF, 0xFB}, AAC_FORMAT_RAW},  // an MPEG audio layer 3 header: not layer 0
        {{'A', 'D', 'I', 'F'}, AAC_FORMAT_ADIF}, {{'a', 'd', 'i', 'f'}, AAC_FORMAT_RAW},
    };
    for (const Case &c : cases) {
        // Zeros after the start bytes keep anything but those bytes from deciding the result.
        Bytes buf(64, 0);
        std::copy(c.start.begin(), c.start.end(), buf.begin());
        AacStreamStart found{};
        AacRdrDetectFormat(buf.data(), uint16_t(buf.size()), &found);
        EXPECT_EQ(found.format, c.format) << int(c.start[1]);
    }
}
