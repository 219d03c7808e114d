// Entry points of the bundled decoder library.
#include "aacdec.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raw_data_block.h"
#include "sbr.h"
#include "stream_config.h"
#include "syntax/adts_header.h"
#include "syntax/bit_reader.h"

using namespace aacdec;

namespace {

static_assert(sizeof(AacStreamInfo) == 192, "the stream information block is 48 words");

// Whether the first access unit carries SBR data in a fill element. A unit cut short by the
// end of the buffered bytes still counts when the SBR payload came before the cut.
bool FirstUnitHasSbr(const uint8_t *unit, int64_t bytes, const CoreConfig &core) {
    if (unit == nullptr || bytes <= 0) {
        return false;
    }
    BlockFacts facts;
    uint32_t size = 0;
    const int32_t rc = WalkRawDataBlock(unit, static_cast<uint32_t>(bytes), core, &size, &facts);
    return facts.sbrPayload && (rc == kBlockOk || rc == kBlockTruncated);
}

// The output rate and samples per frame: SBR doubles both unless its rate is the core's.
void ApplySbr(uint32_t extensionRate, AacStreamInfo *info) {
    info->sbrPresent = 1;
    const uint32_t rate = extensionRate != 0 ? extensionRate : 2 * info->coreSampleRate;
    if (rate > info->coreSampleRate) {
        info->frameLength *= 2;
    }
    info->sampleRate = rate;
}

void FillFromConfig(const AudioConfig &cfg, AacStreamInfo *info) {
    std::memset(info, 0, sizeof *info);
    info->objectType = cfg.core.objectType;
    info->frameLength = cfg.core.frameLength;
    info->sampleRate = cfg.sampleRate;
    info->channelConfig = cfg.channelConfig;
    info->channels = cfg.channels;
    info->samplingIndex = cfg.samplingIndex;
    info->coreSampleRate = cfg.sampleRate;
    info->psPresent = cfg.psPresent;
    info->rawBlocks = 1;
    info->coreFrameLength = cfg.core.frameLength;
    info->bandTableIndex = cfg.core.tableIndex;
    info->pcePresent = cfg.pcePresent;
    info->sbrSignalling = cfg.sbrSignalling;
    info->coreCoderDelay = cfg.coreCoderDelay;
    info->extensionFlag = cfg.extensionFlag;
    info->bitrate = cfg.bitrate;
    if (cfg.sbrPresent) {
        ApplySbr(cfg.extensionSampleRate, info);
    }
}

// Completes a configuration that signals nothing about SBR from the first access unit.
void DetectImplicitSbr(const uint8_t *unit, int64_t bytes, const CoreConfig &core,
                       AacStreamInfo *info) {
    if (info->sbrSignalling == kSbrNone && FirstUnitHasSbr(unit, bytes, core)) {
        info->sbrSignalling = kSbrImplicit;
        ApplySbr(0, info);
    }
}

// Parametric stereo a configuration does not signal, seen in the SBR payloads of the first
// raw_data_blocks of a one-channel SBR stream: the first that carries it turns the stream's
// output to stereo. The search looks at kPsSearchBlocks blocks at most, and at none of a
// stream without SBR or with more than one channel.
constexpr uint32_t kPsSearchBlocks = 8;

class PsSearch {
  public:
    PsSearch(const CoreConfig &core, const AacStreamInfo &info)
        : core_(core), wanted_(info.sbrPresent == 1 && info.psPresent == 0 && info.channels == 1) {
        sbr_.outputRate = info.sampleRate;
    }

    // Whether another block is worth reading.
    bool More() const { return wanted_ && !found_ && blocks_ < kPsSearchBlocks; }
    bool found() const { return found_; }

