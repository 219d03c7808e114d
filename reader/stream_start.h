// Where the stream begins: the ID3v2 and APE tags in front of it (tags/tag_start.h), junk
// before the first ADTS frame, and the stream's form. The rules are decided step by step on
// whatever bytes the caller holds, so that the reader (which holds a window of the file and can go
// back in it) and the frame splitter (which holds what the host has handed in and cannot) find the
// same start.
//
// The rules, from the first byte after the tags (the "start"):
// - ADTS frame at the start, confirmed by the header that follows it: the stream begins there;
//   an ADIF header at the start: the stream begins there.
// - Otherwise the first ADTS header confirmed by two that follow it, within
//   kAacStreamSearchBytes of the start. A raw stream has no mark of its own: it is tried at the
//   start when the first kAacBufferSize bytes hold no such header.
// - No confirmed header within the bound: a stream that begins with an ADTS header is taken to
//   begin there all the same; anything else is no stream.
// The form is detected on the first kAacBufferSize bytes of the stream (fewer at the end of the
// file), as the reader's window holds them.
#ifndef AACRDR_READER_STREAM_START_H
#define AACRDR_READER_STREAM_START_H

#include <cstdint>

#include "reader/reader_state.h"

// The bytes the caller holds, from the first one not yet dropped.
struct AacStartBytes {
    const uint8_t *data;
    uint32_t len;        // bytes held
    bool fileFinal;      // no bytes follow them
    uint32_t streamLen;  // how many of them are stream data (the rest are trailing tags)
    bool streamFinal;    // no stream data follow the first streamLen bytes
    bool exhausted;      // the caller cannot get more bytes now, though it does not know the end
};

enum AacStartKind {
    kAacStartSkipTag,   // drop `skip` bytes, a tag (may be more than are held)
    kAacStartSkipJunk,  // drop `skip` bytes that hold no stream start (at most those held)
    kAacStartMore,      // undecided: call again holding more bytes
    kAacStartRewind,    // go back `skip` bytes, to the start, and call again
    kAacStartFound,     // the stream begins at the first byte held; *out describes it
    kAacStartFail,      // no stream
};

struct AacStartStep {
    AacStartKind kind;
    uint32_t skip;
};

struct AacStartFinder {
    uint8_t phase;
    bool leadingTag;        // the next tag is the file's first (its own size rule)
    bool canRewind;         // the caller can go back to the start: junk is dropped as it goes
    bool startsWithHeader;  // the start holds an ADTS header
    uint32_t dropped;       // bytes dropped since the start
    uint32_t held;          // bytes after the start kept held and already searched
};

// `leadingTag`: the bytes begin at the start of the file, where the first ID3v2 tag may sit.
void AacStartInit(AacStartFinder *finder, bool leadingTag, bool canRewind);
// The next step; *out is written with kAacStartFound (all but `offset`).
AacStartStep AacStartNext(AacStartFinder *finder, const AacStartBytes &bytes, AacStreamStart *out);

#endif  // AACRDR_READER_STREAM_START_H
