// The ID3v2 frame parsers: versions 2, 3 and 4 share the frame walk, the slots and the picture
// record; each version has its own frame table and frame layout.
#include "tags/id3_parse.h"
#include "tags/id3v2_header.h"

#include <cstddef>
#include <cstring>

#include "platform/codepage.h"
#include "platform/heap.h"
#include "tags/tag_picture.h"
#include "tags/tag_text.h"

namespace {

constexpr uint8_t kTagUnsynchronised = 0x80;
constexpr uint8_t kTagExtendedHeader = 0x40;
constexpr uint8_t kV23TagFlagsNotRead = 0x3F;  // experimental, undefined
constexpr uint8_t kV22TagCompressed = 0x40;
// Version 3: compression, encryption and the undefined bits; the grouping bit 0x20 is not
// looked at.
constexpr uint8_t kV23FrameFormatNotRead = 0xDF;
// Version 4 format flags.
constexpr uint8_t kV24FrameGrouping = 0x40;
constexpr uint8_t kV24FrameNotRead = 0x0C;  // compression, encryption
constexpr uint8_t kV24FrameUnsynchronised = 0x02;
constexpr uint8_t kV24FrameDataLength = 0x01;
constexpr uint32_t kExtendedHeaderCountSize = 4;
constexpr uint32_t kMaxPictureStringLength = 0xFFFF;  // MIME type and description: 16-bit counts
constexpr uint8_t kFrontCover = 3;

enum class Encoding { kNarrow, kWide };
enum class Procedure { kText, kComment, kUrl, kPicture };

// Which frames fill the year slot: the year frame, or a timestamp that gives it only when the
// tag has no year frame.
enum class Year { kNone, kPrimary, kFallback };

// Where a frame ID is stored and how its data are read.
struct FrameKind {
    char id[4];  // three characters and a zero for version 2
    Procedure procedure;
    int slot;          // text slot; unused for the picture
    uint32_t options;  // TagValueOptions applied to the stored text
    Year year;
};

// Versions 3 and 4 share their frame IDs; version 3 reads WXXX by the text procedure.
constexpr FrameKind kV2xKinds[] = {
    {{'T', 'I', 'T', '2'}, Procedure::kText, kId3Title, 0, Year::kNone},
    {{'T', 'P', 'E', '1'}, Procedure::kText, kId3Artist, 0, Year::kNone},
    {{'T', 'A', 'L', 'B'}, Procedure::kText, kId3Album, 0, Year::kNone},
    {{'T', 'Y', 'E', 'R'}, Procedure::kText, kId3Year, 0, Year::kPrimary},
    {{'T', 'D', 'R', 'C'}, Procedure::kText, kId3Year, kTagYear, Year::kFallback},
    {{'C', 'O', 'M', 'M'}, Procedure::kComment, kId3Comment, 0, Year::kNone},
    {{'T', 'C', 'O', 'N'}, Procedure::kText, kId3Genre, kTagGenre, Year::kNone},
    {{'T', 'R', 'C', 'K'}, Procedure::kText, kId3Track, 0, Year::kNone},
    {{'T', 'L', 'E', 'N'}, Procedure::kText, kId3Length, 0, Year::kNone},
    {{'T', 'C', 'O', 'M'}, Procedure::kText, kId3Composer, 0, Year::kNone},
    {{'T', 'O', 'P', 'E'}, Procedure::kText, kId3OrigArtist, 0, Year::kNone},
    {{'W', 'X', 'X', 'X'}, Procedure::kUrl, kId3Url, 0, Year::kNone},
    {{'A', 'P', 'I', 'C'}, Procedure::kPicture, 0, 0, Year::kNone},
};

constexpr FrameKind kV22Kinds[] = {
    {"TT2", Procedure::kText, kId3Title, 0, Year::kNone},
    {"TP1", Procedure::kText, kId3Artist, 0, Year::kNone},
    {"TAL", Procedure::kText, kId3Album, 0, Year::kNone},
    {"TYE", Procedure::kText, kId3Year, 0, Year::kPrimary},
    {"COM", Procedure::kComment, kId3Comment, 0, Year::kNone},
    {"TCO", Procedure::kText, kId3Genre, kTagGenre, Year::kNone},
    {"TRK", Procedure::kText, kId3Track, 0, Year::kNone},
    {"TLE", Procedure::kText, kId3Length, 0, Year::kNone},
    {"TCM", Procedure::kText, kId3Composer, 0, Year::kNone},
    {"TOA", Procedure::kText, kId3OrigArtist, 0, Year::kNone},
    {"WXX", Procedure::kUrl, kId3Url, 0, Year::kNone},
    {"PIC", Procedure::kPicture, 0, 0, Year::kNone},
};

// The frame layout of one version.
struct Layout {
    uint8_t version;
    uint32_t idLength;
    uint32_t headerSize;
    const FrameKind *kinds;
    std::size_t kindCount;
    uint8_t maxEncoding;
};

constexpr Layout kV22 = {2, 3, 6, kV22Kinds, sizeof kV22Kinds / sizeof kV22Kinds[0], 1};
constexpr Layout kV23 = {3, 4, 10, kV2xKinds, sizeof kV2xKinds / sizeof kV2xKinds[0], 1};
constexpr Layout kV24 = {4, 4, 10, kV2xKinds, sizeof kV2xKinds / sizeof kV2xKinds[0], 3};

// What one parse call carries from frame to frame.
struct ParseState {
    Id3v2Tag *tag;
    PictureSpan picture;
    bool primaryYear;   // the year slot came from the year frame
    bool plainComment;  // the comment slot came from a comment without a description
};

// The data of one frame after its encoding byte, as the version-3 procedures read them.
struct FrameData {
    const uint8_t *bytes;  // first byte after the encoding byte and any byte-order mark
    uint32_t count;        // bytes at `bytes` that belong to the frame
    uint32_t frameSize;    // the frame's size as its header gives it
    Encoding encoding;
    bool littleEndian;  // encoding 1: FF FE byte-order mark
};

uint32_t BigEndian32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Whether the two bytes at `p` are a UTF-16 byte-order mark.
bool IsByteOrderMark(const uint8_t *p) {
    return (p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF);
}

// Bytes before the first zero unit of a UTF-16 string (units counted from `p`), or `count`
// when none ends within the count.
uint32_t WideByteLength(const uint8_t *p, uint32_t count) {
    uint32_t n = 0;
    while (n + 1 < count && (p[n] != 0 || p[n + 1] != 0)) {
        n += 2;
    }
    return n + 1 < count ? n : count;
}

// Length of the byte string at `p`: the bytes before its zero byte, or `count` when none of
// the `count` bytes is zero.
uint32_t BoundedLength(const uint8_t *p, uint32_t count) {
    uint32_t n = 0;
    while (n < count && p[n] != 0) {
        ++n;
    }
    return n;
}

// Copies a byte string of the frame data into `dst`, stopping before the first zero byte or
// after `count` bytes. Returns the bytes copied.
uint32_t CopyNarrowString(uint8_t *dst, const uint8_t *src, uint32_t count) {
    const uint32_t n = BoundedLength(src, count);
    std::memcpy(dst, src, n);
    return n;
}

// Decodes a UTF-16 string of the frame data (two bytes per unit, in the frame's byte order)
// into `dst` from its start, until a stored unit is 0 or the `count` bytes are used up (an odd
// last byte is left over). `dst` holds more than count / 2 units and is zero past the string.
void DecodeWideString(uint16_t *dst, const uint8_t *src, uint32_t count, bool littleEndian) {
    for (uint32_t i = 0; i + 1 < count; i += 2) {
        const uint16_t unit =
            littleEndian ? uint16_t(src[i] | src[i + 1] << 8) : uint16_t(src[i] << 8 | src[i + 1]);
        *dst++ = unit;
        if (unit == 0) {
            break;
        }
    }
}

// Converts the code page 936 string that the text slot `slot` (`slotUnits` units) holds as
// bytes to UTF-16, in place, reading it through a temporary copy. `count` bounds the string.
// Returns AACRDR_OK, or AACRDR_ERR_NOMEM when the copy cannot be had: the slot is then freed
// and null, so that unconverted bytes are never taken for UTF-16.
int32_t ConvertSlot(uint16_t *&slot, uint32_t slotUnits, uint32_t count) {
    const auto *narrow = reinterpret_cast<const uint8_t *>(slot);
    const uint32_t length = BoundedLength(narrow, count);
    auto *copy = static_cast<uint8_t *>(AacRdrHeapAlloc(std::size_t(length) + 1));
    if (copy == nullptr) {
        AacRdrHeapFree(slot);
        slot = nullptr;
        return AACRDR_ERR_NOMEM;
    }
    std::memcpy(copy, narrow, length);  // the block is zero-filled: copy[length] is the end
    std::memset(slot, 0, std::size_t(slotUnits) * sizeof(uint16_t));
    Id3NarrowToWide(slot, slotUnits, copy, count);
    AacRdrHeapFree(copy);
    return AACRDR_OK;
}

// Reads the text information of a text frame (and the first string of WXXX, its
// description, or the URL when the description is empty in encoding 0): only the first string.
// Returns AACRDR_OK or AACRDR_ERR_NOMEM (conversion).
int32_t ReadTextInformation(uint16_t *&slot, uint32_t slotUnits, const FrameData &data) {
    if (data.encoding == Encoding::kWide) {
        DecodeWideString(slot, data.bytes, data.count, data.littleEndian);
        return AACRDR_OK;
    }
    CopyNarrowString(reinterpret_cast<uint8_t *>(slot), data.bytes, data.count);
    return ConvertSlot(slot, slotUnits, data.count);
}

// Reads a COMM frame's comment in encoding 0: the language code and the short description run
// together as one string, its zero byte, then the comment text. `slot` is the comment slot;
// it is freed and nulled when nothing follows the zero byte. Returns AACRDR_OK or
// AACRDR_ERR_NOMEM (conversion).
int32_t ReadNarrowComment(uint16_t *&slot, uint32_t slotUnits, const FrameData &data) {
    auto *bytes = reinterpret_cast<uint8_t *>(slot);
    const uint32_t first = CopyNarrowString(bytes, data.bytes, data.count);
    if (first == data.count) {
        return ConvertSlot(slot, slotUnits, data.count);  // no zero byte: the string is kept
    }
    if (first + 1 == data.count) {
        AacRdrHeapFree(slot);  // the zero byte is the last byte: there is no comment text
        slot = nullptr;
        return AACRDR_OK;
    }
    std::memset(slot, 0, std::size_t(slotUnits) * sizeof(uint16_t));
    CopyNarrowString(bytes, data.bytes + first + 1, data.count - first - 1);
    return ConvertSlot(slot, slotUnits, data.count);
}

// Reads a COMM frame's comment in encoding 1: the first string of units (the description), and
// the second one (the text) when anything follows the first string's zero unit. The text may
// carry a byte-order mark of its own, which then sets its byte order.
void ReadWideComment(uint16_t *slot, uint32_t slotUnits, const FrameData &data) {
    DecodeWideString(slot, data.bytes, data.count, data.littleEndian);
    const uint32_t first = Id3WideLength(slot, data.count / 2);
    uint64_t used = (uint64_t(first) + 1) * 2;
    if (used >= data.count) {
        return;  // nothing follows the first string: it is the comment
    }
    bool littleEndian = data.littleEndian;
    if (data.count - used >= 2 && IsByteOrderMark(data.bytes + used)) {
        littleEndian = data.bytes[used] == 0xFF;
        used += 2;
    }
    std::memset(slot, 0, std::size_t(slotUnits) * sizeof(uint16_t));
    DecodeWideString(slot, data.bytes + used, data.count - uint32_t(used), littleEndian);
}

// Finds the parts of a version-3 APIC frame: MIME type, zero byte, picture type, description,
// its terminator, picture data. The MIME type is a byte string in every encoding; the
// description is a byte string ending in a zero byte in encoding 0 and a UTF-16 string ending
// in a zero unit in encoding 1. The span is valid only when both strings end inside the frame,
// each fits a 16-bit count, and the picture data, whose length comes from the frame size, end
// no later than the frame. Every sum is formed in 64 bits, so none wraps around.
void LocatePictureV23(const FrameData &data, PictureSpan *span) {
    *span = PictureSpan{};
    const uint8_t *t = data.bytes;
    const uint64_t count = data.count;
    const uint32_t mimeLength = BoundedLength(t, data.count);
    const uint64_t pictureTypeAt = uint64_t(mimeLength) + 1;
    if (pictureTypeAt >= count) {
        return;  // no zero byte after the MIME type, or no picture-type byte
    }
    const uint64_t descriptionAt = pictureTypeAt + 1;
    const bool wide = data.encoding == Encoding::kWide;
    const uint32_t terminator = wide ? 2 : 1;
    const uint32_t descriptionLength =
        wide ? WideByteLength(t + descriptionAt, uint32_t(count - descriptionAt))
             : BoundedLength(t + descriptionAt, uint32_t(count - descriptionAt));
    const uint64_t dataAt = descriptionAt + descriptionLength + terminator;
    if (dataAt > count) {
        return;  // no terminator after the description
    }
    if (mimeLength > kMaxPictureStringLength || descriptionLength > kMaxPictureStringLength) {
        return;
    }
    // Encoding byte, MIME type and its zero, picture type, description and its terminator.
    const int64_t dataLength =
        int64_t(data.frameSize) - mimeLength - descriptionLength - 3 - terminator;
    if (dataLength < 0 || dataAt + uint64_t(dataLength) > count) {
        return;  // the frame does not add up
    }
    span->valid = true;
    span->mime = t;
    span->mimeLength = mimeLength;
    span->type = t[pictureTypeAt];
    span->data = t + dataAt;
    span->dataLength = uint32_t(dataLength);
}

// Reads a tag body or frame stored unsynchronised, in place: every zero byte that follows 0xFF
// in the bytes as read is dropped. Returns the bytes kept.
uint32_t RemoveUnsynchronisation(uint8_t *bytes, uint32_t size) {
    if (size == 0) {
        return 0;
    }
    uint32_t kept = 1;
    uint8_t previous = bytes[0];
    for (uint32_t i = 1; i < size; ++i) {
        const uint8_t b = bytes[i];
        if (!(b == 0 && previous == 0xFF)) {
            bytes[kept++] = b;
        }
        previous = b;
    }
    return kept;
}

const FrameKind *FindFrameKind(const Layout &layout, const uint8_t *id) {
    for (std::size_t i = 0; i < layout.kindCount; ++i) {
        if (std::memcmp(layout.kinds[i].id, id, layout.idLength) == 0) {
            return &layout.kinds[i];
        }
    }
    return nullptr;
}

// Reads a version-3 frame at `frame` (header and `frameSize` data bytes, all inside the body).
// Returns AACRDR_OK (read, or passed over) or AACRDR_ERR_NOMEM.
int32_t ReadFrameV23(ParseState &state, const uint8_t *frame, uint32_t frameSize) {
    Id3v2Tag *tag = state.tag;
    if (frameSize == 0) {
        return AACRDR_OK;  // not even an encoding byte
    }
    const uint8_t *data = frame + kV23.headerSize;
    const uint8_t encodingByte = data[0];
    if (encodingByte > 1) {
        return AACRDR_OK;
    }
    if (frame[9] & kV23FrameFormatNotRead) {
        return AACRDR_OK;
    }
    const FrameKind *kind = FindFrameKind(kV23, frame);
    if (kind == nullptr) {
        return AACRDR_OK;
    }
    if (kind->year == Year::kFallback && state.primaryYear) {
        return AACRDR_OK;  // the year frame has given the year
    }

    // The slot's new block takes the place of what an earlier frame of the same ID left.
    // A picture frame takes the place of what an earlier one found, even when it does not
    // add up itself.
    const std::size_t slotUnits = std::size_t(frameSize) + 1;
    if (kind->procedure != Procedure::kPicture) {
        uint16_t *&slot = tag->text[kind->slot];
        AacRdrHeapFree(slot);
        slot = static_cast<uint16_t *>(AacRdrHeapAlloc(slotUnits * sizeof(uint16_t)));
        if (slot == nullptr) {
            return AACRDR_ERR_NOMEM;
        }
        if (kind->year == Year::kPrimary) {
            state.primaryYear = true;
        }
    }

    FrameData text = {data + 1, frameSize - 1, frameSize,
                      encodingByte == 0 ? Encoding::kNarrow : Encoding::kWide, false};
    if (kind->procedure == Procedure::kPicture && text.encoding == Encoding::kWide) {
        // The MIME type comes first and is a byte string in encoding 1 too, with no byte-order
        // mark before it; the encoding applies to the description alone.
        LocatePictureV23(text, &state.picture);
        return AACRDR_OK;
    }
    if (kind->procedure == Procedure::kComment && text.encoding == Encoding::kWide &&
        text.count >= 3 && !IsByteOrderMark(text.bytes)) {
        // A comment starts with its three-byte language code; the strings follow it.
        text.bytes += 3;
        text.count -= 3;
    }
    if (text.encoding == Encoding::kWide) {
        if (text.count <= 2) {
            return AACRDR_OK;  // no room for a unit after the byte-order mark: empty string
        }
        text.littleEndian = text.bytes[0] == 0xFF && text.bytes[1] == 0xFE;
        text.bytes += 2;
        text.count -= 2;
        if (text.count % 2 != 0) {
            return AACRDR_OK;  // not whole units: empty string
        }
    } else {
        while (text.count > 0 && (text.bytes[0] == 0x00 || text.bytes[0] == 0x20)) {
            ++text.bytes;
            --text.count;
        }
    }

    switch (kind->procedure) {
        case Procedure::kPicture:
            LocatePictureV23(text, &state.picture);
            return AACRDR_OK;
        case Procedure::kComment:
            if (text.encoding == Encoding::kWide) {
                ReadWideComment(tag->text[kind->slot], uint32_t(slotUnits), text);
                return AACRDR_OK;
            }
            return ReadNarrowComment(tag->text[kind->slot], uint32_t(slotUnits), text);
        case Procedure::kText:
        case Procedure::kUrl:
            break;
    }
    uint16_t *&slot = tag->text[kind->slot];
    const int32_t rc = ReadTextInformation(slot, uint32_t(slotUnits), text);
    if (rc != AACRDR_OK || kind->options == 0 || slot == nullptr) {
        return rc;
    }
    // Genre references and timestamps: the string formed anew from the one read.
    return TagStoreValues(&slot, slot, Id3WideLength(slot, uint32_t(slotUnits)), kind->options);
}

// A version-2 image format as a MIME type: JPG as image/jpeg, any other as image/ and the
// format in lower case. False for a linked picture ("-->") or a format that is not letters and
// digits.
bool ImageFormatMime(const uint8_t *format, char *mime) {
    if (std::memcmp(format, "JPG", 3) == 0) {
        std::memcpy(mime, "image/jpeg", 11);
        return true;
    }
    std::memcpy(mime, "image/", 6);
    for (int i = 0; i < 3; ++i) {
        const uint8_t c = format[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9')) {
            return false;
        }
        mime[6 + i] = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    mime[9] = 0;
    return true;
}

// Finds the parts of a version-2 PIC or version-4 APIC frame in the `count` bytes after the
// encoding byte: the image format (version 2: three letters) or MIME type and its zero byte,
// the picture type, the description and its terminator, then the picture data up to the end
// of the frame. False when a part does not end inside the frame.
bool LocatePicture(const Layout &layout, TagEncoding encoding, const uint8_t *p, uint32_t count,
                   PictureSpan *span) {
    *span = PictureSpan{};
    uint32_t at = 0;
    if (layout.version == 2) {
        if (count < 3 || !ImageFormatMime(p, span->mimeText)) {
            return false;
        }
        span->mime = nullptr;  // the record takes mimeText
        span->mimeLength = uint32_t(std::strlen(span->mimeText));
        at = 3;
    } else {
        uint32_t terminator = 0;
        const uint32_t mimeLength = TagStringLength(TagEncoding::kLatin1, p, count, &terminator);
        if (terminator == 0 || mimeLength > kMaxPictureStringLength) {
            return false;
        }
        span->mime = p;
        span->mimeLength = mimeLength;
        at = mimeLength + 1;
    }
    if (at >= count) {
        return false;  // no picture-type byte
    }
    span->type = p[at++];
    uint32_t terminator = 0;
    const uint32_t description = TagStringLength(encoding, p + at, count - at, &terminator);
    if (terminator == 0) {
        return false;
    }
    at += description + terminator;
    span->data = p + at;
    span->dataLength = count - at;
    span->valid = true;
    return true;
}

// Reads the data of a version-2 or version-4 frame (`count` bytes from the encoding byte,
// decoded of unsynchronisation). Text frames keep every value, joined; a comment is its text
// after the language code and the description, and one without a description is preferred to
// one with; a URL frame gives its URL; the picture is the first front cover, else the first
// picture. Returns AACRDR_OK or AACRDR_ERR_NOMEM.
int32_t ReadFrameData(ParseState &state, const Layout &layout, const FrameKind &kind,
                      const uint8_t *data, uint32_t count) {
    if (count == 0 || data[0] > layout.maxEncoding) {
        return AACRDR_OK;
    }
    const TagEncoding encoding = data[0] == 0   ? TagEncoding::kNarrow
                                 : data[0] == 3 ? TagEncoding::kUtf8
                                                : TagEncoding::kUtf16;
    const uint8_t *p = data + 1;
    uint32_t n = count - 1;
    uint16_t **slot = &state.tag->text[kind.slot];
    uint32_t terminator = 0;
    switch (kind.procedure) {
        case Procedure::kText:
            if (kind.year == Year::kFallback && state.primaryYear) {
                return AACRDR_OK;
            }
            if (kind.year == Year::kPrimary) {
                state.primaryYear = true;
            }
            return TagStoreText(slot, encoding, p, n, kTagAllValues | kind.options);
        case Procedure::kComment: {
            if (n < 3) {
                return AACRDR_OK;
            }
            p += 3;  // language code
            n -= 3;
            const uint32_t description = TagStringLength(encoding, p, n, &terminator);
            if (terminator == 0) {
                return AACRDR_OK;  // no text after the description
            }
            const bool plain = description == 0 || (encoding == TagEncoding::kUtf16 &&
                                                    description == 2 && IsByteOrderMark(p));
            if (!plain && state.plainComment) {
                return AACRDR_OK;
            }
            const uint32_t skip = description + terminator;
            const int32_t rc = TagStoreText(slot, encoding, p + skip, n - skip, kTagAllValues);
            state.plainComment = plain && *slot != nullptr;
            return rc;
        }
        case Procedure::kUrl: {
            const uint32_t skip = TagStringLength(encoding, p, n, &terminator) + terminator;
            if (terminator == 0) {
                return AACRDR_OK;
            }
            return TagStoreText(slot, TagEncoding::kLatin1, p + skip, n - skip, 0);
        }
        case Procedure::kPicture: {
            PictureSpan span;
            if (LocatePicture(layout, encoding, p, n, &span) &&
                (!state.picture.valid ||
                 (state.picture.type != kFrontCover && span.type == kFrontCover))) {
                state.picture = span;
            }
            return AACRDR_OK;
        }
    }
    return AACRDR_OK;
}

// Reads the version-4 frame at `frame` (header and `frameSize` bytes inside the body): the
// group byte and the data length indicator are stepped over, the data decoded of
// unsynchronisation in place when the frame or the whole tag says so; compressed and encrypted
// frames are passed over.
int32_t ReadFrameV24(ParseState &state, uint8_t *frame, uint32_t frameSize, bool unsynchronised) {
    const FrameKind *kind = FindFrameKind(kV24, frame);
    const uint8_t format = frame[9];
    if (kind == nullptr || (format & kV24FrameNotRead)) {
        return AACRDR_OK;
    }
    const uint32_t added =
        ((format & kV24FrameGrouping) ? 1 : 0) + ((format & kV24FrameDataLength) ? 4 : 0);
    if (frameSize < added) {
        return AACRDR_OK;
    }
    uint8_t *data = frame + kV24.headerSize + added;
    uint32_t count = frameSize - added;
    if (unsynchronised || (format & kV24FrameUnsynchronised)) {
        count = RemoveUnsynchronisation(data, count);
    }
    return ReadFrameData(state, kV24, *kind, data, count);
}

uint32_t FrameSizeOf(const Layout &layout, const uint8_t *frame, bool synchsafe) {
    if (layout.version == 2) {
        return uint32_t(frame[3]) << 16 | uint32_t(frame[4]) << 8 | frame[5];
    }
    return synchsafe ? Id3SynchsafeSize(frame + 4) : BigEndian32(frame + 4);
}

bool IsFrameId(const uint8_t *id) {
    for (int i = 0; i < 4; ++i) {
        if (!((id[i] >= 'A' && id[i] <= 'Z') || (id[i] >= '0' && id[i] <= '9'))) {
            return false;
        }
    }
    return true;
}

// Whether the version-4 frames from `pos` add up with synchsafe (or plain 32-bit) sizes: each
// frame is a frame ID and ends inside the body, up to padding or the end of the body.
bool V24WalkAddsUp(const uint8_t *body, uint32_t size, uint64_t pos, bool synchsafe) {
    while (pos + kV24.headerSize <= size) {
        const uint8_t *frame = body + pos;
        if (frame[0] == 0) {
            return true;
        }
        if (!IsFrameId(frame) ||
            (synchsafe && ((frame[4] | frame[5] | frame[6] | frame[7]) & 0x80))) {
            return false;
        }
        pos += kV24.headerSize + uint64_t(FrameSizeOf(kV24, frame, synchsafe));
        if (pos > size) {
            return false;
        }
    }
    return true;
}

// The frame walk: as long as more than a frame header remains, a frame that fits in the body
// is read and the walk moves past it; a frame reaching past the body, or a first ID byte of 0
// (padding), ends it.
int32_t WalkFrames(ParseState &state, const Layout &layout, uint8_t *body, uint32_t size,
                   uint64_t pos, bool synchsafe, bool unsynchronised) {
    while (pos + layout.headerSize < size) {
        uint8_t *frame = body + pos;
        const uint32_t frameSize = FrameSizeOf(layout, frame, synchsafe);
        if (pos + layout.headerSize + frameSize > size || frame[0] == 0) {
            break;
        }
        int32_t rc = AACRDR_OK;
        if (layout.version == 3) {
            rc = ReadFrameV23(state, frame, frameSize);
        } else if (layout.version == 4) {
            rc = ReadFrameV24(state, frame, frameSize, unsynchronised);
        } else if (const FrameKind *kind = FindFrameKind(layout, frame)) {
            rc = ReadFrameData(state, layout, *kind, frame + layout.headerSize, frameSize);
        }
        if (rc != AACRDR_OK) {
            return rc;
        }
        pos += layout.headerSize + uint64_t(frameSize);
    }
    return AACRDR_OK;
}

}  // namespace

uint32_t Id3v2BodySize(const uint8_t *header) {
    return ((uint32_t(header[6]) * 128 + header[7]) * 128 + header[8]) * 128 + header[9];
}

uint32_t Id3WideLength(const uint16_t *units, uint32_t limit) {
    if (units == nullptr) {
        return 0;
    }
    uint32_t n = 0;
    while (n < limit && units[n] != 0) {
        ++n;
    }
    return n;
}

uint32_t Id3NarrowToWide(uint16_t *slot, uint32_t slotUnits, const uint8_t *source,
                         uint32_t count) {
    if (slotUnits == 0) {
        return 0;
    }
    // count + 1 bytes at most, the zero byte that ends the string included.
    const uint32_t limit = count == UINT32_MAX ? count : count + 1;
    uint32_t bytes = BoundedLength(source, limit);
    if (bytes < limit) {
        ++bytes;
    }
    const uint32_t units = AacRdrCp936ToUtf16(source, bytes, slot, slotUnits);
    if (units < slotUnits) {
        slot[units] = 0;
    } else if (slot[slotUnits - 1] != 0) {
        slot[slotUnits - 1] = 0;  // cut short rather than left unterminated
    }
    return units * 2;
}

int32_t Id3ParseV2(const uint8_t *header, uint8_t *body, uint32_t bodySize, Id3v2Tag *tag) {
    const uint8_t version = header[3];
    const uint8_t flags = header[5];
    const Layout *layout = version == 2   ? &kV22
                           : version == 3 ? &kV23
                           : version == 4 ? &kV24
                                          : nullptr;
    if (layout == nullptr || (version == 3 && (flags & kV23TagFlagsNotRead)) ||
        (version == 2 && (flags & kV22TagCompressed))) {
        AacRdrHeapFree(body);
        return AACRDR_ERR_FAIL;
    }
    uint32_t size = Id3v2BodySize(header);
    if (size > bodySize) {
        size = bodySize;  // never read past the buffer handed in
    }
    // Versions 2 and 3 unsynchronise the whole body, frame headers included; version 4 each
    // frame's data.
    const bool unsynchronised = (flags & kTagUnsynchronised) != 0;
    if (unsynchronised && version != 4) {
        size = RemoveUnsynchronisation(body, size);
    }

    uint64_t pos = 0;
    if (version != 2 && (flags & kTagExtendedHeader)) {
        if (size < kExtendedHeaderCountSize) {
            pos = size;  // the extended header's count does not fit: no frames
        } else if (version == 3) {
            pos = uint64_t(BigEndian32(body)) + kExtendedHeaderCountSize;  // count after itself
        } else {
            pos = Id3SynchsafeSize(body);  // the whole extended header, its size bytes included
        }
    }
    // Version 4 sizes are synchsafe, but some writers put plain 32-bit sizes there: those are
    // taken when the synchsafe walk does not add up and the plain one does.
    const bool synchsafe = version == 4 && (V24WalkAddsUp(body, size, pos, true) ||
                                            !V24WalkAddsUp(body, size, pos, false));
    ParseState state = {tag, PictureSpan{}, false, false};
    const int32_t rc = WalkFrames(state, *layout, body, size, pos, synchsafe, unsynchronised);
    const int32_t built = TagBuildPicture(tag, body, bodySize, state.picture);
    return rc != AACRDR_OK ? rc : built;
}
