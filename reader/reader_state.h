// The reader state behind an AacRdr handle, and the internal operations of the stream reader.
#ifndef AACRDR_READER_READER_STATE_H
#define AACRDR_READER_READER_STATE_H

#include <cstdint>

#include "aacdec.h"
#include "aacrdr.h"
#include "reader/estimate.h"
#include "reader/frame_index.h"
#include "reader/parts.h"
#include "reader/window.h"
#include "tags/id3_store.h"

// Frame parser context: what frame sizing needs besides the window.
struct AacFrameParser {
    int32_t format;
    uint8_t decoderState[AACDEC_STATE_SIZE];  // scratch of AACDEC_Parser; never touched here
    uint8_t syncHeader[8];                    // first 8 stream bytes (ADTS: the first header)
    AacStreamInfo info;                       // copy of the reader's info
};

// Why the scan at open stopped.
enum AacScanStop : uint32_t {
    kAacScanBudget = 0,   // the budget was used up: the count is an estimate
    kAacScanDataEnd = 1,  // every byte of the stream data was looked at
    kAacScanNoFrame = 2,  // the frame rules found nothing more although bytes remained
};

// The measurement made at open.
struct AacMediaSummary {
    uint32_t totalFrames;    // frames in the stream (exact unless the budget stopped the scan)
    uint64_t dataSize;       // stream bytes: from the stream start to the trailing tags, less
                             // headerLen for raw and ADIF
    uint32_t scannedFrames;  // frames taken by the scan
    uint64_t scannedBytes;   // sum of their sizes
    AacScanStop stop;
};

// What format detection found: the stream's form, its configuration, and where it begins.
struct AacStreamStart {
    int32_t format;
    AacStreamInfo info;
    uint16_t headerLen;  // raw and ADIF: stream bytes before the first access unit
    uint64_t offset;     // file offset of the stream (ADTS: of its first frame)
};

struct AacRdr {
    AacStreamStart stream;
    AacHost host;       // the host's file and operations
    uint32_t frameNum;  // number of the frame at the window start; 0 when the reader has lost
                        // its place (a failed seek or read): the next read positions afresh
    uint8_t *headerCopy;
    AacWindow window;
    bool synced;  // the window starts where a frame ended, or at a known frame start
    uint64_t scanLimit;
    AacMediaSummary media;
    AacEstimate estimate;  // the rest of a stream the budget did not let the scan cover
    Id3TagStore tags;
    uint32_t trailerBytes;  // tag bytes at the end of the file (ID3v1, Lyrics3v2, APE)
    AacFrameParser parser;
    // The file's size, learnt once at open; -1 when the host's tell could not say.
    int64_t fileSize;
    // Offsets of frames seen so far, for streams positioned sequentially; gathered from the
    // first frame of the scan at open, dropped at the end of the open for streams positioned
    // by estimate.
    AacFrameIndex index;
    bool indexing;
    bool sequential;  // see AacRdrPositionsSequentially
    // Raw and ADIF: the sizes of the units met in order from unit 1 (reader/frame_index.h), so
    // that delivery after the scan at open does not size them again.
    AacUnitSizes unitSizes;
    // The changes of format the scan at open met (recorded while `recordingParts`).
    AacPartTable parts;
    bool recordingParts;
};

// The furthest the reader searches for a confirmed ADTS header: past the tags for the first
// frame, and from the place an estimated seek lands.
constexpr uint32_t kAacStreamSearchBytes = 64 * 1024;

// The scanned frames' average size, in single precision as callers have always seen the
// estimates made from it (the frame count beyond the scan, the offset of a frame in the head).
inline float AacRdrScannedAverage(const AacMediaSummary &media) {
    return float(media.scannedBytes) / float(media.scannedFrames);
}

// Format detection and parser setup.
// What the bytes at `p` (`count` of them) are: ADTS (an ADTS header), ADIF ("ADIF"), or else
// raw, with the decoder library's reading of their configuration. AACRDR_OK or AACRDR_ERR_FAIL
// (the decoder library refused them, or a raw or ADIF header runs past the count).
int32_t AacRdrDetectFormat(const uint8_t *p, uint16_t count, AacStreamStart *out);
// Finds the stream after the leading tag, from file offset `from`, by the rules of
// reader/stream_start.h (further ID3v2 tags and junk are stepped over, within
// kAacStreamSearchBytes). Leaves the window at the stream start. AACRDR_OK or AACRDR_ERR_FAIL.
int32_t AacRdrFindStream(AacRdr *reader, uint64_t from, AacStreamStart *out);
// Sets up the frame parser; cannot fail.
int32_t AacRdrInitParser(AacFrameParser *parser, int32_t format, const AacStreamInfo *info,
                         const uint8_t *headerCopy);

