// The tag exports through a whole open: PopulateId3Info and PopulateId3InfoExtn on hand-built
// tags and on tagged fixtures, their release operations, and allocation failures on the path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "reader/reader_state.h"

#include "mem_host.h"
#include "show_text.h"
#include "tag_builder.h"
#include "test_heap.h"

using namespace tagbuild;

namespace {

// Serves both as the audio behind each hand-built tag and, by itself, as the untagged file of
// SourceByTagVersion.
const Bytes kAudio = AdtsStream({200, 210, 220, 230, 240, 250});

// The defaults give a version-3 tag without header flags. Flags come before the version here,
// while Id3v2Tag takes the version first: TaggedStream(title22, 0, 2) is a version-2 tag with
// flags 0.
Bytes TaggedStream(const Bytes &body, uint8_t flags = 0, uint8_t version = 3) {
    return Concat({Id3v2Tag(version, body, flags), kAudio});
}

// Indexed by slot number, so the order must be that of the kId3 slot constants: the tests skip
// kId3Genre by its index and take entry 0 to be the title. If the slot count grows without a new
// entry here, the rest of the array is null member pointers, which must not be dereferenced.
uint16_t *Id3Info::*const kFields[kId3TextSlotCount] = {
    &Id3Info::title,    &Id3Info::artist,     &Id3Info::album, &Id3Info::year,
    &Id3Info::comment,  &Id3Info::genre,      &Id3Info::track, &Id3Info::length,
    &Id3Info::composer, &Id3Info::origArtist, &Id3Info::url,
};

// Runs parallel to kFields and is used only to name the slot in a failure message.
const char *const kFieldNames[kId3TextSlotCount] = {"title",    "artist",     "album", "year",
                                                    "comment",  "genre",      "track", "length",
                                                    "composer", "origArtist", "url"};

// An open reader over an in-memory file, closed at the end of the scope.
struct Opened {
    // The default member initializers have run before this body, so they cannot overwrite what
    // OpenMem puts in reader and rc.
    explicit Opened(Bytes file) : host(std::move(file)) { rc = OpenMem(host, &reader); }
    ~Opened() { Close(); }
    // Can be called early by a test and again by the destructor: the pointer is cleared after
    // closing, so the second call does nothing.
    void Close() {
        if (reader != nullptr) {
            gKoAacRdrCloseFile(reader);
            reader = nullptr;
        }
    }
    // Lives longer than the open reader, because the destructor closes the reader in its body and
    // members are destroyed only after that.
    MemHost host;
    AacRdr *reader = nullptr;
    int32_t rc = -100;
};

// Each byte is widened before its shift, so a top byte of 0x80 or more does not land in the sign
// bit of an int. E8 03 00 00 gives 0x3E8, which is 1000.
uint32_t LittleEndian32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

TEST(TagExport, NullArgumentsTouchNothing) {
    Opened o(TaggedStream(NarrowFrame("TIT2", Str("T"))));
    ASSERT_EQ(o.rc, AACRDR_OK);
    Id3Info info;
    Id3InfoExtn extn;
    // A non-zero pattern makes even a store of null or zero show up in the comparison with the
    // copies below.
    std::memset(&info, 0xAB, sizeof info);
    std::memset(&extn, 0xAB, sizeof extn);
    const Id3Info infoBefore = info;
    const Id3InfoExtn extnBefore = extn;
    // Starts after the reader is open, so the attempts counted at the end are those of the four
    // refused calls alone: the arguments are checked before any memory is asked for.
    testheap::Scope heap;
    EXPECT_EQ(PopulateId3Info(nullptr, &info), AACRDR_ERR_FAIL);
    EXPECT_EQ(PopulateId3Info(o.reader, nullptr), AACRDR_ERR_FAIL);
    EXPECT_EQ(PopulateId3InfoExtn(nullptr, &extn), AACRDR_ERR_FAIL);
    EXPECT_EQ(PopulateId3InfoExtn(o.reader, nullptr), AACRDR_ERR_FAIL);
    EXPECT_EQ(std::memcmp(&info, &infoBefore, sizeof info), 0);
    EXPECT_EQ(std::memcmp(&extn, &extnBefore, sizeof extn), 0);
    EXPECT_EQ(testheap::Attempts(), 0);
}

// Which records the exports copy from: every ID3v2 version, the ID3v1 tag after it (whose
// genre index 0 is Blues); a tag the parser refuses still sets `release`.
TEST(TagExport, SourceByTagVersion) {
    const Bytes title = NarrowFrame("TIT2", Str("Title"));
    // A version-2 frame written out by hand: a three-letter ID, a three-byte size and the data.
    // The size 6 is the encoding byte 0 plus the five letters.
    const Bytes title22 = Cat({Str("TT2"), Bytes{0, 0, 6, 0}, Str("Title")});
    struct Case {
        const char *what;
        Bytes file;
        // Expected for both exports alike. It depends on a tag being found, not on anything being
        // read from it, so it is true even where title and genre stay null.
        bool releaseSet;
        const char16_t *title, *genre;
    } cases[] = {
        {"no tag", kAudio, false, nullptr, nullptr},
        {"ID3v1 only", Concat({kAudio, Id3v1Tag()}), true, u"A title", u"Blues"},
        {"version 2", TaggedStream(title22, 0, 2), true, u"Title", nullptr},
        {"version 2 with a version-3 frame", TaggedStream(title, 0, 2), true, nullptr, nullptr},
        {"version 3", TaggedStream(title), true, u"Title", nullptr},
        {"version 3 with an ID3v1 tag", Concat({TaggedStream(title), Id3v1Tag()}), true, u"Title",
         u"Blues"},
        {"version 3 the parser refuses (experimental)", TaggedStream(title, 0x20), true, nullptr,
         nullptr},
        {"version 4", TaggedStream(title, 0, 4), true, u"Title", nullptr},
    };
    for (const Case &c : cases) {
        Opened o(c.file);
        ASSERT_EQ(o.rc, AACRDR_OK) << c.what;
        Id3Info info;
        Id3InfoExtn extn;
        // The structures start out dirty, so each null or zero checked below must have been
        // written by the export itself.
        std::memset(&info, 0xAB, sizeof info);
        std::memset(&extn, 0xAB, sizeof extn);
        EXPECT_EQ(PopulateId3Info(o.reader, &info), AACRDR_OK) << c.what;
        EXPECT_EQ(PopulateId3InfoExtn(o.reader, &extn), AACRDR_OK) << c.what;
        EXPECT_EQ(info.release != nullptr, c.releaseSet) << c.what;
        EXPECT_EQ(extn.release != nullptr, c.releaseSet) << c.what;
        EXPECT_EQ(ShowUnits(info.title), ShowUnits(c.title)) << c.what;
        EXPECT_EQ(ShowUnits(info.genre), ShowUnits(c.genre)) << c.what;
        // Slot 0 is the title, which was compared above together with the genre. The remaining
        // slots have no source in these files and must be null.
        for (int slot = 1; slot < kId3TextSlotCount; ++slot) {
            if (slot != kId3Genre) {
                EXPECT_EQ(info.*kFields[slot], nullptr) << c.what << " " << kFieldNames[slot];
            }
        }
        EXPECT_EQ(extn.picture, nullptr) << c.what;
        EXPECT_TRUE(std::all_of(extn.reserved, extn.reserved + sizeof extn.reserved, [](uint8_t b) {
            return b == 0;
        })) << c.what;
        // Without a tag there is no release function to call, so the pointer is tested first, as a
        // host has to do.
        if (info.release != nullptr) {
            info.release(&info);
        }
        if (extn.release != nullptr) {
            extn.release(&extn);
        }
    }
}

// One copy per non-empty slot, of exactly the string and its terminator; release frees the
// copies and a second release frees nothing.
TEST(TagExport, StringCopiesAndRelease) {
    Opened o(TaggedStream(Cat({WideFrame("TIT2", u"abc"), NarrowFrame("TPE1", Str("   ")),
                               NarrowFrame("TCON", Bytes{0xC1, 0xF7, 0xD0, 0xD0})})));
    ASSERT_EQ(o.rc, AACRDR_OK);
    // Begins after the open, so the parser's own allocations are not counted. Reset leaves the
    // live count alone, which is why the reader's blocks are taken as a baseline next.
    testheap::Scope heap;
    const long reader = testheap::Live();
    Id3Info info;
    ASSERT_EQ(PopulateId3Info(o.reader, &info), AACRDR_OK);
    EXPECT_EQ(testheap::Attempts(), 2);  // title and genre; the empty artist is not copied
    // The title needs three units and a terminator, 4 * 2 = 8 bytes. The genre, with two units,
    // needs 6.
    EXPECT_EQ(testheap::LargestRequest(), 8u);
    EXPECT_EQ(ShowUnits(info.title), ShowUnits(u"abc"));
    // The parser stores a text of only spaces as an empty string; the export turns that into null.
    EXPECT_EQ(info.artist, nullptr);
    EXPECT_EQ(ShowUnits(info.genre), ShowUnits(u"流行"));
    ASSERT_NE(info.release, nullptr);
    EXPECT_EQ(testheap::Live(), reader + 2);
    info.release(&info);
    EXPECT_EQ(testheap::Live(), reader);
    for (uint16_t *Id3Info::*field : kFields) {
        EXPECT_EQ(info.*field, nullptr);
    }
    // Release clears the string pointers but keeps its own, so a host can call it again without
    // harm.
    EXPECT_NE(info.release, nullptr);
    info.release(&info);  // frees nothing
    EXPECT_EQ(testheap::Live(), reader);
}

TEST(TagExport, PictureCopyAndRelease) {
    // MIME type of 9 bytes and 985 data bytes: a record of 9 + 985 + 6 = 1000 bytes.
    Bytes data(985);
    for (size_t i = 0; i < data.size(); ++i) {
        // The values wrap at 256 and start with 0, so the picture contains zero bytes and a copy
        // that stopped at one would come out short.
        data[i] = uint8_t(i * 7);
    }
    const Bytes apic =
        Frame("APIC", Cat({Zero(), Str("image/png"), Zero(), Bytes{3}, Str("d"), Zero(), data}));
    Opened o(TaggedStream(apic));
    ASSERT_EQ(o.rc, AACRDR_OK);
    testheap::Scope heap;
    const long reader = testheap::Live();
    Id3InfoExtn extn;
    std::memset(&extn, 0xAB, sizeof extn);
    ASSERT_EQ(PopulateId3InfoExtn(o.reader, &extn), AACRDR_OK);
    ASSERT_NE(extn.picture, nullptr);
    EXPECT_EQ(testheap::LargestRequest(), 1000u);
    EXPECT_EQ(LittleEndian32(extn.picture), 1000u);
    // The length prefix counts itself: 4 + 9 for the MIME type + 1 for its zero + 1 for the
    // picture type + 985 = 1000, stored as E8 03 00 00. The encoding byte and the description are
    // not part of the record.
    const Bytes expected = Cat({Bytes{0xE8, 0x03, 0, 0}, Str("image/png"), Zero(), Bytes{3}, data});
    EXPECT_EQ(Bytes(extn.picture, extn.picture + 1000), expected);
    EXPECT_TRUE(std::all_of(extn.reserved, extn.reserved + sizeof extn.reserved,
                            [](uint8_t b) { return b == 0; }));
    ASSERT_NE(extn.release, nullptr);
    extn.release(&extn);
    EXPECT_EQ(extn.picture, nullptr);
    EXPECT_EQ(testheap::Live(), reader);
    extn.release(&extn);
    EXPECT_EQ(testheap::Live(), reader);
}

// A picture frame that does not add up gives a block with a zero length prefix: no copy.
TEST(TagExport, PictureThatDoesNotAddUp) {
    // The byte-order mark of encoding 1 moves the data two bytes past the frame.
    const Bytes apic = Frame("APIC", Cat({Bytes{1}, Str("image/png"), Zero(), Bytes{3}, Str("d"),
                                          Zero(), Bytes(20, 0x55)}));
    Opened o(TaggedStream(apic));
    ASSERT_EQ(o.rc, AACRDR_OK);
    Id3InfoExtn extn;
    ASSERT_EQ(PopulateId3InfoExtn(o.reader, &extn), AACRDR_OK);
    // Only the picture is given up. The tag was still found, so release is set.
    EXPECT_EQ(extn.picture, nullptr);
    EXPECT_NE(extn.release, nullptr);
}

// The copies belong to the host: they stay valid after the reader is closed.
TEST(TagExport, CopiesOutliveTheReader) {
    // Opened before the reader so that it spans the reader's whole life. The counts of live blocks
    // below are absolute, so they also rely on no earlier test having left a block behind.
    testheap::Scope heap;
    Id3Info info;
    Id3InfoExtn extn;
    {
        Opened o(TaggedStream(
            Cat({NarrowFrame("TALB", Str("Album")),
                 Frame("APIC", Cat({Zero(), Str("x"), Zero(), Bytes{1}, Zero(), Bytes{9, 8}}))})));
        ASSERT_EQ(o.rc, AACRDR_OK);
        ASSERT_EQ(PopulateId3Info(o.reader, &info), AACRDR_OK);
        ASSERT_EQ(PopulateId3InfoExtn(o.reader, &extn), AACRDR_OK);
        o.Close();
    }
    // With the reader closed, just the album string and the picture record remain.
    EXPECT_EQ(testheap::Live(), 2);
    EXPECT_EQ(ShowUnits(info.album), ShowUnits(u"Album"));
    ASSERT_NE(extn.picture, nullptr);
    // 4 length bytes, "x", its zero, the type 1 and two data bytes make 9; the empty description
    // leaves no trace.
    EXPECT_EQ(Bytes(extn.picture, extn.picture + 9), (Bytes{9, 0, 0, 0, 'x', 0, 1, 9, 8}));
    info.release(&info);
    extn.release(&extn);
    EXPECT_EQ(testheap::Live(), 0);
}
