// MSB-first bit fields over byte buffers, and the walk of a program_config_element, for the
// decoder configurations the library hands out and the tool re-frames. Header-only and free
// of allocation: the library and the tool share one copy of these rules.
#ifndef AACRDR_READER_CONFIG_BITS_H
#define AACRDR_READER_CONFIG_BITS_H

#include <cstddef>
#include <cstdint>

#include "aacrdr.h"

// Reads fields of up to 32 bits. Reading past the end fails the reader for good: the read
// gives 0 and ok() turns false. Alignment counts from the first byte.
class AacBitReader {
  public:
    AacBitReader(const uint8_t *data, std::size_t bytes) : data_(data), bits_(bytes * 8) {}

    uint32_t Read(unsigned n) {
        if (n > bits_ - pos_ || !ok_) {
            ok_ = false;
            pos_ = bits_;
            return 0;
        }
        uint32_t v = 0;
        for (unsigned i = 0; i < n; ++i, ++pos_) {
            v = (v << 1) | ((data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u);
        }
        return v;
    }
    void ByteAlign() { Read(unsigned((8 - (pos_ & 7)) & 7)); }
    std::size_t BitPos() const { return pos_; }
    bool ok() const { return ok_; }

  private:
    const uint8_t *data_;
    std::size_t bits_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Writes fields of up to 32 bits into a caller's buffer of `capacity` bytes, which it clears
// as it goes. Writing past the capacity fails the writer for good. Alignment counts from the
// first byte written.
class AacBitWriter {
  public:
    AacBitWriter(uint8_t *out, std::size_t capacity) : out_(out), bits_(capacity * 8) {}

    void Write(uint32_t value, unsigned n) {
        if (n > bits_ - pos_ || !ok_) {
            ok_ = false;
            pos_ = bits_;
            return;
        }
        for (unsigned i = n; i-- > 0; ++pos_) {
            const uint8_t bit = uint8_t(0x80u >> (pos_ & 7));
            if ((pos_ & 7) == 0) {
                out_[pos_ >> 3] = 0;
            }
            if ((value >> i) & 1u) {
                out_[pos_ >> 3] |= bit;
            }
        }
    }
    void ByteAlign() { Write(0, unsigned((8 - (pos_ & 7)) & 7)); }
    // Bytes begun so far.
    std::size_t Bytes() const { return (pos_ + 7) / 8; }
    bool ok() const { return ok_; }

  private:
    uint8_t *out_;
    std::size_t bits_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// What a program_config_element tells about the stream.
struct AacProgramConfig {
    uint32_t objectType;     // the PCE's 2-bit object_type: audio object type - 1
    uint32_t samplingIndex;  // sampling_frequency_index
    uint32_t channels;       // output channels: two per channel pair, one per other element
    // The front, side and back elements in their order (is_cpe of each), and the LFEs.
    uint8_t frontCount, sideCount, backCount, lfeCount;
    uint8_t frontIsPair[15], sideIsPair[15], backIsPair[15];
};

// Walks a program_config_element at the reader's position (after any element id), copying it
// field by field to `out` when that is not null; the byte alignment before the comment is
// taken at the reader's position and redone at the writer's. False when the element runs
// past the bytes (or the writer's capacity).
inline bool AacWalkProgramConfig(AacBitReader &in, AacBitWriter *out, AacProgramConfig *pce) {
    auto copy = [&](unsigned n) {
        const uint32_t v = in.Read(n);
        if (out != nullptr) {
            out->Write(v, n);
        }
        return v;
    };
    copy(4);  // element_instance_tag
    pce->objectType = copy(2);
    pce->samplingIndex = copy(4);
    const uint32_t front = copy(4);
    const uint32_t side = copy(4);
    const uint32_t back = copy(4);
    const uint32_t lfe = copy(2);
    const uint32_t assoc = copy(3);
    const uint32_t cc = copy(4);
    if (copy(1)) {
        copy(4);  // mono_mixdown_element_number
    }
    if (copy(1)) {
        copy(4);  // stereo_mixdown_element_number
    }
    if (copy(1)) {
        copy(3);  // matrix_mixdown_idx, pseudo_surround_enable
    }
    uint32_t channels = lfe;
    pce->frontCount = uint8_t(front);
    pce->sideCount = uint8_t(side);
    pce->backCount = uint8_t(back);
    pce->lfeCount = uint8_t(lfe);
    for (uint32_t i = 0; i < front + side + back; ++i) {
        const uint8_t pair = uint8_t(copy(1));  // is_cpe
        copy(4);                                // element_tag_select
        channels += pair ? 2 : 1;
        uint8_t *slot = i < front          ? &pce->frontIsPair[i]
                        : i < front + side ? &pce->sideIsPair[i - front]
                                           : &pce->backIsPair[i - front - side];
        *slot = pair;
    }
    for (uint32_t i = 0; i < lfe + assoc; ++i) {
        copy(4);
    }
    for (uint32_t i = 0; i < cc; ++i) {
        copy(5);  // cc_element_is_ind_sw, valid_cc_element_tag_select
    }
    in.ByteAlign();
    if (out != nullptr) {
        out->ByteAlign();
    }
    const uint32_t commentBytes = copy(8);
    for (uint32_t i = 0; i < commentBytes; ++i) {
        copy(8);
    }
    pce->channels = channels;
    return in.ok() && (out == nullptr || out->ok());
}

// Audio object types and element ids the configuration walks name.
constexpr uint32_t kAacAotLtp = 4;
constexpr uint32_t kAacAotSbr = 5;
constexpr uint32_t kAacAotPs = 29;
constexpr uint32_t kAacAotEscape = 31;
constexpr uint32_t kAacIdPce = 5;  // id_syn_ele of a program_config_element

inline uint32_t AacReadObjectType(AacBitReader &in) {
    const uint32_t aot = in.Read(5);
    return aot == kAacAotEscape ? 32 + in.Read(6) : aot;
}

// The sampling_frequency_index, with the explicit 24-bit rate after an index of 15 skipped.
inline uint32_t AacReadSamplingIndex(AacBitReader &in) {
    const uint32_t index = in.Read(4);
    if (index == 15) {
        in.Read(24);
    }
    return index;
}

// The speaker positions (AACRDR_SPEAKER_... bits) of a channel configuration; 0 for 0 (a
// program config element gives the layout) and for the reserved values.
inline uint64_t AacSpeakersOfConfiguration(uint32_t channelConfig) {
    constexpr uint64_t kFront3 = AACRDR_SPEAKER_FC | AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR;
    constexpr uint64_t kBack2 = AACRDR_SPEAKER_BL | AACRDR_SPEAKER_BR;
    constexpr uint64_t k51 = kFront3 | kBack2 | AACRDR_SPEAKER_LFE;
    switch (channelConfig) {
        case 1:
            return AACRDR_SPEAKER_FC;
        case 2:
            return AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR;
        case 3:
            return kFront3;
        case 4:
            return kFront3 | AACRDR_SPEAKER_BC;
        case 5:
            return kFront3 | kBack2;
        case 6:
            return k51;
        case 7:  // the first pair is the inner one of the front
            return k51 | AACRDR_SPEAKER_FLC | AACRDR_SPEAKER_FRC;
        case 11:
            return k51 | AACRDR_SPEAKER_BC;
        case 12:  // surround pair, then rear pair
            return k51 | AACRDR_SPEAKER_SL | AACRDR_SPEAKER_SR;
        case 13:  // 22.2: every position
            return 0xFFFFFFu;
        case 14:  // 5.1 with a front height pair
            return k51 | AACRDR_SPEAKER_TFL | AACRDR_SPEAKER_TFR;
        default:
            return 0;
    }
}

// The speaker positions of a program config element's elements, placed by this rule: in the
// front, a single element listed first is the centre, one pair is front left and right, two
// pairs are the pair either side of the centre and then the outer front pair; on the sides,
// one pair is side left and right; at the back, one pair is back left and right and a single
// element listed last is the back centre, and two pairs without side elements are the side
// pair and then the back pair; one LFE is the LFE, a second one LFE2. 0 when an element falls
// outside the rule (the layout cannot be told as positions).
inline uint64_t AacSpeakersOfProgram(const AacProgramConfig &pce) {
    uint64_t mask = 0;
    uint32_t i = 0;
    if (pce.frontCount > 0 && !pce.frontIsPair[0]) {
        mask |= AACRDR_SPEAKER_FC;
        i = 1;
    }
    const uint32_t frontPairs = pce.frontCount - i;
    for (uint32_t k = i; k < pce.frontCount; ++k) {
        if (!pce.frontIsPair[k]) {
            return 0;
        }
    }
    if (frontPairs == 1) {
        mask |= AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR;
    } else if (frontPairs == 2) {
        mask |= AACRDR_SPEAKER_FLC | AACRDR_SPEAKER_FRC | AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR;
    } else if (frontPairs != 0) {
        return 0;
    }
    if (pce.sideCount > 1 || (pce.sideCount == 1 && !pce.sideIsPair[0])) {
        return 0;
    }
    if (pce.sideCount == 1) {
        mask |= AACRDR_SPEAKER_SL | AACRDR_SPEAKER_SR;
    }
    uint32_t backPairs = pce.backCount;
    if (pce.backCount > 0 && !pce.backIsPair[pce.backCount - 1]) {
        mask |= AACRDR_SPEAKER_BC;
        backPairs -= 1;
    }
    for (uint32_t k = 0; k < backPairs; ++k) {
        if (!pce.backIsPair[k]) {
            return 0;
        }
    }
    if (backPairs == 1) {
        mask |= AACRDR_SPEAKER_BL | AACRDR_SPEAKER_BR;
    } else if (backPairs == 2 && pce.sideCount == 0) {
        mask |= AACRDR_SPEAKER_SL | AACRDR_SPEAKER_SR | AACRDR_SPEAKER_BL | AACRDR_SPEAKER_BR;
    } else if (backPairs != 0) {
        return 0;
    }
    if (pce.lfeCount > 2) {
        return 0;
    }
    if (pce.lfeCount >= 1) {
        mask |= AACRDR_SPEAKER_LFE;
    }
    if (pce.lfeCount == 2) {
        mask |= AACRDR_SPEAKER_LFE2;
    }
    return mask;
}

#endif  // AACRDR_READER_CONFIG_BITS_H
