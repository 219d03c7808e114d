// Conversion of code page 936 text (Simplified Chinese, GBK) to UTF-16: iconv on POSIX systems,
// the system's MultiByteToWideChar on Windows.
#ifndef AACRDR_PLATFORM_CODEPAGE_H
#define AACRDR_PLATFORM_CODEPAGE_H

#include <cstdint>

// Converts exactly `count` bytes of code page 936 text at `src` to UTF-16 units in host byte
// order at `dst`, writing at most `capacity` units. Zero bytes are converted like any other
// character (to a zero unit); the conversion does not stop at them. Bytes that are not code
// page 936 are read as Latin-1, one unit each: a byte that starts no character of the code
// page, and both bytes of a lead and trail byte pair that the code page leaves unassigned (a
// lead byte followed by a byte that cannot be a trail byte is read alone, and the next byte is
// converted on its own). On Windows the system's table is used, which gives the code page's
// user-defined area private-use characters. Every character is one byte or two and one unit, so
// `capacity` >= `count` always suffices. Reads nothing outside the `count` bytes. Returns the
// number of units written.
uint32_t AacRdrCp936ToUtf16(const uint8_t *src, uint32_t count, uint16_t *dst, uint32_t capacity);

#endif  // AACRDR_PLATFORM_CODEPAGE_H
