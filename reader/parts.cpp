// The format parts of an ADTS stream.
#include "reader/parts.h"

#include <cstring>

#include "platform/heap.h"
#include "reader/reader_state.h"
#include "syntax/adts_header.h"

// Whole seconds and the remainder are scaled apart, since samples * 1000000000 would overflow 64
// bits beyond about 18 billion samples. At 44100 Hz, 45056 samples give 1 s plus 956 * 1000000000
// / 44100, so 1021678004 ns, rounded down. The rate must not be zero.
uint64_t AacSamplesToNs(uint64_t samples, uint32_t rate) {
    constexpr uint64_t kNsPerSecond = 1000000000;
    return samples / rate * kNsPerSecond + samples % rate * kNsPerSecond / rate;
}

// Gives an exact integer start time, possible only when the part's own start is exact and its rate
// divides kAacTickRate evenly. On false, *ticks is left unwritten. frameNum must not precede the
// part's first frame, or the unsigned subtraction wraps.
bool AacRdrFrameTicks(const AacPart &part, uint32_t frameNum, uint64_t *ticks) {
    if (!part.ticked || part.sampleRate == 0 || kAacTickRate % part.sampleRate != 0) {
        return false;
    }
    *ticks = part.startTicks + uint64_t(frameNum - part.firstFrame) * part.samplesPerFrame *
                                   (kAacTickRate / part.sampleRate);
    return true;
}

uint64_t AacTicksTo(uint64_t ticks, uint64_t perSecond) {
    return ticks / kAacTickRate * perSecond + ticks % kAacTickRate * perSecond / kAacTickRate;
}

// Part 0 is implied by the open stream and has no table entry, so part n lives at parts[n - 1].
uint32_t AacRdrPartCount(const AacRdr *reader) {
    return 1 + reader->parts.count;
}

