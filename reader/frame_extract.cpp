// Frame extraction: sizing the frame at the front of the window, stepping over bytes that hold
// no frame, and taking frames off the front.
#include <cstring>

#include "reader/adts_sync.h"
#include "reader/reader_state.h"
#include "syntax/adts_header.h"

namespace {

int32_t RawFrameSize(AacFrameParser *parser, const uint8_t *window, uint32_t len, bool final,
                     AacFrameSpan *span) {
    // A unit is sized within the reader's window: one larger than that is no unit, however
    // many bytes the caller holds.
    const uint32_t held = len < kAacBufferSize ? len : kAacBufferSize;
    uint32_t count = held;
    span->skip = 0;
    // A size the window cannot hold, or one that consumes nothing, is no frame.
    if (AACDEC_Parser(window, parser->format, &parser->info, &count, parser->decoderState) != 0 ||
        count == 0 || count > held) {
        return final || held == kAacBufferSize ? AACRDR_ERR_END : AACRDR_ERR_NEED_DATA;
    }
    span->size = count;
    return AACRDR_OK;
}

}  // namespace

int32_t AacRdrFrameSize(AacFrameParser *parser, const uint8_t *window, uint32_t len, bool final,
                        bool synced, AacFrameSpan *span) {
    switch (parser->format) {
        case AAC_FORMAT_RAW:
        case AAC_FORMAT_ADIF:
            return RawFrameSize(parser, window, len, final, span);
        case AAC_FORMAT_ADTS: {
            AdtsFind find;
            const AdtsFindResult r =
                AdtsFindFrame(AdtsView{window, len, final, synced}, parser->syncHeader, &find);
            span->skip = find.skip;
            span->size = find.size;
            span->newFormat = find.newFormat;
            return r == kAdtsFrame  ? AACRDR_OK
                   : r == kAdtsMore ? AACRDR_ERR_NEED_DATA
                                    : AACRDR_ERR_END;
        }
        default:
            return AACRDR_ERR_FAIL;
    }
}

namespace {

// The common case of a well-formed ADTS stream, decided as the full rule decides it: a header at
// the window start, where the last frame ended, and the next header at its frame length, with
// room to spare and no trailing tag bytes in the window.
inline bool NextAdtsFrameInStep(const AacRdr *reader, uint32_t *size) {
    const AacWindow *w = &reader->window;
    if (!reader->synced || reader->parser.format != AAC_FORMAT_ADTS ||
        w->avail < AACRDR_MAX_SAMPLE_SIZE || w->fileEnd > w->streamEnd) {
        return false;
    }
    const uint8_t *p = AacWindowData(w);
    const uint8_t *sync = reader->parser.syncHeader;
    if (!AdtsSameFormat(p, sync)) {
        return false;
    }
    const uint32_t frameLen = adts::FrameLength(p);
    if (frameLen < adts::HeaderBytes(p) || !AdtsSameFormat(p + frameLen, sync)) {
        return false;
    }
    *size = frameLen;
    return true;
}

}  // namespace

int32_t AacRdrLocateFrame(AacRdr *reader, uint32_t maxSkip, uint32_t *size, bool *newPart) {
    AacWindow *w = &reader->window;
    if (w->avail < AACRDR_MAX_SAMPLE_SIZE) {
        AacWindowRefill(w);
    }
    if (NextAdtsFrameInStep(reader, size)) {
        return AACRDR_OK;
    }
    uint32_t skipped = 0;
    for (;;) {
        AacFrameSpan span{0, 0, false};
        const bool final = AacWindowFinal(w);
        const int32_t rc = AacRdrFrameSize(&reader->parser, AacWindowData(w),
                                           AacWindowStreamBytes(w), final, reader->synced, &span);
        if (span.skip != 0) {
            // Bytes that hold no frame take no frame number: drop them.
            AacWindowConsume(w, span.skip);
            reader->synced = false;
            skipped += span.skip;
        }
        if (rc == AACRDR_OK) {
            if (span.newFormat) {
                // A new part: its frames are found by its own header from here on.
                std::memcpy(reader->parser.syncHeader, AacWindowData(w), 4);  // what a format is
            }
            if (newPart != nullptr) {
                *newPart = span.newFormat;
            }
            *size = span.size;
            return AACRDR_OK;
        }
        if (rc != AACRDR_ERR_NEED_DATA) {
            return rc;
        }
        if (skipped > maxSkip) {
            return AACRDR_ERR_NEED_DATA;
        }
        // Every round drops bytes or reads more, until the window is final; a window that
        // can do neither has nothing more to give.
        const uint32_t got = AacWindowRefill(w);
        if (got == 0 && span.skip == 0 && (final || !AacWindowFinal(w))) {
            if (!AacWindowFinal(w) && w->streamEnd != kAacUnknownEnd && w->fault == AACRDR_OK) {
                // The stream data run on past what the host gives: its failure (or a file
                // that shrank), not the end of the stream.
                w->fault = AACRDR_ERR_READ;
            }
            return AACRDR_ERR_END;
        }
    }
}

