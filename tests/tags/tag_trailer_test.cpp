// The tags at the end of a file and the merge of all tags, through a whole open: APEv2 and
// APEv1 (with or without a header, at the end or before ID3v1), Lyrics3v2, ID3v1 text, which
// tag gives which field, and the bounds on the memory a tag may take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/reader_state.h"

#include "mem_host.h"
#include "show_text.h"
#include "tag_builder.h"
#include "test_heap.h"

using namespace tagbuild;

namespace {

// Six frames of different sizes, 1350 bytes in all, so a miscounted or wrongly cut frame shows up
// in its length as well as its bytes. The numbers are whole frame lengths, ADTS header included,
// and they fit inside the sample buffer that Open uses.
const Bytes kAudio = AdtsStream({200, 210, 220, 230, 240, 250});
// Cuts the last 250 bytes out of kAudio, so the 250 here must follow the last number in the list
// above. It also has to stay below kAudio: globals in one source file are initialised in the order
// they are written.
const Bytes kLastFrame(kAudio.end() - 250, kAudio.end());

// What a host sees of an open file.
struct Seen {
    // Overwritten as soon as OpenMem returns. When the open fails it is the one member Open sets,
    // and the others keep the defaults given here, so callers check rc before anything else.
    int32_t rc = -100;
    std::string found;
    // A null string and an empty one both end up as "" here. Tests that expect no string turn the
    // empty value back into a null pointer before they compare.
    std::u16string text[kId3TextSlotCount];  // "" for null
    uint8_t source[kId3TextSlotCount] = {};
    Bytes picture;
    uint8_t pictureSource = 0;
    uint32_t frames = 0;
    Bytes last;
    int32_t afterLast = 0;
};

// The position in this table is the slot number used everywhere else: text[kId3Title] is read
// through entry kId3Title, and the summary's textSource uses the same index. Reordering the
// entries without the slot constants would compare one field with another's text.
uint16_t *Id3Info::*const kFields[kId3TextSlotCount] = {
    &Id3Info::title,    &Id3Info::artist,     &Id3Info::album, &Id3Info::year,
    &Id3Info::comment,  &Id3Info::genre,      &Id3Info::track, &Id3Info::length,
    &Id3Info::composer, &Id3Info::origArtist, &Id3Info::url,
};

// Copies all it reports out of the reader and its two records before they are closed and released,
// so the returned Seen owns its data. The checks inside are EXPECT and not ASSERT: a failed one
// lets the function run on to the close and the releases, and ASSERT could not be used in a
// function that returns a value.
Seen Open(const Bytes &file, bool tellFails = false) {
    Seen seen;
    MemHost host(file);
    host.tellFails = tellFails;
    AacRdr *reader = nullptr;
    seen.rc = OpenMem(host, &reader);
    if (seen.rc != AACRDR_OK) {
        return seen;
    }
    Id3Info info;
    Id3InfoExtn extn;
    AacRdrTagSummary summary;
    EXPECT_EQ(PopulateId3Info(reader, &info), AACRDR_OK);
    EXPECT_EQ(PopulateId3InfoExtn(reader, &extn), AACRDR_OK);
    EXPECT_EQ(AacRdrGetTagSummary(reader, &summary), AACRDR_OK);
    seen.found = FoundTags(summary);
    for (int slot = 0; slot < kId3TextSlotCount; ++slot) {
        // A null field runs the loop zero times and leaves the text empty; otherwise units are
        // copied up to the zero that ends the string. Surrogate pairs pass through as two units.
        for (const uint16_t *u = info.*kFields[slot]; u != nullptr && *u != 0; ++u) {
            seen.text[slot].push_back(char16_t(*u));
        }
        seen.source[slot] = summary.textSource[slot];
    }
    if (extn.picture != nullptr) {
        // The record starts with its own total length, low byte first, and that length counts
        // these four bytes too. A 7-byte JPEG of type image/jpeg gives 4 + 10 + 1 + 1 + 7 = 23, so
        // picture + n is the end of the record and the copy keeps the length prefix.
        const uint32_t n = uint32_t(extn.picture[0]) | uint32_t(extn.picture[1]) << 8 |
                           uint32_t(extn.picture[2]) << 16 | uint32_t(extn.picture[3]) << 24;
        seen.picture.assign(extn.picture, extn.picture + n);
    }
    seen.pictureSource = summary.pictureSource;
    AacRdrMediaDetails details{};
    EXPECT_EQ(gKoAacRdrGetMediaDetails(reader, &details), AACRDR_OK);
    seen.frames = details.frameCount;
    Bytes frame(AACRDR_MAX_SAMPLE_SIZE);
    // Samples are numbered from 1, so frameCount itself names the last frame. The request's size
    // is zero going in and is read back as the number of bytes delivered.
    AacRdrSampleReq req{details.frameCount, 0, frame.data()};
    // A failed read is not reported here. It leaves last empty, which then differs from kLastFrame
    // in the tests that compare the two.
    if (gKoAacRdrReadSample(reader, &req) == AACRDR_OK) {
        seen.last.assign(frame.begin(), frame.begin() + req.size);
    }
    // One past the last frame. The result is only recorded, because a host that cannot tell the
    // file size gives no fixed answer to check; the callers that know the end expect
    // AACRDR_ERR_END.
    AacRdrSampleReq after{details.frameCount + 1, 0, frame.data()};
    seen.afterLast = gKoAacRdrReadSample(reader, &after);
    gKoAacRdrCloseFile(reader);
    // Released after the reader is closed, so the strings and the picture must not depend on the
    // reader still being open. TagMemoryIsBounded uses the opposite order, release first and then
    // close, so both orders are exercised.
    if (info.release != nullptr) {
        info.release(&info);
    }
    if (extn.release != nullptr) {
        extn.release(&extn);
    }
    return seen;
}

// Title and artist but no album: next to an ID3v1 tag the album has to come from there, which
// shows the merge at work. The item count is passed to ApeTag separately, so an item added here
// means changing the 2 in the calls that use it.
const Bytes kApeItems =
    Cat({ApeItem("Title", Str("APE title")), ApeItem("Artist", Str("APE artist"))});
// The last two arguments are the track and the genre index; Id3v1Fields reads them back as "7"
// and, for index 17, "Rock".
const Bytes kV1 = Id3v1(Str("v1 title"), Str("v1 artist"), Str("v1 album"), Str("2001"),
                        Str("v1 comment"), 7, 17);
// Two Lyrics3v2 fields, each a three-letter name, a five-digit length and that many bytes: IND
// with the 3 bytes "110", then LYR with the 5 bytes "Words". The lengths must be corrected by hand
// if the text changes.
const Bytes kLyrics = Lyrics3v2("IND00003110LYR00005Words");

// An APE cover larger than the reader's buffer, whose bytes hold what look like ADTS headers.
Bytes LargeApeTag() {
    // Begins with the JPEG signature, since an APE cover carries no MIME type and the reader takes
    // it from the image's first bytes.
    Bytes cover = {0xFF, 0xD8, 0xFF};
    for (uint32_t i = 0; cover.size() < 3 * kAacBufferSize; ++i) {
        // Step 0 and every 97th after it add the first 7 bytes of kAudio, the length of an ADTS
        // header without CRC; the 96 steps between add 2 bytes each. A false header therefore
        // turns up every 7 + 192 = 199 bytes, and a reader that searched the tag for frames would
        // meet many of them.
        const Bytes more = i % 97 == 0 ? Bytes(kAudio.begin(), kAudio.begin() + 7)
                                       : Bytes{uint8_t(i * 37), uint8_t(i >> 3)};
        Append(cover, more);
    }
    // The value is a file name, a zero byte and then the image, and the 2 marks the item as
    // binary. There is no Title item, so the tests expect the title from another tag or none.
    return ApeTag(ApeItem("Cover Art (Front)", Cat({Str("c.jpg"), Zero(), cover}), 2), 1);
}

}  // namespace

