// The ID3v2 frame parser, called directly on hand-built tag bodies (version 3 unless a case
// says otherwise) and a zeroed record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "platform/heap.h"
#include "tags/id3_parse.h"

#include "show_text.h"
#include "tag_builder.h"
#include "test_heap.h"

using namespace tagbuild;

namespace {

// A body parsed into a fresh record. The body is copied into a heap block of exactly its size
// (which the parser takes over), so a read past it is a read past a heap block. `failAt`
// makes the k-th allocation after that block fail.
struct Parsed {
    // The usual case: the size in the tag header equals the number of bytes in the buffer.
    explicit Parsed(const Bytes &body, uint8_t flags = 0) : Parsed(body, flags, body.size()) {}
    // The order of the steps matters. The body block is allocated first and the failure is armed
    // after it, so failAt = 1 means the first allocation made by the parser itself. A failAt of 0
    // leaves failures off.
    Parsed(const Bytes &body, uint8_t flags, uint32_t declaredSize, long failAt = 0,
           uint8_t version = 3) {
        tag.release = Id3TagRelease;
        Bytes header = TagHeader(flags, declaredSize);
        // Byte 3 of an ID3v2 header is the major version, which decides how the parser reads the
        // frames.
        header[3] = version;
        // For an empty body the test heap returns null but still counts the attempt, so the parser
        // is then called with a null block and size 0.
        auto *block = static_cast<uint8_t *>(AacRdrHeapAlloc(body.size()));
        if (!body.empty()) {
            std::memcpy(block, body.data(), body.size());
        }
        testheap::FailAt(failAt);
        // The parser owns the block from here on, whatever it returns, so nothing here frees it.
        rc = Id3ParseV2(header.data(), block, uint32_t(body.size()), &tag);
    }
    // Frees whatever the parse left in the record. Tests that check for leaks therefore close the
    // scope of this object before they expect zero live blocks.
    ~Parsed() { Id3TagRelease(&tag); }

    // A null slot shows as "null", which keeps it apart from a slot holding an empty string. Many
    // cases below depend on that difference.
    std::string Text(int slot) const { return ShowUnits(tag.text[slot]); }
    // Covers the text slots and the picture, for the refusals that must leave the record as it
    // was.
    bool NothingStored() const {
        for (const uint16_t *slot : tag.text) {
            if (slot != nullptr) {
                return false;
            }
        }
        return tag.picture == nullptr;
    }

    // Zeroed before the parse, so a slot the parser never fills reads as null and can be released.
    TagRecord tag{};
    int32_t rc = -100;
};

const Bytes kTitleFrame = NarrowFrame("TIT2", Str("Title"));

}  // namespace

// Each value has at least one of the low six bits set. 0xA0 adds the unsynchronisation bit 0x80 to
// 0x20, to show that a supported flag does not excuse an unsupported one.
TEST(TagParse, HeaderFlagsThatForbidReading) {
    for (uint8_t flags : {0x20, 0x01, 0x10, 0x1F, 0xA0, 0x3F}) {
        testheap::Scope heap;
        Parsed p(kTitleFrame, flags);
        EXPECT_EQ(p.rc, AACRDR_ERR_FAIL) << int(flags);
        EXPECT_TRUE(p.NothingStored()) << int(flags);
        EXPECT_EQ(testheap::Attempts(), 1) << int(flags);  // the body block only
        // Checked while the record still exists, so it was the parser that freed the body when it
        // refused the tag, not the record's release.
        EXPECT_EQ(testheap::Live(), 0) << int(flags);
    }
}

// Where the walk starts: after the extended header's count bytes and the bytes they count.
TEST(TagParse, ExtendedHeader) {
    // In version 3 the count is a plain 32-bit number that leaves out its own four bytes: 6 puts
    // the first frame at 4 + 6 = 10, and 0x80 at 4 + 128 = 132. Adding 4 to 0xFFFFFFFE in 32 bits
    // would give 2, an offset that looks valid, so the count has to be checked against the body
    // before it is used.
    struct Case {
        const char *what;
        Bytes body;
        const char16_t *title;
    } cases[] = {
        {"count 6: first frame at offset 10", Cat({ExtendedHeader(6), kTitleFrame}), u"Title"},
        {"count 0x80: first frame at offset 132", Cat({ExtendedHeader(0x80), kTitleFrame}),
         u"Title"},
        {"count 0: frame right after the count", Cat({ExtendedHeader(0), kTitleFrame}), u"Title"},
        {"count reaching to the end of the body", Cat({Bytes{0, 0, 0, 21}, kTitleFrame}), nullptr},
        {"count far past the body", Cat({Bytes{0x7F, 0xFF, 0xFF, 0xFF}, kTitleFrame}), nullptr},
        {"count that wraps when 4 is added", Cat({Bytes{0xFF, 0xFF, 0xFF, 0xFE}, kTitleFrame}),
         nullptr},
        {"body too short for the count", Bytes{0, 0}, nullptr},
        {"empty body", Bytes{}, nullptr},
    };
    for (const Case &c : cases) {
        Parsed p(c.body, 0x40);
        // An extended header that leaves no room for frames is not an error: the call succeeds and
        // the title stays null.
        EXPECT_EQ(p.rc, AACRDR_OK) << c.what;
        EXPECT_EQ(p.Text(kId3Title), ShowUnits(c.title)) << c.what;
    }
}

