// The ADTS frame rules.
#include "reader/adts_sync.h"

#include "syntax/adts_header.h"

namespace {

enum Verdict { kNo, kYes, kUndecided };

// The header at `q`, when one starts there that can hold a frame: of the format of `fixed` (null:
// any ADTS header) with a frame length that covers the header. kUndecided when the view ends inside
// it.
Verdict HeaderAt(const AdtsView &v, uint64_t q, const uint8_t *fixed, uint32_t *frameLen) {
    if (q + adts::kHeaderBytes > v.len) {
        return v.final ? kNo : kUndecided;
    }
    const uint8_t *p = v.bytes + q;
    if (fixed != nullptr ? !AdtsSameFormat(p, fixed) : !adts::IsSync(p)) {
        return kNo;
    }
    const uint32_t headerBytes = adts::HeaderBytes(p);
    if (q + headerBytes > v.len) {
        return v.final ? kNo : kUndecided;  // its CRC word lies past the view
    }
    adts::Header h;
    if (!adts::ReadHeader(p, headerBytes, &h)) {
        return kNo;
    }
    *frameLen = h.frameLength;
    return kYes;
}

// Whether `successors` headers of the format of `fixed` follow the frame of `frameLen` bytes
// at `q`, one after the other; the chain may also end exactly at the end of the stream.
Verdict Confirmed(const AdtsView &v, uint64_t q, uint32_t frameLen, const uint8_t *fixed,
                  uint32_t successors) {
    uint64_t at = q + frameLen;
    for (uint32_t i = 0; i < successors; ++i) {
        if (at == v.len && v.final) {
            return kYes;
        }
        if (at + 4 > v.len) {
            return v.final ? kNo : kUndecided;
        }
        if (!AdtsSameFormat(v.bytes + at, fixed)) {
            return kNo;
        }
        if (i + 1 == successors) {
            return kYes;
        }
        uint32_t next = 0;
        const Verdict h = HeaderAt(v, at, fixed, &next);
        if (h != kYes) {
            return h;
        }
        at += next;
    }
    return kYes;
}

// Headers of its own format that confirm a header of another format than the part's: where the
// previous frame ended, and anywhere else.
constexpr uint32_t kNewPartAtFrameEnd = 1;
constexpr uint32_t kNewPartElsewhere = 2;

// Whether a frame starts at `q`: a header confirmed by `successors` of the format of `sync`
// (null: of its own format), or, of another format than `sync`, by `otherSuccessors` of its
// own. `*other` says which.
Verdict StartsAt(const AdtsView &v, uint32_t q, const uint8_t *sync, uint32_t successors,
                 uint32_t otherSuccessors, uint32_t *frameLen, bool *other) {
    const Verdict h = HeaderAt(v, q, nullptr, frameLen);
    if (h != kYes) {
        return h;
    }
    const uint8_t *p = v.bytes + q;
    *other = sync != nullptr && !AdtsSameFormat(p, sync);
    return *other ? Confirmed(v, q, *frameLen, p, otherSuccessors)
                  : Confirmed(v, q, *frameLen, sync != nullptr ? sync : p, successors);
}

// The first confirmed header at or after `from`.
AdtsFindResult Search(const AdtsView &v, uint32_t from, const uint8_t *sync, uint32_t successors,
                      uint32_t otherSuccessors, AdtsFind *out) {
    uint32_t q = from;
    for (; q + adts::kHeaderBytes <= v.len; ++q) {
        uint32_t frameLen = 0;
        bool other = false;
        const Verdict c = StartsAt(v, q, sync, successors, otherSuccessors, &frameLen, &other);
        if (c == kYes) {
            out->skip = q;
            out->size = frameLen;
            out->newFormat = other;
            return kAdtsFrame;
        }
        if (c == kUndecided) {
            out->skip = q;
            return kAdtsMore;
        }
    }
    if (v.final) {
        out->skip = v.len;
        return kAdtsNone;
    }
    out->skip = q;  // the positions from here on were not examined
    return kAdtsMore;
}

}  // namespace

AdtsFindResult AdtsFindFrame(const AdtsView &v, const uint8_t *sync, AdtsFind *out) {
    out->newFormat = false;
    uint32_t from = 0;
    uint32_t frameLen = 0;
    const Verdict h = v.synced ? HeaderAt(v, 0, nullptr, &frameLen) : kNo;
    if (h == kUndecided) {
        out->skip = 0;
        return kAdtsMore;
    }
    if (h == kYes && !AdtsSameFormat(v.bytes, sync)) {
        // Another format where the previous frame ended: a new part, when its own format
        // follows.
        from = 1;
        const Verdict c = Confirmed(v, 0, frameLen, v.bytes, kNewPartAtFrameEnd);
        if (c == kYes) {
            out->skip = 0;
            out->size = frameLen;
            out->newFormat = true;
            return kAdtsFrame;
        }
        if (c == kUndecided) {
            out->skip = 0;
            return kAdtsMore;
        }
    } else if (h == kYes) {
        from = 1;
        // The common case: the next header follows at the frame length.
        if (uint64_t(frameLen) + 4 <= v.len) {
            if (AdtsSameFormat(v.bytes + frameLen, sync)) {
                out->skip = 0;
                out->size = frameLen;
                return kAdtsFrame;
            }
        } else if (!v.final) {
            out->skip = 0;
            return kAdtsMore;
        } else if (frameLen == v.len) {
            out->skip = 0;
            out->size = frameLen;  // the last frame, ending where the stream data end
            return kAdtsFrame;
        }
        if (frameLen <= v.len) {
            // Trusted by its own length, unless a confirmed header inside it shows it cut short.
            for (uint32_t q = 1; q < frameLen; ++q) {
                uint32_t innerLen = 0;
                bool other = false;
                const Verdict ic = StartsAt(v, q, sync, 1, kNewPartElsewhere, &innerLen, &other);
                if (ic == kYes) {
                    out->skip = q;
                    out->size = innerLen;
                    out->newFormat = other;
                    return kAdtsFrame;
                }
                if (ic == kUndecided) {
                    out->skip = 0;
                    return kAdtsMore;
                }
            }
            out->skip = 0;
            out->size = frameLen;
            return kAdtsFrame;
        }
        // Cut off by the end of the stream data: not a frame; search on past its header.
    }
    return Search(v, from, sync, 1, kNewPartElsewhere, out);
}

AdtsFindResult AdtsFindStreamStart(const AdtsView &v, uint32_t successors, AdtsFind *out) {
    return Search(v, 0, nullptr, successors, successors, out);
}
