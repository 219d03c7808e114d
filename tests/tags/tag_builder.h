// Builders for ID3v2.3 tag bodies: frames, text in both encodings, the extended header and
// unsynchronisation, so the tests state tags by their parts rather than as hex.
#ifndef AACRDR_TESTS_TAGS_TAG_BUILDER_H
#define AACRDR_TESTS_TAGS_TAG_BUILDER_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "stream_build.h"

namespace tagbuild {

inline void Append(Bytes &to, const Bytes &more) {
    to.insert(to.end(), more.begin(), more.end());
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) {
        Append(out, p);
    }
    return out;
}

// The bytes of a string as they stand (no terminator).
inline Bytes Str(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

inline Bytes Zero(size_t n = 1) {
    return Bytes(n, 0);
}

// UTF-16 units as bytes, in either byte order (no mark, no terminator).
inline Bytes Units(const std::u16string &s, bool littleEndian) {
    Bytes out;
    for (char16_t u : s) {
        const uint8_t hi = uint8_t(u >> 8), lo = uint8_t(u);
        out.push_back(littleEndian ? lo : hi);
        out.push_back(littleEndian ? hi : lo);
    }
    return out;
}

inline Bytes BomLe() {
    return {0xFF, 0xFE};
}
inline Bytes BomBe() {
    return {0xFE, 0xFF};
}

// A frame: 4-byte ID, big-endian size of `data`, status and format flags, data.
inline Bytes Frame(const char *id, const Bytes &data, uint8_t status = 0, uint8_t format = 0) {
    const uint32_t n = uint32_t(data.size());
    Bytes out(id, id + 4);
    Append(out, {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), status, format});
    Append(out, data);
    return out;
}

// A frame header that declares `size` data bytes, without the data.
inline Bytes FrameHeader(const char *id, uint32_t size) {
    Bytes out(id, id + 4);
    Append(out,
           {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), 0, 0});
    return out;
}

// Encoding 0 text frame: the encoding byte, then `text` as given.
inline Bytes NarrowFrame(const char *id, const Bytes &text) {
    return Frame(id, Cat({Zero(), text}));
}

// Encoding 1 text frame: the encoding byte, a byte-order mark and the units.
inline Bytes WideFrame(const char *id, const std::u16string &text, bool littleEndian = true) {
    return Frame(id, Cat({Bytes{1}, littleEndian ? BomLe() : BomBe(), Units(text, littleEndian)}));
}

// The extended header: a 4-byte big-endian count, then that many bytes (flags, padding size,
// CRC...; the parser reads only the count).
inline Bytes ExtendedHeader(uint32_t count) {
    Bytes out = {uint8_t(count >> 24), uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count)};
    Append(out, Bytes(count, 0));
    return out;
}

// The 10-byte version-3 tag header for a body of `size` bytes (synchsafe size).
inline Bytes TagHeader(uint8_t flags, uint32_t size) {
    return {'I',
            'D',
            '3',
            3,
            0,
            flags,
            uint8_t((size >> 21) & 0x7F),
            uint8_t((size >> 14) & 0x7F),
            uint8_t((size >> 7) & 0x7F),
            uint8_t(size & 0x7F)};
}

// The unsynchronisation scheme applied to a body: a zero byte after every 0xFF that is followed
// by a byte of 0xE0 or more, by a zero byte, or by nothing.
inline Bytes Unsynchronise(const Bytes &body) {
    Bytes out;
    for (size_t i = 0; i < body.size(); ++i) {
        out.push_back(body[i]);
        if (body[i] == 0xFF && (i + 1 == body.size() || body[i + 1] >= 0xE0 || body[i + 1] == 0)) {
            out.push_back(0);
        }
    }
    return out;
}

}  // namespace tagbuild

#endif
