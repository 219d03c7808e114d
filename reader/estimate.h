// The frame count and frame positions of an ADTS stream that the budget at open does not let
// the reader scan whole: the head is counted exactly, the rest estimated piece by piece from
// probes spread over it, so that a stream whose rate changes (a minute of silence first) is
// counted and positioned by the rates it has where it has them.
#ifndef AACRDR_READER_ESTIMATE_H
#define AACRDR_READER_ESTIMATE_H

#include <cstdint>

// The budget (AacRdrOpenParams.scanLimit) counts the bytes of the frames the measurement
// takes, the head's and the probes', not the bytes read: the head's scan stops at the frame
// that crosses its share, so a budget of 0 takes one frame, and reads run ahead of the frames
// taken by at most one buffer (24 KiB) for the head and by the 2 KiB steps each probe reads
// in. A budget of 0 reads about 24 KiB, 65536 about 64 KiB.
//
// Budgets below this are spent on the head alone.
constexpr uint32_t kAacProbeMinBudget = 16 * 1024;
// What one evenly spread probe scans: a run of frames long enough that an encoder's bit
// reservoir evens out within it (consecutive frames of constant-rate streams trade bits).
constexpr uint32_t kAacProbeBytes = 8192;
constexpr uint32_t kAacMaxProbes = 32;
constexpr uint32_t kAacMaxPieces = 4 * kAacMaxProbes + 2;

// From `offset` on, frames of `frameBytes` on average, the first of them frame `firstFrame`
// (fractional: the estimate of how many frames lie before).
struct AacEstimatePiece {
    uint64_t offset;
    double firstFrame;
    double frameBytes;
};

struct AacEstimate {
    uint32_t pieces;  // 0: no estimate beyond the head
    AacEstimatePiece piece[kAacMaxPieces];
};

struct AacRdr;

// Probes the stream from `headEnd` (the file offset after the head's last frame) to the end of
// the stream data with at most `budget` bytes of frames, `tailFrameBytes` being the average
// size of the head's last frames. Fills `out` and returns the estimated number of frames after
// the head. The probes read through a window of their own (a buffer taken from the heap for
// the call; without one there is no estimate): the reader's window keeps its bytes, and the
// host is sent back to where they end. A host that fails a seek or a read leaves the window's
// fault set.
uint32_t AacRdrEstimateRest(AacRdr *reader, uint64_t headEnd, uint32_t headFrames,
                            uint64_t headBytes, double tailFrameBytes, uint32_t tailFrames,
                            uint64_t budget, AacEstimate *out);

// The estimated file offset of frame `frameNum`, which lies after the head. False when the
// estimate has no piece for it.
bool AacRdrEstimatedOffset(const AacEstimate *estimate, uint32_t frameNum, uint64_t *offset);

#endif  // AACRDR_READER_ESTIMATE_H
