// Finding ADTS frames in a window of stream bytes: which header starts a frame, and which bytes
// hold none.
//
// A header that sits where the previous frame ended is trusted by its own frame length, unless
// a confirmed header inside that length shows the frame to be cut short. Any other header
// (found by searching: at open, after junk, after positioning by estimate) starts a frame only
// when it is confirmed: by a header with the same fixed header at its frame length, or by
// ending exactly where the stream data end. A copy of the header inside a payload is not
// confirmed and never starts a frame. Every decision depends only on the stream's bytes, never
// on how many of them the window holds: when a decision needs bytes beyond the window, the
// answer is "more".
#ifndef AACRDR_READER_ADTS_SYNC_H
#define AACRDR_READER_ADTS_SYNC_H

#include <cstdint>

// Stream bytes as the window holds them.
struct AdtsView {
    const uint8_t *bytes;
    uint32_t len;  // stream bytes held
    bool final;    // no stream bytes follow them
    bool synced;   // bytes[0] is where the previous frame ended, or a known frame start
};

enum AdtsFindResult {
    kAdtsFrame,  // a frame: `skip` bytes of no frame, then `size` bytes of frame
    kAdtsMore,   // undecided until more bytes are held; the first `skip` bytes hold no frame
    kAdtsNone,   // no frame in the rest of the stream data (only when final)
};

struct AdtsFind {
    uint32_t skip = 0;
    uint32_t size = 0;
};

// Finds the next frame of the stream whose first header is `sync` (4 bytes or more).
AdtsFindResult AdtsFindFrame(const AdtsView &view, const uint8_t *sync, AdtsFind *out);

// Finds where a stream of unknown fixed header begins: the first header confirmed by
// `successors` headers of the same fixed header, each at the frame length of the one before
// (the last may instead end exactly where the stream data end).
AdtsFindResult AdtsFindStreamStart(const AdtsView &view, uint32_t successors, AdtsFind *out);

#endif  // AACRDR_READER_ADTS_SYNC_H
