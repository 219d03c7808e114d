// The frame splitter: the reader's stream-start and frame rules driven over the bytes a host
// holds, for hosts that are fed a stream instead of reading a file.
#include <cstring>

#include "platform/heap.h"
#include "reader/reader_state.h"
#include "reader/record_fit.h"
#include "reader/stream_start.h"
#include "tags/id3_store.h"
#include "tags/tag_start.h"

namespace {

enum SplitPhase : uint8_t {
    kFinding,  // the stream start is not known yet
    kFrames,
    kEnded,  // no frame follows (until a reset)
};

}  // namespace

struct AacRdrSplitter {
    SplitPhase phase;
    bool found;                // the stream start is known (stream, head and parser are set)
    bool refused;              // the bytes held no stream
    bool synced;               // the first byte held is where a frame ended, or a known unit start
    bool headerPending;        // raw and ADIF: the stream header is still to be dropped
    bool firstFrame;           // the next frame is the stream's first
    uint32_t tagLeft;          // bytes of a tag still to be dropped, beyond those held so far
    uint32_t leadingTagBytes;  // the file's first tag, and an APE tag right after an ID3v2 one
    bool leadingApe;           // leadingTagBytes holds an APE tag
    uint64_t offset;           // bytes dropped since the start of the file
    bool offsetKnown;          // no byte seek since the start of the file
    bool tailKnown;            // final bytes were seen: tailBytes says how many are tags
    uint32_t tailBytes;
    AacStartFinder finder;
    AacStreamStart stream;
    AacFrameParser parser;
    uint8_t *head;  // the stream's first AACRDR_MAX_SAMPLE_SIZE bytes, zero past its end
};

