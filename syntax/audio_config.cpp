#include "syntax/audio_config.h"

#include "syntax/adts_header.h"
#include "syntax/bit_reader.h"
#include "syntax/program_config.h"

namespace aacdec {
namespace {

constexpr uint32_t kSyncExtensionSbr = 0x2B7;
constexpr uint32_t kSyncExtensionPs = 0x548;

// audioObjectType with its escape: 31 means 32 plus the next 6 bits.
uint32_t ReadObjectType(BitReader &br) {
    const uint32_t aot = br.Read(5);
    return aot == kAotEscape ? 32 + br.Read(6) : aot;
}

// samplingFrequencyIndex with its escape; returns the rate in Hz, 0 for a reserved index.
uint32_t ReadSamplingFrequency(BitReader &br, uint32_t *index) {
    *index = br.Read(4);
    return *index == 15 ? br.Read(24) : adts::SamplingRate(*index);
}

bool IsSizedCore(uint32_t aot) {
    return aot >= kAotMain && aot <= kAotLtp;
}

}  // namespace

int32_t ReadAudioSpecificConfig(const uint8_t *data, uint32_t bytes, AudioConfig *out) {
    BitReader br(data, bytes);
    AudioConfig cfg;
    uint32_t aot = ReadObjectType(br);
    cfg.sampleRate = ReadSamplingFrequency(br, &cfg.samplingIndex);
    cfg.channelConfig = br.Read(4);
    if (aot == kAotSbr || aot == kAotPs) {
        cfg.sbrPresent = 1;
        cfg.psPresent = aot == kAotPs;
        cfg.sbrSignalling = kSbrExplicit;
        uint32_t extIndex = 0;
        cfg.extensionSampleRate = ReadSamplingFrequency(br, &extIndex);
        aot = ReadObjectType(br);
        if (cfg.extensionSampleRate == 0) {
            return 1;
        }
    }
    if (br.failed() || cfg.sampleRate == 0) {
        return 1;
    }
    if (!IsSizedCore(aot)) {
        return 2;
    }
    cfg.core.objectType = aot;
    cfg.core.tableIndex = TableIndexForRate(cfg.sampleRate);
    if (cfg.samplingIndex < 13) {
        cfg.core.tableIndex = cfg.samplingIndex;
    }

    // GASpecificConfig
    cfg.core.frameLength = br.ReadBit() ? 960u : 1024u;
    if (br.ReadBit()) {  // dependsOnCoreCoder
        cfg.coreCoderDelay = br.Read(14);
    }
    cfg.extensionFlag = br.ReadBit();
    if (cfg.channelConfig == 0) {
        ProgramConfig pce;
        if (!ReadProgramConfig(br, &pce)) {
            return 1;
        }
        cfg.channels = pce.channels;
        cfg.pcePresent = 1;
    } else {
        cfg.channels = adts::ChannelsOfConfiguration(cfg.channelConfig);
        if (cfg.channels == 0) {
            return 1;
        }
    }
    if (cfg.extensionFlag) {
        br.Skip(1);  // extensionFlag3
    }
    if (br.failed()) {
        return 1;
    }

    // Backward-compatible signalling of SBR and PS after the core's configuration.
    if (cfg.sbrSignalling != kSbrExplicit && br.bitsLeft() >= 16) {
        if (br.Read(11) == kSyncExtensionSbr && ReadObjectType(br) == kAotSbr) {
            // sbrPresentFlag says either way whether SBR is there, so a stream with the flag
            // clear is not searched for SBR data later.
            const bool sbr = br.ReadBit();
            uint32_t extIndex = 0;
            const uint32_t rate = sbr ? ReadSamplingFrequency(br, &extIndex) : 0u;
            if (!br.failed() && (!sbr || rate != 0)) {
                cfg.sbrSignalling = kSbrSyncExtension;
                cfg.sbrPresent = sbr;
                cfg.extensionSampleRate = rate;
                if (sbr && br.bitsLeft() >= 12 && br.Read(11) == kSyncExtensionPs) {
                    cfg.psPresent = br.ReadBit();
                }
            }
        }
    }
    if (cfg.psPresent && cfg.channels == 1) {
        cfg.channels = 2;
    }
    *out = cfg;
    return 0;
}

}  // namespace aacdec
