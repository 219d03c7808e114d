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

// Size of an ID3v2 body as its 10-byte header declares it: header bytes 6 to 9 of 7 bits each,
// every byte taken whole (bit 7 included), as the stream start has always been found.
inline uint32_t Id3v2BodySize(const uint8_t *header) {
    return ((uint32_t(header[6]) * 128 + header[7]) * 128 + header[8]) * 128 + header[9];
}

// What a leading tag's header says, as the tag probe takes it.
struct Id3v2Header {
    uint8_t version;  // 2, 3 or 4
    uint8_t flags;
    uint32_t bodySize;   // Id3v2BodySize
    uint32_t totalSize;  // header, body and, for version 4 with its flag set, the footer
    bool synchsafe;      // the size bytes are synchsafe
};

// True when the 10 bytes at `p` begin with "ID3" and a version of 2, 3 or 4: the tag at the
// start of a file, whatever its size bytes hold, is stepped over by the size they give.
inline bool Id3v2ReadHeader(const uint8_t *p, Id3v2Header *h) {
    if (p[0] != 'I' || p[1] != 'D' || p[2] != '3' || p[3] < 2 || p[3] > 4) {
        return false;
    }
    h->version = p[3];
    h->flags = p[5];
    h->bodySize = Id3v2BodySize(p);
    h->synchsafe = Id3v2SizeIsSynchsafe(p);
    const bool footer = p[3] == 4 && (p[5] & kId3v24FooterFlag) != 0;
    h->totalSize = kId3v2HeaderSize + h->bodySize + (footer ? kId3v2HeaderSize : 0);
    return true;
}

// Whether the file's first 10 bytes open an ID3v2 tag this reader steps over (Id3v2ReadHeader),
// and the whole tag's size. Further tags after it are taken by Id3v2TagSize's stricter rule.
inline bool Id3v2LeadingTagSize(const uint8_t *p, uint32_t *size) {
    Id3v2Header h;
    if (!Id3v2ReadHeader(p, &h)) {
        return false;
    }
    *size = h.totalSize;
    return true;
}

// True when the 10 bytes at `p` are an ID3v2 header as a further tag after the first must be
// (a revision below 0xFF and synchsafe size bytes besides), with the whole tag's size in
// `*size`.
inline bool Id3v2TagSize(const uint8_t *p, uint32_t *size) {
    Id3v2Header h;
    if (!Id3v2ReadHeader(p, &h) || p[4] == 0xFF || !h.synchsafe) {
        return false;
    }
    *size = h.totalSize;
    return true;
}

#endif  // AACRDR_TAGS_ID3V2_HEADER_H
