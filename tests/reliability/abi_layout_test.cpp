// The records that cross the library's boundary keep one layout per pointer width: a host
// compiled elsewhere (or the maker's decoder library) relies on every offset. The expected
// values are written out for 32-bit and 64-bit pointers, not computed from the types.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "aacdec.h"
#include "aacrdr.h"

namespace {

struct Field {
    const char *name;
    size_t actual;
    size_t at32, at64;  // offsets with 4-byte and 8-byte pointers
};

struct Record {
    const char *name;
    size_t actual;
    size_t size32, size64;
    std::vector<Field> fields;
};

#define F(type, field, at32, at64)                \
    Field {                                       \
#field, offsetof(type, field), at32, at64 \
    }

const std::vector<Record> &Records() {
    static const std::vector<Record> records = {
        {"AacRdrFileOps",
         sizeof(AacRdrFileOps),
         24,
         48,
         {F(AacRdrFileOps, open, 0, 0), F(AacRdrFileOps, seek, 4, 8), F(AacRdrFileOps, read, 8, 16),
          F(AacRdrFileOps, reserved, 12, 24), F(AacRdrFileOps, close, 16, 32),
          F(AacRdrFileOps, tell, 20, 40)}},
        {"AacRdrOpenParams",
         sizeof(AacRdrOpenParams),
         8,
         16,
         {F(AacRdrOpenParams, fileOps, 0, 0), F(AacRdrOpenParams, scanLimit, 4, 8)}},
        {"AacRdrFileOps64",
         sizeof(AacRdrFileOps64),
         24,
         48,
         {F(AacRdrFileOps64, structSize, 0, 0), F(AacRdrFileOps64, open, 4, 8),
          F(AacRdrFileOps64, seek, 8, 16), F(AacRdrFileOps64, read, 12, 24),
          F(AacRdrFileOps64, close, 16, 32), F(AacRdrFileOps64, tell, 20, 40)}},
        {"AacRdrOpenParams64",
         sizeof(AacRdrOpenParams64),
         16,
         16,
         {F(AacRdrOpenParams64, structSize, 0, 0), F(AacRdrOpenParams64, scanLimit, 8, 8)}},
        {"AacRdrSampleReq",
         sizeof(AacRdrSampleReq),
         12,
         16,
         {F(AacRdrSampleReq, sampleNum, 0, 0), F(AacRdrSampleReq, size, 4, 4),
          F(AacRdrSampleReq, data, 8, 8)}},
        {"AacRdrMediaDetails",
         sizeof(AacRdrMediaDetails),
         8,
         8,
         {F(AacRdrMediaDetails, durationMs, 0, 0), F(AacRdrMediaDetails, frameCount, 4, 4)}},
        {"Id3Info",
         sizeof(Id3Info),
         48,
         96,
         {F(Id3Info, title, 0, 0), F(Id3Info, artist, 4, 8), F(Id3Info, album, 8, 16),
          F(Id3Info, year, 12, 24), F(Id3Info, comment, 16, 32), F(Id3Info, genre, 20, 40),
          F(Id3Info, track, 24, 48), F(Id3Info, length, 28, 56), F(Id3Info, composer, 32, 64),
          F(Id3Info, origArtist, 36, 72), F(Id3Info, url, 40, 80), F(Id3Info, release, 44, 88)}},
        {"Id3InfoExtn",
         sizeof(Id3InfoExtn),
         72,
         80,
         {F(Id3InfoExtn, picture, 0, 0), F(Id3InfoExtn, reserved, 4, 8),
          F(Id3InfoExtn, release, 68, 72)}},
        // No pointers: one layout everywhere, the 64-bit count on an 8-byte boundary.
        {"AacRdrStreamInfo",
         sizeof(AacRdrStreamInfo),
         576,
         576,
         {F(AacRdrStreamInfo, sampleRate, 0, 0), F(AacRdrStreamInfo, channels, 8, 8),
          F(AacRdrStreamInfo, headerLen, 24, 24), F(AacRdrStreamInfo, frameCountExact, 48, 48),
          F(AacRdrStreamInfo, configLen, 52, 52), F(AacRdrStreamInfo, durationSamples, 56, 56),
          F(AacRdrStreamInfo, config, 64, 64)}},
        // 48 words whatever the pointer width: the decoder library fills it by word number.
        {"AacStreamInfo",
         sizeof(AacStreamInfo),
         192,
         192,
         {F(AacStreamInfo, objectType, 0, 0), F(AacStreamInfo, frameLength, 4, 4),
          F(AacStreamInfo, sampleRate, 8, 8), F(AacStreamInfo, channelConfig, 12, 12),
          F(AacStreamInfo, channels, 16, 16), F(AacStreamInfo, samplingIndex, 20, 20),
          F(AacStreamInfo, coreSampleRate, 24, 24), F(AacStreamInfo, sbrPresent, 28, 28),
          F(AacStreamInfo, psPresent, 32, 32), F(AacStreamInfo, rawBlocks, 36, 36),
          F(AacStreamInfo, coreFrameLength, 40, 40), F(AacStreamInfo, bandTableIndex, 44, 44),
          F(AacStreamInfo, pcePresent, 48, 48), F(AacStreamInfo, sbrSignalling, 52, 52),
          F(AacStreamInfo, coreCoderDelay, 56, 56), F(AacStreamInfo, extensionFlag, 60, 60),
          F(AacStreamInfo, bitrate, 64, 64), F(AacStreamInfo, reserved, 68, 68)}},
    };
    return records;
}

#undef F

}  // namespace

TEST(AbiLayout, RecordsThatCrossTheBoundary) {
    static_assert(sizeof(void *) == 4 || sizeof(void *) == 8, "a pointer width with no table");
    const bool wide = sizeof(void *) == 8;
    for (const Record &r : Records()) {
        EXPECT_EQ(r.actual, wide ? r.size64 : r.size32) << r.name;
        for (const Field &f : r.fields) {
            EXPECT_EQ(f.actual, wide ? f.at64 : f.at32) << r.name << "." << f.name;
        }
    }
}

// Function pointers in the tables are as wide as data pointers on every target built, and the
// result codes are 32-bit whatever `int` is.
TEST(AbiLayout, ScalarWidths) {
    EXPECT_EQ(sizeof(AacRdrFileOps::open), sizeof(void *));
    EXPECT_EQ(sizeof(Id3Info::release), sizeof(void *));
    EXPECT_EQ(sizeof(gKoAacRdrOpenFile(nullptr, nullptr, nullptr)), 4u);
    EXPECT_EQ(sizeof(gKoAacRdrGetMaxSampleSize()), 4u);
}
