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

// The run a lane takes between a channel stream's scale factors and its spectral data: the
// pulse, TNS and gain control flags as one codeword of three zero bits, which is what a stream
// without any of that data holds there. Other bits are no codeword of it: the lane then reads
// the data on its own. So the scale factors, the flags and the spectral data are one list of
// runs, walked without a stop between them.
struct SideFlagsTables {
    uint32_t table[8];
    uint8_t runs[1u << kHuffRunWidths[0]];
    constexpr SideFlagsTables() : table(), runs() {
        table[0] = (3u << 24) | (3u << 9);  // three bits taken, a codeword of three bits
        for (uint32_t i = 0; i < (1u << (kHuffRunWidths[0] - 3)); ++i) {
            runs[i] = uint8_t(1u << 6 | 3u);  // one codeword of three bits
        }
    }
};
constexpr SideFlagsTables kSideFlagsTables;
constexpr HuffBook kSideFlagsBook = {kSideFlagsTables.table, 3, kSideFlagsTables.runs,
                                     kHuffRunWidths[0], 1};

// The codebook number of that run in a list of runs: one that no section's run has.
constexpr uint8_t kSideFlagsRun = kReservedHcb;

inline const HuffBook &RunBook(uint32_t cb) {
    return cb == kSideFlagsRun ? kSideFlagsBook : kSpectralBook[cb];
}

// The walk of one raw_data_block, stopped at each run of codewords (the scale factors, every
// section's spectral data) so that another walk's runs can be taken in the same loop. Between
// runs it reads what the fast walk reads, the same way, and ends as WalkRawDataBlock does.
class BlockLane {
    BitReader br_;  // first: win_ starts from it
    CoreConfig cfg_;

  public:
    BlockLane(const uint8_t *data, uint32_t bytes, const CoreConfig &cfg)
        : br_(data, bytes), cfg_(cfg), win_(br_, 0) {}

    // Runs to the next run of codewords (true: book_, left_, escapes_ and win_ describe it,
    // left_ > 0) or to the block's end (false: result() and size() hold the outcome).
    bool Advance() {
        for (;;) {
            if (!Step()) {
                return false;
            }
            if (left_ > 0) {
                return true;
            }
            outcome_ = kSkipped;  // an empty run ends at once
        }
    }

    // What the run that Advance set up ended with.
    void RunEnded(SkipResult r) { outcome_ = r; }

    int32_t result() const { return result_; }
    uint32_t size() const { return size_; }

    // A channel stream's spectral data: one run a section that has any, in order, after the
    // side flags' run. The run under way is book_/left_/escapes_; segments [nextSegment_,
    // segmentCount_) follow it (the scale factors, when not split by a noise energy, are
    // under way before all of them).
    using Segment = SpectralRun;

    BitWindow win_;
    const HuffBook *book_ = nullptr;
    uint32_t left_ = 0;
    bool escapes_ = false;
    uint32_t nextSegment_ = 0;
    uint32_t segmentCount_ = 0;
    StreamRuns runs_;

  private:
    enum Phase { kElements, kScaleFactorsFirst, kScaleFactorsRest, kSpectral };

    bool Finish(int32_t result) {
        result_ = result;
        return false;
    }
    // Ends the walk after an element that failed: truncated when the reader ran out.
    bool Fail() { return Finish(br_.failed() ? kBlockTruncated : kBlockBroken); }

    void StartRun(const HuffBook &book, uint32_t count, bool escapes) {
        book_ = &book;
        left_ = count;
        escapes_ = escapes;
    }

    bool Step() {
        switch (phase_) {
            case kScaleFactorsFirst:
                if (outcome_ != kSkipped) {
                    br_.Fail();
                    return Fail();
                }
                if (runs_.noiseSplit) {
                    win_.Refill();
                    win_.Consume(9);  // the first noise energy
                    phase_ = kScaleFactorsRest;
                    StartRun(kScalefactorBook, runs_.afterNoise, false);
                    return true;
                }
                return AfterScaleFactors();
            case kScaleFactorsRest:
                if (outcome_ != kSkipped) {
                    br_.Fail();
                    return Fail();
                }
                return AfterScaleFactors();
            case kSpectral:
                if (outcome_ == kNoCodeword) {
                    if (book_ == &kSideFlagsBook) {
                        return SideDataOnItsOwn();
                    }
                    br_.Fail();
                    return Fail();
                }
                if (outcome_ == kEscapeTooLong) {
                    br_.AdvanceTo(win_.position());
                    return Fail();
                }
                return NextSegment();
            case kElements:
                return NextStream();
        }
        return Fail();
    }

