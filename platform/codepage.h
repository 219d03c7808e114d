// Conversion of code page 936 text (Simplified Chinese, GBK) to UTF-16: iconv on POSIX systems,
// the system's MultiByteToWideChar on Windows.
#ifndef AACRDR_PLATFORM_CODEPAGE_H
#define AACRDR_PLATFORM_CODEPAGE_H

#include <cstdint>

// Converts exactly `count` bytes of code page 936 text at `src` to UTF-16 units in host byte
// order at `dst`, writing at most `capacity` units. Zero bytes are converted like any other
// character (to a zero unit); the conversion does not stop at them. A byte that starts no
// character of the code page gives one U+FFFD, and so does a lead and trail byte pair that the
// code page leaves unassigned; the conversion goes on after it (a lead byte followed by a byte
// that cannot be a trail byte is replaced alone, and the next byte is converted on its own).
// On Windows the system's own replacement is kept. Every character of the code
// page is one byte or two and one unit, so `capacity` >= `count` always suffices. Reads nothing
// outside the `count` bytes. Returns the number of units written.
uint32_t AacRdrCp936ToUtf16(const uint8_t *src, uint32_t count, uint16_t *dst, uint32_t capacity);

#endif  // AACRDR_PLATFORM_CODEPAGE_H
