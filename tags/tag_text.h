// Tag text: decoding the encodings tags use into UTF-16, and forming a slot's string from the
// values a frame or item holds (joined values, genre names, the year of a timestamp).
#ifndef AACRDR_TAGS_TAG_TEXT_H
#define AACRDR_TAGS_TAG_TEXT_H

#include <cstdint>

// How the bytes of a text are read.
enum class TagEncoding {
    kNarrow,   // code page 936 when every byte pair lies in the GB2312 range, else Latin-1
    kLatin1,   // ISO 8859-1
    kUtf16,    // UTF-16; a byte-order mark at the start of a value sets the order from there
               // on and is dropped; big-endian until a mark says otherwise
    kUtf8,     // UTF-8 (a leading byte-order mark dropped; broken sequences give U+FFFD)
    kCp936,    // code page 936 character by character, bytes that are not code page 936 as
               // Latin-1
    kUtf16Le,  // UTF-16 in one byte order, every unit a character (no byte-order marks)
    kUtf16Be,
};

// Whether the `count` bytes at `src` are code page 936 text by the narrow-text rule: every
// byte below 0x80 stands alone, and every other byte is the lead of a pair whose lead lies in
// 0xA1-0xF7 and whose trail lies in 0xA1-0xFE (the GB2312 range).
bool TagLooksLikeGb2312(const uint8_t *src, uint32_t count);

// Decodes the `count` bytes at `src` into UTF-16 units at `dst`, which has room for `count`
// units (no encoding gives more units than bytes). Zero bytes (zero units in UTF-16) are kept
// as zero units: they separate the values of a multi-valued text. Reads nothing outside the
// `count` bytes. Returns the units written.
uint32_t TagDecode(TagEncoding encoding, const uint8_t *src, uint32_t count, uint16_t *dst);

// Bytes of the string at `src` before its terminator (one zero byte, or for the UTF-16
// encodings one zero unit at an even offset); `count` when none ends within the count.
// *terminator is set to the terminator's width (0 when there is none).
uint32_t TagStringLength(TagEncoding encoding, const uint8_t *src, uint32_t count,
                         uint32_t *terminator);

// How TagStoreValues forms a slot's string.
enum TagValueOptions : uint32_t {
    kTagAllValues = 1,  // every non-empty value, joined with "; " (else the first value only)
    kTagGenre = 2,      // genre references "(13)", "13", "(RX)", "(CR)" give the genre's name
    kTagYear = 4,       // a timestamp that starts with four digits gives those four digits
    kTagKeepEmpty = 8,  // an empty string is stored as one (else the slot is left null)
};

// The separator between the values of a slot that holds several.
constexpr char16_t kTagValueSeparator[] = u"; ";

constexpr uint32_t kTagGenreCount = 192;
// The name of ID3v1 genre index `index`, null beyond the list.
const char *TagGenreName(uint32_t index);

// Frees *slot and stores in its place a heap block holding the zero-terminated string formed
// from the `count` units at `units` (values separated by zero units) by `options`; null when
// the string would be empty and kTagKeepEmpty is not set. `units` may point into the old block.
// Returns 0 (AACRDR_OK), or AACRDR_ERR_NOMEM when the block cannot be had: *slot is then null.
int32_t TagStoreValues(uint16_t **slot, const uint16_t *units, uint32_t count, uint32_t options);

// Decodes `count` bytes in `encoding` and stores the result as TagStoreValues does, through a
// temporary block of `count` units. AACRDR_OK, or AACRDR_ERR_NOMEM with *slot null.
int32_t TagStoreText(uint16_t **slot, TagEncoding encoding, const uint8_t *src, uint32_t count,
                     uint32_t options);

#endif  // AACRDR_TAGS_TAG_TEXT_H
