#include "ics.h"

#include "huffman.h"

namespace aacdec {
namespace {

constexpr uint32_t kMaxLtpLongSfb = 40;
constexpr uint32_t kMaxEscapePrefix = 8;
// The bits of a BitReader window that are always stream bits or zero fill.
constexpr uint32_t kWindowBits = 57;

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
            for (; k < end; ++k) {
                cs->sfbCb[g][k] = static_cast<uint8_t>(cb);
            }
        }
    }
    return true;
}

// Scale factors are read through a window like the spectral data (see SkipCodewords); the
// reader's position is brought up to date, and a run past the end noticed, at the end.
bool ReadScaleFactorData(BitReader &br, const ChannelStream &cs) {
    bool firstNoise = true;
    uint32_t pos = br.position();
    uint64_t window = br.WindowAt(pos);
    uint32_t held = kWindowBits;
    for (uint32_t g = 0; g < cs.info.numWindowGroups; ++g) {
        for (uint32_t sfb = 0; sfb < cs.info.maxSfb; ++sfb) {
            const uint32_t cb = cs.sfbCb[g][sfb];
            if (cb == kZeroHcb) {
                continue;
            }
            if (held < kLongestSkip) {
                window = br.WindowAt(pos);
                held = kWindowBits;
            }
            uint32_t bits = 9;  // the first noise energy, as a PCM value
            if (cb == kNoiseHcb && firstNoise) {
                firstNoise = false;
            } else {
                const uint32_t e = HuffLookup(kScalefactorBook, window);
                if (e == 0) {
                    br.Fail();
                    return false;
                }
                bits = HuffLength(e);
            }
            pos += bits;
            window <<= bits;
            held -= bits;
        }
    }
    br.AdvanceTo(pos);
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

// Skips the escape sequence of codebook 11 at *pos: N one bits, a zero, then an (N + 4)-bit
// word. False when N is over the limit; *pos then lies just past the one bits that broke it.
bool SkipEscapeAt(const BitReader &br, uint32_t *pos) {
    const uint64_t inverted = ~br.WindowAt(*pos);
    const uint32_t ones = inverted == 0 ? 64u : uint32_t(__builtin_clzll(inverted));
    if (ones > kMaxEscapePrefix) {
        *pos += kMaxEscapePrefix + 1;
        return false;
    }
    *pos += 2 * ones + 1 + 4;
    return true;
}

enum SkipResult { kSkipped, kNoCodeword, kEscapeTooLong };

// Skips `count` codewords of `book`, with their sign bits and, in codebook 11 (`kEscapes`),
// their escape sequences, from bit *pos on. Codewords are looked up in a 64-bit window that is
// reloaded only when fewer than kLongestSkip of its stream bits are left; bits past the end
// read as zero, so the loop never stops for the end: the caller hands the final position to
// AdvanceTo, which fails the reader when it lies past the end. What stopped the loop early,
// if anything, is returned, with *pos where it stopped.
template <bool kEscapes>
SkipResult SkipCodewords(const BitReader &br, const HuffBook &book, uint32_t count, uint32_t *pos) {
    uint32_t at = *pos;
    uint64_t window = br.WindowAt(at);
    uint32_t held = kWindowBits;
    for (uint32_t i = 0; i < count; ++i) {
        if (held < kLongestSkip) {
            window = br.WindowAt(at);
            held = kWindowBits;
        }
        const uint32_t e = HuffLookup(book, window);
        if (e == 0) {
            *pos = at;
            return kNoCodeword;
        }
        const uint32_t bits = HuffSkipBits(e);
        at += bits;
        window <<= bits;
        held -= bits;
        if (kEscapes && (e & kHuffEscapeMask) != 0) {
            if ((HuffEscapeY(e) && !SkipEscapeAt(br, &at)) ||
                (HuffEscapeZ(e) && !SkipEscapeAt(br, &at))) {
                *pos = at;
                return kEscapeTooLong;
            }
            held = 0;  // reload at the new position
        }
    }
    *pos = at;
    return kSkipped;
}

// Spectral data, a run of bands with the same codebook at a time: codewords never straddle
// bands (every band's width is a multiple of four lines), so a run is one count of codewords.
bool ReadSpectralData(BitReader &br, const ChannelStream &cs) {
    const IcsInfo &info = cs.info;
    const uint16_t *offsets = info.swb->offsets;
    for (uint32_t g = 0; g < info.numWindowGroups; ++g) {
        const uint32_t groupLength = info.windowGroupLength[g];
        const uint8_t *bandCb = cs.sfbCb[g];
        uint32_t sfb = 0;
        while (sfb < info.maxSfb) {
            const uint32_t cb = bandCb[sfb];
            uint32_t end = sfb + 1;
            while (end < info.maxSfb && bandCb[end] == cb) {
                ++end;
            }
            if (cb != kZeroHcb && cb <= 11) {
                const uint32_t lines = groupLength * uint32_t(offsets[end] - offsets[sfb]);
                const uint32_t codewords = cb < 5 ? lines / 4 : lines / 2;
                uint32_t pos = br.position();
                const SkipResult r =
                    cb == 11 ? SkipCodewords<true>(br, kSpectralBook[cb], codewords, &pos)
                             : SkipCodewords<false>(br, kSpectralBook[cb], codewords, &pos);
                if (r == kNoCodeword) {
                    br.Fail();
                    return false;
                }
                // Past the end fails the reader; an escape too long does not, as the bits
                // that broke it are all stream bits.
                br.AdvanceTo(pos);
                if (r != kSkipped || br.failed()) {
                    return false;
                }
            }
            sfb = end;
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