// Where the trailing tags are found (also by a host whose tell fails), and that their bytes are
// never taken for frames: the stream has its six frames and its last frame whole, whatever
// follows it.
TEST(TagTrailer, FoundAndCountedAsTagBytes) {
    // The tags in found come in a fixed order, not in file order: APEv2 before Lyrics3v2 and
    // Lyrics3v2 before APEv2 both give "APEv2 Lyrics3v2 ID3v1".
    struct Case {
        const char *what;
        Bytes trailer;
        const char *found;
        const char16_t *title, *album;
        bool tellFails;
    } cases[] = {
        {"APEv2 with a header at the end", ApeTag(kApeItems, 2), "APEv2", u"APE title", u"", false},
        {"APEv2 without a header", ApeTag(kApeItems, 2, false), "APEv2", u"APE title", u"", false},
        {"APEv1", ApeTag(kApeItems, 2, false, 1000), "APEv1", u"APE title", u"", false},
        {"APEv2 before ID3v1", Cat({ApeTag(kApeItems, 2), kV1}), "APEv2 ID3v1", u"APE title",
         u"v1 album", false},
        {"APEv2 larger than the reader's buffer", Cat({LargeApeTag(), kV1}), "APEv2 ID3v1",
         u"v1 title", u"v1 album", false},
        {"ID3v1 alone", kV1, "ID3v1", u"v1 title", u"v1 album", false},
        {"Lyrics3v2 before ID3v1", Cat({kLyrics, kV1}), "Lyrics3v2 ID3v1", u"v1 title", u"v1 album",
         false},
        {"APEv2, Lyrics3v2, ID3v1", Cat({ApeTag(kApeItems, 2), kLyrics, kV1}),
         "APEv2 Lyrics3v2 ID3v1", u"APE title", u"v1 album", false},
        {"Lyrics3v2, APEv2, ID3v1", Cat({kLyrics, ApeTag(kApeItems, 2), kV1}),
         "APEv2 Lyrics3v2 ID3v1", u"APE title", u"v1 album", false},
        {"a host that cannot tell the size", Cat({ApeTag(kApeItems, 2), kV1}), "APEv2 ID3v1",
         u"APE title", u"v1 album", true},
        {"a host that cannot tell the size, ID3v1", kV1, "ID3v1", u"v1 title", u"v1 album", true},
    };
    for (const Case &c : cases) {
        testheap::Scope heap;
        const Seen seen = Open(Cat({kAudio, c.trailer}), c.tellFails);
        ASSERT_EQ(seen.rc, AACRDR_OK) << c.what;
        EXPECT_EQ(seen.found, c.found) << c.what;
        EXPECT_EQ(seen.text[kId3Title], c.title) << c.what;
        EXPECT_EQ(seen.text[kId3Album], c.album) << c.what;
        if (!c.tellFails) {
            // (Without the file size the reader cannot place the end of the stream data.)
            EXPECT_EQ(seen.frames, 6u) << c.what;
            // Compares bytes as well as the count: with six frames found, a last frame that ran on
            // into the trailer or was cut short would still pass the check above.
            EXPECT_EQ(seen.last, kLastFrame) << c.what;
            EXPECT_EQ(seen.afterLast, AACRDR_ERR_END) << c.what;
        }
        // At this point seen still holds vectors and strings of its own, so zero can be expected
        // only because testheap leaves the test's containers out of its count.
        EXPECT_EQ(testheap::Live(), 0) << c.what;
    }
}

