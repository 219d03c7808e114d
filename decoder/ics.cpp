#include "ics.h"

#include "huffman.h"

namespace aacdec {
namespace {

constexpr uint32_t kMaxLtpLongSfb = 40;

// ltp_data of one channel, for a long window (ics_info reads predictor data only then).
void SkipLtpData(BitReader &br, const IcsInfo &info) {
    br.Skip(11 + 3);  // ltp_lag, ltp_coef
    const uint32_t bands = info.maxSfb < kMaxLtpLongSfb ? info.maxSfb : kMaxLtpLongSfb;
    br.Skip(bands);  // ltp_long_used
}

// Whether a section just read ends the section data: the data ran out before its end `pos`
// (the reader is then failed), its codebook is the reserved one, or it runs past max_sfb. The
// reader then stands at `pos`, where a bounded read would have stopped.
inline bool SectionEndsTheRead(BitReader &br, uint32_t pos, uint32_t endBits, uint32_t cb,
                               uint32_t end, uint32_t maxSfb) {
    if (pos > endBits || cb == kReservedHcb || end > maxSfb) {
        br.AdvanceTo(pos);  // fails the reader when past the end
        return true;
    }
    return false;
}

// Section data through a BitWindow, refilled only when the fields to read next may not all
// be held (about every sixth section of a long window), with a check of the position against
// the end after each section, where a bounded read would have failed the reader.
bool ReadSectionData(BitReader &br, ChannelStream *cs) {
    const IcsInfo &info = cs->info;
    const bool shortWindows = info.windowSequence == kEightShortSequence;
    const uint32_t lenBits = shortWindows ? 3 : 5;
    const uint32_t escape = (1u << lenBits) - 1;
    const uint32_t endBits = br.position() + br.bitsLeft();
    BitWindow win(br, br.position());
    uint32_t held = 0;  // bits the window is sure to hold, counted down from a refill
    for (uint32_t g = 0; g < info.numWindowGroups; ++g) {
        uint32_t k = 0;
        uint32_t count = 0;
        while (k < info.maxSfb) {
            if (held < 4 + lenBits) {
                win.Refill();
                held = BitWindow::kRefilledBits;
            }
            const uint32_t cb = uint32_t(win.bits() >> 60);
            win.Consume(4);
            held -= 4;
            uint32_t end = k;
            uint32_t incr;
            do {
                if (held < lenBits) {
                    win.Refill();
                    held = BitWindow::kRefilledBits;
                }
                incr = uint32_t(win.bits() >> (64 - lenBits));
                win.Consume(lenBits);
                held -= lenBits;
                end += incr;
            } while (incr == escape && end <= info.maxSfb);
            if (SectionEndsTheRead(br, win.position(), endBits, cb, end, info.maxSfb)) {
                return false;
            }
            if (end > k) {  // an empty section codes nothing; keeping none bounds the count
                cs->sections[g][count++] = {uint8_t(cb), uint8_t(k), uint8_t(end)};
                k = end;
            }
        }
        cs->sectionCount[g] = uint8_t(count);
    }
    br.AdvanceTo(win.position());
    return true;
}

// Counts a channel stream's sections into its StreamRuns as they are read: every section writes
// a spectral run, kept only when its codebook has spectral data (1 to 11) and it has bands, so
// there is no branch on the codebook, which the stream decides; the scale-factor codewords are
// counted up to the first noise band, whose energy splits them, and after it.
class SectionRunCounter {
  public:
    explicit SectionRunCounter(StreamRuns *out) : out_(out), run_(out->runs + 1) {
        out->noiseSplit = false;
    }

    void Add(uint32_t cb, uint32_t bands, uint32_t lines) {
        *run_ = {uint16_t(lines >> (cb < 5 ? 2 : 1)), uint8_t(cb)};
        run_ += uint32_t(cb - 1u < 11u) & uint32_t(bands != 0);
        if (cb == kNoiseHcb && firstNoise_ && bands != 0) {
            firstNoise_ = false;
            out_->noiseSplit = true;
            out_->scaleFactors = pending_;
            pending_ = bands - 1;
        } else {
            pending_ += cb != kZeroHcb ? bands : 0u;
        }
    }

    void Finish() {
        if (out_->noiseSplit) {
            out_->afterNoise = pending_;
        } else {
            out_->scaleFactors = pending_;
        }
        out_->runCount = uint32_t(run_ - (out_->runs + 1));
    }

