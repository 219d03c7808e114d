// The measurement at open: frames and bytes scanned within the host's budget, and the frame
// count estimated from them.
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

int32_t AacRdrMeasure(AacRdr *reader, AacMediaSummary *media) {
    uint32_t frames = 0;
    uint32_t bytes = 0;
    for (;;) {
        uint32_t size = 0;
        if (AacRdrNextFrame(reader, nullptr, &size) != AACRDR_OK) {
            break;
        }
        frames += 1;
        // A scan that would count past 32 bits has seen enough.
        if (size > UINT32_MAX - bytes) {
            bytes = UINT32_MAX;
            break;
        }
        bytes += size;
        if (bytes > reader->scanLimit) {
            break;
        }
    }
    media->scannedFrames = frames;
    media->scannedBytes = bytes;

    // The file size was learnt at open; a host that could not tell it gives no data size.
    uint64_t tagged = Id3TagBytes(&reader->tags);
    if (reader->format == AAC_FORMAT_RAW || reader->format == AAC_FORMAT_ADIF) {
        tagged += reader->headerLen;
    }
    const uint64_t fileSize = reader->fileSize < 0 ? 0 : uint64_t(reader->fileSize);
    // Tags that overlap in a tiny file must not wrap the size below zero.
    media->dataSize = fileSize > tagged ? uint32_t(fileSize - tagged) : 0;

    if (frames == 0) {
        media->totalFrames = 0;
    } else if (media->dataSize > media->scannedBytes) {
        const float average = float(media->scannedBytes) / float(media->scannedFrames);
        media->totalFrames = static_cast<uint32_t>(float(media->dataSize) / average);
    } else {
        media->totalFrames = media->scannedFrames;
    }
    return AACRDR_OK;
}
