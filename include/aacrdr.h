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
 */
#ifndef AACRDR_H
#define AACRDR_H

#include <stdint.h>

#define AACRDR_VERSION_MAJOR 0
#define AACRDR_VERSION_MINOR 1
#define AACRDR_VERSION_PATCH 0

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
#define AACRDR_BUFFER_SIZE 0x6000     /* the reader's frame buffer */
#define AACRDR_MAX_SAMPLE_SIZE 0x3000 /* largest frame delivered; size of the header copy */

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

/* Text of an ID3v2 tag: zero-terminated UTF-16 strings in host byte order, or null. The copies
 * belong to the host and outlive the reader; free them only through `release`, which nulls the
 * string fields and may be called again safely. */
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

/* Picture of an ID3v2 tag. `picture` is null or a record laid out as: 4 bytes little-endian
 * total length (these 4 included), the MIME type with its zero byte, one picture-type byte,
 * then the picture data. */
typedef struct Id3InfoExtn {
    uint8_t *picture;
    uint8_t reserved[64];
    void (*release)(struct Id3InfoExtn *info);
} Id3InfoExtn;

typedef struct AacRdr AacRdr; /* the reader, opaque to the host */

/* Opens `path` through the host's `open` (mode "rb"), steps over ID3 tags, recognises the
 * stream form and measures the stream. On success stores the reader in *handleOut. */
AACRDR_API int32_t gKoAacRdrOpenFile(AacRdr **handleOut, const char *path,
                                     const AacRdrOpenParams *params);
/* Closes the host's file and frees the reader. AACRDR_ERR_FAIL for a null handle. */
AACRDR_API int32_t gKoAacRdrCloseFile(AacRdr *handle);

/* Copies the first 12288 bytes of the stream (after any leading ID3v2 tag). *size holds the
 * capacity on entry (at least 12288) and 12288 on success; `destination` may be null. */
AACRDR_API int32_t gKoAacRdrGetHeader(AacRdr *handle, uint8_t *destination, uint32_t *size);
/* Always AACRDR_MAX_SAMPLE_SIZE. */
AACRDR_API uint32_t gKoAacRdrGetMaxSampleSize(void);
/* The stream form (AAC_FORMAT_...), or -1 for a null handle. */
AACRDR_API int32_t gKoAacframetype(AacRdr *handle);

/* Delivers frame req->sampleNum. AACRDR_ERR_END beyond the end of the stream;
 * AACRDR_ERR_NEED_DATA when an estimated seek finds no frame header; AACRDR_ERR_FAIL for bad
 * arguments, or for a damaged chunk longer than AACRDR_MAX_SAMPLE_SIZE asked for with a
 * destination (nothing is consumed; the next frame can still be read). */
AACRDR_API int32_t gKoAacRdrReadSample(AacRdr *handle, AacRdrSampleReq *req);

/* Timing. Each returns AACRDR_ERR_FAIL, writing nothing, for null pointers, a frame number or
 * time of 0, a stream whose sample rate or frame length is 0, or a result beyond 32 bits. */
AACRDR_API int32_t gKoAacRdrGetFrameDuration(AacRdr *handle, uint32_t *frameMsOut);
AACRDR_API int32_t gKoAacRdrGetTimeForSampleNum(AacRdr *handle, uint32_t sampleNum,
                                                uint32_t *timeOut);
AACRDR_API int32_t gKoAacRdrGetSampleNumForTime(AacRdr *handle, uint32_t timeMs,
                                                uint32_t *sampleNumOut);
AACRDR_API int32_t gKoAacRdrGetMediaDetails(AacRdr *handle, AacRdrMediaDetails *details);

/* Tag export: fill the host's record with copies of the ID3v2 text or picture. */
AACRDR_API int32_t PopulateId3Info(AacRdr *handle, Id3Info *info);
AACRDR_API int32_t PopulateId3InfoExtn(AacRdr *handle, Id3InfoExtn *info);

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
