// The tag probe: ID3v1 and ID3v2 detection, sizes, and what the open does with them.
#include <gtest/gtest.h>

#include "mem_host.h"
#include "reader/reader_state.h"
#include "stream_build.h"
#include "test_heap.h"

namespace {

// The memory host's file behind the 32-bit table, as the reader holds it.
AacHost NarrowHost(void *file) {
    // Zeroing leaves the fields other than the file and the narrow table empty, so the probe sees
    // a host with the 32-bit callbacks alone.
    AacHost h{};
    h.file = file;
    h.narrow = *MemHost::Ops();
    return h;
}

// Runs one probe over an in-memory file and keeps the result, the tags and the host's final
// position for the test to check. The probe runs in the constructor, so `tellFails` has to arrive
// as an argument.
struct Probed {
    explicit Probed(Bytes file, bool tellFails = false) : host(std::move(file)) {
        host.tellFails = tellFails;
        file_ = MemHost::Ops()->open(host.path(), "rb");
        // -1 stands for a size the host cannot tell, so the probe has no length to compare a
        // declared tag size with.
        const int64_t size = tellFails ? -1 : int64_t(host.data.size());
        const AacHost h = NarrowHost(file_);
        rc = Id3Probe(&h, size, &tags);
    }
    // Runs after a failed probe too: an ID3v2 record can be left in the store by a failure and
    // still has to be freed.
    ~Probed() { Id3FreeTags(&tags); }
    MemHost host;
    void *file_ = nullptr;
    Id3TagStore tags{};
    int32_t rc = 0;
};

// Four frames of 300 bytes, headers included: 1200 bytes in all.
const Bytes kStream = AdtsStream({300, 300, 300, 300});

}  // namespace

TEST(TagProbe, FindsTagsAndTheirSizes) {
    struct Case {
        const char *what;
        Bytes file;
        bool v1;
        int version;  // 0: no ID3v2 record
        // `leading` is the ten-byte ID3v2 header, the body and any footer; `all` adds the 128
        // bytes of an ID3v1 tag. Size bytes 00 00 02 01 give 2 x 128 + 1 = 257, so leading is 267
        // and all is 395. A last byte of 0xFF counts as 255, not as its low seven bits, which
        // gives 265.
        uint32_t leading, all;
    } cases[] = {
        {"none", kStream, false, 0, 0, 0},
        {"v2.3 of 257 bytes and v1",
         Concat({Id3v2Header(3, 0, 0x00000201), Bytes(257, 0), kStream, Id3v1Tag()}), true, 3, 267,
         395},
        {"size bytes taken whole", Concat({Id3v2Header(3, 0, 0x000000FF), Bytes(255, 0), kStream}),
         false, 3, 265, 265},
        {"v2.2", Concat({Id3v2Tag(2, Bytes(30, 0)), kStream}), false, 2, 40, 40},
        {"v2.4", Concat({Id3v2Tag(4, Bytes(30, 0)), kStream}), false, 4, 40, 40},
        {"v2.4 with footer", Concat({Id3v2Tag(4, Bytes(30, 0), 0x10), Bytes(10, 0), kStream}),
         false, 4, 50, 50},
        {"empty body", Concat({Id3v2Tag(3, {}), kStream}), false, 3, 10, 10},
        {"version 5", Concat({Id3v2Tag(5, Bytes(30, 0)), kStream}), false, 0, 0, 0},
        {"version 1", Concat({Id3v2Tag(1, Bytes(30, 0)), kStream}), false, 0, 0, 0},
        {"shorter than an ID3v1 tag", Concat({Bytes{'T', 'A', 'G'}, Bytes(100, 0)}), false, 0, 0,
         0},
        {"shorter than an ID3v2 header", Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0}, false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // The scope stands outside the inner block so that the probe's destructor has freed the
        // tags before the live count is read.
        testheap::Scope heap;
        {
            Probed p(c.file);
            ASSERT_EQ(p.rc, AACRDR_OK) << c.what;
            EXPECT_EQ(p.tags.id3v1 != nullptr, c.v1) << c.what;
            EXPECT_EQ(p.tags.id3v2 != nullptr, c.version != 0) << c.what;
            EXPECT_EQ(p.tags.id3v2Version, c.version) << c.what;
            EXPECT_EQ(Id3LeadingBytes(&p.tags), c.leading) << c.what;
            EXPECT_EQ(Id3TagBytes(&p.tags), c.all) << c.what;
            // Without an ID3v2 tag the position is not checked here: the open seeks back to the
            // start by itself.
            if (c.version != 0) {
                EXPECT_EQ(p.host.pos, c.leading) << c.what;  // the file stands after the tag
            }
            // A version 2.2 tag gets a record, and its size is passed over, but its text slots
            // stay null.
            if (p.tags.id3v2 != nullptr && c.version == 2) {
                for (uint16_t *slot : p.tags.id3v2->text) {
                    EXPECT_EQ(slot, nullptr);
                }
            }
        }
        EXPECT_EQ(testheap::Live(), 0) << c.what;
    }
}

