/*
 * Reads one SBR payload just far enough to learn whether its first extension is parametric stereo;
 * envelope and noise values are skipped, not decoded. ReadSbrSinglePayload takes a header when the
 * payload has one, and SbrBandCounts turns its frequency fields into band counts by way of the
 * master table. ReadSingleChannelData needs those counts to know how many codewords to step over.
 * The header kept in SbrReader serves later payloads that bring none, so payloads have to be
 * passed in stream order.
 */
#include "sbr.h"

#include <algorithm>
#include <cmath>

#include "sbr_tables.h"
#include "syntax/bit_reader.h"

namespace aacdec {
namespace {

constexpr uint32_t kExtSbrDataCrc = 14;  // extension_type of an SBR payload with a CRC word
constexpr uint32_t kSbrExtensionPs = 2;  // bs_extension_id of parametric stereo
constexpr uint32_t kMaxEnvelopes = 5;
constexpr uint32_t kMaxMasterBands = 64;

enum FrameClass : uint32_t { kFixFix = 0, kFixVar = 1, kVarFix = 2, kVarVar = 3 };

// Offsets of the start band from its minimum, by bs_start_freq, for each class of output rate.
constexpr int8_t kStartOffset[6][16] = {
    {-8, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7},  // 16000 Hz
    {-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13},   // 22050 Hz
    {-5, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16},   // 24000 Hz
    {-6, -4, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16},   // 32000 Hz
    {-4, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20},   // 44100 to 64000 Hz
    {-2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, 24},   // above 64000 Hz
};

// The row of kStartOffset for an output rate, or -1 for a rate not listed. SbrBandCounts turns -1
// away before it divides by the rate, so a rate of 0 never gets that far.
int RateClass(uint32_t rate) {
    switch (rate) {
        case 16000:
            return 0;
        case 22050:
            return 1;
        case 24000:
            return 2;
        case 32000:
            return 3;
        case 44100:
        case 48000:
        case 64000:
            return 4;
        case 88200:
        case 96000:
        case 128000:
        case 176400:
        case 192000:
            return 5;
        default:
            return -1;
    }
}

// Splits the QMF bands [start, stop) into `count` widths growing geometrically, rounded the
// way decoders round them (single precision).
void GeometricWidths(int start, int stop, int count, int *widths) {
    const float ratio = std::pow(float(stop) / float(start), 1.0f / float(count));
    float edge = float(start);
    int previous = start;
    for (int k = 0; k + 1 < count; ++k) {
        edge *= ratio;
        const int present = int(std::lrint(edge));
        widths[k] = present - previous;
        previous = present;
    }
    // The last width takes what is left, so the widths add up to stop - start whatever the
    // rounding did. From 8 to 16 in 4 steps the edges 9.51, 11.31 and 13.45 round to 10, 11 and
    // 13, giving 2, 1, 2, 3; callers sort the widths because rounding can upset their order.
    widths[count - 1] = stop - previous;
}

int RoundedLog2Bands(float bandsPerOctave, int high, int low) {
    return int(std::lrint(bandsPerOctave * std::log2(float(high) / float(low))));
}

// The master frequency table: `count` bands, edges master[0..count]. False when invalid.
bool MasterTable(int k0, int k2, uint32_t freqScale, uint32_t alterScale, int *master, int *count) {
    if (freqScale == 0) {
        const int dk = int(alterScale) + 1;
        // An even number of bands, each dk wide before the remainder is settled. With alterScale 1
        // a span of 22 gives n = 12, which would need 24, so the first two bands shrink to 1; a
        // span of 21 gives n = 10 and the last band grows to 3.
        const int n = ((k2 - k0 + (dk & 2)) >> dk) << 1;
        if (n <= 0 || n > int(kMaxMasterBands)) {
            return false;
        }
        int widths[kMaxMasterBands + 1];
        std::fill(widths, widths + n, dk);
        const int spare = k2 - k0 - n * dk;
        if (spare < 0) {
            widths[0] -= 1;
            if (spare < -1 && n > 1) {
                widths[1] -= 1;
            }
        } else if (spare > 0) {
            widths[n - 1] += 1;
        }
        master[0] = k0;
        for (int k = 0; k < n; ++k) {
            master[k + 1] = master[k] + widths[k];
        }
        *count = n;
        return true;
    }
    const float halfBands = float(7 - int(freqScale));  // 6, 5 or 4 bands per half octave
    // Above that ratio the range is split one octave up, at k1 = 2 * k0. With k0 = 16, k2 = 48 and
    // freqScale 2 the lower region gets 2 * 5 = 10 bands; with alterScale 1 the upper one gets 2 *
    // round(3.85 * 0.585) = 4.
    const bool twoRegions = 49 * k2 > 110 * k0;         // k2 / k0 above 2.2449
    const int k1 = twoRegions ? 2 * k0 : k2;
    const int n0 = 2 * RoundedLog2Bands(halfBands, k1, k0);
    if (n0 <= 0 || n0 > int(kMaxMasterBands)) {
        return false;
    }
    int widths0[kMaxMasterBands];
    GeometricWidths(k0, k1, n0, widths0);
    std::sort(widths0, widths0 + n0);
    master[0] = k0;
    for (int k = 0; k < n0; ++k) {
        // Too many bands for a low k0 leave one with no width: from 10 with ten bands an octave,
        // the edges 10.72 and 11.49 both round to 11.
        if (widths0[k] <= 0) {
            return false;
        }
        master[k + 1] = master[k] + widths0[k];
    }
    if (!twoRegions) {
        *count = n0;
        return true;
    }
    const float warp = alterScale ? 1.0f / 1.3f : 1.0f;
    const int n1 = 2 * RoundedLog2Bands(halfBands * warp, k2, k1);
    if (n1 <= 0 || n0 + n1 > int(kMaxMasterBands)) {
        return false;
    }
    int widths1[kMaxMasterBands];
    GeometricWidths(k1, k2, n1, widths1);
    std::sort(widths1, widths1 + n1);
    if (widths1[0] < widths0[n0 - 1]) {
        // The upper region's narrowest band is widened to the lower region's widest.
        const int change =
            std::min(widths0[n0 - 1] - widths1[0], (widths1[n1 - 1] - widths1[0]) / 2);
        // Moving the same amount from widest to narrowest keeps the sum, so the table still ends
        // at k2. The cap of half the spread keeps the two from crossing: narrowest 2, widest 7 and
        // a lower region's widest of 5 give a change of 2, not 3.
        widths1[0] += change;
        widths1[n1 - 1] -= change;
        std::sort(widths1, widths1 + n1);
    }
    for (int k = 0; k < n1; ++k) {
        if (widths1[k] <= 0) {
            return false;
        }
        master[n0 + k + 1] = master[n0 + k] + widths1[k];
    }
    *count = n0 + n1;
    return true;
}

// One codeword of `book`; false when the reader ran out.
bool SkipSbrCodeword(BitReader &br, const SbrBook &book) {
    // The coming bits are compared from the top of the 64-bit window, so a 3-bit code 101 matches
    // when window >> 61 is 5. Entries need a length of at least 1, because a shift by 64 is
    // undefined.
    const uint64_t window = br.WindowAt(br.position());
    for (uint32_t i = 0; i < book.count; ++i) {
        const uint32_t e = book.codes[i];
        const uint32_t length = SbrLength(e);
        if (uint32_t(window >> (64 - length)) == SbrCode(e)) {
            br.Skip(length);
            return !br.failed();
        }
    }
    br.Fail();  // the codebooks are complete, so only a truncated window gets here
    return false;
}

bool SkipSbrCodewords(BitReader &br, const SbrBook &book, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (!SkipSbrCodeword(br, book)) {
            return false;
        }
    }
    return true;
}

// sbr_header: the fields that shape the frame data, and the band counts they give.
bool ReadSbrHeader(BitReader &br, uint32_t outputRate, SbrHeader *out) {
    const uint32_t ampRes = br.Read(1);
    const uint32_t startFreq = br.Read(4);
    const uint32_t stopFreq = br.Read(4);
    const uint32_t xover = br.Read(3);
    br.Skip(2);  // bs_reserved
    const bool extra1 = br.ReadBit();
    const bool extra2 = br.ReadBit();
    uint32_t freqScale = 2;
    uint32_t alterScale = 1;
    uint32_t noiseBands = 2;
    if (extra1) {
        freqScale = br.Read(2);
        alterScale = br.Read(1);
        noiseBands = br.Read(2);
    }
    if (extra2) {
        br.Skip(2 + 2 + 1 + 1);  // limiter bands and gains, interpolation, smoothing
    }
    if (br.failed() || !SbrBandCounts(outputRate, startFreq, stopFreq, xover, freqScale, alterScale,
                                      noiseBands, out)) {
        return false;
    }
    out->ampRes = ampRes;
    return true;
}

// sbr_single_channel_element, then the extensions: whether one is parametric stereo. The
// extensions, as their size field gives them, must end by bit `end`.
SbrPayloadResult ReadSingleChannelData(BitReader &br, const SbrHeader &h, uint64_t end) {
    if (br.ReadBit()) {  // bs_data_extra
        br.Skip(4);      // bs_reserved
    }
    // sbr_grid
    static constexpr uint8_t kPointerBits[kMaxEnvelopes + 1] = {0, 1, 2, 2, 3, 3};
    const uint32_t frameClass = br.Read(2);
    uint32_t envelopes = 0;
    bool highRes[kMaxEnvelopes] = {};
    uint32_t ampRes = h.ampRes;
    if (frameClass == kFixFix) {
        envelopes = 1u << br.Read(2);
        if (envelopes > kMaxEnvelopes) {
            return kSbrUnread;
        }
        // A lone kFixFix envelope uses 1.5 dB steps whatever the header says; only the local copy
        // changes, so later frames still see the header's value.
        if (envelopes == 1) {
            ampRes = 0;
        }
        const bool res = br.ReadBit();
        std::fill(highRes, highRes + envelopes, res);
    } else {
        uint32_t relative = 0;
        if (frameClass == kVarVar) {
            br.Skip(2 + 2);  // bs_var_bord_0, bs_var_bord_1
            relative = br.Read(2);
            relative += br.Read(2);
        } else {
            br.Skip(2);  // bs_var_bord_0 or bs_var_bord_1
            relative = br.Read(2);
        }
        envelopes = relative + 1;
        // kVarVar can add up to 3 + 3 relative borders, so 7 envelopes; the check has to come
        // before the count indexes kPointerBits and highRes.
        if (envelopes > kMaxEnvelopes) {
            return kSbrUnread;
        }
        br.Skip(2 * relative);  // bs_rel_bord
        br.Skip(kPointerBits[envelopes]);
        for (uint32_t e = 0; e < envelopes; ++e) {
            // FIXVAR lists the resolutions last envelope first; only how many are high counts.
            highRes[frameClass == kFixVar ? envelopes - 1 - e : e] = br.ReadBit();
        }
    }
    const uint32_t noiseFloors = envelopes > 1 ? 2 : 1;
    // sbr_dtdf
    bool envTime[kMaxEnvelopes];
    for (uint32_t e = 0; e < envelopes; ++e) {
        envTime[e] = br.ReadBit();
    }
    bool noiseTime[2];
    for (uint32_t n = 0; n < noiseFloors; ++n) {
        noiseTime[n] = br.ReadBit();
    }
    br.Skip(2 * h.noiseBands);  // sbr_invf
    // sbr_envelope
    const SbrBook &timeBook = kSbrBook[ampRes ? kSbrEnvTime30 : kSbrEnvTime15];
    const SbrBook &freqBook = kSbrBook[ampRes ? kSbrEnvFreq30 : kSbrEnvFreq15];
    for (uint32_t e = 0; e < envelopes; ++e) {
        const uint32_t bands = highRes[e] ? h.highBands : h.lowBands;
        if (envTime[e]) {
            if (!SkipSbrCodewords(br, timeBook, bands)) {
                return kSbrUnread;
            }
        } else {
            br.Skip(ampRes ? 6 : 7);  // the first band's value
            // bands - 1 cannot wrap, since SbrBandCounts gives at least one band of each kind.
            // With 14 bands this path reads a start value and 13 codewords, the time path 14
            // codewords.
            if (!SkipSbrCodewords(br, freqBook, bands - 1)) {
                return kSbrUnread;
            }
        }
    }
    // sbr_noise
    for (uint32_t n = 0; n < noiseFloors; ++n) {
        // Noise floors use the 3.0 dB books whatever ampRes is, with a 5-bit start value when
        // coded along frequency.
        const bool ok =
            noiseTime[n]
                ? SkipSbrCodewords(br, kSbrBook[kSbrNoiseTime30], h.noiseBands)
                : (br.Skip(5), SkipSbrCodewords(br, kSbrBook[kSbrEnvFreq30], h.noiseBands - 1));
        if (!ok) {
            return kSbrUnread;
        }
    }
    if (br.ReadBit()) {  // bs_add_harmonic_flag
        br.Skip(h.highBands);
    }
    if (br.failed()) {
        return kSbrUnread;
    }
    if (!br.ReadBit()) {  // bs_extended_data
        return br.failed() ? kSbrUnread : kSbrPlain;
    }
    uint32_t size = br.Read(4);
    if (size == 15) {
        size += br.Read(8);  // bs_esc_count
    }
    if (br.position() + 8u * uint64_t(size) > end) {
        return kSbrUnread;
    }
    // The first extension's id; an extension of another kind takes the rest of the bits.
    const bool ps = size > 0 && br.Read(2) == kSbrExtensionPs;
    // A failed read outranks the id, so an id cut off by the end of the data is never taken for
    // parametric stereo.
    return br.failed() ? kSbrUnread : ps ? kSbrWithPs : kSbrPlain;
}

}  // namespace

