// Reader behaviour for raw and ADIF streams, with a scripted decoder library standing in for
// the real one: header skip, rewind, access-unit sizing results, the ID3v1 end rule.
#include <gtest/gtest.h>

#include "fake_decoder.h"
#include "mem_host.h"
#include "reader/reader_state.h"
#include "stream_build.h"
#include "test_heap.h"

namespace {

Bytes Units(const std::vector<uint32_t> &lengths) {
    Bytes out;
    uint8_t seed = 0;
    for (uint32_t len : lengths) {
        Bytes u = FakeUnit(len, seed++);
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

// A raw stream: length byte, configuration, units.
Bytes RawStream(const Bytes &config, const std::vector<uint32_t> &units) {
    return Concat({Bytes{uint8_t(config.size())}, config, Units(units)});
}

// An ADIF stream whose header the fake decoder says is 16 bytes long.
Bytes AdifStream(const std::vector<uint32_t> &units) {
    Bytes header = {'A', 'D', 'I', 'F'};
    header.resize(16, 0x5A);
    return Concat({header, Units(units)});
}

class RawAdif : public ::testing::Test {
  protected:
    void SetUp() override { ResetFake(); }
    int32_t Open(Bytes file, uint32_t scanLimit = UINT32_MAX) {
        host = std::make_unique<MemHost>(std::move(file));
        return OpenMem(*host, &reader, scanLimit);
    }
    void TearDown() override {
        if (reader != nullptr) {
            gKoAacRdrCloseFile(reader);
        }
    }
    std::vector<uint32_t> ReadAll() {
        std::vector<uint32_t> sizes;
        Bytes buf(AACRDR_MAX_SAMPLE_SIZE);
        for (uint32_t n = 1;; ++n) {
            AacRdrSampleReq req{n, 0, buf.data()};
            if (gKoAacRdrReadSample(reader, &req) != AACRDR_OK) {
                return sizes;
            }
            EXPECT_EQ(((uint32_t(buf[0]) << 8) | buf[1]), req.size) << n;  // a whole unit
            sizes.push_back(req.size);
        }
    }
    std::unique_ptr<MemHost> host;
    AacRdr *reader = nullptr;
};

const std::vector<uint32_t> kUnits = {300, 280, 310, 290, 305, 295};

}  // namespace

TEST_F(RawAdif, RawConfigurationIsHandedOverAndSkipped) {
    ASSERT_EQ(Open(RawStream({0x12, 0x10}, kUnits)), AACRDR_OK);
    EXPECT_EQ(gKoAacframetype(reader), AAC_FORMAT_RAW);
    ASSERT_EQ(Fake().configCalls.size(), 1u);
    const FakeConfigCall &call = Fake().configCalls[0];
    EXPECT_EQ(call.config, (Bytes{0x12, 0x10}));
    EXPECT_EQ(call.format, AAC_FORMAT_RAW);
    EXPECT_EQ(call.firstUnitLen, int32_t(host->data.size()) - 3);
    const AacRdrStreamDetails d = DetailsOf(reader);
    EXPECT_EQ(d.info.headerLen, 3u);
    EXPECT_EQ(d.streamOffset, 0u);
    EXPECT_EQ(d.dataSize, 1780u);
    EXPECT_EQ(d.info.frameCount, 6u);
    EXPECT_EQ(ReadAll(), kUnits);
    // The header copy still begins with the length byte.
    Bytes header(AACRDR_MAX_SAMPLE_SIZE);
    uint32_t size = uint32_t(header.size());
    ASSERT_EQ(gKoAacRdrGetHeader(reader, header.data(), &size), AACRDR_OK);
    EXPECT_EQ(header[0], 2);
    EXPECT_EQ(header[1], 0x12);
}

TEST_F(RawAdif, EmptyRawConfiguration) {
    ASSERT_EQ(Open(RawStream({}, kUnits)), AACRDR_OK);
    EXPECT_EQ(Fake().configCalls.at(0).count, 0);
    EXPECT_EQ(DetailsOf(reader).info.headerLen, 1u);
    EXPECT_EQ(ReadAll(), kUnits);
}

TEST_F(RawAdif, ConfigurationRunningPastTheFirstFillFailsTheOpen) {
    testheap::Scope heap;
    // Length byte 200, but the file ends after 50 bytes; the fake accepts anything.
    Bytes file(50, 0x01);
    file[0] = 200;
    EXPECT_EQ(Open(file), AACRDR_ERR_FAIL);
    // Refused before the decoder library sees it: it would read the configuration past the
    // bytes held.
    EXPECT_TRUE(Fake().configCalls.empty());
    EXPECT_EQ(reader, nullptr);
    EXPECT_EQ(testheap::Live(), 0);
    // The same for an ADIF header longer than the fill.
    Fake().adifHeaderLen = 60000;
    EXPECT_EQ(Open(AdifStream(kUnits)), AACRDR_ERR_FAIL);
}

TEST_F(RawAdif, DecoderRejectionFailsTheOpen) {
    Fake().configResult = 5;
    EXPECT_EQ(Open(RawStream({0x12, 0x10}, kUnits)), AACRDR_ERR_FAIL);
    EXPECT_EQ(Open(AdifStream(kUnits)), AACRDR_ERR_FAIL);
    EXPECT_EQ(host->closes, 1);
}

TEST_F(RawAdif, AdifHeaderLengthComesFromTheDecoder) {
    ASSERT_EQ(Open(AdifStream(kUnits)), AACRDR_OK);
    EXPECT_EQ(gKoAacframetype(reader), AAC_FORMAT_ADIF);
    EXPECT_EQ(Fake().configCalls.at(0).format, AAC_FORMAT_ADIF);
    EXPECT_EQ(DetailsOf(reader).info.headerLen, 16u);
    EXPECT_EQ(DetailsOf(reader).dataSize, 1780u);
    EXPECT_EQ(ReadAll(), kUnits);
}

TEST_F(RawAdif, RewindSeeksToTheStreamAndSkipsItsHeader) {
    // A 100-byte ID3v2 tag and a 2-byte configuration: frame 1 is at file offset 103.
    const Bytes file = Concat({Id3v2Tag(3, Bytes(90, 0)), RawStream({0x12, 0x10}, kUnits)});
    ASSERT_EQ(Open(file, 0), AACRDR_OK);
    EXPECT_EQ(AacRdrRewind(reader), 103u);
    EXPECT_EQ(reader->frameNum, 1u);
    std::vector<HostOp> ops = host->SeeksAndReads();
    auto lastSeek =
        std::find_if(ops.rbegin(), ops.rend(), [](const HostOp &op) { return op.kind == 's'; });
    ASSERT_NE(lastSeek, ops.rend());
    EXPECT_EQ(*lastSeek, (HostOp{'s', 100, 0}));
}

TEST_F(RawAdif, PositioningIsSequentialEvenWhenTheScanStoppedEarly) {
    ASSERT_EQ(Open(RawStream({0x12, 0x10}, kUnits), 0), AACRDR_OK);
    const AacRdrStreamDetails d = DetailsOf(reader);
    EXPECT_EQ(d.info.scannedFrames, 1u);
    EXPECT_LT(d.info.scannedBytes, d.dataSize);
    AacRdrSampleReq req{5, 0, nullptr};
    host->ClearLog();
    ASSERT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_OK);
    EXPECT_EQ(req.size, 305u);
    for (const HostOp &op : host->log) {
        EXPECT_NE(op.kind, 's');  // forward: skipped, not sought
    }
    req = {9, 0, nullptr};
    EXPECT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_ERR_END);
    EXPECT_EQ(req.sampleNum, 7u);
}

