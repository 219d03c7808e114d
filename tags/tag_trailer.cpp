// ID3v1 fields, APE items and the shapes of the trailing tags.
#include "tags/tag_trailer.h"

#include <cstddef>
#include <cstring>

#include "platform/ascii.h"
#include "platform/heap.h"
#include "tags/tag_picture.h"
#include "tags/tag_text.h"

namespace {

constexpr uint32_t kApeVersion1 = 1000;
constexpr uint32_t kApeVersion2 = 2000;
constexpr uint32_t kApeHasHeader = 0x80000000u;
constexpr uint32_t kApeIsHeader = 0x20000000u;
constexpr uint32_t kApeItemKindMask = 0x6;  // 0 text, 2 binary, 4 external locator
constexpr uint32_t kApeItemHeaderSize = 8;

uint32_t LittleEndian32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Length of a fixed-size ID3v1 field: up to its first zero byte, without trailing spaces.
uint32_t FieldLength(const uint8_t *field, uint32_t size) {
    uint32_t n = 0;
    while (n < size && field[n] != 0) {
        ++n;
    }
    // Spaces go after the zero is found, so padding before it is cut too: "Abba", two spaces and
    // zeros give 4. A blank field gives 0, which leaves its slot null.
    while (n > 0 && field[n - 1] == ' ') {
        --n;
    }
    return n;
}

// Stores an ASCII string in a slot.
int32_t StoreAscii(uint16_t **slot, const char *text) {
    uint16_t units[32] = {};
    uint32_t n = 0;
    for (; text[n] != 0 && n < sizeof units / sizeof units[0]; ++n) {
        units[n] = uint8_t(text[n]);
    }
    return TagStoreValues(slot, units, n, 0);
}

// Compares whole keys without regard to ASCII case. The length test comes first, so "Art" does not
// match "Artist", and `key` needs no terminator.
bool KeyIs(const uint8_t *key, uint32_t length, const char *name) {
    if (std::strlen(name) != length) {
        return false;
    }
    for (uint32_t i = 0; i < length; ++i) {
        if (AacRdrAsciiLower(key[i]) != AacRdrAsciiLower(uint8_t(name[i]))) {
            return false;
        }
    }
    return true;
}

// One row ties an item key to its index in TagRecord's `text`; `options` is added to kTagAllValues
// when the value is stored.
struct ApeKey {
    const char *name;
    int slot;
    uint32_t options;
};

constexpr ApeKey kApeKeys[] = {
    {"Title", kId3Title, 0},
    {"Artist", kId3Artist, 0},
    {"Album", kId3Album, 0},
    {"Year", kId3Year, kTagYear},
    {"Comment", kId3Comment, 0},
    {"Genre", kId3Genre, 0},
    {"Track", kId3Track, 0},
    {"Composer", kId3Composer, 0},
    {"Original Artist", kId3OrigArtist, 0},
};

}  // namespace

// Reads up to index 127, so `bytes` must hold 128 bytes. The first slot that cannot be stored ends
// the parse, and the slots filled before it stay in `tag`.
int32_t Id3v1Parse(const uint8_t *bytes, TagRecord *tag) {
    struct Field {
        uint32_t at, size;
        int slot;
    };
    // The comment field starts at 97, so 125 is its 29th byte. A zero there with a nonzero byte
    // after it makes that last byte the track number and shortens the comment to 28 bytes.
    const bool v11 = bytes[125] == 0 && bytes[126] != 0;
    const Field fields[] = {
        {3, 30, kId3Title},
        {33, 30, kId3Artist},
        {63, 30, kId3Album},
        {93, 4, kId3Year},
        {97, v11 ? 28u : 30u, kId3Comment},
    };
    for (const Field &f : fields) {
        const int32_t rc = TagStoreText(&tag->text[f.slot], TagEncoding::kNarrow, bytes + f.at,
                                        FieldLength(bytes + f.at, f.size), 0);
        if (rc != AACRDR_OK) {
            return rc;
        }
    }
    if (v11) {
        // Three digits and the zero are enough, as a byte is at most 255. 105 gives '1', then 10 %
        // 10 = '0', then '5'; 7 gives "7" without leading zeros.
        char track[4];
        const unsigned n = bytes[126];
        int i = 0;
        if (n >= 100) {
            track[i++] = char('0' + n / 100);
        }
        if (n >= 10) {
            track[i++] = char('0' + n / 10 % 10);
        }
        track[i++] = char('0' + n % 10);
        track[i] = 0;
        const int32_t rc = StoreAscii(&tag->text[kId3Track], track);
        if (rc != AACRDR_OK) {
            return rc;
        }
    }
    // An index beyond the genre list gives null, and the genre slot is then left as it was.
    if (const char *genre = TagGenreName(bytes[127])) {
        return StoreAscii(&tag->text[kId3Genre], genre);
    }
    return AACRDR_OK;
}

