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
    AacRdrHeapFree(reader->window.buffer);
    AacRdrHeapFree(reader->headerCopy);
    AacRdrIndexFree(&reader->index);
    AacRdrPartsFree(&reader->parts);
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
    reader->window.buffer = static_cast<uint8_t *>(AacRdrHeapAlloc(kAacBufferSize));
    reader->headerCopy = static_cast<uint8_t *>(AacRdrHeapAlloc(AACRDR_MAX_SAMPLE_SIZE));
    if (reader->window.buffer == nullptr || reader->headerCopy == nullptr) {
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
    reader->window.ops = &reader->fileOps;
    reader->window.file = reader->file;

    // The size is learnt once, for the tag probe's size checks, the end of the stream data,
    // and the measurement.
    reader->fileSize = AacRdrFileSize(reader);
    int32_t rc = Id3Probe(reader->file, &reader->fileOps, reader->fileSize, &reader->tags);
    if (rc != AACRDR_OK) {
        DestroyReader(reader);
        return rc;
    }
    reader->trailerBytes = Id3TrailingBytes(&reader->tags);
    reader->window.streamEnd = reader->fileSize < 0 || reader->fileSize > int64_t(UINT32_MAX)
                                   ? kAacUnknownEnd
                                   : uint32_t(reader->fileSize > reader->trailerBytes
                                                  ? reader->fileSize - reader->trailerBytes
                                                  : 0);

    if (AacRdrFindStream(reader, Id3LeadingBytes(&reader->tags), &reader->stream) != AACRDR_OK) {
        DestroyReader(reader);
        return AACRDR_ERR_FAIL;
    }

    // The header copy: the first bytes of the stream, zero past the end of a short file.
    const AacWindow &w = reader->window;
    const uint32_t copied = w.avail < AACRDR_MAX_SAMPLE_SIZE ? w.avail : AACRDR_MAX_SAMPLE_SIZE;
    std::memcpy(reader->headerCopy, AacWindowData(&w), copied);
    std::memset(reader->headerCopy + copied, 0, AACRDR_MAX_SAMPLE_SIZE - copied);

    const int32_t format = reader->stream.format;
    if (format == AAC_FORMAT_RAW || format == AAC_FORMAT_ADIF) {
        // Format detection has made sure the header lies within the window.
        AacWindowConsume(&reader->window, reader->stream.headerLen);
    }
    AacRdrInitParser(&reader->parser, format, &reader->stream.info, reader->headerCopy);
    reader->synced = true;

    reader->indexing = true;
    rc = AacRdrMeasure(reader, &reader->media);
    if (rc != AACRDR_OK) {
        DestroyReader(reader);
        return rc;
    }
    AacRdrChoosePositioning(reader);
    if (!AacRdrPositionsSequentially(reader)) {
        // Positioned by estimate: the frames of the head keep their offsets when an estimate
        // of the rest was made, so that the head is positioned exactly.
        reader->indexing = false;
        if (reader->estimate.pieces == 0) {
            AacRdrIndexFree(&reader->index);
        }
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
    return handle == nullptr ? AACRDR_ERR_FAIL : handle->stream.format;
}
