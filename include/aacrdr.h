/*
 * aacrdr: reads AAC audio files (ADTS, ADIF, raw with a length-prefixed decoder configuration)
 * on behalf of a host media framework. It decodes no audio and touches no file itself: every
 * file access goes through the six operations the host hands in.
 *
 * Vocabulary: a "sample" is one AAC frame (one access unit); frames are numbered from 1.
 *
 * Threads: readers are independent of each other. Several threads may each open, read and close
 * readers of their own at the same time, with no locking, provided the host's file operations
 * may be called from several threads for different files (the stdio table below may). The tag
 * copies a reader hands out belong to the host and may be released on any thread.
 *
 * Every call that can fail returns a signed 32-bit result code, AACRDR_OK (0) on success.
 * Arguments are checked before anything is allocated or written; output arguments are written
 * only on success unless a function says otherwise. The library keeps no global state; a reader
 * is used by one thread at a time.
 *
 * Files up to 2 GiB - 1 bytes: the host's seek and tell carry signed 32-bit offsets, so the
 * reader cannot address a byte at or beyond 2^31.
 */
#ifndef AACRDR_H
#define AACRDR_H

#include <stdint.h>

#define AACRDR_VERSION_MAJOR 0
#define AACRDR_VERSION_MINOR 1
#define AACRDR_VERSION_PATCH 0
/* The version as one number, 0xMMmmpp; AacRdrGetVersion reports the library's own. */
#define AACRDR_VERSION \
    ((AACRDR_VERSION_MAJOR << 16) | (AACRDR_VERSION_MINOR << 8) | AACRDR_VERSION_PATCH)

#if defined(_WIN32)
#if defined(AACRDR_BUILDING)
#define AACRDR_API __declspec(dllexport)
#else
#define AACRDR_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define AACRDR_API __attribute__((visibility("default")))
#else
#define AACRDR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. -3, -4 and -5 are not used. */
#define AACRDR_OK 0
#define AACRDR_ERR_FAIL (-1)      /* null or invalid argument, stream rejected, other failure */
#define AACRDR_ERR_NOMEM (-2)     /* an allocation failed */
#define AACRDR_ERR_OPEN (-6)      /* the host's open returned no file */
#define AACRDR_ERR_READ (-7)      /* a leading ID3v2 tag is shorter than its header says */
#define AACRDR_ERR_END (-8)       /* end of the stream, or a frame number beyond it */
#define AACRDR_ERR_NEED_DATA (-9) /* no frame header found where one was expected */

/* Sizes. */
#define AACRDR_MAX_SAMPLE_SIZE 0x3000 /* largest frame delivered; size of the header copy */
#define AACRDR_MAX_CONFIG_SIZE 512    /* largest decoder configuration in AacRdrStreamInfo */

/* Stream forms, as returned by gKoAacframetype. */
#define AAC_FORMAT_RAW 0  /* length byte L, L bytes of AudioSpecificConfig, raw access units */
#define AAC_FORMAT_ADIF 1 /* "ADIF" header, then raw access units */
#define AAC_FORMAT_ADTS 2 /* ADTS frames */

/* The host's file operations, with the argument orders of fopen, fseek, fread, fclose and
 * ftell. All six must be set; `reserved` is never called. `seek` origins: 0 from the start of
 * the file, 2 from its end. `read` returns the number of bytes delivered, 0 at the end of the
 * file. `tell` returns the position, or -1 when it cannot. */
typedef struct AacRdrFileOps {
    void *(*open)(const char *path, const char *mode);
    int32_t (*seek)(void *file, int32_t offset, int32_t origin);
    uint32_t (*read)(void *dst, uint32_t size, uint32_t count, void *file);
    void (*reserved)(void);
    int32_t (*close)(void *file);
    int32_t (*tell)(void *file);
} AacRdrFileOps;

/* Open parameters. The table is copied at open and need not outlive the call. `scanLimit` is
 * the byte budget of the measurement at open: a budget at least as large as the file makes the
 * frame count and duration exact; a small one makes opening fast and the count an estimate. */
typedef struct AacRdrOpenParams {
    const AacRdrFileOps *fileOps;
    uint32_t scanLimit;
} AacRdrOpenParams;

