// The measurement at open: frames and bytes scanned within the host's budget, why the scan
// stopped, and the frame count: exact when the scan saw the whole stream, else estimated.
#include "reader/estimate.h"
#include "reader/reader_state.h"

int32_t AacRdrFileSize(AacRdr *reader, int64_t *size) {
    const AacHost *h = &reader->host;
    const int64_t here = AacHostTell(h);
    if (!AacHostSeek(h, 0, 2)) {
        return AACRDR_ERR_SEEK;
    }
    const int64_t end = AacHostTell(h);
    if (!AacHostSeek(h, here < 0 ? 0 : here, 0)) {
        return AACRDR_ERR_SEEK;
    }
    *size = here < 0 || end < 0 ? -1 : end;
    return AACRDR_OK;
}

namespace {

// Whether the window has no stream bytes left and none follow them.
bool StreamDataEnded(const AacWindow *w) {
    return AacWindowStreamBytes(w) == 0 && AacWindowFinal(w);
}

}  // namespace

int32_t AacRdrMeasure(AacRdr *reader, AacMediaSummary *media) {
    reader->recordingParts = true;
    uint32_t frames = 0;
    uint64_t bytes = 0;
    AacScanStop stop = kAacScanBudget;
    // A budget large enough, but smaller than the stream, is shared between the head, counted
    // exactly, and probes spread over the rest.
    const AacWindow &win = reader->window;
    const bool probing = reader->stream.format == AAC_FORMAT_ADTS &&
                         reader->scanLimit >= kAacProbeMinBudget &&
                         win.streamEnd != kAacUnknownEnd &&
                         reader->scanLimit < win.streamEnd - reader->stream.offset;
    const uint64_t limit = probing ? reader->scanLimit / 2 : reader->scanLimit;
    // The sizes of the head's last frames: its rate where the probes take over.
    constexpr uint32_t kTail = 16;
    uint32_t tail[kTail] = {};
    for (;;) {
        // Bytes that hold no frame are stepped over within what is left of the budget.
        const uint64_t budgetLeft = limit - bytes;
        uint32_t size = 0;
        const int32_t rc = AacRdrTakeFrame(
            reader, nullptr, &size, budgetLeft > UINT32_MAX ? UINT32_MAX : uint32_t(budgetLeft));
        if (reader->window.fault != AACRDR_OK) {
            return reader->window.fault;  // nothing is counted from bytes the host did not give
        }
        if (rc == AACRDR_ERR_NEED_DATA) {
            stop = kAacScanBudget;
            break;
        }
        if (rc == AACRDR_ERR_NOMEM) {
            return rc;  // a part that cannot be recorded would leave the timing wrong
        }
        if (rc != AACRDR_OK) {
            stop = StreamDataEnded(&reader->window) ? kAacScanDataEnd : kAacScanNoFrame;
            break;
        }
        tail[frames % kTail] = size;
        frames += 1;
        bytes += size;
        // A scan that would count past 32 bits of frames has seen enough.
        if (frames == UINT32_MAX) {
            stop = kAacScanBudget;
            break;
        }
        if (bytes > limit) {
            stop = StreamDataEnded(&reader->window) ? kAacScanDataEnd : kAacScanBudget;
            break;
        }
    }
    reader->recordingParts = false;
    media->scannedFrames = frames;
    media->scannedBytes = bytes;
    media->stop = stop;

    // The stream data run from the stream start to the trailing tags; a host that could not
    // tell the file's size gives no data size.
    const AacWindow &w = reader->window;
    uint64_t start = reader->stream.offset;
    if (reader->stream.format == AAC_FORMAT_RAW || reader->stream.format == AAC_FORMAT_ADIF) {
        start += reader->stream.headerLen;
    }
    media->dataSize =
        w.streamEnd != kAacUnknownEnd && w.streamEnd > start ? w.streamEnd - start : 0;

    reader->estimate.pieces = 0;
    if (frames != 0 && probing && stop == kAacScanBudget && media->dataSize > bytes) {
        uint64_t tailBytes = 0;
        const uint32_t tailFrames = frames < kTail ? frames : kTail;
        for (uint32_t i = 0; i < tailFrames; ++i) {
            tailBytes += tail[i];
        }
        const uint32_t rest = AacRdrEstimateRest(reader, AacWindowOffset(&w), frames, bytes,
                                                 double(tailBytes) / tailFrames, tailFrames,
                                                 reader->scanLimit - limit, &reader->estimate);
        if (reader->window.fault != AACRDR_OK) {
            return reader->window.fault;
        }
        if (reader->estimate.pieces != 0) {
            media->totalFrames = rest > UINT32_MAX - frames ? UINT32_MAX : frames + rest;
            return AACRDR_OK;
        }
    }
    if (frames == 0) {
        media->totalFrames = 0;
    } else if (stop == kAacScanBudget && media->dataSize > media->scannedBytes) {
        const float total = float(media->dataSize) / AacRdrScannedAverage(*media);
        media->totalFrames = total >= 4294967296.0f ? UINT32_MAX : static_cast<uint32_t>(total);
    } else {
        media->totalFrames = media->scannedFrames;
    }
    return AACRDR_OK;
}
