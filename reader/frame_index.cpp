/*
 * Maintains two heap tables that double as they fill: file offsets of evenly spaced frames, and
 * access unit sizes. Recording appends an offset when its frame is the next one due, calling
 * MakeRoom on a full table; lookup turns a frame number into a slot by division alone. The tables
 * part ways once they cannot grow: the offsets thin out, while the sizes stop for good. A zeroed
 * struct is the valid empty state for both.
 */
#include "reader/frame_index.h"

#include <cstring>

#include "platform/heap.h"

namespace {

// Makes room for one more entry: a larger table while allowed and available, otherwise a
// doubled stride. Returns false when neither can be had (no table at all).
bool MakeRoom(AacFrameIndex *index) {
    if (index->capacity < kAacIndexMaxEntries) {
        const uint32_t capacity =
            index->capacity == 0 ? kAacIndexFirstEntries : index->capacity * 2;
        auto *grown = static_cast<uint64_t *>(AacRdrHeapAlloc(capacity * sizeof(uint64_t)));
        if (grown != nullptr) {
            if (index->count > 0) {
                std::memcpy(grown, index->offsets, index->count * sizeof(uint64_t));
            }
            AacRdrHeapFree(index->offsets);
            index->offsets = grown;
            index->capacity = capacity;
            return true;
        }
    }
    if (index->capacity == 0) {
        return false;
    }
    // Keep frames 1, 1 + 2 * stride, ...: the even entries.
    const uint32_t kept = (index->count + 1) / 2;
    // Copying forward in place is sound because the source 2 * i lies ahead of the target i.
    // Offsets of frames 1, 2, 3, 4 at stride 1 become those of frames 1, 3 at stride 2.
    for (uint32_t i = 1; i < kept; ++i) {
        index->offsets[i] = index->offsets[2 * i];
    }
    index->count = kept;
    index->stride *= 2;
    return true;
}

}  // namespace

void AacRdrIndexRecord(AacFrameIndex *index, uint32_t frameNum, uint64_t offset) {
    if (index->stride == 0) {
        index->stride = 1;
    }
    // The test repeats after MakeRoom because the stride may have doubled. With 1024 entries at
    // stride 1, frame 1025 is slot 1024; after thinning it is slot 512, again equal to count.
    for (;;) {
        const uint32_t since = frameNum - 1;
        if (frameNum == 0 || since % index->stride != 0 || since / index->stride != index->count) {
            return;  // not the next frame the index keeps
        }
        if (index->count < index->capacity) {
            index->offsets[index->count++] = offset;
            return;
        }
        if (!MakeRoom(index)) {
            return;
        }
    }
}

bool AacRdrIndexLookup(const AacFrameIndex *index, uint32_t frameNum, uint32_t *foundFrame,
                       uint64_t *offset) {
    if (index->count == 0 || frameNum == 0) {
        return false;
    }
    uint32_t i = (frameNum - 1) / index->stride;
    // Past the last entry the answer is the last indexed frame, and the caller covers the rest.
    if (i >= index->count) {
        i = index->count - 1;
    }
    *foundFrame = 1 + i * index->stride;
    *offset = index->offsets[i];
    return true;
}

void AacRdrIndexFree(AacFrameIndex *index) {
    AacRdrHeapFree(index->offsets);
    index->offsets = nullptr;
    index->capacity = 0;
    index->count = 0;
}

bool AacRdrUnitSizesGrow(AacUnitSizes *table) {
    if (table->capacity >= kAacUnitSizesMax) {
        // The flag is lasting: AacRdrUnitSizesNote tests it first, so a refused allocation is not
        // retried for every unit.
        table->full = true;
        return false;
    }
    const uint32_t capacity = table->capacity == 0 ? kAacUnitSizesFirst : table->capacity * 2;
    auto *grown = static_cast<uint16_t *>(AacRdrHeapAlloc(capacity * sizeof(uint16_t)));
    if (grown == nullptr) {
        table->full = true;
        return false;
    }
    if (table->count > 0) {
        std::memcpy(grown, table->sizes, table->count * sizeof(uint16_t));
    }
    AacRdrHeapFree(table->sizes);
    table->sizes = grown;
    table->capacity = capacity;
    return true;
}

void AacRdrUnitSizesFree(AacUnitSizes *table) {
    AacRdrHeapFree(table->sizes);
    *table = AacUnitSizes{nullptr, 0, 0, false};
}