/* A request for one frame. `sampleNum` is 1-based; it is rewritten only when sequential
 * positioning stops early (to the number of the frame where it stopped). `size` is written on
 * success. `data` must hold AACRDR_MAX_SAMPLE_SIZE bytes, or be null to skip the frame. */
typedef struct AacRdrSampleReq {
    uint32_t sampleNum;
    uint32_t size;
    uint8_t *data;
} AacRdrSampleReq;

typedef struct AacRdrMediaDetails {
    uint32_t durationMs; /* frameCount times the whole milliseconds of one frame */
    uint32_t frameCount;
} AacRdrMediaDetails;

/* Text of the file's tags: zero-terminated UTF-16 strings in host byte order, or null. Each
 * field comes from the first tag that has it: the leading ID3v2 tag (version 2, 3 or 4), then an
 * APE tag (APEv2 or APEv1) at the end of the file, then an ID3v1 tag. Narrow text (ID3v1, and
 * encoding 0 of ID3v2.2 and ID3v2.4) is read as code page 936 when every byte pair lies in the
 * GB2312 range (lead 0xA1 to 0xF7, trail 0xA1 to 0xFE) and as Latin-1 otherwise; encoding 0 of
 * ID3v2.3 is read as code page 936, bytes that are not code page 936 as Latin-1. Several values
 * of one field are joined with "; ", genre numbers give the genre's name. A tag's text and
 * picture are read only when the tag declares at most 16 MiB (and, for ID3v2, its size bytes
 * are synchsafe); a larger tag is stepped over without text. The copies belong to the host and
 * outlive the reader; free them only through `release`, which nulls the string fields and may
 * be called again safely. */
typedef struct Id3Info {
    uint16_t *title;
    uint16_t *artist;
    uint16_t *album;
    uint16_t *year;
    uint16_t *comment;
    uint16_t *genre;
    uint16_t *track;
    uint16_t *length;
    uint16_t *composer;
    uint16_t *origArtist;
    uint16_t *url;
    void (*release)(struct Id3Info *info);
} Id3Info;

/* Picture of the file's tags: the ID3v2 tag's (its first front cover in versions 2 and 4),
 * else the APE tag's "Cover Art (Front)". `picture` is null or a record laid out as: 4 bytes
 * little-endian total length (these 4 included), the MIME type with its zero byte, one
 * picture-type byte, then the picture data. */
typedef struct Id3InfoExtn {
    uint8_t *picture;
    uint8_t reserved[64];
    void (*release)(struct Id3InfoExtn *info);
} Id3InfoExtn;

typedef struct AacRdr AacRdr; /* the reader, opaque to the host */

/* Opens `path` through the host's `open` (mode "rb"), steps over ID3 tags, recognises the
 * stream form and measures the stream. On success stores the reader in *handleOut.
 * The stream is found after any number of consecutive ID3v2 tags (the first is the one
 * exported) and after junk before the first ADTS frame: up to 64 KiB past the tags are
 * searched for a header confirmed by the two that follow it. With a budget that covers the
 * file the frame count is exact; otherwise it is estimated from the frames scanned. */
AACRDR_API int32_t gKoAacRdrOpenFile(AacRdr **handleOut, const char *path,
                                     const AacRdrOpenParams *params);
/* Closes the host's file and frees the reader. AACRDR_ERR_FAIL for a null handle. */
AACRDR_API int32_t gKoAacRdrCloseFile(AacRdr *handle);

/* Copies the first 12288 bytes of the stream (from its first frame or header, after the tags
 * and anything stepped over before it; zero past the end of a short file). *size holds the
 * capacity on entry (at least 12288) and 12288 on success; `destination` may be null. */
AACRDR_API int32_t gKoAacRdrGetHeader(const AacRdr *handle, uint8_t *destination, uint32_t *size);
/* Always AACRDR_MAX_SAMPLE_SIZE. */
AACRDR_API uint32_t gKoAacRdrGetMaxSampleSize(void);
/* The stream form (AAC_FORMAT_...), or -1 for a null handle. */
AACRDR_API int32_t gKoAacframetype(const AacRdr *handle);

