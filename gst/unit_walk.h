// The walk of a raw or ADIF stream's units by several walkers at once, and the one chain of
// units their tables make together.
//
// Walker 0 walks from the stream's first unit. Each other walker starts at a place of its own
// further on, where it has found bytes that read as a run of units, and walks on from there. A
// unit's size follows from its own bytes alone, so a walker that lands exactly on a unit start
// another walker further on has noted has the same units from there on: it stops and the chain
// goes on in that walker's table (it has joined it). Only a walker the chain from unit 1 reaches
// this way counts; one whose start was no unit start either falls into step with the true units
// within a few units, where the walker behind it joins it, or is never joined.
//
// Each walker's state, table and junction are written by its own thread and published by its
// state (release); the streaming thread and the walkers behind read them after reading the
// state (acquire).
#ifndef AACRDR_GST_UNIT_WALK_H
#define AACRDR_GST_UNIT_WALK_H

#include <atomic>
#include <cstdint>

#include "unit_table.h"

enum WalkerState : int {
    kWalkerSearching = 0,  // looking for its first unit
    kWalkerWalking,        // noting units in its table
    kWalkerJoined,         // stopped where it met a walker further on: see joinedTo
    kWalkerEnded,          // reached the end of the stream
    kWalkerFailed,         // stopped, its table of no use past what was published
};

struct Walker {
    UnitTable table;
    std::atomic<int> state{kWalkerSearching};
    uint64_t searchFrom = 0;  // where it looks for its first unit (walker 0: the first unit)
    uint64_t first = 0;       // the offset of its first unit, once it walks
    uint32_t joinedAt = 0;    // joined: its units 1 .. joinedAt are the chain's
    uint32_t joinedTo = 0;    // the walker it joined, and that one's unit after its last
    uint32_t joinedFrom = 0;
};

constexpr uint32_t kMostWalkers = 8;

class UnitWalk {
  public:
    // A walk over the stream bytes [first, end) by `walkers` walkers (1 .. kMostWalkers):
    // walker 0 from `first`, the others from parts of the bytes on that grow by 7/5 from one
    // walker to the next. The streaming thread, which delivers faster than a walker walks, waits
    // for walker 0 through the first part; a walker further on has had the time the streaming
    // thread took to get to its part, so its part may be longer. Nobody may read the walk during
    // the call.
    void Start(uint32_t walkers, uint64_t first, uint64_t end) {
        Clear();
        walkers_ = walkers < 1 ? 1 : walkers > kMostWalkers ? kMostWalkers : walkers;
        // Part i weighs 7^i x 5^(walkers - 1 - i).
        uint64_t weight[kMostWalkers];
        uint64_t total = 0;
        for (uint32_t i = 0; i < walkers_; ++i) {
            weight[i] = 1;
            for (uint32_t k = 0; k < walkers_ - 1; ++k) {
                weight[i] *= k < i ? 7 : 5;
            }
            total += weight[i];
        }
        const uint64_t len = end > first ? end - first : 0;
        uint64_t before = 0;  // the weight of the parts before part i
        for (uint32_t i = 0; i < walkers_; ++i) {
            at_[i].searchFrom = first + len / total * before + len % total * before / total;
            before += weight[i];
        }
        at_[0].first = first;
        at_[0].table.Start(first, end > first ? end - first : 0);
        at_[0].state.store(kWalkerWalking, std::memory_order_release);
        end_ = end;
    }

    void Clear() {
        for (Walker &w : at_) {
            w.table.Clear();
            w.state.store(kWalkerSearching, std::memory_order_relaxed);
            w.searchFrom = w.first = 0;
            w.joinedAt = w.joinedTo = w.joinedFrom = 0;
        }
        walkers_ = 0;
        end_ = 0;
        ResetCursor();
    }

    uint32_t Walkers() const { return walkers_; }
    Walker &At(uint32_t i) { return at_[i]; }
    const Walker &At(uint32_t i) const { return at_[i]; }
    uint64_t End() const { return end_; }

