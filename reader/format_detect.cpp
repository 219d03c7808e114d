// The reader's side of the stream start: the rules of reader/stream_start.h driven over the
// reader's window; and the frame-parser setup.
#include <cstring>

#include "reader/reader_state.h"
#include "reader/stream_start.h"

int32_t AacRdrFindStream(AacRdr *reader, uint64_t from, AacStreamStart *out) {
    AacWindow *w = &reader->window;
    if (!AacWindowFillFrom(w, from)) {
        return AACRDR_ERR_SEEK;
    }
    // The leading tag is the tag probe's; the rules take over after it.
    AacStartFinder finder;
    AacStartInit(&finder, false, true);
    bool exhausted = false;
    for (;;) {
        const AacStartBytes bytes{AacWindowData(w),        w->avail,          w->hostEnded,
                                  AacWindowStreamBytes(w), AacWindowFinal(w), exhausted};
        const AacStartStep step = AacStartNext(&finder, bytes, out);
        exhausted = false;
        switch (step.kind) {
            case kAacStartSkipTag:
            case kAacStartSkipJunk:
                if (reader->fileSize >= 0 &&
                    AacWindowOffset(w) + step.skip > uint64_t(reader->fileSize)) {
                    // A tag declaring more bytes than the file holds: no stream follows it.
                    // Said before any seek, which a host may refuse that far out.
                    return AACRDR_ERR_FAIL;
                }
                if (step.skip <= w->avail) {
                    AacWindowConsume(w, step.skip);
                    AacWindowRefill(w);
                    break;
                }
                // A tag that claims more than the file holds leaves nothing after it to read.
                if (reader->fileSize >= 0 &&
                    AacWindowOffset(w) + step.skip >= uint64_t(reader->fileSize)) {
                    return AACRDR_ERR_FAIL;
                }
                if (!AacWindowFillFrom(w, AacWindowOffset(w) + step.skip)) {
                    return AACRDR_ERR_SEEK;
                }
                break;
            case kAacStartMore:
                exhausted = AacWindowRefill(w) == 0;
                break;
            case kAacStartRewind:
                if (!AacWindowFillFrom(w, AacWindowOffset(w) - step.skip)) {
                    return AACRDR_ERR_SEEK;
                }
                break;
            case kAacStartFound:
                out->offset = AacWindowOffset(w);
                return AACRDR_OK;
            default:
                return AACRDR_ERR_FAIL;
        }
    }
}

int32_t AacRdrInitParser(AacFrameParser *parser, int32_t format, const AacStreamInfo *info,
                         const uint8_t *headerCopy) {
    parser->format = format;
    std::memcpy(&parser->info, info, sizeof parser->info);
    std::memcpy(parser->syncHeader, headerCopy, sizeof parser->syncHeader);
    return AACRDR_OK;
}