/* Delivers frame req->sampleNum. ADTS frames are delivered whole (header and CRC word too), by
 * their own frame length. The frames of one stream share profile, sampling frequency index and
 * channel configuration; the MPEG version flag, protection_absent, the private bit,
 * original/copy and home may differ from frame to frame. Bytes that hold no frame of the stream
 * (junk, gaps, damage, trailers, a stream of another format) are stepped over and take no frame number, and a frame cut off by the end of
 * the file is not delivered. AACRDR_ERR_END beyond the end of the stream; AACRDR_ERR_NEED_DATA
 * when an estimated seek finds no confirmed frame header within 64 KiB; AACRDR_ERR_FAIL for
 * bad arguments, or for a raw or ADIF frame longer than AACRDR_MAX_SAMPLE_SIZE asked for with
 * a destination (nothing is consumed; the next frame can still be read). */
AACRDR_API int32_t gKoAacRdrReadSample(AacRdr *handle, AacRdrSampleReq *req);

/* Timing. Each returns AACRDR_ERR_FAIL, writing nothing, for null pointers, a frame number or
 * time of 0, a stream whose sample rate or frame length is 0, or a result beyond 32 bits. */
AACRDR_API int32_t gKoAacRdrGetFrameDuration(const AacRdr *handle, uint32_t *frameMsOut);
AACRDR_API int32_t gKoAacRdrGetTimeForSampleNum(const AacRdr *handle, uint32_t sampleNum,
                                                uint32_t *timeOut);
AACRDR_API int32_t gKoAacRdrGetSampleNumForTime(const AacRdr *handle, uint32_t timeMs,
                                                uint32_t *sampleNumOut);
AACRDR_API int32_t gKoAacRdrGetMediaDetails(const AacRdr *handle, AacRdrMediaDetails *details);

/* Tag export: fill the host's record with copies of the merged tag text or picture. */
AACRDR_API int32_t PopulateId3Info(const AacRdr *handle, Id3Info *info);
AACRDR_API int32_t PopulateId3InfoExtn(const AacRdr *handle, Id3InfoExtn *info);

/* Extensions: facts a host needs besides the calls above. */

/* The name of a result code, for messages ("AACRDR_ERR_END"). */
static inline const char *AacRdrResultName(int32_t rc) {
    switch (rc) {
        case AACRDR_OK:
            return "AACRDR_OK";
        case AACRDR_ERR_FAIL:
            return "AACRDR_ERR_FAIL";
        case AACRDR_ERR_NOMEM:
            return "AACRDR_ERR_NOMEM";
        case AACRDR_ERR_OPEN:
            return "AACRDR_ERR_OPEN";
        case AACRDR_ERR_READ:
            return "AACRDR_ERR_READ";
        case AACRDR_ERR_END:
            return "AACRDR_ERR_END";
        case AACRDR_ERR_NEED_DATA:
            return "AACRDR_ERR_NEED_DATA";
        default:
            return "unknown result code";
    }
}

/* What the open learnt about the stream. Every field is written on success. */
typedef struct AacRdrStreamInfo {
    uint32_t sampleRate;       /* output sampling rate in Hz (with SBR the doubled rate) */
    uint32_t samplesPerFrame;  /* output samples per frame the reader delivers */
    uint32_t channels;         /* from the configuration (2 with parametric stereo); 0 when it
                                  does not say (an ADTS stream whose first frame lacks the
                                  program_config_element its header calls for) */
    uint32_t objectType;       /* audio object type of the core coder: 1 Main, 2 LC, 3 SSR,
                                  4 LTP (5 and 29 signal SBR and PS, reported below) */
    uint32_t sbr;              /* 1 when SBR is signalled or the output rate shows it */
    uint32_t ps;               /* 1 when parametric stereo is signalled */
    uint32_t headerLen;        /* stream bytes before the first frame: L + 1 for raw, the
                                  ADIF header's length, 0 for ADTS */
    uint32_t leadingTagBytes;  /* bytes of a leading ID3v2 tag, 0 without one */
    uint32_t trailingTagBytes; /* bytes of the tags at the end (ID3v1, APE, Lyrics3v2) */
    uint32_t scannedFrames;    /* frames the measurement at open took */
    uint32_t scannedBytes;     /* the sum of their sizes */
    uint32_t frameCount;       /* as gKoAacRdrGetMediaDetails reports it */
    uint32_t frameCountExact;  /* 1 when the measurement reached the end of the stream, so
                                  frameCount counts every frame the reader delivers */
    uint32_t configLen;        /* bytes of `config`; 0 when no configuration describes the
                                  stream (an ADIF header with several programs) */
    uint64_t durationSamples;  /* frameCount x samplesPerFrame */
    /* The AudioSpecificConfig a decoder is set up with: the raw form's own; for ADIF made
     * from its header and program_config_element; for ADTS from the first frame's header
     * (and the program_config_element that opens its first frame, when the header gives no
     * channel configuration). */
    uint8_t config[AACRDR_MAX_CONFIG_SIZE];
} AacRdrStreamInfo;