// Trailing bytes that only look like a tag are not one.
TEST(TagTrailer, LookalikesAreNotTags) {
    Bytes bigFooter = ApeTag(kApeItems, 2, false);
    // The footer is the last 32 bytes: 8 of signature, 4 of version, then the size at offset 12,
    // low byte first. Setting its two low bytes to 0xFF makes the size at least 65535, while the
    // whole file is under 2 KiB, so the tag would have to begin before the file does.
    bigFooter[bigFooter.size() - 32 + 12] = 0xFF;  // the footer's size byte: past the file
    bigFooter[bigFooter.size() - 32 + 13] = 0xFF;
    Bytes badVersion = ApeTag(kApeItems, 2, false, 3000);
    // In the last case the trailer declares 20 bytes, and the 20 bytes before it are all x, so no
    // LYRICSBEGIN is found where the size points.
    struct Case {
        const char *what;
        Bytes trailer;
    } cases[] = {
        {"APE footer declaring more than the file", bigFooter},
        {"APE footer of an unknown version", badVersion},
        {"Lyrics3v2 without an ID3v1 tag after it", kLyrics},
        {"Lyrics3v2 trailer without its beginning",
         Cat({Str("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"), Str("000020LYRICS200"), kV1})},
    };
    for (const Case &c : cases) {
        const Seen seen = Open(Cat({kAudio, c.trailer}));
        ASSERT_EQ(seen.rc, AACRDR_OK) << c.what;
        // Looks for the two names instead of expecting an empty list, because the last case ends
        // in a real ID3v1 tag that is still reported.
        EXPECT_EQ(seen.found.find("APE"), std::string::npos) << c.what;
        EXPECT_EQ(seen.found.find("Lyrics3v2"), std::string::npos) << c.what;
    }
}

