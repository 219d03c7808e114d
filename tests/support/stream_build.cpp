/*
 * Makes ADTS streams and ID3 tags byte by byte for the tests and takes such files apart again.
 * AdtsFrameOf is the base: AdtsFrame fills in its options, AdtsStream joins the results, and other
 * helpers patch header bits of a finished frame. AdtsFrameSizes walks a file by its own reading of
 * the headers, and AdtsFramesOf cuts the file at those sizes. Frame lengths that do not fit the
 * header and files that lose sync raise exceptions.
 */
#include "stream_build.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

Bytes AdtsFrameOf(uint32_t len, const AdtsOptions &o) {
    const uint32_t headerBytes = o.crc ? 9 : 7;
    if (len < headerBytes || len > 8191 || o.rawBlocks < 1 || o.rawBlocks > 4) {
        throw std::invalid_argument("ADTS frame length");
    }
    Bytes f(len);
    f[0] = 0xFF;
    f[1] = o.crc ? 0xF0 : 0xF1;  // MPEG-4, layer 0, protection_absent
    // Object type AAC LC is stored as 1 in the top two bits; the channel configuration is split,
    // its high bit here and its low two bits in the next byte.
    f[2] = uint8_t((1 << 6) | (o.sf << 2) | (o.channels >> 2));
    f[3] = uint8_t(((o.channels & 3) << 6) | ((len >> 11) & 0x03));
    // The 13-bit length spans three bytes: 300 puts 0 in the low bits of f[3], 37 in f[4] and 4 in
    // the top bits of f[5].
    f[4] = uint8_t(len >> 3);
    f[5] = uint8_t(((len & 7) << 5) | 0x1F);
    f[6] = uint8_t(0xFC | (o.rawBlocks - 1));
    for (uint32_t i = 7; i < len; ++i) {
        // The remainder is at most 0xFD. With crc set, this pattern also fills the two CRC bytes.
        f[i] = uint8_t((i * 7 + o.seed) % 0xFE);
    }
    return f;
}

Bytes AdtsFrame(uint32_t len, uint8_t sf, uint8_t channels, uint8_t seed) {
    AdtsOptions o;
    o.sf = sf;
    o.channels = channels;
    o.seed = seed;
    return AdtsFrameOf(len, o);
}

void PlantHeader(Bytes *bytes, size_t at, const Bytes &header, uint32_t claimedLength) {
    if (at + 7 > bytes->size() || header.size() < 7) {
        throw std::invalid_argument("planted header");
    }
    std::copy(header.begin(), header.begin() + 7, bytes->begin() + long(at));
    uint8_t *h = bytes->data() + at;
    // Only the length bits are replaced, so the claimed length may run past or stop short of the
    // surrounding frame; bits above the 13th are dropped.
    h[3] = uint8_t((h[3] & 0xFC) | ((claimedLength >> 11) & 3));
    h[4] = uint8_t(claimedLength >> 3);
    h[5] = uint8_t(((claimedLength & 7) << 5) | (h[5] & 0x1F));
}

