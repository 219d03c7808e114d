// Reader lifecycle: open, close, and the small exports that need nothing but the reader.
#include <cstring>

#include "platform/heap.h"
#include "reader/reader_state.h"

namespace {

bool FileOpsComplete(const AacRdrFileOps *ops) {
    return ops->open != nullptr && ops->seek != nullptr && ops->read != nullptr &&
           ops->reserved != nullptr && ops->close != nullptr && ops->tell != nullptr;
}

// Applies the close steps to whatever of the reader exists.
void DestroyReader(AacRdr *reader) {
    if (reader->file != nullptr) {
        reader->fileOps.close(reader->file);
    }
    AacRdrHeapFree(reader->buffer);
    AacRdrHeapFree(reader->headerCopy);
    AacRdrIndexFree(&reader->index);
    Id3FreeTags(&reader->tags);
    AacRdrHeapFree(reader);
}

}  // namespace

extern "C" AACRDR_API int32_t gKoAacRdrOpenFile(AacRdr **handleOut, const char *path,
                                                const AacRdrOpenParams *params) {
    if (handleOut == nullptr || path == nullptr || params == nullptr ||
        params->fileOps == nullptr || !FileOpsComplete(params->fileOps)) {
        return AACRDR_ERR_FAIL;
    }
    auto *reader = static_cast<AacRdr *>(AacRdrHeapAlloc(sizeof(AacRdr)));
    if (reader == nullptr) {
        return AACRDR_ERR_NOMEM;
    }
    // Zero-filled, so bytes past a short first fill read as zero.
    reader->buffer = static_cast<uint8_t *>(AacRdrHeapAlloc(AACRDR_BUFFER_SIZE));
    if (reader->buffer == nullptr) {
        DestroyReader(reader);
        return AACRDR_ERR_NOMEM;
    }
    reader->frameNum = 1;
    reader->fileOps = *params->fileOps;
    reader->scanLimit = params->scanLimit;

    reader->file = reader->fileOps.open(path, "rb");
    if (reader->file == nullptr) {
        DestroyReader(reader);
        return AACRDR_ERR_OPEN;
    }

    // The file stands at offset 0 after open; the size is learnt once, for the tag probe's
    // size checks, the end of the stream data, and the measurement.
    reader->fileSize = AacRdrFileSize(reader);
    int32_t rc = Id3Probe(reader->file, &reader->fileOps, reader->fileSize, &reader->tags);
    if (rc != AACRDR_OK) {
        DestroyReader(reader);
        return rc;
    }
    if (reader->tags.id3v1 != nullptr) {
        reader->trailerBytes += *reader->tags.id3v1;
    }
    const uint32_t start = Id3LeadingBytes(&reader->tags);
    if (start == 0) {
        reader->fileOps.seek(reader->file, 0, 0);
    }

    reader->bufPos = 0;
    reader->bufAvail = AacRdrReadFile(reader, reader->buffer, AACRDR_BUFFER_SIZE);
    reader->bufFileEnd = start + reader->bufAvail;

    if (AacRdrDetectFormat(reader->buffer, static_cast<uint16_t>(reader->bufAvail), reader) !=
        AACRDR_OK) {
        DestroyReader(reader);
        return AACRDR_ERR_FAIL;
    }

    reader->headerCopy = static_cast<uint8_t *>(AacRdrHeapAlloc(AACRDR_MAX_SAMPLE_SIZE));
    if (reader->headerCopy == nullptr) {
        DestroyReader(reader);
        return AACRDR_ERR_NOMEM;
    }
    std::memcpy(reader->headerCopy, reader->buffer, AACRDR_MAX_SAMPLE_SIZE);

    if (reader->format == AAC_FORMAT_RAW || reader->format == AAC_FORMAT_ADIF) {
        // Format detection has made sure the header lies within the first fill.
        reader->bufPos = reader->headerLen;
        reader->bufAvail -= reader->headerLen;
    }
    AacRdrInitParser(&reader->parser, reader->format, &reader->info, reader->headerCopy);

    reader->indexing = true;
    rc = AacRdrMeasure(reader, &reader->media);
    if (rc != AACRDR_OK) {
        DestroyReader(reader);
        return rc;
    }
    AacRdrChoosePositioning(reader);
    if (!AacRdrPositionsSequentially(reader)) {
        reader->indexing = false;
        AacRdrIndexFree(&reader->index);
    }
    *handleOut = reader;
    return AACRDR_OK;
}

extern "C" AACRDR_API int32_t gKoAacRdrCloseFile(AacRdr *handle) {
    if (handle == nullptr) {
        return AACRDR_ERR_FAIL;
    }
    DestroyReader(handle);
    return AACRDR_OK;
}

extern "C" AACRDR_API int32_t gKoAacRdrGetHeader(const AacRdr *handle, uint8_t *destination,
                                                 uint32_t *size) {
    if (handle == nullptr || size == nullptr || *size < AACRDR_MAX_SAMPLE_SIZE) {
        return AACRDR_ERR_FAIL;
    }
    *size = AACRDR_MAX_SAMPLE_SIZE;
    if (destination != nullptr) {
        std::memcpy(destination, handle->headerCopy, AACRDR_MAX_SAMPLE_SIZE);
    }
    return AACRDR_OK;
}

extern "C" AACRDR_API uint32_t gKoAacRdrGetMaxSampleSize(void) {
    return AACRDR_MAX_SAMPLE_SIZE;
}

extern "C" AACRDR_API int32_t gKoAacframetype(const AacRdr *handle) {
    return handle == nullptr ? AACRDR_ERR_FAIL : handle->format;
}
