// The ID3v2 frame parser: one frame walk, one frame table and one set of frame procedures for
// versions 2, 3 and 4. A frame's ID is first made a four-letter ID (version 2's three-letter
// IDs are those of the later versions); what the versions lay out or read differently is held
// as data, in a Dialect per version.
#include "tags/id3_parse.h"

#include <cstddef>
#include <cstring>

#include "platform/ascii.h"
#include "platform/heap.h"
#include "tags/id3v2_header.h"
#include "tags/tag_picture.h"
#include "tags/tag_text.h"

namespace {

constexpr uint8_t kTagUnsynchronised = 0x80;
constexpr uint8_t kTagExtendedHeader = 0x40;
constexpr uint32_t kExtendedHeaderCountSize = 4;
constexpr uint32_t kMaxPictureStringLength = 0xFFFF;  // MIME type and description: 16-bit counts
constexpr uint32_t kLanguageLength = 3;               // COMM's language code

enum class Procedure { kText, kComment, kUrl, kPicture };

// Which frames fill the year slot: the year frame, or a timestamp that gives it only when the
// tag has no year frame.
enum class Year { kNone, kPrimary, kFallback };

// What a frame fills and how its data are read.
struct FrameKind {
    char id[4];
    Procedure procedure;
    int slot;          // text slot; unused for the picture
    uint32_t options;  // TagValueOptions applied to the stored text
    Year year;
};

constexpr FrameKind kKinds[] = {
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

// Version 2's frame IDs that the table knows, as the IDs of the later versions.
constexpr struct {
    char v22[3];
    char id[4];
} kV22Ids[] = {
    {{'T', 'T', '2'}, {'T', 'I', 'T', '2'}}, {{'T', 'P', '1'}, {'T', 'P', 'E', '1'}},
    {{'T', 'A', 'L'}, {'T', 'A', 'L', 'B'}}, {{'T', 'Y', 'E'}, {'T', 'Y', 'E', 'R'}},
    {{'C', 'O', 'M'}, {'C', 'O', 'M', 'M'}}, {{'T', 'C', 'O'}, {'T', 'C', 'O', 'N'}},
    {{'T', 'R', 'K'}, {'T', 'R', 'C', 'K'}}, {{'T', 'L', 'E'}, {'T', 'L', 'E', 'N'}},
    {{'T', 'C', 'M'}, {'T', 'C', 'O', 'M'}}, {{'T', 'O', 'A'}, {'T', 'O', 'P', 'E'}},
    {{'W', 'X', 'X'}, {'W', 'X', 'X', 'X'}}, {{'P', 'I', 'C'}, {'A', 'P', 'I', 'C'}},
};

// How a version reads the data of its frames. Version 3 keeps the reading it has always had;
// versions 2 and 4 read as taggers write today.
struct Reading {
    TagEncoding narrow;  // encoding 0
    // Encoding 0: leading zero and space bytes are dropped before anything is read (and a
    // picture frame that had any is refused, its picture data no longer adding up).
    bool trimNarrow;
    // Encoding 1: the first two bytes are the byte-order mark, whatever they hold (FF FE
    // little-endian, anything else big-endian); an odd byte count after them reads as an empty
    // string. Otherwise every value may carry a mark.
    bool leadingMark;
    // Every value of a text frame, joined; else the frame's first string only.
    bool everyValue;
    // A frame that leaves an empty string stores it (else the slot is left null; the exports
    // show neither).
    bool keepEmpty;
    // WXXX is read by the text procedure (its first string: the description, or the URL after
    // an empty encoding-0 description, dropped as a leading zero); else its URL.
    bool urlAsText;
    // COMM: the language code is read as the start of the description in encoding 0, and in
    // UTF-16 is absent when the data start with a byte-order mark; else it is always there.
    bool looseLanguage;
    // COMM: a description without a terminator, or in UTF-16 one that nothing follows, is the
    // comment; else such a frame gives no comment.
    bool descriptionAsComment;
    // COMM: a comment without a description wins over one with (such as iTunNORM).
    bool plainCommentPreferred;
    // Pictures: each picture frame takes the place of what an earlier one found, even when it
    // does not add up itself; else the first front cover, or without one the first picture.
    bool lastPicture;
    uint32_t maxDescription;  // longest picture description taken
};

// clang-format off
constexpr Reading kTodaysReading = {
    TagEncoding::kNarrow,
    false,       // trimNarrow
    false,       // leadingMark
    true,        // everyValue
    false,       // keepEmpty
    false,       // urlAsText
    false,       // looseLanguage
    false,       // descriptionAsComment
    true,        // plainCommentPreferred
    false,       // lastPicture
    UINT32_MAX,  // maxDescription
};
constexpr Reading kVersion3Reading = {
    TagEncoding::kCp936,
    true,                     // trimNarrow
    true,                     // leadingMark
    false,                    // everyValue
    true,                     // keepEmpty
    true,                     // urlAsText
    true,                     // looseLanguage
    true,                     // descriptionAsComment
    false,                    // plainCommentPreferred
    true,                     // lastPicture
    kMaxPictureStringLength,  // maxDescription
};
// clang-format on

enum class ExtendedHeader { kNone, kCountAfterItself, kSizeWithItself };
enum class FrameSize { k24Bit, k32Bit, kSynchsafe };

// The layout of one version's tag and frames.
struct Dialect {
    uint8_t version;
    uint32_t idLength;
    uint32_t headerSize;
    FrameSize frameSize;      // kSynchsafe: or plain 32-bit when only those add up
    uint8_t tagFlagsRefused;  // tag flags that make the tag unreadable
    bool bodyUnsynchronised;  // the tag's unsynchronisation covers the whole body, frame
                              // headers included; else each frame's data
    ExtendedHeader extended;
    uint8_t frameRefused;     // format flags of a frame that is passed over
    uint8_t frameGrouped;     // format flag: a group byte precedes the data
    uint8_t frameUnsync;      // format flag: the data are unsynchronised
    uint8_t frameDataLength;  // format flag: a data length indicator precedes the data
    uint8_t maxEncoding;
    const Reading *reading;
};

// Version 2: compression (tag flag 0x40) cannot be read. Version 3: the experimental and
// undefined tag flags refuse the tag; compressed, encrypted and undefined frame formats are
// passed over, and the grouping bit 0x20 is not looked at. Version 4: compressed and encrypted
// frames are passed over.
// clang-format off
constexpr Dialect kV22 = {
    2,                      // version
    3,                      // idLength
    6,                      // headerSize
    FrameSize::k24Bit,      // frameSize
    0x40,                   // tagFlagsRefused
    true,                   // bodyUnsynchronised
    ExtendedHeader::kNone,  // extended
    0,                      // frameRefused
    0,                      // frameGrouped
    0,                      // frameUnsync
    0,                      // frameDataLength
    1,                      // maxEncoding
    &kTodaysReading,        // reading
};
constexpr Dialect kV23 = {
    3,                                  // version
    4,                                  // idLength
    10,                                 // headerSize
    FrameSize::k32Bit,                  // frameSize
    0x3F,                               // tagFlagsRefused
    true,                               // bodyUnsynchronised
    ExtendedHeader::kCountAfterItself,  // extended
    0xDF,                               // frameRefused
    0,                                  // frameGrouped
    0,                                  // frameUnsync
    0,                                  // frameDataLength
    1,                                  // maxEncoding
    &kVersion3Reading,                  // reading
};
constexpr Dialect kV24 = {
    4,                                // version
    4,                                // idLength
    10,                               // headerSize
    FrameSize::kSynchsafe,            // frameSize
    0,                                // tagFlagsRefused
    false,                            // bodyUnsynchronised
    ExtendedHeader::kSizeWithItself,  // extended
    0x0C,                             // frameRefused
    0x40,                             // frameGrouped
    0x02,                             // frameUnsync
    0x01,                             // frameDataLength
    3,                                // maxEncoding
    &kTodaysReading,                  // reading
};
// clang-format on

// What one parse call carries from frame to frame.
struct ParseState {
    TagRecord *tag;
    const Dialect *dialect;
    PictureSpan picture;
    bool primaryYear;   // the year slot came from the year frame
    bool plainComment;  // the comment slot came from a comment without a description
};

uint32_t BigEndian32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Whether the two bytes at `p` are a UTF-16 byte-order mark.
bool IsByteOrderMark(const uint8_t *p) {
    return (p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF);
}

bool IsWide(TagEncoding encoding) {
    return encoding == TagEncoding::kUtf16 || encoding == TagEncoding::kUtf16Le ||
           encoding == TagEncoding::kUtf16Be;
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

// The table entry of the frame at `frame`, its ID made a four-letter one first; null for a
// frame the table does not hold.
const FrameKind *FindFrameKind(const Dialect &dialect, const uint8_t *frame) {
    const uint8_t *id = frame;
    if (dialect.idLength == 3) {
        id = nullptr;
        for (const auto &v22 : kV22Ids) {
            if (std::memcmp(v22.v22, frame, 3) == 0) {
                id = reinterpret_cast<const uint8_t *>(v22.id);
                break;
            }
        }
        if (id == nullptr) {
            return nullptr;
        }
    }
    for (const FrameKind &kind : kKinds) {
        if (std::memcmp(kind.id, id, 4) == 0) {
            return &kind;
        }
    }
    return nullptr;
}

// A text of the frame data: where it starts, its bytes, how they are read.
struct Text {
    const uint8_t *p;
    uint32_t n;
    TagEncoding encoding;
};

// Takes the leading byte-order mark of a UTF-16 text as the reading's rule says (see
// Reading::leadingMark). False when what follows the mark cannot be read: the text is then
// an empty string.
bool TakeLeadingMark(const Reading &reading, Text &text) {
    if (!reading.leadingMark || text.encoding != TagEncoding::kUtf16) {
        return true;
    }
    if (text.n <= 2) {
        return false;
    }
    text.encoding =
        text.p[0] == 0xFF && text.p[1] == 0xFE ? TagEncoding::kUtf16Le : TagEncoding::kUtf16Be;
    text.p += 2;
    text.n -= 2;
    return text.n % 2 == 0;
}

// Stores the text in `slot`: every value joined, or the first string only, as the reading
// says; `options` (TagValueOptions) shape it further.
int32_t StoreText(const Reading &reading, uint16_t **slot, Text text, uint32_t options) {
    if (reading.keepEmpty) {
        options |= kTagKeepEmpty;
    }
    if (reading.everyValue) {
        options |= kTagAllValues;
    } else {
        uint32_t terminator = 0;
        text.n = TagStringLength(text.encoding, text.p, text.n, &terminator);
    }
    return TagStoreText(slot, text.encoding, text.p, text.n, options);
}

// The text procedure: the frame's text information.
int32_t ReadText(ParseState &state, const FrameKind &kind, Text text) {
    const Reading &reading = *state.dialect->reading;
    uint16_t **slot = &state.tag->text[kind.slot];
    if (!TakeLeadingMark(reading, text)) {
        text.n = 0;
    }
    return StoreText(reading, slot, text, kind.options);
}

// The comment procedure: language code, short description, its terminator, the text.
int32_t ReadComment(ParseState &state, const FrameKind &kind, Text text) {
    const Reading &reading = *state.dialect->reading;
    uint16_t **slot = &state.tag->text[kind.slot];
    uint32_t language = kLanguageLength;
    if (reading.looseLanguage) {
        const bool wide = text.encoding == TagEncoding::kUtf16;
        language =
            wide && text.n >= kLanguageLength && !IsByteOrderMark(text.p) ? kLanguageLength : 0;
    } else if (text.n < kLanguageLength) {
        return AACRDR_OK;
    }
    text.p += language;
    text.n -= language;
    if (!TakeLeadingMark(reading, text)) {
        return StoreText(reading, slot, Text{text.p, 0, text.encoding}, 0);
    }
    uint32_t terminator = 0;
    const uint32_t description = TagStringLength(text.encoding, text.p, text.n, &terminator);
    const bool wide = IsWide(text.encoding);
    if (terminator == 0 || (wide && reading.descriptionAsComment && description + 2 == text.n)) {
        if (!reading.descriptionAsComment) {
            return AACRDR_OK;  // no text after the description
        }
        return StoreText(reading, slot, text, 0);
    }
    const bool plain = description == 0 || (text.encoding == TagEncoding::kUtf16 &&
                                            description == 2 && IsByteOrderMark(text.p));
    if (reading.plainCommentPreferred && !plain && state.plainComment) {
        return AACRDR_OK;
    }
    const uint32_t skip = description + terminator;
    Text comment = {text.p + skip, text.n - skip, text.encoding};
    if (comment.n == 0) {
        state.plainComment = false;  // nothing after the description: no comment
        return TagStoreText(slot, comment.encoding, comment.p, 0, 0);
    }
    if (comment.encoding != TagEncoding::kUtf16 && wide && comment.n >= 2 &&
        IsByteOrderMark(comment.p)) {
        // After a leading mark, the text may carry one of its own, which sets its byte order.
        comment.encoding = comment.p[0] == 0xFF ? TagEncoding::kUtf16Le : TagEncoding::kUtf16Be;
        comment.p += 2;
        comment.n -= 2;
    }
    const int32_t rc = StoreText(reading, slot, comment, 0);
    state.plainComment = plain && *slot != nullptr;
    return rc;
}

// The URL procedure: WXXX's description, its terminator, the URL (Latin-1).
int32_t ReadUrl(ParseState &state, const FrameKind &kind, const Text &text) {
    uint32_t terminator = 0;
    const uint32_t description = TagStringLength(text.encoding, text.p, text.n, &terminator);
    if (terminator == 0) {
        return AACRDR_OK;
    }
    const uint32_t skip = description + terminator;
    return TagStoreText(&state.tag->text[kind.slot], TagEncoding::kLatin1, text.p + skip,
                        text.n - skip, 0);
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
        mime[6 + i] = char(AacRdrAsciiLower(c));
    }
    mime[9] = 0;
    return true;
}

// Finds the parts of a picture frame in the text after the encoding byte: the image format
// (version 2: three letters) or the MIME type (a byte string in every encoding) and its zero
// byte, the picture type, the description and its terminator in the frame's encoding, then the
// picture data up to the end of the frame. False when a part does not end inside the frame, or
// a string is longer than a picture record takes.
bool LocatePicture(const Dialect &dialect, const Text &text, PictureSpan *span) {
    *span = PictureSpan{};
    const uint8_t *p = text.p;
    const uint32_t count = text.n;
    uint32_t at = 0;
    if (dialect.version == 2) {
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
    const uint32_t description = TagStringLength(text.encoding, p + at, count - at, &terminator);
    if (terminator == 0 || description > dialect.reading->maxDescription) {
        return false;
    }
    at += description + terminator;
    span->data = p + at;
    span->dataLength = count - at;
    span->valid = true;
    return true;
}

// The picture procedure: the picture the reading keeps (see Reading::lastPicture). `trimmed`:
// leading bytes of the frame's data were dropped, so that they no longer add up.
void ReadPicture(ParseState &state, const Text &text, bool trimmed) {
    PictureSpan span;
    const bool found = !trimmed && LocatePicture(*state.dialect, text, &span);
    if (state.dialect->reading->lastPicture) {
        state.picture = found ? span : PictureSpan{};
    } else if (found && (!state.picture.valid ||
                         (state.picture.type != kFrontCover && span.type == kFrontCover))) {
        state.picture = span;
    }
}

// Reads the data of a frame (`count` bytes from the encoding byte, decoded of
// unsynchronisation). Returns AACRDR_OK or AACRDR_ERR_NOMEM.
int32_t ReadFrameData(ParseState &state, const FrameKind &kind, const uint8_t *data,
                      uint32_t count) {
    const Dialect &dialect = *state.dialect;
    const Reading &reading = *dialect.reading;
    if (count == 0 || data[0] > dialect.maxEncoding) {
        return AACRDR_OK;
    }
    if (kind.year == Year::kFallback && state.primaryYear) {
        return AACRDR_OK;  // the year frame has given the year
    }
    if (kind.year == Year::kPrimary) {
        state.primaryYear = true;
    }
    Text text = {data + 1, count - 1,
                 data[0] == 0   ? reading.narrow
                 : data[0] == 3 ? TagEncoding::kUtf8
                                : TagEncoding::kUtf16};
    bool trimmed = false;
    if (reading.trimNarrow && data[0] == 0) {
        while (text.n > 0 && (text.p[0] == 0x00 || text.p[0] == 0x20)) {
            ++text.p;
            --text.n;
            trimmed = true;
        }
    }
    switch (kind.procedure) {
        case Procedure::kText:
            return ReadText(state, kind, text);
        case Procedure::kComment:
            return ReadComment(state, kind, text);
        case Procedure::kUrl:
            return reading.urlAsText ? ReadText(state, kind, text) : ReadUrl(state, kind, text);
        case Procedure::kPicture:
            ReadPicture(state, text, trimmed);
            return AACRDR_OK;
    }
    return AACRDR_OK;
}

// Reads the frame at `frame` (header and `frameSize` bytes inside the body): passed over when
// the table does not hold it or its format cannot be read; the group byte and the data length
// indicator stepped over, the data decoded of unsynchronisation in place when the frame, or a
// tag whose unsynchronisation is per frame, says so.
int32_t ReadFrame(ParseState &state, uint8_t *frame, uint32_t frameSize, bool unsynchronised) {
    const Dialect &dialect = *state.dialect;
    const FrameKind *kind = FindFrameKind(dialect, frame);
    const uint8_t format = dialect.headerSize == 10 ? frame[9] : 0;
    if (kind == nullptr || (format & dialect.frameRefused)) {
        return AACRDR_OK;
    }
    const uint32_t added =
        ((format & dialect.frameGrouped) ? 1 : 0) + ((format & dialect.frameDataLength) ? 4 : 0);
    if (frameSize < added) {
        return AACRDR_OK;
    }
    uint8_t *data = frame + dialect.headerSize + added;
    uint32_t count = frameSize - added;
    if ((unsynchronised && !dialect.bodyUnsynchronised) || (format & dialect.frameUnsync)) {
        count = RemoveUnsynchronisation(data, count);
    }
    return ReadFrameData(state, *kind, data, count);
}

uint32_t FrameSizeOf(const Dialect &dialect, const uint8_t *frame, bool synchsafe) {
    if (dialect.frameSize == FrameSize::k24Bit) {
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

// Whether the frames from `pos` add up with synchsafe (or plain 32-bit) sizes: each frame is a
// frame ID and ends inside the body, up to padding or the end of the body.
bool WalkAddsUp(const Dialect &dialect, const uint8_t *body, uint32_t size, uint64_t pos,
                bool synchsafe) {
    while (pos + dialect.headerSize <= size) {
        const uint8_t *frame = body + pos;
        if (frame[0] == 0) {
            return true;
        }
        if (!IsFrameId(frame) ||
            (synchsafe && ((frame[4] | frame[5] | frame[6] | frame[7]) & 0x80) != 0)) {
            return false;
        }
        pos += dialect.headerSize + uint64_t(FrameSizeOf(dialect, frame, synchsafe));
        if (pos > size) {
            return false;
        }
    }
    return true;
}

// The frame walk: as long as more than a frame header remains, a frame that fits in the body
// is read and the walk moves past it; a frame reaching past the body, or a first ID byte of 0
// (padding), ends it.
int32_t WalkFrames(ParseState &state, uint8_t *body, uint32_t size, uint64_t pos, bool synchsafe,
                   bool unsynchronised) {
    const Dialect &dialect = *state.dialect;
    while (pos + dialect.headerSize < size) {
        uint8_t *frame = body + pos;
        const uint32_t frameSize = FrameSizeOf(dialect, frame, synchsafe);
        if (pos + dialect.headerSize + frameSize > size || frame[0] == 0) {
            break;
        }
        const int32_t rc = ReadFrame(state, frame, frameSize, unsynchronised);
        if (rc != AACRDR_OK) {
            return rc;
        }
        pos += dialect.headerSize + uint64_t(frameSize);
    }
    return AACRDR_OK;
}

}  // namespace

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

int32_t Id3ParseV2(const uint8_t *header, uint8_t *body, uint32_t bodySize, TagRecord *tag) {
    const uint8_t version = header[3];
    const uint8_t flags = header[5];
    const Dialect *dialect = version == 2   ? &kV22
                             : version == 3 ? &kV23
                             : version == 4 ? &kV24
                                            : nullptr;
    if (dialect == nullptr || (flags & dialect->tagFlagsRefused)) {
        AacRdrHeapFree(body);
        return AACRDR_ERR_FAIL;
    }
    uint32_t size = Id3v2BodySize(header);
    if (size > bodySize) {
        size = bodySize;  // never read past the buffer handed in
    }
    const bool unsynchronised = (flags & kTagUnsynchronised) != 0;
    if (unsynchronised && dialect->bodyUnsynchronised) {
        size = RemoveUnsynchronisation(body, size);
    }

    uint64_t pos = 0;
    if (dialect->extended != ExtendedHeader::kNone && (flags & kTagExtendedHeader)) {
        if (size < kExtendedHeaderCountSize) {
            pos = size;  // the extended header's count does not fit: no frames
        } else if (dialect->extended == ExtendedHeader::kCountAfterItself) {
            pos = uint64_t(BigEndian32(body)) + kExtendedHeaderCountSize;
        } else {
            pos = Id3SynchsafeSize(body);  // the whole extended header, its size bytes included
        }
    }
    // Some writers put plain 32-bit sizes where synchsafe ones belong: those are taken when the
    // synchsafe walk does not add up and the plain one does.
    const bool synchsafe = dialect->frameSize == FrameSize::kSynchsafe &&
                           (WalkAddsUp(*dialect, body, size, pos, true) ||
                            !WalkAddsUp(*dialect, body, size, pos, false));
    ParseState state = {tag, dialect, PictureSpan{}, false, false};
    const int32_t rc = WalkFrames(state, body, size, pos, synchsafe, unsynchronised);
    const int32_t built = TagBuildPicture(tag, body, bodySize, state.picture);
    return rc != AACRDR_OK ? rc : built;
}
