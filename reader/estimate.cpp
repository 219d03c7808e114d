// Estimating the rest of a stream from probes.
#include "reader/estimate.h"

#include <cmath>

#include "platform/host_read.h"
#include "reader/adts_sync.h"
#include "reader/reader_state.h"

namespace {

// Where a probe measured the stream: frames of `frameBytes` on average from `offset` on.
struct Sample {
    uint32_t offset;
    double frameBytes;
};

// Rates that differ by more than this hide a change between the two places.
constexpr double kAgreeRatio = 1.25;
constexpr uint32_t kProbeReadStep = 2048;

// Reads frames from file offset `at`: the first confirmed header on, frames until `share`
// bytes of them are seen. Reads grow in small steps as the frames need them, within the buffer.
bool Probe(AacRdr *reader, uint32_t at, uint32_t share, Sample *out) {
    AacWindow *w = &reader->window;
    const uint32_t end = w->streamEnd;
    reader->fileOps.seek(reader->file, static_cast<int32_t>(at), 0);
    uint32_t held = 0;
    uint32_t pos = 0;
    uint32_t frames = 0;
    uint32_t bytes = 0;
    uint32_t first = 0;
    bool synced = false;
    for (;;) {
        const uint32_t left = end - at - held;  // stream bytes not yet read
        const bool final = left == 0;
        AdtsFind find;
        const AdtsFindResult r = AdtsFindFrame(
            AdtsView{w->buffer + pos, held - pos, final, synced}, reader->parser.syncHeader, &find);
        if (r == kAdtsFrame) {
            if (frames == 0) {
                first = at + pos + find.skip;
            } else if (find.skip != 0) {
                break;  // the probe measures one run of frames
            }
            pos += find.skip + find.size;
            frames += 1;
            bytes += find.size;
            synced = true;
            if (bytes >= share) {
                break;
            }
            continue;
        }
        if (r == kAdtsNone || final || held == kAacBufferSize) {
            break;
        }
        uint32_t want = kProbeReadStep < left ? kProbeReadStep : left;
        if (want > kAacBufferSize - held) {
            want = kAacBufferSize - held;
        }
        const uint32_t got = AacRdrHostRead(&reader->fileOps, reader->file, w->buffer + held, want);
        if (got == 0) {
            break;
        }
        held += got;
    }
    if (frames == 0) {
        return false;
    }
    out->offset = first;
    out->frameBytes = double(bytes) / frames;
    return true;
}

double Disagreement(const Sample &a, const Sample &b) {
    return double(b.offset - a.offset) * std::fabs(std::log(a.frameBytes / b.frameBytes));
}

bool Agree(const Sample &a, const Sample &b) {
    const double r = a.frameBytes > b.frameBytes ? a.frameBytes / b.frameBytes
                                                 : b.frameBytes / a.frameBytes;
    return r <= kAgreeRatio;
}

// Inserts `s` into the samples sorted by offset; false when one is already there.
bool Insert(Sample *samples, uint32_t *count, const Sample &s) {
    uint32_t i = 0;
    while (i < *count && samples[i].offset < s.offset) {
        ++i;
    }
    if (i < *count && samples[i].offset == s.offset) {
        return false;
    }
    for (uint32_t j = *count; j > i; --j) {
        samples[j] = samples[j - 1];
    }
    samples[i] = s;
    *count += 1;
    return true;
}

void AddPiece(AacEstimate *out, uint32_t offset, double frameBytes) {
    if (out->pieces < kAacMaxPieces) {
        out->piece[out->pieces++] = {offset, 0.0, frameBytes};
    }
}

}  // namespace