    // Looks at the raw_data_block at `block` (`bytes` available, maybe cut short); returns its
    // size, or 0 when it does not end within the bytes.
    uint32_t Block(const uint8_t *block, uint32_t bytes) {
        ++blocks_;
        BlockFacts facts;
        uint32_t size = 0;
        const int32_t rc = WalkRawDataBlock(block, bytes, core_, &size, &facts, Walk::kReference);
        if ((rc == kBlockOk || rc == kBlockTruncated) && facts.sbrPayload &&
            facts.sbrAfterLoneSce &&
            ReadSbrSinglePayload(block, bytes, facts.sbrBit, facts.sbrBytes, &sbr_) == kSbrWithPs) {
            found_ = true;
        }
        return rc == kBlockOk ? size : 0;
    }

    // Marks `info` as the parametric stereo stream it was found to be.
    void Apply(AacStreamInfo *info) const {
        if (found_) {
            info->psPresent = 1;
            info->channels = 2;
        }
    }

  private:
    CoreConfig core_;
    bool wanted_;
    bool found_ = false;
    uint32_t blocks_ = 0;
    SbrReader sbr_;
};

// The search over units that follow each other (raw and ADIF streams).
void DetectImplicitPsInUnits(const uint8_t *unit, int64_t bytes, const CoreConfig &core,
                             AacStreamInfo *info) {
    PsSearch search(core, *info);
    while (unit != nullptr && bytes > 0 && search.More()) {
        const uint32_t size = search.Block(unit, uint32_t(bytes));
        if (size == 0) {
            break;
        }
        unit += size;
        bytes -= size;
    }
    search.Apply(info);
}

// The search over ADTS frames: the first raw_data_block of each.
void DetectImplicitPsInFrames(const uint8_t *data, uint32_t count, const CoreConfig &core,
                              AacStreamInfo *info) {
    PsSearch search(core, *info);
    uint32_t pos = 0;
    adts::Header h;
    while (search.More() && adts::ReadHeader(data + pos, count - pos, &h) &&
           h.frameLength >= h.headerBytes) {
        const uint32_t blockStart = pos + (h.protectionAbsent ? 7u : 9u + 2u * (h.rawBlocks - 1));
        const uint32_t frameEnd = count - pos > h.frameLength ? pos + h.frameLength : count;
        if (frameEnd <= blockStart) {
            break;
        }
        search.Block(data + blockStart, frameEnd - blockStart);
        if (count - pos <= h.frameLength) {
            break;
        }
        pos += h.frameLength;
    }
    search.Apply(info);
}

// Output channels of an ADTS stream whose channel_configuration is 0: the program config
// element that opens its first raw_data_block gives the layout. 0 when there is none.
uint32_t ChannelsOfLeadingPce(const uint8_t *block, uint32_t bytes) {
    BitReader br(block, bytes);
    ProgramConfig pce;
    if (br.Read(3) != kIdPce || !ReadProgramConfig(br, &pce)) {
        return 0;
    }
    return pce.channels;
}

int32_t ReadAdts(const uint8_t *data, uint16_t *count, AacStreamInfo *info) {
    adts::Header h;
    if (!adts::ReadHeader(data, *count, &h)) {
        return 1;
    }
    AacStreamInfo out;
    std::memset(&out, 0, sizeof out);
    out.objectType = h.profile + 1;
    out.frameLength = 1024u * h.rawBlocks;
    out.sampleRate = adts::SamplingRate(h.samplingIndex);
    out.channelConfig = h.channelConfig;
    out.samplingIndex = h.samplingIndex;
    out.coreSampleRate = out.sampleRate;
    out.rawBlocks = h.rawBlocks;
    out.coreFrameLength = 1024;
    out.bandTableIndex = h.samplingIndex;
    out.pcePresent = h.channelConfig == 0;
    CoreConfig core;
    core.objectType = out.objectType;
    core.tableIndex = h.samplingIndex;
    core.frameLength = 1024;
    // The first raw_data_block follows the header, the block positions and the CRC word.
    const uint32_t blockStart = h.protectionAbsent ? 7u : 9u + 2u * (h.rawBlocks - 1);
    const uint32_t frameEnd = h.frameLength < *count ? h.frameLength : *count;
    const uint32_t blockBytes = frameEnd > blockStart ? frameEnd - blockStart : 0;
    out.channels = h.channelConfig != 0 ? adts::ChannelsOfConfiguration(h.channelConfig)
                                        : ChannelsOfLeadingPce(data + blockStart, blockBytes);
    if (blockBytes != 0) {
        DetectImplicitSbr(data + blockStart, blockBytes, core, &out);
    }
    DetectImplicitPsInFrames(data, *count, core, &out);
    *info = out;
    *count = static_cast<uint16_t>(h.headerBytes);
    return 0;
}

int32_t ReadAdif(const uint8_t *data, uint16_t *count, AacStreamInfo *info) {
    AudioConfig cfg;
    uint32_t headerBytes = 0;
    if (ReadAdifHeader(data, *count, &cfg, &headerBytes) != 0) {
        return 1;
    }
    if (cfg.core.objectType > kAotLtp) {
        return 2;
    }
    AacStreamInfo out;
    FillFromConfig(cfg, &out);
    DetectImplicitSbr(data + headerBytes, int64_t(*count) - headerBytes, cfg.core, &out);
    DetectImplicitPsInUnits(data + headerBytes, int64_t(*count) - headerBytes, cfg.core, &out);
    *info = out;
    *count = static_cast<uint16_t>(headerBytes);
    return 0;
}

int32_t ReadRaw(const uint8_t *data, uint16_t count, AacStreamInfo *info, const uint8_t *firstUnit,
                int32_t firstUnitLen) {
    AudioConfig cfg;
    const int32_t rc = ReadAudioSpecificConfig(data, count, &cfg);
    if (rc != 0) {
        return rc;
    }
    AacStreamInfo out;
    FillFromConfig(cfg, &out);
    DetectImplicitSbr(firstUnit, firstUnitLen, cfg.core, &out);
    if (!cfg.psSignalled) {  // a configuration that says PS is absent is taken at its word
        DetectImplicitPsInUnits(firstUnit, firstUnitLen, cfg.core, &out);
    }
    *info = out;
    return 0;
}

}  // namespace

