/*
 * Parses an AudioSpecificConfig in one forward pass: object type and rate, an optional explicit
 * SBR or PS layer, the core's own settings, then an optional sync extension. What one stage finds
 * decides what the next one reads. Damage in the core part rejects the whole configuration, while
 * a damaged trailing extension is left unreported.
 */
#include "syntax/audio_config.h"

#include "syntax/adts_header.h"
#include "syntax/bit_reader.h"

namespace aacsyntax {
namespace {

// audioObjectType with its escape.
uint32_t ReadObjectType(BitReader &br) {
    const uint32_t aot = br.Read(5);
    // After the escape, 6 more bits count up from 32: a value of 10 gives type 42.
    return aot == kAotEscape ? 32 + br.Read(6) : aot;
}

// samplingFrequencyIndex with its escape; returns the rate in Hz, 0 for a reserved index.
uint32_t ReadSamplingFrequency(BitReader &br, uint32_t *index, uint32_t *explicitRate) {
    *index = br.Read(4);
    if (*index == 15) {
        *explicitRate = br.Read(24);
        return *explicitRate;
    }
    return SamplingRateOfIndex(*index);
}

}  // namespace

uint32_t SamplingRateOfIndex(uint32_t samplingIndex) {
    return adts::SamplingRate(samplingIndex);
}

int32_t ReadAudioSpecificConfig(const uint8_t *data, uint32_t bytes, AudioSpecificConfig *out) {
    BitReader br(data, bytes);
    AudioSpecificConfig cfg;
    uint32_t aot = ReadObjectType(br);
    cfg.sampleRate = ReadSamplingFrequency(br, &cfg.samplingIndex, &cfg.explicitRate);
    cfg.channelConfig = br.Read(4);
    if (aot == kAotSbr || aot == kAotPs) {
        cfg.sbrPresent = 1;
        cfg.psPresent = aot == kAotPs;
        cfg.psSignalled = aot == kAotPs;
        cfg.sbrSignalling = kSbrExplicit;
        uint32_t extIndex = 0, extExplicit = 0;
        cfg.extensionSampleRate = ReadSamplingFrequency(br, &extIndex, &extExplicit);
        // The first type only announced SBR or PS; the core's own type follows the extension rate
        // and replaces it here.
        aot = ReadObjectType(br);
        if (cfg.extensionSampleRate == 0) {
            return kConfigBroken;
        }
    }
    if (br.failed() || cfg.sampleRate == 0) {
        return kConfigBroken;
    }
    cfg.objectType = aot;
    cfg.channels = adts::ChannelsOfConfiguration(cfg.channelConfig);
    if (!IsSizedCore(aot)) {
        *out = cfg;
        return kConfigNotSized;
    }

    // GASpecificConfig
    cfg.frameLength = br.ReadBit() ? 960u : 1024u;
    cfg.dependsOnCoreCoder = br.ReadBit();
    if (cfg.dependsOnCoreCoder) {
        cfg.coreCoderDelay = br.Read(14);
    }
    cfg.extensionFlag = br.ReadBit();
    if (cfg.channelConfig == 0) {
        // Noted before the element is parsed, since parsing moves the reader on.
        cfg.pceBitStart = br.position();
        if (!ReadProgramConfig(br, &cfg.pce)) {
            return kConfigBroken;
        }
        cfg.pcePresent = true;
        cfg.channels = cfg.pce.channels;
    } else if (cfg.channels == 0) {
        // A configuration with no channels in the table, such as 8, brings no element to take them
        // from.
        return kConfigBroken;
    }
    if (cfg.extensionFlag) {
        br.Skip(1);  // extensionFlag3
    }
    if (br.failed()) {
        return kConfigBroken;
    }

    // Backward-compatible signalling of SBR and PS after the core's configuration.
    if (cfg.sbrSignalling != kSbrExplicit && br.bitsLeft() >= 16) {
        // The 16 bits required above are these two fields, 11 and 5 without an escape. A mismatch
        // uses them up, but nothing is read afterwards.
        if (br.Read(11) == kSyncExtensionSbr && ReadObjectType(br) == kAotSbr) {
            // sbrPresentFlag says either way whether SBR is there, so a stream with the flag
            // clear is not searched for SBR data later.
            const bool sbr = br.ReadBit();
            uint32_t extIndex = 0, extExplicit = 0;
            const uint32_t rate = sbr ? ReadSamplingFrequency(br, &extIndex, &extExplicit) : 0u;
            // A cut-off or reserved extension rate is dropped and the core configuration stands,
            // unlike the explicit case above, where it is an error.
            if (!br.failed() && (!sbr || rate != 0)) {
                cfg.sbrSignalling = kSbrSyncExtension;
                cfg.sbrPresent = sbr;
                cfg.extensionSampleRate = rate;
                if (sbr && br.bitsLeft() >= 12 && br.Read(11) == kSyncExtensionPs) {
                    cfg.psPresent = br.ReadBit();
                    cfg.psSignalled = !br.failed();
                }
            }
        }
    }
    *out = cfg;
    return kConfigOk;
}

}  // namespace aacsyntax