/* Fills `info`. AACRDR_ERR_FAIL, writing nothing, for a null pointer. */
AACRDR_API int32_t AacRdrGetStreamInfo(const AacRdr *handle, AacRdrStreamInfo *info);

/* The version of the library a host runs with, as AACRDR_VERSION encodes it (the header it
 * was built with may be older). */
AACRDR_API uint32_t AacRdrGetVersion(void);

/* Where a field of Id3Info or the picture of Id3InfoExtn comes from. */
#define AACRDR_TAG_NONE 0
#define AACRDR_TAG_ID3V2 1
#define AACRDR_TAG_APE 2
#define AACRDR_TAG_ID3V1 3

/* The tags found in the file, and the source of each merged field. */
typedef struct AacRdrTagSummary {
    uint32_t id3v2Version;  /* 2, 3 or 4; 0 without a leading ID3v2 tag */
    uint32_t id3v2Bytes;    /* header, body and footer: where the stream starts */
    uint32_t apeVersion;    /* 1000 (APEv1) or 2000 (APEv2); 0 without an APE tag */
    uint32_t apeBytes;      /* header (when present), items and footer */
    uint32_t lyrics3Bytes;  /* a Lyrics3v2 block before the ID3v1 tag */
    uint32_t id3v1Bytes;    /* 128, or 0 without an ID3v1 tag */
    uint8_t textSource[11]; /* AACRDR_TAG_..., in the order of Id3Info's string fields */
    uint8_t pictureSource;
} AacRdrTagSummary;

/* Fills *summary. AACRDR_ERR_FAIL for null arguments. */
AACRDR_API int32_t AacRdrGetTagSummary(const AacRdr *handle, AacRdrTagSummary *summary);

/* Format parts. A real change of format inside an ADTS stream (another profile, sampling rate
 * or channel configuration: files of two formats joined, a broadcaster's change) begins a new
 * part of the same stream. Every frame of every part is delivered in order and numbered on
 * from the part before; frameCount counts them all. A new part needs a confirmed header: one of
 * the new format followed by another of it at its frame length (by two, when found by
 * searching past junk), so a stray header of another format never begins one. Raw and ADIF
 * streams, and ADTS streams of one format, have one part.
 *
 * The parts are those the scan at open met: all of them with a budget that covers the file;
 * with a smaller budget those of the scanned head, the estimated rest counting as the last
 * part's. At most 65536 changes are recorded; later ones are delivered and counted, timed as the
 * last recorded part.
 *
 * What the calls above give on a stream of several parts:
 * - gKoAacRdrGetFrameDuration: the first part's whole milliseconds per frame.
 * - gKoAacRdrGetTimeForSampleNum, gKoAacRdrGetSampleNumForTime: part by part, each part's frames
 *   at its own rate from the part's start (with one part, exactly as before).
 * - gKoAacRdrGetMediaDetails: frameCount over all parts; durationMs the sum over the parts of
 *   each part's frames times its own whole milliseconds per frame (with one part, frameCount
 *   times the frame duration).
 * - AacRdrGetStreamInfo describes the first part (rate, samples per frame, channels, object
 *   type, configuration); its frameCount counts every part, and durationSamples stays
 *   frameCount x samplesPerFrame: a host times a stream of several parts by its parts, or by
 *   AacRdrGetFrameStartNs(frameCount + 1).
 * - Positioning by frame number is exact across parts, as it is within one. */
