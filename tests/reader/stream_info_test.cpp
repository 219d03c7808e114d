// AacRdrGetStreamInfo on the encoder fixtures in their three forms, and the cases the
// configuration walk must get right: tags, budgets, SBR and PS signalling, several programs.
#include <gtest/gtest.h>

#include <cstring>

#include "mem_host.h"
#include "stream_build.h"
#include "test_bits.h"

namespace {

struct Opened {
    std::unique_ptr<MemHost> host;
    AacRdr *reader = nullptr;
    AacRdrStreamInfo info{};
    ~Opened() {
        if (reader != nullptr) {
            gKoAacRdrCloseFile(reader);
        }
    }
};

void OpenAndDescribe(Bytes file, uint32_t scanLimit, Opened *o) {
    o->host = std::make_unique<MemHost>(std::move(file));
    ASSERT_EQ(OpenMem(*o->host, &o->reader, scanLimit), AACRDR_OK);
    ASSERT_EQ(AacRdrGetStreamInfo(o->reader, &o->info), AACRDR_OK);
}

Bytes ConfigOf(const AacRdrStreamInfo &info) {
    return Bytes(info.config, info.config + info.configLen);
}

// A raw stream of the lc_44k_stereo fixture's access units behind another configuration.
Bytes WithConfig(const Bytes &config) {
    const Bytes raw = Fixture("decoder/lc_44k_stereo.raw");
    Bytes out{uint8_t(config.size())};
    out.insert(out.end(), config.begin(), config.end());
    out.insert(out.end(), raw.begin() + 1 + raw[0], raw.end());
    return out;
}

class EncoderFixtures : public ::testing::TestWithParam<std::string> {};

}  // namespace

// The three forms of one encoding describe the same stream.
TEST_P(EncoderFixtures, ThreeFormsOneDescription) {
    const std::string name = GetParam();
    const Bytes adts = Fixture("decoder/" + name + ".aac");
    const Bytes raw = Fixture("decoder/" + name + ".raw");
    const uint32_t frames = uint32_t(AdtsFrameSizes(adts).size());
    const Bytes rawConfig(raw.begin() + 1, raw.begin() + 1 + raw[0]);

    Opened forms[3];
    OpenAndDescribe(raw, UINT32_MAX, &forms[0]);
    OpenAndDescribe(Fixture("decoder/" + name + ".adif"), UINT32_MAX, &forms[1]);
    OpenAndDescribe(adts, UINT32_MAX, &forms[2]);
    // The channels the encoder was asked for, as the fixture's name says (and ffprobe reads).
    const uint32_t channels = name.find("_7_1") != std::string::npos    ? 8u
                              : name.find("_5_1") != std::string::npos  ? 6u
                              : name.find("_mono") != std::string::npos ? 1u
                                                                        : 2u;
    for (const Opened &o : forms) {
        const AacRdrStreamInfo &info = o.info;
        SCOPED_TRACE(gKoAacframetype(o.reader));
        EXPECT_EQ(info.objectType, (adts[2] >> 6) + 1u);
        EXPECT_EQ(info.channels, channels);
        EXPECT_EQ(info.samplesPerFrame, 1024u);
        EXPECT_EQ(info.sampleRate, forms[0].info.sampleRate);
        EXPECT_EQ(info.sbr, 0u);
        EXPECT_EQ(info.ps, 0u);
        EXPECT_EQ(info.frameCount, frames);
        EXPECT_EQ(info.frameCountExact, 1u);
        EXPECT_EQ(info.scannedFrames, frames);
        EXPECT_EQ(info.durationSamples, uint64_t(frames) * 1024);
        EXPECT_EQ(info.leadingTagBytes, 0u);
        EXPECT_EQ(info.trailingTagBytes, 0u);
    }
    // ADTS: the header's fields (and the program config its first frame opens with) are what
    // the encoder wrote into the raw form's configuration.
    EXPECT_EQ(ConfigOf(forms[0].info), rawConfig);
    EXPECT_EQ(ConfigOf(forms[2].info), rawConfig);
    // ADIF: the header's program config, so channel configuration 0 and the PCE after it,
    // which gives the layout the encoder's own configuration (the raw form's) gives.
    const AacRdrStreamInfo &adif = forms[1].info;
    AacRdrAudioConfig fromAdif{}, fromRaw{};
    fromAdif.structSize = fromRaw.structSize = sizeof fromAdif;
    ASSERT_EQ(AacRdrParseAudioConfig(adif.config, adif.configLen, &fromAdif), AACRDR_OK);
    ASSERT_EQ(AacRdrParseAudioConfig(rawConfig.data(), uint32_t(rawConfig.size()), &fromRaw),
              AACRDR_OK);
    EXPECT_EQ(fromAdif.objectType, forms[0].info.objectType);
    EXPECT_EQ(fromAdif.samplingIndex, uint32_t((adts[2] >> 2) & 0xF));
    EXPECT_EQ(fromAdif.channelConfig, 0u);
    EXPECT_EQ(fromAdif.channels, forms[0].info.channels);
    if (channels == 8) {
        // Configuration 7 has wide fronts; the ADIF fixture's program config element places
        // the same elements as the usual 7.1 (scripts/make_decoder_fixtures.py).
        constexpr uint64_t k51 = AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR | AACRDR_SPEAKER_FC |
                                 AACRDR_SPEAKER_LFE | AACRDR_SPEAKER_BL | AACRDR_SPEAKER_BR;
        EXPECT_EQ(fromRaw.channelMask, k51 | AACRDR_SPEAKER_FLC | AACRDR_SPEAKER_FRC);
        EXPECT_EQ(fromAdif.channelMask, k51 | AACRDR_SPEAKER_SL | AACRDR_SPEAKER_SR);
    } else {
        EXPECT_EQ(fromAdif.channelMask, fromRaw.channelMask);
    }
    EXPECT_NE(fromAdif.channelMask, 0u);
    EXPECT_EQ(forms[0].info.headerLen, raw[0] + 1u);
    EXPECT_GT(forms[1].info.headerLen, 4u);
    EXPECT_EQ(forms[2].info.headerLen, 0u);
}

