// Streams from a real SBR and parametric stereo encoder, through the public interface: what
// the open reports (SBR found or signalled, parametric stereo found in the first frames' SBR
// data or signalled), and every frame at the size the encoder wrote.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "aacdec.h"
#include "mem_host.h"
#include "sbr.h"
#include "stream_build.h"
#include "test_bits.h"

namespace {

struct HeAacCase {
    const char *name;
    int32_t format;
    uint32_t sampleRate;
    uint32_t ps;
};

void PrintTo(const HeAacCase &c, std::ostream *os) {
    *os << c.name;
}

// The encoder's own unit sizes, one a line.
std::vector<uint32_t> EncoderSizes(const std::string &name) {
    std::ifstream in(FixturePath("heaac/" + name + ".sizes"));
    std::vector<uint32_t> sizes;
    for (uint32_t size; in >> size;) {
        sizes.push_back(size);
    }
    return sizes;
}

class HeAacFixtures : public ::testing::TestWithParam<HeAacCase> {};

}  // namespace

TEST_P(HeAacFixtures, OpenReportsTheOutputAndReadsEveryUnitAtItsEncodedSize) {
    const HeAacCase &c = GetParam();
    const std::vector<uint32_t> sizes = EncoderSizes(c.name);
    ASSERT_GT(sizes.size(), 50u);
    MemHost host(Fixture(std::string("heaac/") + c.name));
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
    EXPECT_EQ(gKoAacframetype(reader), c.format);

    AacRdrStreamInfo info{};
    ASSERT_EQ(AacRdrGetStreamInfo(reader, &info), AACRDR_OK);
    EXPECT_EQ(info.sampleRate, c.sampleRate);
    EXPECT_EQ(info.samplesPerFrame, 2048u);
    EXPECT_EQ(info.channels, 2u);  // stereo in, stereo out: as a pair, or mono with PS
    EXPECT_EQ(info.sbr, 1u);
    EXPECT_EQ(info.ps, c.ps);
    EXPECT_EQ(info.objectType, 2u);
    EXPECT_EQ(info.frameCount, sizes.size());
    EXPECT_EQ(info.frameCountExact, 1u);

    std::vector<uint8_t> buf(AACRDR_MAX_SAMPLE_SIZE);
    for (uint32_t n = 1; n <= sizes.size(); ++n) {
        AacRdrSampleReq req{n, 0, buf.data()};
        ASSERT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_OK) << n;
        ASSERT_EQ(req.size, sizes[n - 1]) << n;
    }
    AacRdrSampleReq past{uint32_t(sizes.size() + 1), 0, buf.data()};
    EXPECT_EQ(gKoAacRdrReadSample(reader, &past), AACRDR_ERR_END);
    EXPECT_EQ(gKoAacRdrCloseFile(reader), AACRDR_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Encoder, HeAacFixtures,
    ::testing::Values(HeAacCase{"he_48k_stereo.adts.aac", AACDEC_FORMAT_ADTS, 48000, 0},
                      HeAacCase{"hev2_48k_stereo.adts.aac", AACDEC_FORMAT_ADTS, 48000, 1},
                      HeAacCase{"hev2_32k_stereo.adts.aac", AACDEC_FORMAT_ADTS, 32000, 1},
                      HeAacCase{"hev2_48k_stereo_explicit.raw", AACDEC_FORMAT_RAW, 48000, 1}));

// Parametric stereo that only the SBR data shows needs the SBR payload that carries it: the
// stream cut anywhere in its first two frames reads as LC mono, then SBR mono, then SBR with
// parametric stereo, in that order as the cut grows, and as the last once the first frame is
// whole. The search stops within a few frames: the whole stream reads as its first eight do.
TEST(ImplicitParametricStereo, FoundOnceThePayloadIsWholeAndNeverLost) {
    for (const char *name : {"hev2_48k_stereo.adts.aac", "hev2_32k_stereo.adts.aac"}) {
        SCOPED_TRACE(name);
        const Bytes file = Fixture(std::string("heaac/") + name);
        const std::vector<uint32_t> sizes = EncoderSizes(name);
        uint32_t stage = 0;  // 0 LC mono, 1 SBR mono, 2 SBR with parametric stereo
        for (uint32_t cut = 7; cut <= sizes[0] + sizes[1]; ++cut) {
            SCOPED_TRACE(cut);
            std::vector<uint8_t> head(file.begin(), file.begin() + cut);
            uint16_t count = uint16_t(cut);
            AacStreamInfo info{};
            ASSERT_EQ(
                AACDEC_GetSBRFrameInfo(head.data(), &count, &info, AACDEC_FORMAT_ADTS, nullptr, 0),
                0);
            const uint32_t now = info.sbrPresent + info.psPresent;
            ASSERT_TRUE(info.sbrPresent == 1 || info.psPresent == 0);
            EXPECT_EQ(info.channels, info.psPresent == 1 ? 2u : 1u);
            EXPECT_GE(now, stage);
            stage = now;
            if (cut >= sizes[0]) {
                EXPECT_EQ(now, 2u);
            }
        }
        for (const uint32_t frames : {8u, uint32_t(sizes.size())}) {
            uint32_t bytes = 0;
            for (uint32_t i = 0; i < frames; ++i) {
                bytes += sizes[i];
            }
            uint16_t count = uint16_t(bytes);
            AacStreamInfo info{};
            ASSERT_EQ(
                AACDEC_GetSBRFrameInfo(file.data(), &count, &info, AACDEC_FORMAT_ADTS, nullptr, 0),
                0);
            EXPECT_EQ(info.psPresent, 1u);
            EXPECT_EQ(info.channels, 2u);
            EXPECT_EQ(info.sampleRate, 2 * info.coreSampleRate);
        }
    }
}