namespace {

// A raw or ADIF unit whose size was kept when the reader met it before, at the window start
// where it begins and held whole (refilling as the frame search would): its size, without the
// decoder library. A unit the window no longer holds whole (a short read, a host fault, a file
// that shrank) is left to the frame search, which reports it as it always has.
inline bool KeptUnitInWindow(AacRdr *reader, uint32_t *size) {
    if (!reader->synced || reader->frameNum == 0) {
        return false;
    }
    const uint32_t kept = AacRdrUnitSizeOf(&reader->unitSizes, reader->frameNum);
    if (kept == 0) {
        return false;
    }
    AacWindow *w = &reader->window;
    if (w->avail < AACRDR_MAX_SAMPLE_SIZE) {
        AacWindowRefill(w);
    }
    if (w->avail < kept || AacWindowStreamBytes(w) < kept) {
        return false;
    }
    *size = kept;
    return true;
}

}  // namespace

namespace {

// The frame of `size` bytes at the window start, found by the rules or known at once: recorded
// where the open records, copied out, and stepped over.
inline int32_t Deliver(AacRdr *reader, uint8_t *dst, uint32_t *sizeOut, uint32_t size,
                       bool newPart) {
    AacWindow *w = &reader->window;
    // Never write more than the host was told to expect.
    if (dst != nullptr && size > AACRDR_MAX_SAMPLE_SIZE) {
        return AACRDR_ERR_FAIL;
    }
    if (newPart && reader->recordingParts) {
        const int32_t rc = AacRdrRecordPart(reader, size);
        if (rc != AACRDR_OK) {
            return rc;
        }
    }
    if (sizeOut != nullptr) {
        *sizeOut = size;
    }
    if (dst != nullptr) {
        std::memcpy(dst, AacWindowData(w), size);
    }
    if (reader->indexing) {
        AacRdrIndexNote(&reader->index, reader->frameNum, AacWindowOffset(w));
    }
    AacWindowConsume(w, size);
    reader->synced = true;
    reader->frameNum += 1;
    return AACRDR_OK;
}

// Raw and ADIF: a unit whose size was kept is taken by it; any other is sized by the rules and
// its size kept. Out of line, so that the ADTS path stays as small as it is.
int32_t TakeUnit(AacRdr *reader, uint8_t *dst, uint32_t *sizeOut, uint32_t maxSkip) {
    uint32_t size = 0;
    bool newPart = false;
    if (!KeptUnitInWindow(reader, &size)) {
        const int32_t rc = AacRdrLocateFrame(reader, maxSkip, &size, &newPart);
        if (rc != AACRDR_OK) {
            return rc;
        }
    }
    if (reader->synced && (dst == nullptr || size <= AACRDR_MAX_SAMPLE_SIZE)) {
        AacRdrUnitSizesNote(&reader->unitSizes, reader->frameNum, size);
    }
    return Deliver(reader, dst, sizeOut, size, newPart);
}

}  // namespace

int32_t AacRdrTakeFrame(AacRdr *reader, uint8_t *dst, uint32_t *sizeOut, uint32_t maxSkip) {
    if (reader->parser.format != AAC_FORMAT_ADTS) {
        return TakeUnit(reader, dst, sizeOut, maxSkip);
    }
    AacWindow *w = &reader->window;
    uint32_t size = 0;
    bool newPart = false;
    if (w->avail < AACRDR_MAX_SAMPLE_SIZE || !NextAdtsFrameInStep(reader, &size)) {
        const int32_t rc = AacRdrLocateFrame(reader, maxSkip, &size, &newPart);
        if (rc != AACRDR_OK) {
            return rc;
        }
    }
    return Deliver(reader, dst, sizeOut, size, newPart);
}