extern "C" int32_t AACDEC_GetSBRFrameInfo(const uint8_t *data, uint16_t *count, AacStreamInfo *info,
                                          int32_t format, const uint8_t *firstUnit,
                                          int32_t firstUnitLen) {
    if (data == nullptr || count == nullptr || info == nullptr) {
        return 1;
    }
    switch (format) {
        case AACDEC_FORMAT_ADTS:
            return ReadAdts(data, count, info);
        case AACDEC_FORMAT_ADIF:
            return ReadAdif(data, count, info);
        case AACDEC_FORMAT_RAW:
            return ReadRaw(data, *count, info, firstUnit, firstUnitLen);
        default:
            return 1;
    }
}

namespace {

// Sizing keeps one unit sized ahead in the scratch state: while a unit is walked, the unit
// expected after it is walked beside it (two walks in flight go faster than one after the
// other), and when the first ends where the second was taken to begin, the second's size is
// kept with a copy of its bytes. The next call uses it only for the same bytes under the same
// configuration, so what it returns is what a walk of those bytes returns.
struct SizedAhead {
    uint32_t mark;  // kSizedAheadMark while the rest holds a unit sized ahead
    uint32_t size;
    CoreConfig core;
};
constexpr uint32_t kSizedAheadMark = 0x53495a45;
constexpr uint32_t kSizedAheadBytes = AACDEC_STATE_SIZE - sizeof(SizedAhead);
static_assert(sizeof(SizedAhead) < AACDEC_STATE_SIZE, "the scratch state holds the record");

bool SameCore(const CoreConfig &a, const CoreConfig &b) {
    return a.objectType == b.objectType && a.tableIndex == b.tableIndex &&
           a.frameLength == b.frameLength;
}

// Where the unit after the one at `unit` probably begins: the next place its own first two
// bytes appear (consecutive units of a stream tend to begin alike). 0 when they appear
// nowhere in the `count` bytes. Where the machine has 16-byte vectors, 32 places are tried at
// once, both bytes together, so that a place where only the first byte matches (one in 256
// of the bytes) costs no branch of its own.
uint32_t ExpectedNextUnit(const uint8_t *unit, uint32_t count) {
    constexpr uint32_t kShortestUnit = 4;
    if (count < 2 * kShortestUnit) {
        return 0;
    }
    const uint8_t first = unit[0];
    const uint8_t second = unit[1];
    uint32_t at = kShortestUnit;
#if defined(__SSE2__)
    const __m128i firsts = _mm_set1_epi8(char(first));
    const __m128i seconds = _mm_set1_epi8(char(second));
    // The places whose pair lies in the 17 bytes from `p` on.
    const auto pairsAt = [&](const uint8_t *p) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(x, firsts), _mm_cmpeq_epi8(y, seconds));
        return uint32_t(_mm_movemask_epi8(both));
    };
    for (; at + 33 <= count; at += 32) {
        const uint32_t found = pairsAt(unit + at) | pairsAt(unit + at + 16) << 16;
        if (found != 0) {
            return at + uint32_t(__builtin_ctz(found));
        }
    }
    if (at + 17 <= count) {
        const uint32_t found = pairsAt(unit + at);
        if (found != 0) {
            return at + uint32_t(__builtin_ctz(found));
        }
        at += 16;
    }