    bool AfterScaleFactors() {
        if (!ReadSideDataHere()) {
            return Fail();
        }
        phase_ = kSpectral;
        return NextSection();
    }

    // The pulse, TNS and gain control data, read as the fast walk reads them where the window
    // stands (the scale factors' end); the window goes on after them.
    bool ReadSideDataHere() {
        br_.AdvanceTo(win_.position());
        if (br_.failed() || !ReadChannelStreamSideData(br_, cfg_, info_)) {
            return false;
        }
        win_.Seek(br_.position());
        return true;
    }

    // The spectral data of every section that has any, as one run a section.
    bool NextSection() {
        segmentCount_ = 1 + runs_.runCount;
        nextSegment_ = 1;
        return NextSegment();
    }

    // Side data the side flags' run did not take (or bits that are none): read as the fast
    // walk reads it, where the scale factors ended, then on to the spectral data.
    bool SideDataOnItsOwn() {
        if (!ReadSideDataHere()) {
            return Fail();
        }
        return NextSegment();
    }

    // The next section's run, or the stream's end.
    bool NextSegment() {
        if (nextSegment_ < segmentCount_) {
            const Segment &seg = runs_.runs[nextSegment_++];
            StartRun(RunBook(seg.cb), seg.count, seg.cb == 11);
            return true;
        }
        br_.AdvanceTo(win_.position());
        if (br_.failed()) {
            return Fail();
        }
        ++channel_;
        phase_ = kElements;
        return NextStream();
    }

    // The next channel stream's head and scale factors as a run; elements without channel
    // streams are read on the way; false at END or a failure.
    bool NextStream() {
        while (channel_ >= channels_) {
            if (!NextElement()) {
                return false;
            }
        }
        if (channel_ == 1 && common_) {
            info_ = shared_;
        }
        if (!ReadChannelStreamRuns(br_, cfg_, common_, &info_, &runs_)) {
            return Fail();
        }
        win_.Seek(br_.position());
        if (runs_.noiseSplit) {
            phase_ = kScaleFactorsFirst;
            StartRun(kScalefactorBook, runs_.scaleFactors, false);
            return true;
        }
        runs_.runs[0] = {1, kSideFlagsRun};
        segmentCount_ = 1 + runs_.runCount;
        nextSegment_ = 0;
        phase_ = kSpectral;
        StartRun(kScalefactorBook, runs_.scaleFactors, false);  // may be empty: Advance sees to it
        return true;
    }

    // Reads one element; true when it opens channel streams (channel_ and channels_ set).
    bool NextElement() {
        const uint32_t id = br_.Read(3);
        if (br_.failed()) {
            return Finish(kBlockTruncated);
        }
        bool ok = true;
        switch (id) {
            case kIdSce:
            case kIdLfe:
                br_.Skip(4);  // element_instance_tag
                channel_ = 0;
                channels_ = 1;
                common_ = false;
                break;
            case kIdCpe: {
                br_.Skip(4);  // element_instance_tag
                common_ = br_.ReadBit();
                channel_ = 0;
                channels_ = 2;
                if (common_) {
                    if (!ReadIcsInfo(br_, cfg_, true, &shared_)) {
                        ok = false;
                        break;
                    }
                    info_ = shared_;
                    const uint32_t msMaskPresent = br_.Read(2);
                    if (msMaskPresent == 3) {
                        ok = false;
                        break;
                    }
                    if (msMaskPresent == 1) {
                        br_.Skip(shared_.numWindowGroups * shared_.maxSfb);  // ms_used
                    }
                }
                break;
            }
            case kIdCce:
                ok = ReadCouplingChannel(br_, cfg_, Walk::kFast);
                break;
            case kIdDse:
                SkipDataStream(br_);
                break;
            case kIdPce: {
                ProgramConfig pce;
                ok = ReadProgramConfig(br_, &pce);
                break;
            }
            case kIdFil: {
                BlockFacts facts;
                SkipFill(br_, &facts, 0, kIdEnd);
                break;
            }
            default:  // kIdEnd
                br_.ByteAlign();
                if (br_.failed()) {
                    return Finish(kBlockTruncated);
                }
                size_ = br_.position() / 8;
                return Finish(kBlockOk);
        }
        if (br_.failed()) {
            return Finish(kBlockTruncated);
        }
        if (!ok) {
            return Finish(kBlockBroken);
        }
        return true;
    }