bool SbrBandCounts(uint32_t outputRate, uint32_t startFreq, uint32_t stopFreq, uint32_t xoverBand,
                   uint32_t freqScale, uint32_t alterScale, uint32_t noiseBandsPerOctave,
                   SbrHeader *out) {
    const int rateClass = RateClass(outputRate);
    if (rateClass < 0 || startFreq > 15 || stopFreq > 15) {
        return false;
    }
    const uint32_t base = outputRate < 32000 ? 3000 : outputRate < 64000 ? 4000 : 5000;
    // Adding half the rate rounds to the nearest band. At 44100 Hz base is 4000, giving startMin
    // 12 and stopMin 23; startFreq 5 then adds 2, so k0 = 14.
    const int startMin = int(((base << 7) + (outputRate >> 1)) / outputRate);
    const int stopMin = int(((base << 8) + (outputRate >> 1)) / outputRate);
    const int k0 = startMin + kStartOffset[rateClass][startFreq];
    int k2;
    // The 13 widths fill stopMin to 64, and stopFreq says how many of them, narrowest first, lie
    // below k2: 0 leaves k2 at stopMin and 13 reaches 64.
    if (stopFreq < 14) {
        int widths[13];
        GeometricWidths(stopMin, 64, 13, widths);
        std::sort(widths, widths + 13);
        k2 = stopMin;
        for (uint32_t i = 0; i < stopFreq; ++i) {
            k2 += widths[i];
        }
    } else {
        k2 = (stopFreq == 14 ? 2 : 3) * k0;
    }
    k2 = std::min(k2, 64);
    const int maxSpan = outputRate <= 32000 ? 48 : outputRate == 44100 ? 35 : 32;
    // MasterTable divides by k0 and takes logarithms of k2 / k0, so an empty or non-positive range
    // has to stop here.
    if (k0 <= 0 || k2 <= k0 || k2 - k0 > maxSpan) {
        return false;
    }
    int master[kMaxMasterBands + 1];
    int count = 0;
    if (!MasterTable(k0, k2, freqScale, alterScale, master, &count) || int(xoverBand) >= count) {
        return false;
    }
    const int kx = master[xoverBand];
    if (kx > 32) {
        return false;
    }
    const int high = count - int(xoverBand);
    int noise = 1;
    if (noiseBandsPerOctave != 0) {
        noise = std::max(1, RoundedLog2Bands(float(noiseBandsPerOctave), k2, kx));
    }
    if (noise > 5) {
        return false;
    }
    // Written only after the last check, so a failure leaves *out as it was.
    out->highBands = uint32_t(high);
    // Low resolution joins bands in pairs and an odd one stays alone: 14 give 7, and so do 13.
    out->lowBands = uint32_t((high + 1) >> 1);
    out->noiseBands = uint32_t(noise);
    return true;
}

