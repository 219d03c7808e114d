// The measurement at open: frames and bytes scanned within the host's budget, why the scan
// stopped, and the frame count: exact when the scan saw the whole stream, else estimated.
#include "reader/reader_state.h"

int64_t AacRdrFileSize(AacRdr *reader) {
    const int32_t here = reader->fileOps.tell(reader->file);
    reader->fileOps.seek(reader->file, 0, 2);
    const int32_t size = reader->fileOps.tell(reader->file);
    reader->fileOps.seek(reader->file, here < 0 ? 0 : here, 0);
    if (here < 0 || size < 0) {
        return -1;
    }
    return size;
}

namespace {

// Whether the window has no stream bytes left and none follow them.
bool StreamDataEnded(const AacWindow *w) {
    return AacWindowStreamBytes(w) == 0 && AacWindowFinal(w);
}

}  // namespace

int32_t AacRdrMeasure(AacRdr *reader, AacMediaSummary *media) {
    uint32_t frames = 0;
    uint32_t bytes = 0;
    AacScanStop stop = kAacScanBudget;
    const uint32_t limit = reader->scanLimit;
    for (;;) {
        // Bytes that hold no frame are stepped over within what is left of the budget.
        uint32_t size = 0;
        const int32_t rc = AacRdrTakeFrame(reader, nullptr, &size, limit - bytes);
        if (rc == AACRDR_ERR_NEED_DATA) {
            stop = kAacScanBudget;
            break;
        }
        if (rc != AACRDR_OK) {
            stop = StreamDataEnded(&reader->window) ? kAacScanDataEnd : kAacScanNoFrame;
            break;
        }
        frames += 1;
        // A scan that would count past 32 bits has seen enough.
        if (size > UINT32_MAX - bytes) {
            bytes = UINT32_MAX;
            stop = kAacScanBudget;
            break;
        }
        bytes += size;
        if (bytes > limit) {
            stop = StreamDataEnded(&reader->window) ? kAacScanDataEnd : kAacScanBudget;
            break;
        }
    }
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
        w.streamEnd != kAacUnknownEnd && w.streamEnd > start ? uint32_t(w.streamEnd - start) : 0;

    // Kept in single precision, as callers have always seen it.
    if (frames == 0) {
        media->totalFrames = 0;
    } else if (stop == kAacScanBudget && media->dataSize > media->scannedBytes) {
        const float average = float(media->scannedBytes) / float(media->scannedFrames);
        media->totalFrames = static_cast<uint32_t>(float(media->dataSize) / average);
    } else {
        media->totalFrames = media->scannedFrames;
    }
    return AACRDR_OK;
}
