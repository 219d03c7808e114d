// Stream form detection: where the stream begins after the tags, what form it has, and the
// frame-parser setup.
#include <cstring>

#include "adts_header.h"
#include "reader/adts_sync.h"
#include "reader/reader_state.h"
#include "tags/id3v2_header.h"

namespace {

// A header found by searching at open must be followed by two more of its kind before the
// stream is taken to begin there; in a stream already known, one is enough.
constexpr uint32_t kStartSuccessors = 2;

bool IsAdif(const uint8_t *p, uint32_t count) {
    return count >= 4 && std::memcmp(p, "ADIF", 4) == 0;
}

uint16_t FillCount(const AacWindow *w) {
    return static_cast<uint16_t>(w->avail < UINT16_MAX ? w->avail : UINT16_MAX);
}

// Detection at the window start, which becomes the stream start.
int32_t DetectHere(const AacWindow *w, AacStreamStart *out) {
    out->offset = AacWindowOffset(w);
    return AacRdrDetectFormat(AacWindowData(w), FillCount(w), out);
}

AdtsView ViewOf(const AacWindow *w) {
    return AdtsView{AacWindowData(w), AacWindowStreamBytes(w), AacWindowFinal(w), false};
}

// Steps over ID3v2 tags that follow the first one (taggers that prepend a tag without
// removing the old one).
void SkipFurtherTags(AacWindow *w) {
    uint32_t size = 0;
    while (w->avail >= kId3v2HeaderSize && Id3v2TagSize(AacWindowData(w), &size)) {
        const uint64_t next = AacWindowOffset(w) + size;
        if (size <= w->avail) {
            AacWindowConsume(w, size);
            AacWindowRefill(w);
        } else if (!AacWindowFillFrom(w, next)) {
            return;
        }
    }
}

}  // namespace

int32_t AacRdrDetectFormat(const uint8_t *p, uint16_t count, AacStreamStart *out) {
    int32_t format = AAC_FORMAT_RAW;
    if (count >= 2 && adts::IsSync(p)) {
        format = AAC_FORMAT_ADTS;
    } else if (IsAdif(p, count)) {
        format = AAC_FORMAT_ADIF;
    }
    out->format = format;
    if (count == 0) {
        return AACRDR_ERR_FAIL;
    }

    if (format != AAC_FORMAT_RAW) {
        uint16_t n = count;
        if (AACDEC_GetSBRFrameInfo(p, &n, &out->info, format, nullptr, 0) != 0) {
            return AACRDR_ERR_FAIL;
        }
        out->headerLen = n;
    } else {
        const uint16_t configLen = p[0];
        uint16_t n = configLen;
        const int32_t unitLen = int32_t(count) - int32_t(configLen) - 1;
        if (AACDEC_GetSBRFrameInfo(p + 1, &n, &out->info, AAC_FORMAT_RAW, p + configLen + 1,
                                   unitLen) != 0) {
            return AACRDR_ERR_FAIL;
        }
        out->headerLen = static_cast<uint16_t>(configLen + 1);
    }
    // A stream header that the first fill does not hold cannot be skipped at open.
    if (format != AAC_FORMAT_ADTS && out->headerLen > count) {
        return AACRDR_ERR_FAIL;
    }
    return AACRDR_OK;
}

int32_t AacRdrFindStream(AacRdr *reader, uint64_t from, AacStreamStart *out) {
    AacWindow *w = &reader->window;
    if (!AacWindowFillFrom(w, from)) {
        return AACRDR_ERR_SEEK;
    }
    SkipFurtherTags(w);
    const uint64_t start = AacWindowOffset(w);
    const uint8_t *p = AacWindowData(w);
    AdtsFind find;

    // A stream that begins where the tags end: an ADTS frame confirmed by the next header,
    // or an ADIF header.
    if (w->avail >= 2 && adts::IsSync(p)) {
        if (AdtsFindStreamStart(ViewOf(w), 1, &find) == kAdtsFrame && find.skip == 0) {
            return DetectHere(w, out);
        }
    } else if (IsAdif(p, w->avail)) {
        return DetectHere(w, out);
    }

    // Junk before the first ADTS frame: search on, within the bound. A raw stream has no
    // mark of its own, so it is tried when the first fill holds no ADTS stream.
    const bool startsWithHeader = w->avail >= 2 && adts::IsSync(p);
    bool rawTried = startsWithHeader || w->avail < 2;
    for (;;) {
        const AdtsFindResult r = AdtsFindStreamStart(ViewOf(w), kStartSuccessors, &find);
        if (r == kAdtsFrame && AacWindowOffset(w) + find.skip - start > kAacStreamSearchBytes) {
            break;
        }
        if (r == kAdtsFrame) {
            AacWindowConsume(w, find.skip);
            AacWindowRefill(w);
            return DetectHere(w, out);
        }
        if (!rawTried) {
            rawTried = true;
            if (DetectHere(w, out) == AACRDR_OK) {
                return AACRDR_OK;
            }
        }
        if (r == kAdtsNone) {
            break;
        }
        AacWindowConsume(w, find.skip);
        if (AacWindowOffset(w) - start > kAacStreamSearchBytes ||
            (AacWindowRefill(w) == 0 && find.skip == 0)) {
            break;
        }
    }
    // No frame confirmed anywhere: a stream that begins with an ADTS header is still taken as
    // one, though it may hold no frame to take.
    if (!startsWithHeader) {
        return AACRDR_ERR_FAIL;
    }
    if (!AacWindowFillFrom(w, start)) {
        return AACRDR_ERR_SEEK;
    }
    return DetectHere(w, out);
}

int32_t AacRdrInitParser(AacFrameParser *parser, int32_t format, const AacStreamInfo *info,
                         const uint8_t *headerCopy) {
    parser->format = format;
    std::memcpy(&parser->info, info, sizeof parser->info);
    std::memcpy(parser->syncHeader, headerCopy, sizeof parser->syncHeader);
    return AACRDR_OK;
}