    Phase phase_ = kElements;
    SkipResult outcome_ = kSkipped;
    uint32_t channel_ = 0;
    uint32_t channels_ = 0;  // channel streams of the current element
    bool common_ = false;
    IcsInfo shared_;
    IcsInfo info_;
    int32_t result_ = kBlockBroken;
    uint32_t size_ = 0;
};

// A lane's run as the loop that takes two runs side by side holds it: in locals of its own,
// so that nothing of it goes through memory from one step to the next.
struct RunCursor {
    BitWindow win;
    const uint8_t *runs;
    const HuffBook *book;
    uint32_t shift;  // 64 - the run table's width
    uint32_t left;
    int32_t sure;  // codewords surely left: known before the last group's loads
    bool escapes;
    const BlockLane::Segment *segment;  // the runs that follow, up to segmentEnd
    const BlockLane::Segment *segmentEnd;
};

// The most codewords a run-table entry holds in any codebook (its count's two bits), and so the
// most a group of three steps takes: a group is taken unchecked while that many are left. One
// bound for every codebook, so that no lane holds its own in a register.
constexpr uint32_t kEntryRuns = 3;
constexpr uint32_t kGroupRuns = 3 * kEntryRuns;
static_assert(3 * kHuffRunWidths[1] + kHuffRunWidths[1] <= BitWindow::kRefilledBits,
              "a group leaves the next step's first lookup in the window");

inline void SetBook(RunCursor &c, const HuffBook &book) {
    c.book = &book;
    c.runs = book.runs;
    c.shift = 64 - book.runBits;
}

inline RunCursor CursorOf(const BlockLane &lane) {
    RunCursor c{lane.win_,
                nullptr,
                nullptr,
                0,
                lane.left_,
                int32_t(lane.left_),
                lane.escapes_,
                lane.runs_.runs + lane.nextSegment_,
                lane.runs_.runs + lane.segmentCount_};
    SetBook(c, *lane.book_);
    return c;
}

// After a run: on to the next section's, if any (true).
inline bool NextRun(RunCursor &c) {
    if (c.segment == c.segmentEnd) {
        return false;
    }
    const uint32_t cb = c.segment->cb;
    c.left = c.segment->count;
    c.sure = int32_t(c.left);
    ++c.segment;
    SetBook(c, RunBook(cb));
    c.escapes = cb == 11;
    return true;
}

inline void StoreCursor(const RunCursor &c, BlockLane &lane) {
    lane.win_ = c.win;
    lane.left_ = c.left;
    lane.book_ = c.book;
    lane.escapes_ = c.escapes;
    lane.nextSegment_ = uint32_t(c.segment - lane.runs_.runs);
}

