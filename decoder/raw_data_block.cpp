#include "raw_data_block.h"

#include "huffman.h"
#include "ics.h"
#include "syntax/bit_reader.h"

namespace aacdec {
namespace {

// extension_type values of a fill element that carry SBR data.
constexpr uint32_t kExtSbrData = 13;
constexpr uint32_t kExtSbrDataCrc = 14;

bool ReadChannelPair(BitReader &br, const CoreConfig &cfg, Walk walk) {
    br.Skip(4);  // element_instance_tag
    const bool commonWindow = br.ReadBit();
    ChannelStream streams[2];
    if (commonWindow) {
        if (!ReadIcsInfo(br, cfg, true, &streams[0].info)) {
            return false;
        }
        streams[1].info = streams[0].info;
        const uint32_t msMaskPresent = br.Read(2);
        if (msMaskPresent == 3) {
            return false;
        }
        if (msMaskPresent == 1) {
            br.Skip(streams[0].info.numWindowGroups * streams[0].info.maxSfb);  // ms_used
        }
    }
    return ReadChannelStream(br, cfg, commonWindow, &streams[0], walk) &&
           ReadChannelStream(br, cfg, commonWindow, &streams[1], walk);
}

bool ReadCouplingChannel(BitReader &br, const CoreConfig &cfg, Walk walk) {
    br.Skip(4);  // element_instance_tag
    const bool independentlySwitched = br.ReadBit();
    const uint32_t coupled = br.Read(3) + 1;
    uint32_t gainLists = 0;
    for (uint32_t c = 0; c < coupled; ++c) {
        ++gainLists;
        const bool targetIsCpe = br.ReadBit();
        br.Skip(4);  // cc_target_tag_select
        if (targetIsCpe) {
            const bool left = br.ReadBit();
            const bool right = br.ReadBit();
            if (left && right) {
                ++gainLists;
            }
        }
    }
    br.Skip(1 + 1 + 2);  // cc_domain, gain_element_sign, gain_element_scale
    ChannelStream cs;
    if (!ReadChannelStream(br, cfg, false, &cs, walk)) {
        return false;
    }
    for (uint32_t c = 1; c < gainLists; ++c) {
        const bool common = independentlySwitched || br.ReadBit();
        if (common) {
            HuffDecode(br, kScalefactorBook);  // common_gain_element
            continue;
        }
        for (uint32_t g = 0; g < cs.info.numWindowGroups; ++g) {
            for (uint32_t i = 0; i < cs.sectionCount[g]; ++i) {
                const Section &sec = cs.sections[g][i];
                if (sec.cb == kZeroHcb) {
                    continue;
                }
                for (uint32_t sfb = sec.start; sfb < sec.end; ++sfb) {
                    HuffDecode(br, kScalefactorBook);  // dpcm_gain_element
                }
            }
        }
    }
    return !br.failed();
}

void SkipDataStream(BitReader &br) {
    br.Skip(4);  // element_instance_tag
    const bool align = br.ReadBit();
    uint32_t count = br.Read(8);
    if (count == 255) {
        count += br.Read(8);  // esc_count
    }
    if (align) {
        br.ByteAlign();
    }
    br.Skip(8 * count);
}

// `channelElements` counts the channel elements before the fill element, `lastId` is the
// last one's id.
void SkipFill(BitReader &br, BlockFacts *facts, uint32_t channelElements, uint32_t lastId) {
    uint32_t count = br.Read(4);
    if (count == 15) {
        count += br.Read(8) - 1;  // esc_count
    }
    if (count > 0) {
        const uint32_t type = br.Peek(4);  // extension_type of the first payload
        if (!br.failed() && (type == kExtSbrData || type == kExtSbrDataCrc) && !facts->sbrPayload) {
            facts->sbrPayload = true;
            facts->sbrBit = br.position();
            facts->sbrBytes = count;
            facts->sbrAfterLoneSce = channelElements == 1 && lastId == kIdSce;
        }
    }
    br.Skip(8 * count);
}

bool SizedConfig(const CoreConfig &cfg) {
    return cfg.objectType >= kAotMain && cfg.objectType <= kAotLtp && cfg.tableIndex < 13 &&
           (cfg.frameLength == 1024 || cfg.frameLength == 960);
}

}  // namespace

CoreConfig SizingConfig(const AacStreamInfo &info) {
    CoreConfig core;
    core.objectType = info.objectType;
    core.tableIndex = info.bandTableIndex;
    core.frameLength = info.coreFrameLength;
    return core;
}

int32_t WalkRawDataBlock(const uint8_t *data, uint32_t bytes, const CoreConfig &cfg, uint32_t *size,
                         BlockFacts *facts, Walk walk) {
    if (!SizedConfig(cfg)) {
        return kBlockUnsupported;
    }
    BlockFacts unused;
    BlockFacts &found = facts != nullptr ? *facts : unused;
    found = BlockFacts();
    BitReader br(data, bytes);
    uint32_t channelElements = 0;
    uint32_t lastChannelId = kIdEnd;
    for (;;) {
        const uint32_t id = br.Read(3);
        if (br.failed()) {
            return kBlockTruncated;
        }
        bool ok = true;
        switch (id) {
            case kIdSce:
            case kIdLfe: {
                br.Skip(4);  // element_instance_tag
                ChannelStream cs;
                ok = ReadChannelStream(br, cfg, false, &cs, walk);
                break;
            }
            case kIdCpe:
                ok = ReadChannelPair(br, cfg, walk);
                break;
            case kIdCce:
                ok = ReadCouplingChannel(br, cfg, walk);
                break;
            case kIdDse:
                SkipDataStream(br);
                break;
            case kIdPce: {
                ProgramConfig pce;
                ok = ReadProgramConfig(br, &pce);
                break;
            }
            case kIdFil:
                SkipFill(br, &found, channelElements, lastChannelId);
                break;
            default: {  // kIdEnd
                br.ByteAlign();
                if (br.failed()) {
                    return kBlockTruncated;
                }
                *size = br.position() / 8;
                return kBlockOk;
            }
        }
        if (br.failed()) {
            return kBlockTruncated;
        }
        if (!ok) {
            return kBlockBroken;
        }
        if (id == kIdSce || id == kIdCpe || id == kIdLfe) {
            ++channelElements;
            lastChannelId = id;
        }
    }
}

}  // namespace aacdec