Bytes AdtsStream(const std::vector<uint32_t> &lengths, uint8_t sf, uint8_t channels) {
    Bytes out;
    uint8_t seed = 0;
    for (uint32_t len : lengths) {
        // A changing seed makes neighbouring frames of equal length differ in their payload, so a
        // frame delivered out of place shows up.
        Bytes f = AdtsFrame(len, sf, channels, seed++);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

std::vector<Bytes> AdtsFramesOf(const Bytes &file) {
    uint32_t at = 0;
    std::vector<Bytes> frames;
    // The call runs once before the first pass, so at already holds the stream start when the loop
    // uses it.
    for (uint32_t size : AdtsFrameSizes(file, &at)) {
        frames.emplace_back(file.begin() + long(at), file.begin() + long(at + size));
        at += size;
    }
    return frames;
}

Bytes WithMpegVersion(Bytes frame, int mpegVersion) {
    frame.at(1) = uint8_t(mpegVersion == 2 ? frame[1] | 0x08 : frame[1] & ~0x08);
    return frame;
}

Bytes WithCrcWord(const Bytes &frame) {
    // A frame that already has a CRC word is refused, as is one that would outgrow the 13-bit
    // length field.
    if (frame.size() < 7 || (frame[1] & 1) == 0 || frame.size() + 2 > 8191) {
        throw std::invalid_argument("frame for a CRC word");
    }
    Bytes out(frame.begin(), frame.begin() + 7);
    const uint32_t len = uint32_t(frame.size()) + 2;
    out[1] &= 0xFE;
    out[3] = uint8_t((out[3] & 0xFC) | ((len >> 11) & 3));
    out[4] = uint8_t(len >> 3);
    out[5] = uint8_t(((len & 7) << 5) | (out[5] & 0x1F));
    out.push_back(0x5A);
    out.push_back(0xC3);
    out.insert(out.end(), frame.begin() + 7, frame.end());
    return out;
}

Bytes WithOtherHeaderBits(Bytes frame) {
    frame.at(2) |= 0x02;  // private bit
    frame.at(3) |= 0x30;  // original/copy, home
    return frame;
}

Bytes Id3v1Tag() {
    Bytes t(128, 0);
    std::memcpy(t.data(), "TAG", 3);
    std::memcpy(t.data() + 3, "A title", 7);
    return t;
}

Bytes Id3v2Header(uint8_t version, uint8_t flags, uint32_t sizeBytes) {
    return {'I',
            'D',
            '3',
            version,
            0,
            flags,
            uint8_t(sizeBytes >> 24),
            uint8_t(sizeBytes >> 16),
            uint8_t(sizeBytes >> 8),
            uint8_t(sizeBytes)};
}

Bytes Id3v2Tag(uint8_t version, const Bytes &body, uint8_t flags) {
    uint32_t n = uint32_t(body.size());
    // Seven bits go in each byte: 300 is 2 * 128 + 44, stored as 00 00 02 2C.
    uint32_t synchsafe =
        ((n >> 21) & 0x7F) << 24 | ((n >> 14) & 0x7F) << 16 | ((n >> 7) & 0x7F) << 8 | (n & 0x7F);
    Bytes t = Id3v2Header(version, flags, synchsafe);
    t.insert(t.end(), body.begin(), body.end());
    return t;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes ReadFileBytes(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        throw std::runtime_error("cannot open " + path);
    }
    Bytes out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out.insert(out.end(), buf, buf + n);
    }
    std::fclose(f);
    return out;
}

std::vector<std::string> DecoderFixtureStems() {
    std::vector<std::string> stems;
    const std::filesystem::path dir = FixturePath("decoder");
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        const std::filesystem::path path = entry.path();
        if (path.extension() == ".aac" &&
            std::filesystem::exists(dir / (path.stem().string() + ".raw")) &&
            std::filesystem::exists(dir / (path.stem().string() + ".adif"))) {
            stems.push_back(path.stem().string());
        }
    }
    // Directory order is unspecified; sorting keeps the list the same between runs.
    std::sort(stems.begin(), stems.end());
    return stems;
}

std::string FixturePath(const std::string &name) {
    return std::string(AACRDR_TEST_DATA) + "/" + name;
}

Bytes Fixture(const std::string &name) {
    return ReadFileBytes(FixturePath(name));
}

std::vector<uint32_t> AdtsFrameSizes(const Bytes &file, uint32_t *streamStart) {
    size_t pos = 0;
    if (file.size() >= 10 && std::memcmp(file.data(), "ID3", 3) == 0) {
        pos = 10 + ((size_t(file[6] & 0x7F) << 21) | (size_t(file[7] & 0x7F) << 14) |
                    (size_t(file[8] & 0x7F) << 7) | size_t(file[9] & 0x7F));
        // A version 2.4 tag with flag 0x10 has a 10-byte footer that its size field leaves out.
        if (file[3] == 4 && (file[5] & 0x10)) {
            pos += 10;
        }
    }
    if (streamStart != nullptr) {
        *streamStart = uint32_t(pos);
    }
    size_t end = file.size();
    if (end >= 128 && std::memcmp(file.data() + end - 128, "TAG", 3) == 0) {
        end -= 128;
    }
    std::vector<uint32_t> sizes;
    // Fewer than 7 bytes left over end the walk quietly, and a tag size past the end gives an
    // empty list.
    while (pos + 7 <= end) {
        const uint8_t *h = file.data() + pos;
        if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0) {
            throw std::runtime_error("lost ADTS sync in fixture");
        }
        uint32_t len = (uint32_t(h[3] & 3) << 11) | (uint32_t(h[4]) << 3) | (h[5] >> 5);
        if (len < 7 || pos + len > end) {
            throw std::runtime_error("bad ADTS frame length in fixture");
        }
        sizes.push_back(len);
        pos += len;
    }
    return sizes;
}
