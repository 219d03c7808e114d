// Encoder-made ADTS files read through the stdio file operations, as a host would.
#include <gtest/gtest.h>

#include <random>

#include "mem_host.h"
#include "stream_build.h"
#include "test_heap.h"

namespace {

// Checks encoder-made files through the stdio operations against the frame sizes and start that
// AdtsFrameSizes gives for the same bytes. Each table entry runs through both parameterized tests.
// One opens with an unlimited scan, expects the exact count and compares every frame in order. The
// other opens with a small scan budget, where the count is an estimate, and jumps about at random,
// expecting whole frames but not particular ones.
struct FixtureCase {
    const char *name;
    uint32_t sampleRate;
    uint32_t channels;
};

const FixtureCase kFixtures[] = {
    {"adts_44k_stereo.aac", 44100, 2},  {"adts_48k_mono.aac", 48000, 1},
    {"adts_32k_stereo.aac", 32000, 2},  {"adts_44k_stereo_tagged.aac", 44100, 2},
    {"adts_48k_mono_v1.aac", 48000, 1}, {"adts_48k_7_1_pce.aac", 48000, 8},
};

// A failed open is recorded but does not stop the test, so callers must check for null before
// using the reader. The caller also closes it.
AacRdr *OpenFile(const std::string &path, uint32_t scanLimit) {
    AacRdrOpenParams params{AacRdrStdioFileOps(), scanLimit};
    AacRdr *reader = nullptr;
    EXPECT_EQ(gKoAacRdrOpenFile(&reader, path.c_str(), &params), AACRDR_OK) << path;
    return reader;
}

class Fixtures : public ::testing::TestWithParam<FixtureCase> {};

}  // namespace

TEST_P(Fixtures, EveryFrameComesOutWholeAndInOrder) {
    const FixtureCase &fc = GetParam();
    const Bytes file = Fixture(fc.name);
    uint32_t start = 0;
    const std::vector<uint32_t> sizes = AdtsFrameSizes(file, &start);
    // Guards the loops below: with an empty or very short size list they would pass having
    // compared almost nothing.
    ASSERT_GT(sizes.size(), 50u);

    AacRdr *reader = OpenFile(FixturePath(fc.name), UINT32_MAX);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(gKoAacframetype(reader), AAC_FORMAT_ADTS);
    const AacRdrStreamDetails d = DetailsOf(reader);
    EXPECT_EQ(d.info.sampleRate, fc.sampleRate);
    EXPECT_EQ(d.info.channels, fc.channels);
    EXPECT_EQ(d.info.samplesPerFrame, 1024u);
    EXPECT_EQ(d.streamOffset, start);
    EXPECT_EQ(d.mpegVersion == 2 || d.mpegVersion == 4, true);
    // A whole-file budget measures exactly.
    AacRdrMediaDetails details{};
    ASSERT_EQ(gKoAacRdrGetMediaDetails(reader, &details), AACRDR_OK);
    EXPECT_EQ(details.frameCount, sizes.size());

    // The request carries no buffer capacity, so the buffer must hold the largest sample the
    // reader can deliver.
    Bytes buf(AACRDR_MAX_SAMPLE_SIZE);
    uint32_t off = start;
    for (uint32_t n = 1; n <= sizes.size(); ++n) {
        AacRdrSampleReq req{n, 0, buf.data()};
        ASSERT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_OK) << n;
        ASSERT_EQ(req.size, sizes[n - 1]) << n;
        ASSERT_TRUE(std::equal(buf.begin(), buf.begin() + req.size, file.begin() + off)) << n;
        off += req.size;
    }
    AacRdrSampleReq past{uint32_t(sizes.size() + 1), 0, buf.data()};
    EXPECT_EQ(gKoAacRdrReadSample(reader, &past), AACRDR_ERR_END);
    EXPECT_EQ(gKoAacRdrCloseFile(reader), AACRDR_OK);
}

TEST_P(Fixtures, SmallBudgetEstimatesAndSeeksOntoRealFrames) {
    const FixtureCase &fc = GetParam();
    const Bytes file = Fixture(fc.name);
    uint32_t start = 0;
    const std::vector<uint32_t> sizes = AdtsFrameSizes(file, &start);
    std::vector<uint32_t> offsets;
    // Running sums of the sizes: a start of 30 with sizes 100 and 200 gives offsets 30 and 130.
    // The index moves on only after its size is added.
    for (uint32_t off = start, i = 0; i < sizes.size(); off += sizes[i++]) {
        offsets.push_back(off);
    }

    AacRdr *reader = OpenFile(FixturePath(fc.name), 2000);
    ASSERT_NE(reader, nullptr);
    const uint32_t total = DetailsOf(reader).info.frameCount;
    // An estimate from a few frames: near the truth, not exact.
    EXPECT_NEAR(double(total), double(sizes.size()), sizes.size() * 0.25);

    // The fixed seed repeats the same jumps on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    Bytes buf(AACRDR_MAX_SAMPLE_SIZE);
    for (int i = 0; i < 40; ++i) {
        // Numbers start at 1 and stop at the smaller of the estimated and real counts: 90
        // estimated against 100 real gives 1 to 90.
        const uint32_t n = 1 + rng() % (total < sizes.size() ? total : uint32_t(sizes.size()));
        AacRdrSampleReq req{n, 0, buf.data()};
        const int32_t rc = gKoAacRdrReadSample(reader, &req);
        if (rc != AACRDR_OK) {
            continue;  // an estimate may land past the last frame
        }
        // Whatever frame the estimate found, it is one of the file's frames, whole.
        bool found = false;
        for (size_t k = 0; k < offsets.size() && !found; ++k) {
            found = sizes[k] == req.size &&
                    std::equal(buf.begin(), buf.begin() + req.size, file.begin() + offsets[k]);
        }
        EXPECT_TRUE(found) << "frame " << n;
    }
    gKoAacRdrCloseFile(reader);
}

INSTANTIATE_TEST_SUITE_P(Adts, Fixtures, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<FixtureCase> &info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // extension goes: adts_44k_stereo.aac becomes adts_44k_stereo.
                             std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });
