// Code page 936 to UTF-16.
#include "platform/codepage.h"

#ifdef _WIN32

#include <windows.h>

static_assert(sizeof(wchar_t) == sizeof(uint16_t), "UTF-16 wchar_t expected");

namespace {

// The shape of a two-byte character of the code page: a lead byte 0x81-0xFE, then a trail
// byte 0x40-0x7E or 0x80-0xFE.
bool IsLeadByte(uint8_t b) {
    return b >= 0x81 && b <= 0xFE;
}
bool IsTrailByte(uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}

// The character of `bytes` bytes at `src`, when the system knows it as one unit.
bool ConvertOne(const uint8_t *src, int bytes, uint16_t *unit) {
    wchar_t wide = 0;
    const int n = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS,
                                      reinterpret_cast<const char *>(src), bytes, &wide, 1);
    *unit = static_cast<uint16_t>(wide);
    return n == 1;
}

}  // namespace

uint32_t AacRdrCp936ToUtf16(const uint8_t *src, uint32_t count, uint16_t *dst, uint32_t capacity) {
    uint32_t written = 0;
    uint32_t i = 0;
    // One character at a time, so that every byte the system refuses can be read as Latin-1.
    while (i < count && written < capacity) {
        const uint8_t b = src[i];
        if (b < 0x80) {
            dst[written++] = b;
            ++i;
        } else if (IsLeadByte(b) && i + 1 < count && IsTrailByte(src[i + 1])) {
            uint16_t unit = 0;
            if (ConvertOne(src + i, 2, &unit)) {
                dst[written++] = unit;
            } else {
                dst[written++] = b;
                if (written < capacity) {
                    dst[written++] = src[i + 1];
                }
            }
            i += 2;
        } else {
            uint16_t unit = 0;
            dst[written++] = ConvertOne(src + i, 1, &unit) ? unit : b;
            ++i;
        }
    }
    return written;
}

#else

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr const char *kHostUtf16 = "UTF-16BE";
#else
constexpr const char *kHostUtf16 = "UTF-16LE";
#endif

// The shape of a two-byte character of the code page: a lead byte 0x81-0xFE, then a trail
// byte 0x40-0x7E or 0x80-0xFE.
bool IsLeadByte(uint8_t b) {
    return b >= 0x81 && b <= 0xFE;
}
bool IsTrailByte(uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}

// Without a converter (no CP936 module on the system) every byte is read as Latin-1, so the
// string keeps its length and its terminator.
uint32_t Latin1Only(const uint8_t *src, uint32_t count, uint16_t *dst, uint32_t capacity) {
    uint32_t written = 0;
    for (uint32_t i = 0; i < count && written < capacity; ++i) {
        dst[written++] = src[i];
    }
    return written;
}

}  // namespace

uint32_t AacRdrCp936ToUtf16(const uint8_t *src, uint32_t count, uint16_t *dst, uint32_t capacity) {
    if (count == 0 || capacity == 0) {
        return 0;
    }
    iconv_t cd = iconv_open(kHostUtf16, "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return Latin1Only(src, count, dst, capacity);
    }
    // iconv takes non-const input; it only reads through it.
    char *in = const_cast<char *>(reinterpret_cast<const char *>(src));
    std::size_t inLeft = count;
    char *out = reinterpret_cast<char *>(dst);
    std::size_t outLeft = std::size_t(capacity) * sizeof(uint16_t);
    while (inLeft > 0 && outLeft >= sizeof(uint16_t)) {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1)) {
            break;  // all input converted
        }
        // iconv stops at a sequence it cannot convert (EILSEQ), or at a lead byte cut off by
        // the end of the input (EINVAL), and leaves `in` at its first byte. Read the bytes as
        // Latin-1 and go on after them: after the pair when it is a lead byte and a trail byte
        // that the code page leaves unassigned, after the first byte otherwise, so that a bad
        // trail byte that is a character of its own is still converted.
        // It may report a bad sequence when the output is already full: check the room.
        if ((errno != EILSEQ && errno != EINVAL) || outLeft < sizeof(uint16_t)) {
            break;  // E2BIG, or no room
        }
        const std::size_t skip =
            inLeft >= 2 && IsLeadByte(uint8_t(in[0])) && IsTrailByte(uint8_t(in[1])) ? 2 : 1;
        for (std::size_t k = 0; k < skip && outLeft >= sizeof(uint16_t); ++k) {
            const uint16_t unit = uint8_t(in[k]);
            std::memcpy(out, &unit, sizeof unit);
            out += sizeof(uint16_t);
            outLeft -= sizeof(uint16_t);
        }
        in += skip;
        inLeft -= skip;
    }
    iconv_close(cd);
    return static_cast<uint32_t>((out - reinterpret_cast<char *>(dst)) / sizeof(uint16_t));
}

#endif