INSTANTIATE_TEST_SUITE_P(StreamInfo, EncoderFixtures, ::testing::ValuesIn(DecoderFixtureStems()),
                         [](const auto &info) { return info.param; });

TEST(StreamInfo, TagsAndBudget) {
    struct Case {
        const char *file;
        uint32_t scanLimit;
        bool exact;
        bool leading, trailing;
    };
    for (const Case &c : {Case{"adts_44k_stereo_tagged.aac", UINT32_MAX, true, true, true},
                          Case{"adts_48k_mono_v1.aac", UINT32_MAX, true, false, true},
                          Case{"adts_44k_stereo.aac", 2000, false, false, false},
                          Case{"adts_44k_stereo.aac", 0, false, false, false}}) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.scanLimit));
        const Bytes file = Fixture(c.file);
        uint32_t start = 0;
        const std::vector<uint32_t> sizes = AdtsFrameSizes(file, &start);
        Opened o;
        OpenAndDescribe(file, c.scanLimit, &o);
        AacRdrMediaDetails details{};
        ASSERT_EQ(gKoAacRdrGetMediaDetails(o.reader, &details), AACRDR_OK);
        EXPECT_EQ(o.info.frameCount, details.frameCount);
        EXPECT_EQ(o.info.frameCountExact, c.exact ? 1u : 0u);
        EXPECT_EQ(o.info.leadingTagBytes, start);
        EXPECT_EQ(o.info.leadingTagBytes != 0, c.leading);
        EXPECT_EQ(o.info.trailingTagBytes, c.trailing ? 128u : 0u);
        if (c.exact) {
            EXPECT_EQ(o.info.frameCount, sizes.size());
            EXPECT_EQ(o.info.scannedFrames, sizes.size());
        } else {
            // The scan stopped at the frame that crossed the budget.
            EXPECT_LT(o.info.scannedFrames, sizes.size());
            EXPECT_GT(o.info.scannedBytes, c.scanLimit);
        }
        EXPECT_EQ(o.info.durationSamples, uint64_t(o.info.frameCount) * 1024);
    }
}

