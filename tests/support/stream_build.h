// Builders for test streams and tags, fixture access, and an independent ADTS walker that
// gives the expected frame sizes of a file.
#ifndef AACRDR_TESTS_STREAM_BUILD_H
#define AACRDR_TESTS_STREAM_BUILD_H

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// How AdtsFrameOf builds a frame.
struct AdtsOptions {
    uint8_t sf = 4;        // sampling index
    uint8_t channels = 2;  // channel configuration
    bool crc = false;      // a 9-byte header with a CRC word
    uint8_t rawBlocks = 1;
    uint8_t seed = 0;  // varies the payload
};
// One ADTS frame of `len` bytes, AAC LC. The payload never holds 0xFF, so it holds no false
// sync unless one is planted (PlantHeader).
Bytes AdtsFrameOf(uint32_t len, const AdtsOptions &options);
// The same with a 7-byte header (no CRC) and one raw data block.
Bytes AdtsFrame(uint32_t len, uint8_t sf = 4, uint8_t channels = 2, uint8_t seed = 0);
// Writes the 7-byte ADTS header `header` into `bytes` at `at`, claiming `claimedLength`: a false
// sync inside a payload.
void PlantHeader(Bytes *bytes, size_t at, const Bytes &header, uint32_t claimedLength);
// ADTS frames of the given lengths, back to back.
Bytes AdtsStream(const std::vector<uint32_t> &lengths, uint8_t sf = 4, uint8_t channels = 2);
// The ADTS frames of a file, as AdtsFrameSizes walks them.
std::vector<Bytes> AdtsFramesOf(const Bytes &file);
// `frame` with its header's MPEG version flag (the ID bit) set for MPEG-2 or MPEG-4.
Bytes WithMpegVersion(Bytes frame, int mpegVersion);
// `frame` (a 7-byte header) with a CRC word after its header: protection_absent 0, 2 bytes
// longer. The word is not a real CRC; nothing here checks it.
Bytes WithCrcWord(const Bytes &frame);
// `frame` with the private bit, original/copy and home set.
Bytes WithOtherHeaderBits(Bytes frame);
// A 128-byte ID3v1 tag.
Bytes Id3v1Tag();
// A 10-byte ID3v2 header with the size bytes given as they are stored.
Bytes Id3v2Header(uint8_t version, uint8_t flags, uint32_t sizeBytesBigEndian);
// A whole ID3v2 tag: header (synchsafe size of `body`) and body.
Bytes Id3v2Tag(uint8_t version, const Bytes &body, uint8_t flags = 0);

Bytes Concat(std::initializer_list<Bytes> parts);

Bytes ReadFileBytes(const std::string &path);
// A committed fixture under tests/data.
std::string FixturePath(const std::string &name);
Bytes Fixture(const std::string &name);
// The stems of the encoder fixtures under tests/data/decoder that come in all three forms
// (STEM.aac, STEM.raw, STEM.adif), sorted.
std::vector<std::string> DecoderFixtureStems();

// Sizes of the ADTS frames of a file, walked by their frame_length fields from the first byte
// after any leading ID3v2 tag to the end or to a trailing ID3v1 tag.
std::vector<uint32_t> AdtsFrameSizes(const Bytes &file, uint32_t *streamStart = nullptr);

#endif
