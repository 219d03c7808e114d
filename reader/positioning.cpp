// Positioning by frame number and the sample-read export.
#include "reader/reader_state.h"

namespace {

// A forward jump through the index pays a seek and a buffer fill; nearer frames are cheaper
// to skip.
constexpr uint32_t kIndexJumpMin = 8;

// Moves the reader to the nearest indexed frame at or before the one wanted, when that saves
// walking: always when going back, and going forward when it skips enough frames.
void JumpTowards(AacRdr *reader, uint32_t sampleNum) {
    uint32_t frame = 0;
    uint64_t offset = 0;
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
    if (!AacWindowFillFrom(&reader->window, offset)) {
        return;
    }
    reader->synced = true;  // an indexed offset is where a frame begins
    reader->frameNum = frame;
    AacRdrEnterPartOf(reader, frame);
}

int32_t SeekSequential(AacRdr *reader, AacRdrSampleReq *req) {
    if (reader->frameNum == 0) {
        AacRdrRewind(reader);  // the place was lost: start again from a known frame
    }
    if (reader->frameNum != req->sampleNum && reader->window.fault == AACRDR_OK) {
        JumpTowards(reader, req->sampleNum);
    }
    if (reader->window.fault != AACRDR_OK) {
        return reader->window.fault;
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
    uint64_t at = 0;
    if (reader->estimate.pieces != 0 && req->sampleNum <= media.scannedFrames &&
        AacRdrIndexLookup(&reader->index, req->sampleNum, &frame, &at)) {
        if (!AacWindowFillFrom(&reader->window, at)) {
            return AACRDR_ERR_SEEK;
        }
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
    const uint64_t base = AacRdrRewind(reader);
    if (reader->window.fault != AACRDR_OK) {
        return reader->window.fault;
    }
    if (req->sampleNum == 1) {
        return AACRDR_OK;
    }
    // Within the head, from its average frame size; beyond it, from the piece of the estimate
    // the frame falls in.
    uint64_t offset = 0;
    if (req->sampleNum <= media.scannedFrames ||
        !AacRdrEstimatedOffset(&reader->estimate, req->sampleNum, &offset)) {
        const float product = AacRdrScannedAverage(media) * float(req->sampleNum - 1);
        // The estimate stays below the data size; the clamp only keeps the conversion defined.
        offset = (product >= 9.2e18f ? uint64_t(9.2e18f) : static_cast<uint64_t>(product)) + base;
    }
    if (!AacWindowFillFrom(&reader->window, offset)) {
        return AACRDR_ERR_SEEK;
    }
    // The bytes there start anywhere: the next frame is found by searching, and only a
    // confirmed header starts it (of the last part the open saw, or one of another format
    // confirmed as a part's).
    reader->synced = false;
    AacRdrEnterPartOf(reader, req->sampleNum);
    uint32_t size = 0;
    if (AacRdrLocateFrame(reader, kAacStreamSearchBytes, &size) != AACRDR_OK) {
        if (reader->window.fault != AACRDR_OK) {
            return reader->window.fault;
        }
        // Nothing there to stand on: go back to a proper frame 1 rather than keep bytes
        // from the estimated offset under frame number 1.
        AacRdrRewind(reader);
        return reader->window.fault != AACRDR_OK ? reader->window.fault : AACRDR_ERR_NEED_DATA;
    }
    reader->frameNum = req->sampleNum;
    return AACRDR_OK;
}

}  // namespace

uint64_t AacRdrRewind(AacRdr *reader) {
    const AacStreamStart &stream = reader->stream;
    AacWindow *w = &reader->window;
    reader->frameNum = 0;
    if (!AacWindowFillFrom(w, stream.offset)) {
        return stream.offset;
    }
    if (stream.format == AAC_FORMAT_RAW || stream.format == AAC_FORMAT_ADIF) {
        if (w->avail >= stream.headerLen) {
            AacWindowConsume(w, stream.headerLen);
        } else {
            // The read came up short of the stream header: step over the rest of it in the
            // file, so the window still begins at the first access unit.
            if (!AacWindowFillFrom(w, stream.offset + stream.headerLen)) {
                return stream.offset;
            }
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

namespace {

// What a read that did not deliver means: a fault of the host's comes first, and leaves the
// reader without a place; the end of the stream before a frame the open counted (numbering is
// exact when positioning is sequential) means the file no longer holds it.
int32_t Outcome(AacRdr *reader, int32_t rc) {
    if (rc == AACRDR_OK) {
        return rc;
    }
    if (reader->window.fault != AACRDR_OK) {
        // The window may hold less than it should, or nothing from a known place.
        reader->frameNum = 0;
        reader->synced = false;
        return reader->window.fault;
    }
    if (rc == AACRDR_ERR_END && reader->sequential && reader->frameNum != 0 &&
        reader->frameNum <= reader->media.scannedFrames) {
        return AACRDR_ERR_READ;  // nothing was taken: the reader stays where it was
    }
    return rc;
}

int32_t ReadSample(AacRdr *handle, AacRdrSampleReq *req) {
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

}  // namespace

extern "C" AACRDR_API int32_t gKoAacRdrReadSample(AacRdr *handle, AacRdrSampleReq *req) {
    if (handle == nullptr || req == nullptr) {
        return AACRDR_ERR_FAIL;
    }
    handle->window.fault = AACRDR_OK;
    return Outcome(handle, ReadSample(handle, req));
}