#endif
    const uint8_t *p = unit + at;
    const uint8_t *end = unit + count - 1;  // the second byte must lie within the count too
    while (p < end) {
        const void *hit = std::memchr(p, first, size_t(end - p));
        if (hit == nullptr) {
            return 0;
        }
        p = static_cast<const uint8_t *>(hit);
        if (p[1] == second) {
            return uint32_t(p - unit);
        }
        ++p;
    }
    return 0;
}

}  // namespace

extern "C" int32_t AACDEC_Parser(const uint8_t *unit, int32_t format, const AacStreamInfo *info,
                                 uint32_t *count, void *state) {
    if (unit == nullptr || info == nullptr || count == nullptr) {
        return 4;
    }
    if (format != AACDEC_FORMAT_RAW && format != AACDEC_FORMAT_ADIF) {
        return 3;
    }
    const CoreConfig core = SizingConfig(*info);
    uint8_t *scratch = static_cast<uint8_t *>(state);
    if (scratch == nullptr) {
        uint32_t size = 0;
        const int32_t rc = WalkRawDataBlock(unit, *count, core, &size, nullptr);
        if (rc != kBlockOk) {
            return rc;
        }
        *count = size;
        return 0;
    }
    SizedAhead ahead;
    std::memcpy(&ahead, scratch, sizeof ahead);
    if (ahead.mark == kSizedAheadMark) {
        const uint32_t cleared = 0;
        std::memcpy(scratch, &cleared, sizeof cleared);
        if (SameCore(ahead.core, core) && ahead.size <= *count &&
            std::memcmp(unit, scratch + sizeof ahead, ahead.size) == 0) {
            *count = ahead.size;
            return 0;
        }
    }
    const uint32_t next = ExpectedNextUnit(unit, *count);
    if (next == 0) {
        uint32_t size = 0;
        const int32_t rc = WalkRawDataBlock(unit, *count, core, &size, nullptr);
        if (rc != kBlockOk) {
            return rc;
        }
        *count = size;
        return 0;
    }
    const TwoBlocks two = WalkTwoBlocks(unit, *count, unit + next, *count - next, core, next);
    if (two.firstResult != kBlockOk) {
        return two.firstResult;
    }
    if (two.secondWalked && two.secondResult == kBlockOk && two.secondSize <= kSizedAheadBytes) {
        ahead.mark = kSizedAheadMark;
        ahead.size = two.secondSize;
        ahead.core = core;
        std::memcpy(scratch + sizeof ahead, unit + next, two.secondSize);
        std::memcpy(scratch, &ahead, sizeof ahead);
    }
    *count = two.firstSize;
    return 0;
}
