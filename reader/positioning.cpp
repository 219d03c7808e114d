// Positioning by frame number and the sample-read export.
#include "reader/reader_state.h"

namespace {

// The furthest an estimated position is searched for the next frame.
constexpr uint32_t kEstimateSearchBytes = 64 * 1024;

// A forward jump through the index pays a seek and a buffer fill; nearer frames are cheaper
// to skip.
constexpr uint32_t kIndexJumpMin = 8;

// Moves the reader to the nearest indexed frame at or before the one wanted, when that saves
// walking: always when going back, and going forward when it skips enough frames.
void JumpTowards(AacRdr *reader, uint32_t sampleNum) {
    uint32_t frame = 0;
    uint32_t offset = 0;
    const bool back = reader->frameNum > sampleNum;
    if (!AacRdrIndexLookup(&reader->index, sampleNum, &frame, &offset)) {
        if (back) {
            AacRdrRewind(reader);
        }
        return;
    }
    if (!back && frame < reader->frameNum + kIndexJumpMin) {
        return;
    }
    if (frame == 1) {
        AacRdrRewind(reader);
        return;
    }
    AacWindowFillFrom(&reader->window, offset);
    reader->synced = true;  // an indexed offset is where a frame begins
    reader->frameNum = frame;
    AacRdrEnterPartOf(reader, frame);
}

int32_t SeekSequential(AacRdr *reader, AacRdrSampleReq *req) {
    if (reader->frameNum != req->sampleNum) {
        JumpTowards(reader, req->sampleNum);
    }
    while (reader->frameNum != req->sampleNum) {
        const int32_t rc = AacRdrNextFrame(reader, nullptr, nullptr);
        if (rc != AACRDR_OK) {
            req->sampleNum = reader->frameNum;
            return rc;
        }
    }
    return AACRDR_OK;
}

int32_t SeekEstimated(AacRdr *reader, const AacRdrSampleReq *req) {
    const AacMediaSummary &media = reader->media;
    if (req->sampleNum > media.totalFrames) {
        return AACRDR_ERR_END;
    }
    if (reader->frameNum == req->sampleNum) {
        return AACRDR_OK;
    }
    // Within a head the open counted exactly, from the nearest frame it saw.
    uint32_t frame = 0;
    uint32_t at = 0;
    if (reader->estimate.pieces != 0 && req->sampleNum <= media.scannedFrames &&
        AacRdrIndexLookup(&reader->index, req->sampleNum, &frame, &at)) {
        AacWindowFillFrom(&reader->window, at);
        reader->synced = true;
        reader->frameNum = frame;
        AacRdrEnterPartOf(reader, frame);
        while (reader->frameNum != req->sampleNum) {
            const int32_t rc = AacRdrNextFrame(reader, nullptr, nullptr);
            if (rc != AACRDR_OK) {
                return rc;
            }
        }
        return AACRDR_OK;
    }
    const uint32_t base = AacRdrRewind(reader);
    if (req->sampleNum == 1) {
        return AACRDR_OK;
    }
    // Within the head, from its average frame size, kept in single precision as callers have
    // always seen it; beyond it, from the piece of the estimate the frame falls in.
    uint32_t offset = 0;
    if (req->sampleNum <= media.scannedFrames ||
        !AacRdrEstimatedOffset(&reader->estimate, req->sampleNum, &offset)) {
        const float average = float(media.scannedBytes) / float(media.scannedFrames);
        const float product = average * float(req->sampleNum - 1);
        // The estimate stays below the data size; the clamp only keeps the conversion defined.
        offset = (product >= 4294967296.0f ? UINT32_MAX : static_cast<uint32_t>(product)) + base;
    }
    AacWindowFillFrom(&reader->window, offset);
    // The bytes there start anywhere: the next frame is found by searching, and only a
    // confirmed header starts it (of the last part the open saw, or one of another format
    // confirmed as a part's).
    reader->synced = false;
    AacRdrEnterPartOf(reader, req->sampleNum);
    uint32_t size = 0;
    if (AacRdrLocateFrame(reader, kEstimateSearchBytes, &size) != AACRDR_OK) {
        // Nothing there to stand on: go back to a proper frame 1 rather than keep bytes
        // from the estimated offset under frame number 1.
        AacRdrRewind(reader);
        return AACRDR_ERR_NEED_DATA;
    }
    reader->frameNum = req->sampleNum;
    return AACRDR_OK;
}

}  // namespace

uint32_t AacRdrRewind(AacRdr *reader) {
    const AacStreamStart &stream = reader->stream;
    AacWindow *w = &reader->window;
    AacWindowFillFrom(w, stream.offset);
    if (stream.format == AAC_FORMAT_RAW || stream.format == AAC_FORMAT_ADIF) {
        if (w->avail >= stream.headerLen) {
            AacWindowConsume(w, stream.headerLen);
        } else {
            // The read came up short of the stream header: step over the rest of it in the
            // file, so the window still begins at the first access unit.
            AacWindowFillFrom(w, stream.offset + stream.headerLen);
        }
    }
    reader->synced = true;
    reader->frameNum = 1;
    AacRdrEnterPartOf(reader, 1);
    return stream.offset + (stream.format == AAC_FORMAT_ADTS ? 0u : stream.headerLen);
}

int32_t AacRdrSeekFrame(AacRdr *reader, AacRdrSampleReq *req) {
    if (req->sampleNum == 0) {
        return AACRDR_ERR_FAIL;
    }
    return AacRdrPositionsSequentially(reader) ? SeekSequential(reader, req)
                                               : SeekEstimated(reader, req);
}

bool AacRdrPositionsSequentially(const AacRdr *reader) {
    return reader->sequential;
}

void AacRdrChoosePositioning(AacRdr *reader) {
    // ADTS streams whose scan at open the budget cut short, before the data size, are
    // positioned by estimate.
    const AacMediaSummary &m = reader->media;
    reader->sequential = !(reader->stream.format == AAC_FORMAT_ADTS && m.stop == kAacScanBudget &&
                           m.dataSize > m.scannedBytes);
}

extern "C" AACRDR_API int32_t gKoAacRdrReadSample(AacRdr *handle, AacRdrSampleReq *req) {
    if (handle == nullptr || req == nullptr) {
        return AACRDR_ERR_FAIL;
    }
    // Reading in order: the frame asked for is the next one, and no positioning is needed.
    if (req->sampleNum == handle->frameNum && req->sampleNum != 0 &&
        (handle->sequential || req->sampleNum <= handle->media.totalFrames)) {
        return AacRdrNextFrame(handle, req->data, &req->size);
    }
    const int32_t rc = AacRdrSeekFrame(handle, req);
    if (rc != AACRDR_OK) {
        return rc;
    }
    return AacRdrNextFrame(handle, req->data, &req->size);
}