// Configurations written by hand, each behind the same access units.
TEST(StreamInfo, SignallingInRawConfigurations) {
    struct Case {
        const char *what;
        Bytes config;
        uint32_t sbr, ps, channels, objectType;
    };
    const Case cases[] = {
        // object type 5, core 44100 Hz (index 4), stereo, SBR at 88200 (index 1), core LC
        {"explicit SBR", {0x2A, 0x10, 0x88, 0x00}, 1, 0, 2, 2},
        // object type 29, core 44100 Hz, mono, SBR at 88200, core LC: PS makes it stereo
        {"explicit PS", {0xEA, 0x08, 0x88, 0x00}, 1, 1, 2, 2},
        // LC 44100 Hz stereo, then the sync extension 0x2b7 with SBR at 88200 Hz
        {"sync extension", {0x12, 0x10, 0x56, 0xE5, 0x88}, 1, 0, 2, 2},
        {"plain LC", {0x12, 0x10}, 0, 0, 2, 2},
        // LC 44100 Hz, channel configuration 11: 6.1, seven channels
        {"channel configuration 11", {0x12, 0x58}, 0, 0, 7, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Opened o;
        OpenAndDescribe(WithConfig(c.config), UINT32_MAX, &o);
        EXPECT_EQ(o.info.sbr, c.sbr);
        EXPECT_EQ(o.info.ps, c.ps);
        EXPECT_EQ(o.info.channels, c.channels);
        EXPECT_EQ(o.info.objectType, c.objectType);
        EXPECT_EQ(ConfigOf(o.info), c.config);
    }
}

// An ADIF header with two programs has no single AudioSpecificConfig.
TEST(StreamInfo, AdifWithTwoProgramsHasNoConfiguration) {
    BitPacker w;
    for (const char c : {'A', 'D', 'I', 'F'}) {
        w.Put(uint32_t(c), 8);
    }
    w.Put(0, 3);       // no copyright id, original_copy, home
    w.Put(1, 1);       // variable rate
    w.Put(96000, 23);  // bitrate
    w.Put(1, 4);       // two programs
    for (uint32_t program = 0; program < 2; ++program) {
        w.Put(program, 4);  // element_instance_tag
        w.Put(1, 2);        // LC
        w.Put(4, 4);        // 44100 Hz
        w.Put(1, 4);        // one front element
        w.Put(0, 4 + 4 + 2 + 3 + 4 + 3);
        w.Put(program == 0 ? 0x10 : 0x01, 5);  // a channel pair, or a single channel
        w.Align();
        w.Put(0, 8);  // no comment
    }
    w.Align();
    const Bytes raw = Fixture("decoder/lc_44k_stereo.raw");
    Bytes file = w.bytes();
    file.insert(file.end(), raw.begin() + 1 + raw[0], raw.end());
    Opened o;
    OpenAndDescribe(file, UINT32_MAX, &o);
    EXPECT_EQ(gKoAacframetype(o.reader), AAC_FORMAT_ADIF);
    EXPECT_EQ(o.info.configLen, 0u);
    EXPECT_EQ(o.info.channels, 0u);
    EXPECT_EQ(o.info.headerLen, w.bytes().size());
}

TEST(StreamInfo, RefusesNullsWithoutWriting) {
    Opened o;
    OpenAndDescribe(Fixture("adts_48k_mono.aac"), UINT32_MAX, &o);
    AacRdrStreamInfo info;
    std::memset(&info, 0xA5, sizeof info);
    const AacRdrStreamInfo untouched = info;
    EXPECT_EQ(AacRdrGetStreamInfo(nullptr, &info), AACRDR_ERR_FAIL);
    EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0);
    EXPECT_EQ(AacRdrGetStreamInfo(o.reader, nullptr), AACRDR_ERR_FAIL);
}

TEST(StreamInfo, VersionAtRunTimeMatchesTheHeader) {
    EXPECT_EQ(AacRdrGetVersion(), uint32_t(AACRDR_VERSION));
    EXPECT_EQ(AacRdrGetVersion() >> 16, uint32_t(AACRDR_VERSION_MAJOR));
}
