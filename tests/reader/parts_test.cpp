// Streams whose format changes: files of several formats joined. Every frame of every part comes
// out in order, numbered on; each part is timed at its own rate; a header of another format
// that nothing confirms never begins a part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "mem_host.h"
#include "stream_build.h"

namespace {

using FrameList = std::vector<Bytes>;

// One run of frames of one format, as the test expects the reader to report it.
struct FormatRun {
    FrameList frames;
    uint32_t rate;
    uint32_t channels;
};

FormatRun FixtureRun(const std::string &name, uint32_t rate, uint32_t channels) {
    return {AdtsFramesOf(Fixture(name)), rate, channels};
}

const FormatRun &Stereo44() {
    static const FormatRun run = FixtureRun("adts_44k_stereo.aac", 44100, 2);
    return run;
}
const FormatRun &Mono48() {
    static const FormatRun run = FixtureRun("adts_48k_mono.aac", 48000, 1);
    return run;
}
const FormatRun &Stereo32() {
    static const FormatRun run = FixtureRun("adts_32k_stereo.aac", 32000, 2);
    return run;
}

// The run with its header bits a decoder does not need changed: the MPEG-2 flag throughout, a
// CRC word on every other frame.
FormatRun Mpeg2WithCrcs(FormatRun run) {
    for (size_t i = 0; i < run.frames.size(); ++i) {
        run.frames[i] = WithMpegVersion(i % 2 ? WithCrcWord(run.frames[i]) : run.frames[i], 2);
    }
    return run;
}

Bytes Join(const FrameList &frames) {
    Bytes out;
    for (const Bytes &f : frames) {
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

// Bytes without 0xFF.
Bytes Junk(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t &x : b) {
        x = uint8_t(rng() % 0xFF);
    }
    return b;
}

struct PartsCase {
    std::string name;
    std::vector<FormatRun> runs;  // the parts, in order
    Bytes file;
};

PartsCase Joined(const std::string &name, const std::vector<FormatRun> &runs,
                 const Bytes &between = {}) {
    PartsCase c{name, runs, {}};
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i != 0) {
            c.file.insert(c.file.end(), between.begin(), between.end());
        }
        const Bytes b = Join(runs[i].frames);
        c.file.insert(c.file.end(), b.begin(), b.end());
    }
    return c;
}

// Junk between parts holding a header of a third format whose frame length points into the
// junk: nothing confirms it.
Bytes JunkWithAStrayHeader() {
    Bytes junk = Junk(900, 31);
    PlantHeader(&junk, 200, Stereo32().frames[0], 300);
    return junk;
}

std::vector<PartsCase> Cases() {
    return {
        Joined("two_formats", {Stereo44(), Mono48()}),
        Joined("three_formats", {Stereo44(), Mono48(), Stereo32()}),
        Joined("first_format_again", {Stereo44(), Mono48(), Stereo44()}),
        Joined("mpeg2_and_crcs_in_one_part", {Mpeg2WithCrcs(Stereo44()), Mono48()}),
        Joined("junk_between_parts", {Mono48(), Stereo44(), Stereo32()}, Junk(500, 30)),
        Joined("stray_header_between_parts", {Stereo44(), Mono48()}, JunkWithAStrayHeader()),
    };
}

FrameList AllFrames(const PartsCase &c) {
    FrameList all;
    for (const FormatRun &r : c.runs) {
        all.insert(all.end(), r.frames.begin(), r.frames.end());
    }
    return all;
}

int32_t ReadFrame(AacRdr *reader, uint32_t n, Bytes *out) {
    out->assign(AACRDR_MAX_SAMPLE_SIZE, 0);
    AacRdrSampleReq req{n, 0, out->data()};
    const int32_t rc = gKoAacRdrReadSample(reader, &req);
    out->resize(rc == AACRDR_OK ? req.size : 0);
    return rc;
}

// Exact times: counted in ticks of the least common multiple of the fixtures' rates (44.1, 48
// and 32 kHz), so a sum over parts of several rates is exact.
constexpr uint64_t kTicksPerSecond = 14112000;