TEST_F(RawAdif, Id3v1TrailerIsNeverTakenForAUnit) {
    // A parser that would size anything at all as a 1-byte unit.
    const Bytes file = Concat({RawStream({0x12, 0x10}, kUnits), Id3v1Tag()});
    ASSERT_EQ(Open(file), AACRDR_OK);
    Fake().parser = [](const uint8_t *unit, uint32_t *count) {
        uint32_t len = (uint32_t(unit[0]) << 8) | unit[1];
        *count = (len >= 2 && len <= *count) ? len : 1;
        return 0;
    };
    EXPECT_EQ(ReadAll(), kUnits);
    AacRdrSampleReq req{7, 0, nullptr};
    EXPECT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_ERR_END);
}

// A unit the open counted that the parser now refuses (the file changed under the reader) is a
// read failure, not the end of the stream; nothing is consumed.
TEST_F(RawAdif, ParserRefusalAndNonsenseSizesOfACountedUnitFailTheRead) {
    ASSERT_EQ(Open(RawStream({0x12, 0x10}, kUnits)), AACRDR_OK);
    struct Case {
        int32_t result;
        uint32_t size;  // what the parser reports
    } cases[] = {{3, 300}, {0, 0}, {0, 1u << 20}};
    for (const Case &c : cases) {
        Fake().parser = [c](const uint8_t *, uint32_t *count) {
            *count = c.size;
            return c.result;
        };
        AacRdrSampleReq req{1, 0, nullptr};
        EXPECT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_ERR_READ) << c.result << " " << c.size;
        EXPECT_EQ(reader->frameNum, 1u);
    }
}

