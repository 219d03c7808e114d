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

#endif  // AACRDR_READER_FRAME_INDEX_H