namespace {

// A raw_data_block of a one-channel stream: a silent single channel element (no bands), a fill
// element holding `payload` under the given count, and END.
std::vector<uint8_t> BlockWithFill(const std::vector<uint8_t> &payload, uint32_t count) {
    BitPacker w;
    w.Put(0, 3).Put(0, 4).Put(100, 8);                    // SCE, tag, global_gain
    w.Put(0, 1).Put(0, 2).Put(0, 1).Put(0, 6).Put(0, 1);  // ics_info: long window, max_sfb 0
    w.Put(0, 3);                                          // no pulse, TNS or gain control data
    w.Put(6, 3);                                          // FIL
    if (count < 15) {
        w.Put(count, 4);
    } else {
        w.Put(15, 4).Put(count - 14, 8);
    }
    for (uint8_t b : payload) {
        w.Put(b, 8);
    }
    w.Put(7, 3).Align();  // END
    return w.bytes();
}

struct SbrPayloadShape {
    bool header = true;
    bool timeDeltas = false;  // envelope and noise floor coded in time, not frequency
    int extension = 2;        // the first extension's id; -1 none
};

// An SBR payload of a single channel element at 48000 Hz output: extension_type SBR, an
// optional header, one envelope at high resolution, its noise floor, and the extension asked
// for, padded to whole bytes.
std::vector<uint8_t> SbrPayload(const SbrPayloadShape &shape) {
    aacdec::SbrHeader bands;
    EXPECT_TRUE(aacdec::SbrBandCounts(48000, 5, 9, 0, 2, 1, 2, &bands));
    BitPacker w;
    w.Put(13, 4);  // extension_type: SBR data
    w.Put(shape.header, 1);
    if (shape.header) {
        w.Put(0, 1).Put(5, 4).Put(9, 4).Put(0, 3).Put(0, 2).Put(0, 1).Put(0, 1);
    }
    w.Put(0, 1);                                          // bs_data_extra
    w.Put(0, 2).Put(0, 2).Put(1, 1);                      // FIXFIX, one envelope, high resolution
    w.Put(shape.timeDeltas, 1).Put(shape.timeDeltas, 1);  // bs_df_env, bs_df_noise
    w.Put(0, 2 * bands.noiseBands);                       // bs_invf_mode
    if (shape.timeDeltas) {
        for (uint32_t b = 0; b < bands.highBands; ++b) {
            w.Code("00");  // no change in time, 1.5 dB steps
        }
        for (uint32_t b = 0; b < bands.noiseBands; ++b) {
            w.Code("0");
        }
    } else {
        w.Put(40, 7);
        for (uint32_t b = 1; b < bands.highBands; ++b) {
            w.Code("00");  // no change in frequency, 1.5 dB steps
        }
        w.Put(10, 5);
        for (uint32_t b = 1; b < bands.noiseBands; ++b) {
            w.Code("0");
        }
    }
    w.Put(0, 1);  // bs_add_harmonic_flag
    w.Put(shape.extension >= 0, 1);
    if (shape.extension >= 0) {
        w.Put(2, 4).Put(uint32_t(shape.extension), 2).Put(0x2AA, 14);  // two bytes of it
    }
    w.Align();
    return w.bytes();
}

// AAC LC at 24000 Hz, one channel; with `sbrSync` the SBR sync extension after it (SBR at
// 48000 Hz), and with `psSync` >= 0 the PS sync extension with that flag.
std::vector<uint8_t> LcMonoConfig(bool sbrSync, int psSync) {
    BitPacker w;
    w.Put(2, 5).Put(6, 4).Put(1, 4).Put(0, 3);  // LC, 24000 Hz, one channel, GASpecificConfig
    if (sbrSync) {
        w.Put(0x2B7, 11).Put(5, 5).Put(1, 1).Put(3, 4);  // SBR present, 48000 Hz
        if (psSync >= 0) {
            w.Put(0x548, 11).Put(uint32_t(psSync), 1);
        }
    }
    w.Align();
    return w.bytes();
}

// The first access units of a raw stream under `config`, then the search's result.
AacStreamInfo OpenRaw(const std::vector<std::vector<uint8_t>> &blocks,
                      const std::vector<uint8_t> &config = LcMonoConfig(false, -1)) {
    std::vector<uint8_t> units;
    for (const auto &b : blocks) {
        units.insert(units.end(), b.begin(), b.end());
    }
    uint16_t count = uint16_t(config.size());
    AacStreamInfo info{};
    EXPECT_EQ(AACDEC_GetSBRFrameInfo(config.data(), &count, &info, AACDEC_FORMAT_RAW, units.data(),
                                     int32_t(units.size())),
              0);
    return info;
}

}  // namespace