uint64_t Ticks(uint64_t samples, uint32_t rate) {
    EXPECT_EQ(kTicksPerSecond % rate, 0u) << rate;
    return samples * (kTicksPerSecond / rate);
}

// Ticks in units of 1/`perSecond` of a second, rounded down (the test's ticks times 10^9 fit).
uint64_t TicksTo(uint64_t ticks, uint64_t perSecond) {
    return ticks * perSecond / kTicksPerSecond;
}

}  // namespace

TEST(Parts, EveryFrameOfEveryPartInOrderAndByNumber) {
    for (const PartsCase &c : Cases()) {
        SCOPED_TRACE(c.name);
        const FrameList all = AllFrames(c);
        MemHost host(c.file);
        AacRdr *reader = nullptr;
        ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
        AacRdrMediaDetails details{};
        ASSERT_EQ(gKoAacRdrGetMediaDetails(reader, &details), AACRDR_OK);
        EXPECT_EQ(details.frameCount, all.size());
        Bytes got;
        for (uint32_t n = 1; n <= all.size(); ++n) {
            ASSERT_EQ(ReadFrame(reader, n, &got), AACRDR_OK) << n;
            ASSERT_EQ(got, all[n - 1]) << n;
        }
        EXPECT_EQ(ReadFrame(reader, uint32_t(all.size()) + 1, &got), AACRDR_ERR_END);
        // By number, back and forth across the parts; the frames either side of each change.
        std::vector<uint32_t> order;
        uint32_t first = 1;
        for (const FormatRun &r : c.runs) {
            for (uint32_t n :
                 {first + 1, first, first - 1, first + uint32_t(r.frames.size()) - 1}) {
                if (n >= 1 && n <= all.size()) {
                    order.push_back(n);
                }
            }
            first += uint32_t(r.frames.size());
        }
        std::mt19937 rng(5);
        for (int i = 0; i < 40; ++i) {
            order.push_back(1 + rng() % uint32_t(all.size()));
        }
        for (uint32_t n : order) {
            ASSERT_EQ(ReadFrame(reader, n, &got), AACRDR_OK) << n;
            EXPECT_EQ(got, all[n - 1]) << n;
        }
        gKoAacRdrCloseFile(reader);
    }
}

TEST(Parts, EachPartWhereItBeginsWithItsFormatAndTimes) {
    for (const PartsCase &c : Cases()) {
        SCOPED_TRACE(c.name);
        MemHost host(c.file);
        AacRdr *reader = nullptr;
        ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
        uint32_t count = 0;
        ASSERT_EQ(AacRdrGetPartCount(reader, &count), AACRDR_OK);
        ASSERT_EQ(count, c.runs.size());

        uint32_t first = 1;
        uint64_t start = 0;  // ticks
        uint64_t durationMs = 0;
        for (uint32_t i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            const FormatRun &run = c.runs[i];
            const uint32_t frames = uint32_t(run.frames.size());
            AacRdrPart part{};
            part.structSize = sizeof part;
            ASSERT_EQ(AacRdrGetPart(reader, i, &part), AACRDR_OK);
            EXPECT_EQ(part.firstFrame, first);
            EXPECT_EQ(part.frameCount, frames);
            EXPECT_EQ(part.sampleRate, run.rate);
            EXPECT_EQ(part.samplesPerFrame, 1024u);
            EXPECT_EQ(part.channels, run.channels);
            EXPECT_EQ(part.objectType, 2u);
            EXPECT_EQ(part.startNs, TicksTo(start, 1000000000));
            // The frame at the part's start is where the part says.
            Bytes got;
            ASSERT_EQ(ReadFrame(reader, first, &got), AACRDR_OK);
            EXPECT_EQ(got, run.frames[0]);

            // Frame start times: exact from the part's start, at the part's rate.
            for (uint32_t k : {0u, 1u, frames - 1}) {
                uint64_t ns = 0;
                ASSERT_EQ(AacRdrGetFrameStartNs(reader, first + k, &ns), AACRDR_OK);
                const uint64_t at = start + Ticks(uint64_t(k) * 1024, run.rate);
                EXPECT_EQ(ns, TicksTo(at, 1000000000)) << k;
                // In whole milliseconds: the first part as the frame times have always been
                // computed (in double precision), the later ones exactly.
                uint32_t ms = 0;
                ASSERT_EQ(gKoAacRdrGetTimeForSampleNum(reader, first + k, &ms), AACRDR_OK);
                EXPECT_EQ(ms, i == 0 ? uint32_t(double(k) * 1024 / run.rate * 1000)
                                     : uint32_t(TicksTo(at, 1000)))
                    << k;
            }
            // A time inside the part finds the part's frame.
            const uint64_t midMs = TicksTo(start + Ticks(10 * 1024 + 512, run.rate), 1000);
            uint32_t n = 0;
            ASSERT_EQ(gKoAacRdrGetSampleNumForTime(reader, uint32_t(midMs), &n), AACRDR_OK);
            EXPECT_EQ(n, first + 10);

            durationMs += uint64_t(frames) * (1024 * 1000 / run.rate);
            start += Ticks(uint64_t(frames) * 1024, run.rate);
            first += frames;
        }
        // The end of the last frame: the exact duration.
        uint64_t endNs = 0;
        ASSERT_EQ(AacRdrGetFrameStartNs(reader, first, &endNs), AACRDR_OK);
        EXPECT_EQ(endNs, TicksTo(start, 1000000000));
        AacRdrMediaDetails details{};
        ASSERT_EQ(gKoAacRdrGetMediaDetails(reader, &details), AACRDR_OK);
        EXPECT_EQ(details.durationMs, durationMs);
        // The frame duration is the first part's.
        uint32_t frameMs = 0;
        ASSERT_EQ(gKoAacRdrGetFrameDuration(reader, &frameMs), AACRDR_OK);
        EXPECT_EQ(frameMs, 1024 * 1000 / c.runs[0].rate);
        gKoAacRdrCloseFile(reader);
    }
}

TEST(Parts, OnePartAndTheCallsArguments) {
    MemHost host(Fixture("adts_48k_7_1_pce.aac"));
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
    uint32_t count = 0;
    ASSERT_EQ(AacRdrGetPartCount(reader, &count), AACRDR_OK);
    EXPECT_EQ(count, 1u);
    AacRdrMediaDetails details{};
    ASSERT_EQ(gKoAacRdrGetMediaDetails(reader, &details), AACRDR_OK);
    AacRdrStreamInfo info{};
    ASSERT_EQ(AacRdrGetStreamInfo(reader, &info), AACRDR_OK);
    AacRdrPart part{};
    part.structSize = sizeof part;
    ASSERT_EQ(AacRdrGetPart(reader, 0, &part), AACRDR_OK);
    EXPECT_EQ(part.firstFrame, 1u);
    EXPECT_EQ(part.frameCount, details.frameCount);
    EXPECT_EQ(part.channels, 8u);  // from the program config element, as the stream info says
    EXPECT_EQ(part.channelConfig, 0u);
    EXPECT_EQ(part.fileOffset, 0u);

    // A host built against a shorter record gets only what fits.
    AacRdrPart shorter;
    std::memset(&shorter, 0xEE, sizeof shorter);
    shorter.structSize = 12;
    ASSERT_EQ(AacRdrGetPart(reader, 0, &shorter), AACRDR_OK);
    EXPECT_EQ(shorter.structSize, 12u);
    EXPECT_EQ(shorter.firstFrame, 1u);
    EXPECT_EQ(shorter.frameCount, details.frameCount);
    EXPECT_EQ(shorter.sampleRate, 0xEEEEEEEEu);

    uint64_t ns = 7;
    EXPECT_EQ(AacRdrGetPartCount(nullptr, &count), AACRDR_ERR_FAIL);
    EXPECT_EQ(AacRdrGetPartCount(reader, nullptr), AACRDR_ERR_FAIL);
    EXPECT_EQ(AacRdrGetPart(reader, 1, &part), AACRDR_ERR_FAIL);
    EXPECT_EQ(AacRdrGetPart(nullptr, 0, &part), AACRDR_ERR_FAIL);
    EXPECT_EQ(AacRdrGetPart(reader, 0, nullptr), AACRDR_ERR_FAIL);
    part.structSize = 2;
    EXPECT_EQ(AacRdrGetPart(reader, 0, &part), AACRDR_ERR_FAIL);
    EXPECT_EQ(AacRdrGetFrameStartNs(reader, 0, &ns), AACRDR_ERR_FAIL);
    EXPECT_EQ(AacRdrGetFrameStartNs(nullptr, 1, &ns), AACRDR_ERR_FAIL);
    EXPECT_EQ(AacRdrGetFrameStartNs(reader, 1, nullptr), AACRDR_ERR_FAIL);
    EXPECT_EQ(ns, 7u);
    ASSERT_EQ(AacRdrGetFrameStartNs(reader, 1, &ns), AACRDR_OK);
    EXPECT_EQ(ns, 0u);
    ASSERT_EQ(AacRdrGetFrameStartNs(reader, 4, &ns), AACRDR_OK);
    EXPECT_EQ(ns, 64000000u);  // 3 x 1024 samples at 48 kHz
    gKoAacRdrCloseFile(reader);
}

