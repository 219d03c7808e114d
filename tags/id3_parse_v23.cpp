// The ID3v2.3 frame parser.
#include "tags/id3_parse_v23.h"

#include <cstddef>
#include <cstring>

#include "platform/codepage.h"
#include "platform/heap.h"

namespace {

constexpr uint8_t kTagUnsynchronised = 0x80;
constexpr uint8_t kTagExtendedHeader = 0x40;
constexpr uint8_t kTagFlagsNotRead = 0x3F;  // experimental, undefined
// Compression, encryption and the undefined bits; the grouping bit 0x20 is not looked at.
constexpr uint8_t kFrameFormatNotRead = 0xDF;
constexpr uint32_t kFrameHeaderSize = 10;
constexpr uint32_t kExtendedHeaderCountSize = 4;
constexpr uint32_t kMaxPictureStringLength = 0xFFFF;  // MIME type and description: 16-bit counts

enum class Encoding { kNarrow, kWide };
enum class Procedure { kText, kComment, kPicture };

// Where a frame ID is stored and how its data are read.
struct FrameKind {
    char id[4];
    Procedure procedure;
    int slot;  // text slot; unused for the picture
};

constexpr FrameKind kFrameKinds[] = {
    {{'T', 'I', 'T', '2'}, Procedure::kText, kId3Title},
    {{'T', 'P', 'E', '1'}, Procedure::kText, kId3Artist},
    {{'T', 'A', 'L', 'B'}, Procedure::kText, kId3Album},
    {{'T', 'Y', 'E', 'R'}, Procedure::kText, kId3Year},
    {{'C', 'O', 'M', 'M'}, Procedure::kComment, kId3Comment},
    {{'T', 'C', 'O', 'N'}, Procedure::kText, kId3Genre},
    {{'T', 'R', 'C', 'K'}, Procedure::kText, kId3Track},
    {{'T', 'L', 'E', 'N'}, Procedure::kText, kId3Length},
    {{'T', 'C', 'O', 'M'}, Procedure::kText, kId3Composer},
    {{'T', 'O', 'P', 'E'}, Procedure::kText, kId3OrigArtist},
    {{'W', 'X', 'X', 'X'}, Procedure::kText, kId3Url},
    {{'A', 'P', 'I', 'C'}, Procedure::kPicture, 0},
};

// The data of one frame after its encoding byte, as the procedures read them.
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

// Size of the tag body: four header bytes of 7 bits each, every byte taken whole.
uint32_t TagBodySize(const uint8_t *header) {
    return ((uint32_t(header[6]) * 128 + header[7]) * 128 + header[8]) * 128 + header[9];
}

const FrameKind *FindFrameKind(const uint8_t *id) {
    for (const FrameKind &kind : kFrameKinds) {
        if (std::memcmp(kind.id, id, sizeof kind.id) == 0) {
            return &kind;
        }
    }
    return nullptr;
}

// Length of the byte string at `p`: the bytes before its zero byte, or `count` when none of
// the `count` bytes is zero.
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
// Returns AACRDR_OK, or AACRDR_ERR_NOMEM when the copy cannot be had: the slot then keeps the
// bytes unconverted.
int32_t ConvertSlot(uint16_t *slot, uint32_t slotUnits, uint32_t count) {
    const auto *narrow = reinterpret_cast<const uint8_t *>(slot);
    const uint32_t length = BoundedLength(narrow, count);
    auto *copy = static_cast<uint8_t *>(AacRdrHeapAlloc(std::size_t(length) + 1));
    if (copy == nullptr) {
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
int32_t ReadTextInformation(uint16_t *slot, uint32_t slotUnits, const FrameData &data) {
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

// Reads an APIC frame's attached picture into `block` (frame size + 9 bytes, zero-filled):
// MIME type, zero byte, picture type, description, its terminator, picture data. The MIME type
// is a byte string in every encoding; the description is a byte string ending in a zero byte
// in encoding 0 and a UTF-16 string ending in a zero unit in encoding 1. The record is built
// only when both strings end inside the frame, each fits a 16-bit count, and the picture data,
// whose length comes from the frame size, end no later than the frame; otherwise the block
// stays all zero. Every sum is formed in 64 bits, so none wraps around.
void ReadAttachedPicture(uint8_t *block, const FrameData &data) {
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
    const uint32_t totalLength = mimeLength + uint32_t(dataLength) + 6;
    block[0] = uint8_t(totalLength);
    block[1] = uint8_t(totalLength >> 8);
    block[2] = uint8_t(totalLength >> 16);
    block[3] = uint8_t(totalLength >> 24);
    std::memcpy(block + 4, t, std::size_t(mimeLength) + 1);
    block[5 + mimeLength] = t[pictureTypeAt];
    std::memcpy(block + 6 + mimeLength, t + dataAt, std::size_t(dataLength));
}

// Reads an unsynchronised tag body in place: every zero byte that follows 0xFF in the body as
// read is dropped. Sets *size to the bytes kept. Returns AACRDR_OK or AACRDR_ERR_NOMEM (the
// temporary block), in which case the body is untouched.
int32_t ReadUnsynchronisedBody(uint8_t *body, uint32_t *size) {
    if (*size == 0) {
        return AACRDR_OK;
    }
    auto *decoded = static_cast<uint8_t *>(AacRdrHeapAlloc(*size));
    if (decoded == nullptr) {
        return AACRDR_ERR_NOMEM;
    }
    uint32_t kept = 0;
    decoded[kept++] = body[0];
    for (uint32_t i = 1; i < *size; ++i) {
        if (!(body[i] == 0 && body[i - 1] == 0xFF)) {
            decoded[kept++] = body[i];
        }
    }
    std::memcpy(body, decoded, kept);
    AacRdrHeapFree(decoded);
    *size = kept;
    return AACRDR_OK;
}

// Reads the frame at `frame` (header and `frameSize` data bytes, all inside the body).
// Returns AACRDR_OK (read, or passed over) or AACRDR_ERR_NOMEM.
int32_t ReadFrame(const uint8_t *frame, uint32_t frameSize, Id3v2Tag *tag) {
    if (frameSize == 0) {
        return AACRDR_OK;  // not even an encoding byte
    }
    const uint8_t *data = frame + kFrameHeaderSize;
    const uint8_t encodingByte = data[0];
    if (encodingByte > 1) {
        return AACRDR_OK;
    }
    if (frame[9] & kFrameFormatNotRead) {
        return AACRDR_OK;
    }
    const FrameKind *kind = FindFrameKind(frame);
    if (kind == nullptr) {
        return AACRDR_OK;
    }

    // The slot's new block takes the place of what an earlier frame of the same ID left.
    const std::size_t slotUnits = std::size_t(frameSize) + 1;
    if (kind->procedure == Procedure::kPicture) {
        AacRdrHeapFree(tag->picture);
        tag->picture = static_cast<uint8_t *>(AacRdrHeapAlloc(std::size_t(frameSize) + 9));
        if (tag->picture == nullptr) {
            return AACRDR_ERR_NOMEM;
        }
    } else {
        uint16_t *&slot = tag->text[kind->slot];
        AacRdrHeapFree(slot);
        slot = static_cast<uint16_t *>(AacRdrHeapAlloc(slotUnits * sizeof(uint16_t)));
        if (slot == nullptr) {
            return AACRDR_ERR_NOMEM;
        }
    }

    FrameData text = {data + 1, frameSize - 1, frameSize,
                      encodingByte == 0 ? Encoding::kNarrow : Encoding::kWide, false};
    if (kind->procedure == Procedure::kPicture && text.encoding == Encoding::kWide) {
        // The MIME type comes first and is a byte string in encoding 1 too, with no byte-order
        // mark before it; the encoding applies to the description alone.
        ReadAttachedPicture(tag->picture, text);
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
            ReadAttachedPicture(tag->picture, text);
            return AACRDR_OK;
        case Procedure::kComment:
            if (text.encoding == Encoding::kWide) {
                ReadWideComment(tag->text[kind->slot], uint32_t(slotUnits), text);
                return AACRDR_OK;
            }
            return ReadNarrowComment(tag->text[kind->slot], uint32_t(slotUnits), text);
        case Procedure::kText:
            break;
    }
    return ReadTextInformation(tag->text[kind->slot], uint32_t(slotUnits), text);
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

int32_t Id3ParseV23(const uint8_t *header, uint8_t *body, uint32_t bodySize, Id3v2Tag *tag) {
    const uint8_t flags = header[5];
    if (flags & kTagFlagsNotRead) {
        return AACRDR_ERR_FAIL;
    }
    uint32_t size = TagBodySize(header);
    if (size > bodySize) {
        size = bodySize;  // never read past the buffer handed in
    }
    if (flags & kTagUnsynchronised) {
        const int32_t rc = ReadUnsynchronisedBody(body, &size);
        if (rc != AACRDR_OK) {
            return rc;
        }
    }

    uint64_t pos = 0;
    if (flags & kTagExtendedHeader) {
        if (size < kExtendedHeaderCountSize) {
            return AACRDR_OK;  // the extended header's count does not fit: no frames
        }
        pos = uint64_t(BigEndian32(body)) + kExtendedHeaderCountSize;
    }

    while (pos + kFrameHeaderSize < size) {
        const uint8_t *frame = body + pos;
        const uint32_t frameSize = BigEndian32(frame + 4);
        if (pos + kFrameHeaderSize + frameSize > size) {
            break;  // the frame reaches past the body
        }
        if (frame[0] == 0) {
            break;  // padding
        }
        const int32_t rc = ReadFrame(frame, frameSize, tag);
        if (rc != AACRDR_OK) {
            return rc;
        }
        pos += kFrameHeaderSize + uint64_t(frameSize);
    }
    return AACRDR_OK;
}
