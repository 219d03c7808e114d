#include "ics.h"

#include "huffman.h"

namespace aacdec {
namespace {

constexpr uint32_t kMaxLtpLongSfb = 40;
constexpr uint32_t kMaxEscapePrefix = 8;

// ltp_data of one channel, for a long window (ics_info reads predictor data only then).
void SkipLtpData(BitReader &br, const IcsInfo &info) {
    br.Skip(11 + 3);  // ltp_lag, ltp_coef
    const uint32_t bands = info.maxSfb < kMaxLtpLongSfb ? info.maxSfb : kMaxLtpLongSfb;
    br.Skip(bands);  // ltp_long_used
}

bool ReadSectionData(BitReader &br, ChannelStream *cs) {
    const IcsInfo &info = cs->info;
    const bool shortWindows = info.windowSequence == kEightShortSequence;
    const uint32_t lenBits = shortWindows ? 3 : 5;
    const uint32_t escape = (1u << lenBits) - 1;
    for (uint32_t g = 0; g < info.numWindowGroups; ++g) {
        uint32_t k = 0;
        uint32_t count = 0;
        while (k < info.maxSfb) {
            const uint32_t cb = br.Read(4);
            uint32_t end = k;
            uint32_t incr;
            do {
                incr = br.Read(lenBits);
                end += incr;
            } while (incr == escape && end <= info.maxSfb);
            if (br.failed() || cb == kReservedHcb || end > info.maxSfb) {
                return false;
            }
            if (end > k) {  // an empty section codes nothing; keeping none bounds the count
                cs->sections[g][count++] = {uint8_t(cb), uint8_t(k), uint8_t(end)};
                k = end;
            }
        }
        cs->sectionCount[g] = uint8_t(count);
    }
    return true;
}

enum SkipResult { kSkipped, kNoCodeword, kEscapeTooLong };

// Skips the escape sequence of codebook 11: N one bits, a zero, then an (N + 4)-bit word.
// False when N is over the limit, with the one bits that broke it consumed.
bool SkipEscape(BitWindow &win) {
    win.Refill();
    const uint64_t inverted = ~win.bits();
    const uint32_t ones = inverted == 0 ? 64u : uint32_t(__builtin_clzll(inverted));
    if (ones > kMaxEscapePrefix) {
        win.Consume(kMaxEscapePrefix + 1);
        return false;
    }
    win.Consume(2 * ones + 1 + 4);
    return true;
}

// Skips `count` codewords of `book`, with their sign bits and, in codebook 11 (`kEscapes`),
// their escape sequences. A lookup in the run table skips every whole codeword the next
// runBits bits hold at once; a codeword the run table cannot take (long, or with escapes) is
// read on its own. The window reads zeros past the end, so the loop never stops for the end:
// the caller hands the final position to BitReader::AdvanceTo, which fails the reader when it
// lies past the end. What stopped the loop early, if anything, is returned.
template <bool kEscapes>
SkipResult SkipCodewords(BitWindow &cursor, const HuffBook &book, uint32_t count) {
    static_assert(kLongestSkip <= BitWindow::kRefilledBits, "one refill holds any codeword");
    const uint16_t *runs = book.runs;
    const uint32_t runShift = 64 - book.runBits;
    BitWindow win = cursor;  // a local copy stays in registers
    SkipResult result = kSkipped;
    uint32_t left = count;
    while (left > 0) {
        win.Refill();
        const uint32_t run = runs[win.bits() >> runShift];
        const uint32_t n = HuffRunCount(run);
        if (n - 1 < left) {  // 1 <= n <= left
            win.Consume(HuffRunBits(run));
            left -= n;
            continue;
        }
        const uint32_t e = HuffLookup(book, win.bits());
        if (e == 0) {
            result = kNoCodeword;
            break;
        }
        win.Consume(HuffSkipBits(e));
        --left;
        if (kEscapes && (e & kHuffEscapeMask) != 0) {
            if ((HuffEscapeY(e) && !SkipEscape(win)) || (HuffEscapeZ(e) && !SkipEscape(win))) {
                result = kEscapeTooLong;
                break;
            }
        }
    }
    cursor = win;
    return result;
}

// Scale factors, a section at a time: one codeword a band, but for the first noise band's
// 9-bit energy. The reader's position is brought up to date, and a run past the end noticed,
// at the end.
bool ReadScaleFactorData(BitReader &br, const ChannelStream &cs) {
    bool firstNoise = true;
    BitWindow win(br, br.position());
    for (uint32_t g = 0; g < cs.info.numWindowGroups; ++g) {
        for (uint32_t i = 0; i < cs.sectionCount[g]; ++i) {
            const Section &sec = cs.sections[g][i];
            if (sec.cb == kZeroHcb) {
                continue;
            }
            uint32_t bands = sec.end - sec.start;
            if (sec.cb == kNoiseHcb && firstNoise) {
                firstNoise = false;
                win.Refill();
                win.Consume(9);  // the first noise energy, as a PCM value
                --bands;
            }
            if (SkipCodewords<false>(win, kScalefactorBook, bands) != kSkipped) {
                br.Fail();
                return false;
            }
        }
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

bool ReadChannelStream(BitReader &br, const CoreConfig &cfg, bool commonWindow, ChannelStream *cs) {
    br.Skip(8);  // global_gain
    if (!commonWindow && !ReadIcsInfo(br, cfg, false, &cs->info)) {
        return false;
    }
    if (!ReadSectionData(br, cs) || !ReadScaleFactorData(br, *cs)) {
        return false;
    }
    if (br.ReadBit()) {  // pulse_data_present
        if (cs->info.windowSequence == kEightShortSequence) {
            return false;
        }
        SkipPulseData(br);
    }
    if (br.ReadBit()) {  // tns_data_present
        SkipTnsData(br, cs->info);
    }
    if (br.ReadBit()) {  // gain_control_data_present
        if (cfg.objectType != kAotSsr) {
            return false;
        }
        SkipGainControlData(br, cs->info);
    }
    return ReadSpectralData(br, *cs);
}

}  // namespace aacdec