TEST(Parts, AHeaderOfAnotherFormatNeedsItsOwnFormatAfterIt) {
    // Where a frame of the stream ends, a frame of another format: a new part only when a
    // header of that format follows it (or the stream data end with it).
    const FrameList a = Stereo44().frames;
    const FrameList b = Mono48().frames;
    struct Case {
        const char *what;
        Bytes file;
        FrameList frames;
    } cases[] = {
        // One frame of another format between frames of the first: nothing confirms it.
        {"a lone frame of another format",
         Concat({Join(FrameList(a.begin(), a.begin() + 20)), b[0],
                 Join(FrameList(a.begin() + 20, a.end()))}),
         a},
        // The same frame last in the file ends where the stream data end: a part of one frame.
        {"a last part of one frame", Concat({Join(a), b[0]}),
         [&] {
             FrameList f = a;
             f.push_back(b[0]);
             return f;
         }()},
        // Two frames of another format after junk: a header found by searching needs two of
        // its format after it.
        {"two frames of another format after junk",
         Concat({Join(FrameList(a.begin(), a.begin() + 20)), Junk(50, 3), b[0], b[1],
                 Join(FrameList(a.begin() + 20, a.end()))}),
         a},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MemHost host(c.file);
        AacRdr *reader = nullptr;
        ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
        AacRdrMediaDetails details{};
        ASSERT_EQ(gKoAacRdrGetMediaDetails(reader, &details), AACRDR_OK);
        ASSERT_EQ(details.frameCount, c.frames.size());
        Bytes got;
        for (uint32_t n = 1; n <= c.frames.size(); ++n) {
            ASSERT_EQ(ReadFrame(reader, n, &got), AACRDR_OK) << n;
            ASSERT_EQ(got, c.frames[n - 1]) << n;
        }
        gKoAacRdrCloseFile(reader);
    }
}

