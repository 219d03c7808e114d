// Parsing of an individual_channel_stream and its ics_info, far enough to find its end.
#ifndef AACDEC_ICS_H
#define AACDEC_ICS_H

#include <cstdint>

#include "band_tables.h"
#include "huffman_tables.h"
#include "stream_config.h"
#include "syntax/bit_reader.h"

namespace aacdec {

// window_sequence values.
enum WindowSequence : uint32_t {
    kOnlyLongSequence = 0,
    kLongStartSequence = 1,
    kEightShortSequence = 2,
    kLongStopSequence = 3,
};

constexpr uint32_t kMaxWindowGroups = 8;
constexpr uint32_t kMaxSfb = 64;  // max_sfb is at most 63 (6 bits)

// Section codebooks with no spectral data of their own.
constexpr uint32_t kZeroHcb = 0;
constexpr uint32_t kReservedHcb = 12;
constexpr uint32_t kNoiseHcb = 13;
constexpr uint32_t kIntensityHcb2 = 14;
constexpr uint32_t kIntensityHcb = 15;

struct IcsInfo {
    uint32_t windowSequence = kOnlyLongSequence;
    uint32_t maxSfb = 0;
    uint32_t numWindowGroups = 1;
    uint8_t windowGroupLength[kMaxWindowGroups] = {1};
    const SwbOffsetTable *swb = nullptr;  // the band table of this window length
};

// A section: bands [start, end) of a window group coded with codebook cb.
struct Section {
    uint8_t cb;
    uint8_t start;
    uint8_t end;
};

// What a parsed channel stream leaves for its element: the sections of every window group,
// which cover bands 0 to max_sfb in order.
struct ChannelStream {
    IcsInfo info;
    uint8_t sectionCount[kMaxWindowGroups];
    Section sections[kMaxWindowGroups][kMaxSfb];
};

// How a channel stream's section data, scale factors and spectral data are walked: kFast by
// the skipping loops that production sizing uses, kReference by the plain bounded reader, a
// field and a codeword at a time (HuffDecode), as the oracle the fast loops are tested and
// fuzzed against. Both find the same end and the same failure for any bytes.
enum class Walk { kFast, kReference };

// Reads ics_info into `info`. In a CPE with a common window, `commonWindow` makes the LTP
// data of both channels be read here. Returns true when read; false when the reader ran out
// (it is then failed) or a field breaks the syntax: the reserved bit set, max_sfb beyond the
// band table, or predictor data in an object type that has none.
bool ReadIcsInfo(BitReader &br, const CoreConfig &cfg, bool commonWindow, IcsInfo *info);

// Reads an individual_channel_stream: global_gain, its own ics_info unless `commonWindow`
// (then cs->info must hold the shared one), section data, scale factors, pulse, TNS and gain
// control data, and the spectral data. Returns true when read; false when the reader ran out
// (it is then failed) or the stream breaks the syntax: a reserved codebook, a section past
// max_sfb, pulse data in short windows, an escape longer than allowed, gain control outside
// SSR, or a codeword that is none of its codebook.
bool ReadChannelStream(BitReader &br, const CoreConfig &cfg, bool commonWindow, ChannelStream *cs,
                       Walk walk);

// The pieces of the fast walk of a channel stream, for walks that take its codeword runs
// themselves (two blocks side by side): global_gain, ics_info (unless `commonWindow`) and the
// section data; then, after the scale factors, the pulse, TNS and gain control data. Both
// return false as ReadChannelStream does.
bool ReadChannelStreamHead(BitReader &br, const CoreConfig &cfg, bool commonWindow,
                           ChannelStream *cs);
bool ReadChannelStreamSideData(BitReader &br, const CoreConfig &cfg, const IcsInfo &info);

// A channel stream's codeword runs as a walk that takes them itself needs them, read from its
// section data at once: the scale-factor codewords (split at the first noise band, whose
// energy is a 9-bit value between the two counts) and one run of spectral codewords a section
// that has any, in order.
struct SpectralRun {
    uint16_t count;
    uint8_t cb;
};
struct StreamRuns {
    uint32_t scaleFactors;  // before the first noise energy, or all of them
    uint32_t afterNoise;    // after it, when noiseSplit
    bool noiseSplit;
    uint32_t runCount;  // the spectral runs, runs[1] to runs[runCount]
    // runs[0] is the walk's own, for a run it takes ahead of the spectral ones.
    SpectralRun runs[1 + kMaxWindowGroups * kMaxSfb];
};

// ReadChannelStreamHead for such a walk: the same reads and the same failures, with the
// sections counted into `runs` as they are read instead of kept. `info` must hold the shared
// ics_info when `commonWindow`.
bool ReadChannelStreamRuns(BitReader &br, const CoreConfig &cfg, bool commonWindow, IcsInfo *info,
                           StreamRuns *runs);

// How a run of codewords ended: all skipped, bits that are no codeword of the codebook, or an
// escape of codebook 11 longer than allowed.
enum SkipResult { kSkipped, kNoCodeword, kEscapeTooLong };

// Skips `count` codewords of `book` (with their sign bits, and their escape sequences when
// `escapes`) from `win`, which may run past the end (see BitWindow).
SkipResult SkipCodewordRun(BitWindow &win, const HuffBook &book, uint32_t count, bool escapes);

// The longest escape prefix codebook 11 allows (one bits before the zero).
constexpr uint32_t kMaxEscapePrefix = 8;

// Skips one escape sequence of codebook 11: N one bits, a zero, then an (N + 4)-bit word.
// False when N is over the limit, with the one bits that broke it consumed.
inline bool SkipEscapeSequence(BitWindow &win) {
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

}  // namespace aacdec

#endif  // AACDEC_ICS_H
