// Access units built bit by bit, for the syntax the encoder fixtures never use (pulse data,
// coupling channels, data streams, LTP, SSR gain control, long section escapes, ...) and for
// the ways a unit can break the syntax.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "aacdec.h"
#include "band_tables.h"
#include "raw_data_block.h"
#include "table_data.h"
#include "test_bits.h"

using namespace aacdec;

namespace {

using Bytes = std::vector<uint8_t>;

// The same values steer the writer, which takes band widths from them, and the parser, through
// InfoFor. A case whose two sides disagreed would test nothing.
struct Core {
    uint32_t objectType = 2;
    uint32_t samplingIndex = 4;  // 44.1 kHz
    uint32_t frameLength = 1024;
};

// One run of bands with the same codebook. The length is the plain number of bands; WriteIcs
// splits it into escape steps where needed.
struct Section {
    uint32_t cb;
    uint32_t length;
};

// One individual_channel_stream and, unless `shared`, its ics_info.
struct Ics {
    // Value 2 means eight short windows and changes most field widths; the other values are
    // written as long windows with one group.
    uint32_t windowSequence = 0;
    uint32_t maxSfb = 0;
    uint32_t grouping = 0;                       // scale_factor_grouping, short windows
    // Needs one list for each group that `grouping` gives, so eight lists when it is 0 in short
    // windows. WriteIcs does not check the band total against maxSfb.
    std::vector<std::vector<Section>> groups;    // sections per window group
    std::function<void(BitPacker &)> predictor;  // predictor data after the flag; none if empty
    bool pulse = false;
    bool tns = false;
    bool gainControl = false;
    uint32_t escapePrefix = 0;         // codebook 11: the first codeword escapes y with this prefix
    bool badEscape = false;            // ... or with a prefix that is too long
    uint32_t *badEscapeEnd = nullptr;  // set to the bit just past that prefix's ninth one bit
    bool reservedBit = false;
};

// The codebook index whose values are all zero.
uint32_t ZeroIndex(uint32_t cb) {
    // Books 1, 2, 5 and 6 hold signed values, so zero sits in the middle: 27 + 9 + 3 + 1 = 40 for
    // four values of -1..1, and 4 * 9 + 4 = 40 for two of -4..4. The others hold magnitudes and
    // begin with zero.
    return (cb == 1 || cb == 2 || cb == 5 || cb == 6) ? 40 : 0;
}

// Called by WriteIcs for a channel with its own window, or directly by a case for a common window,
// where it comes once before both channels.
void WriteIcsInfo(BitPacker &w, const Ics &s) {
    w.Put(s.reservedBit, 1).Put(s.windowSequence, 2).Put(1, 1);
    if (s.windowSequence == 2) {
        w.Put(s.maxSfb, 4).Put(s.grouping, 7);
    } else {
        // The flag is set when a predictor writer is given, even if that writer then puts just a
        // single 0 bit.
        w.Put(s.maxSfb, 6).Put(bool(s.predictor), 1);
        if (s.predictor) {
            s.predictor(w);
        }
    }
}

// Writes the fields in stream order. With `shared` set the ics_info must already be in the stream,
// but `s` still has to carry the same window values, since group lengths and field widths are
// worked out from them here.
void WriteIcs(BitPacker &w, const Core &core, const Ics &s, bool shared) {
    w.Put(120, 8);  // global_gain
    if (!shared) {
        WriteIcsInfo(w, s);
    }
    const bool shortWin = s.windowSequence == 2;
    std::vector<uint32_t> groupLength;
    if (shortWin) {
        groupLength.push_back(1);
        // The first window always opens a group; each bit from the top then joins the next window
        // to it (1) or starts a new group (0). 0x7F gives one group of eight, 0 gives eight groups
        // of one.
        for (int bit = 6; bit >= 0; --bit) {
            if (s.grouping & (1u << bit)) {
                ++groupLength.back();
            } else {
                groupLength.push_back(1);
            }
        }
    } else {
        groupLength.push_back(1);
    }
    // section_data
    std::vector<std::vector<uint32_t>> bandCb(groupLength.size());
    const uint32_t lenBits = shortWin ? 3 : 5;
    const uint32_t esc = (1u << lenBits) - 1;
    for (size_t g = 0; g < groupLength.size(); ++g) {
        for (const Section &sec : s.groups.at(g)) {
            w.Put(sec.cb, 4);
            uint32_t left = sec.length;
            // A length equal to the escape value still needs a closing field, so the test is >=.
            // In long windows 36 becomes 31, 5; in short windows 7 becomes 7, 0 and 14 becomes 7,
            // 7, 0.
            while (left >= esc) {
                w.Put(esc, lenBits);
                left -= esc;
            }
            w.Put(left, lenBits);
            // Spreads the section over its bands, so that the scale factor and spectral loops
            // below can go band by band.
            bandCb[g].insert(bandCb[g].end(), sec.length, sec.cb);
        }
    }
    // scale_factor_data: difference 0 ("0") for most bands, +1 for intensity ones
    bool firstNoise = true;
    for (auto &bands : bandCb) {
        for (uint32_t cb : bands) {
            if (cb == 0) {
                continue;
            }
            // Only the first noise band of the channel has a raw 9-bit start value. The flag lives
            // outside the group loop because later groups carry on with coded differences.
            if (cb == 13 && firstNoise) {
                w.Put(0x155, 9);
                firstNoise = false;
            } else {
                w.Code(Codeword(0, cb >= 14 ? 61 : 60));
            }
        }
    }
    w.Put(s.pulse, 1);
    if (s.pulse) {
        // The count is stored less one, so 3 announces the four pulses of the loop, starting at
        // band 2. Short windows are not excluded here, as one of the broken units needs exactly
        // that.
        w.Put(3, 2).Put(2, 6);
        for (int i = 0; i < 4; ++i) {
            w.Put(i * 3, 5).Put(i + 1, 4);
        }
    }
    w.Put(s.tns, 1);
    if (s.tns && !shortWin) {
        w.Put(2, 2).Put(1, 1);  // two filters, 4-bit coefficients
        // Compression drops one bit from each 4-bit coefficient, so order 3 takes 3 * 3 = 9 bits.
        w.Put(20, 6).Put(3, 5).Put(1, 1).Put(1, 1).Put(0x1A5, 9);  // order 3, compressed: 3 bits
        // A filter of order 0 ends after its order field: no direction, compression flag or
        // coefficients follow.
        w.Put(10, 6).Put(0, 5);                                    // order 0
    } else if (s.tns) {
        for (int win = 0; win < 8; ++win) {
            // Each short window has its own one-bit filter count, and only window 3 has a filter.
            // Its order of 2 with 3-bit coefficients gives the 6 bits at the end.
            w.Put(win == 3, 1);
            if (win == 3) {
                w.Put(0, 1).Put(9, 4).Put(2, 3).Put(0, 1).Put(0, 1).Put(0x2D, 6);
            }
        }
    }
    w.Put(s.gainControl, 1);
    if (s.gainControl) {
        // max_band 3; LONG_START has two windows with 4- and 2-bit aloccode
        static const std::vector<std::vector<uint32_t>> aloc = {
            {5}, {4, 2}, {2, 2, 2, 2, 2, 2, 2, 2}, {4, 5}};
        w.Put(3, 2);
        for (int bd = 0; bd < 3; ++bd) {
            // The inner list has one entry per window of the sequence, each the width of its
            // location codes. For sequence 0 the whole block is 2 + 3 * (3 + 2 * (4 + 5)) = 65
            // bits.
            for (uint32_t bits : aloc[s.windowSequence]) {
                w.Put(2, 3);
                for (int ad = 0; ad < 2; ++ad) {
                    w.Put(7, 4).Put(1, bits);
                }
            }
        }
    }
    // spectral_data (bands with a spectral codebook must exist in the band table)
    const SwbOffsetTable &swb =
        kSwbOffset[shortWin ? (core.frameLength == 960 ? kSwbShort120 : kSwbShort128)
                            : (core.frameLength == 960 ? kSwbLong960 : kSwbLong1024)]
                  [core.samplingIndex];
    bool escapeWritten = false;
    for (size_t g = 0; g < groupLength.size(); ++g) {
        for (uint32_t sfb = 0; sfb < bandCb[g].size(); ++sfb) {
            const uint32_t cb = bandCb[g][sfb];
            // Must come before the offsets are read: the units with too large a max_sfb use
            // codebook 0 to keep this loop from indexing past the band table.
            if (cb == 0 || cb > 11) {
                continue;
            }
            // A band's lines from all windows of a group are coded together. A 4-line band in a
            // group of three windows has 12 lines: three codewords of a four-value book or six of
            // a pair book.
            const uint32_t lines = groupLength[g] * (swb.offsets[sfb + 1] - swb.offsets[sfb]);
            for (uint32_t i = 0; i < lines / (cb < 5 ? 4 : 2); ++i) {
                if (cb == 11 && !escapeWritten && (s.escapePrefix > 0 || s.badEscape)) {
                    escapeWritten = true;
                    // Index 272 is the pair (16, 0) in a book with 17 values per axis. The zero
                    // has no sign bit, so a single sign bit follows, and then the escape for y.
                    w.Code(Codeword(11, 16 * 17 + 0)).Put(1, 1);  // y = -16 (escape), z = 0
                    const uint32_t prefix = s.badEscape ? 9 : s.escapePrefix;
                    for (uint32_t k = 0; k < prefix; ++k) {
                        w.Put(1, 1);
                    }
                    if (s.badEscape && s.badEscapeEnd != nullptr) {
                        *s.badEscapeEnd = w.bits();
                    }
                    // A prefix of N ones and a 0 is followed by N + 4 bits, read as 2^(N+4) plus
                    // the word: prefix 3 gives 128 + 5 = 133. A bad prefix gets its tail too, so
                    // the bits do not stop right behind it.
                    w.Put(0, 1).Put(0x5, prefix + 4);
                    continue;
                }
                // All-zero values need no sign bits, so the codeword is complete by itself.
                w.Code(Codeword(cb, ZeroIndex(cb)));
            }
        }
    }
}

// LTP data for a long window of `maxSfb` bands.
void LtpData(BitPacker &w, uint32_t maxSfb) {
    // Starts with the LTP presence bit, which is separate from the predictor flag that
    // WriteIcsInfo has already written.
    w.Put(1, 1).Put(1234, 11).Put(5, 3);
    // At most 40 bands have a flag, so with 44 bands the block is 1 + 11 + 3 + 40 = 55 bits.
    for (uint32_t i = 0; i < std::min(maxSfb, 40u); ++i) {
        w.Put(i & 1, 1);
    }
}

struct UnitCase {
    const char *name;
    Core core;
    std::function<void(BitPacker &, const Core &)> elements;  // everything before END
};

// Adds the END element and zero bits up to a byte boundary. Fewer than eight bits are padding, so
// the last byte always holds at least one bit the parser needs.
Bytes BuildUnit(const UnitCase &c) {
    BitPacker w;
    c.elements(w, c.core);
    w.Put(7, 3).Align();
    return w.bytes();
}

// Both frame lengths and both table indices are set to the core's own, so the stream is plain AAC
// whose output frame is as long as its core frame.
AacStreamInfo InfoFor(const Core &core) {
    AacStreamInfo info = {};
    info.objectType = core.objectType;
    info.bandTableIndex = core.samplingIndex;
    info.samplingIndex = core.samplingIndex;
    info.coreFrameLength = core.frameLength;
    info.frameLength = core.frameLength;
    return info;
}

// `size` carries the readable byte count in and the size found out; the result is 0 on success.
// `count` is passed apart from the vector so that a case can offer fewer bytes than it holds.
int32_t Parse(const Bytes &unit, size_t count, const Core &core, uint32_t *size) {
    AacStreamInfo info = InfoFor(core);
    // Fresh zeroed state for each call, so no result depends on the units parsed before it.
    uint8_t state[AACDEC_STATE_SIZE] = {};
    *size = uint32_t(count);
    return AACDEC_Parser(unit.data(), AACDEC_FORMAT_RAW, &info, size, state);
}

// The two-block walk that sizing uses, with `first` and `second` as its blocks (`second` taken
// to begin where `first` was sized to end, `secondAt`).
TwoBlocks WalkPair(const Bytes &first, size_t firstBytes, const Bytes &second, size_t secondBytes,
                   const Core &core, uint32_t secondAt) {
    return WalkTwoBlocks(first.data(), uint32_t(firstBytes), second.data(), uint32_t(secondBytes),
                         SizingConfig(InfoFor(core)), secondAt);
}

// One long window in one group. The sections should add up to maxSfb unless the case is meant to
// be broken.
Ics LongIcs(uint32_t maxSfb, std::vector<Section> sections) {
    Ics s;
    s.maxSfb = maxSfb;
    s.groups = {sections};
    return s;
}

// The fields are object type, sampling index and frame length: type 1 is Main, 2 LC, 3 SSR and 4
// LTP; index 3 is 48 kHz and 4 is 44.1 kHz.
const Core kLc;
const Core kMain{1, 4, 1024};
const Core kLtp{4, 4, 1024};
const Core kSsr{3, 3, 1024};
const Core kLc960{2, 3, 960};

// Each case writes its elements from the 3-bit element id and 4-bit tag on, and leaves END to
// BuildUnit. The sizing and truncation tests both run over this list, so a new case is covered by
// both.
std::vector<UnitCase> ValidUnits() {
    return {
        {"SCE with every codebook, noise, intensity, pulse and TNS", kLc,
         [](BitPacker &w, const Core &c) {
             // The lengths add up to 20. The last noise band comes after the intensity bands and
             // must still be coded as a difference from the earlier noise, not as a second start
             // value.
             Ics s = LongIcs(20, {{1, 1},
                                  {2, 1},
                                  {3, 2},
                                  {4, 1},
                                  {5, 1},
                                  {6, 1},
                                  {7, 1},
                                  {8, 1},
                                  {0, 1},
                                  {9, 1},
                                  {10, 1},
                                  {13, 2},
                                  {11, 3},
                                  {15, 1},
                                  {14, 1},
                                  {13, 1}});
             s.pulse = true;
             s.tns = true;
             s.escapePrefix = 3;
             w.Put(0, 3).Put(1, 4);
             WriteIcs(w, c, s, false);
         }},
        {"SCE with an escape of the longest prefix", kLc,
         [](BitPacker &w, const Core &c) {
             Ics s = LongIcs(12, {{11, 12}});
             // Eight ones are the most allowed, giving an escape of 8 + 1 + 12 = 21 bits. Nine are
             // used in the broken units.
             s.escapePrefix = 8;
             w.Put(0, 3).Put(0, 4);
             WriteIcs(w, c, s, false);
         }},
        {"long section length escape", kLc,
         [](BitPacker &w, const Core &c) {
             w.Put(0, 3).Put(0, 4);
             // Uses all 49 long bands at 44.1 kHz. The 36 needs an escape (31, 5) and the 13 does
             // not.
             WriteIcs(w, c, LongIcs(49, {{1, 36}, {5, 13}}), false);
         }},
        {"eight short windows in groups, TNS, short section escape", kLc,
         [](BitPacker &w, const Core &c) {
             Ics s;
             s.windowSequence = 2;
             s.maxSfb = 14;
             s.grouping = 0x35;  // 0110101: groups of 1, 3, 2, 2 windows
             // Each group covers 14 bands. The lengths 9 (7, 2), 7 (7, 0), 11 (7, 4) and 14 (7, 7,
             // 0) try the 3-bit escape with and without a remainder.
             s.groups = {{{1, 9}, {11, 5}}, {{0, 7}, {7, 7}}, {{13, 3}, {2, 11}}, {{15, 14}}};
             s.tns = true;
             w.Put(0, 3).Put(0, 4);
             WriteIcs(w, c, s, false);
         }},
        {"CPE with a common window and a per-band M/S mask", kLc,
         [](BitPacker &w, const Core &c) {
             Ics s = LongIcs(10, {{3, 4}, {8, 6}});
             w.Put(1, 3).Put(0, 4).Put(1, 1);
             WriteIcsInfo(w, s);
             // Mask mode 1 is followed by one bit per band of the single group, hence 10 bits for
             // max_sfb 10.
             w.Put(1, 2).Put(0x2AA, 10);  // ms_used
             WriteIcs(w, c, s, true);
             Ics right = s;
             // The right channel may pick its own codebooks, but its sections must cover the same
             // 10 bands, because max_sfb comes from the shared ics_info.
             right.groups = {{{15, 4}, {8, 6}}};
             WriteIcs(w, c, right, true);
         }},
        {"CPE without a common window", kLc,
         [](BitPacker &w, const Core &c) {
             // The last bit clears the common window, so no M/S mask follows and each channel
             // writes its own ics_info. That lets one channel be long and the other short.
             w.Put(1, 3).Put(2, 4).Put(0, 1);
             WriteIcs(w, c, LongIcs(5, {{9, 5}}), false);
             Ics shortOne;
             shortOne.windowSequence = 2;
             shortOne.maxSfb = 3;
             shortOne.grouping = 0x7F;
             shortOne.groups = {{{4, 3}}};
             WriteIcs(w, c, shortOne, false);
         }},
        {"Main prediction in a common window", kMain,
         [](BitPacker &w, const Core &c) {
             Ics s = LongIcs(45, {{1, 45}});
             // There are 45 bands but only 40 flags, which checks that the parser applies the
             // limit for the sampling rate and not max_sfb.
             s.predictor = [](BitPacker &b) {
                 b.Put(1, 1).Put(17, 5);      // predictor_reset, group
                 b.Put(0xAAAAAAAAAAull, 40);  // prediction_used: PRED_SFB_MAX 40 at 44.1 kHz
             };
             w.Put(1, 3).Put(0, 4).Put(1, 1);
             WriteIcsInfo(w, s);
             w.Put(2, 2);  // M/S on all bands: no mask
             WriteIcs(w, c, s, true);
             WriteIcs(w, c, s, true);
         }},
        {"Main prediction in an SCE without reset", kMain,
         [](BitPacker &w, const Core &c) {
             Ics s = LongIcs(7, {{2, 7}});
             // With the reset bit clear the 5-bit group number is absent, and the 7 flags follow
             // max_sfb, here below the limit.
             s.predictor = [](BitPacker &b) { b.Put(0, 1).Put(0x55, 7); };
             w.Put(0, 3).Put(0, 4);
             WriteIcs(w, c, s, false);
         }},
        {"LTP data for both channels of a common window", kLtp,
         [](BitPacker &w, const Core &c) {
             Ics s = LongIcs(44, {{1, 44}});
             // A common window has one ics_info for two channels, so it holds two LTP blocks in a
             // row, each with its own presence bit.
             s.predictor = [](BitPacker &b) {
                 LtpData(b, 44);
                 LtpData(b, 44);
             };
             w.Put(1, 3).Put(0, 4).Put(1, 1);
             WriteIcsInfo(w, s);
             w.Put(0, 2);
             WriteIcs(w, c, s, true);
             WriteIcs(w, c, s, true);
         }},
        {"LTP data in an SCE, and an SCE with the flag clear", kLtp,
         [](BitPacker &w, const Core &c) {
             Ics s = LongIcs(12, {{6, 12}});
             s.predictor = [](BitPacker &b) { LtpData(b, 12); };
             w.Put(0, 3).Put(0, 4);
             WriteIcs(w, c, s, false);
             // The predictor flag is still 1 here; it is the LTP presence bit after it that is 0,
             // so nothing more follows.
             s.predictor = [](BitPacker &b) { b.Put(0, 1); };
             w.Put(0, 3).Put(1, 4);
             WriteIcs(w, c, s, false);
         }},
        {"SSR gain control", kSsr,
         [](BitPacker &w, const Core &c) {
             // The three long sequences differ in the number of gain control windows and in their
             // location widths. The sequence number doubles as the element tag.
             for (uint32_t ws : {0u, 1u, 3u}) {
                 Ics s = LongIcs(4, {{1, 4}});
                 s.windowSequence = ws;
                 s.gainControl = true;
                 w.Put(0, 3).Put(ws, 4);
                 WriteIcs(w, c, s, false);
             }
             Ics s;
             s.windowSequence = 2;
             s.maxSfb = 2;
             // Grouping stays 0, so each of the eight windows is a group with its own section
             // list.
             s.groups = {{{1, 2}}, {{1, 2}}, {{1, 2}}, {{1, 2}},
                         {{1, 2}}, {{1, 2}}, {{1, 2}}, {{1, 2}}};
             s.gainControl = true;
             w.Put(0, 3).Put(7, 4);
             WriteIcs(w, c, s, false);
         }},
        {"coupling channel with per-band and common gains", kLc,
         [](BitPacker &w, const Core &c) {
             w.Put(2, 3).Put(0, 4).Put(0, 1).Put(1,
                                                 3);  // CCE, not independently switched, 2 targets
             w.Put(0, 1).Put(0, 4);                   // an SCE
             // A pair target with both channels coupled needs two gain lists, so the targets make
             // 1 + 2 = 3 lists. The first is not transmitted, which leaves lists 1 and 2 to be
             // written after the channel.
             w.Put(1, 1).Put(0, 4).Put(1, 1).Put(1, 1);  // a CPE, both channels: one more list
             w.Put(0, 1).Put(1, 1).Put(2, 2);
             WriteIcs(w, c, LongIcs(5, {{1, 2}, {0, 1}, {13, 2}}), false);
             w.Put(0, 1);  // list 1: gains per band, for the 4 bands not of codebook 0
             for (int i = 0; i < 4; ++i) {
                 w.Code(Codeword(0, 58));
             }
             w.Put(1, 1).Code(Codeword(0, 64));  // list 2: a common gain
         }},
        {"independently switched coupling channel", kLc,
         [](BitPacker &w, const Core &c) {
             w.Put(2, 3).Put(1, 4).Put(1, 1).Put(2, 3);
             for (int t = 0; t < 3; ++t) {
                 // The three targets need 1 + 2 + 1 = 4 gain lists, and lists 1 to 3 are written
                 // below.
                 w.Put(1, 1).Put(t, 4).Put(1, 1).Put(t == 1, 1);  // CPE targets; one with both
             }
             w.Put(1, 1).Put(0, 1).Put(1, 2);
             WriteIcs(w, c, LongIcs(3, {{2, 3}}), false);
             for (int list = 1; list < 4; ++list) {
                 w.Code(Codeword(0, 50));  // common gains, no flag bits
             }
         }},
        {"LFE, data stream, program config and fill elements", kLc,
         [](BitPacker &w, const Core &c) {
             w.Put(3, 3).Put(0, 4);
             WriteIcs(w, c, LongIcs(6, {{1, 6}}), false);
             // A count of 255 is extended by the next byte: 255 + 10 = 265 bytes. The alignment
             // flag is set, so the payload starts on a byte boundary.
             w.Put(4, 3).Put(0, 4).Put(1, 1).Put(255, 8).Put(10, 8).Align();
             for (int i = 0; i < 265; ++i) {
                 w.Put(i & 0xFF, 8);
             }
             // Here the alignment flag is clear and the three bytes start at whatever bit comes
             // next.
             w.Put(4, 3).Put(1, 4).Put(0, 1).Put(3, 8).Put(0xABCDEF, 24);
             // A program config with one front element and no others. Its target is written after
             // the three mixdown flags, and the comment, with its length byte, only after
             // alignment.
             w.Put(5, 3).Put(0, 4).Put(1, 2).Put(4, 4).Put(1, 4).Put(0, 4).Put(0, 4);
             w.Put(0, 2).Put(0, 3).Put(0, 4).Put(0, 3).Put(1, 1).Put(0, 4).Align();
             w.Put(2, 8).Put(0x4142, 16);
             w.Put(6, 3).Put(15, 4).Put(20, 8);  // 15 + 20 - 1 = 34 bytes
             for (int i = 0; i < 34; ++i) {
                 w.Put(0xA5, 8);
             }
             w.Put(6, 3).Put(0, 4);
             w.Put(6, 3).Put(2, 4).Put(0x1234, 16);
         }},
        {"960-sample frames", kLc960,
         [](BitPacker &w, const Core &c) {
             w.Put(0, 3).Put(0, 4);
             WriteIcs(w, c, LongIcs(49, {{1, 49}}), false);
             Ics s;
             s.windowSequence = 2;
             s.maxSfb = 14;
             s.groups = {{{2, 14}}};
             s.grouping = 0x7F;
             w.Put(0, 3).Put(1, 4);
             WriteIcs(w, c, s, false);
         }},
    };
}

TEST(AccessUnitSyntax, HandBuiltUnitsAreSizedExactly) {
    for (const UnitCase &c : ValidUnits()) {
        SCOPED_TRACE(c.name);
        const Bytes unit = BuildUnit(c);
        uint32_t size = 0;
        ASSERT_EQ(Parse(unit, unit.size(), c.core, &size), 0);
        EXPECT_EQ(size, unit.size());
        Bytes longer = unit;
        // Bytes behind the unit must not be counted: the size has to come from END, not from the
        // length of the input.
        longer.insert(longer.end(), 16, 0xFF);
        ASSERT_EQ(Parse(longer, longer.size(), c.core, &size), 0);
        EXPECT_EQ(size, unit.size());
        // The same unit in both lanes of the two-block walk, where its runs are taken beside
        // another walk's and its side data between them.
        const uint32_t n = uint32_t(unit.size());
        const TwoBlocks two = WalkPair(longer, longer.size(), unit, n, c.core, n);
        EXPECT_EQ(two.firstResult, kBlockOk);
        EXPECT_EQ(two.firstSize, n);
        EXPECT_TRUE(two.secondWalked);
        EXPECT_EQ(two.secondResult, kBlockOk);
        EXPECT_EQ(two.secondSize, n);
    }
}

TEST(AccessUnitSyntax, EveryTruncationOfAHandBuiltUnitIsRefused) {
    for (const UnitCase &c : ValidUnits()) {
        const Bytes unit = BuildUnit(c);
        for (size_t n = 0; n < unit.size(); ++n) {
            // A copy of exactly n bytes lets a memory checker notice a read past the cut, which a
            // shorter count on the full buffer would hide.
            const Bytes cut(unit.begin(), unit.begin() + long(n));  // nothing readable past n
            uint32_t size = 0;
            EXPECT_NE(Parse(cut, n, c.core, &size), 0) << c.name << ": " << n << " bytes";
            // Cut in either lane of the two-block walk, beside the whole unit.
            const uint32_t whole = uint32_t(unit.size());
            EXPECT_NE(WalkPair(cut, n, unit, whole, c.core, 0).firstResult, kBlockOk)
                << c.name << ": " << n << " bytes, first of two";
            // The first block is whole and ends at `whole`, so the second must be walked and its
            // own cut reported there.
            const TwoBlocks second = WalkPair(unit, whole, cut, n, c.core, whole);
            EXPECT_TRUE(second.secondWalked) << c.name << ": " << n << " bytes";
            EXPECT_NE(second.secondResult, kBlockOk) << c.name << ": " << n << " bytes, second";
        }
    }
}

TEST(AccessUnitSyntax, BrokenSyntaxIsRefused) {
    const std::vector<UnitCase> cases = {
        {"section past max_sfb", kLc,
         [](BitPacker &w, const Core &) {
             // Written by hand up to the first section, whose 6 bands exceed the max_sfb of 5. The
             // empty section list is never used, as only the ics_info is taken from it.
             w.Put(0, 3).Put(0, 4).Put(100, 8);
             WriteIcsInfo(w, LongIcs(5, {}));
             w.Put(1, 4).Put(6, 5);
         }},
        {"reserved codebook 12", kLc,
         [](BitPacker &w, const Core &c) {
             w.Put(0, 3).Put(0, 4);
             WriteIcs(w, c, LongIcs(3, {{12, 3}}), false);
         }},
        {"max_sfb beyond the long band table", kLc,
         [](BitPacker &w, const Core &c) {
             w.Put(0, 3).Put(0, 4);
             // One band more than the 49 of the table.
             WriteIcs(w, c, LongIcs(50, {{0, 50}}), false);
         }},
        {"max_sfb beyond the short band table", kLc,
         [](BitPacker &w, const Core &c) {
             Ics s;
             s.windowSequence = 2;
             s.maxSfb = 15;
             s.grouping = 0x7F;
             s.groups = {{{0, 15}}};  // codebook 0: the writer needs no band widths
             w.Put(0, 3).Put(0, 4);
             WriteIcs(w, c, s, false);
         }},
        {"reserved M/S mask value", kLc,
         [](BitPacker &w, const Core &c) {
             Ics s = LongIcs(2, {{1, 2}});
             w.Put(1, 3).Put(0, 4).Put(1, 1);
             WriteIcsInfo(w, s);
             w.Put(3, 2);
             WriteIcs(w, c, s, true);
             WriteIcs(w, c, s, true);
         }},
        {"pulse data in short windows", kLc,
         [](BitPacker &w, const Core &c) {
             Ics s;
             s.windowSequence = 2;
             s.maxSfb = 1;
             s.grouping = 0x7F;
             s.groups = {{{1, 1}}};
             s.pulse = true;
             w.Put(0, 3).Put(0, 4);
             WriteIcs(w, c, s, false);
         }},
        {"escape prefix too long", kLc,
         [](BitPacker &w, const Core &c) {
             Ics s = LongIcs(4, {{11, 4}});
             s.badEscape = true;
             w.Put(0, 3).Put(0, 4);
             WriteIcs(w, c, s, false);
             // Keeps the escape away from the end of the bytes.
             w.Put(0, 32);
         }},
        {"gain control outside SSR", kLc,
         [](BitPacker &w, const Core &c) {
             Ics s = LongIcs(4, {{1, 4}});
             s.gainControl = true;
             w.Put(0, 3).Put(0, 4);
             WriteIcs(w, c, s, false);
         }},
        {"predictor data in LC", kLc,
         [](BitPacker &w, const Core &c) {
             Ics s = LongIcs(4, {{1, 4}});
             s.predictor = [](BitPacker &b) { b.Put(0, 5); };
             w.Put(0, 3).Put(0, 4);
             WriteIcs(w, c, s, false);
         }},
        {"reserved bit of ics_info set", kLc,
         [](BitPacker &w, const Core &c) {
             Ics s = LongIcs(4, {{1, 4}});
             s.reservedBit = true;
             w.Put(0, 3).Put(0, 4);
             WriteIcs(w, c, s, false);
         }},
        {"no END before the bytes run out", kLc,
         [](BitPacker &w, const Core &) {
             for (int i = 0; i < 10; ++i) {
                 // Ten empty fill elements of 7 bits each, 70 bits in all. Each is complete, so
                 // what is wrong is that no END follows.
                 w.Put(6, 3).Put(0, 4);
             }
         }},
    };
    for (const UnitCase &c : cases) {
        // Packed without BuildUnit, which would add the END that the last case must lack. Any
        // nonzero result passes; the next test tells the two kinds apart.
        BitPacker w;
        c.elements(w, c.core);
        w.Align();
        uint32_t size = 0;
        EXPECT_NE(Parse(w.bytes(), w.bytes().size(), c.core, &size), 0) << c.name;
    }
}

// The codewords of a band are skipped ahead of the reader's own position, and the end of the
// bytes noticed after them: the result must still say which came first, the end of the bytes
// (1) or the broken escape (2), whether the escape lies far from the end or in the last bytes.
TEST(AccessUnitSyntax, AnEscapeTooLongIsBrokenUnlessTheBytesEndFirst) {
    for (uint32_t padBytes : {0u, 3u, 7u, 8u, 9u, 40u}) {
        uint32_t escapeEnd = 0;
        Ics s = LongIcs(4, {{11, 4}});
        s.badEscape = true;
        s.badEscapeEnd = &escapeEnd;
        BitPacker w;
        w.Put(0, 3).Put(0, 4);
        WriteIcs(w, kLc, s, false);
        w.Put(7, 3).Align();
        for (uint32_t i = 0; i < padBytes; ++i) {
            w.Put(0, 8);
        }
        // Makes sure the writer reached the escape; a position left at 0 would make every length
        // expect 2.
        ASSERT_GT(escapeEnd, 0u);
        const Bytes &unit = w.bytes();
        for (size_t n = 0; n <= unit.size(); ++n) {
            // Nothing readable past n; no bytes at all is the unit's pointer with count 0.
            const Bytes cut = n ? Bytes(unit.begin(), unit.begin() + long(n)) : unit;
            uint32_t size = 0;
            // The escape counts as broken once its ninth one bit is readable. If that bit ended at
            // position 60, 7 bytes (56 bits) would give 1 and 8 bytes (64 bits) would give 2.
            EXPECT_EQ(Parse(cut, n, kLc, &size), n * 8 >= escapeEnd ? 2 : 1)
                << n << " of " << unit.size() << " bytes, padding " << padBytes;
        }
    }
}

TEST(AccessUnitSyntax, StreamsItCannotSizeAreRefused) {
    const Bytes unit = {0xE0};  // END alone: a one-byte unit
    uint32_t size = 0;
    ASSERT_EQ(Parse(unit, 1, kLc, &size), 0);
    EXPECT_EQ(size, 1u);
    // The bytes are the same good unit as above, so each refusal comes from the configuration
    // alone: two object types, a sampling index and a frame length.
    for (Core core : {Core{17, 4, 1024}, Core{5, 4, 1024}, Core{2, 13, 1024}, Core{2, 4, 512}}) {
        EXPECT_NE(Parse(unit, 1, core, &size), 0) << core.objectType << " " << core.samplingIndex;
    }
    AacStreamInfo info = InfoFor(kLc);
    uint8_t state[AACDEC_STATE_SIZE] = {};
    uint32_t count = 1;
    EXPECT_NE(AACDEC_Parser(unit.data(), AACDEC_FORMAT_ADTS, &info, &count, state), 0);
    EXPECT_NE(AACDEC_Parser(nullptr, AACDEC_FORMAT_RAW, &info, &count, state), 0);
    EXPECT_NE(AACDEC_Parser(unit.data(), AACDEC_FORMAT_RAW, &info, nullptr, state), 0);
}

}  // namespace
