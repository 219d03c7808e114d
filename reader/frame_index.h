// A sparse index of frame offsets, gathered as the reader takes frames, so that sequential
// positioning can start from the nearest known frame instead of from frame 1.
//
// Entry i holds the file offset of frame 1 + i * stride. The stride starts at 1 and doubles
// (dropping every other entry) whenever the table is full at its largest size, so the index
// never holds more than kAacIndexMaxEntries offsets (256 KiB) whatever the stream's length; the
// table itself grows by doubling from kAacIndexFirstEntries, so short streams cost little. An
// allocation that fails only makes the index coarser; it never fails a read.
#ifndef AACRDR_READER_FRAME_INDEX_H
#define AACRDR_READER_FRAME_INDEX_H

#include <cstdint>

constexpr uint32_t kAacIndexFirstEntries = 1024;
constexpr uint32_t kAacIndexMaxEntries = 32768;

struct AacFrameIndex {
    uint64_t *offsets;  // heap block of `capacity` entries, or null
    uint32_t capacity;
    uint32_t count;   // entries filled: frames 1, 1 + stride, ... 1 + (count - 1) * stride
    uint32_t stride;  // 0 until the first frame is recorded
};

// Notes that frame `frameNum` starts at file offset `offset`. Frames are recorded in order of
// first visit; one that is not the next multiple of the stride is ignored.
void AacRdrIndexRecord(AacFrameIndex *index, uint32_t frameNum, uint64_t offset);

// The same, with the common cases decided inline: a frame the index does not keep, and an
// entry that fits the table.
inline void AacRdrIndexNote(AacFrameIndex *index, uint32_t frameNum, uint64_t offset) {
    if (index->stride != 0 && index->count < index->capacity) {
        if (frameNum - 1 == index->count * index->stride) {
            index->offsets[index->count++] = offset;
        }
        return;
    }
    AacRdrIndexRecord(index, frameNum, offset);
}
// The nearest indexed frame at or before `frameNum`: true with its number and offset, false
// when the index holds none.
bool AacRdrIndexLookup(const AacFrameIndex *index, uint32_t frameNum, uint32_t *foundFrame,
                       uint64_t *offset);
void AacRdrIndexFree(AacFrameIndex *index);

// The sizes of raw and ADIF access units, kept as the reader meets them so that they are sized
// once: entry i holds the size of unit 1 + i. Only units taken in order from unit 1 are kept
// (each from a known unit start, where the last one ended), so an entry is never a guess. The
// table grows by doubling from kAacUnitSizesFirst entries and never holds more than
// kAacUnitSizesMax (2 MiB of uint16 sizes: about 6 hours of 1024-sample units at 48 kHz);
// units past it, or past a growth the heap refused, are sized as they would be without the
// table. An allocation that fails never fails a read.
constexpr uint32_t kAacUnitSizesFirst = 4096;
constexpr uint32_t kAacUnitSizesMax = 1u << 20;

struct AacUnitSizes {
    uint16_t *sizes;  // heap block of `capacity` entries, or null
    uint32_t capacity;
    uint32_t count;  // units 1 .. count are kept
    bool full;       // the table stopped growing: no unit past `count` is kept
};

// Grows the table for one more entry; false when it cannot (then it stays as it is, full).
bool AacRdrUnitSizesGrow(AacUnitSizes *table);

// Notes that unit `unitNum` is `size` bytes long; only the unit after the last kept one is kept.
inline void AacRdrUnitSizesNote(AacUnitSizes *table, uint32_t unitNum, uint32_t size) {
    if (unitNum != table->count + 1 || size > UINT16_MAX || table->full) {
        return;
    }
    if (table->count == table->capacity && !AacRdrUnitSizesGrow(table)) {
        return;
    }
    table->sizes[table->count++] = uint16_t(size);
}

// The kept size of unit `unitNum`, or 0 when it is not kept.
inline uint32_t AacRdrUnitSizeOf(const AacUnitSizes *table, uint32_t unitNum) {
    return unitNum - 1 < table->count ? table->sizes[unitNum - 1] : 0;
}

void AacRdrUnitSizesFree(AacUnitSizes *table);

#endif  // AACRDR_READER_FRAME_INDEX_H
