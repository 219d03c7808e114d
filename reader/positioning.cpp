// Positioning by frame number and the sample-read export.
#include "reader/reader_state.h"

namespace {

// Fills the buffer afresh from file offset `offset`.
void FillFrom(AacRdr *reader, uint32_t offset) {
    reader->fileOps.seek(reader->file, static_cast<int32_t>(offset), 0);
    reader->bufPos = 0;
    reader->bufAvail = AacRdrReadFile(reader, reader->buffer, AACRDR_BUFFER_SIZE);
    reader->bufFileEnd = offset + reader->bufAvail;
}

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
    FillFrom(reader, offset);
    reader->frameNum = frame;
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
    const uint32_t base = AacRdrRewind(reader);
    if (req->sampleNum == 1) {
        return AACRDR_OK;
    }
    const float average = float(media.scannedBytes) / float(media.scannedFrames);
    const float product = average * float(req->sampleNum - 1);
    // The estimate stays below the data size; the clamp only keeps the conversion defined.
    const uint32_t offset =
        (product >= 4294967296.0f ? UINT32_MAX : static_cast<uint32_t>(product)) + base;
    FillFrom(reader, offset);
    uint32_t pos = 0;
    if (AacRdrFindSync(&reader->parser, reader->buffer, reader->bufAvail, &pos) != AACRDR_OK) {
        // Nothing there to stand on: go back to a proper frame 1 rather than keep bytes
        // from the estimated offset under frame number 1.
        AacRdrRewind(reader);
        return AACRDR_ERR_NEED_DATA;
    }
    reader->bufPos = pos;
    reader->bufAvail -= pos;
    reader->frameNum = req->sampleNum;
    return AACRDR_OK;
}

}  // namespace

uint32_t AacRdrRewind(AacRdr *reader) {
    const uint32_t start = Id3LeadingBytes(&reader->tags);
    FillFrom(reader, start);
    if (reader->format == AAC_FORMAT_RAW || reader->format == AAC_FORMAT_ADIF) {
        if (reader->bufAvail >= reader->headerLen) {
            reader->bufPos = reader->headerLen;
            reader->bufAvail -= reader->headerLen;
        } else {
            // The read came up short of the stream header: step over the rest of it in the
            // file, so the window still begins at the first access unit.
            FillFrom(reader, start + reader->headerLen);
        }
    }
    reader->frameNum = 1;
    return start + (reader->format == AAC_FORMAT_ADTS ? 0u : reader->headerLen);
}

int32_t AacRdrFindSync(const AacFrameParser *parser, const uint8_t *bytes, uint32_t count,
                       uint32_t *pos) {
    if (count <= 4) {
        return AACRDR_ERR_NEED_DATA;
    }
    for (uint32_t i = 0; i + 4 < count; ++i) {
        if (AacRdrHeaderMatches(parser, bytes + i)) {
            *pos = i;
            return AACRDR_OK;
        }
    }
    return AACRDR_ERR_NEED_DATA;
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
    // ADTS streams the open did not scan to their end are positioned by estimate.
    reader->sequential =
        !(reader->media.dataSize > reader->media.scannedBytes && reader->format == AAC_FORMAT_ADTS);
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