TEST(TagParse, Unsynchronisation) {
    // TIT2 in UTF-16 big-endian, stored unsynchronised: the mark FE FF is followed by FF 00,
    // then FF 00 41 (read FF 41) and FF 00 00 (read FF 00). Decoded, the data are
    // 01 FE FF FF 41 FF 00 00 41: nine bytes, the size the frame header gives.
    const Bytes storedTitle =
        Cat({FrameHeader("TIT2", 9), Bytes{1, 0xFE, 0xFF, 0x00}, Bytes{0xFF, 0x00, 0x41},
             Bytes{0xFF, 0x00, 0x00}, Bytes{0x00, 0x41}});
    // A frame that fits only in the body as stored: with the three dropped bytes it reaches one
    // byte past the decoded end, into bytes of the buffer that are no longer the body.
    const Bytes artist = NarrowFrame("TPE1", Str("AB"));
    // The stored title takes 10 + 12 = 22 bytes and 19 once decoded. This cut frame has 12 of its
    // 13 bytes, so the decoded body ends at 31 while the frame would reach 32.
    const Bytes cutArtist(artist.begin(), artist.end() - 1);
    // The size in a version-3 frame header counts decoded bytes, so the whole body is decoded
    // before the walk begins. Without the flag the same nine-byte size covers 01 FE FF 00 FF 00 41
    // FF 00, which reads as 00FF 0041 FF00. With 0xC0 both steps apply, and the extended header is
    // taken from the decoded bytes. A last byte FF has no successor, so nothing after it may be
    // looked at or dropped.
    struct Case {
        const char *what;
        uint8_t flags;
        Bytes body;
        const char16_t *title, *artist;
    } cases[] = {
        {"decoded", 0x80, storedTitle, u"\xFF41\xFF00\x0041", nullptr},
        {"read as stored without the flag", 0x00, storedTitle, u"\x00FF\x0041\xFF00", nullptr},
        {"walk ends at the decoded size", 0x80, Cat({storedTitle, cutArtist}),
         u"\xFF41\xFF00\x0041", nullptr},
        {"frame after the decoded title", 0x80, Cat({storedTitle, artist}), u"\xFF41\xFF00\x0041",
         u"AB"},
        {"with an extended header read from the decoded body", 0xC0,
         Cat({Bytes{0, 0, 0, 6}, Zero(6), storedTitle}), u"\xFF41\xFF00\x0041", nullptr},
        {"a last byte FF", 0x80, Cat({artist, Bytes{0xFF}}), nullptr, u"AB"},
        {"empty body", 0x80, Bytes{}, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        testheap::Scope heap;
        Parsed p(c.body, c.flags);
        EXPECT_EQ(p.rc, AACRDR_OK) << c.what;
        EXPECT_EQ(p.Text(kId3Title), ShowUnits(c.title)) << c.what;
        EXPECT_EQ(p.Text(kId3Artist), ShowUnits(c.artist)) << c.what;
    }
}

// Every frame of the table lands in its own slot.
TEST(TagParse, EachFrameIdFillsItsSlot) {
    // Gives each text slot one frame, all with the same data, so that a frame ID mapped to the
    // wrong slot shows up in two places: the slot it missed and the slot it filled.
    const struct {
        const char *id;
        int slot;
    } ids[] = {{"TIT2", kId3Title},      {"TPE1", kId3Artist},  {"TALB", kId3Album},
               {"TYER", kId3Year},       {"COMM", kId3Comment}, {"TCON", kId3Genre},
               {"TRCK", kId3Track},      {"TLEN", kId3Length},  {"TCOM", kId3Composer},
               {"TOPE", kId3OrigArtist}, {"WXXX", kId3Url}};
    for (const auto &id : ids) {
        // For COMM the text after the first zero byte is the comment.
        const Bytes frame = NarrowFrame(id.id, Cat({Str("eng"), Zero(), Str("Value")}));
        Parsed p(frame);
        ASSERT_EQ(p.rc, AACRDR_OK);
        // Looks at all slots and not only the expected one, so a frame that also wrote elsewhere
        // would fail here.
        for (int slot = 0; slot < kId3TextSlotCount; ++slot) {
            const bool mine = slot == id.slot;
            // The data are "eng", a zero byte and "Value". An ordinary text frame stops at the
            // zero and yields "eng"; the comment starts after it and yields "Value".
            EXPECT_EQ(p.Text(slot),
                      mine ? ShowUnits(id.slot == kId3Comment ? u"Value" : u"eng") : "null")
                << id.id << " slot " << slot;
        }
        EXPECT_EQ(p.tag.picture, nullptr);
    }
}

// The text procedure in both encodings, and the code page 936 conversion of encoding 0.
TEST(TagParse, TextFrames) {
    // Version-3 rules. Encoding 0 drops leading spaces and zeros, then converts up to the first
    // zero byte; encoding 1 drops its first unit as the mark and keeps spaces. In 00 41 00 42 00
    // 43 the unit 00 41 is used up that way and the rest is read big-endian as "BC". A frame too
    // short for a mark and text, or with an odd byte left over, still fills its slot with an empty
    // string.
    struct Case {
        const char *what;
        Bytes frame;
        int slot;
        // Some literals are split in two because a hex escape takes in every hex digit that
        // follows: "\x4E2D" directly followed by "B" would be read as one longer number.
        const char16_t *expected;
    } cases[] = {
        {"leading spaces dropped", NarrowFrame("TIT2", Str("  Title")), kId3Title, u"Title"},
        {"only spaces: empty, not null", NarrowFrame("TIT2", Str("   ")), kId3Title, u""},
        {"leading zero bytes dropped", NarrowFrame("TIT2", Cat({Zero(2), Str("T")})), kId3Title,
         u"T"},
        {"first string only", NarrowFrame("TPE1", Cat({Str("AB"), Zero(), Str("CD")})), kId3Artist,
         u"AB"},
        {"trailing spaces kept", NarrowFrame("TPE1", Str("AB  ")), kId3Artist, u"AB  "},
        {"code page 936", NarrowFrame("TCON", Bytes{0xC1, 0xF7, 0xD0, 0xD0}), kId3Genre,
         u"\x6D41\x884C"},
        {"code page 936 mixed with ASCII", NarrowFrame("TALB", Bytes{'A', 0xD6, 0xD0, 'B'}),
         kId3Album,
         u"A\x4E2D"
         u"B"},
        {"0x80 is the euro sign", NarrowFrame("TALB", Bytes{0x80, '5'}), kId3Album,
         u"\x20AC"
         u"5"},
        {"byte that is not code page 936: Latin-1, the rest converted",
         NarrowFrame("TALB", Bytes{'A', 0xFF, 'B', 0xD6, 0xD0}), kId3Album,
         u"A\x00FF"
         u"B\x4E2D"},
        {"lead byte with an invalid trail byte", NarrowFrame("TALB", Bytes{'A', 0x81, 0x20, 'B'}),
         kId3Album, u"A\x0081 B"},
        {"lead byte cut off by the end of the frame", NarrowFrame("TALB", Bytes{'A', 0x81}),
         kId3Album, u"A\x0081"},
        {"lead byte cut off by the zero byte",
         NarrowFrame("TALB", Bytes{'A', 0xC1, 0x00, 0xF7, 0xD0}), kId3Album, u"A\x00C1"},
        {"UTF-16 big-endian", Frame("TIT2", Bytes{1, 0xFE, 0xFF, 0x65, 0x87, 0x4E, 0x2D}),
         kId3Title, u"\x6587\x4E2D"},
        {"UTF-16 little-endian", Frame("TIT2", Bytes{1, 0xFF, 0xFE, 0x87, 0x65, 0x2D, 0x4E}),
         kId3Title, u"\x6587\x4E2D"},
        {"UTF-16 without a mark: first unit taken as the mark",
         Frame("TIT2", Bytes{1, 0x00, 0x41, 0x00, 0x42, 0x00, 0x43}), kId3Title, u"BC"},
        {"UTF-16 stops at a zero unit", WideFrame("TIT2", std::u16string(u"AB\0CD", 5)), kId3Title,
         u"AB"},
        {"UTF-16 keeps spaces", WideFrame("TIT2", u" A"), kId3Title, u" A"},
        {"UTF-16 frame size 1", Frame("TIT2", Bytes{1}), kId3Title, u""},
        {"UTF-16 frame size 2", Frame("TIT2", Bytes{1, 0xFF}), kId3Title, u""},
        {"UTF-16 frame size 3", Frame("TIT2", Bytes{1, 0xFF, 0xFE}), kId3Title, u""},
        {"UTF-16 odd byte count after the mark", Frame("TIT2", Bytes{1, 0xFF, 0xFE, 0x41, 0, 0x42}),
         kId3Title, u""},
        {"WXXX with an empty description: the URL",
         NarrowFrame("WXXX", Cat({Zero(), Str("http://a.b/")})), kId3Url, u"http://a.b/"},
        {"WXXX with a description: the description",
         NarrowFrame("WXXX", Cat({Str("home"), Zero(), Str("http://a.b/")})), kId3Url, u"home"},
        {"WXXX in UTF-16 with an empty description",
         Frame("WXXX", Cat({Bytes{1}, BomLe(), Zero(2), Str("http://a.b/")})), kId3Url, u""},
    };
    for (const Case &c : cases) {
        Parsed p(c.frame);
        EXPECT_EQ(p.rc, AACRDR_OK) << c.what;
        EXPECT_EQ(p.Text(c.slot), ShowUnits(c.expected)) << c.what;
    }
}

// The two encodings differ when nothing follows the description: with encoding 0 the slot stays
// null, with encoding 1 it holds the description. With encoding 0 leading zeros go first, so four
// zeros, "Text" and a zero leave "Text" as the description and no comment after it.
TEST(TagParse, CommentFrames) {
    struct Case {
        const char *what;
        Bytes data;  // after the encoding byte
        // Kept apart from the data so that a row shows only what follows it; the frame is put
        // together in the loop.
        uint8_t encoding;
        const char16_t *expected;
    } cases[] = {
        {"language, empty description, text", Cat({Str("eng"), Zero(), Str("Hi")}), 0, u"Hi"},
        {"nothing after the zero byte: null", Cat({Str("engdesc"), Zero()}), 0, nullptr},
        {"no zero byte: the whole string", Str("engdesc"), 0, u"engdesc"},
        {"leading zeros dropped, last byte zero: null", Cat({Zero(4), Str("Text"), Zero()}), 0,
         nullptr},
        {"leading zeros dropped, no zero left", Cat({Zero(4), Str("Text")}), 0, u"Text"},
        {"text shorter than the description", Cat({Str("englong description"), Zero(), Str("Hi")}),
         0, u"Hi"},
        {"text up to its own zero byte", Cat({Str("eng"), Zero(), Str("Hi"), Zero(), Str("x")}), 0,
         u"Hi"},
        {"code page 936 text", Cat({Str("chi"), Zero(), Bytes{0xC1, 0xF7, 0xD0, 0xD0}}), 0,
         u"\x6D41\x884C"},
        {"UTF-16 after a language code",
         Cat({Str("eng"), BomLe(), Units(u"d", true), Zero(2), Units(u"Text", true)}), 1, u"Text"},
        {"UTF-16 as taggers write it: language, marked description, marked text",
         Cat({Str("eng"), BomLe(), Units(u"desc", true), Zero(2), BomBe(), Units(u"Text", false),
              Zero(2)}),
         1, u"Text"},
        {"UTF-16 language code and an empty description",
         Cat({Str("eng"), BomLe(), Zero(2), BomLe(), Units(u"Hi", true)}), 1, u"Hi"},
        {"UTF-16 language code only", Str("eng"), 1, u""},
        {"UTF-16 description then text",
         Cat({BomLe(), Units(u"desc", true), Zero(2), Units(u"Text", true)}), 1, u"Text"},
        {"UTF-16 big-endian description then text",
         Cat({BomBe(), Units(u"desc", false), Zero(2), Units(u"Text", false)}), 1, u"Text"},
        {"UTF-16 nothing after the zero unit", Cat({BomLe(), Units(u"desc", true), Zero(2)}), 1,
         u"desc"},
        {"UTF-16 no zero unit", Cat({BomLe(), Units(u"desc", true)}), 1, u"desc"},
        {"UTF-16 text shorter than the description, no zero unit after it",
         Cat({BomLe(), Units(u"description", true), Zero(2), Units(u"Te", true)}), 1, u"Te"},
        {"UTF-16 space inside the description",
         Cat({BomLe(), Units(u"my desc", true), Zero(2), Units(u"Text", true)}), 1, u"Text"},
    };
    for (const Case &c : cases) {
        // One record for each row, so no comment from an earlier row can stand in for a missing
        // one.
        Parsed p(Frame("COMM", Cat({Bytes{c.encoding}, c.data})));
        EXPECT_EQ(p.rc, AACRDR_OK) << c.what;
        EXPECT_EQ(p.Text(kId3Comment), ShowUnits(c.expected)) << c.what;
    }
}

namespace {

// The APIC data after the encoding byte: MIME type, zero, picture type, description, zero,
// picture data.
Bytes PictureData(const Bytes &mime, uint8_t type, const Bytes &description, const Bytes &data) {
    // Ends the description with a single zero byte. A UTF-16 description needs two, so those cases
    // add the other one themselves, either at the end of the description or as the first byte of
    // the data.
    return Cat({mime, Zero(), Bytes{type}, description, Zero(), data});
}

// The counter is an int so that the loop also ends for last = 0xFF; a uint8_t would wrap to 0 and
// never pass it.
Bytes Sequence(uint8_t first, uint8_t last) {
    Bytes out;
    for (int b = first; b <= last; ++b) {
        out.push_back(uint8_t(b));
    }
    return out;
}

}  // namespace

// The picture record: built only from a frame whose strings and data add up inside it.
TEST(TagParse, PictureFrames) {
    const Bytes jpeg = Str("image/jpeg");
    // A length kept in 16 bits would take this string for an empty one and compute wrong offsets.
    // The two rows that use it expect no picture at all.
    const Bytes longString(0x10000, 'a');  // 65536 bytes: 0 as a 16-bit count
    // The record is a little-endian length that counts itself, the MIME type, a zero, the picture
    // type and the data. For the first row that is 4 + 10 + 1 + 1 + 10 = 26, or 0x1A. The
    // description only has to be measured to find the data. Where a terminator or the type byte is
    // missing, or a leading zero or space has shifted the strings, the frame yields nothing, yet
    // the parse still succeeds.
    struct Case {
        const char *what;
        Bytes frameData;  // after the frame header, encoding byte included
        Bytes record;     // expected record; empty: no picture
    } cases[] = {
        {"jpeg with a description",
         Cat({Zero(), PictureData(jpeg, 3, Str("desc"), Sequence(1, 10))}),
         Cat({Bytes{0x1A, 0, 0, 0}, jpeg, Zero(), Bytes{3}, Sequence(1, 10)})},
        {"no description, no data", Cat({Zero(), PictureData(Str("image/png"), 0, {}, {})}),
         Cat({Bytes{15, 0, 0, 0}, Str("image/png"), Zero(), Bytes{0}})},
        {"data holding zero bytes",
         Cat({Zero(), PictureData(Str("x"), 4, Str("d"), Bytes{0, 0xFF, 0, 7})}),
         Cat({Bytes{11, 0, 0, 0}, Str("x"), Zero(), Bytes{4}, Bytes{0, 0xFF, 0, 7}})},
        {"UTF-16 description",
         Cat({Bytes{1},
              PictureData(jpeg, 3, Cat({BomLe(), Units(u"desc", true), Zero()}), Sequence(1, 10))}),
         Cat({Bytes{0x1A, 0, 0, 0}, jpeg, Zero(), Bytes{3}, Sequence(1, 10)})},
        {"UTF-16 empty description",
         Cat({Bytes{1}, PictureData(jpeg, 3, {}, Cat({Zero(), Bytes{9}}))}),
         Cat({Bytes{0x11, 0, 0, 0}, jpeg, Zero(), Bytes{3}, Bytes{9}})},
        {"UTF-16 description without its zero unit",
         Cat({Bytes{1}, jpeg, Zero(), Bytes{3}, BomLe(), Units(u"desc", true)}),
         {}},
        {"empty MIME type: its zero byte is dropped as a leading zero",
         Cat({Zero(), PictureData({}, 3, Str("desc"), Sequence(1, 10))}),
         {}},
        {"leading space in the MIME type",
         Cat({Zero(), PictureData(Str(" x"), 3, {}, {1, 2})}),
         {}},
        {"MIME type without its zero byte", Cat({Zero(), jpeg}), {}},
        {"no picture-type byte", Cat({Zero(), jpeg, Zero()}), {}},
        {"description without its zero byte",
         Cat({Zero(), jpeg, Zero(), Bytes{3}, Str("desc")}),
         {}},
        {"description of 65536 bytes",
         Cat({Zero(), PictureData(jpeg, 3, longString, Sequence(1, 10))}),
         {}},
        {"MIME type of 65536 bytes",
         Cat({Zero(), PictureData(longString, 3, Str("desc"), Sequence(1, 10))}),
         {}},
    };
    for (const Case &c : cases) {
        testheap::Scope heap;
        {
            Parsed p(Frame("APIC", c.frameData));
            EXPECT_EQ(p.rc, AACRDR_OK) << c.what;
            // An empty expected record stands for a null pointer, not for a picture of length
            // zero.
            if (c.record.empty()) {
                EXPECT_EQ(p.tag.picture, nullptr) << c.what;
            } else {
                ASSERT_NE(p.tag.picture, nullptr) << c.what;
                EXPECT_EQ(Bytes(p.tag.picture, p.tag.picture + c.record.size()), c.record)
                    << c.what;
                // Built in the body's own block: one block holds the picture.
                EXPECT_EQ(testheap::Attempts(), 1) << c.what;
                EXPECT_EQ(testheap::Live(), 1) << c.what;
            }
            // A picture frame, usable or not, must leave the text slots alone.
            EXPECT_TRUE(p.Text(kId3Title) == "null") << c.what;
        }
        // Holds for the rejected frames as well, where the body block has no picture to carry and
        // must have been freed by the parser.
        EXPECT_EQ(testheap::Live(), 0) << c.what;
    }
}

TEST(TagParse, FrameWalk) {
    const Bytes artist = NarrowFrame("TPE1", Str("Artist"));
    // Rows fall into two groups. A frame that cannot be read (compressed, encrypted, unknown ID or
    // encoding, size 0) is stepped over by its size and the walk goes on. A zero ID byte or a size
    // that does not fit ends the walk, keeping what was stored before. The size 0xFFFFFFFA plus
    // the 10 header bytes is 4 in 32 bits, so a check on that sum alone would let it through.
    struct Case {
        const char *what;
        Bytes body;
        const char16_t *title, *artist;
    } cases[] = {
        {"two frames", Cat({kTitleFrame, artist}), u"Title", u"Artist"},
        {"the second of two TIT2 frames decides",
         Cat({kTitleFrame, NarrowFrame("TIT2", Str("Second"))}), u"Second", nullptr},
        {"a later empty TIT2 still replaces", Cat({kTitleFrame, NarrowFrame("TIT2", Str(" "))}),
         u"", nullptr},
        {"grouping bit: read", Cat({Frame("TIT2", Cat({Zero(), Str("G")}), 0, 0x20), artist}), u"G",
         u"Artist"},
        {"status flags: not looked at", Frame("TIT2", Cat({Zero(), Str("S")}), 0xFF, 0), u"S",
         nullptr},
        {"compressed: passed over", Cat({Frame("TIT2", Cat({Zero(), Str("C")}), 0, 0x80), artist}),
         nullptr, u"Artist"},
        {"encrypted: passed over", Cat({Frame("TIT2", Cat({Zero(), Str("E")}), 0, 0x40), artist}),
         nullptr, u"Artist"},
        {"undefined format bit: passed over", Frame("TIT2", Cat({Zero(), Str("U")}), 0, 0x01),
         nullptr, nullptr},
        {"encodings 2 and 3 passed over, the earlier value stays",
         Cat({kTitleFrame, Frame("TIT2", Cat({Bytes{2}, Str("xx")})),
              Frame("TIT2", Cat({Bytes{3}, Str("yy")}))}),
         u"Title", nullptr},
        {"unknown ID passed over by its size",
         Cat({NarrowFrame("TXXX", Str("TIT2 inside")), artist}), nullptr, u"Artist"},
        {"ID matching in three bytes only", NarrowFrame("TIT3", Str("sub")), nullptr, nullptr},
        {"size 0 passed over", Cat({Frame("TIT2", {}), artist}), nullptr, u"Artist"},
        {"size past the end ends the walk", Cat({kTitleFrame, FrameHeader("TPE1", 100), Zero(50)}),
         u"Title", nullptr},
        {"size that wraps ends the walk",
         Cat({kTitleFrame, FrameHeader("TPE1", 0xFFFFFFFA), Zero(50)}), u"Title", nullptr},
        {"size reaching one byte past the end",
         Cat({kTitleFrame, Bytes(artist.begin(), artist.end() - 1)}), u"Title", nullptr},
        {"a frame ending exactly at the end", Cat({kTitleFrame, artist}), u"Title", u"Artist"},
        {"padding ends the walk", Cat({kTitleFrame, Zero(20), artist}), u"Title", nullptr},
        {"first ID byte zero ends the walk", Cat({Frame("\0IT2", Str("xyz")), artist}), nullptr,
         nullptr},
        {"UTF-16 frame of size 1 as the body's last byte", Cat({artist, Frame("TIT2", {1})}), u"",
         u"Artist"},
        {"UTF-16 frame of size 2 as the body's last bytes", Cat({artist, Frame("TIT2", {1, 0xFF})}),
         u"", u"Artist"},
    };
    for (const Case &c : cases) {
        testheap::Scope heap;
        {
            Parsed p(c.body);
            EXPECT_EQ(p.rc, AACRDR_OK) << c.what;
            EXPECT_EQ(p.Text(kId3Title), ShowUnits(c.title)) << c.what;
            EXPECT_EQ(p.Text(kId3Artist), ShowUnits(c.artist)) << c.what;
            // A replaced block is freed: only the slots that are set hold memory.
            long set = 0;
            for (const uint16_t *slot : p.tag.text) {
                set += slot != nullptr;
            }
            // No row has a picture, so the strings are the only blocks allowed: the body must be
            // gone as well as any title replaced by a later frame.
            EXPECT_EQ(testheap::Live(), set) << c.what;
        }
        EXPECT_EQ(testheap::Live(), 0) << c.what;
    }
}

// The header's size is the body size, but a caller's smaller buffer is never read past.
TEST(TagParse, HeaderSizeLargerThanTheBuffer) {
    // The full body, from which the next line takes the last two bytes. The header claims 100
    // bytes more than the full length, so the artist frame fits by the header's size but not by
    // the buffer's.
    const Bytes body = Cat({kTitleFrame, NarrowFrame("TPE1", Str("Artist"))});
    Parsed p(Bytes(body.begin(), body.end() - 2), 0, uint32_t(body.size() + 100));
    EXPECT_EQ(p.rc, AACRDR_OK);
    EXPECT_EQ(p.Text(kId3Title), ShowUnits(u"Title"));
    // The cut frame is left out whole and not stored shortened.
    EXPECT_EQ(p.Text(kId3Artist), "null");
}

// Each allocation of a parse fails in turn: the call stops there with AACRDR_ERR_NOMEM, what
// was stored before stays, and the slot being filled is null, both when its decoding block and
// when its string's block cannot be had (never the frame's bytes unconverted); nothing after is
// read. The unsynchronisation is undone in place and the picture built in the body's block.
TEST(TagParse, EachAllocationFailure) {
    // The 0xFF bytes in the artist and the picture give Unsynchronise something to do, so the
    // parse has to decode the body before the walk. That decoding takes no allocation, or the
    // numbering below would shift.
    const Bytes body = Unsynchronise(Cat({
        NarrowFrame("TIT2", Str("Narrow")),                                  // decoding, string
        WideFrame("TPE1", u"Wide\xFF\xFF"),                                  // decoding, string
        Frame("APIC", Cat({Zero(), PictureData(Str("p"), 3, {}, {0xFF})})),  // none
        NarrowFrame("TALB", Str("Album")),                                   // decoding, string
    }));
    // Allocations in order: 1 and 2 TIT2, 3 and 4 TPE1, 5 and 6 TALB.
    struct State {
        // Narrow strings are enough here because no character goes above 0xFF; the lambda below
        // widens them for comparison.
        const char *title, *artist, *album;
        bool picture;
    };
    // Entry k - 1 is the record when allocation k fails. Each text frame allocates twice, so
    // entries come in pairs: failing at 3 or 4 leaves the title alone. The picture allocates
    // nothing, so it is already there when TALB fails at 5 or 6.
    const State states[] = {
        {nullptr, nullptr, nullptr, false},        {nullptr, nullptr, nullptr, false},
        {"Narrow", nullptr, nullptr, false},       {"Narrow", nullptr, nullptr, false},
        {"Narrow", "Wide\xFF\xFF", nullptr, true}, {"Narrow", "Wide\xFF\xFF", nullptr, true},
        {"Narrow", "Wide\xFF\xFF", "Album", true},  // no failure
    };
    auto expect = [](const char *s) -> std::string {
        if (s == nullptr) {
            return "null";
        }
        std::u16string units;
        // Going through unsigned char keeps 0xFF as the unit 0x00FF; a signed char would be
        // extended to 0xFFFF.
        for (unsigned char ch : std::string(s)) {
            units.push_back(ch);
        }
        return ShowUnits(units.c_str());
    };
    // Has no upper bound of its own. It ends at the first k that is larger than the number of
    // allocations the parse makes, which is the run without a failure.
    for (long k = 1;; ++k) {
        testheap::Scope heap;
        // Declared outside the inner block because both are needed after the record has been
        // destroyed and the leak check made.
        int32_t rc;
        long attempts;
        {
            Parsed p(body, 0x80, uint32_t(body.size()), k);
            rc = p.rc;
            attempts = testheap::Attempts() - 1;  // after the body block
            // The index is clamped, so if the parser came to allocate more often than the table
            // expects, the test would fail on its values and not read past the array.
            const State &want = states[std::min<size_t>(k, std::size(states)) - 1];
            EXPECT_EQ(p.Text(kId3Title), expect(want.title)) << k;
            EXPECT_EQ(p.Text(kId3Artist), expect(want.artist)) << k;
            EXPECT_EQ(p.Text(kId3Album), expect(want.album)) << k;
            EXPECT_EQ(p.tag.picture != nullptr, want.picture) << k;
        }
        // An aborted parse must also free the body and any half-finished decoding block, not just
        // what the record holds.
        EXPECT_EQ(testheap::Live(), 0) << k;
        // A failing parse stops at attempt k, so fewer attempts mean that the failure never
        // happened. With six allocations this is reached at k = 7, and comparing k with the table
        // size pins that number.
        if (attempts < k) {
            EXPECT_EQ(rc, AACRDR_OK);
            EXPECT_EQ(k, long(std::size(states)));
            break;
        }
        EXPECT_EQ(rc, AACRDR_ERR_NOMEM) << k;
    }
}

// The result is the smaller of the limit and the position of the first zero unit. A limit of 10 is
// larger than the five-unit array, but the zero at index 3 stops the scan before the end.
TEST(TagParse, WideLength) {
    const uint16_t units[] = {'a', 'b', 'c', 0, 'd'};
    EXPECT_EQ(Id3WideLength(nullptr, 10), 0u);
    EXPECT_EQ(Id3WideLength(units, 10), 3u);
    EXPECT_EQ(Id3WideLength(units, 2), 2u);
    EXPECT_EQ(Id3WideLength(units, 0), 0u);
}

namespace {

// A body of one version parsed into a fresh record.
struct ParsedVersion : Parsed {
    // Takes the version first, since that is what these tests vary, and never arms a failure; the
    // version-4 failure test uses Parsed directly for that reason.
    ParsedVersion(uint8_t version, const Bytes &body, uint8_t flags = 0)
        : Parsed(body, flags, uint32_t(body.size()), 0, version) {}
};

}  // namespace

// Version-4 frames: every encoding, several values, the frame flags, the extended header.
TEST(TagParse, Version4Frames) {
    // Used for the extended-header row: there the size 6 includes its own four bytes, so this
    // frame starts at offset 6. The same number in a version-3 tag would put it at 10.
    const Bytes title = Frame24("TIT2", Cat({Bytes{3}, Utf8("Title")}));
    // Several rules differ from version 3. All values of a text frame are kept and joined with ";
    // ", leaving out empty ones. WXXX yields the address after its description, not the first
    // string. The group byte and the four-byte data length are stepped over when their flag is
    // set. In the unsynchronised rows 01 FF 00 FE 41 00 becomes 01 FF FE 41 00, a little-endian
    // "A". Of the broken UTF-8, a lead byte without its continuation gives one U+FFFD, and the
    // cut-off pair E6 A0 gives two.
    struct Case {
        const char *what;
        uint8_t flags;
        Bytes body;
        int slot;
        const char16_t *expected;
    } cases[] = {
        {"UTF-8", 0, Frame24("TIT2", Cat({Bytes{3}, Utf8("Caf\xC3\xA9 \xE6\xA0\x87")})), kId3Title,
         u"Café 标"},
        {"UTF-8 outside the BMP: a surrogate pair", 0,
         Frame24("TIT2", Cat({Bytes{3}, Utf8("\xF0\x9D\x9F\x99")})), kId3Title, u"𝟙"},
        {"UTF-8 broken sequences give U+FFFD", 0,
         Frame24("TIT2", Cat({Bytes{3}, Bytes{'A', 0xC3, 'B', 0xE6, 0xA0}})), kId3Title,
         u"A\xFFFD"
         u"B\xFFFD\xFFFD"},
        {"UTF-16 with a mark per value, values joined", 0,
         Frame24("TPE1", Cat({Bytes{1}, BomLe(), Units(u"One", true), Zero(2), BomBe(),
                              Units(u"Two", false), Zero(2)})),
         kId3Artist, u"One; Two"},
        {"UTF-16 big-endian without a mark", 0,
         Frame24("TALB", Cat({Bytes{2}, Units(u"Big", false)})), kId3Album, u"Big"},
        {"Latin-1 values, empty ones left out", 0,
         Frame24("TPE1", Cat({Zero(), Str("A"), Zero(), Zero(), Str("B"), Zero()})), kId3Artist,
         u"A; B"},
        {"encoding 0 outside the GB2312 range: Latin-1", 0,
         Frame24("TIT2", Cat({Zero(), Bytes{'C', 'a', 'f', 0xE9}})), kId3Title, u"Café"},
        {"encoding 0 in the GB2312 range: code page 936", 0,
         Frame24("TIT2", Cat({Zero(), Bytes{0xC1, 0xF7, 0xD0, 0xD0}})), kId3Title, u"流行"},
        {"encoding 4: passed over", 0, Frame24("TIT2", Cat({Bytes{4}, Str("x")})), kId3Title,
         nullptr},
        {"COMM: language, description, text", 0,
         Frame24("COMM", Cat({Bytes{3}, Str("eng"), Str("desc"), Zero(), Utf8("Text")})),
         kId3Comment, u"Text"},
        {"COMM without a description is preferred", 0,
         Cat({Frame24("COMM", Cat({Bytes{0}, Str("eng"), Zero(), Str("Plain")})),
              Frame24("COMM", Cat({Bytes{0}, Str("eng"), Str("iTunNORM"), Zero(), Str("0 0")}))}),
         kId3Comment, u"Plain"},
        {"COMM in UTF-16: an empty marked description", 0,
         Frame24("COMM",
                 Cat({Bytes{1}, Str("eng"), BomLe(), Zero(2), BomLe(), Units(u"Wide", true)})),
         kId3Comment, u"Wide"},
        {"WXXX gives the URL after its description", 0,
         Frame24("WXXX", Cat({Bytes{3}, Str("home"), Zero(), Str("http://a.b/")})), kId3Url,
         u"http://a.b/"},
        {"grouping: the group byte is stepped over", 0,
         Frame24("TIT2", Cat({Bytes{9, 3}, Str("Grouped")}), 0x40), kId3Title, u"Grouped"},
        {"data length indicator stepped over", 0,
         Frame24("TIT2", Cat({Synchsafe(4), Bytes{3}, Str("DLI")}), 0x01), kId3Title, u"DLI"},
        {"frame unsynchronisation", 0,
         Frame24("TIT2", Cat({Bytes{1, 0xFF, 0x00, 0xFE, 0x41, 0x00}}), 0x02), kId3Title, u"A"},
        {"tag unsynchronisation applies to every frame", 0x80,
         Frame24("TIT2", Cat({Bytes{1, 0xFF, 0x00, 0xFE, 0x41, 0x00}})), kId3Title, u"A"},
        {"compressed: passed over", 0, Frame24("TIT2", Cat({Bytes{3}, Str("x")}), 0x08), kId3Title,
         nullptr},
        {"encrypted: passed over", 0, Frame24("TIT2", Cat({Bytes{3}, Str("x")}), 0x04), kId3Title,
         nullptr},
        {"extended header: its size counts itself", 0x40, Cat({Synchsafe(6), Bytes{1, 0}, title}),
         kId3Title, u"Title"},
        {"size past the end ends the walk", 0,
         Cat({Bytes{'T', 'I', 'T', '2'}, Synchsafe(100), Bytes{0, 0, 3, 'x'}}), kId3Title, nullptr},
    };
    for (const Case &c : cases) {
        testheap::Scope heap;
        {
            // The slot is compared by name for each row, since these cases spread over title,
            // artist, album, comment and address.
            ParsedVersion p(4, c.body, c.flags);
            EXPECT_EQ(p.rc, AACRDR_OK) << c.what;
            EXPECT_EQ(p.Text(c.slot), ShowUnits(c.expected)) << c.what;
        }
        EXPECT_EQ(testheap::Live(), 0) << c.what;
    }
}

// Version-4 frame sizes: synchsafe, or plain 32-bit when only those add up.
TEST(TagParse, Version4FrameSizes) {
    // Long enough for the two size formats to differ. 200 is C8 as a plain byte, with the top bit
    // that a synchsafe byte never has, and 01 48 as synchsafe, since 128 + 72 = 200. Below 128
    // both formats look the same.
    const Bytes longText = Cat({Bytes{3}, Bytes(199, 'a')});  // 200 bytes: 0x00C8 vs 01 48
    // Frame is the builder used for version-3 tags and writes plain sizes; parsed as version 4,
    // its frames imitate a tag whose writer ignored the synchsafe rule.
    auto plainFrame = [](const char *id, const Bytes &data) { return Frame(id, data); };
    const Bytes artist = Cat({Bytes{3}, Str("Artist")});
    // The choice depends on which reading leads from frame to frame through the body, with padding
    // accepted at the end. In the last row the four stray bytes break both readings, so the
    // synchsafe one is used: the title before the stray bytes is still found, the artist after
    // them is not.
    struct Case {
        const char *what;
        Bytes body;
        const char16_t *artist;
    } cases[] = {
        {"synchsafe", Cat({Frame24("TIT2", longText), Frame24("TPE1", artist)}), u"Artist"},
        {"plain 32-bit sizes", Cat({plainFrame("TIT2", longText), plainFrame("TPE1", artist)}),
         u"Artist"},
        {"plain sizes followed by padding",
         Cat({plainFrame("TIT2", longText), plainFrame("TPE1", artist), Zero(30)}), u"Artist"},
        {"neither adds up: synchsafe",
         Cat({Frame24("TIT2", longText), Str("junk"), Frame24("TPE1", artist)}), nullptr},
    };
    for (const Case &c : cases) {
        ParsedVersion p(4, c.body);
        EXPECT_EQ(p.rc, AACRDR_OK) << c.what;
        // Expected in each row, because a wrongly chosen size format would already cut or lose
        // this first frame.
        EXPECT_EQ(p.Text(kId3Title), ShowUnits(std::u16string(199, u'a').c_str())) << c.what;
        EXPECT_EQ(p.Text(kId3Artist), ShowUnits(c.artist)) << c.what;
    }
}

// Version-2 frames: three-letter IDs and sizes, the picture's image format as a MIME type.
TEST(TagParse, Version2Frames) {
    // Frames here have a six-byte header. In the row with four frames only TOA is compared, which
    // still shows that the three before it were stepped over correctly. The size 5 of the
    // unsynchronised row counts decoded bytes, as in version 3, although six are stored. A
    // version-3 frame ID is not matched by its first three letters.
    struct Case {
        const char *what;
        uint8_t flags;
        Bytes body;
        int slot;
        const char16_t *expected;
    } cases[] = {
        {"TT2 Latin-1", 0, Frame22("TT2", Cat({Zero(), Bytes{'N', 0xE9}})), kId3Title, u"Né"},
        {"TP1 UTF-16", 0, Frame22("TP1", Cat({Bytes{1}, BomLe(), Units(u"Wide", true)})),
         kId3Artist, u"Wide"},
        {"TYE", 0, Frame22("TYE", Cat({Zero(), Str("1999")})), kId3Year, u"1999"},
        {"COM", 0, Frame22("COM", Cat({Zero(), Str("eng"), Str("d"), Zero(), Str("Note")})),
         kId3Comment, u"Note"},
        {"TCO genre reference", 0, Frame22("TCO", Cat({Zero(), Str("(17)")})), kId3Genre, u"Rock"},
        {"TRK TLE TCM TOA", 0,
         Cat({Frame22("TRK", Cat({Zero(), Str("3")})), Frame22("TLE", Cat({Zero(), Str("9")})),
              Frame22("TCM", Cat({Zero(), Str("C")})), Frame22("TOA", Cat({Zero(), Str("O")}))}),
         kId3OrigArtist, u"O"},
        {"WXX gives the URL", 0, Frame22("WXX", Cat({Zero(), Str("d"), Zero(), Str("http://x/")})),
         kId3Url, u"http://x/"},
        {"encoding 3 is not version 2's: passed over", 0, Frame22("TT2", Cat({Bytes{3}, Str("x")})),
         kId3Title, nullptr},
        {"version-3 frame IDs are not read", 0, NarrowFrame("TIT2", Str("x")), kId3Title, nullptr},
        {"unsynchronised tag: the size counts the bytes decoded", 0x80,
         Cat({Str("TT2"), Bytes{0, 0, 5}, Bytes{1, 0xFF, 0x00, 0xFE, 0x41, 0x00}}), kId3Title,
         u"A"},
    };
    for (const Case &c : cases) {
        ParsedVersion p(2, c.body, c.flags);
        EXPECT_EQ(p.rc, AACRDR_OK) << c.what;
        EXPECT_EQ(p.Text(c.slot), ShowUnits(c.expected)) << c.what;
    }
    // A compressed version-2 tag cannot be read: nothing is stored.
    ParsedVersion compressed(2, Frame22("TT2", Cat({Zero(), Str("x")})), 0x40);
    // The header bit 0x40 depends on the version: in versions 3 and 4 it announces an extended
    // header, here it makes the parser refuse the whole tag.
    EXPECT_EQ(compressed.rc, AACRDR_ERR_FAIL);
    EXPECT_TRUE(compressed.NothingStored());
}

// The picture of versions 2 and 4: the first front cover, else the first picture; the record
// is built in the body's block, or in its own when a longer MIME type does not fit there.
TEST(TagParse, PicturesOfVersions2And4) {
    const Bytes png = {0x89, 'P', 'N', 'G', 1, 2, 3};
    // The description must bring its own terminator, unlike with PictureData, so that one helper
    // serves both one-byte and two-byte encodings.
    auto apic = [](uint8_t encoding, const char *mime, uint8_t type, const Bytes &description,
                   const Bytes &data) {
        return Frame24("APIC",
                       Cat({Bytes{encoding}, Str(mime), Zero(), Bytes{type}, description, data}));
    };
    // The 6 stands for the four length bytes, the zero after the MIME type and the picture type.
    // For the PNG data that makes 9 + 7 + 6 = 22.
    auto record = [](const std::string &mime, uint8_t type, const Bytes &data) {
        return Cat({LittleEndian32(uint32_t(mime.size() + data.size() + 6)), Str(mime), Zero(),
                    Bytes{type}, data});
    };
    // Type 3 is the front cover: it wins over an earlier picture of another type, and the first of
    // two covers stays. Version 2 stores a three-letter format that grows into a MIME type. The
    // JPG frame takes 14 bytes and its record 10 + 2 + 6 = 18, so it needs a new block. The PNG
    // frame with its padding takes 28 bytes, enough for a record of 22.
    struct Case {
        const char *what;
        uint8_t version;
        Bytes body;
        Bytes expected;  // empty: no picture
    } cases[] = {
        {"v2.4 UTF-8 description", 4, apic(3, "image/png", 3, Cat({Str("d"), Zero()}), png),
         record("image/png", 3, png)},
        {"v2.4 UTF-16 description", 4,
         apic(1, "image/png", 3, Cat({BomLe(), Units(u"d", true), Zero(2)}), png),
         record("image/png", 3, png)},
        {"v2.4 front cover preferred", 4,
         Cat({apic(0, "image/gif", 0, Zero(), Bytes{1}), apic(0, "image/png", 3, Zero(), png),
              apic(0, "image/bmp", 3, Zero(), Bytes{2})}),
         record("image/png", 3, png)},
        {"v2.4 first picture without a front cover", 4,
         Cat({apic(0, "image/gif", 4, Zero(), Bytes{1}), apic(0, "image/png", 5, Zero(), png)}),
         record("image/gif", 4, Bytes{1})},
        {"v2.4 description without its terminator", 4, apic(1, "image/png", 3, BomLe(), {}), {}},
        {"v2.2 JPG as image/jpeg, in a block of its own", 2,
         Frame22("PIC", Cat({Zero(), Str("JPG"), Bytes{3}, Zero(), Bytes{0xFF, 0xD8}})),
         record("image/jpeg", 3, Bytes{0xFF, 0xD8})},
        {"v2.2 PNG as image/png, padding leaves room", 2,
         Cat({Frame22("PIC", Cat({Zero(), Str("PNG"), Bytes{3}, Str("d"), Zero(), png})), Zero(8)}),
         record("image/png", 3, png)},
        {"v2.2 linked picture", 2, Frame22("PIC", Cat({Zero(), Str("-->"), Bytes{3}, Zero()})), {}},
    };
    for (const Case &c : cases) {
        testheap::Scope heap;
        {
            ParsedVersion p(c.version, c.body);
            EXPECT_EQ(p.rc, AACRDR_OK) << c.what;
            if (c.expected.empty()) {
                EXPECT_EQ(p.tag.picture, nullptr) << c.what;
            } else {
                ASSERT_NE(p.tag.picture, nullptr) << c.what;
                EXPECT_EQ(Bytes(p.tag.picture, p.tag.picture + c.expected.size()), c.expected)
                    << c.what;
            }
        }
        // Covers both ways of building the record, so a body block left over after the record
        // moved to its own block would show here.
        EXPECT_EQ(testheap::Live(), 0) << c.what;
    }
}

// Genre references and the year of a timestamp, in every version.
TEST(TagParse, GenreAndYear) {
    // The two helpers differ in encoding as well as in frame format: version 3 uses encoding 0,
    // version 4 uses UTF-8, so the same rules are tried on text from both decoders.
    auto text3 = [](const char *id, const Bytes &text) { return NarrowFrame(id, text); };
    auto text4 = [](const char *id, const Bytes &text) {
        return Frame24(id, Cat({Bytes{3}, text}));
    };
    // A number counts as a genre only if it stands alone or in parentheses, and is in the known
    // range: 191 is resolved, "(192)" and "1990s" stay as text. Text after a reference becomes a
    // second value. "((" stands for one literal parenthesis, so "((Live))" gives "(Live))". For
    // the year, TYER wins over TDRC in either order, and a timestamp is cut to its first four
    // digits; text that is no timestamp is kept whole.
    struct Case {
        const char *what;
        uint8_t version;
        Bytes body;
        int slot;
        const char16_t *expected;
    } cases[] = {
        {"v2.3 (13)", 3, text3("TCON", Str("(13)")), kId3Genre, u"Pop"},
        {"v2.3 13", 3, text3("TCON", Str("13")), kId3Genre, u"Pop"},
        {"v2.3 reference and refinement", 3, text3("TCON", Str("(4)Eurodisco")), kId3Genre,
         u"Disco; Eurodisco"},
        {"v2.3 remix and cover", 3, text3("TCON", Str("(RX)(CR)")), kId3Genre, u"Remix; Cover"},
        {"v2.3 extended index", 3, text3("TCON", Str("(191)")), kId3Genre, u"Psybient"},
        {"v2.3 index beyond the list kept", 3, text3("TCON", Str("(192)")), kId3Genre, u"(192)"},
        {"v2.3 a name kept", 3, text3("TCON", Str("Jazz")), kId3Genre, u"Jazz"},
        {"v2.3 \"((\" escapes a leading parenthesis", 3, text3("TCON", Str("((Live))")), kId3Genre,
         u"(Live))"},
        {"v2.3 refinement that starts with a parenthesis", 3, text3("TCON", Str("(17)((x)")),
         kId3Genre, u"Rock; (x)"},
        {"v2.3 a number in words kept", 3, text3("TCON", Str("1990s")), kId3Genre, u"1990s"},
        {"v2.3 UTF-16 reference", 3, WideFrame("TCON", u"(8)"), kId3Genre, u"Jazz"},
        {"v2.4 values each resolved", 4, text4("TCON", Cat({Str("Rock"), Zero(), Str("13")})),
         kId3Genre, u"Rock; Pop"},
        {"v2.3 TDRC without TYER", 3, text3("TDRC", Str("2019-03-02T10:00")), kId3Year, u"2019"},
        {"v2.3 TYER before TDRC", 3, Cat({text3("TYER", Str("1999")), text3("TDRC", Str("2019"))}),
         kId3Year, u"1999"},
        {"v2.3 TDRC before TYER", 3, Cat({text3("TDRC", Str("2019")), text3("TYER", Str("1999"))}),
         kId3Year, u"1999"},
        {"v2.4 TDRC", 4, text4("TDRC", Str("2023-07-14")), kId3Year, u"2023"},
        {"v2.4 TDRC of a year only", 4, text4("TDRC", Str("2023")), kId3Year, u"2023"},
        {"v2.4 TDRC that is no timestamp kept", 4, text4("TDRC", Str("circa 1900")), kId3Year,
         u"circa 1900"},
    };
    for (const Case &c : cases) {
        testheap::Scope heap;
        {
            ParsedVersion p(c.version, c.body);
            EXPECT_EQ(p.rc, AACRDR_OK) << c.what;
            EXPECT_EQ(p.Text(c.slot), ShowUnits(c.expected)) << c.what;
        }
        EXPECT_EQ(testheap::Live(), 0) << c.what;
    }
}

// Each allocation of a version-4 parse fails in turn: the slot being filled is null (its
// decoding block, or its string block), what came before stays.
TEST(TagParse, Version4EachAllocationFailure) {
    // Two frames of different encodings, so both ways of decoding meet a failure.
    const Bytes body = Cat({Frame24("TIT2", Cat({Bytes{3}, Str("One")})),
                            Frame24("TPE1", Cat({Bytes{0}, Str("Two")}))});
    // Allocations: 1 TIT2's decoding, 2 its string, 3 TPE1's decoding, 4 its string.
    const char16_t *const titles[] = {nullptr, nullptr, u"One", u"One", u"One"};
    // Read with index k - 1, like the titles. The artist appears only in the last entry, because
    // both of its allocations, 3 and 4, have to succeed.
    const char16_t *const artists[] = {nullptr, nullptr, nullptr, nullptr, u"Two"};
    // The bound is fixed: four allocations that fail in turn and a fifth run in which nothing
    // fails, which also confirms that there is no fifth allocation.
    for (long k = 1; k <= 5; ++k) {
        testheap::Scope heap;
        {
            Parsed p(body, 0, uint32_t(body.size()), k, 4);
            EXPECT_EQ(p.rc, k < 5 ? AACRDR_ERR_NOMEM : AACRDR_OK) << k;
            EXPECT_EQ(p.Text(kId3Title), ShowUnits(titles[k - 1])) << k;
            EXPECT_EQ(p.Text(kId3Artist), ShowUnits(artists[k - 1])) << k;
        }
        // The title stored before a failure is released with the record; the body and any
        // unfinished block must have been freed by the parser.
        EXPECT_EQ(testheap::Live(), 0) << k;
    }
}
