#include "cli/adts.h"

#include "cli/bits.h"

namespace cli {

namespace {

constexpr uint32_t kAotLtp = 4;
constexpr uint32_t kAotSbr = 5;
constexpr uint32_t kAotPs = 29;
constexpr uint32_t kAotEscape = 31;

// Copies a program_config_element field by field; the byte alignment before the comment is
// redone for the writer's position.
bool CopyPce(BitReader &in, BitWriter &out) {
    auto copy = [&](unsigned n) {
        const uint32_t v = in.Read(n);
        out.Write(v, n);
        return v;
    };
    copy(4);  // element_instance_tag
    copy(2);  // object_type
    copy(4);  // sampling_frequency_index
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
    for (uint32_t i = 0; i < front + side + back; ++i) {
        copy(5);  // is_cpe, element_tag_select
    }
    for (uint32_t i = 0; i < lfe + assoc; ++i) {
        copy(4);
    }
    for (uint32_t i = 0; i < cc; ++i) {
        copy(5);  // cc_element_is_ind_sw, valid_cc_element_tag_select
    }
    in.ByteAlign();
    out.ByteAlign();
    const uint32_t commentBytes = copy(8);
    for (uint32_t i = 0; i < commentBytes; ++i) {
        copy(8);
    }
    return in.ok();
}

uint32_t ReadObjectType(BitReader &in) {
    const uint32_t aot = in.Read(5);
    return aot == kAotEscape ? 32 + in.Read(6) : aot;
}

void SkipSamplingFrequency(BitReader &in) {
    if (in.Read(4) == 15) {
        in.Read(24);
    }
}

}  // namespace

bool AdtsLayoutFor(const AacStreamInfo &info, AdtsLayout *layout, std::string *why) {
    if (info.objectType < 1 || info.objectType > kAotLtp) {
        *why = "audio object type " + std::to_string(info.objectType) + " has no ADTS profile";
        return false;
    }
    if (info.coreFrameLength != 0 && info.coreFrameLength != 1024) {
        *why = std::to_string(info.coreFrameLength) +
               "-sample frames cannot be signalled in an ADTS header";
        return false;
    }
    uint32_t index = info.samplingIndex;
    if (index >= 13) {
        // An explicit rate is carried only when it is one of the table's.
        index = 13;
        for (uint32_t i = 0; i < 13; ++i) {
            if (adts::kSamplingRates[i] == info.coreSampleRate) {
                index = i;
            }
        }
        if (index == 13) {
            *why = "the sampling rate " + std::to_string(info.coreSampleRate) +
                   " Hz has no ADTS sampling index";
            return false;
        }
    }
    if (info.channelConfig > 7) {
        *why = "channel configuration " + std::to_string(info.channelConfig) +
               " cannot be signalled in an ADTS header";
        return false;
    }
    layout->profile = info.objectType - 1;
    layout->samplingIndex = index;
    layout->channelConfig = info.channelConfig;
    return true;
}

void BuildAdtsHeader(const AdtsLayout &layout, uint32_t frameSize, uint8_t out[kAdtsHeaderSize]) {
    BitWriter w;
    w.Write(0xFFF, 12);  // syncword
    w.Write(0, 1);       // ID: MPEG-4
    w.Write(0, 2);       // layer
    w.Write(1, 1);       // protection_absent
    w.Write(layout.profile, 2);
    w.Write(layout.samplingIndex, 4);
    w.Write(0, 1);  // private_bit
    w.Write(layout.channelConfig, 3);
    w.Write(0, 4);  // original_copy, home, copyright bits
    w.Write(frameSize, 13);
    w.Write(0x7FF, 11);  // adts_buffer_fullness: variable rate
    w.Write(0, 2);       // number_of_raw_data_blocks_in_frame - 1
    for (uint32_t i = 0; i < kAdtsHeaderSize; ++i) {
        out[i] = w.bytes()[i];
    }
}

bool IsWholeAdtsFrame(const uint8_t *frame, uint32_t size) {
    return size >= kAdtsHeaderSize && adts::IsSync(frame) && adts::FrameLength(frame) == size;
}

bool ExtractPceElement(int32_t format, const uint8_t *data, uint32_t bytes,
                       std::vector<uint8_t> *element, std::string *why) {
    BitReader in(data, bytes);
    if (format == AACDEC_FORMAT_ADIF) {
        in.Read(32);  // "ADIF"
        if (in.Read(1)) {
            in.Read(32);  // copyright_id: 72 bits
            in.Read(32);
            in.Read(8);
        }
        in.Read(2);  // original_copy, home
        const bool constantRate = in.Read(1) == 0;
        in.Read(23);  // bitrate
        if (in.Read(4) != 0) {
            *why = "the ADIF header describes more than one program";
            return false;
        }
        if (constantRate) {
            in.Read(20);  // adif_buffer_fullness
        }
    } else if (format == AACDEC_FORMAT_RAW) {
        uint32_t aot = ReadObjectType(in);
        SkipSamplingFrequency(in);
        const uint32_t channelConfig = in.Read(4);
        if (aot == kAotSbr || aot == kAotPs) {
            SkipSamplingFrequency(in);
            aot = ReadObjectType(in);
        }
        if (aot < 1 || aot > kAotLtp || channelConfig != 0) {
            *why = "the decoder configuration carries no program_config_element";
            return false;
        }
        in.Read(1);  // frameLengthFlag
        if (in.Read(1)) {
            in.Read(14);  // coreCoderDelay
        }
        in.Read(1);  // extensionFlag
    } else {
        *why = "the stream carries its layout in its frames";
        return false;
    }
    BitWriter out;
    out.Write(kIdPce, 3);
    // The element opens a raw_data_block, which starts byte-aligned, so the alignment inside
    // the PCE is counted from the element's first bit.
    if (!CopyPce(in, out)) {
        *why = "the program_config_element runs past the stream header";
        return false;
    }
    *element = out.bytes();
    return true;
}

}  // namespace cli
