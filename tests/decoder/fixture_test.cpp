// The encoder fixtures: every access unit of every raw and ADIF stream sized exactly, alone and
// through the whole reader, against the ADTS stream the units were taken from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "aacdec.h"
#include "aacrdr.h"
#include "mem_host.h"
#include "raw_data_block.h"
#include "reader/reader_state.h"
#include "stream_build.h"

namespace {

const char *const kFixtures[] = {
    "lc_44k_stereo", "main_pred_44k_stereo", "ltp_44k_stereo", "ms_44k_stereo", "is_44k_stereo",
    "pns_44k_mono",  "tns_short_48k_stereo", "lc_48k_mono",    "lc_48k_5_1",    "pce_44k_stereo",
    "lc_8000_mono",  "lc_11025_mono",        "lc_16000_mono",  "lc_22050_mono", "lc_24000_mono",
    "lc_32000_mono", "lc_64000_mono",        "lc_88200_mono",  "lc_96000_mono",
};

const uint32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                             22050, 16000, 12000, 11025, 8000,  7350};

struct Original {
    std::vector<Bytes> units;  // the ADTS payloads
    uint32_t objectType, sampleRate, channelConfig;
};

Original LoadOriginal(const std::string &name) {
    const Bytes adts = Fixture("decoder/" + name + ".aac");
    Original o;
    size_t pos = 0;
    for (uint32_t len : AdtsFrameSizes(adts)) {
        const size_t header = (adts[pos + 1] & 1) ? 7 : 9;
        o.units.emplace_back(adts.begin() + long(pos + header), adts.begin() + long(pos + len));
        pos += len;
    }
    o.objectType = (adts[2] >> 6) + 1u;
    o.sampleRate = kRates[(adts[2] >> 2) & 0xF];
    o.channelConfig = ((adts[2] & 1u) << 2) | (adts[3] >> 6);
    return o;
}

struct Stream {
    Bytes file;
    AacStreamInfo info;
    size_t firstUnit;
};

// Reads the configuration of a raw or ADIF fixture the way the reader does.
void OpenStream(const std::string &file, int32_t format, Stream *s) {
    s->file = Fixture("decoder/" + file);
    ASSERT_GT(s->file.size(), 4u);
    const uint8_t *p = s->file.data();
    const int32_t n = int32_t(std::min<size_t>(s->file.size(), kAacBufferSize));
    if (format == AAC_FORMAT_RAW) {
        uint16_t len = p[0];
        ASSERT_EQ(AACDEC_GetSBRFrameInfo(p + 1, &len, &s->info, format, p + p[0] + 1, n - p[0] - 1),
                  0);
        s->firstUnit = p[0] + 1u;
    } else {
        uint16_t len = uint16_t(n);
        ASSERT_EQ(AACDEC_GetSBRFrameInfo(p, &len, &s->info, format, nullptr, 0), 0);
        s->firstUnit = len;
    }
}

class DecoderFixture : public ::testing::TestWithParam<std::tuple<const char *, int32_t>> {
  protected:
    std::string name() const { return std::get<0>(GetParam()); }
    int32_t format() const { return std::get<1>(GetParam()); }
    std::string file() const { return name() + (format() == AAC_FORMAT_RAW ? ".raw" : ".adif"); }
};

TEST_P(DecoderFixture, ConfigurationMatchesTheAdtsHeader) {
    const Original o = LoadOriginal(name());
    Stream s;
    ASSERT_NO_FATAL_FAILURE(OpenStream(file(), format(), &s));
    EXPECT_EQ(s.info.objectType, o.objectType);
    EXPECT_EQ(s.info.sampleRate, o.sampleRate);
    EXPECT_EQ(s.info.frameLength, 1024u);
    EXPECT_EQ(s.info.sbrPresent, 0u);
    EXPECT_EQ(s.info.channels, o.channelConfig == 6 ? 6u : (o.channelConfig == 1 ? 1u : 2u));
    if (format() == AAC_FORMAT_RAW) {
        EXPECT_EQ(s.info.channelConfig, o.channelConfig);
    }
}