// APE items: keys without regard to case, UTF-8 values joined, binary items passed over, the
// cover with its MIME type from the image's signature, items that run past the tag.
TEST(TagTrailer, ApeItems) {
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 9};
    // Builds the record a host should receive; the 6 is the 4 length bytes, the zero after the
    // MIME type and the picture type byte 3. For the PNG here that is 9 + 9 + 6 = 24.
    auto picture = [](const char *mime, const Bytes &data) {
        return Cat({LittleEndian32(uint32_t(std::string(mime).size() + data.size() + 6)), Str(mime),
                    Zero(), Bytes{3}, data});
    };
    // The count is written into the tag as given and need not match the items. With 5 declared and
    // one present the title is still read; with 1 declared and two present reading stops before
    // the album. In the case that runs past the tag, an item claims 1000 bytes where one follows,
    // and the album read before it is kept.
    struct Case {
        const char *what;
        Bytes items;
        uint32_t count;
        int slot;
        const char16_t *expected;
        Bytes picture;
    } cases[] = {
        {"keys without regard to case", ApeItem("ALBUM", Str("Loud")), 1, kId3Album, u"Loud", {}},
        {"UTF-8 text",
         ApeItem("Artist", Str("Bj\xC3\xB6rk \xE6\xAD\x8C")),
         1,
         kId3Artist,
         u"Björk 歌",
         {}},
        {"several values joined",
         ApeItem("Artist", Cat({Str("A"), Zero(), Str("B")})),
         1,
         kId3Artist,
         u"A; B",
         {}},
        {"each text key",
         Cat({ApeItem("Year", Str("1999-01-01")), ApeItem("Genre", Str("Rock")),
              ApeItem("Track", Str("3/9")), ApeItem("Composer", Str("C")),
              ApeItem("Comment", Str("Note")), ApeItem("Original Artist", Str("O"))}),
         6,
         kId3Year,
         u"1999",
         {}},
        {"a binary item is no text", ApeItem("Title", Str("bin"), 2), 1, kId3Title, nullptr, {}},
        {"an unknown key", ApeItem("Subtitle", Str("x")), 1, kId3Title, nullptr, {}},
        {"a JPEG cover", ApeItem("Cover Art (Front)", Cat({Str("c.jpg"), Zero(), jpeg}), 2), 1,
         kId3Title, nullptr, picture("image/jpeg", jpeg)},
        {"a PNG cover", ApeItem("cover art (front)", Cat({Str("c.png"), Zero(), png}), 2), 1,
         kId3Title, nullptr, picture("image/png", png)},
        {"a cover of unknown bytes", ApeItem("Cover Art (Front)", Cat({Zero(), Str("??")}), 2), 1,
         kId3Title, nullptr, picture("application/octet-stream", Str("??"))},
        {"a cover without its file name's zero byte",
         ApeItem("Cover Art (Front)", Str("c.jpg"), 2),
         1,
         kId3Title,
         nullptr,
         {}},
        {"an item past the tag ends the items",
         Cat({ApeItem("Album", Str("A")), LittleEndian32(1000), LittleEndian32(0), Str("Title"),
              Zero(), Str("x")}),
         2,
         kId3Album,
         u"A",
         {}},
        {"fewer items than counted", ApeItem("Title", Str("T")), 5, kId3Title, u"T", {}},
        {"more items than counted",
         Cat({ApeItem("Title", Str("T")), ApeItem("Album", Str("B"))}),
         1,
         kId3Album,
         nullptr,
         {}},
    };
    for (const Case &c : cases) {
        testheap::Scope heap;
        const Seen seen = Open(Cat({kAudio, ApeTag(c.items, c.count)}));
        ASSERT_EQ(seen.rc, AACRDR_OK) << c.what;
        EXPECT_EQ(seen.found, "APEv2") << c.what;
        // Seen stores a missing string as "", so it is turned back into a null pointer here and
        // matches an expected nullptr as "null".
        EXPECT_EQ(ShowUnits(seen.text[c.slot].empty() ? nullptr : seen.text[c.slot].c_str()),
                  ShowUnits(c.expected))
            << c.what;
        EXPECT_EQ(seen.picture, c.picture) << c.what;
        EXPECT_EQ(seen.frames, 6u) << c.what;
        EXPECT_EQ(testheap::Live(), 0) << c.what;
    }
}