// Once the signature matches, the fields of `footer` are filled even if the result is false, so
// they count only after true.
bool ApeReadFooter(const uint8_t *bytes, ApeFooter *footer) {
    if (std::memcmp(bytes, "APETAGEX", 8) != 0) {
        return false;
    }
    footer->version = LittleEndian32(bytes + 8);
    footer->size = LittleEndian32(bytes + 12);
    footer->itemCount = LittleEndian32(bytes + 16);
    const uint32_t flags = LittleEndian32(bytes + 20);
    footer->hasHeader = footer->version == kApeVersion2 && (flags & kApeHasHeader) != 0;
    // The size includes the footer, hence the lower bound. The upper bound lets a caller add a
    // header of the same size without wrapping 32 bits.
    return (footer->version == kApeVersion1 || footer->version == kApeVersion2) &&
           footer->size >= kApeFooterSize && footer->size <= UINT32_MAX - kApeFooterSize;
}

// Header and footer share one layout, so the footer's checks serve both; the flag bit tells them
// apart.
bool ApeReadHeader(const uint8_t *bytes, ApeFooter *header) {
    return ApeReadFooter(bytes, header) && header->version == kApeVersion2 &&
           (LittleEndian32(bytes + 20) & kApeIsHeader) != 0;
}

// Reads 15 bytes: six decimal digits, then the signature. "000123" gives 123 plus the trailer's
// own size; 0 means no such trailer. Six digits stay below 1000000, so the sum cannot overflow.
uint32_t Lyrics3v2Size(const uint8_t *trailer) {
    if (std::memcmp(trailer + 6, "LYRICS200", 9) != 0) {
        return 0;
    }
    uint32_t size = 0;
    for (int i = 0; i < 6; ++i) {
        if (trailer[i] < '0' || trailer[i] > '9') {
            return 0;
        }
        size = size * 10 + uint32_t(trailer[i] - '0');
    }
    return size + kLyrics3TrailerSize;
}

bool Lyrics3v2Begins(const uint8_t *start) {
    return std::memcmp(start, "LYRICSBEGIN", 11) == 0;
}

// Takes over `items`, which must be a heap block: TagBuildPicture either frees it or makes it the
// tag's picture, so the caller must not use or free it afterwards.
int32_t ApeParseItems(uint8_t *items, uint32_t count, const ApeFooter &footer, TagRecord *tag) {
    PictureSpan cover{};
    int32_t rc = AACRDR_OK;
    uint64_t pos = 0;
    for (uint32_t item = 0; item < footer.itemCount && rc == AACRDR_OK; ++item) {
        // Positions are 64-bit so that a huge declared value size cannot wrap the bounds checks.
        // Passing this test leaves at least one byte for the key, so `room` is not zero.
        if (pos + kApeItemHeaderSize >= count) {
            break;
        }
        const uint8_t *p = items + pos;
        const uint32_t valueSize = LittleEndian32(p);
        const uint32_t flags = LittleEndian32(p + 4);
        const uint8_t *key = p + kApeItemHeaderSize;
        const uint32_t room = uint32_t(count - pos - kApeItemHeaderSize);
        uint32_t keyLength = 0;
        while (keyLength < room && key[keyLength] != 0) {
            ++keyLength;
        }
        // The 1 is the key's terminator. For an item at 0 with key "Year" and a 4-byte value, the
        // value starts at 8 + 4 + 1 = 13 and the next item at 17.
        const uint64_t valueAt = pos + kApeItemHeaderSize + keyLength + 1;
        if (keyLength == room || valueAt + valueSize > count) {
            break;  // the item does not end inside the tag
        }
        const uint8_t *value = items + valueAt;
        pos = valueAt + valueSize;
        // Version 1 items are all taken as text, whatever their flags hold.
        const uint32_t kind = footer.version == kApeVersion1 ? 0 : flags & kApeItemKindMask;
        if (kind == 2 && KeyIs(key, keyLength, "Cover Art (Front)")) {
            uint32_t name = 0;
            while (name < valueSize && value[name] != 0) {
                ++name;
            }
            // A name ending in a zero byte precedes the image: "a.jpg" puts the data at offset 6.
            // Without that zero the item is skipped and an earlier cover stays; otherwise the
            // later cover wins.
            if (name < valueSize) {
                cover = PictureSpan{};
                cover.valid = true;
                // Points into `items` without copying, so the block must live until
                // TagBuildPicture has run.
                cover.data = value + name + 1;
                cover.dataLength = valueSize - name - 1;
                cover.mime =
                    reinterpret_cast<const uint8_t *>(TagImageMime(cover.data, cover.dataLength));
                cover.mimeLength =
                    uint32_t(std::strlen(reinterpret_cast<const char *>(cover.mime)));
                cover.type = kFrontCover;
            }
            continue;
        }
        if (kind != 0) {
            continue;
        }
        for (const ApeKey &k : kApeKeys) {
            if (KeyIs(key, keyLength, k.name)) {
                // The text gets a block of its own, so it does not depend on `items`. A repeated
                // key replaces the earlier string.
                rc = TagStoreText(&tag->text[k.slot], TagEncoding::kUtf8, value, valueSize,
                                  kTagAllValues | k.options);
                break;
            }
        }
    }
    // Runs after a failed text store as well, because `items` must still be freed or handed over.
    // The text error is then the one returned.
    const int32_t built = TagBuildPicture(tag, items, count, cover);
    return rc != AACRDR_OK ? rc : built;
}