// Frame extraction.
// Where the next frame of the window lies: AACRDR_OK with `skip` bytes of no frame before a
// frame of `size` (>= 1) bytes; AACRDR_ERR_NEED_DATA when more bytes are needed (the first
// `skip` may be dropped first); AACRDR_ERR_END when the rest of the stream data hold no frame;
// AACRDR_ERR_FAIL for an unknown format. `len` may be any count: the reader passes its window,
// the frame splitter what the host holds; raw and ADIF units are sized within the first
// kAacBufferSize bytes, as the reader's window holds them, so both find the same units.
struct AacFrameSpan {
    uint32_t skip;
    uint32_t size;
    bool newFormat;  // ADTS: the frame begins a new part (see reader/adts_sync.h)
};
int32_t AacRdrFrameSize(AacFrameParser *parser, const uint8_t *window, uint32_t len, bool final,
                        bool synced, AacFrameSpan *span);
// Brings the next frame to the window start, stepping over at most `maxSkip` bytes of no
// frame: AACRDR_OK with its size, AACRDR_ERR_END, AACRDR_ERR_FAIL (unknown format), or
// AACRDR_ERR_NEED_DATA when `maxSkip` bytes were stepped over without finding one. A frame that
// begins a new part of the stream becomes the one the parser finds the next frames by, and
// `*newPart` (when given) says so.
int32_t AacRdrLocateFrame(AacRdr *reader, uint32_t maxSkip, uint32_t *size,
                          bool *newPart = nullptr);
// Takes the next frame: copies it to `dst` (null: skip) and reports its size (null: don't).
// AACRDR_OK, AACRDR_ERR_END, or AACRDR_ERR_FAIL (unknown format, or a frame longer than
// AACRDR_MAX_SAMPLE_SIZE asked for with a destination); a failure takes no frame. While the
// reader records parts, a frame that begins one is recorded (AACRDR_ERR_NOMEM when it cannot
// be).
// The same, stepping over at most `maxSkip` bytes of no frame (AACRDR_ERR_NEED_DATA beyond).
int32_t AacRdrTakeFrame(AacRdr *reader, uint8_t *dst, uint32_t *sizeOut, uint32_t maxSkip);
inline int32_t AacRdrNextFrame(AacRdr *reader, uint8_t *dst, uint32_t *sizeOut) {
    const int32_t rc = AacRdrTakeFrame(reader, dst, sizeOut, UINT32_MAX);
    return rc == AACRDR_ERR_NEED_DATA ? AACRDR_ERR_END : rc;
}

// Positioning.
int32_t AacRdrSeekFrame(AacRdr *reader, AacRdrSampleReq *req);
// True for raw and ADIF streams and for ADTS streams the open scanned to their end.
bool AacRdrPositionsSequentially(const AacRdr *reader);
// Fixes the positioning mode from the measurement, at the end of the open.
void AacRdrChoosePositioning(AacRdr *reader);
// Positions at frame 1 and returns its file offset; a failed seek leaves the window's fault set.
uint64_t AacRdrRewind(AacRdr *reader);

// The stream details that follow from the stream start and the stream's first
// AACRDR_MAX_SAMPLE_SIZE bytes `head` alone (the configuration, the layout, the ADTS facts, the
// stream offset); every measured figure 0. For the reader and the frame splitter.
void AacRdrDescribeStream(const AacStreamStart *stream, const uint8_t *head,
                          AacRdrStreamDetails *details);

// True when the measurement at open ended at the end of the stream rather than at the budget,
// so that the scanned frames are all the frames there are.
bool AacRdrFrameCountExact(const AacRdr *reader);

// Measurement at open, recording the stream's parts: AACRDR_OK, AACRDR_ERR_NOMEM when a part
// cannot be recorded, or the window's fault when the host failed it.
int32_t AacRdrMeasure(AacRdr *reader, AacMediaSummary *media);
// File size through tell / seek end / tell / seek back: AACRDR_OK with *size (-1 when tell
// fails), or AACRDR_ERR_SEEK when a seek fails.
int32_t AacRdrFileSize(AacRdr *reader, int64_t *size);

#endif  // AACRDR_READER_READER_STATE_H
