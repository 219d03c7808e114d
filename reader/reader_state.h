// The reader state behind an AacRdr handle, and the internal operations of the stream reader.
#ifndef AACRDR_READER_READER_STATE_H
#define AACRDR_READER_READER_STATE_H

#include <cstdint>

#include "aacdec.h"
#include "aacrdr.h"
#include "reader/frame_index.h"
#include "tags/id3_store.h"

// The frame buffer's size: the first fill and every refill top it up to this.
#define AACRDR_BUFFER_SIZE 0x6000

// Frame parser context: what frame sizing needs besides the window.
struct AacFrameParser {
    int32_t format;
    uint8_t decoderState[AACDEC_STATE_SIZE];  // scratch of AACDEC_Parser; never touched here
    uint8_t syncHeader[8];                    // first 8 stream bytes (ADTS: the first header)
    AacStreamInfo info;                       // copy of the reader's info
};

// The measurement made at open.
struct AacMediaSummary {
    uint32_t totalFrames;    // frames in the stream (exact when the scan reached the end)
    uint32_t dataSize;       // file size less tags, less headerLen for raw and ADIF
    uint32_t scannedFrames;  // frames taken by the scan
    uint32_t scannedBytes;   // sum of their sizes
};

constexpr uint32_t kAacUnknownEnd = UINT32_MAX;

struct AacRdr {
    int32_t format;
    AacStreamInfo info;
    uint16_t headerLen;  // raw and ADIF: stream bytes before the first access unit
    AacRdrFileOps fileOps;
    void *file;
    uint32_t frameNum;  // number of the frame at the window start
    uint8_t *headerCopy;
    uint8_t *buffer;
    uint32_t bufPos;    // window start in buffer
    uint32_t bufAvail;  // window length
    uint32_t scanLimit;
    AacMediaSummary media;
    Id3TagStore tags;
    uint32_t trailerBytes;  // 128 when the file ends in an ID3v1 tag
    AacFrameParser parser;
    // Where the buffered bytes sit in the file, so the end of the stream data can be
    // recognised inside the window. fileSize is -1 when the host's tell could not say.
    int64_t fileSize;
    uint32_t bufFileEnd;  // file offset just past the last buffered byte
    // Offsets of frames seen so far, for streams positioned sequentially; gathered from the
    // first frame of the scan at open, dropped at the end of the open for streams positioned
    // by estimate.
    AacFrameIndex index;
    bool indexing;
    bool sequential;  // see AacRdrPositionsSequentially
};

// Format detection and parser setup.
// Sets format, info and headerLen from the first fill. AACRDR_OK or AACRDR_ERR_FAIL (the
// decoder library refused the stream, or its header runs past the first fill).
int32_t AacRdrDetectFormat(const uint8_t *buffer, uint16_t count, AacRdr *reader);
// Sets up the frame parser; cannot fail.
int32_t AacRdrInitParser(AacFrameParser *parser, int32_t format, const AacStreamInfo *info,
                         const uint8_t *headerCopy);

// Frame buffer and extraction.
// Reads `count` bytes into `dst` through the host (see AacRdrHostRead).
uint32_t AacRdrReadFile(AacRdr *reader, uint8_t *dst, uint32_t count);
// Moves the window to the buffer start and tops it up with one read.
void AacRdrRefill(AacRdr *reader);
// Size of the frame at the window start. `streamEnd` is the window offset where the stream
// data end when the window reaches them, kAacUnknownEnd otherwise. AACRDR_OK with *size >= 1;
// AACRDR_ERR_NEED_DATA when the window holds no complete frame; AACRDR_ERR_FAIL for an unknown
// format. Never any other value.
int32_t AacRdrFrameSize(AacFrameParser *parser, const uint8_t *window, uint16_t windowLen,
                        uint32_t streamEnd, uint32_t *size);
// Takes the next frame: copies it to `dst` (null: skip) and reports its size (null: don't).
// AACRDR_OK, AACRDR_ERR_END, or AACRDR_ERR_FAIL (unknown format, or a chunk longer than
// AACRDR_MAX_SAMPLE_SIZE asked for with a destination); a failure consumes nothing.
int32_t AacRdrNextFrame(AacRdr *reader, uint8_t *dst, uint32_t *sizeOut);
// True when the four bytes at `p` match the stream's ADTS header: the syncword and fixed
// header, that is bytes 0 to 2 and the upper half of byte 3.
inline bool AacRdrHeaderMatches(const AacFrameParser *parser, const uint8_t *p) {
    const uint8_t *s = parser->syncHeader;
    return p[0] == s[0] && p[1] == s[1] && p[2] == s[2] && (p[3] & 0xF0) == (s[3] & 0xF0);
}

// Positioning.
int32_t AacRdrSeekFrame(AacRdr *reader, AacRdrSampleReq *req);
// True for raw and ADIF streams and for ADTS streams the open scanned to their end.
bool AacRdrPositionsSequentially(const AacRdr *reader);
// Fixes the positioning mode from the measurement, at the end of the open.
void AacRdrChoosePositioning(AacRdr *reader);
// Positions at frame 1 and returns its file offset.
uint32_t AacRdrRewind(AacRdr *reader);
// First position in `bytes` that matches the stream's header: AACRDR_OK or
// AACRDR_ERR_NEED_DATA.
int32_t AacRdrFindSync(const AacFrameParser *parser, const uint8_t *bytes, uint32_t count,
                       uint32_t *pos);

// True when the measurement at open ended at the end of the stream rather than at the budget,
// so that the scanned frames are all the frames there are.
bool AacRdrFrameCountExact(const AacRdr *reader);

// Measurement at open; always AACRDR_OK.
int32_t AacRdrMeasure(AacRdr *reader, AacMediaSummary *media);
// File size through tell / seek end / tell / seek back; -1 when tell fails.
int64_t AacRdrFileSize(AacRdr *reader);

#endif  // AACRDR_READER_READER_STATE_H