TEST_P(DecoderFixture, EveryUnitIsSizedExactly) {
    const Original o = LoadOriginal(name());
    Stream s;
    ASSERT_NO_FATAL_FAILURE(OpenStream(file(), format(), &s));
    uint8_t state[AACDEC_STATE_SIZE] = {};
    size_t pos = s.firstUnit;
    for (size_t i = 0; i < o.units.size(); ++i) {
        uint32_t count = uint32_t(s.file.size() - pos);
        ASSERT_EQ(AACDEC_Parser(s.file.data() + pos, format(), &s.info, &count, state), 0)
            << "unit " << i;
        ASSERT_EQ(count, o.units[i].size()) << "unit " << i;
        ASSERT_EQ(0, std::memcmp(s.file.data() + pos, o.units[i].data(), count));
        pos += count;
    }
    EXPECT_EQ(pos, s.file.size());
}

TEST_P(DecoderFixture, TruncatedUnitsAreRefused) {
    const Original o = LoadOriginal(name());
    Stream s;
    ASSERT_NO_FATAL_FAILURE(OpenStream(file(), format(), &s));
    uint8_t state[AACDEC_STATE_SIZE] = {};
    const size_t last = o.units.size() - 1;
    for (size_t i : {size_t(0), size_t(1), last / 2, last}) {
        const Bytes &unit = o.units[i];
        for (size_t n = 0; n < unit.size(); ++n) {
            // An exactly sized copy: nothing past the count is there to be read.
            const Bytes cut(unit.begin(), unit.begin() + long(n));
            uint32_t count = uint32_t(n);
            const uint8_t *p = n ? cut.data() : unit.data();
            EXPECT_NE(AACDEC_Parser(p, format(), &s.info, &count, state), 0)
                << "unit " << i << " cut to " << n << " of " << unit.size();
        }
    }
}

TEST_P(DecoderFixture, TheReaderDeliversEveryUnit) {
    const Original o = LoadOriginal(name());
    MemHost host(Fixture("decoder/" + file()));
    AacRdr *reader = nullptr;
    ASSERT_EQ(OpenMem(host, &reader), AACRDR_OK);
    EXPECT_EQ(gKoAacframetype(reader), format());
    std::vector<uint8_t> buf(AACRDR_MAX_SAMPLE_SIZE);
    for (uint32_t n = 1; n <= o.units.size(); ++n) {
        AacRdrSampleReq req{n, 0, buf.data()};
        ASSERT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_OK) << n;
        ASSERT_EQ(req.size, o.units[n - 1].size()) << n;
        ASSERT_EQ(0, std::memcmp(buf.data(), o.units[n - 1].data(), req.size)) << n;
    }
    AacRdrSampleReq past{uint32_t(o.units.size() + 1), 0, buf.data()};
    EXPECT_EQ(gKoAacRdrReadSample(reader, &past), AACRDR_ERR_END);
    EXPECT_EQ(gKoAacRdrCloseFile(reader), AACRDR_OK);
}

std::string CaseName(const ::testing::TestParamInfo<DecoderFixture::ParamType> &info) {
    return std::string(std::get<0>(info.param)) +
           (std::get<1>(info.param) == AAC_FORMAT_RAW ? "_raw" : "_adif");
}

INSTANTIATE_TEST_SUITE_P(Encoded, DecoderFixture,
                         ::testing::Combine(::testing::ValuesIn(kFixtures),
                                            ::testing::Values(AAC_FORMAT_RAW, AAC_FORMAT_ADIF)),
                         CaseName);

// A real unit for the other lane of the two-block walk.
struct Partner {
    const uint8_t *bytes = nullptr;
    uint32_t size = 0;
};

