// Reading through the host's file operations.
#ifndef AACRDR_PLATFORM_HOST_READ_H
#define AACRDR_PLATFORM_HOST_READ_H

#include <cstdint>

#include "aacrdr.h"

// Reads `count` bytes into `dst` with as many host reads as it takes: a host may deliver
// fewer bytes than asked without being at the end of the file, and 0 means the end. Returns
// the bytes read, never more than `count`.
inline uint32_t AacRdrHostRead(const AacRdrFileOps *ops, void *file, uint8_t *dst, uint32_t count) {
    uint32_t got = 0;
    while (got < count) {
        const uint32_t n = ops->read(dst + got, 1, count - got, file);
        if (n == 0 || n > count - got) {
            break;
        }
        got += n;
    }
    return got;
}

#endif  // AACRDR_PLATFORM_HOST_READ_H
