// Estimating the rest of a stream from probes.
#include "reader/estimate.h"

#include <cmath>
#include <cstring>

#include "platform/heap.h"
#include "reader/adts_sync.h"
#include "reader/reader_state.h"

namespace {

// Where a probe measured the stream: frames of `frameBytes` on average from `offset` on.
struct RatePoint {
    uint64_t offset;
    double frameBytes;
    uint32_t frames = 1;   // how many frames the average is of
    bool locates = false;  // placed to locate a change, not to measure a rate
    // What the point adds to its run's mean, when more than its own frames: the whole head,
    // when the head's rate is its end's.
    double runBytes = 0, runFrames = 0;
    double toNextExact = 0;  // the average measured over every frame up to the next point
};

// Rates that differ by more than this hide a change between the two places.
constexpr double kAgreeRatio = 1.25;
// A change located within this many bytes is counted frame by frame.
constexpr uint32_t kExactBytes = 8 * 1024;
// The head's end, the even probes, and the probes that halve a stretch.
constexpr uint32_t kAacMaxPoints = 1 + kAacMaxProbes + 2 * kAacMaxProbes;
constexpr uint32_t kProbeReadStep = 2048;
// Frames a probe averages: spread evenly, and halving a stretch that holds a change.
constexpr uint32_t kEvenFrames = 4;
constexpr uint32_t kHalvingFrames = 2;

// Reads frames from file offset `at` through the probes' own window `w`: the first confirmed
// header on, `maxFrames` frames, or fewer when `maxBytes` of them are seen first; `*used`
// counts their bytes. A fixed number of frames keeps the average unbiased. Reads grow in
// small steps as the frames need them, within the window's buffer. `sync` is the header of
// the stream part the probe is in.
bool Probe(AacWindow *w, const uint8_t *streamSync, uint64_t at, uint32_t maxFrames,
           uint32_t maxBytes, RatePoint *out, uint32_t *used) {
    const uint64_t end = w->streamEnd;
    *used = 0;
    if (!AacWindowSeekTo(w, at)) {
        return false;
    }
    uint32_t pos = 0;
    uint32_t frames = 0;
    uint32_t bytes = 0;
    uint64_t first = 0;
    bool synced = false;
    uint8_t sync[8];
    std::memcpy(sync, streamSync, sizeof sync);
    for (;;) {
        const uint32_t held = w->avail;
        const uint64_t left = end - at - held;  // stream bytes not yet read
        const bool final = left == 0;
        const uint8_t *data = AacWindowData(w);
        AdtsFind find;
        const AdtsFindResult r =
            AdtsFindFrame(AdtsView{data + pos, held - pos, final, synced}, sync, &find);
        if (r == kAdtsFrame) {
            if (find.newFormat) {
                std::memcpy(sync, data + pos + find.skip, 4);
            }
            if (frames == 0) {
                first = at + pos + find.skip;
            } else if (find.skip != 0) {
                break;  // the probe measures one run of frames
            }
            pos += find.skip + find.size;
            frames += 1;
            bytes += find.size;
            synced = true;
            if (frames == maxFrames || bytes >= maxBytes) {
                break;
            }
            continue;
        }
        if (r == kAdtsNone || final || held == kAacBufferSize) {
            break;
        }
        const uint32_t step = kProbeReadStep < left ? kProbeReadStep : uint32_t(left);
        if (AacWindowTopUp(w, step) == 0) {
            w->fault = AACRDR_ERR_READ;  // the stream data run on: the host failed
            break;
        }
    }
    *used = bytes;
    if (frames == 0) {
        return false;
    }
    out->offset = first;
    out->frameBytes = double(bytes) / frames;
    out->frames = frames;
    return true;
}

double Disagreement(const RatePoint &a, const RatePoint &b) {
    return double(b.offset - a.offset) * std::fabs(std::log(a.frameBytes / b.frameBytes));
}

bool Agree(const RatePoint &a, const RatePoint &b) {
    const double r =
        a.frameBytes > b.frameBytes ? a.frameBytes / b.frameBytes : b.frameBytes / a.frameBytes;
    return r <= kAgreeRatio;
}

// Inserts `s` into the points sorted by offset; false when one is already there.
bool Insert(RatePoint *points, uint32_t *count, const RatePoint &s) {
    uint32_t i = 0;
    while (i < *count && points[i].offset < s.offset) {
        ++i;
    }
    if (i < *count && points[i].offset == s.offset) {
        return false;
    }
    for (uint32_t j = *count; j > i; --j) {
        points[j] = points[j - 1];
    }
    points[i] = s;
    *count += 1;
    return true;
}

struct RunMean {
    double bytes = 0, frames = 0;              // of the rate probes
    double locateBytes = 0, locateFrames = 0;  // of the probes that locate a change
    void Add(const RatePoint &s) {
        const double b = s.runFrames != 0 ? s.runBytes : s.frameBytes * s.frames;
        const double f = s.runFrames != 0 ? s.runFrames : s.frames;
        (s.locates ? locateBytes : bytes) += b;
        (s.locates ? locateFrames : frames) += f;
    }
    double Mean() const { return frames != 0 ? bytes / frames : locateBytes / locateFrames; }
};

void AddPiece(AacEstimate *out, uint64_t offset, double frameBytes) {
    if (out->pieces < kAacMaxPieces) {
        out->piece[out->pieces++] = {offset, 0.0, frameBytes};
    }
}

}  // namespace

