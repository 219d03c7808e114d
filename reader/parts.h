// The format parts of an ADTS stream: a real change of format (profile, sampling rate or channel
// configuration) begins a new part of the same stream. Every frame of every part is delivered
// in order and numbered on from the part before; each part is timed at its own rate.
//
// Part 0 begins at the stream's first frame and is described by what the open detected there;
// the table holds the changes after it, recorded in order as the scan at open meets them (the
// scan of the whole stream, or of its head when the budget stops short: the estimated rest
// counts as the last part's). Each holds its first frame's number, offset and header, its
// output rate and samples per frame, and its start time, the sum of the parts before it.
#ifndef AACRDR_READER_PARTS_H
#define AACRDR_READER_PARTS_H

#include <cstdint>

// Times across parts are counted exactly in ticks of this rate, which every sampling rate of the
// ADTS table, and twice each (SBR), divides: 2^9 x 3^2 x 5^3 x 7^2 Hz, 28224 ticks a millisecond.
constexpr uint32_t kAacTickRate = 28224000;
constexpr uint32_t kAacTicksPerMs = kAacTickRate / 1000;

// Changes of format recorded at most; later ones are still delivered and counted, timed as the
// last recorded part.
constexpr uint32_t kAacMaxParts = 65536;

struct AacPart {
    uint32_t firstFrame;
    uint32_t sampleRate;       // output rate in Hz (with SBR the doubled rate)
    uint32_t samplesPerFrame;  // output samples per frame
    uint32_t channels;         // as the stream information describes a stream of this part
    uint32_t objectType;
    uint8_t header[4];    // the first 4 bytes of its first frame's header
    uint64_t offset;      // file offset of its first frame
    bool ticked;          // startTicks holds its start: every rate before it divides the tick rate
    uint64_t startTicks;  // its first frame's start in ticks of kAacTickRate
    uint64_t startNs;     // the same rounded down to the nanosecond (when not ticked: the sum of
                          // the parts before, each rounded down)
    double startSeconds;  // the same in seconds, when not ticked
};

struct AacPartTable {
    AacPart *parts;  // heap block of `capacity` entries, or null: part 1 on
    uint32_t count;
    uint32_t capacity;
};

struct AacRdr;

// Nanoseconds of `samples` at `rate` (not 0), rounded down, without overflow.
uint64_t AacSamplesToNs(uint64_t samples, uint32_t rate);

// The start of frame `frameNum` of `part` in ticks: false when the part's times cannot be
// counted in ticks (a rate the tick rate does not divide).
bool AacRdrFrameTicks(const AacPart &part, uint32_t frameNum, uint64_t *ticks);
// Ticks in units of 1/`perSecond` of a second, rounded down.
uint64_t AacTicksTo(uint64_t ticks, uint64_t perSecond);

// The number of parts, 1 or more.
uint32_t AacRdrPartCount(const AacRdr *reader);
// The index of the part frame `frameNum` lies in (frames past the last part's: the last).
uint32_t AacRdrPartIndexOf(const AacRdr *reader, uint32_t frameNum);
// Part `index` (below the count); part 0 from the stream start.
AacPart AacRdrPartAt(const AacRdr *reader, uint32_t index);
// Frames of part `index`, the last part's up to the reader's frame count.
uint32_t AacRdrPartFrames(const AacRdr *reader, uint32_t index);
// Records a part that begins with the frame at the window start, frame reader->frameNum, its
// `size` bytes held. AACRDR_OK, or AACRDR_ERR_NOMEM when the table cannot grow (or the part's
// first bytes cannot be copied to be described).
int32_t AacRdrRecordPart(AacRdr *reader, uint32_t size);
// Makes the part of frame `frameNum` the one the frame parser finds frames of: after a jump to
// a frame start the reader did not walk to.
void AacRdrEnterPartOf(AacRdr *reader, uint32_t frameNum);
void AacRdrPartsFree(AacPartTable *table);

#endif  // AACRDR_READER_PARTS_H
