// Finding the stream start, step by step on the bytes the caller holds, and its form.
#include "reader/stream_start.h"

#include <cstring>

#include "reader/adts_sync.h"
#include "syntax/adts_header.h"
#include "tags/id3_store.h"
#include "tags/tag_start.h"

namespace {

enum Phase : uint8_t {
    kTags,    // ID3v2 and APE tags before the start
    kHead,    // the first kAacBufferSize bytes after them
    kSearch,  // junk: searching on for a confirmed header, within the bound
    kDetect,  // the stream begins at the first byte held: its form
    kDone,
};

// A header found by searching must be followed by two more of its kind before the stream is
// taken to begin there; a header at the start needs one.
constexpr uint32_t kStartSuccessors = 2;

bool IsAdif(const uint8_t *p, uint32_t count) {
    return count >= 4 && std::memcmp(p, "ADIF", 4) == 0;
}

uint32_t Min(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

// Whether the caller holds the first kAacBufferSize bytes from `from` (fewer only where the
// file, or the stream data, end), or can get no more.
bool HoldsWindow(const AacStartBytes &b, uint32_t from) {
    if (b.exhausted) {
        return true;
    }
    const bool file = b.fileFinal || b.len - from >= kAacBufferSize;
    const bool stream =
        b.streamFinal || (b.streamLen >= from && b.streamLen - from >= kAacBufferSize);
    return file && stream;
}

// The stream bytes from `from`, cut to the reader's window when `window` is set.
AdtsView ViewFrom(const AacStartBytes &b, uint32_t from, bool window) {
    const uint32_t len = b.streamLen > from ? b.streamLen - from : 0;
    if (window && len > kAacBufferSize) {
        return AdtsView{b.data + from, kAacBufferSize, false, false};
    }
    return AdtsView{b.data + from, len, b.streamFinal, false};
}

// The form of the stream that begins at `from`, detected on a window's worth of bytes.
AacStartStep Detect(AacStartFinder *f, const AacStartBytes &b, uint32_t from, AacStreamStart *out) {
    f->phase = kDone;
    const uint16_t count = uint16_t(Min(b.len - from, kAacBufferSize));
    return {
        AacRdrDetectFormat(b.data + from, count, out) == AACRDR_OK ? kAacStartFound : kAacStartFail,
        0};
}

// No confirmed header within the bound.
AacStartStep Fallback(AacStartFinder *f, const AacStartBytes &b, AacStreamStart *out) {
    if (!f->startsWithHeader) {
        f->phase = kDone;
        return {kAacStartFail, 0};
    }
    f->phase = kDetect;
    if (f->dropped != 0) {
        return {kAacStartRewind, f->dropped};
    }
    return Detect(f, b, 0, out);
}

// A stream start found `at` bytes into those held: dropped first, then detected.
AacStartStep FoundAt(AacStartFinder *f, const AacStartBytes &b, uint32_t at, AacStreamStart *out) {
    f->phase = kDetect;
    if (at != 0) {
        return {kAacStartSkipJunk, at};
    }
    if (!HoldsWindow(b, 0)) {
        return {kAacStartMore, 0};
    }
    return Detect(f, b, 0, out);
}

AacStartStep Search(AacStartFinder *f, const AacStartBytes &b, AacStreamStart *out);

// Junk up to `to` in the bytes held: dropped when the caller can go back to the start or
// nothing would need to; kept otherwise, and the search goes on past it.
AacStartStep PassOver(AacStartFinder *f, const AacStartBytes &b, uint32_t to, AacStreamStart *out) {
    f->phase = kSearch;
    if (f->canRewind || !f->startsWithHeader) {
        f->held = 0;
        f->dropped += to;
        return {to != 0 ? kAacStartSkipJunk : kAacStartMore, to};
    }
    if (to > f->held) {
        f->held = to;
        return Search(f, b, out);
    }
    return {kAacStartMore, 0};
}

AacStartStep Head(AacStartFinder *f, const AacStartBytes &b, AacStreamStart *out) {
    if (!HoldsWindow(b, 0)) {
        return {kAacStartMore, 0};
    }
    const uint32_t window = Min(b.len, kAacBufferSize);
    const uint8_t *p = b.data;
    const AdtsView first = ViewFrom(b, 0, true);
    AdtsFind find;
    f->startsWithHeader = window >= 2 && adts::IsSync(p);
    f->dropped = 0;
    f->held = 0;
    if (f->startsWithHeader) {
        if (AdtsFindStreamStart(first, 1, &find) == kAdtsFrame && find.skip == 0) {
            return Detect(f, b, 0, out);
        }
    } else if (IsAdif(p, window)) {
        return Detect(f, b, 0, out);
    }

    const AdtsFindResult r = AdtsFindStreamStart(first, kStartSuccessors, &find);
    if (r == kAdtsFrame) {
        return FoundAt(f, b, find.skip, out);  // within the window, so within the bound
    }
    if (!f->startsWithHeader && window >= 2) {
        AacStreamStart raw;
        if (AacRdrDetectFormat(p, uint16_t(window), &raw) == AACRDR_OK) {
            *out = raw;
            f->phase = kDone;
            return {kAacStartFound, 0};
        }
    }
    if (r == kAdtsNone || find.skip > kAacStreamSearchBytes) {
        return Fallback(f, b, out);
    }
    return PassOver(f, b, find.skip, out);
}

AacStartStep Search(AacStartFinder *f, const AacStartBytes &b, AacStreamStart *out) {
    AdtsFind find;
    const AdtsFindResult r =
        AdtsFindStreamStart(ViewFrom(b, f->held, false), kStartSuccessors, &find);
    const uint32_t at = f->held + find.skip;  // in the bytes held
    if (r == kAdtsNone || uint64_t(f->dropped) + at > kAacStreamSearchBytes) {
        return Fallback(f, b, out);
    }
    if (r == kAdtsFrame) {
        f->held = 0;
        return FoundAt(f, b, at, out);
    }
    if (at == f->held && b.exhausted) {
        return Fallback(f, b, out);  // undecided, and no more bytes to come
    }
    return PassOver(f, b, at, out);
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
        if (configLen + 1u > count) {
            return AACRDR_ERR_FAIL;  // the configuration runs past the bytes held
        }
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

void AacStartInit(AacStartFinder *finder, bool leadingTag, bool canRewind) {
    *finder = AacStartFinder{};
    finder->phase = kTags;
    finder->leadingTag = leadingTag;
    finder->canRewind = canRewind;
}

AacStartStep AacStartNext(AacStartFinder *f, const AacStartBytes &b, AacStreamStart *out) {
    switch (f->phase) {
        case kTags: {
            uint32_t size = 0;
            const TagStart tag = TagAtStart(b.data, b.len, f->leadingTag, &size);
            if (tag == TagStart::kMore && !b.fileFinal && !b.exhausted) {
                return {kAacStartMore, 0};
            }
            f->leadingTag = false;
            if (tag == TagStart::kFound) {
                return {kAacStartSkipTag, size};
            }
            f->phase = kHead;
            return Head(f, b, out);
        }
        case kHead:
            return Head(f, b, out);
        case kSearch:
            return Search(f, b, out);
        case kDetect:
            if (!HoldsWindow(b, 0)) {
                return {kAacStartMore, 0};
            }
            return Detect(f, b, 0, out);
        default:
            return {kAacStartFail, 0};
    }
}