// One step of a run: a group of three run-table steps, or a single run step, or one codeword
// read on its own, as SkipCodewords takes them. False when the run ended, with how.
//
// The window holds at least one run-table index of stream bits whenever a step begins (a
// refill leaves 56, a group takes at most 3 x 14), so a step's first lookup is made before
// the window is topped up: the refill's bytes are merged while that lookup loads, and the
// chain of lookups never waits on the refill. The group's three steps are SkipCodewords's
// ThreeRuns written out again with the lane's own shift: through one helper shared with the
// single walk, GCC kept the two lanes' cursors in registers less well (1.014-1.017 of the
// time, measured side by side).
inline bool RunStep(RunCursor &c, SkipResult *ended) {
    BitWindow &win = c.win;
    const uint32_t first = c.runs[win.bits() >> c.shift];
    win.Refill();
    if (c.sure >= int32_t(kGroupRuns)) {
        c.sure = int32_t(c.left) - int32_t(kGroupRuns);
        uint64_t bits = win.bits() << HuffRunBits(first);
        const uint32_t second = c.runs[bits >> c.shift];
        bits <<= HuffRunBits(second);
        const uint32_t last = c.runs[bits >> c.shift];
        bits <<= HuffRunBits(last);
        const uint32_t sum = first + second + last;
        win.Took(bits, HuffRunBits(sum));
        c.left -= HuffRunCount(sum);
        if (c.left == 0) {
            *ended = kSkipped;
            return NextRun(c);
        }
        if (AACDEC_LIKELY(last != 0)) {
            return true;
        }
        win.Refill();
    } else {
        c.sure = int32_t(c.left) - int32_t(kEntryRuns);
        const uint32_t n = HuffRunCount(first);
        if (n != 0 && n <= c.left) {
            win.Consume(HuffRunBits(first));
            c.left -= n;
            *ended = kSkipped;
            return c.left != 0 || NextRun(c);
        }
    }
    const uint32_t e = HuffLookup(*c.book, win.bits());
    if (e == 0) {
        *ended = kNoCodeword;
        return false;
    }
    win.Consume(HuffSkipBits(e));
    --c.left;
    if (c.escapes && (e & kHuffEscapeMask) != 0) {
        if ((HuffEscapeY(e) && !SkipEscapeSequence(win)) ||
            (HuffEscapeZ(e) && !SkipEscapeSequence(win))) {
            *ended = kEscapeTooLong;
            return false;
        }
    }
    *ended = kSkipped;
    return c.left != 0 || NextRun(c);
}

// Takes the runs of two lanes side by side until one of them (or both) ends; each that ended
// is told how.
void TwoRuns(BlockLane &a, BlockLane &b, bool *endedA, bool *endedB) {
    RunCursor x = CursorOf(a);
    RunCursor y = CursorOf(b);
    SkipResult rx = kSkipped;
    SkipResult ry = kSkipped;
    bool runX = true;
    bool runY = true;
    while (runX && runY) {
        runX = RunStep(x, &rx);
        runY = RunStep(y, &ry);
    }
    StoreCursor(x, a);
    StoreCursor(y, b);
    *endedA = !runX;
    *endedB = !runY;
    if (!runX) {
        a.RunEnded(rx);
    }
    if (!runY) {
        b.RunEnded(ry);
    }
}

// Walks a lane to its end on its own.
void FinishLane(BlockLane &lane, bool active) {
    while (active) {
        lane.RunEnded(SkipCodewordRun(lane.win_, *lane.book_, lane.left_, lane.escapes_));
        active = lane.Advance();
    }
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

TwoBlocks WalkTwoBlocks(const uint8_t *first, uint32_t firstBytes, const uint8_t *second,
                        uint32_t secondBytes, const CoreConfig &cfg, uint32_t secondAt) {
    TwoBlocks out;
    if (!SizedConfig(cfg)) {
        out.firstResult = out.secondResult = kBlockUnsupported;
        return out;
    }
    BlockLane a(first, firstBytes, cfg);
    BlockLane b(second, secondBytes, cfg);
    bool activeA = a.Advance();
    bool activeB = b.Advance();
    while (activeA && activeB) {
        bool endedA = false;
        bool endedB = false;
        TwoRuns(a, b, &endedA, &endedB);
        if (endedA) {
            activeA = a.Advance();
        }
        if (endedB) {
            activeB = b.Advance();
        }
    }
    FinishLane(a, activeA);
    out.firstResult = a.result();
    out.firstSize = a.size();
    // The second block is worth finishing only where the first says it begins.
    if (activeB && (out.firstResult != kBlockOk || out.firstSize != secondAt)) {
        out.secondResult = kBlockBroken;
        out.secondWalked = false;
        return out;
    }
    FinishLane(b, activeB);
    out.secondResult = b.result();
    out.secondSize = b.size();
    out.secondWalked = true;
    return out;
}

}  // namespace aacdec