namespace {

void StartOver(AacRdrSplitter *s) {
    s->phase = kFinding;
    s->found = false;
    s->refused = false;
    s->synced = false;
    s->headerPending = false;
    s->firstFrame = true;
    s->tagLeft = 0;
    s->leadingTagBytes = 0;
    s->leadingApe = false;
    s->offset = 0;
    s->offsetKnown = true;
    s->tailKnown = false;
    s->tailBytes = 0;
    AacStartInit(&s->finder, true, false);
}

// The end of a file as the tag probe reads it: `len` bytes held from file offset `base`, the
// last of the file; reads of bytes not held find nothing.
struct TailFile {
    const uint8_t *data;
    uint32_t len;
    uint64_t base;
    int64_t pos;
};

void *TailOpen(const char *path, const char *) {
    return const_cast<char *>(path);
}
int32_t TailSeek(void *file, int32_t offset, int32_t origin) {
    auto *f = static_cast<TailFile *>(file);
    const int64_t from = origin == 2 ? int64_t(f->base + f->len) : origin == 1 ? f->pos : 0;
    if (from + offset < 0) {
        return -1;
    }
    f->pos = from + offset;
    return 0;
}
uint32_t TailRead(void *dst, uint32_t size, uint32_t count, void *file) {
    auto *f = static_cast<TailFile *>(file);
    const uint64_t want = uint64_t(size) * count;
    const uint64_t end = f->base + f->len;
    if (size == 0 || uint64_t(f->pos) < f->base || uint64_t(f->pos) >= end) {
        return 0;
    }
    uint64_t n = end - uint64_t(f->pos) < want ? end - uint64_t(f->pos) : want;
    n -= n % size;
    std::memcpy(dst, f->data + (uint64_t(f->pos) - f->base), size_t(n));
    f->pos += int64_t(n);
    return uint32_t(n / size);
}
void TailReserved(void) {}
int32_t TailClose(void *) {
    return 0;
}
int32_t TailTell(void *file) {
    const auto *f = static_cast<const TailFile *>(file);
    return f->pos > INT32_MAX ? -1 : int32_t(f->pos);
}

// Bytes of tags at the end of the file (ID3v1, APE, Lyrics3v2), found by the reader's probe in
// the final bytes held; 0 when the probe cannot have its memory.
uint32_t TrailingTagBytes(const uint8_t *data, uint32_t len, uint64_t base) {
    static const AacRdrFileOps kOps = {TailOpen,     TailSeek,  TailRead,
                                       TailReserved, TailClose, TailTell};
    TailFile file{data, len, base, int64_t(base)};
    AacHost host{};
    host.file = &file;
    host.narrow = kOps;
    host.partial = true;  // a look before the held bytes finds nothing
    Id3TagStore tags{};
    const int32_t rc = Id3ProbeTrailer(&host, int64_t(base + len), &tags);
    const uint32_t bytes = rc == AACRDR_OK ? Id3TrailingBytes(&tags) : 0;
    Id3FreeTags(&tags);
    return bytes;
}

// How many of the `len` bytes held are stream data, and whether they end the stream: all but
// the last AACRDR_SPLIT_TAIL_BYTES until the bytes are final, then all but the trailing tags.
struct StreamBytes {
    uint32_t len;
    bool final;
};
StreamBytes StreamBytesOf(AacRdrSplitter *s, const uint8_t *data, uint32_t len, bool final) {
    if (!final) {
        return {len > AACRDR_SPLIT_TAIL_BYTES ? len - AACRDR_SPLIT_TAIL_BYTES : 0, false};
    }
    if (!s->tailKnown) {
        s->tailKnown = true;
        s->tailBytes = TrailingTagBytes(data, len, s->offsetKnown ? s->offset : 0);
    }
    return {len > s->tailBytes ? len - s->tailBytes : 0, true};
}

AacRdrSplit Result(int32_t kind, uint32_t skip, uint32_t size, uint32_t flags) {
    AacRdrSplit r;
    r.structSize = sizeof r;
    r.kind = kind;
    r.skip = skip;
    r.size = size;
    r.flags = flags;
    return r;
}

// The stream begins at data[0].
void Begin(AacRdrSplitter *s, const uint8_t *data, uint32_t len) {
    const uint32_t copied = len < AACRDR_MAX_SAMPLE_SIZE ? len : AACRDR_MAX_SAMPLE_SIZE;
    std::memcpy(s->head, data, copied);
    std::memset(s->head + copied, 0, AACRDR_MAX_SAMPLE_SIZE - copied);
    s->stream.offset = s->offset;
    AacRdrInitParser(&s->parser, s->stream.format, &s->stream.info, s->head);
    s->found = true;
    s->synced = true;
    s->headerPending = s->stream.format != AAC_FORMAT_ADTS;
    s->phase = kFrames;
}

// Drops (part of) the tag s->tagLeft still counts: never the bytes held back from the stream
// data, which the trailing tags may take when the bytes turn out final.
AacRdrSplit DropTag(AacRdrSplitter *s, uint32_t len, bool final, uint32_t streamLen) {
    const uint32_t room = final ? len : streamLen;
    const uint32_t n = s->tagLeft < room ? s->tagLeft : room;
    s->tagLeft -= n;
    if (n != 0) {
        return Result(AACRDR_SPLIT_SKIP, n, 0, AACRDR_SPLIT_TAG);
    }
    if (!final) {
        return Result(AACRDR_SPLIT_MORE, 0, 0, 0);
    }
    s->phase = kEnded;  // the file ends inside the tag
    s->refused = true;
    return Result(AACRDR_SPLIT_END, 0, 0, 0);
}

AacRdrSplit Find(AacRdrSplitter *s, const uint8_t *data, uint32_t len, bool final) {
    const StreamBytes stream = StreamBytesOf(s, data, len, final);
    if (s->tagLeft != 0) {
        return DropTag(s, len, final, stream.len);
    }
    const AacStartBytes bytes{data,       len,          final,
                              stream.len, stream.final, len >= AACRDR_SPLIT_MAX_HOLD};
    const AacStartStep step = AacStartNext(&s->finder, bytes, &s->stream);
    switch (step.kind) {
        case kAacStartSkipTag: {
            // The leading tags as the reader's tag probe counts them.
            const bool ape = TagIsApeHeader(data, len);
            if (s->offset == s->leadingTagBytes && !s->leadingApe && (s->offset == 0 || ape)) {
                s->leadingTagBytes += step.skip;
                s->leadingApe = ape;
            }
            s->tagLeft = step.skip;
            return DropTag(s, len, final, stream.len);
        }
        case kAacStartSkipJunk:
            return Result(AACRDR_SPLIT_SKIP, step.skip, 0, AACRDR_SPLIT_JUNK);
        case kAacStartMore:
            if (!final) {
                return Result(AACRDR_SPLIT_MORE, 0, 0, 0);
            }
            break;  // the rules decide on final bytes: not reached
        case kAacStartFound:
            Begin(s, data, len);
            return Result(AACRDR_SPLIT_MORE, 0, 0, 0);  // not seen by the host: see Next
        default:
            break;
    }
    s->phase = kEnded;
    s->refused = true;
    return Result(AACRDR_SPLIT_END, 0, 0, 0);
}

AacRdrSplit Frames(AacRdrSplitter *s, const uint8_t *data, uint32_t len, bool final) {
    if (s->headerPending) {
        s->headerPending = false;
        return Result(AACRDR_SPLIT_SKIP, s->stream.headerLen, 0, AACRDR_SPLIT_HEADER);
    }
    AacFrameSpan span{0, 0, false};
    const StreamBytes stream = StreamBytesOf(s, data, len, final);
    const int32_t rc =
        AacRdrFrameSize(&s->parser, data, stream.len, stream.final, s->synced, &span);
    if (rc == AACRDR_OK) {
        if (span.newFormat) {
            // A new part: its frames are found by its own header from here on.
            std::memcpy(s->parser.syncHeader, data + span.skip, 4);  // what a format is
        }
        const uint32_t flags = (span.skip != 0 ? AACRDR_SPLIT_JUNK : 0) |
                               (s->firstFrame || span.newFormat ? AACRDR_SPLIT_NEW_FORMAT : 0);
        s->synced = true;
        s->firstFrame = false;
        return Result(AACRDR_SPLIT_FRAME, span.skip, span.size, flags);
    }
    if (rc == AACRDR_ERR_NEED_DATA && !final) {
        if (span.skip != 0) {
            s->synced = false;
            return Result(AACRDR_SPLIT_MORE, span.skip, 0, AACRDR_SPLIT_JUNK);
        }
        if (len < AACRDR_SPLIT_MAX_HOLD) {
            return Result(AACRDR_SPLIT_MORE, 0, 0, 0);
        }
        // Not reached by the rules, which decide within fewer bytes: step on rather than hold
        // more.
        s->synced = false;
        return Result(AACRDR_SPLIT_SKIP, 1, 0, AACRDR_SPLIT_JUNK);
    }
    s->phase = kEnded;
    return Result(AACRDR_SPLIT_END, 0, 0, 0);
}

}  // namespace