// Binary search over the ascending first frames. With stored parts starting at frames 100 and 300,
// frame 150 tries entry 1 (100, kept), then entry 2 (300, too late), and returns 1. Frames before
// 100 return 0, the implied part.
uint32_t AacRdrPartIndexOf(const AacRdr *reader, uint32_t frameNum) {
    // The last part whose first frame is at or before frameNum.
    uint32_t lo = 0;
    uint32_t hi = reader->parts.count;
    while (lo < hi) {
        // Rounding up keeps mid at 1 or more, so mid - 1 is a valid slot, and makes lo = mid
        // advance when two candidates remain.
        const uint32_t mid = lo + (hi - lo + 1) / 2;
        if (reader->parts.parts[mid - 1].firstFrame <= frameNum) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

AacPart AacRdrPartAt(const AacRdr *reader, uint32_t index) {
    if (index != 0) {
        return reader->parts.parts[index - 1];
    }
    // Built afresh from the stream's start. The times stay zero, and channels and object type stay
    // unset here; AacRdrGetPart fills those from the stream information.
    AacPart first{};
    first.firstFrame = 1;
    first.sampleRate = reader->stream.info.sampleRate;
    first.samplesPerFrame = reader->stream.info.frameLength;
    std::memcpy(first.header, reader->headerCopy, sizeof first.header);
    first.offset = reader->stream.offset;
    first.ticked = true;
    return first;
}

uint32_t AacRdrPartFrames(const AacRdr *reader, uint32_t index) {
    const uint64_t first = AacRdrPartAt(reader, index).firstFrame;
    // parts[index] is the entry of part index + 1, whose first frame ends this one. The last part
    // ends after totalFrames, added in 64 bits because the total can be UINT32_MAX. That total may
    // be an estimate that falls short of the part's start, which gives 0.
    const uint64_t end = index + 1 < AacRdrPartCount(reader)
                             ? reader->parts.parts[index].firstFrame
                             : uint64_t(reader->media.totalFrames) + 1;
    return end > first ? uint32_t(end - first) : 0;
}

// Appends a part that begins with the frame at the window's current position, numbered
// reader->frameNum. Its start time is the previous part's start plus that part's frames, so parts
// must be recorded in stream order.
int32_t AacRdrRecordPart(AacRdr *reader, uint32_t size) {
    AacPartTable &table = reader->parts;
    // A full table still reports success; later frames are then timed as belonging to the last
    // part kept.
    if (table.count == kAacMaxParts) {
        return AACRDR_OK;
    }
    if (table.count == table.capacity) {
        const uint32_t capacity = table.capacity == 0 ? 16 : table.capacity * 2;
        auto *grown = static_cast<AacPart *>(AacRdrHeapAlloc(capacity * sizeof(AacPart)));
        if (grown == nullptr) {
            return AACRDR_ERR_NOMEM;
        }
        if (table.count != 0) {
            std::memcpy(grown, table.parts, table.count * sizeof(AacPart));
        }
        AacRdrHeapFree(table.parts);
        table.parts = grown;
        table.capacity = capacity;
    }
    const AacWindow *w = &reader->window;
    const uint8_t *frame = AacWindowData(w);
    // Index table.count names the latest part: the last stored entry, or the implied part 0 when
    // the table is empty.
    const AacPart before = AacRdrPartAt(reader, table.count);
    const uint64_t samplesBefore =
        uint64_t(reader->frameNum - before.firstFrame) * before.samplesPerFrame;

    AacPart part{};
    part.firstFrame = reader->frameNum;
    std::memcpy(part.header, frame, sizeof part.header);
    part.offset = AacWindowOffset(w);
    // Exactness passes from part to part. Once one part's rate does not divide the tick rate, the
    // parts after it use the sums below, which may carry rounding.
    part.ticked = AacRdrFrameTicks(before, reader->frameNum, &part.startTicks);
    if (part.ticked) {
        part.startNs = AacTicksTo(part.startTicks, 1000000000);
        part.startSeconds = double(part.startTicks) / kAacTickRate;
    } else {
        part.startNs = before.startNs;
        part.startSeconds = before.startSeconds;
        // A part of unknown rate adds no time, which also avoids dividing by zero.
        if (before.sampleRate != 0) {
            part.startNs += AacSamplesToNs(samplesBefore, before.sampleRate);
            part.startSeconds += double(samplesBefore) / double(before.sampleRate);
        }
    }
    // The output rate and frame length as the open finds them for the first frame (implicit
    // SBR shows in the frame's bits), else as the header gives them; the channels and object
    // type as the stream information describes a stream that begins with this frame.
    const uint32_t held = AacWindowStreamBytes(w);
    // The decoder call takes a 16-bit count; without the clamp, 65536 held bytes would become 0.
    uint16_t count = static_cast<uint16_t>(held < UINT16_MAX ? held : UINT16_MAX);
    AacStreamStart start{};
    start.format = AAC_FORMAT_ADTS;
    start.offset = part.offset;
    adts::Header h;
    if (AACDEC_GetSBRFrameInfo(frame, &count, &start.info, AAC_FORMAT_ADTS, nullptr, 0) != 0 ||
        start.info.sampleRate == 0 || start.info.frameLength == 0) {
        // Clears whatever the decoder call may have filled in before the header is tried. If the
        // header cannot be read either, rate and length stay 0, and AacRdrGetFrameStartNs refuses
        // frames of this part.
        start.info = AacStreamInfo{};
        if (adts::ReadHeader(frame, size, &h)) {
            start.info.sampleRate = adts::SamplingRate(h.samplingIndex);
            start.info.frameLength = 1024 * h.rawBlocks;
        }
    }
    part.sampleRate = start.info.sampleRate;
    part.samplesPerFrame = start.info.frameLength;
    auto *head = static_cast<uint8_t *>(AacRdrHeapAlloc(AACRDR_MAX_SAMPLE_SIZE));
    if (head == nullptr) {
        return AACRDR_ERR_NOMEM;
    }
    std::memcpy(head, frame, held < AACRDR_MAX_SAMPLE_SIZE ? held : AACRDR_MAX_SAMPLE_SIZE);
    AacRdrStreamDetails details;
    AacRdrDescribeStream(&start, head, &details);
    AacRdrHeapFree(head);
    part.channels = details.info.channels;
    part.objectType = details.info.objectType;
    // The count rises only now, so running out of memory earlier leaves no half-filled part
    // visible.
    table.parts[table.count++] = part;
    return AACRDR_OK;
}

// Gives the parser the opening header of the part that holds frameNum, so that moving across a
// format change does not leave it with another part's header.
void AacRdrEnterPartOf(AacRdr *reader, uint32_t frameNum) {
    if (reader->parser.format != AAC_FORMAT_ADTS) {
        return;
    }
    const uint32_t index = AacRdrPartIndexOf(reader, frameNum);
    if (index == 0) {
        std::memcpy(reader->parser.syncHeader, reader->headerCopy,
                    sizeof reader->parser.syncHeader);
    } else {
        std::memcpy(reader->parser.syncHeader, reader->parts.parts[index - 1].header, 4);
    }
}

void AacRdrPartsFree(AacPartTable *table) {
    AacRdrHeapFree(table->parts);
    table->parts = nullptr;
    table->count = 0;
    table->capacity = 0;
}

extern "C" AACRDR_API int32_t AacRdrGetPartCount(const AacRdr *handle, uint32_t *count) {
    if (handle == nullptr || count == nullptr) {
        return AACRDR_ERR_FAIL;
    }
    *count = AacRdrPartCount(handle);
    return AACRDR_OK;
}

extern "C" AACRDR_API int32_t AacRdrGetPart(const AacRdr *handle, uint32_t index, AacRdrPart *out) {
    // The caller sets structSize beforehand; it must at least cover that field itself.
    if (handle == nullptr || out == nullptr || out->structSize < sizeof(uint32_t) ||
        index >= AacRdrPartCount(handle)) {
        return AACRDR_ERR_FAIL;
    }
    const AacPart part = AacRdrPartAt(handle, index);
    AacRdrPart full{};
    full.structSize = out->structSize;
    full.firstFrame = part.firstFrame;
    full.frameCount = AacRdrPartFrames(handle, index);
    full.sampleRate = part.sampleRate;
    full.samplesPerFrame = part.samplesPerFrame;
    full.fileOffset = part.offset;
    full.startNs = part.startNs;
    if (handle->stream.format == AAC_FORMAT_ADTS) {
        const uint8_t *h = part.header;
        // The three-bit channel configuration straddles two header bytes: the low bit of byte 2 is
        // its top bit, and the high two bits of byte 3 follow. Low bit 1 with byte 3 at 0x80 gives
        // 4 + 2 = 6.
        full.channelConfig = uint32_t((h[2] & 0x01) << 2 | h[3] >> 6);
    }
    if (index == 0) {
        AacRdrStreamInfo info;
        if (AacRdrGetStreamInfo(handle, &info) == AACRDR_OK) {
            full.channels = info.channels;
            full.objectType = info.objectType;
        }
    } else {
        full.channels = part.channels;
        full.objectType = part.objectType;
    }
    // A caller with a shorter struct gets just the leading fields that fit; with a longer one, the
    // bytes past ours are left untouched.
    const uint32_t fits = out->structSize < sizeof full ? out->structSize : uint32_t(sizeof full);
    std::memcpy(out, &full, fits);
    return AACRDR_OK;
}

// Frame numbers past the end are not refused: they are timed by extending the last part.
extern "C" AACRDR_API int32_t AacRdrGetFrameStartNs(const AacRdr *handle, uint32_t frameNum,
                                                    uint64_t *ns) {
    if (handle == nullptr || ns == nullptr || frameNum == 0) {
        return AACRDR_ERR_FAIL;
    }
    const AacPart part = AacRdrPartAt(handle, AacRdrPartIndexOf(handle, frameNum));
    if (part.sampleRate == 0 || part.samplesPerFrame == 0) {
        return AACRDR_ERR_FAIL;
    }
    uint64_t ticks = 0;
    // Ticks are preferred because they are converted once, from an exact count, instead of adding
    // two separately rounded times.
    if (AacRdrFrameTicks(part, frameNum, &ticks)) {
        *ns = AacTicksTo(ticks, 1000000000);
    } else {
        *ns = part.startNs +
              AacSamplesToNs(uint64_t(frameNum - part.firstFrame) * part.samplesPerFrame,
                             part.sampleRate);
    }
    return AACRDR_OK;
}
