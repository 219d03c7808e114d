// The frame buffer's window: the stream bytes read from the host and not yet taken, where
// they sit in the file, and how far the stream data go. Only window.cpp moves the window;
// everything else reads it through these functions.
#ifndef AACRDR_READER_WINDOW_H
#define AACRDR_READER_WINDOW_H

#include <cstdint>

#include "aacrdr.h"
#include "platform/host_read.h"

// The reader's frame buffer (24 KiB): twice the largest sample, so that a refill that keeps a
// partial frame always has room for the whole frame and the header after it.
constexpr uint32_t kAacBufferSize = 0x6000;
constexpr uint64_t kAacUnknownEnd = UINT64_MAX;

struct AacWindow {
    const AacHost *host;  // the host's file, owned by the reader
    uint8_t *buffer;      // kAacBufferSize bytes
    uint32_t pos;         // window start in buffer
    uint32_t avail;       // window length
    uint64_t fileEnd;     // file offset just past the last buffered byte
    uint64_t streamEnd;   // file offset where the stream data end (trailing tags begin), or
                          // kAacUnknownEnd when the host could not tell the file's size
    bool hostEnded;       // the last read came up short: the host has no bytes after fileEnd
    bool placeLost;       // the last seek failed: nothing is read until a fill succeeds
    // AACRDR_OK, or what went wrong since it was last cleared: AACRDR_ERR_SEEK (a seek the
    // window needed failed: the window is empty and its place unknown) or AACRDR_ERR_READ (the
    // reader needed more bytes and the host's reads ended before the end of the stream data
    // the open measured).
    int32_t fault;
};

// The window's bytes.
inline const uint8_t *AacWindowData(const AacWindow *w) {
    return w->buffer + w->pos;
}
// File offset of the window's first byte.
inline uint64_t AacWindowOffset(const AacWindow *w) {
    return w->fileEnd - w->avail;
}
// How many of the window's bytes are stream data (the rest belong to trailing tags).
inline uint32_t AacWindowStreamBytes(const AacWindow *w) {
    const uint64_t offset = AacWindowOffset(w);
    if (w->streamEnd == kAacUnknownEnd || w->fileEnd <= w->streamEnd) {
        return w->avail;
    }
    return offset >= w->streamEnd ? 0 : uint32_t(w->streamEnd - offset);
}
// True when no stream bytes follow the window's: it reaches the end of the stream data, or,
// when the file's size is unknown, the host has nothing more to read. A host whose reads stop
// short of a known end leaves the bytes after them undecided, never taken for the end.
inline bool AacWindowFinal(const AacWindow *w) {
    return w->streamEnd != kAacUnknownEnd ? w->fileEnd >= w->streamEnd : w->hostEnded;
}

// Moves the window to the buffer start and tops it up with one (possibly chunked) read.
// Returns the bytes added.
uint32_t AacWindowRefill(AacWindow *w);
// Fills the buffer afresh from file offset `offset` (one seek and one read). False, with an
// empty window and `fault` AACRDR_ERR_SEEK, when the seek fails.
bool AacWindowFillFrom(AacWindow *w, uint64_t offset);
// Tops the window up with one read of at most `most` bytes (and at most what the buffer has
// room for), after moving it to the buffer start. Returns the bytes added.
uint32_t AacWindowTopUp(AacWindow *w, uint32_t most);
// Empties the window and seeks the host to `offset`, where the next read continues. False,
// with `fault` AACRDR_ERR_SEEK, when the seek fails.
bool AacWindowSeekTo(AacWindow *w, uint64_t offset);
// Seeks the host back to where the window's bytes end, so the next read continues them, after
// something else read through the same host (the estimate's probes). False, with `fault`
// AACRDR_ERR_SEEK and the place lost, when the seek fails.
bool AacWindowResume(AacWindow *w);
// Takes `count` bytes (at most the window length) off the front.
void AacWindowConsume(AacWindow *w, uint32_t count);

#endif  // AACRDR_READER_WINDOW_H
