// MSB-first bit fields over byte buffers, and the walk of a program_config_element, for the
// decoder configurations the library hands out and the tool re-frames. Header-only and free
// of allocation: the library and the tool share one copy of these rules.
#ifndef AACRDR_READER_CONFIG_BITS_H
#define AACRDR_READER_CONFIG_BITS_H

#include <cstddef>
#include <cstdint>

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
    for (uint32_t i = 0; i < front + side + back; ++i) {
        channels += copy(1) ? 2 : 1;  // is_cpe
        copy(4);                      // element_tag_select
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

#endif  // AACRDR_READER_CONFIG_BITS_H
