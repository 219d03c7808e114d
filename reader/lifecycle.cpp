// Reader lifecycle: open, close, and the small exports that need nothing but the reader.
#include <cstring>

#include "platform/heap.h"
#include "reader/reader_state.h"

namespace {

bool FileOpsComplete(const AacRdrFileOps *ops) {
    return ops->open != nullptr && ops->seek != nullptr && ops->read != nullptr &&
           ops->reserved != nullptr && ops->close != nullptr && ops->tell != nullptr;
}

bool FileOpsComplete(const AacRdrFileOps64 *ops) {
    return ops->structSize >= sizeof(AacRdrFileOps64) && ops->open != nullptr &&
           ops->seek != nullptr && ops->read != nullptr && ops->close != nullptr &&
           ops->tell != nullptr;
}

// Applies the close steps to whatever of the reader exists.
void DestroyReader(AacRdr *reader) {
    if (reader->host.file != nullptr) {
        AacHostClose(&reader->host);
    }
    AacRdrHeapFree(reader->window.buffer);
    AacRdrHeapFree(reader->headerCopy);
    AacRdrIndexFree(&reader->index);
    AacRdrUnitSizesFree(&reader->unitSizes);
    AacRdrPartsFree(&reader->parts);
    Id3FreeTags(&reader->tags);
    AacRdrHeapFree(reader);
}

// The open steps after the host's open: the file's size, the tags, the stream's start and
// form, the header copy, the measurement and the positioning mode.
int32_t OpenSteps(AacRdr *reader) {
    // The size is learnt once, for the tag probe's size checks, the end of the stream data,
    // and the measurement.
    int32_t rc = AacRdrFileSize(reader, &reader->fileSize);
    if (rc != AACRDR_OK) {
        return rc;
    }
    rc = Id3Probe(&reader->host, reader->fileSize, &reader->tags);
    if (rc != AACRDR_OK) {
        return rc;
    }
    reader->trailerBytes = Id3TrailingBytes(&reader->tags);
    reader->window.streamEnd = reader->fileSize < 0
                                   ? kAacUnknownEnd
                                   : uint64_t(reader->fileSize > reader->trailerBytes
                                                  ? reader->fileSize - reader->trailerBytes
                                                  : 0);

    rc = AacRdrFindStream(reader, Id3LeadingBytes(&reader->tags), &reader->stream);
    const AacWindow &w = reader->window;
    if (w.fault != AACRDR_OK) {
        return w.fault;  // the host failed before the stream was found
    }
    if (rc != AACRDR_OK) {
        // Nothing recognised in what the host gave: when it gave less than the file holds,
        // that is its failure.
        return w.hostEnded && w.streamEnd != kAacUnknownEnd && w.fileEnd < w.streamEnd
                   ? AACRDR_ERR_READ
                   : AACRDR_ERR_FAIL;
    }

    // The header copy: the first bytes of the stream, zero past the end of a short file.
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
    return AACRDR_OK;
}

int32_t Open(AacRdr **handleOut, const char *path, const AacHost &host, uint64_t scanLimit) {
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
    reader->host = host;
    reader->scanLimit = scanLimit;

    reader->host.file = host.wide ? host.wide64.open(path, "rb") : host.narrow.open(path, "rb");
    if (reader->host.file == nullptr) {
        DestroyReader(reader);
        return AACRDR_ERR_OPEN;
    }
    reader->window.host = &reader->host;

    const int32_t rc = OpenSteps(reader);
    if (rc != AACRDR_OK) {
        DestroyReader(reader);
        return rc;
    }
    *handleOut = reader;
    return AACRDR_OK;
}

}  // namespace

extern "C" AACRDR_API int32_t gKoAacRdrOpenFile(AacRdr **handleOut, const char *path,
                                                const AacRdrOpenParams *params) {
    if (handleOut == nullptr || path == nullptr || params == nullptr ||
        params->fileOps == nullptr || !FileOpsComplete(params->fileOps)) {
        return AACRDR_ERR_FAIL;
    }
    AacHost host{};
    host.narrow = *params->fileOps;
    return Open(handleOut, path, host, params->scanLimit);
}

extern "C" AACRDR_API int32_t AacRdrOpenFile64(AacRdr **handleOut, const char *path,
                                               const AacRdrFileOps64 *fileOps,
                                               const AacRdrOpenParams64 *params) {
    if (handleOut == nullptr || path == nullptr || fileOps == nullptr || params == nullptr ||
        params->structSize < sizeof(AacRdrOpenParams64) || !FileOpsComplete(fileOps)) {
        return AACRDR_ERR_FAIL;
    }
    AacHost host{};
    host.wide = true;
    host.wide64 = *fileOps;
    host.wide64.structSize = sizeof(AacRdrFileOps64);
    return Open(handleOut, path, host, params->scanLimit);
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
