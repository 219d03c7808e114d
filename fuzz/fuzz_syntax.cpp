// The AAC syntax exports on arbitrary bytes: [what] + bytes. what 0 reads an ADTS header,
// 1 an AudioSpecificConfig and its ADTS framing (and the prefix of a frame of the rest of the
// bytes), 2 a picture record whose length word covers the bytes. Each answer must agree with
// itself: the fields in their ranges, the header a framing writes read back as the frame it
// was written for, the picture's parts inside its record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "aacrdr.h"
#include "fuzz_check.h"

namespace {

// Bytes the parser rejects end the run quietly; only an accepted header has its fields checked.
void AdtsHeader(const uint8_t *p, uint32_t n) {
    AacRdrAdtsHeader h{};
    h.structSize = sizeof h;
    if (AacRdrParseAdtsHeader(p, n, &h) != AACRDR_OK) {
        return;
    }
    FUZZ_CHECK(h.mpegVersion == 2 || h.mpegVersion == 4);
    FUZZ_CHECK(h.objectType >= 1 && h.objectType <= 4);
    FUZZ_CHECK(h.samplingIndex < 13 && h.sampleRate != 0);
    FUZZ_CHECK(h.channelConfig < 8);
    // The header is 7 bytes, or 9 with the CRC word, and must lie wholly within the n bytes given.
    FUZZ_CHECK(h.headerBytes == (h.crc ? 9u : 7u) && h.headerBytes <= n);
    // The ADTS length field has 13 bits and counts the header too, hence 8191 as the upper bound.
    FUZZ_CHECK(h.frameLength >= h.headerBytes && h.frameLength <= 8191);
    FUZZ_CHECK(h.rawBlocks >= 1 && h.rawBlocks <= 4);
    FUZZ_CHECK(h.bufferFullness <= 0x7FF);
    // The header alone reads the same.
    AacRdrAdtsHeader again{};
    again.structSize = sizeof again;
    FUZZ_CHECK(AacRdrParseAdtsHeader(p, h.headerBytes, &again) == AACRDR_OK);
    // The comparison is bytewise over the whole struct, so both start from {} with the same
    // structSize.
    FUZZ_CHECK(std::memcmp(&again, &h, sizeof h) == 0);
}

void Config(const uint8_t *p, uint32_t n) {
    // The configuration takes the first byte's count of bytes, the unit the rest.
    if (n == 0) {
        return;
    }
    // With n = 10 and p[0] = 3 the configuration is 3 bytes and the unit 6; with p[0] = 200 the
    // configuration takes all 9 and the unit is empty.
    const uint32_t configLen = p[0] < n - 1 ? p[0] : n - 1;
    const uint8_t *config = p + 1;
    const uint8_t *unit = config + configLen;
    const uint32_t unitSize = n - 1 - configLen;
    AacRdrAudioConfig c{};
    c.structSize = sizeof c;
    const bool readable = AacRdrParseAudioConfig(config, configLen, &c) == AACRDR_OK;
    if (readable) {
        FUZZ_CHECK(c.sampleRate != 0);
        FUZZ_CHECK(c.frameLength == 0 || c.frameLength == 960 || c.frameLength == 1024);
        FUZZ_CHECK((c.frameLength != 0) == (c.objectType >= 1 && c.objectType <= 4));
        // A zero mask says nothing about the layout; otherwise it holds one bit per channel.
        FUZZ_CHECK(c.channelMask == 0 ||
                   uint32_t(__builtin_popcountll(c.channelMask)) == c.channels);
        FUZZ_CHECK(c.ps == 0 || c.sbr == 1);
    }
    AacRdrAdtsFraming f{};
    f.structSize = sizeof f;
    if (AacRdrAdtsFramingFor(config, configLen, &f) != AACRDR_OK) {
        // A refusal must name its reason, and a configuration the parser could not read allows
        // only AACRDR_ADTS_UNREADABLE.
        FUZZ_CHECK(f.refusal != AACRDR_ADTS_CARRIED && f.refusal <= AACRDR_ADTS_CHANNELS);
        FUZZ_CHECK(readable || f.refusal == AACRDR_ADTS_UNREADABLE);
        return;
    }
    FUZZ_CHECK(readable && f.refusal == AACRDR_ADTS_CARRIED);
    FUZZ_CHECK(f.profile <= 3 && f.samplingIndex < 13 && f.channelConfig < 8);
    FUZZ_CHECK(f.channelConfig == c.channelConfig);
    FUZZ_CHECK((f.pceBytes != 0) == (c.channelConfig == 0) && f.pceBytes <= sizeof f.pce);
    // The top three bits of the first byte are the syntactic element id, 5 for a
    // program_config_element.
    FUZZ_CHECK(f.pceBytes == 0 || (f.pce[0] >> 5) == 5);
    uint8_t prefix[AACRDR_MAX_ADTS_PREFIX];
    uint32_t prefixBytes = 0;
    for (int32_t first : {1, 0}) {
        if (AacRdrWriteAdtsPrefix(&f, unit, unitSize, first, prefix, sizeof prefix, &prefixBytes) !=
            AACRDR_OK) {
            // Writing may fail only when the frame could exceed the 13-bit length: without a PCE,
            // a unit of 8185 bytes may be refused (8192), one of 8184 may not (8191). The 64-bit
            // sum cannot wrap.
            FUZZ_CHECK(uint64_t(7) + f.pceBytes + unitSize > 8191);
            continue;
        }
        FUZZ_CHECK(prefixBytes >= 7 && prefixBytes <= 7 + f.pceBytes);
        AacRdrAdtsHeader h{};
        h.structSize = sizeof h;
        FUZZ_CHECK(AacRdrParseAdtsHeader(prefix, prefixBytes, &h) == AACRDR_OK);
        FUZZ_CHECK(h.frameLength == prefixBytes + unitSize);
        // ADTS stores the profile as the object type minus one.
        FUZZ_CHECK(h.objectType == f.profile + 1 && h.samplingIndex == f.samplingIndex);
        FUZZ_CHECK(h.channelConfig == f.channelConfig && h.crc == 0 && h.rawBlocks == 1);
        FUZZ_CHECK(std::memcmp(prefix + 7, f.pce, prefixBytes - 7) == 0);
    }
}

// The parser gets a pointer and no size, so the length word is its only bound and must equal the
// buffer's size.
void Picture(const uint8_t *p, uint32_t n) {
    std::vector<uint8_t> record(4 + size_t(n));
    const uint32_t length = 4 + n;
    for (int i = 0; i < 4; ++i) {
        // Little-endian, counting its own four bytes: n = 300 gives 304, stored as 30 01 00 00 in
        // hex.
        record[i] = uint8_t(length >> (8 * i));
    }
    std::memcpy(record.data() + 4, p, n);
    AacRdrPicture pic{};
    pic.structSize = sizeof pic;
    if (AacRdrParsePicture(record.data(), &pic) != AACRDR_OK) {
        return;
    }
    const uint8_t *end = record.data() + length;
    // Six bytes is the least before the picture data: the length word, the MIME string's
    // terminator and the type byte.
    FUZZ_CHECK(pic.data >= record.data() + 6 && pic.data + pic.dataSize == end);
    FUZZ_CHECK(reinterpret_cast<const uint8_t *>(pic.mimeAsStored) == record.data() + 4);
    FUZZ_CHECK(pic.data[-2] == 0 && pic.pictureType == pic.data[-1]);
    const size_t mimeLength = std::strlen(pic.mimeType);
    FUZZ_CHECK(mimeLength < sizeof pic.mimeType);
    for (size_t i = 0; i < mimeLength; ++i) {
        FUZZ_CHECK(!(pic.mimeType[i] >= 'A' && pic.mimeType[i] <= 'Z'));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The cap also keeps the narrowing to 32 bits and the 4 + n in Picture from overflowing.
    if (size == 0 || size > 65536) {
        return 0;
    }
    const uint8_t *p = data + 1;
    const uint32_t n = uint32_t(size - 1);
    // The remainder lets every selector byte reach a target: 7 goes to Config, for instance.
    switch (data[0] % 3) {
        case 0:
            AdtsHeader(p, n);
            break;
        case 1:
            Config(p, n);
            break;
        default:
            Picture(p, n);
            break;
    }
    return 0;
}
