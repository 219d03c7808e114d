// Builders for ID3v2 tag bodies (versions 2, 3 and 4), ID3v1 tags and APE tags: frames, text
// in the encodings, the extended header and unsynchronisation, so the tests state tags by
// their parts rather than as hex.
#ifndef AACRDR_TESTS_TAGS_TAG_BUILDER_H
#define AACRDR_TESTS_TAGS_TAG_BUILDER_H

#include <cstdint>
#include <cstdio>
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

inline Bytes Synchsafe(uint32_t n) {
    return {uint8_t((n >> 21) & 0x7F), uint8_t((n >> 14) & 0x7F), uint8_t((n >> 7) & 0x7F),
            uint8_t(n & 0x7F)};
}

// A version-4 frame: 4-byte ID, synchsafe size of `data`, status and format flags, data.
inline Bytes Frame24(const char *id, const Bytes &data, uint8_t format = 0) {
    return Cat({Bytes(id, id + 4), Synchsafe(uint32_t(data.size())), Bytes{0, format}, data});
}

// A version-2 frame: 3-byte ID, 3-byte big-endian size, data.
inline Bytes Frame22(const char *id, const Bytes &data) {
    const uint32_t n = uint32_t(data.size());
    return Cat({Bytes(id, id + 3), Bytes{uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}, data});
}

// UTF-8 bytes of a string (no terminator).
inline Bytes Utf8(const std::string &s) {
    return Str(s);
}

// An ID3v1 tag: the fields as bytes (cut or zero-padded), a track number (0: ID3v1.0, the
// comment takes 30 bytes) and the genre index.
inline Bytes Id3v1(const Bytes &title, const Bytes &artist, const Bytes &album, const Bytes &year,
                   const Bytes &comment, uint8_t track, uint8_t genre) {
    auto field = [](Bytes b, size_t size) {
        b.resize(size, 0);
        return b;
    };
    Bytes out = Cat({Str("TAG"), field(title, 30), field(artist, 30), field(album, 30),
                     field(year, 4), field(comment, track != 0 ? 28 : 30)});
    if (track != 0) {
        Append(out, {0, track});
    }
    out.push_back(genre);
    return out;
}

inline Bytes LittleEndian32(uint32_t n) {
    return {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
}

// An APE item: value size, flags (0 text, 2 binary), key and its zero byte, value.
inline Bytes ApeItem(const std::string &key, const Bytes &value, uint32_t flags = 0) {
    return Cat(
        {LittleEndian32(uint32_t(value.size())), LittleEndian32(flags), Str(key), Zero(), value});
}

// An APE tag of `version` (2000 or 1000) holding `items` (`count` of them): header (when asked,
// APEv2 only), items, footer.
inline Bytes ApeTag(const Bytes &items, uint32_t count, bool header = true,
                    uint32_t version = 2000) {
    auto part = [&](uint32_t flags) {
        return Cat({Str("APETAGEX"), LittleEndian32(version),
                    LittleEndian32(uint32_t(items.size()) + 32), LittleEndian32(count),
                    LittleEndian32(flags), Zero(8)});
    };
    const uint32_t hasHeader = header ? 0x80000000u : 0;
    return Cat({header ? part(hasHeader | 0x20000000u) : Bytes{}, items, part(hasHeader)});
}

// A Lyrics3v2 block holding `fields`: "LYRICSBEGIN", the fields, six size digits, "LYRICS200".
inline Bytes Lyrics3v2(const std::string &fields) {
    const std::string block = "LYRICSBEGIN" + fields;
    char size[8];
    std::snprintf(size, sizeof size, "%06u", unsigned(block.size()));
    return Str(block + size + "LYRICS200");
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
