/*
 * Computes a running CRC-32, either by handing the buffer to zlib or, in a build without
 * AACRDR_CLI_ZLIB, from tables made on the first call. Both variants take the previous result and
 * return the next one, so data can be fed in parts.
 */
#include "crc32.h"

#if defined(AACRDR_CLI_ZLIB)
#include <zlib.h>
#else
#include <array>
#endif

namespace cli {

#if defined(AACRDR_CLI_ZLIB)

uint32_t Crc32(uint32_t crc, const uint8_t *data, std::size_t size) {
    uLong c = crc;
    while (size > 0) {
        // zlib takes the length as a uInt, which can be narrower than size_t, so a 3 GiB buffer
        // goes in as three 1 GiB pieces.
        const uInt piece = size > 0x40000000u ? 0x40000000u : uInt(size);
        c = ::crc32(c, data, piece);
        data += piece;
        size -= piece;
    }
    return uint32_t(c);
}

#else

namespace {

// Eight tables: the CRC of a byte followed by 0 to 7 zero bytes, for eight bytes a step.
std::array<std::array<uint32_t, 256>, 8> MakeTables() {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i) {
        for (int k = 1; k < 8; ++k) {
            t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
        }
    }
    return t;
}

}  // namespace

uint32_t Crc32(uint32_t crc, const uint8_t *data, std::size_t size) {
    static const std::array<std::array<uint32_t, 256>, 8> t = MakeTables();
    // The inversion is undone on return, which lets a returned value be passed in again to
    // continue.
    crc = ~crc;
    while (size >= 8) {
        const uint32_t lo = crc ^ (uint32_t(data[0]) | uint32_t(data[1]) << 8 |
                                   uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24);
        // data[0] has seven bytes after it in this step, hence t[7]; data[7] has none, hence t[0].
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
        data += 8;
        size -= 8;
    }
    while (size-- > 0) {
        crc = t[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

#endif

}  // namespace cli