// What the SBR payload carries decides, and only a whole payload read through with a header
// seen counts; the search ends after eight blocks.
TEST(ImplicitParametricStereo, SbrPayloadCases) {
    const std::vector<uint8_t> ps = SbrPayload({});
    const std::vector<uint8_t> psTime = SbrPayload({true, true, 2});
    const std::vector<uint8_t> other = SbrPayload({true, false, 0});
    const std::vector<uint8_t> none = SbrPayload({true, false, -1});
    const std::vector<uint8_t> headless = SbrPayload({false, false, 2});
    const auto block = [](const std::vector<uint8_t> &p) {
        return BlockWithFill(p, uint32_t(p.size()));
    };
    struct Case {
        const char *what;
        std::vector<std::vector<uint8_t>> blocks;
        uint32_t ps;
    };
    std::vector<Case> cases = {
        {"parametric stereo extension", {block(ps)}, 1},
        {"the same, deltas in time", {block(psTime)}, 1},
        {"another extension", {block(other)}, 0},
        {"no extension", {block(none)}, 0},
        {"no header yet", {block(headless)}, 0},
        {"a header in the second block", {block(headless), block(ps)}, 1},
        {"a headed block, then headless ones", {block(none), block(headless)}, 1},
        {"the payload's count a byte short", {BlockWithFill(ps, uint32_t(ps.size() - 1))}, 0},
    };
    std::vector<std::vector<uint8_t>> late(8, block(none));
    late.push_back(block(ps));
    cases.push_back({"only the ninth block", late, 0});
    std::vector<std::vector<uint8_t>> eighth(7, block(none));
    eighth.push_back(block(ps));
    cases.push_back({"the eighth block", eighth, 1});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const AacStreamInfo info = OpenRaw(c.blocks);
        EXPECT_EQ(info.sbrPresent, 1u);
        EXPECT_EQ(info.sbrSignalling, 3u);
        EXPECT_EQ(info.sampleRate, 48000u);
        EXPECT_EQ(info.psPresent, c.ps);
        EXPECT_EQ(info.channels, c.ps == 1 ? 2u : 1u);
    }
}

// SBR the configuration signals leaves parametric stereo to the SBR data unless the
// configuration says either way: the PS sync extension with its flag set or clear is taken at
// its word, whatever the payloads carry.
TEST(ImplicitParametricStereo, SignalledSbrAndSignalledPs) {
    const std::vector<uint8_t> ps = SbrPayload({});
    const std::vector<uint8_t> none = SbrPayload({true, false, -1});
    struct Case {
        const char *what;
        int psSync;
        const std::vector<uint8_t> *payload;
        uint32_t ps;
    };
    const Case cases[] = {
        {"SBR signalled, PS not: found in the data", -1, &ps, 1},
        {"SBR signalled, PS not: none in the data", -1, &none, 0},
        {"PS signalled absent", 0, &ps, 0},
        {"PS signalled present", 1, &none, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const AacStreamInfo info = OpenRaw({BlockWithFill(*c.payload, uint32_t(c.payload->size()))},
                                           LcMonoConfig(true, c.psSync));
        EXPECT_EQ(info.sbrPresent, 1u);
        EXPECT_EQ(info.sbrSignalling, 2u);
        EXPECT_EQ(info.sampleRate, 48000u);
        EXPECT_EQ(info.psPresent, c.ps);
        EXPECT_EQ(info.channels, c.ps == 1 ? 2u : 1u);
    }
}