// ID3v1 and ID3v1.1 fields, and the narrow-text rule: code page 936 only when every byte pair
// lies in the GB2312 range, Latin-1 otherwise.
TEST(TagTrailer, Id3v1Fields) {
    // The narrow-text cases turn on single byte pairs. C1 F7 and D0 D0 both lie in GB2312 and give
    // two Chinese characters. In C1 F7 81 40 the second pair is valid in code page 936 but outside
    // GB2312, so the first pair is not decoded either and the four bytes become four Latin-1
    // characters.
    struct Case {
        const char *what;
        Bytes tag;
        int slot;
        const char16_t *expected;
    } cases[] = {
        {"title", kV1, kId3Title, u"v1 title"},
        {"artist", kV1, kId3Artist, u"v1 artist"},
        {"album", kV1, kId3Album, u"v1 album"},
        {"year", kV1, kId3Year, u"2001"},
        {"comment of ID3v1.1", kV1, kId3Comment, u"v1 comment"},
        {"track of ID3v1.1", kV1, kId3Track, u"7"},
        {"genre index", kV1, kId3Genre, u"Rock"},
        {"track 255", Id3v1(Str("t"), {}, {}, {}, {}, 255, 0), kId3Track, u"255"},
        {"ID3v1.0: 30 comment bytes, no track",
         Id3v1(Str("t"), {}, {}, {}, Str(std::string(30, 'c')), 0, 255), kId3Comment,
         u"cccccccccccccccccccccccccccccc"},
        {"ID3v1.0 has no track", Id3v1(Str("t"), {}, {}, {}, {}, 0, 255), kId3Track, nullptr},
        {"genre 255: none", Id3v1(Str("t"), {}, {}, {}, {}, 0, 255), kId3Genre, nullptr},
        {"genre of the extended list", Id3v1(Str("t"), {}, {}, {}, {}, 0, 189), kId3Genre,
         u"Dubstep"},
        {"genre beyond the list", Id3v1(Str("t"), {}, {}, {}, {}, 0, 192), kId3Genre, nullptr},
        {"trailing spaces dropped", Id3v1(Str("Spaced   "), {}, {}, {}, {}, 0, 0), kId3Title,
         u"Spaced"},
        {"a field of spaces only", Id3v1(Str("    "), {}, {}, {}, {}, 0, 0), kId3Title, nullptr},
        {"GBK text", Id3v1(Bytes{0xC1, 0xF7, 0xD0, 0xD0, ' ', 'A'}, {}, {}, {}, {}, 0, 0),
         kId3Title, u"流行 A"},
        {"Latin-1 text",
         Id3v1(Bytes{'C', 'a', 'f', 0xE9, ' ', 'M', 0xFC, 'l'}, {}, {}, {}, {}, 0, 0), kId3Title,
         u"Café Mül"},
        {"a pair outside GB2312 makes all of it Latin-1",
         Id3v1(Bytes{0xC1, 0xF7, 0x81, 0x40}, {}, {}, {}, {}, 0, 0), kId3Title,
         u"\x00C1\x00F7\x0081\x0040"},
        {"a lone high byte at the end: Latin-1", Id3v1(Bytes{'A', 0xC1}, {}, {}, {}, {}, 0, 0),
         kId3Title, u"A\x00C1"},
    };
    for (const Case &c : cases) {
        const Seen seen = Open(Cat({kAudio, c.tag}));
        ASSERT_EQ(seen.rc, AACRDR_OK) << c.what;
        EXPECT_EQ(seen.found, "ID3v1") << c.what;
        EXPECT_EQ(ShowUnits(seen.text[c.slot].empty() ? nullptr : seen.text[c.slot].c_str()),
                  ShowUnits(c.expected))
            << c.what;
    }
}

