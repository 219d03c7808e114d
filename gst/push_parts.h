// The format parts of a pushed stream (files of different formats joined end to end), as far
// as its units were counted from the stream's first one: where each part starts, at what
// time, its timing arithmetic, and the caps its frames go out with. A unit's time and the
// unit that holds a time follow from it exactly within the parts met; past the last unit
// counted, the last part's arithmetic goes on (the best guess until the bytes are read).
//
// The first part is entered when the stream is set up (unit 1 at time 0), each later one at
// the first unit of the new format, in order; a part starts where the one before it ends, so
// its time is that part's arithmetic at its first unit.
#ifndef AACRDR_GST_PUSH_PARTS_H
#define AACRDR_GST_PUSH_PARTS_H

#include <gst/gst.h>

#include <vector>

struct PushPart {
    guint64 firstUnit;
    GstClockTime start;
    guint32 rate, samplesPerFrame;
    GstCaps *caps;       // what its frames go out with
    gboolean stripAdts;  // its ADTS frames go out as raw access units
};

class PushParts {
  public:
    PushParts() = default;
    PushParts(const PushParts &) = delete;
    PushParts &operator=(const PushParts &) = delete;
    ~PushParts() { Clear(); }

    void Clear() {
        for (PushPart &p : parts_) {
            gst_caps_unref(p.caps);
        }
        parts_.clear();
        counted_ = 0;
    }

    bool Empty() const { return parts_.empty(); }
    size_t Count() const { return parts_.size(); }
    const PushPart &operator[](size_t i) const { return parts_[i]; }

    // Units 1 .. Counted() were counted from the stream's first one: their parts are known.
    guint64 Counted() const { return counted_; }
    void NoteCounted(guint64 unit) {
        if (unit == counted_ + 1) {
            counted_ = unit;
        }
    }

    // Enters a part starting at `firstUnit` (1 for the first; after the last one entered,
    // else nothing is entered), taking a reference to `caps`. False when nothing was entered.
    bool Enter(guint64 firstUnit, guint32 rate, guint32 samplesPerFrame, GstCaps *caps,
               gboolean stripAdts) {
        if (rate == 0 || samplesPerFrame == 0 ||
            (parts_.empty() ? firstUnit != 1 : firstUnit <= parts_.back().firstUnit)) {
            return false;
        }
        const GstClockTime start = parts_.empty() ? 0 : TimeOf(firstUnit);
        parts_.push_back(
            PushPart{firstUnit, start, rate, samplesPerFrame, gst_caps_ref(caps), stripAdts});
        return true;
    }

    // The part that holds unit `unit` (>= 1); the table must not be empty.
    size_t PartOf(guint64 unit) const {
        size_t i = parts_.size() - 1;
        while (i > 0 && parts_[i].firstUnit > unit) {
            --i;
        }
        return i;
    }

    // The last unit of part `i`; G_MAXUINT64 for the last part met.
    guint64 LastUnitOf(size_t i) const {
        return i + 1 < parts_.size() ? parts_[i + 1].firstUnit - 1 : G_MAXUINT64;
    }

    // The start of unit `unit` (>= 1).
    GstClockTime TimeOf(guint64 unit) const {
        const PushPart &p = parts_[PartOf(unit)];
        return p.start + gst_util_uint64_scale(guint64(unit - p.firstUnit) * p.samplesPerFrame,
                                               GST_SECOND, p.rate);
    }

    // The unit that holds time `t`: the last one that starts at or before it.
    guint64 UnitAt(GstClockTime t) const {
        size_t i = parts_.size() - 1;
        while (i > 0 && parts_[i].start > t) {
            --i;
        }
        const PushPart &p = parts_[i];
        guint64 n = p.firstUnit + gst_util_uint64_scale(t - p.start, p.rate,
                                                        guint64(p.samplesPerFrame) * GST_SECOND);
        while (n > p.firstUnit && TimeOf(n) > t) {
            --n;  // the scale's rounding
        }
        while (TimeOf(n + 1) <= t && (i + 1 == parts_.size() || n + 1 < parts_[i + 1].firstUnit)) {
            ++n;
        }
        return n;
    }

  private:
    std::vector<PushPart> parts_;
    guint64 counted_ = 0;
};

#endif
