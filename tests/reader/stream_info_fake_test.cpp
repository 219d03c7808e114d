// AacRdrGetStreamInfo with another decoder library linked in: one that fills only the output
// rate and frame length of the stream information block. The rest comes from the stream bytes.
#include <gtest/gtest.h>

#include "fake_decoder.h"
#include "mem_host.h"
#include "stream_build.h"

TEST(StreamInfoOtherDecoder, ConfigurationFactsComeFromTheStream) {
    ResetFake();
    Fake().sampleRate = 48000;
    Fake().frameLength = 2048;          // the output of an SBR stream the bytes do not signal
    const Bytes config = {0x11, 0x88};  // LC, 48000 Hz, mono
    MemHost host(Concat({Bytes{uint8_t(config.size())}, config, FakeUnit(40), FakeUnit(50)}));
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
    AacRdrStreamInfo info{};
    ASSERT_EQ(AacRdrGetStreamInfo(reader, &info), AACRDR_OK);
    EXPECT_EQ(info.sampleRate, 48000u);
    EXPECT_EQ(info.samplesPerFrame, 2048u);
    EXPECT_EQ(info.objectType, 2u);
    EXPECT_EQ(info.channels, 1u);
    EXPECT_EQ(info.sbr, 1u);  // twice the core's 1024 samples
    EXPECT_EQ(info.ps, 0u);
    EXPECT_EQ(info.headerLen, 3u);
    EXPECT_EQ(Bytes(info.config, info.config + info.configLen), config);
    EXPECT_EQ(info.frameCount, 2u);
    EXPECT_EQ(info.frameCountExact, 1u);
    EXPECT_EQ(info.durationSamples, 4096u);
    gKoAacRdrCloseFile(reader);
}