typedef struct AacRdrPart {
    uint32_t structSize;      /* set by the host: sizeof(AacRdrPart); only what fits is written */
    uint32_t firstFrame;      /* number of its first frame (1 for the first part) */
    uint32_t frameCount;      /* its frames; the last part's run to frameCount */
    uint32_t sampleRate;      /* output sampling rate in Hz (with SBR the doubled rate) */
    uint32_t samplesPerFrame; /* output samples per frame */
    uint32_t channels;        /* as AacRdrStreamInfo gives them for a part of the first part's
                                 format; for another format from its channel configuration (0 when
                                 a program_config_element gives the layout) */
    uint32_t objectType;      /* audio object type of the core coder (profile + 1 for ADTS) */
    uint32_t channelConfig;   /* ADTS: the channel configuration of its headers; else 0 */
    uint64_t fileOffset;      /* file offset of its first frame (raw, ADIF: of the stream) */
    uint64_t startNs;         /* start of its first frame in nanoseconds: the previous part's
                                 start plus that part's frames at that part's rate, rounded down */
} AacRdrPart;

/* The number of parts (1 or more). AACRDR_ERR_FAIL for null arguments. */
AACRDR_API int32_t AacRdrGetPartCount(const AacRdr *handle, uint32_t *count);
/* Part `index` (0 to the count - 1). AACRDR_ERR_FAIL for null arguments, a structSize below 4
 * or an index beyond the parts. */
AACRDR_API int32_t AacRdrGetPart(const AacRdr *handle, uint32_t index, AacRdrPart *part);
/* The start of frame `frameNum` in nanoseconds, exact across parts: its part's startNs plus the
 * frames before it in the part at the part's rate, rounded down. Frame frameCount + 1 gives the
 * stream's duration. AACRDR_ERR_FAIL for null arguments, frame 0, or an unknown rate. */
AACRDR_API int32_t AacRdrGetFrameStartNs(const AacRdr *handle, uint32_t frameNum, uint64_t *ns);

#ifdef __cplusplus
}
#endif

/* A ready-made file-operations table over the C library's stdio, for hosts that read plain
 * files. Define AACRDR_NO_STDIO_FILE_OPS to leave it out. */
#ifndef AACRDR_NO_STDIO_FILE_OPS
#include <limits.h>
#include <stdio.h>

static inline void *AacRdrStdioOpen(const char *path, const char *mode) {
    FILE *f = fopen(path, mode);
    if (f != NULL) {
        /* The reader buffers for itself and reads in blocks of kilobytes: stdio's own buffer
         * would only split those reads in two and copy them once more. */
        setvbuf(f, NULL, _IONBF, 0);
    }
    return (void *)f;
}
static inline int32_t AacRdrStdioSeek(void *file, int32_t offset, int32_t origin) {
    int whence = origin == 2 ? SEEK_END : (origin == 1 ? SEEK_CUR : SEEK_SET);
    return (int32_t)fseek((FILE *)file, (long)offset, whence);
}
static inline uint32_t AacRdrStdioRead(void *dst, uint32_t size, uint32_t count, void *file) {
    return (uint32_t)fread(dst, (size_t)size, (size_t)count, (FILE *)file);
}
static inline void AacRdrStdioReserved(void) {}
static inline int32_t AacRdrStdioClose(void *file) {
    return (int32_t)fclose((FILE *)file);
}
static inline int32_t AacRdrStdioTell(void *file) {
    long pos = ftell((FILE *)file);
    return (pos < 0 || pos > INT32_MAX) ? -1 : (int32_t)pos;
}
/* The table lives as long as the program. */
static inline const AacRdrFileOps *AacRdrStdioFileOps(void) {
    static const AacRdrFileOps ops = {AacRdrStdioOpen,     AacRdrStdioSeek,  AacRdrStdioRead,
                                      AacRdrStdioReserved, AacRdrStdioClose, AacRdrStdioTell};
    return &ops;
}
#endif

#endif /* AACRDR_H */
