// The element's index of the unit starts it has seen in push mode, for seeks in bytes that
// land on a unit start.
//
// Entry i holds the stream offset of unit 1 + i * stride. Units are noted in order, each once,
// from unit 1 on: the index knows every unit up to the furthest one noted. When the table is
// full, every other entry goes and the stride doubles, so the index never holds more than
// kUnitIndexEntries offsets whatever the stream's length.
#ifndef AACRDR_GST_UNIT_INDEX_H
#define AACRDR_GST_UNIT_INDEX_H

#include <cstdint>
#include <vector>

constexpr uint32_t kUnitIndexEntries = 4096;

class UnitIndex {
  public:
    void Clear() {
        offsets_.clear();
        stride_ = 1;
        furthest_ = 0;
        furthestOffset_ = 0;
    }

    // Unit `unit` starts at `offset`. Only the unit after the furthest one noted counts.
    void Note(uint64_t unit, uint64_t offset) {
        if (unit != furthest_ + 1) {
            return;
        }
        furthest_ = unit;
        furthestOffset_ = offset;
        if ((unit - 1) % stride_ != 0) {
            return;
        }
        if (offsets_.size() == kUnitIndexEntries) {
            for (size_t i = 0; 2 * i < offsets_.size(); ++i) {
                offsets_[i] = offsets_[2 * i];
            }
            offsets_.resize(kUnitIndexEntries / 2);
            stride_ *= 2;
            if ((unit - 1) % stride_ != 0) {
                return;
            }
        }
        offsets_.push_back(offset);
    }

    // The furthest unit noted (0: none).
    uint64_t Furthest() const { return furthest_; }

    // The latest unit noted at or before `unit` and its offset; false when none was noted.
    bool Before(uint64_t unit, uint64_t *at, uint64_t *offset) const {
        if (furthest_ == 0 || unit == 0) {
            return false;
        }
        if (unit >= furthest_) {
            *at = furthest_;
            *offset = furthestOffset_;
            return true;
        }
        const uint64_t i = (unit - 1) / stride_;
        *at = 1 + i * stride_;
        *offset = offsets_[size_t(i)];
        return true;
    }

  private:
    std::vector<uint64_t> offsets_;
    uint64_t stride_ = 1;
    uint64_t furthest_ = 0;
    uint64_t furthestOffset_ = 0;
};

#endif  // AACRDR_GST_UNIT_INDEX_H