// The fast walks against the reference walk on `bytes`: the single fast walk, and the
// two-block walk with `bytes` as either block beside `partner` (as the second, the partner
// ends where it is taken to begin, so it is walked to its end). The same result, and the same
// size when sized. Returns the result.
int32_t ExpectSameWalk(const uint8_t *bytes, uint32_t n, const aacdec::CoreConfig &core,
                       const std::string &what, const Partner &partner) {
    uint32_t fast = 0;
    uint32_t plain = 0;
    const int32_t rc = aacdec::WalkRawDataBlock(bytes, n, core, &fast, nullptr);
    const int32_t ref =
        aacdec::WalkRawDataBlock(bytes, n, core, &plain, nullptr, aacdec::Walk::kReference);
    EXPECT_EQ(rc, ref) << what;
    if (rc == aacdec::kBlockOk && ref == aacdec::kBlockOk) {
        EXPECT_EQ(fast, plain) << what;
    }
    const aacdec::TwoBlocks asFirst =
        aacdec::WalkTwoBlocks(bytes, n, partner.bytes, partner.size, core, 0);
    EXPECT_EQ(asFirst.firstResult, ref) << what << ", first of two";
    if (ref == aacdec::kBlockOk) {
        EXPECT_EQ(asFirst.firstSize, plain) << what << ", first of two";
    }
    const aacdec::TwoBlocks asSecond =
        aacdec::WalkTwoBlocks(partner.bytes, partner.size, bytes, n, core, partner.size);
    EXPECT_EQ(asSecond.firstResult, aacdec::kBlockOk) << what << ", beside it";
    EXPECT_EQ(asSecond.firstSize, partner.size) << what << ", beside it";
    EXPECT_TRUE(asSecond.secondWalked) << what;
    EXPECT_EQ(asSecond.secondResult, ref) << what << ", second of two";
    if (ref == aacdec::kBlockOk) {
        EXPECT_EQ(asSecond.secondSize, plain) << what << ", second of two";
    }
    return rc;
}

// Every unit of every fixture: whole, with the stream's next bytes after it, cut short at
// every byte (every unit of the first fixture) or at a spread of bytes, and with single bits
// flipped, spread over the unit, each flipped copy also cut where the reference walk ended;
// every walk also as either block of a two-block walk beside the fixture's previous unit.
TEST(DecoderFixtureFiles, FastWalkAgreesWithTheReferenceWalk) {
    uint32_t walks = 0;
    uint32_t broken = 0;
    for (const char *name : kFixtures) {
        SCOPED_TRACE(name);
        const Original o = LoadOriginal(name);
        Stream s;
        ASSERT_NO_FATAL_FAILURE(OpenStream(std::string(name) + ".raw", AAC_FORMAT_RAW, &s));
        const aacdec::CoreConfig core = aacdec::SizingConfig(s.info);
        size_t pos = s.firstUnit;
        uint32_t seed = 1;
        for (size_t i = 0; i < o.units.size(); ++i) {
            const Bytes &unit = o.units[i];
            const uint32_t size = uint32_t(unit.size());
            const std::string at = "unit " + std::to_string(i);
            const uint32_t rest = uint32_t(s.file.size() - pos);
            const Bytes &other = o.units[i == 0 ? o.units.size() - 1 : i - 1];
            const Partner partner{other.data(), uint32_t(other.size())};
            ASSERT_EQ(ExpectSameWalk(s.file.data() + pos, rest, core, at, partner),
                      aacdec::kBlockOk);
            pos += size;
            const bool everyCut = name == kFixtures[0];
            for (uint32_t n = 1; n < size; n += everyCut ? 1 : 1 + size / 23) {
                const Bytes cut(unit.begin(), unit.begin() + long(n));  // nothing after it
                EXPECT_NE(ExpectSameWalk(cut.data(), n, core, at + " cut to " + std::to_string(n),
                                         partner),
                          aacdec::kBlockOk);
                ++walks;
            }
            for (uint32_t f = 0; f < 48; ++f) {
                seed = seed * 1103515245u + 12345u;
                const uint32_t bit = (seed >> 8) % (8 * size);
                Bytes flipped = unit;
                flipped[bit / 8] ^= uint8_t(0x80u >> (bit % 8));
                const std::string what = at + " bit " + std::to_string(bit) + " flipped";
                uint32_t end = 0;
                if (ExpectSameWalk(flipped.data(), size, core, what, partner) != aacdec::kBlockOk) {
                    ++broken;
                } else if (aacdec::WalkRawDataBlock(flipped.data(), size, core, &end, nullptr,
                                                    aacdec::Walk::kReference) == 0 &&
                           end > 1) {
                    ExpectSameWalk(flipped.data(), end - 1, core, what + ", cut", partner);
                }
                walks += 2;
            }
        }
    }
    // The flips must reach the failure paths, not only shift codewords about.
    EXPECT_GT(broken, walks / 20);
}

