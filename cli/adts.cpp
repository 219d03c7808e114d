#include "cli/adts.h"

#include "aacrdr.h"
#include "syntax/config_bits.h"

namespace cli {

bool AdtsLayoutFor(const uint8_t *config, uint32_t configLen, AdtsLayout *layout,
                   std::vector<uint8_t> *pceElement, std::string *why) {
    AacBitReader in(config, configLen);
    uint32_t aot = AacReadObjectType(in);
    uint32_t index = in.Read(4);
    const uint32_t explicitRate = index == 15 ? in.Read(24) : 0;
    const uint32_t channelConfig = in.Read(4);
    if (aot == kAacAotSbr || aot == kAacAotPs) {
        AacReadSamplingIndex(in);  // the SBR rate; ADTS signals the core's
        aot = AacReadObjectType(in);
    }
    if (aot < 1 || aot > kAacAotLtp) {
        *why = "audio object type " + std::to_string(aot) + " has no ADTS profile";
        return false;
    }
    if (in.Read(1)) {
        *why = "960-sample frames cannot be signalled in an ADTS header";
        return false;
    }
    if (in.Read(1)) {
        in.Read(14);  // coreCoderDelay
    }
    in.Read(1);  // extensionFlag
    if (index >= 13) {
        // An explicit rate is carried only when it is one of the table's.
        index = 13;
        for (uint32_t i = 0; i < 13; ++i) {
            if (adts::kSamplingRates[i] == explicitRate) {
                index = i;
            }
        }
        if (index == 13) {
            *why = "the sampling rate " + std::to_string(explicitRate) +
                   " Hz has no ADTS sampling index";
            return false;
        }
    }
    if (channelConfig > 7 || !in.ok()) {
        *why = "channel configuration " + std::to_string(channelConfig) +
               " cannot be signalled in an ADTS header";
        return false;
    }
    layout->profile = aot - 1;
    layout->samplingIndex = index;
    layout->channelConfig = channelConfig;
    pceElement->clear();
    if (channelConfig == 0) {
        // The element opens a raw_data_block, which starts byte-aligned, so the alignment
        // inside the PCE is counted from the element's first bit.
        uint8_t element[AACRDR_MAX_CONFIG_SIZE];
        AacBitWriter out(element, sizeof element);
        out.Write(kAacIdPce, 3);
        AacProgramConfig pce{};
        if (!AacWalkProgramConfig(in, &out, &pce)) {
            *why = "the decoder configuration carries no program_config_element";
            return false;
        }
        pceElement->assign(element, element + out.Bytes());
    }
    return true;
}

void BuildAdtsHeader(const AdtsLayout &layout, uint32_t frameSize, uint8_t out[kAdtsHeaderSize]) {
    AacBitWriter w(out, kAdtsHeaderSize);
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
}

bool IsWholeAdtsFrame(const uint8_t *frame, uint32_t size) {
    return size >= kAdtsHeaderSize && adts::IsSync(frame) && adts::FrameLength(frame) == size;
}

}  // namespace cli