uint32_t AacRdrEstimateRest(AacRdr *reader, uint64_t headEnd, uint32_t headFrames,
                            uint64_t headBytes, double tailFrameBytes, uint32_t tailFrames,
                            uint64_t budget, AacEstimate *out) {
    out->pieces = 0;
    const AacWindow &w = reader->window;
    if (w.streamEnd == kAacUnknownEnd || headEnd >= w.streamEnd || tailFrameBytes <= 0) {
        return 0;
    }
    const uint64_t restBytes = w.streamEnd - headEnd;
    // The probes read through a window of their own, so the reader's keeps the bytes the head's
    // scan left in it; the host is sent back to where those end afterwards.
    uint8_t *probeBuffer = static_cast<uint8_t *>(AacRdrHeapAlloc(kAacBufferSize));
    if (probeBuffer == nullptr) {
        return 0;  // no estimate: the count falls back to the head's average
    }
    AacWindow probe{};
    probe.host = w.host;
    probe.buffer = probeBuffer;
    probe.streamEnd = w.streamEnd;
    probe.fault = AACRDR_OK;
    const uint8_t *sync = reader->parser.syncHeader;
    // Two thirds of the budget measure rates at evenly spread places, the rest locates changes.
    const uint64_t evenBudget = budget / 3 * 2;
    const uint64_t probes = evenBudget / kAacProbeBytes;
    const uint32_t even =
        probes < kAacMaxProbes ? (probes > 0 ? uint32_t(probes) : 1) : kAacMaxProbes;
    // A probe's share is bounded by what the buffer holds anyway.
    const uint64_t shareAll = evenBudget / even;
    const uint32_t share = shareAll < (1u << 30) ? uint32_t(shareAll) : (1u << 30);

    RatePoint points[kAacMaxPoints];
    uint32_t count = 0;
    points[count++] = {headEnd, tailFrameBytes, tailFrames};
    // A head of one rate throughout is the longest run of frames measured: it weighs as such.
    if (Agree(points[0], RatePoint{0, double(headBytes) / headFrames})) {
        points[0].runBytes = headBytes;
        points[0].runFrames = headFrames;
    }
    // Each evenly spread probe averages a fixed number of frames (a count of frames, not of
    // bytes, keeps the average unbiased): as many as its share holds at the rate seen so far.
    uint64_t left = budget;
    double seenBytes = 0, seenFrames = 0;
    for (uint32_t k = 0; k < even; ++k) {
        // One probe in each of `even` equal stretches, at a place within it that moves from one
        // stretch to the next (golden-ratio steps), so that a stream repeating a pattern is not
        // sampled at the same point of the pattern every time.
        const double within = 0.1 + 0.8 * std::fmod(0.5 + 0.6180339887498949 * k, 1.0);
        const uint64_t at = headEnd + uint64_t(double(restBytes) * (k + within) / even);
        double frames = seenFrames != 0 ? share / (seenBytes / seenFrames) : kEvenFrames;
        frames = frames < kEvenFrames ? kEvenFrames : frames > 4096 ? 4096 : frames;
        RatePoint s;
        uint32_t used = 0;
        if (Probe(&probe, sync, at, uint32_t(frames), 2 * share, &s, &used)) {
            Insert(points, &count, s);
            seenBytes += double(s.frameBytes) * s.frames;
            seenFrames += s.frames;
        }
        left -= used < left ? used : left;
    }
    while (left > 0 && count < kAacMaxPoints) {
        uint32_t worst = count;
        double score = 0;
        for (uint32_t i = 0; i + 1 < count; ++i) {
            if (points[i].toNextExact == 0 && !Agree(points[i], points[i + 1]) &&
                Disagreement(points[i], points[i + 1]) > score) {
                worst = i;
                score = Disagreement(points[i], points[i + 1]);
            }
        }
        if (worst == count) {
            break;  // every neighbour agrees: the budget left is not needed
        }
        RatePoint &a = points[worst];
        const uint64_t span = points[worst + 1].offset - a.offset;
        RatePoint s;
        uint32_t used = 0;
        if (span <= kExactBytes && span <= left) {
            if (!Probe(&probe, sync, a.offset, UINT32_MAX, uint32_t(span), &s, &used)) {
                break;
            }
            a.toNextExact = s.frameBytes;
            left -= used < left ? used : left;
            continue;
        }
        // A change of rate by kAgreeRatio or more shows in a frame or two.
        if (!Probe(&probe, sync, a.offset + span / 2, kHalvingFrames, share, &s, &used)) {
            break;
        }
        s.locates = true;
        if (!Insert(points, &count, s)) {
            break;  // nothing new there: the change stays located as closely as it is
        }
        left -= used < left ? used : left;
    }

    // Pieces: runs of points that agree with their run's mean rate take that mean, so the
    // probes' noise averages out; between two runs, a stretch counted frame by frame keeps its
    // count, and an unlocated change is put in the middle of the stretch that holds it.
    uint64_t start = points[0].offset;
    for (uint32_t i = 0; i < count;) {
        // The mean frame size of every frame the run's rate probes saw (the probes that
        // locate a change sit next to it, where an encoder's rate is still settling: they
        // count only in a run of nothing else).
        RunMean run;
        run.Add(points[i]);
        uint32_t j = i;
        while (j + 1 < count && points[j].toNextExact == 0 &&
               Agree(RatePoint{0, run.Mean()}, points[j + 1])) {
            run.Add(points[++j]);
        }
        if (start < points[j].offset || points[j].toNextExact == 0) {
            AddPiece(out, start, run.Mean());
        }
        if (j + 1 < count) {
            const RatePoint &a = points[j];
            const uint64_t next = points[j + 1].offset;
            if (a.toNextExact != 0) {
                AddPiece(out, a.offset, a.toNextExact);
                start = next;
            } else {
                start = a.offset + (next - a.offset) / 2;
            }
        }
        i = j + 1;
    }
    double frames = headFrames + 1.0;
    for (uint32_t i = 0; i < out->pieces; ++i) {
        AacEstimatePiece &p = out->piece[i];
        const uint64_t next = i + 1 < out->pieces ? out->piece[i + 1].offset : w.streamEnd;
        p.firstFrame = frames;
        frames += double(next - p.offset) / p.frameBytes;
    }

    AacRdrHeapFree(probeBuffer);
    // The reader's window continues where the head's scan left it.
    if (probe.fault != AACRDR_OK) {
        reader->window.fault = probe.fault;
    }
    if (reader->window.fault != AACRDR_OK || !AacWindowResume(&reader->window)) {
        out->pieces = 0;
        return 0;
    }
    const double rest = frames - (headFrames + 1.0);
    return rest >= 4294967295.0 ? UINT32_MAX : uint32_t(rest + 0.5);
}

bool AacRdrEstimatedOffset(const AacEstimate *estimate, uint32_t frameNum, uint64_t *offset) {
    if (estimate->pieces == 0 || frameNum < estimate->piece[0].firstFrame) {
        return false;
    }
    uint32_t i = estimate->pieces - 1;
    while (i > 0 && estimate->piece[i].firstFrame > frameNum) {
        --i;
    }
    const AacEstimatePiece &p = estimate->piece[i];
    const double at = p.offset + (frameNum - p.firstFrame) * p.frameBytes;
    *offset = at >= 9.2e18 ? uint64_t(9.2e18) : uint64_t(at);
    return true;
}