// Sizing walks the unit after the one asked for beside it and keeps its size for the next
// call; what the next call returns must be what a walk of the bytes it is given returns,
// whatever happened to them in between.
TEST(DecoderFixtureFiles, AUnitSizedAheadCountsOnlyForTheSameBytes) {
    const Original o = LoadOriginal("lc_44k_stereo");
    Stream s;
    ASSERT_NO_FATAL_FAILURE(OpenStream("lc_44k_stereo.raw", AAC_FORMAT_RAW, &s));
    // The first two units in a row that begin alike, so that the second is found and sized
    // ahead while the first is sized.
    size_t k = 0;
    size_t u0 = s.firstUnit;
    while (k + 2 < o.units.size() &&
           std::memcmp(o.units[k].data(), o.units[k + 1].data(), 2) != 0) {
        u0 += o.units[k++].size();
    }
    ASSERT_LT(k + 2, o.units.size());
    const size_t u1 = u0 + o.units[k].size();
    const size_t u2 = u1 + o.units[k + 1].size();
    AacStreamInfo otherTables = s.info;
    otherTables.bandTableIndex = 8;  // 16 kHz: 44.1 and 48 kHz share their band tables
    struct Case {
        const char *what;
        size_t next;       // where the second call's unit begins (after any change)
        uint32_t flipBit;  // a bit of it flipped before the second call (0: none)
        int32_t shortBy;   // bytes taken off the second call's count
        bool moved;        // the second call's bytes copied elsewhere first
        const AacStreamInfo *info;
    };
    const uint32_t bits1 = uint32_t(8 * o.units[k + 1].size());
    const Case cases[] = {
        {"as sized", u1, 0, 0, false, &s.info},
        {"a bit near its start flipped", u1, 17, 0, false, &s.info},
        {"a bit in its middle flipped", u1, bits1 / 2, 0, false, &s.info},
        {"its last bit flipped", u1, bits1 - 1, 0, false, &s.info},
        {"moved elsewhere", u1, 0, 0, true, &s.info},
        {"moved, with a bit flipped", u1, bits1 / 3, 0, true, &s.info},
        {"the count a byte short of it", u1, 0, 1, false, &s.info},
        {"the count ending where it begins", u1, 0, int32_t(s.file.size() - u1), false, &s.info},
        {"another band table", u1, 0, 0, false, &otherTables},
        {"another unit", u2, 0, 0, false, &s.info},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = s.file;
        uint8_t state[AACDEC_STATE_SIZE] = {};
        uint32_t count = uint32_t(file.size() - u0);
        ASSERT_EQ(AACDEC_Parser(file.data() + u0, AAC_FORMAT_RAW, &s.info, &count, state), 0);
        ASSERT_EQ(count, o.units[k].size());
        if (c.flipBit != 0) {
            file[c.next + c.flipBit / 8] ^= uint8_t(0x80u >> (c.flipBit % 8));
        }
        Bytes moved;
        const uint8_t *unit = file.data() + c.next;
        uint32_t avail = uint32_t(file.size() - c.next) - uint32_t(c.shortBy);
        if (c.moved) {
            moved.assign(file.begin() + long(c.next), file.end());
            unit = moved.data();
        }
        uint32_t reference = 0;
        const int32_t expected =
            aacdec::WalkRawDataBlock(unit, avail, aacdec::SizingConfig(*c.info), &reference,
                                     nullptr, aacdec::Walk::kReference);
        count = avail;
        const int32_t rc = AACDEC_Parser(unit, AAC_FORMAT_RAW, c.info, &count, state);
        EXPECT_EQ(rc, expected);
        if (expected == 0) {
            EXPECT_EQ(count, reference);
        }
    }
}

