// The frame buffer: refills from the host file, frame sizing, and taking frames off the front.
#include <cstring>

#include "platform/host_read.h"
#include "reader/reader_state.h"

namespace {

// frame_length of an ADTS header: 13 bits across bytes 3 to 5.
uint32_t AdtsFrameLength(const uint8_t *h) {
    return (uint32_t(h[3] & 0x03) << 11) | (uint32_t(h[4]) << 3) | (uint32_t(h[5]) >> 5);
}

constexpr uint32_t kAdtsMinHeader = 7;  // an ADTS header without CRC

int32_t AdtsFrameSize(const AacFrameParser *parser, const uint8_t *window, uint32_t len,
                      uint32_t streamEnd, uint32_t *size) {
    if (len <= 4) {
        return AACRDR_ERR_NEED_DATA;
    }
    bool resync = false;
    for (uint32_t off = 0; off + 4 < len; ++off) {
        if (!AacRdrHeaderMatches(parser, window + off)) {
            continue;
        }
        if (resync) {
            // Damaged stretch: deliver everything up to the next header as one chunk.
            *size = off;
            return AACRDR_OK;
        }
        if (len - off < kAdtsMinHeader) {
            return AACRDR_ERR_NEED_DATA;
        }
        const uint32_t frameLen = AdtsFrameLength(window + off);
        if (frameLen < kAdtsMinHeader) {
            // A frame shorter than its own header cannot be taken; look for the next header.
            resync = true;
            continue;
        }
        // The last frame has no header after it: it is confirmed by ending exactly where the
        // stream data end.
        if (off == 0 && streamEnd != kAacUnknownEnd && frameLen == streamEnd) {
            *size = frameLen;
            return AACRDR_OK;
        }
        if (len - off <= frameLen + 4) {
            return AACRDR_ERR_NEED_DATA;
        }
        if (AacRdrHeaderMatches(parser, window + frameLen)) {
            *size = frameLen;
            return AACRDR_OK;
        }
        resync = true;
    }
    return AACRDR_ERR_NEED_DATA;
}

// Window offset at which the stream data end (the trailing tags start), when the window
// reaches that far; the trailing tags may be larger than the window.
uint32_t StreamEndInWindow(const AacRdr *reader) {
    const int64_t dataEnd = reader->fileSize - int64_t(reader->trailerBytes);
    const int64_t windowStart = int64_t(reader->bufFileEnd) - reader->bufAvail;
    if (reader->fileSize < 0 || dataEnd < windowStart || dataEnd > int64_t(reader->bufFileEnd)) {
        return kAacUnknownEnd;
    }
    return uint32_t(dataEnd - windowStart);
}

// Whether the window holds nothing but the trailing tags.
bool AtTrailingTags(const AacRdr *reader) {
    if (reader->fileSize < 0) {
        return reader->bufAvail <= reader->trailerBytes;
    }
    const int64_t windowStart = int64_t(reader->bufFileEnd) - reader->bufAvail;
    return windowStart >= reader->fileSize - int64_t(reader->trailerBytes);
}

}  // namespace

uint32_t AacRdrReadFile(AacRdr *reader, uint8_t *dst, uint32_t count) {
    return AacRdrHostRead(&reader->fileOps, reader->file, dst, count);
}

void AacRdrRefill(AacRdr *reader) {
    std::memmove(reader->buffer, reader->buffer + reader->bufPos, reader->bufAvail);
    reader->bufPos = 0;
    const uint32_t got = AacRdrReadFile(reader, reader->buffer + reader->bufAvail,
                                        AACRDR_BUFFER_SIZE - reader->bufAvail);
    reader->bufAvail += got;
    reader->bufFileEnd += got;
}

int32_t AacRdrFrameSize(AacFrameParser *parser, const uint8_t *window, uint16_t windowLen,
                        uint32_t streamEnd, uint32_t *size) {
    switch (parser->format) {
        case AAC_FORMAT_RAW:
        case AAC_FORMAT_ADIF: {
            uint32_t count = windowLen;
            if (AACDEC_Parser(window, parser->format, &parser->info, &count,
                              parser->decoderState) != 0) {
                return AACRDR_ERR_NEED_DATA;
            }
            // A size the window cannot hold, or one that consumes nothing, is no frame.
            if (count == 0 || count > windowLen) {
                return AACRDR_ERR_NEED_DATA;
            }
            *size = count;
            return AACRDR_OK;
        }
        case AAC_FORMAT_ADTS:
            return AdtsFrameSize(parser, window, windowLen, streamEnd, size);
        default:
            return AACRDR_ERR_FAIL;
    }
}

int32_t AacRdrNextFrame(AacRdr *reader, uint8_t *dst, uint32_t *sizeOut) {
    if (reader->bufAvail < AACRDR_MAX_SAMPLE_SIZE) {
        AacRdrRefill(reader);
    }
    uint32_t size = 0;
    int32_t rc = AACRDR_ERR_NEED_DATA;
    const uint8_t *window = reader->buffer + reader->bufPos;
    // The common case of a well-formed ADTS stream, decided as the full rule would decide it:
    // a header at the window start, confirmed by the next header, with room to spare.
    if (reader->parser.format == AAC_FORMAT_ADTS && reader->bufAvail >= AACRDR_MAX_SAMPLE_SIZE &&
        AacRdrHeaderMatches(&reader->parser, window)) {
        const uint32_t frameLen = AdtsFrameLength(window);
        if (frameLen >= kAdtsMinHeader && AacRdrHeaderMatches(&reader->parser, window + frameLen)) {
            size = frameLen;
            rc = AACRDR_OK;
        }
    }
    if (rc != AACRDR_OK) {
        rc = AacRdrFrameSize(&reader->parser, window, static_cast<uint16_t>(reader->bufAvail),
                             StreamEndInWindow(reader), &size);
    }
    if (rc == AACRDR_ERR_NEED_DATA) {
        AacRdrRefill(reader);
        rc = AacRdrFrameSize(&reader->parser, reader->buffer + reader->bufPos,
                             static_cast<uint16_t>(reader->bufAvail), StreamEndInWindow(reader),
                             &size);
    }
    if (AtTrailingTags(reader) || rc == AACRDR_ERR_NEED_DATA) {
        return AACRDR_ERR_END;
    }
    if (rc != AACRDR_OK) {
        return AACRDR_ERR_FAIL;
    }
    // Never write more than the host was told to expect.
    if (dst != nullptr && size > AACRDR_MAX_SAMPLE_SIZE) {
        return AACRDR_ERR_FAIL;
    }
    if (sizeOut != nullptr) {
        *sizeOut = size;
    }
    if (dst != nullptr) {
        std::memcpy(dst, reader->buffer + reader->bufPos, size);
    }
    if (reader->indexing) {
        AacRdrIndexNote(&reader->index, reader->frameNum, reader->bufFileEnd - reader->bufAvail);
    }
    reader->bufPos += size;
    reader->bufAvail -= size;
    reader->frameNum += 1;
    return AACRDR_OK;
}
