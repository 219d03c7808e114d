// Conversion of code page 936 text (Simplified Chinese, GBK) to UTF-16: iconv on POSIX systems,
// the system's MultiByteToWideChar on Windows.
#ifndef AACRDR_PLATFORM_CODEPAGE_H
#define AACRDR_PLATFORM_CODEPAGE_H

#include <cstdint>

// Converts exactly `count` bytes of code page 936 text at `src` to UTF-16 units in host byte
// order at `dst`, writing at most `capacity` units. Zero bytes are converted like any other
// character (to a zero unit); the conversion does not stop at them. A byte sequence that is not
// valid in the code page gives one U+FFFD for its first byte and the conversion goes on with
// the next byte (on Windows the system's own replacement is kept). Every character of the code
// page is one byte or two and one unit, so `capacity` >= `count` always suffices. Reads nothing
// outside the `count` bytes. Returns the number of units written.
uint32_t AacRdrCp936ToUtf16(const uint8_t *src, uint32_t count, uint16_t *dst, uint32_t capacity);

#endif  // AACRDR_PLATFORM_CODEPAGE_H