// A unit with `elements` data stream elements of 510 bytes each put before its own elements:
// the same unit, longer by 513 bytes an element (a byte-aligned element of a whole number of
// bytes keeps the rest in place).
Bytes PaddedUnit(const Bytes &unit, uint32_t elements, uint32_t *seed) {
    Bytes out;
    for (uint32_t e = 0; e < elements; ++e) {
        out.push_back(0x81);  // data stream element, tag 0, byte-aligned
        out.push_back(255);   // count 255, then esc_count 255
        out.push_back(255);
        for (uint32_t i = 0; i < 510; ++i) {
            *seed = *seed * 1103515245u + 12345u;
            out.push_back(uint8_t(*seed >> 16));
        }
    }
    out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

// Sizing may keep the sizes of units after the one asked for, with a copy of their bytes, and
// hand them to later calls. Whatever happens to the bytes, the count or the configuration
// between calls, each call must return what the reference walk returns for the bytes and the
// count it is given. The stream holds a unit too long for the scratch state to keep (over
// 4 KB) and units near that size, so that what is kept stops short of them or ends with them.
TEST(DecoderFixtureFiles, SizesKeptForLaterCallsCountOnlyForTheSameBytes) {
    const Original o = LoadOriginal("lc_44k_stereo");
    Stream s;
    ASSERT_NO_FATAL_FAILURE(OpenStream("lc_44k_stereo.raw", AAC_FORMAT_RAW, &s));
    // The stream begins at the first unit that begins as the next one does (where sizing can
    // tell where the next unit begins).
    size_t alike = 0;
    while (alike + 1 < o.units.size() &&
           std::memcmp(o.units[alike].data(), o.units[alike + 1].data(), 2) != 0) {
        ++alike;
    }
    ASSERT_GE(o.units.size(), alike + 40);
    Bytes stream;
    std::vector<size_t> starts;
    uint32_t seed = 5;
    for (size_t i = 0; alike + i < o.units.size(); ++i) {
        const uint32_t padding = i == 6 ? 8 : i == 13 ? 4 : i == 20 ? 7 : i == 27 ? 1 : 0;
        starts.push_back(stream.size());
        const Bytes unit = PaddedUnit(o.units[alike + i], padding, &seed);
        stream.insert(stream.end(), unit.begin(), unit.end());
    }
    starts.push_back(stream.size());
    // A configuration under which the stream's units do not size (44.1 and 48 kHz share their
    // band tables, and 960-line frames leave these units as they are: neither would do).
    AacStreamInfo otherTables = s.info;
    otherTables.bandTableIndex = 8;
    uint32_t unused = 0;
    ASSERT_NE(
        aacdec::WalkRawDataBlock(stream.data() + starts[3], uint32_t(stream.size() - starts[3]),
                                 aacdec::SizingConfig(otherTables), &unused, nullptr),
        0);

    enum Kind {
        kReplace,     // the bytes from `unit` on become the stream's from unit `value` on
        kReplaceEnd,  // ... from three quarters into `unit` on
        kFlip,        // bit `value` of `unit` flipped (0: the bit three quarters in)
        kJump,        // the next call at `unit`, `value` bytes in
        kCut,         // the count ends `value` bytes into `unit`, from here on
        kMove,        // the bytes copied elsewhere (same offsets)
        kTables,      // the next calls with another band table
        kOwn,         // ... and with the stream's own again
    };
    struct Event {
        size_t call;  // applied before this call (0: the first)
        Kind kind;
        size_t unit;
        uint32_t value;
    };
    struct Case {
        const char *what;
        size_t first;  // the unit the first call sizes
        std::vector<Event> events;
    };
    const Case cases[] = {
        {"every unit in turn", 0, {}},
        {"from a unit just before a long one", 5, {}},
        {"the next unit replaced", 0, {{1, kReplace, 1, 30}}},
        {"a unit two on replaced", 0, {{1, kReplace, 2, 31}}},
        {"a unit four on replaced", 0, {{1, kReplace, 4, 33}}},
        {"a unit eight on replaced", 0, {{1, kReplace, 8, 34}}},
        {"replaced after a long unit", 5, {{1, kReplace, 7, 35}}},
        {"a unit replaced after some were used", 0, {{3, kReplace, 5, 36}}},
        {"the last quarter of the next unit replaced", 0, {{1, kReplaceEnd, 1, 30}}},
        {"the last quarter of a unit three on replaced", 0, {{1, kReplaceEnd, 3, 32}}},
        {"a bit near the start of the next flipped", 0, {{1, kFlip, 1, 17}}},
        {"a bit in the middle of a unit three on flipped", 0, {{1, kFlip, 3, 1400}}},
        {"a bit late in a unit five on flipped", 0, {{1, kFlip, 5, 0}}},
        {"back to an earlier unit", 0, {{4, kJump, 1, 0}}},
        {"forward past units that were kept", 0, {{1, kJump, 4, 0}}},
        {"into the middle of a unit", 0, {{1, kJump, 2, 1}}},
        {"the same unit twice", 0, {{2, kJump, 1, 0}}},
        {"another band table for the next call", 0, {{1, kTables, 0, 0}, {2, kOwn, 0, 0}}},
        {"another band table for two calls", 0, {{2, kTables, 0, 0}, {4, kOwn, 0, 0}}},
        {"the count ending inside a unit three on", 0, {{1, kCut, 3, 100}}},
        {"the count ending where a unit begins", 0, {{1, kCut, 2, 0}}},
        {"the bytes moved", 0, {{2, kMove, 0, 0}}},
        {"moved, then a unit replaced", 0, {{1, kMove, 0, 0}, {1, kReplace, 3, 37}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = stream;
        size_t limit = bytes.size();
        size_t pos = starts[c.first];
        const AacStreamInfo *info = &s.info;
        uint8_t state[AACDEC_STATE_SIZE] = {};
        for (size_t call = 0; pos < limit && call < 2 * starts.size(); ++call) {
            for (const Event &e : c.events) {
                if (e.call != call) {
                    continue;
                }
                switch (e.kind) {
                    case kReplace:
                    case kReplaceEnd:
                        bytes.resize(starts[e.unit] +
                                     (e.kind == kReplace
                                          ? 0
                                          : 3 * (starts[e.unit + 1] - starts[e.unit]) / 4));
                        bytes.insert(bytes.end(), stream.begin() + long(starts[e.value]),
                                     stream.end());
                        limit = bytes.size();
                        break;
                    case kFlip: {
                        const size_t unitBits = 8 * (starts[e.unit + 1] - starts[e.unit]);
                        const size_t bit = e.value == 0 ? 3 * unitBits / 4 : e.value;
                        bytes[starts[e.unit] + bit / 8] ^= uint8_t(0x80u >> (bit % 8));
                        break;
                    }
                    case kJump:
                        pos = starts[e.unit] + e.value;
                        break;
                    case kCut:
                        limit = starts[e.unit] + e.value;
                        break;
                    case kMove: {
                        Bytes moved(bytes.begin(), bytes.end());  // made while the old is held
                        bytes.swap(moved);
                        break;
                    }
                    case kTables:
                        info = &otherTables;
                        break;
                    case kOwn:
                        info = &s.info;
                        break;
                }
            }
            const uint32_t avail = uint32_t(limit - pos);
            uint32_t reference = 0;
            const int32_t expected =
                aacdec::WalkRawDataBlock(bytes.data() + pos, avail, aacdec::SizingConfig(*info),
                                         &reference, nullptr, aacdec::Walk::kReference);
            uint32_t count = avail;
            const int32_t rc =
                AACDEC_Parser(bytes.data() + pos, AAC_FORMAT_RAW, info, &count, state);
            ASSERT_EQ(rc, expected) << "call " << call << " at byte " << pos;
            if (rc != 0) {
                // Refused: the same bytes are asked for again while events are to come.
                bool more = false;
                for (const Event &e : c.events) {
                    more = more || e.call > call;
                }
                if (!more) {
                    break;
                }
                continue;
            }
            ASSERT_EQ(count, reference) << "call " << call << " at byte " << pos;
            pos += count;
        }
    }
}

TEST(DecoderFixtureFiles, PlainFilesReadThroughStdio) {
    const Original o = LoadOriginal("tns_short_48k_stereo");
    for (const char *file : {"tns_short_48k_stereo.raw", "tns_short_48k_stereo.adif"}) {
        SCOPED_TRACE(file);
        const AacRdrOpenParams params = {AacRdrStdioFileOps(), UINT32_MAX};
        AacRdr *reader = nullptr;
        ASSERT_EQ(gKoAacRdrOpenFile(&reader, FixturePath(std::string("decoder/") + file).c_str(),
                                    &params),
                  AACRDR_OK);
        std::vector<uint8_t> buf(AACRDR_MAX_SAMPLE_SIZE);
        // Out of order: the reader rewinds and sizes its way forward again.
        for (uint32_t n : {5u, 2u, uint32_t(o.units.size()), 1u}) {
            AacRdrSampleReq req{n, 0, buf.data()};
            ASSERT_EQ(gKoAacRdrReadSample(reader, &req), AACRDR_OK) << n;
            ASSERT_EQ(req.size, o.units[n - 1].size()) << n;
            EXPECT_EQ(0, std::memcmp(buf.data(), o.units[n - 1].data(), req.size)) << n;
        }
        uint32_t frameMs = 0;
        ASSERT_EQ(gKoAacRdrGetFrameDuration(reader, &frameMs), AACRDR_OK);
        EXPECT_EQ(frameMs, 21u);  // 1024 samples at 48 kHz
        EXPECT_EQ(gKoAacRdrCloseFile(reader), AACRDR_OK);
    }
}

}  // namespace