TEST_F(RawAdif, RewindWhoseReadComesUpShortDoesNotUnderflow) {
    ASSERT_EQ(Open(Concat({Id3v2Tag(3, Bytes(90, 0)), RawStream({0x12, 0x10}, kUnits)})),
              AACRDR_OK);
    host->failReadsAfter = 0;  // every read from now delivers nothing
    AacRdrSampleReq req{1, 0, nullptr};
    EXPECT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_ERR_READ);
    // The file stands at frame 1, past the configuration, so the stream resumes correctly.
    EXPECT_EQ(host->pos, 103);
    host->failReadsAfter = -1;
    req = {1, 0, nullptr};
    ASSERT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_OK);
    EXPECT_EQ(req.size, 300u);
}

TEST_F(RawAdif, TimingRefusesAStreamWithoutRateOrFrameLength) {
    for (auto [rate, length] : {std::pair<uint32_t, uint32_t>{0, 1024}, {44100, 0}}) {
        ResetFake();
        Fake().sampleRate = rate;
        Fake().frameLength = length;
        ASSERT_EQ(Open(RawStream({0x12, 0x10}, kUnits)), AACRDR_OK);
        uint32_t out = 99;
        AacRdrMediaDetails d{1, 2};
        EXPECT_EQ(gKoAacRdrGetFrameDuration(reader, &out), AACRDR_ERR_FAIL);
        EXPECT_EQ(gKoAacRdrGetTimeForSampleNum(reader, 2, &out), AACRDR_ERR_FAIL);
        EXPECT_EQ(gKoAacRdrGetSampleNumForTime(reader, 2, &out), AACRDR_ERR_FAIL);
        EXPECT_EQ(gKoAacRdrGetMediaDetails(reader, &d), AACRDR_ERR_FAIL);
        EXPECT_EQ(out, 99u);
        EXPECT_EQ(d.durationMs, 1u);
        gKoAacRdrCloseFile(reader);
        reader = nullptr;
    }
    // A frame number for a time that does not fit in 32 bits.
    ResetFake();
    Fake().sampleRate = 96000;
    Fake().frameLength = 1;
    ASSERT_EQ(Open(RawStream({0x12, 0x10}, kUnits)), AACRDR_OK);
    uint32_t out = 99;
    EXPECT_EQ(gKoAacRdrGetSampleNumForTime(reader, UINT32_MAX, &out), AACRDR_ERR_FAIL);
    EXPECT_EQ(out, 99u);
}
