// ASCII case folding, for the keys, MIME types and names the library compares or hands out
// in lower case (never locale-dependent).
#ifndef AACRDR_PLATFORM_ASCII_H
#define AACRDR_PLATFORM_ASCII_H

#include <cstdint>

inline uint8_t AacRdrAsciiLower(uint8_t c) {
    return c >= 'A' && c <= 'Z' ? uint8_t(c + ('a' - 'A')) : c;
}

#endif  // AACRDR_PLATFORM_ASCII_H