// Each field from the first tag that has it: ID3v2, then APE, then ID3v1; the picture from
// ID3v2, else APE.
TEST(TagTrailer, MergeOrder) {
    const Bytes cover = {0xFF, 0xD8, 0xFF, 1};
    // Holds a title and a picture but no artist or album. The APIC body is the text encoding, the
    // MIME type with its zero, picture type 3, an empty description and a single image byte, 7.
    const Bytes v2 = Id3v2Tag(
        3,
        Cat({NarrowFrame("TIT2", Str("v2 title")),
             Frame("APIC", Cat({Zero(), Str("image/png"), Zero(), Bytes{3}, Zero(), Bytes{7}}))}));
    // The leading 3 is the encoding byte for UTF-8, which ID3v2.4 introduced. Without an APIC
    // frame the picture has to fall through to the APE cover.
    const Bytes v2NoPicture = Id3v2Tag(4, Frame24("TIT2", Cat({Bytes{3}, Str("v2 title")})));
    // Has a title, an artist and a cover but no album. With v2 in front and kV1 behind, the title
    // stops at ID3v2, the artist at APE and the album at ID3v1, so one file covers all three steps
    // of the order.
    const Bytes ape =
        ApeTag(Cat({ApeItem("Title", Str("APE title")), ApeItem("Artist", Str("APE artist")),
                    ApeItem("Cover Art (Front)", Cat({Zero(), cover}), 2)}),
               3);
    struct Case {
        const char *what;
        Bytes file;
        const char16_t *title, *artist, *album;
        uint8_t titleSource, artistSource, albumSource, pictureSource;
    } cases[] = {
        {"all three", Cat({v2, kAudio, ape, kV1}), u"v2 title", u"APE artist", u"v1 album",
         AACRDR_TAG_ID3V2, AACRDR_TAG_APE, AACRDR_TAG_ID3V1, AACRDR_TAG_ID3V2},
        {"ID3v2 without a picture", Cat({v2NoPicture, kAudio, ape}), u"v2 title", u"APE artist",
         u"", AACRDR_TAG_ID3V2, AACRDR_TAG_APE, AACRDR_TAG_NONE, AACRDR_TAG_APE},
        {"ID3v2 and ID3v1", Cat({v2, kAudio, kV1}), u"v2 title", u"v1 artist", u"v1 album",
         AACRDR_TAG_ID3V2, AACRDR_TAG_ID3V1, AACRDR_TAG_ID3V1, AACRDR_TAG_ID3V2},
        {"none", kAudio, u"", u"", u"", AACRDR_TAG_NONE, AACRDR_TAG_NONE, AACRDR_TAG_NONE,
         AACRDR_TAG_NONE},
    };
    for (const Case &c : cases) {
        testheap::Scope heap;
        const Seen seen = Open(c.file);
        ASSERT_EQ(seen.rc, AACRDR_OK) << c.what;
        EXPECT_EQ(seen.text[kId3Title], c.title) << c.what;
        EXPECT_EQ(seen.text[kId3Artist], c.artist) << c.what;
        EXPECT_EQ(seen.text[kId3Album], c.album) << c.what;
        EXPECT_EQ(seen.source[kId3Title], c.titleSource) << c.what;
        EXPECT_EQ(seen.source[kId3Artist], c.artistSource) << c.what;
        EXPECT_EQ(seen.source[kId3Album], c.albumSource) << c.what;
        EXPECT_EQ(seen.pictureSource, c.pictureSource) << c.what;
        EXPECT_EQ(seen.frames, 6u) << c.what;
        EXPECT_EQ(testheap::Live(), 0) << c.what;
    }
}

// The summary names the leading tag with its version and size, and each trailing tag's size.
TEST(TagTrailer, Summary) {
    // Flag 0x10 says that a footer follows the body. The test adds that footer by hand as the ten
    // bytes starting with "3DI"; its size, 12, is the single frame's 10-byte header plus the
    // encoding byte and one letter.
    const Bytes v24 = Id3v2Tag(4, Frame24("TIT2", Cat({Bytes{3}, Str("t")})), 0x10);
    const Bytes ape = ApeTag(kApeItems, 2);
    MemHost host(
        Cat({v24, Bytes{'3', 'D', 'I', 4, 0, 0x10, 0, 0, 0, 12}, kAudio, ape, kLyrics, kV1}));
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
    AacRdrTagSummary s;
    ASSERT_EQ(AacRdrGetTagSummary(reader, &s), AACRDR_OK);
    EXPECT_EQ(s.id3v2Version, 4u);
    // The footer is not part of the size written in the header, so its ten bytes come on top of
    // the tag as built. Leaving them out would put the start of what follows ten bytes too early.
    EXPECT_EQ(s.id3v2Bytes, v24.size() + 10);
    EXPECT_EQ(s.apeVersion, 2000u);
    EXPECT_EQ(s.apeBytes, ape.size());
    EXPECT_EQ(s.lyrics3Bytes, kLyrics.size());
    EXPECT_EQ(s.id3v1Bytes, 128u);
    EXPECT_EQ(AacRdrGetTagSummary(nullptr, &s), AACRDR_ERR_FAIL);
    EXPECT_EQ(AacRdrGetTagSummary(reader, nullptr), AACRDR_ERR_FAIL);
    gKoAacRdrCloseFile(reader);
}