    // Where unit n of the chain stands (the streaming thread: it keeps a cursor, so units in
    // order cost no search).
    enum class Found { kHeld, kNotYet, kPastEnd, kFailed };
    Found Find(uint32_t n, uint64_t *offset, uint32_t *size) {
        if (n < cursorBase_) {
            ResetCursor();
        }
        for (;;) {
            const Walker &w = at_[cursorWalker_];
            const int state = w.state.load(std::memory_order_acquire);
            const uint32_t last = state == kWalkerJoined ? w.joinedAt : w.table.Count();
            // Walker-local unit of chain unit n.
            const uint64_t local = uint64_t(n) - cursorBase_ + cursorFrom_;
            if (last >= cursorFrom_ && local <= last) {
                const uint32_t unit = uint32_t(local);
                if (unit == nextLocal_ && cursorWalker_ == nextWalker_) {
                    *offset = nextOffset_;
                    *size = w.table.SizeOf(unit);
                } else {
                    w.table.Unit(unit, offset, size);
                }
                nextWalker_ = cursorWalker_;
                nextLocal_ = unit + 1;
                nextOffset_ = *offset + *size;
                return Found::kHeld;
            }
            if (state == kWalkerJoined) {
                cursorBase_ += w.joinedAt - cursorFrom_ + 1;
                cursorFrom_ = w.joinedFrom;
                cursorWalker_ = w.joinedTo;
                continue;
            }
            return state == kWalkerEnded    ? Found::kPastEnd
                   : state == kWalkerFailed ? Found::kFailed
                                            : Found::kNotYet;
        }
    }

    // Once the chain has ended: its units and their bytes. False while it walks, or when a
    // walker on it failed.
    bool Total(uint32_t *count, uint64_t *bytes) const {
        uint32_t i = 0;
        uint64_t base = 0;  // chain units before walker i's unit `from`
        uint32_t from = 1;
        for (;;) {
            const Walker &w = at_[i];
            const int state = w.state.load(std::memory_order_acquire);
            if (state == kWalkerJoined) {
                base += w.joinedAt - from + 1;
                from = w.joinedFrom;
                i = w.joinedTo;
                continue;
            }
            if (state != kWalkerEnded) {
                return false;
            }
            const uint64_t total = base + (uint64_t(w.table.Count()) - from + 1);
            if (total > UINT32_MAX) {
                return false;
            }
            *count = uint32_t(total);
            *bytes = w.first + w.table.Bytes() - at_[0].first;
            return true;
        }
    }

    // A walker behind another (`ahead`) passing that one's units: how many it has passed, and
    // where the next of them starts.
    struct Passing {
        bool seeing = false;
        uint32_t seen = 0;
        uint64_t end = 0;
    };
    enum class Meet {
        kNotThere,  // no unit of `ahead` starts where the unit does: walk it
        kJoin,      // the unit is `ahead`'s unit passing->seen + 1: join it there
        kWait,      // `ahead` has not got that far yet (or is finding its start): ask again
        kPassed,    // `ahead` stopped short of the unit, or failed: look further on
    };
    // Where a unit that starts at `next` stands against walker `ahead`, whose state (read
    // with acquire) is `state`; `passing` carries what was passed from one unit to the next.
    static Meet Check(const Walker &ahead, int state, uint64_t next, Passing *passing) {
        if (state == kWalkerSearching) {
            return next < ahead.searchFrom ? Meet::kNotThere : Meet::kWait;
        }
        if (state == kWalkerFailed) {
            return Meet::kPassed;
        }
        if (!passing->seeing) {
            *passing = Passing{true, 0, ahead.first};
        }
        if (next < ahead.first) {
            return Meet::kNotThere;
        }
        const uint32_t count = ahead.table.Count();
        while (passing->end < next && passing->seen < count) {
            passing->end += ahead.table.SizeOf(passing->seen + 1);
            ++passing->seen;
        }
        if (passing->end > next) {
            return Meet::kNotThere;
        }
        if (passing->end == next && passing->seen < count) {
            return Meet::kJoin;
        }
        return state == kWalkerWalking ? Meet::kWait : Meet::kPassed;
    }

  private:
    void ResetCursor() {
        cursorWalker_ = 0;
        cursorBase_ = 1;
        cursorFrom_ = 1;
        nextWalker_ = 0;
        nextLocal_ = 0;
        nextOffset_ = 0;
    }

    Walker at_[kMostWalkers];
    uint32_t walkers_ = 0;
    uint64_t end_ = 0;
    // The streaming thread's cursor: chain unit cursorBase_ is unit cursorFrom_ of walker
    // cursorWalker_; and the unit after the last one found, with its offset.
    uint32_t cursorWalker_ = 0;
    uint64_t cursorBase_ = 1;
    uint32_t cursorFrom_ = 1;
    uint32_t nextWalker_ = 0;
    uint32_t nextLocal_ = 0;
    uint64_t nextOffset_ = 0;
};

#endif  // AACRDR_GST_UNIT_WALK_H