TEST(Parts, WithinAScannedHeadPositioningIsExactAcrossParts) {
    // A budget whose head (half of it; probes take the rest) covers the first part and some of
    // the second: the stream is positioned by estimate, and the head the open scanned, changes
    // included, frame by frame.
    FormatRun longer = Stereo32();
    for (int i = 0; i < 2; ++i) {
        longer.frames.insert(longer.frames.end(), Stereo32().frames.begin(),
                             Stereo32().frames.end());
    }
    const PartsCase c = Joined("three_formats", {Stereo44(), Mono48(), longer});
    const FrameList all = AllFrames(c);
    const uint32_t budget = uint32_t(2 * (Join(Stereo44().frames).size() + 9000));
    ASSERT_LT(budget, c.file.size());
    MemHost host(c.file);
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader, budget), AACRDR_OK);
    AacRdrStreamInfo info{};
    ASSERT_EQ(AacRdrGetStreamInfo(reader, &info), AACRDR_OK);
    ASSERT_EQ(info.frameCountExact, 0u);
    const uint32_t head = info.scannedFrames;
    const uint32_t firstOfSecond = uint32_t(Stereo44().frames.size()) + 1;
    ASSERT_GT(head, firstOfSecond + 10);
    uint32_t count = 0;
    ASSERT_EQ(AacRdrGetPartCount(reader, &count), AACRDR_OK);
    EXPECT_EQ(count, 2u);  // the third lies beyond the head
    Bytes got;
    for (uint32_t n : {firstOfSecond + 5, 3u, firstOfSecond, firstOfSecond - 1, head, 1u}) {
        ASSERT_EQ(ReadFrame(reader, n, &got), AACRDR_OK) << n;
        EXPECT_EQ(got, all[n - 1]) << n;
    }
    // In order from frame 1, past the head into the part the open did not see: the frames of
    // every part, as far as the estimated count goes.
    AacRdrMediaDetails details{};
    ASSERT_EQ(gKoAacRdrGetMediaDetails(reader, &details), AACRDR_OK);
    const uint32_t inOrder = std::min<uint32_t>(details.frameCount, uint32_t(all.size()));
    ASSERT_GT(inOrder, uint32_t(all.size() - longer.frames.size()) + 10);
    for (uint32_t n = 2; n <= inOrder; ++n) {
        ASSERT_EQ(ReadFrame(reader, n, &got), AACRDR_OK) << n;
        ASSERT_EQ(got, all[n - 1]) << n;
    }
    gKoAacRdrCloseFile(reader);
}

TEST(Parts, EachPartDescribedAsAFileOfItAlone) {
    // Parts whose output differs from what their headers say: implicit SBR (twice the header's
    // rate and frame length), parametric stereo (two channels from a one-channel header), a
    // layout given by a program config element in the first frame.
    const std::vector<std::string> names = {"adts_44k_stereo.aac", "heaac/he_48k_stereo.adts.aac",
                                            "adts_48k_7_1_pce.aac",
                                            "heaac/hev2_32k_stereo.adts.aac", "adts_48k_mono.aac"};
    Bytes file;
    std::vector<AacRdrStreamInfo> alone;
    std::vector<uint32_t> frames;
    for (const std::string &name : names) {
        const Bytes b = Fixture(name);
        file.insert(file.end(), b.begin(), b.end());
        MemHost host(b);
        AacRdr *reader = nullptr;
        ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK) << name;
        AacRdrStreamInfo info{};
        ASSERT_EQ(AacRdrGetStreamInfo(reader, &info), AACRDR_OK);
        alone.push_back(info);
        frames.push_back(info.frameCount);
        gKoAacRdrCloseFile(reader);
    }
    MemHost host(file);
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
    uint32_t count = 0;
    ASSERT_EQ(AacRdrGetPartCount(reader, &count), AACRDR_OK);
    ASSERT_EQ(count, names.size());
    uint32_t first = 1;
    uint64_t ticks = 0;
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(names[i]);
        AacRdrPart part{};
        part.structSize = sizeof part;
        ASSERT_EQ(AacRdrGetPart(reader, i, &part), AACRDR_OK);
        EXPECT_EQ(part.firstFrame, first);
        EXPECT_EQ(part.frameCount, frames[i]);
        EXPECT_EQ(part.sampleRate, alone[i].sampleRate);
        EXPECT_EQ(part.samplesPerFrame, alone[i].samplesPerFrame);
        EXPECT_EQ(part.channels, alone[i].channels);
        EXPECT_EQ(part.objectType, alone[i].objectType);
        EXPECT_EQ(part.startNs, TicksTo(ticks, 1000000000));
        ticks += Ticks(uint64_t(frames[i]) * alone[i].samplesPerFrame, alone[i].sampleRate);
        first += frames[i];
    }
    EXPECT_EQ(alone[1].samplesPerFrame, 2048u);  // the fixtures are what this test is about
    EXPECT_EQ(alone[2].channels, 8u);
    EXPECT_EQ(alone[3].channels, 2u);
    uint64_t end = 0;
    ASSERT_EQ(AacRdrGetFrameStartNs(reader, first, &end), AACRDR_OK);
    EXPECT_EQ(end, TicksTo(ticks, 1000000000));
    gKoAacRdrCloseFile(reader);
}
