// Code page 936 to UTF-16.
#include "platform/codepage.h"

#ifdef _WIN32

#include <windows.h>

#include <climits>

static_assert(sizeof(wchar_t) == sizeof(uint16_t), "UTF-16 wchar_t expected");

namespace {

// Units that `bytes` bytes of `src` convert to; 0 when the system refuses them.
int WideUnits(const char *src, int bytes) {
    return bytes == 0 ? 0 : MultiByteToWideChar(936, 0, src, bytes, nullptr, 0);
}

}  // namespace

uint32_t AacRdrCp936ToUtf16(const uint8_t *src, uint32_t count, uint16_t *dst, uint32_t capacity) {
    if (count == 0 || capacity == 0 || count > INT_MAX) {
        return 0;
    }
    const char *text = reinterpret_cast<const char *>(src);
    const int cap = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
    int bytes = static_cast<int>(count);
    // The system converts nothing into a buffer that is too small: cut the input to the
    // longest prefix whose conversion fits (the unit count grows with the prefix).
    if (WideUnits(text, bytes) > cap) {
        int fits = 0;
        int tooLong = bytes;
        while (tooLong - fits > 1) {
            const int mid = fits + (tooLong - fits) / 2;
            const int units = WideUnits(text, mid);
            if (units > 0 && units <= cap) {
                fits = mid;
            } else {
                tooLong = mid;
            }
        }
        bytes = fits;
        if (bytes == 0) {
            return 0;
        }
    }
    const int units =
        MultiByteToWideChar(936, 0, text, bytes, reinterpret_cast<wchar_t *>(dst), cap);
    return units > 0 ? static_cast<uint32_t>(units) : 0;
}

#else

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

constexpr uint16_t kReplacement = 0xFFFD;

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

// Without a converter (no CP936 module on the system) only ASCII survives; every other byte
// becomes U+FFFD, so the string keeps its length and its terminator.
uint32_t AsciiOnly(const uint8_t *src, uint32_t count, uint16_t *dst, uint32_t capacity) {
    uint32_t written = 0;
    for (uint32_t i = 0; i < count && written < capacity; ++i) {
        dst[written++] = src[i] < 0x80 ? src[i] : kReplacement;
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
        return AsciiOnly(src, count, dst, capacity);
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
        // the end of the input (EINVAL), and leaves `in` at its first byte. Store one
        // replacement for it and go on after it: after the pair when it is a lead byte and a
        // trail byte that the code page leaves unassigned, after the first byte otherwise, so
        // that a bad trail byte that is a character of its own is still converted.
        // It may report a bad sequence when the output is already full: check the room.
        if ((errno != EILSEQ && errno != EINVAL) || outLeft < sizeof(uint16_t)) {
            break;  // E2BIG, or no room for the replacement
        }
        const uint16_t replacement = kReplacement;
        std::memcpy(out, &replacement, sizeof replacement);
        out += sizeof(uint16_t);
        outLeft -= sizeof(uint16_t);
        const std::size_t skip =
            inLeft >= 2 && IsLeadByte(uint8_t(in[0])) && IsTrailByte(uint8_t(in[1])) ? 2 : 1;
        in += skip;
        inLeft -= skip;
    }
    iconv_close(cd);
    return static_cast<uint32_t>((out - reinterpret_cast<char *>(dst)) / sizeof(uint16_t));
}

#endif
