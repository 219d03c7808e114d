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

// Opens `file` with the k-th allocation failing, for k = 1, 2, ..., and hands `check` each
// reader that opened without a table of unit sizes (the parser sizes its units at delivery);
// returns how many there were.
template <typename Check>
int WithoutKeptSizes(const Bytes &file, Check check) {
    int found = 0;
    for (long k = 1;; ++k) {
        testheap::Scope heap;
        MemHost host(file);
        AacRdr *reader = nullptr;
        testheap::FailAt(k);
        const int32_t rc = OpenMem(host, &reader, UINT32_MAX);
        const bool tried = testheap::Attempts() >= k;
        testheap::FailAt(0);
        if (rc == AACRDR_OK) {
            const long before = Fake().parserCalls;
            AacRdrSampleReq req{1, 0, nullptr};
            EXPECT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_OK) << k;
            if (Fake().parserCalls != before) {
                ++found;
                check(reader);
            }
            gKoAacRdrCloseFile(reader);
        }
        if (!tried) {
            return found;
        }
    }
}

// A unit the open counted that the parser now refuses (the file changed under the reader) is a
// read failure, not the end of the stream; nothing is consumed. Where the unit's size was kept
// the parser is not asked again, so this holds for a reader whose table could not be had.
TEST_F(RawAdif, ParserRefusalAndNonsenseSizesOfACountedUnitFailTheRead) {
    const int readers = WithoutKeptSizes(RawStream({0x12, 0x10}, kUnits), [](AacRdr *reader) {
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
            EXPECT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_ERR_READ)
                << c.result << " " << c.size;
            EXPECT_EQ(reader->frameNum, 1u);
        }
        Fake().parser = nullptr;
    });
    EXPECT_GT(readers, 0);  // the sweep reached the table's allocation
}

// Units are sized once: those the open scanned are delivered by their kept sizes, in order and
// after positioning by number, and those met first at delivery are kept from then on.
TEST_F(RawAdif, UnitsAreSizedOnceAcrossTheScanAndDelivery) {
    std::vector<uint32_t> units;
    for (uint32_t i = 0; i < 40; ++i) {
        units.push_back(200 + (i * 37) % 150);
    }
    struct Case {
        const char *name;
        Bytes file;
        uint32_t scanLimit;
    } cases[] = {{"raw", RawStream({0x12, 0x10}, units), UINT32_MAX},
                 {"adif", AdifStream(units), UINT32_MAX},
                 {"raw, short scan", RawStream({0x12, 0x10}, units), 2000},
                 {"adif, short scan", AdifStream(units), 2000}};
    for (Case &c : cases) {
        ResetFake();
        ASSERT_EQ(Open(std::move(c.file), c.scanLimit), AACRDR_OK) << c.name;
        const uint32_t scanned = reader->media.scannedFrames;
        const long atOpen = Fake().parserCalls;
        EXPECT_EQ(ReadAll(), units) << c.name;
        // Every unit the scan did not reach is sized once more (the end of the stream too).
        EXPECT_LE(Fake().parserCalls - atOpen, long(units.size() - scanned) + 1) << c.name;
        const long delivered = Fake().parserCalls;
        // By number: back, forward, then on in order.
        Bytes buf(AACRDR_MAX_SAMPLE_SIZE);
        for (uint32_t n : {25u, 3u, 4u, 5u, 39u, 40u, 1u, 2u}) {
            AacRdrSampleReq req{n, 0, buf.data()};
            ASSERT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_OK) << c.name << " " << n;
            EXPECT_EQ(req.size, units[n - 1]) << c.name << " " << n;
            EXPECT_EQ(((uint32_t(buf[0]) << 8) | buf[1]), req.size) << c.name << " " << n;
        }
        EXPECT_EQ(Fake().parserCalls, delivered) << c.name;
        gKoAacRdrCloseFile(reader);
        reader = nullptr;
    }
}

// The table stops at its documented number of units: the units past it are sized at delivery,
// and delivered as the ones before it are.
TEST_F(RawAdif, UnitsPastTheTablesCapAreSizedAsBefore) {
    constexpr uint32_t kPast = 5;
    const Bytes unit = FakeUnit(2);
    Bytes file = {2, 0x12, 0x10};
    file.reserve(file.size() + 2 * (kAacUnitSizesMax + kPast));
    for (uint32_t i = 0; i < kAacUnitSizesMax + kPast; ++i) {
        file.insert(file.end(), unit.begin(), unit.end());
    }
    ASSERT_EQ(Open(std::move(file)), AACRDR_OK);
    ASSERT_EQ(reader->media.scannedFrames, kAacUnitSizesMax + kPast);
    const long atOpen = Fake().parserCalls;
    AacRdrSampleReq req{0, 0, nullptr};
    uint32_t n = 1;
    for (;; ++n) {
        req = {n, 0, nullptr};
        if (gKoAacRdrReadSample(reader, &req) != AACRDR_OK) {
            break;
        }
        ASSERT_EQ(req.size, 2u) << n;
    }
    EXPECT_EQ(n, kAacUnitSizesMax + kPast + 1);
    // The units past the cap, and the search that finds the end.
    EXPECT_EQ(Fake().parserCalls - atOpen, long(kPast) + 1);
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
