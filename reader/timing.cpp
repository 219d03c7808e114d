// Frame timing: milliseconds per frame, conversions between frame numbers and times, and the
// stream's duration. Pure computations on values fixed at open. The double-precision steps and
// their order are kept for compatibility: callers rely on the exact whole milliseconds.
#include "reader/reader_state.h"

namespace {

bool TimingKnown(const AacRdr *reader) {
    return reader->stream.info.sampleRate != 0 && reader->stream.info.frameLength != 0;
}

// Whole milliseconds per frame; false when the stream's timing is unknown or out of range.
bool FrameMs(const AacRdr *reader, uint32_t *out) {
    if (reader->stream.info.sampleRate == 0 || reader->stream.info.frameLength == 0) {
        return false;
    }
    const double q =
        double(reader->stream.info.frameLength) / double(reader->stream.info.sampleRate);
    const double ms = q * 1000.0;
    if (ms >= 4294967296.0) {
        return false;
    }
    *out = static_cast<uint32_t>(ms);
    return true;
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
    const uint64_t p = uint64_t(sampleNum - 1) * handle->stream.info.frameLength;
    if (p > UINT32_MAX) {
        return AACRDR_ERR_FAIL;
    }
    const double q = double(p) / double(handle->stream.info.sampleRate);
    const double ms = q * 1000.0;
    if (ms >= 4294967296.0) {
        return AACRDR_ERR_FAIL;
    }
    *timeOut = static_cast<uint32_t>(ms);
    return AACRDR_OK;
}

extern "C" AACRDR_API int32_t gKoAacRdrGetSampleNumForTime(const AacRdr *handle, uint32_t timeMs,
                                                           uint32_t *sampleNumOut) {
    if (handle == nullptr || sampleNumOut == nullptr || timeMs == 0 || !TimingKnown(handle)) {
        return AACRDR_ERR_FAIL;
    }
    const double r = double(handle->stream.info.sampleRate) * 0.001;
    const double s = r * double(timeMs);
    const double frames = s / double(handle->stream.info.frameLength);
    if (frames >= 4294967295.0) {  // the +1 below must still fit
        return AACRDR_ERR_FAIL;
    }
    *sampleNumOut = static_cast<uint32_t>(frames) + 1;
    return AACRDR_OK;
}

extern "C" AACRDR_API int32_t gKoAacRdrGetMediaDetails(const AacRdr *handle,
                                                       AacRdrMediaDetails *details) {
    uint32_t ms = 0;
    if (handle == nullptr || details == nullptr || !FrameMs(handle, &ms)) {
        return AACRDR_ERR_FAIL;
    }
    const uint64_t duration = uint64_t(handle->media.totalFrames) * ms;
    if (duration > UINT32_MAX) {
        return AACRDR_ERR_FAIL;
    }
    details->durationMs = static_cast<uint32_t>(duration);
    details->frameCount = handle->media.totalFrames;
    return AACRDR_OK;
}