// A tag never costs more memory than it must: an ID3v2 size that is not synchsafe, or a body
// or APE tag beyond 16 MiB, is stepped over unread; a large cover is held once at open, in the
// ID3v2 tag and in the APE tag alike.
TEST(TagTrailer, TagMemoryIsBounded) {
    // Size bytes 00 01 80 00 taken whole: a body of 32768 bytes, stepped over.
    const Bytes notSynchsafe =
        Cat({Id3v2Header(3, 0, 0x00018000), NarrowFrame("TIT2", Str("x")), Bytes(32768 - 12, 0)});
    // One byte over the limit, the smallest body that must be stepped over. The title frame takes
    // 12 bytes (10 of header, the encoding byte and "x"), so 12 zero bytes fewer bring the body to
    // exactly this size.
    const uint32_t big = kTagMaxReadBytes + 1;
    const Bytes hugeBody =
        Cat({Id3v2Tag(3, Cat({NarrowFrame("TIT2", Str("x")), Bytes(big - 12, 0)}))});
    // In the first tag the size bytes are shifted by seven without masking their top bits: 1 << 14
    // plus 0x80 << 7 is 16384 + 16384 = 32768, the length of the body as built. Masked, the 0x80
    // would vanish and leave half of that.
    for (const Bytes *tag : {&notSynchsafe, &hugeBody}) {
        testheap::Scope heap;
        const Seen seen = Open(Cat({*tag, kAudio}));
        ASSERT_EQ(seen.rc, AACRDR_OK);
        // Both tags do contain a TIT2 frame, so an empty title shows that the body was passed over
        // and not parsed.
        EXPECT_EQ(seen.text[kId3Title], u"");
        EXPECT_EQ(seen.frames, 6u);
        EXPECT_LT(testheap::PeakBytes(), 64u * 1024);
    }

    // 5 MiB is under the 16 MiB limit, so this cover is read. It is also far larger than the 256
    // KiB allowed on top of it, so a second copy at open would break the bound.
    const uint32_t coverSize = 5u << 20;
    Bytes cover(coverSize, 0x5A);
    // The signature makes the reader report image/jpeg for the APE cover, the type the APIC frame
    // states outright, so one set of checks serves both files. The 0x5A filler holds no 0xFF and
    // so nothing that resembles a frame header.
    cover[0] = 0xFF, cover[1] = 0xD8, cover[2] = 0xFF;
    const Bytes v23 = Id3v2Tag(
        3, Frame("APIC", Cat({Zero(), Str("image/jpeg"), Zero(), Bytes{3}, Zero(), cover})));
    const Bytes ape =
        ApeTag(ApeItem("Cover Art (Front)", Cat({Str("c.jpg"), Zero(), cover}), 2), 1);
    for (const Bytes *file : {&v23, &ape}) {
        testheap::Scope heap;
        MemHost host(file == &v23 ? Cat({*file, kAudio}) : Cat({kAudio, *file}));
        AacRdr *reader = nullptr;
        ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
        // Measured before PopulateId3InfoExtn, so the bound covers the open alone and not what
        // handing out the picture may allocate.
        EXPECT_LT(testheap::PeakBytes(), coverSize + (256u << 10));
        Id3InfoExtn extn;
        ASSERT_EQ(PopulateId3InfoExtn(reader, &extn), AACRDR_OK);
        ASSERT_NE(extn.picture, nullptr);
        // Offsets 4 to 15 hold the 10 letters of image/jpeg, its zero byte and the type 3, so the
        // image itself begins at offset 16.
        EXPECT_EQ(Bytes(extn.picture + 4, extn.picture + 16),
                  Cat({Str("image/jpeg"), Zero(), Bytes{3}}));
        EXPECT_EQ(Bytes(extn.picture + 16, extn.picture + 16 + coverSize), cover);
        extn.release(&extn);
        gKoAacRdrCloseFile(reader);
        EXPECT_EQ(testheap::Live(), 0);
    }
}

