// The host's file, behind either of its operation tables (32-bit or 64-bit offsets), and
// reading through it.
#ifndef AACRDR_PLATFORM_HOST_READ_H
#define AACRDR_PLATFORM_HOST_READ_H

#include <cstdint>

#include "aacrdr.h"

// The host's file and the table it came with, copied at open. The library's code calls the
// host only through the functions below, so that both tables behave alike: offsets are 64-bit
// here, and one that a 32-bit table cannot carry is a failed seek.
struct AacHost {
    void *file;
    bool wide;               // the 64-bit table is the one in use
    bool partial;            // the host serves only some of the file's bytes: a seek or read
                             // it fails means bytes not at hand, not a failure of the host
    AacRdrFileOps narrow;    // when !wide
    AacRdrFileOps64 wide64;  // when wide
};

// Seeks to `offset` from the start (origin 0) or the end (origin 2) of the file; true when
// the host says the file stands there.
inline bool AacHostSeek(const AacHost *h, int64_t offset, int32_t origin) {
    if (h->wide) {
        return h->wide64.seek(h->file, offset, origin) == 0;
    }
    if (offset < INT32_MIN || offset > INT32_MAX) {
        return false;
    }
    return h->narrow.seek(h->file, int32_t(offset), origin) == 0;
}

// The position, or -1 when the host cannot tell it.
inline int64_t AacHostTell(const AacHost *h) {
    const int64_t pos = h->wide ? h->wide64.tell(h->file) : int64_t(h->narrow.tell(h->file));
    return pos < 0 ? -1 : pos;
}

inline void AacHostClose(const AacHost *h) {
    if (h->wide) {
        h->wide64.close(h->file);
    } else {
        h->narrow.close(h->file);
    }
}

// Reads `count` bytes into `dst` with as many host reads as it takes: a host may deliver
// fewer bytes than asked without being at the end of the file, and 0 means the end. Returns
// the bytes read, never more than `count`.
inline uint32_t AacHostRead(const AacHost *h, uint8_t *dst, uint32_t count) {
    uint32_t (*const read)(void *, uint32_t, uint32_t, void *) =
        h->wide ? h->wide64.read : h->narrow.read;
    uint32_t got = 0;
    while (got < count) {
        const uint32_t n = read(dst + got, 1, count - got, h->file);
        if (n == 0 || n > count - got) {
            break;
        }
        got += n;
    }
    return got;
}

#endif  // AACRDR_PLATFORM_HOST_READ_H
