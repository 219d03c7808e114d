// The element's state for backwards playback in push mode.
//
// Pushed, the element cannot ask for frames by number: it drives upstream itself. For each
// chunk of frames, from the segment's end to its start, it asks upstream for the bytes from
// the latest unit start it has seen at or before the chunk's first unit (a seek in bytes),
// reads on from there dropping the units before the chunk, collects the chunk's units and
// pushes them, the first marked as a discontinuity; then it asks for the chunk before. When
// the segment's last unit lies beyond the units seen, it first reads on from the furthest one
// seen to that unit, or to the end of the stream, noting the unit starts on the way.
#ifndef AACRDR_GST_PUSH_BACKWARDS_H
#define AACRDR_GST_PUSH_BACKWARDS_H

#include <gst/gst.h>

#include <cstdint>

// Frames of a chunk in reverse playback, in both modes: about 0.7 s at 44.1 kHz.
constexpr uint32_t kReverseChunk = 32;

// The first unit of the chunk that ends at unit `end`, in a run that starts at unit `first`.
constexpr uint64_t ReverseChunkFirst(uint64_t first, uint64_t end) {
    return end >= first + kReverseChunk - 1 ? end - kReverseChunk + 1 : first;
}

enum class Backwards {
    kOff,      // playing forwards
    kAwait,    // a seek in bytes of the element's own is on its way: the bytes are old
    kScan,     // reading on to the segment's last unit (or the end), noting unit starts
    kCollect,  // reading on to the chunk's units, collecting them
    kDone,     // the segment's first chunk is out: the bytes are not wanted
};

// What a seek with a negative rate asked for: the segment is worked out again from it once
// the stream's end is known.
struct BackwardsAsk {
    gdouble rate;
    GstSeekFlags flags;
    GstSeekType startType, stopType;
    gint64 start, stop;
    GstSegment base;  // the segment the seek applies to
    guint32 seqnum;
};

// A backwards seek the application asked for, waiting for upstream's segment (set on the
// application's thread under the object lock, taken on the streaming thread).
struct BackwardsRequest {
    BackwardsAsk ask;
    Backwards after;   // kScan or kCollect
    guint64 stepFrom;  // the unit at the first byte upstream sends
    gboolean keeps;    // a seek without flushing: upstream's flush goes no further
    guint generation;  // the run's: its steps are sent while no seek or stop came since
};

struct PushBackwards {
    // On the streaming thread.
    Backwards phase;
    Backwards afterStep;  // what the bytes after the awaited segment are read for
    guint64 stepFrom;     // the unit at the awaited segment's first byte
    BackwardsAsk ask;
    GstSegment segment;  // the segment pushed before the first chunk
    gboolean segmentSent;
    guint64 first;       // the segment's first unit
    guint64 wantLast;    // the unit at its stop (G_MAXUINT64: the stream's last)
    guint64 chunkFirst;  // the chunk being collected
    guint64 chunkEnd;
    GstBufferList *chunk;
    guint runGeneration;
    // Under the object lock.
    guint generation;       // moves on with every seek and stop: steps of an older one are not sent
    guint32 stepSeqnum;     // the step on its way
    guint32 flushedSeqnum;  // the seqnum of the latest flush-stop upstream sent
    guint64 total;          // the stream's units, once its end was read with their count (0)
    gboolean requested;
    BackwardsRequest request;
};

#endif  // AACRDR_GST_PUSH_BACKWARDS_H