// The three tags take 267, 15 and 40 bytes, the last with its footer, and the stream must start at
// exactly those offsets. The ID3v1 tag at the end must count neither as stream data nor as a
// frame.
TEST(TagProbe, OpenReadsTheStreamFromAfterTheTag) {
    for (const Bytes &tag : {Id3v2Tag(3, Bytes(257, 0)), Id3v2Tag(2, Bytes(5, 0)),
                             Id3v2Tag(4, Bytes(20, 0), 0x10) /* + footer */}) {
        // Byte 5 of the header holds the flags, and 0x10 announces a footer. The footer is not
        // part of the declared size, so its ten bytes are added here.
        Bytes file = Concat({tag, tag[5] & 0x10 ? Bytes(10, 0) : Bytes{}, kStream, Id3v1Tag()});
        MemHost host(file);
        AacRdr *reader = nullptr;
        ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
        const AacRdrStreamDetails d = DetailsOf(reader);
        EXPECT_EQ(d.info.trailingTagBytes, 128u);
        EXPECT_EQ(d.streamOffset, file.size() - kStream.size() - 128);
        EXPECT_EQ(d.dataSize, kStream.size());
        EXPECT_EQ(d.info.frameCount, 4u);
        Bytes header(AACRDR_MAX_SAMPLE_SIZE);
        uint32_t size = uint32_t(header.size());
        ASSERT_EQ(gKoAacRdrGetHeader(reader, header.data(), &size), AACRDR_OK);
        // Comparing all 1200 bytes shows that the header data begins at the first frame and not
        // inside the tag.
        EXPECT_TRUE(std::equal(kStream.begin(), kStream.end(), header.begin()));
        gKoAacRdrCloseFile(reader);
    }
}

TEST(TagProbe, FileWithoutLeadingTagIsReadFromTheStart) {
    MemHost host(kStream);
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
    // After the probe's look at offset 0, the file goes back there before the first fill.
    std::vector<HostOp> ops = host.SeeksAndReads();
    // The first fill is recognised by its request for a whole buffer, answered with the 1200 bytes
    // the file has.
    auto fill = std::find(ops.begin(), ops.end(), HostOp{'r', kAacBufferSize, 1200});
    ASSERT_NE(fill, ops.end());
    // Without an operation before the fill, stepping back one below would leave the vector.
    ASSERT_NE(fill, ops.begin());
    EXPECT_EQ(*(fill - 1), (HostOp{'s', 0, 0}));
    gKoAacRdrCloseFile(reader);
}

TEST(TagProbe, DeclaredSizeBeyondTheFileFailsWithoutAllocatingIt) {
    // All four size bytes 0xFF: 538984575 bytes declared by a few bytes of file.
    for (bool tellFails : {false, true}) {
        testheap::Scope heap;
        {
            Probed p(Concat({Id3v2Header(3, 0, 0xFFFFFFFF), Bytes(20, 0)}), tellFails);
            EXPECT_EQ(p.rc, AACRDR_ERR_TAG_PAST_END) << tellFails;
            // The record outlives the failure and keeps the declared total, 538984575 + 10 bytes,
            // while no text is filled in from the missing body.
            ASSERT_NE(p.tags.id3v2, nullptr);
            EXPECT_EQ(p.tags.id3v2->release, nullptr);
            EXPECT_EQ(p.tags.id3v2->totalSize, 538984585u);
        }
        // The limit lies far above what the record needs and far below the declared body, so
        // allocating by the declared size would show up here.
        EXPECT_LT(testheap::LargestRequest(), 4096u) << tellFails;
        EXPECT_EQ(testheap::Live(), 0);
    }
    // Through the open: the reader is destroyed, nothing is left.
    testheap::Scope heap;
    // The header declares 257 bytes and 100 follow, so the tag would end at 267 in a file of 110.
    MemHost host(Concat({Id3v2Header(3, 0, 0x00000201), Bytes(100, 0)}));
    AacRdr *reader = nullptr;
    EXPECT_EQ(OpenMem(host, &reader), AACRDR_ERR_TAG_PAST_END);
    EXPECT_EQ(reader, nullptr);
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(testheap::Live(), 0);
}

TEST(TagProbe, HostThatCannotTellTheSizeStillPassesOverTags) {
    Probed p(Concat({Id3v2Tag(4, Bytes(3000, 0)), kStream}), true);
    ASSERT_EQ(p.rc, AACRDR_OK);
    EXPECT_EQ(Id3LeadingBytes(&p.tags), 3010u);
    EXPECT_EQ(p.host.pos, 3010);
}

// Losing the memory for a tag body costs its text, not the stream: the probe still succeeds and
// moves to offset 10 + 500 = 510.
TEST(TagProbe, BodyThatCannotBeAllocatedIsSkipped) {
    testheap::Scope heap;
    {
        Bytes file = Concat({Id3v2Tag(3, Bytes(500, 0)), kStream});
        MemHost host(file);
        void *f = MemHost::Ops()->open(host.path(), "rb");
        Id3TagStore tags{};
        testheap::FailAt(2);  // the record is the first allocation, the body the second
        const AacHost h = NarrowHost(f);
        ASSERT_EQ(Id3Probe(&h, int64_t(file.size()), &tags), AACRDR_OK);
        ASSERT_NE(tags.id3v2, nullptr);
        EXPECT_EQ(host.pos, 510);
        // Freed by hand, since no `Probed` owns this store, and before the live count is read.
        Id3FreeTags(&tags);
    }
    EXPECT_EQ(testheap::Live(), 0);
}