uint32_t AacRdrEstimateRest(AacRdr *reader, uint32_t headEnd, uint32_t headFrames,
                            double tailFrameBytes, uint32_t budget, AacEstimate *out) {
    out->pieces = 0;
    const AacWindow &w = reader->window;
    if (w.streamEnd == kAacUnknownEnd || headEnd >= w.streamEnd || tailFrameBytes <= 0) {
        return 0;
    }
    const uint32_t restBytes = w.streamEnd - headEnd;
    uint32_t probes = budget / kAacProbeBytes;
    probes = probes < kAacMaxProbes ? probes : kAacMaxProbes;
    const uint32_t share = probes != 0 ? budget / probes : 0;

    Sample samples[kAacMaxProbes + 1];
    uint32_t count = 0;
    samples[count++] = {headEnd, tailFrameBytes};
    // Half the probes spread evenly, the other half where neighbouring rates disagree most.
    const uint32_t even = probes / 2 > 0 ? probes / 2 : probes;
    uint32_t used = 0;
    for (; used < even; ++used) {
        const uint32_t at = headEnd + uint32_t((uint64_t(restBytes) * (2 * used + 1)) / (2 * even));
        Sample s;
        if (Probe(reader, at, share, &s)) {
            Insert(samples, &count, s);
        }
    }
    for (; used < probes; ++used) {
        uint32_t worst = count;
        double score = 0;
        for (uint32_t i = 0; i + 1 < count; ++i) {
            if (!Agree(samples[i], samples[i + 1]) &&
                samples[i + 1].offset - samples[i].offset > 2 * share &&
                Disagreement(samples[i], samples[i + 1]) > score) {
                worst = i;
                score = Disagreement(samples[i], samples[i + 1]);
            }
        }
        if (worst == count) {
            break;  // every neighbour agrees: the budget left is not needed
        }
        const uint32_t at =
            samples[worst].offset + (samples[worst + 1].offset - samples[worst].offset) / 2;
        Sample s;
        if (!Probe(reader, at, share, &s) || !Insert(samples, &count, s)) {
            break;  // nothing new there: the change stays located as closely as it is
        }
    }

    // Pieces: between two samples that agree, their mean; across a change not located further,
    // each side's own rate up to the middle; after the last sample, its rate to the end.
    for (uint32_t i = 0; i < count; ++i) {
        const Sample &a = samples[i];
        if (i + 1 == count) {
            AddPiece(out, a.offset, a.frameBytes);
        } else if (Agree(a, samples[i + 1])) {
            AddPiece(out, a.offset, (a.frameBytes + samples[i + 1].frameBytes) / 2);
        } else {
            AddPiece(out, a.offset, a.frameBytes);
            AddPiece(out, a.offset + (samples[i + 1].offset - a.offset) / 2,
                     samples[i + 1].frameBytes);
        }
    }
    double frames = headFrames + 1.0;
    for (uint32_t i = 0; i < out->pieces; ++i) {
        AacEstimatePiece &p = out->piece[i];
        const uint32_t next = i + 1 < out->pieces ? out->piece[i + 1].offset : w.streamEnd;
        p.firstFrame = frames;
        frames += double(next - p.offset) / p.frameBytes;
    }

    // The window is left as the head's scan left it.
    const uint32_t resume = AacWindowOffset(&w);
    AacWindowFillFrom(&reader->window, resume);
    const double rest = frames - (headFrames + 1.0);
    return rest >= 4294967295.0 ? UINT32_MAX : uint32_t(rest + 0.5);
}

bool AacRdrEstimatedOffset(const AacEstimate *estimate, uint32_t frameNum, uint32_t *offset) {
    if (estimate->pieces == 0 || frameNum < estimate->piece[0].firstFrame) {
        return false;
    }
    uint32_t i = estimate->pieces - 1;
    while (i > 0 && estimate->piece[i].firstFrame > frameNum) {
        --i;
    }
    const AacEstimatePiece &p = estimate->piece[i];
    const double at = p.offset + (frameNum - p.firstFrame) * p.frameBytes;
    *offset = at >= 4294967295.0 ? UINT32_MAX : uint32_t(at);
    return true;
}