  private:
    StreamRuns *out_;
    SpectralRun *run_;
    uint32_t pending_ = 0;  // scale-factor codewords since the last split
    bool firstNoise_ = true;
};

// ReadSectionData's reads and checks, with each section counted into `out` (StreamRuns) as it
// is read (SectionRunCounter). Any window sequence.
bool ReadSectionRunsAnyWindow(BitReader &br, const IcsInfo &info, StreamRuns *out) {
    const bool shortWindows = info.windowSequence == kEightShortSequence;
    const uint32_t lenBits = shortWindows ? 3 : 5;
    const uint32_t escape = (1u << lenBits) - 1;
    const uint32_t endBits = br.position() + br.bitsLeft();
    const uint16_t *offsets = info.swb->offsets;
    BitWindow win(br, br.position());
    SectionRunCounter counter(out);
    for (uint32_t g = 0; g < info.numWindowGroups; ++g) {
        const uint32_t groupLength = info.windowGroupLength[g];
        uint32_t k = 0;
        while (k < info.maxSfb) {
            win.Refill();  // a refill a section holds its codebook and its first length
            const uint32_t cb = uint32_t(win.bits() >> 60);
            win.Consume(4);
            uint32_t end = k;
            uint32_t incr = uint32_t(win.bits() >> (64 - lenBits));
            win.Consume(lenBits);
            end += incr;
            while (incr == escape && end <= info.maxSfb) {
                win.Refill();
                incr = uint32_t(win.bits() >> (64 - lenBits));
                win.Consume(lenBits);
                end += incr;
            }
            if (SectionEndsTheRead(br, win.position(), endBits, cb, end, info.maxSfb)) {
                return false;
            }
            // An empty section codes nothing (its bands are none).
            counter.Add(cb, end - k, groupLength * uint32_t(offsets[end] - offsets[k]));
            k = end;
        }
    }
    counter.Finish();
    br.AdvanceTo(win.position());
    return true;
}

// ReadSectionRunsAnyWindow for a long window, whose section lengths are 5-bit fields: a length
// of 31 continues in a second field, and a third would begin past 62 bands, more than a long
// window's max_sfb reaches. So a section is its codebook and one or two length fields, at most
// 14 bits, read without a loop, and four sections come from one load of the reader's window;
// the end of the data, a reserved codebook and a section past max_sfb are one check, as each
// of them ends the read at the same position.
bool ReadLongSectionRuns(BitReader &br, const IcsInfo &info, StreamRuns *out) {
    constexpr uint32_t kEscape = 31;
    constexpr uint32_t kLongestSection = 4 + 5 + 5;
    constexpr uint32_t kSectionsAWindow = 4;  // 4 x 14 bits: what one window surely holds
    static_assert(kSectionsAWindow * kLongestSection <= 57, "BitReader::WindowAt holds them");
    const uint32_t maxSfb = info.maxSfb;
    const uint32_t groupLength = info.windowGroupLength[0];
    const uint32_t endBits = br.position() + br.bitsLeft();
    const uint16_t *offsets = info.swb->offsets;
    SectionRunCounter counter(out);
    uint32_t k = 0;
    uint32_t lineStart = offsets[0];
    uint32_t pos = br.position();
    while (k < maxSfb) {
        uint64_t bits = br.WindowAt(pos);
        for (uint32_t i = 0; i < kSectionsAWindow && k < maxSfb; ++i) {
            const uint32_t cb = uint32_t(bits >> 60);
            const uint32_t incr = uint32_t(bits >> 55) & kEscape;
            const uint32_t more = uint32_t(bits >> 50) & kEscape;
            const bool escaped = incr == kEscape && k + kEscape <= maxSfb;
            const uint32_t end = k + incr + (escaped ? more : 0u);
            const uint32_t taken = escaped ? 14u : 9u;
            bits <<= taken;
            pos += taken;
            if (SectionEndsTheRead(br, pos, endBits, cb, end, maxSfb)) {
                return false;
            }
            const uint32_t lineEnd = offsets[end];
            counter.Add(cb, end - k, groupLength * (lineEnd - lineStart));
            lineStart = lineEnd;
            k = end;
        }
    }
    counter.Finish();
    br.AdvanceTo(pos);
    return true;
}

bool ReadSectionRuns(BitReader &br, const IcsInfo &info, StreamRuns *out) {
    if (info.windowSequence != kEightShortSequence && info.maxSfb < 62) {
        return ReadLongSectionRuns(br, info, out);
    }
    return ReadSectionRunsAnyWindow(br, info, out);
}

bool SkipEscape(BitWindow &win) {
    return SkipEscapeSequence(win);
}

// Three run steps without a branch: `first` is the entry the window's first bits index (looked
// up before the window was refilled), `bits` the refilled window, and the steps' codeword
// count and bits taken are returned, with the window shifted past them. The entries are summed
// whole: the bits of three stay below 64, so the sum's low six bits are the bits taken and the
// rest the codewords. An entry of 0 takes nothing, so once a step meets a codeword the run
// table cannot take, every later step meets it again; the last entry is returned in `last`
// and is 0 exactly then.
struct RunGroup {
    uint32_t codewords;
    uint32_t bits;
    uint32_t last;
    uint64_t window;
};
template <uint32_t kRunBits>
inline RunGroup ThreeRuns(const uint8_t *runs, uint32_t first, uint64_t bits) {
    static_assert(3 * kRunBits < 64, "the bits of three entries sum within six bits");
    bits <<= HuffRunBits(first);
    const uint32_t second = runs[bits >> (64 - kRunBits)];
    bits <<= HuffRunBits(second);
    const uint32_t last = runs[bits >> (64 - kRunBits)];
    bits <<= HuffRunBits(last);
    const uint32_t sum = first + second + last;
    return {HuffRunCount(sum), HuffRunBits(sum), last, bits};
}

// Skips `count` codewords of `book`, with their sign bits and, in codebook 11 (`kEscapes`),
// their escape sequences. While at least three full runs are left to count, groups of three
// run-table steps each skip every whole codeword the next runBits bits hold, without a branch
// a step or a check of the count; a codeword the run table cannot take (long, or with
// escapes) stops a group and is read on its own. Single steps finish the count: a whole run
// where the count takes all of it, otherwise one codeword read on its own.
//
// The window holds at least one run-table index of stream bits whenever a step begins (a
// refill leaves 56, a group takes at most 3 x 14), so each step's first lookup is made before
// the window is topped up, and the chain of lookups never waits on the refill. The window
// reads zeros past the end, so the loop never stops for the end: the caller hands the final
// position to BitReader::AdvanceTo, which fails the reader when it lies past the end. What
// stopped the loop early, if anything, is returned.
template <bool kEscapes, uint32_t kRunBits>
SkipResult SkipCodewords(BitWindow &cursor, const HuffBook &book, uint32_t count) {
    static_assert(kLongestSkip <= BitWindow::kRefilledBits, "one refill holds any codeword");
    static_assert(3 * kRunBits + kRunBits <= BitWindow::kRefilledBits,
                  "a group leaves the next step's first lookup in the window");
    const uint8_t *runs = book.runs;
    constexpr uint32_t runShift = 64 - kRunBits;
    const uint32_t groupRuns = 3 * book.runMaxCount;  // the most codewords a group can take
    BitWindow win = cursor;                           // a local copy stays in registers
    win.Refill();
    uint32_t left = count;
    // The codewords surely left, known before the last step's loads: the choice between a group
    // and a single step is made from it, so that it does not wait on the step before.
    int32_t sure = int32_t(count);
    while (left > 0) {
        const uint32_t first = runs[win.bits() >> runShift];
        win.Refill();
        if (sure >= int32_t(groupRuns)) {
            sure = int32_t(left - groupRuns);
            const RunGroup g = ThreeRuns<kRunBits>(runs, first, win.bits());
            win.Took(g.window, g.bits);
            left -= g.codewords;
            if (g.last != 0 || left == 0) {
                continue;
            }
            win.Refill();  // then the codeword that stopped the group, on its own
        } else {
            sure = int32_t(left) - int32_t(book.runMaxCount);
            const uint32_t n = HuffRunCount(first);
            if (n != 0 && n <= left) {
                win.Consume(HuffRunBits(first));
                left -= n;
                continue;
            }
        }
        const uint32_t e = HuffLookup(book, win.bits());
        if (e == 0) {
            cursor = win;
            return kNoCodeword;
        }
        win.Consume(HuffSkipBits(e));
        --left;
        if (kEscapes && (e & kHuffEscapeMask) != 0) {
            if ((HuffEscapeY(e) && !SkipEscape(win)) || (HuffEscapeZ(e) && !SkipEscape(win))) {
                cursor = win;
                return kEscapeTooLong;
            }
        }
    }
    cursor = win;
    return kSkipped;
}

// SkipCodewords with the run-table width of `book` as a constant, so that the steps shift by
// an immediate: an instance for each width the tables use.
template <bool kEscapes>
SkipResult SkipCodewords(BitWindow &cursor, const HuffBook &book, uint32_t count) {
    return book.runBits == kHuffRunWidths[1]
               ? SkipCodewords<kEscapes, kHuffRunWidths[1]>(cursor, book, count)
               : SkipCodewords<kEscapes, kHuffRunWidths[0]>(cursor, book, count);
}

// Scale factors: one codeword a band of every section that has any, all from the
// scale-factor codebook, so the bands of all window groups are skipped as one count, split
// only at the first noise band, whose energy is a 9-bit PCM value. The reader's position is
// brought up to date, and a run past the end noticed, at the end.
bool ReadScaleFactorData(BitReader &br, const ChannelStream &cs) {
    bool firstNoise = true;
    uint32_t pending = 0;  // codewords not yet skipped
    BitWindow win(br, br.position());
    for (uint32_t g = 0; g < cs.info.numWindowGroups; ++g) {
        for (uint32_t i = 0; i < cs.sectionCount[g]; ++i) {
            const Section &sec = cs.sections[g][i];
            const uint32_t bands = sec.cb == kZeroHcb ? 0u : uint32_t(sec.end - sec.start);
            if (sec.cb == kNoiseHcb && firstNoise) {
                firstNoise = false;
                if (SkipCodewords<false>(win, kScalefactorBook, pending) != kSkipped) {
                    br.Fail();
                    return false;
                }
                win.Refill();
                win.Consume(9);  // the first noise energy
                pending = bands - 1;
                continue;
            }
            pending += bands;
        }
    }
    if (SkipCodewords<false>(win, kScalefactorBook, pending) != kSkipped) {
        br.Fail();
        return false;
    }
    br.AdvanceTo(win.position());
    return !br.failed();
}

void SkipPulseData(BitReader &br) {
    const uint32_t pulses = br.Read(2) + 1;  // number_pulse
    br.Skip(6 + pulses * (5 + 4));           // pulse_start_sfb, pulse_offset and pulse_amp
}

void SkipTnsData(BitReader &br, const IcsInfo &info) {
    const bool shortWindows = info.windowSequence == kEightShortSequence;
    const uint32_t windows = shortWindows ? 8 : 1;
    for (uint32_t w = 0; w < windows; ++w) {
        const uint32_t filters = br.Read(shortWindows ? 1 : 2);
        if (filters == 0) {
            continue;
        }
        const uint32_t coefRes = br.Read(1);
        for (uint32_t f = 0; f < filters; ++f) {
            br.Skip(shortWindows ? 4 : 6);  // length
            const uint32_t order = br.Read(shortWindows ? 3 : 5);
            if (order == 0) {
                continue;
            }
            br.Skip(1);  // direction
            const uint32_t coefCompress = br.Read(1);
            br.Skip(order * (3 + coefRes - coefCompress));
        }
    }
}

void SkipGainControlData(BitReader &br, const IcsInfo &info) {
    // aloccode widths per window of each window sequence; 0 ends the list.
    static constexpr uint8_t kAlocBits[4][9] = {
        {5, 0},                       // ONLY_LONG_SEQUENCE
        {4, 2, 0},                    // LONG_START_SEQUENCE
        {2, 2, 2, 2, 2, 2, 2, 2, 0},  // EIGHT_SHORT_SEQUENCE
        {4, 5, 0},                    // LONG_STOP_SEQUENCE
    };
    const uint32_t maxBand = br.Read(2);
    const uint8_t *aloc = kAlocBits[info.windowSequence];
    for (uint32_t bd = 0; bd < maxBand; ++bd) {
        for (uint32_t wd = 0; aloc[wd] != 0; ++wd) {
            const uint32_t adjustments = br.Read(3);
            br.Skip(adjustments * (4u + aloc[wd]));  // alevcode, aloccode
        }
    }
}

// Spectral data, a section at a time: codewords never straddle bands (every band's width is a
// multiple of four lines), so a section is one count of codewords.
bool ReadSpectralData(BitReader &br, const ChannelStream &cs) {
    const IcsInfo &info = cs.info;
    const uint16_t *offsets = info.swb->offsets;
    BitWindow win(br, br.position());
    for (uint32_t g = 0; g < info.numWindowGroups; ++g) {
        const uint32_t groupLength = info.windowGroupLength[g];
        for (uint32_t i = 0; i < cs.sectionCount[g]; ++i) {
            const Section &sec = cs.sections[g][i];
            const uint32_t cb = sec.cb;
            if (cb == kZeroHcb || cb > 11) {
                continue;
            }
            const uint32_t lines = groupLength * uint32_t(offsets[sec.end] - offsets[sec.start]);
            const uint32_t codewords = cb < 5 ? lines / 4 : lines / 2;
            const SkipResult r = cb == 11 ? SkipCodewords<true>(win, kSpectralBook[cb], codewords)
                                          : SkipCodewords<false>(win, kSpectralBook[cb], codewords);
            if (r == kNoCodeword) {
                br.Fail();
                return false;
            }
            if (r == kEscapeTooLong) {
                // The bits that broke the escape are stream bits, so this does not fail the
                // reader unless it ran past the end before them.
                br.AdvanceTo(win.position());
                return false;
            }
        }
    }
    br.AdvanceTo(win.position());
    return !br.failed();
}

// The reference walk: the same syntax read a field and a codeword at a time through the
// bounded reader, with no window, no run tables and no counts merged across sections.

bool ReadSectionDataPlain(BitReader &br, ChannelStream *cs) {
    const IcsInfo &info = cs->info;
    const uint32_t lenBits = info.windowSequence == kEightShortSequence ? 3 : 5;
    const uint32_t escape = (1u << lenBits) - 1;
    for (uint32_t g = 0; g < info.numWindowGroups; ++g) {
        uint32_t k = 0;
        uint32_t count = 0;
        while (k < info.maxSfb) {
            const uint32_t cb = br.Read(4);  // sect_cb
            uint32_t end = k;
            uint32_t incr;
            do {
                incr = br.Read(lenBits);  // sect_len_incr
                end += incr;
            } while (incr == escape && end <= info.maxSfb);
            if (br.failed() || cb == kReservedHcb || end > info.maxSfb) {
                return false;
            }
            if (end > k) {
                cs->sections[g][count++] = {uint8_t(cb), uint8_t(k), uint8_t(end)};
                k = end;
            }
        }
        cs->sectionCount[g] = uint8_t(count);
    }
    return true;
}

bool ReadScaleFactorDataPlain(BitReader &br, const ChannelStream &cs) {
    bool firstNoise = true;
    for (uint32_t g = 0; g < cs.info.numWindowGroups; ++g) {
        for (uint32_t i = 0; i < cs.sectionCount[g]; ++i) {
            const Section &sec = cs.sections[g][i];
            if (sec.cb == kZeroHcb) {
                continue;
            }
            for (uint32_t sfb = sec.start; sfb < sec.end; ++sfb) {
                if (sec.cb == kNoiseHcb && firstNoise) {
                    firstNoise = false;
                    br.Skip(9);  // the first noise energy
                } else {
                    HuffDecode(br, kScalefactorBook);
                }
                if (br.failed()) {
                    return false;
                }
            }
        }
    }
    return true;
}

// An escape sequence of codebook 11; false when its prefix is over the limit or the reader ran out.
bool SkipEscapePlain(BitReader &br) {
    uint32_t ones = 0;
    while (br.ReadBit()) {
        if (++ones > kMaxEscapePrefix) {
            return false;
        }
    }
    br.Skip(ones + 4);
    return !br.failed();
}

bool ReadSpectralDataPlain(BitReader &br, const ChannelStream &cs) {
    const IcsInfo &info = cs.info;
    for (uint32_t g = 0; g < info.numWindowGroups; ++g) {
        for (uint32_t i = 0; i < cs.sectionCount[g]; ++i) {
            const Section &sec = cs.sections[g][i];
            if (sec.cb == kZeroHcb || sec.cb > 11) {
                continue;
            }
            const HuffBook &book = kSpectralBook[sec.cb];
            const uint32_t dim = sec.cb < 5 ? 4 : 2;
            for (uint32_t w = 0; w < info.windowGroupLength[g]; ++w) {
                for (uint32_t sfb = sec.start; sfb < sec.end; ++sfb) {
                    const uint32_t width = info.swb->offsets[sfb + 1] - info.swb->offsets[sfb];
                    for (uint32_t line = 0; line < width; line += dim) {
                        const uint32_t e = HuffDecode(br, book);
                        br.Skip(HuffSignBits(e));
                        if (br.failed() || (HuffEscapeY(e) && !SkipEscapePlain(br)) ||
                            (HuffEscapeZ(e) && !SkipEscapePlain(br))) {
                            return false;
                        }
                    }
                }
            }
        }
    }
    return true;
}

}  // namespace

bool ReadIcsInfo(BitReader &br, const CoreConfig &cfg, bool commonWindow, IcsInfo *info) {
    const bool reserved = br.ReadBit();  // ics_reserved_bit
    info->windowSequence = br.Read(2);
    br.Skip(1);  // window_shape
    const bool longFrames = cfg.frameLength != 960;
    if (info->windowSequence == kEightShortSequence) {
        info->swb = &kSwbOffset[longFrames ? kSwbShort128 : kSwbShort120][cfg.tableIndex];
        info->maxSfb = br.Read(4);
        const uint32_t grouping = br.Read(7);  // scale_factor_grouping
        info->numWindowGroups = 1;
        info->windowGroupLength[0] = 1;
        for (uint32_t bit = 0; bit < 7; ++bit) {
            if (grouping & (0x40u >> bit)) {
                ++info->windowGroupLength[info->numWindowGroups - 1];
            } else {
                info->windowGroupLength[info->numWindowGroups++] = 1;
            }
        }
    } else {
        info->swb = &kSwbOffset[longFrames ? kSwbLong1024 : kSwbLong960][cfg.tableIndex];
        info->maxSfb = br.Read(6);
        info->numWindowGroups = 1;
        info->windowGroupLength[0] = 1;
        if (br.ReadBit()) {  // predictor_data_present
            if (cfg.objectType == kAotMain) {
                if (br.ReadBit()) {  // predictor_reset
                    br.Skip(5);      // predictor_reset_group_number
                }
                const uint32_t limit = kPredSfbMax[cfg.tableIndex];
                br.Skip(info->maxSfb < limit ? info->maxSfb : limit);  // prediction_used
            } else if (cfg.objectType == kAotLtp) {
                if (br.ReadBit()) {  // ltp_data_present
                    SkipLtpData(br, *info);
                }
                if (commonWindow && br.ReadBit()) {  // the second channel's
                    SkipLtpData(br, *info);
                }
            } else {
                return false;
            }
        }
    }
    return !br.failed() && !reserved && info->maxSfb <= info->swb->numSwb;
}

bool ReadChannelStreamHead(BitReader &br, const CoreConfig &cfg, bool commonWindow,
                           ChannelStream *cs) {
    br.Skip(8);  // global_gain
    if (!commonWindow && !ReadIcsInfo(br, cfg, false, &cs->info)) {
        return false;
    }
    return ReadSectionData(br, cs);
}

bool ReadChannelStreamRuns(BitReader &br, const CoreConfig &cfg, bool commonWindow, IcsInfo *info,
                           StreamRuns *runs) {
    br.Skip(8);  // global_gain
    if (!commonWindow && !ReadIcsInfo(br, cfg, false, info)) {
        return false;
    }
    return ReadSectionRuns(br, *info, runs);
}

bool ReadChannelStreamSideData(BitReader &br, const CoreConfig &cfg, const IcsInfo &info) {
    if (br.ReadBit()) {  // pulse_data_present
        if (info.windowSequence == kEightShortSequence) {
            return false;
        }
        SkipPulseData(br);
    }
    if (br.ReadBit()) {  // tns_data_present
        SkipTnsData(br, info);
    }
    if (br.ReadBit()) {  // gain_control_data_present
        if (cfg.objectType != kAotSsr) {
            return false;
        }
        SkipGainControlData(br, info);
    }
    return true;
}

SkipResult SkipCodewordRun(BitWindow &win, const HuffBook &book, uint32_t count, bool escapes) {
    return escapes ? SkipCodewords<true>(win, book, count) : SkipCodewords<false>(win, book, count);
}

bool ReadChannelStream(BitReader &br, const CoreConfig &cfg, bool commonWindow, ChannelStream *cs,
                       Walk walk) {
    if (walk == Walk::kFast) {
        return ReadChannelStreamHead(br, cfg, commonWindow, cs) && ReadScaleFactorData(br, *cs) &&
               ReadChannelStreamSideData(br, cfg, cs->info) && ReadSpectralData(br, *cs);
    }
    br.Skip(8);  // global_gain
    if (!commonWindow && !ReadIcsInfo(br, cfg, false, &cs->info)) {
        return false;
    }
    return ReadSectionDataPlain(br, cs) && ReadScaleFactorDataPlain(br, *cs) &&
           ReadChannelStreamSideData(br, cfg, cs->info) && ReadSpectralDataPlain(br, *cs);
}

}  // namespace aacdec