SbrPayloadResult ReadSbrSinglePayload(const uint8_t *data, uint32_t bytes, uint32_t bit,
                                      uint32_t payloadBytes, SbrReader *reader) {
    BitReader br(data, bytes);
    br.AdvanceTo(bit);
    // Counted in 64 bits, so a large payloadBytes cannot wrap and slip past the check below.
    const uint64_t end = uint64_t(bit) + 8u * uint64_t(payloadBytes);
    if (br.failed() || end > uint64_t(br.position()) + br.bitsLeft()) {
        return kSbrUnread;
    }
    if (br.Read(4) == kExtSbrDataCrc) {
        br.Skip(10);  // bs_sbr_crc_bits
    }
    if (br.ReadBit()) {  // bs_header_flag
        SbrHeader h;
        if (!ReadSbrHeader(br, reader->outputRate, &h)) {
            // Payloads without a header of their own now stay unread until a good header comes,
            // rather than being read with the older one's band counts.
            reader->haveHeader = false;
            return kSbrUnread;
        }
        reader->header = h;
        reader->haveHeader = true;
    }
    if (br.failed() || !reader->haveHeader) {
        return kSbrUnread;
    }
    const SbrPayloadResult r = ReadSingleChannelData(br, reader->header, end);
    // The data must end within the payload, before its fill bits.
    return uint64_t(br.position()) <= end ? r : kSbrUnread;
}

}  // namespace aacdec
