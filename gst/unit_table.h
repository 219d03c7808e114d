// The sizes of the raw and ADIF units the counting thread has found, in order from the first
// unit the table holds, for the streaming thread to deliver by while the count goes on.
//
// One thread appends (the counting thread), another reads (the streaming thread): a unit is
// published once its size is written, by the count of units held, which only grows (Start
// and Clear are for when nobody reads). Sizes take two bytes each, in blocks that never move
// once written; the offset of every kStep-th unit is kept beside them, so that any unit's
// offset is found by adding fewer than kStep sizes.
#ifndef AACRDR_GST_UNIT_TABLE_H
#define AACRDR_GST_UNIT_TABLE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class UnitTable {
  public:
    static constexpr uint32_t kBlockUnits = 1u << 16;
    static constexpr uint32_t kStep = 1u << 10;

    // Empties the table for a stream whose unit 1 starts at `first` and whose bytes, all
    // units together, are at most `bytes` (a unit is at least one byte long).
    void Start(uint64_t first, uint64_t bytes) {
        Clear();
        first_ = first;
        next_ = first;
        blocks_.resize(size_t(bytes / kBlockUnits + 1));
    }

    void Clear() {
        count_.store(0, std::memory_order_relaxed);
        blocks_.clear();
        blocks_.shrink_to_fit();
        first_ = next_ = 0;
    }

    // Units held: 1 .. Count(). Read by the streaming thread.
    uint32_t Count() const { return count_.load(std::memory_order_acquire); }

    // Appends the next unit (the counting thread). False, appending nothing, when the table
    // cannot hold it: a size past two bytes, or more units than the bytes allowed for.
    bool Append(uint32_t size) {
        const uint32_t i = count_.load(std::memory_order_relaxed);
        const uint32_t b = i / kBlockUnits;
        if (size > UINT16_MAX || b >= blocks_.size() || i == UINT32_MAX) {
            return false;
        }
        Block *block = blocks_[b].get();
        if (block == nullptr) {
            blocks_[b].reset(new Block);
            block = blocks_[b].get();
        }
        const uint32_t k = i % kBlockUnits;
        if (k % kStep == 0) {
            block->offsets[k / kStep] = next_;
        }
        block->sizes[k] = uint16_t(size);
        next_ += size;
        count_.store(i + 1, std::memory_order_release);
        return true;
    }

    // The bytes of the units appended (the counting thread).
    uint64_t Bytes() const { return next_ - first_; }

    // The offset and size of unit `unit`, 1 <= unit <= Count().
    void Unit(uint32_t unit, uint64_t *offset, uint32_t *size) const {
        const uint32_t i = unit - 1;
        const Block &block = *blocks_[i / kBlockUnits];
        const uint32_t k = i % kBlockUnits;
        uint64_t at = block.offsets[k / kStep];
        for (uint32_t j = k - k % kStep; j < k; ++j) {
            at += block.sizes[j];
        }
        *offset = at;
        *size = block.sizes[k];
    }

    // The size of unit `unit`, 1 <= unit <= Count().
    uint32_t SizeOf(uint32_t unit) const {
        const uint32_t i = unit - 1;
        return blocks_[i / kBlockUnits]->sizes[i % kBlockUnits];
    }

  private:
    struct Block {
        uint64_t offsets[kBlockUnits / kStep];
        uint16_t sizes[kBlockUnits];
    };
    // Sized at Start and never resized while the table is in use: a block's pointer is written
    // before the count that publishes its first unit.
    std::vector<std::unique_ptr<Block>> blocks_;
    std::atomic<uint32_t> count_{0};
    uint64_t first_ = 0;
    uint64_t next_ = 0;  // the offset of the unit after the last one appended
};

#endif  // AACRDR_GST_UNIT_TABLE_H
