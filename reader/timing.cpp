// Frame timing: milliseconds per frame, conversions between frame numbers and times, and the
// stream's duration. Pure computations on values fixed at open. A stream of several parts
// (reader/parts.h) is timed part by part, each at its own rate; the frame duration is the first
// part's. The double-precision steps and their order are kept for compatibility: callers rely
// on the exact whole milliseconds.
#include "reader/reader_state.h"

namespace {

bool TimingKnown(const AacRdr *reader) {
    return reader->stream.info.sampleRate != 0 && reader->stream.info.frameLength != 0;
}

// Whole milliseconds per frame of a part; false when its timing is unknown or out of range.
bool PartFrameMs(const AacPart &part, uint32_t *out) {
    if (part.sampleRate == 0 || part.samplesPerFrame == 0) {
        return false;
    }
    const double q = double(part.samplesPerFrame) / double(part.sampleRate);
    const double ms = q * 1000.0;
    if (ms >= 4294967296.0) {
        return false;
    }
    *out = static_cast<uint32_t>(ms);
    return true;
}

// The same for the first part: the stream's frame duration.
bool FrameMs(const AacRdr *reader, uint32_t *out) {
    return PartFrameMs(AacRdrPartAt(reader, 0), out);
}

}  // namespace

extern "C" AACRDR_API int32_t gKoAacRdrGetFrameDuration(const AacRdr *handle,
                                                        uint32_t *frameMsOut) {
    uint32_t ms = 0;
    if (handle == nullptr || frameMsOut == nullptr || !FrameMs(handle, &ms)) {
        return AACRDR_ERR_FAIL;
    }
    *frameMsOut = ms;
    return AACRDR_OK;
}

extern "C" AACRDR_API int32_t gKoAacRdrGetTimeForSampleNum(const AacRdr *handle, uint32_t sampleNum,
                                                           uint32_t *timeOut) {
    if (handle == nullptr || timeOut == nullptr || sampleNum == 0 || !TimingKnown(handle)) {
        return AACRDR_ERR_FAIL;
    }
    const uint32_t index = AacRdrPartIndexOf(handle, sampleNum);
    const AacPart part = AacRdrPartAt(handle, index);
    if (part.sampleRate == 0 || part.samplesPerFrame == 0) {
        return AACRDR_ERR_FAIL;
    }
    // Past the first part: exactly, from the part's start at the part's own rate.
    uint64_t ticks = 0;
    if (index != 0 && AacRdrFrameTicks(part, sampleNum, &ticks)) {
        if (ticks / kAacTicksPerMs > UINT32_MAX) {
            return AACRDR_ERR_FAIL;
        }
        *timeOut = static_cast<uint32_t>(ticks / kAacTicksPerMs);
        return AACRDR_OK;
    }
    const uint64_t p = uint64_t(sampleNum - part.firstFrame) * part.samplesPerFrame;
    if (p > UINT32_MAX) {
        return AACRDR_ERR_FAIL;
    }
    const double q = double(p) / double(part.sampleRate);
    const double ms = (part.startSeconds + q) * 1000.0;
    if (ms >= 4294967296.0) {
        return AACRDR_ERR_FAIL;
    }
    *timeOut = static_cast<uint32_t>(ms);
    return AACRDR_OK;
}

namespace {

// Whether `part` starts at or before `timeMs`.
bool StartsBy(const AacPart &part, uint32_t timeMs) {
    return part.ticked ? part.startTicks <= uint64_t(timeMs) * kAacTicksPerMs
                       : part.startSeconds * 1000.0 <= double(timeMs);
}

}  // namespace

extern "C" AACRDR_API int32_t gKoAacRdrGetSampleNumForTime(const AacRdr *handle, uint32_t timeMs,
                                                           uint32_t *sampleNumOut) {
    if (handle == nullptr || sampleNumOut == nullptr || timeMs == 0 || !TimingKnown(handle)) {
        return AACRDR_ERR_FAIL;
    }
    // The last part that starts at or before the time.
    uint32_t lo = 0;
    uint32_t hi = AacRdrPartCount(handle) - 1;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo + 1) / 2;
        if (StartsBy(AacRdrPartAt(handle, mid), timeMs)) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    const AacPart part = AacRdrPartAt(handle, lo);
    if (part.sampleRate == 0 || part.samplesPerFrame == 0) {
        return AACRDR_ERR_FAIL;
    }
    if (lo != 0 && part.ticked && kAacTickRate % part.sampleRate == 0) {
        // Past the first part: exactly.
        const uint64_t perFrame = uint64_t(part.samplesPerFrame) * (kAacTickRate / part.sampleRate);
        const uint64_t frames = (uint64_t(timeMs) * kAacTicksPerMs - part.startTicks) / perFrame;
        if (frames > uint64_t(UINT32_MAX) - part.firstFrame) {
            return AACRDR_ERR_FAIL;
        }
        *sampleNumOut = static_cast<uint32_t>(frames) + part.firstFrame;
        return AACRDR_OK;
    }
    const double r = double(part.sampleRate) * 0.001;
    const double s = r * (double(timeMs) - part.startSeconds * 1000.0);
    const double frames = s / double(part.samplesPerFrame);
    if (frames >= 4294967296.0 - part.firstFrame) {  // the frame number must still fit
        return AACRDR_ERR_FAIL;
    }
    *sampleNumOut = static_cast<uint32_t>(frames) + part.firstFrame;
    return AACRDR_OK;
}

extern "C" AACRDR_API int32_t gKoAacRdrGetMediaDetails(const AacRdr *handle,
                                                       AacRdrMediaDetails *details) {
    uint32_t ms = 0;
    if (handle == nullptr || details == nullptr || !FrameMs(handle, &ms)) {
        return AACRDR_ERR_FAIL;
    }
    // Each part's frames at its own whole milliseconds per frame.
    uint64_t duration = 0;
    const uint32_t parts = AacRdrPartCount(handle);
    for (uint32_t i = 0; i < parts; ++i) {
        const AacPart part = AacRdrPartAt(handle, i);
        uint32_t partMs = ms;
        if (i != 0 && !PartFrameMs(part, &partMs)) {
            return AACRDR_ERR_FAIL;
        }
        duration += uint64_t(AacRdrPartFrames(handle, i)) * partMs;
    }
    if (duration > UINT32_MAX) {
        return AACRDR_ERR_FAIL;
    }
    details->durationMs = static_cast<uint32_t>(duration);
    details->frameCount = handle->media.totalFrames;
    return AACRDR_OK;
}