// APEv2 tags at the start of the file (with their header, before the stream or after the
// ID3v2 tag) are read as the tags at the end are, merged after the ID3v2 tag and before the
// APE tag at the end, and counted as tag bytes: the stream starts after them and its data size
// leaves them out.
TEST(TagTrailer, ApeTagsAtTheStart) {
    const Bytes v2 = Id3v2Tag(3, NarrowFrame("TIT2", Str("v2 title")));
    const Bytes start = ApeTag(
        Cat({ApeItem("Title", Str("start title")), ApeItem("Artist", Str("start artist"))}), 2);
    // Shares only the title with the tag at the start. With both in one file the title and artist
    // must come from the start and the album from here.
    const Bytes end =
        ApeTag(Cat({ApeItem("Title", Str("end title")), ApeItem("Album", Str("end album"))}), 2);
    const Bytes large = LargeApeTag();
    const Bytes footerFirst = ApeTag(kApeItems, 2, false);  // a footer is no header
    // leading and streamOffset agree except in the last case: a footer at the start is junk, so it
    // moves the stream but adds nothing to the tag bytes. apeBytes is the sum of both APE tags
    // when a file has one at each end.
    struct Case {
        const char *what;
        Bytes file;
        const char *found;
        const char16_t *title, *artist, *album;
        uint8_t titleSource, artistSource, pictureSource;
        uint32_t leading;  // the leading tags' bytes
        uint64_t streamOffset;
        uint32_t apeBytes;
    } cases[] = {
        {"before the stream", Cat({start, kAudio}), "APEv2", u"start title", u"start artist", u"",
         AACRDR_TAG_APE, AACRDR_TAG_APE, AACRDR_TAG_NONE, uint32_t(start.size()), start.size(),
         uint32_t(start.size())},
        {"after the ID3v2 tag", Cat({v2, start, kAudio, kV1}), "ID3v2.3 APEv2 ID3v1", u"v2 title",
         u"start artist", u"v1 album", AACRDR_TAG_ID3V2, AACRDR_TAG_APE, AACRDR_TAG_NONE,
         uint32_t(v2.size() + start.size()), v2.size() + start.size(), uint32_t(start.size())},
        {"at the start and at the end", Cat({start, kAudio, end}), "APEv2", u"start title",
         u"start artist", u"end album", AACRDR_TAG_APE, AACRDR_TAG_APE, AACRDR_TAG_NONE,
         uint32_t(start.size()), start.size(), uint32_t(start.size() + end.size())},
        {"a cover larger than the reader's buffer, holding ADTS headers", Cat({large, kAudio}),
         "APEv2", u"", u"", u"", AACRDR_TAG_NONE, AACRDR_TAG_NONE, AACRDR_TAG_APE,
         uint32_t(large.size()), large.size(), uint32_t(large.size())},
        {"a footer at the start: junk before the stream", Cat({footerFirst, kAudio}), "", u"", u"",
         u"", AACRDR_TAG_NONE, AACRDR_TAG_NONE, AACRDR_TAG_NONE, 0, footerFirst.size(), 0},
    };
    for (const Case &c : cases) {
        testheap::Scope heap;
        const Seen seen = Open(c.file);
        ASSERT_EQ(seen.rc, AACRDR_OK) << c.what;
        EXPECT_EQ(seen.found, c.found) << c.what;
        EXPECT_EQ(seen.text[kId3Title], c.title) << c.what;
        EXPECT_EQ(seen.text[kId3Artist], c.artist) << c.what;
        EXPECT_EQ(seen.text[kId3Album], c.album) << c.what;
        EXPECT_EQ(seen.source[kId3Title], c.titleSource) << c.what;
        EXPECT_EQ(seen.source[kId3Artist], c.artistSource) << c.what;
        EXPECT_EQ(seen.pictureSource, c.pictureSource) << c.what;
        EXPECT_EQ(seen.frames, 6u) << c.what;
        EXPECT_EQ(seen.last, kLastFrame) << c.what;
        EXPECT_EQ(seen.afterLast, AACRDR_ERR_END) << c.what;

        // Opened a second time because Seen keeps neither the tag sizes nor the stream's position.
        MemHost host(c.file);
        AacRdr *reader = nullptr;
        ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK) << c.what;
        AacRdrTagSummary summary;
        ASSERT_EQ(AacRdrGetTagSummary(reader, &summary), AACRDR_OK);
        EXPECT_EQ(summary.apeBytes, c.apeBytes) << c.what;
        EXPECT_EQ(summary.apeVersion, c.apeBytes != 0 ? 2000u : 0u) << c.what;
        AacRdrStreamInfo info{};
        ASSERT_EQ(AacRdrGetStreamInfo(reader, &info), AACRDR_OK);
        EXPECT_EQ(info.leadingTagBytes, c.leading) << c.what;
        AacRdrStreamDetails details{};
        details.structSize = sizeof details;
        ASSERT_EQ(AacRdrGetStreamDetails(reader, &details), AACRDR_OK);
        EXPECT_EQ(details.streamOffset, c.streamOffset) << c.what;
        // Expected to be the bare audio in every case, including those with a tag behind the
        // stream and the one with junk in front of it.
        EXPECT_EQ(details.dataSize, kAudio.size()) << c.what;
        gKoAacRdrCloseFile(reader);
        EXPECT_EQ(testheap::Live(), 0) << c.what;
    }
}