extern "C" AACRDR_API int32_t AacRdrSplitterCreate(AacRdrSplitter **splitterOut) {
    if (splitterOut == nullptr) {
        return AACRDR_ERR_FAIL;
    }
    auto *s = static_cast<AacRdrSplitter *>(AacRdrHeapAlloc(sizeof(AacRdrSplitter)));
    if (s == nullptr) {
        return AACRDR_ERR_NOMEM;
    }
    s->head = static_cast<uint8_t *>(AacRdrHeapAlloc(AACRDR_MAX_SAMPLE_SIZE));
    if (s->head == nullptr) {
        AacRdrHeapFree(s);
        return AACRDR_ERR_NOMEM;
    }
    StartOver(s);
    *splitterOut = s;
    return AACRDR_OK;
}

extern "C" AACRDR_API void AacRdrSplitterDestroy(AacRdrSplitter *splitter) {
    if (splitter != nullptr) {
        AacRdrHeapFree(splitter->head);
        AacRdrHeapFree(splitter);
    }
}

extern "C" AACRDR_API int32_t AacRdrSplitterReset(AacRdrSplitter *splitter, int32_t resync) {
    if (splitter == nullptr ||
        (resync != AACRDR_SPLIT_RESET_START && resync != AACRDR_SPLIT_RESET_SEEK)) {
        return AACRDR_ERR_FAIL;
    }
    if (resync == AACRDR_SPLIT_RESET_START || !splitter->found) {
        StartOver(splitter);
        return AACRDR_OK;
    }
    // ADTS searches for a confirmed header; raw and ADIF units are sized from the next byte.
    splitter->offsetKnown = false;
    splitter->tailKnown = false;
    splitter->phase = kFrames;
    splitter->headerPending = false;
    splitter->synced = splitter->stream.format != AAC_FORMAT_ADTS;
    return AACRDR_OK;
}

extern "C" AACRDR_API int32_t AacRdrSplitterNext(AacRdrSplitter *splitter, const uint8_t *data,
                                                 uint32_t len, int32_t final, AacRdrSplit *split) {
    if (splitter == nullptr || split == nullptr || split->structSize < 8 ||
        (data == nullptr && len != 0)) {
        return AACRDR_ERR_FAIL;
    }
    const bool last = final != 0;
    AacRdrSplit r = Result(AACRDR_SPLIT_END, 0, 0, 0);
    if (splitter->phase == kFinding) {
        r = Find(splitter, data, len, last);
    }
    if (splitter->phase == kFrames) {
        r = Frames(splitter, data, len, last);
    }
    splitter->offset += uint64_t(r.skip) + (r.kind == AACRDR_SPLIT_FRAME ? r.size : 0);
    AacRdrCopyFitting(r, split);
    return AACRDR_OK;
}

extern "C" AACRDR_API int32_t AacRdrSplitterGetFormat(const AacRdrSplitter *splitter) {
    return splitter != nullptr && splitter->found ? splitter->stream.format : -1;
}

extern "C" AACRDR_API int32_t AacRdrSplitterGetStreamDetails(const AacRdrSplitter *splitter,
                                                             AacRdrStreamDetails *details) {
    if (splitter == nullptr || details == nullptr || details->structSize < sizeof(uint32_t) ||
        (splitter->refused && !splitter->found)) {
        return AACRDR_ERR_FAIL;
    }
    if (!splitter->found) {
        return AACRDR_ERR_NEED_DATA;
    }
    AacRdrStreamDetails d;
    AacRdrDescribeStream(&splitter->stream, splitter->head, &d);
    d.info.leadingTagBytes = splitter->leadingTagBytes;
    AacRdrCopyFitting(d, details);
    return AACRDR_OK;
}
