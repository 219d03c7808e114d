// The 10-byte ID3v2 tag header: whether bytes are one, and the size of the tag it opens.
#ifndef AACRDR_TAGS_ID3V2_HEADER_H
#define AACRDR_TAGS_ID3V2_HEADER_H

#include <cstdint>

constexpr uint32_t kId3v2HeaderSize = 10;  // and the size of a version-4 footer
constexpr uint8_t kId3v24FooterFlag = 0x10;

// Whether the header's four size bytes are synchsafe (each below 0x80).
inline bool Id3v2SizeIsSynchsafe(const uint8_t *header) {
    return ((header[6] | header[7] | header[8] | header[9]) & 0x80) == 0;
}

// A synchsafe integer: four bytes of 7 bits each, most significant first.
inline uint32_t Id3SynchsafeSize(const uint8_t *p) {
    return (uint32_t(p[0] & 0x7F) << 21) | (uint32_t(p[1] & 0x7F) << 14) |
           (uint32_t(p[2] & 0x7F) << 7) | uint32_t(p[3] & 0x7F);
}

// True when the 10 bytes at `p` are an ID3v2 header of version 2, 3 or 4 ("ID3", the version,
// a revision below 0xFF, size bytes below 0x80), with the whole tag's size (header, body and,
// for version 4, a footer when its flag is set) in `*size`.
inline bool Id3v2TagSize(const uint8_t *p, uint32_t *size) {
    if (p[0] != 'I' || p[1] != 'D' || p[2] != '3' || p[3] < 2 || p[3] > 4 || p[4] == 0xFF ||
        !Id3v2SizeIsSynchsafe(p)) {
        return false;
    }
    const bool footer = p[3] == 4 && (p[5] & kId3v24FooterFlag) != 0;
    *size = kId3v2HeaderSize + Id3SynchsafeSize(p + 6) + (footer ? kId3v2HeaderSize : 0);
    return true;
}

#endif  // AACRDR_TAGS_ID3V2_HEADER_H
