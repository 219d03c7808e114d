// Finding ADTS frames in a window of stream bytes: which header starts a frame, and which bytes
// hold none.
//
// Only what a decoder needs decides which headers belong to one stream: the syncword and layer,
// the profile, the sampling frequency index and the channel configuration (the stream's format).
// The MPEG version flag, protection_absent (a CRC word or not: a 7- or 9-byte header), the
// private bit, original/copy and home may change from frame to frame within one stream.
//
// A header that sits where the previous frame ended is trusted by its own frame length, unless
// a confirmed header inside that length shows the frame to be cut short. Any other header
// (found by searching: at open, after junk, after positioning by estimate) starts a frame only
// when it is confirmed: by a header of the same format at its frame length, or by ending
// exactly where the stream data end. A copy of the header inside a payload is not confirmed and
// never starts a frame.
//
// A real change of format (another profile, rate or channel configuration) begins a new part of
// the same stream, at a header of the new format that is confirmed by headers of its own
// format: where the previous frame ended, by the one at its frame length (or by ending exactly
// where the stream data end); anywhere else (found by searching, or inside a frame), by the two
// that follow it. A header of another format that is not confirmed so is junk: it never starts
// a part.
//
// Every decision depends only on the stream's bytes, never on how many of them the window
// holds: when a decision needs bytes beyond the window, the answer is "more". The most any
// decision needs from the window start is 24576 bytes, the reader's window: a new part's header
// inside a frame (at most 8190 bytes in), the two frames of that part that confirm it (8191
// bytes each at most), and 4 bytes of the header after them.
#ifndef AACRDR_READER_ADTS_SYNC_H
#define AACRDR_READER_ADTS_SYNC_H

#include <cstdint>

// Whether the headers at `a` and `b` (4 readable each) carry the same format: syncword and
// layer, profile, sampling frequency index and channel configuration.
inline bool AdtsSameFormat(const uint8_t *a, const uint8_t *b) {
    return a[0] == b[0] && (a[1] & 0xF6) == (b[1] & 0xF6) && (a[2] & 0xFD) == (b[2] & 0xFD) &&
           (a[3] & 0xC0) == (b[3] & 0xC0);
}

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
    bool newFormat = false;  // the frame's format is not `sync`'s: it begins a new part, and its
                             // header is the one to find the following frames with
};

// Finds the next frame of the stream whose current part's first header is `sync` (4 bytes or
// more).
AdtsFindResult AdtsFindFrame(const AdtsView &view, const uint8_t *sync, AdtsFind *out);

// Finds where a stream of unknown format begins: the first header confirmed by
// `successors` headers of the same format, each at the frame length of the one before
// (the last may instead end exactly where the stream data end).
AdtsFindResult AdtsFindStreamStart(const AdtsView &view, uint32_t successors, AdtsFind *out);

#endif  // AACRDR_READER_ADTS_SYNC_H
