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
 * File sizes: the six operations of AacRdrFileOps carry signed 32-bit offsets, so a reader
 * opened through gKoAacRdrOpenFile cannot address a byte at or beyond 2^31. Such a file still
 * opens (the stdio table's tell answers -1 there, so its size is unknown), its frames can be
 * read in order from frame 1 and counted exactly with a budget that covers them, but a frame
 * whose position lies past 2 GiB - 1 cannot be reached by number: the seek it needs gives
 * AACRDR_ERR_SEEK. Hosts with 64-bit file operations open through AacRdrOpenFile64 (see "Files
 * of any size" below) and get every file whole.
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

/* Result codes. -5 is not used.
 * AACRDR_ERR_SEEK: the host's seek returned non-zero where the reader needed it, or the
 *   position lies beyond what the host's table can carry (2 GiB - 1 for AacRdrFileOps); nothing
 *   is read from wherever the file happens to stand. A host that cannot seek at all (a pipe) is
 *   refused at open with this code.
 * AACRDR_ERR_TAG_PAST_END: a leading ID3v2 tag declares more bytes than the file holds.
 * AACRDR_ERR_READ: the host delivered fewer bytes than the file held when it was opened: a read
 *   failed, or the file shrank or changed (a frame the open counted can no longer be read). */
#define AACRDR_OK 0
#define AACRDR_ERR_FAIL (-1)         /* null or invalid argument, stream rejected, other failure */
#define AACRDR_ERR_NOMEM (-2)        /* an allocation failed */
#define AACRDR_ERR_SEEK (-3)         /* a seek the reader needed failed */
#define AACRDR_ERR_TAG_PAST_END (-4) /* the file ends inside its leading ID3v2 tag */
#define AACRDR_ERR_OPEN (-6)         /* the host's open returned no file */
#define AACRDR_ERR_READ (-7)         /* the host gave less than the file held at open */
#define AACRDR_ERR_END (-8)          /* end of the stream, or a frame number beyond it */
#define AACRDR_ERR_NEED_DATA (-9)    /* no frame header found where one was expected */

/* Sizes. */
#define AACRDR_MAX_SAMPLE_SIZE 0x3000 /* largest frame delivered; size of the header copy */
#define AACRDR_MAX_CONFIG_SIZE 512    /* largest decoder configuration in AacRdrStreamInfo */

/* Stream forms, as returned by gKoAacframetype. */
#define AAC_FORMAT_RAW 0  /* length byte L, L bytes of AudioSpecificConfig, raw access units */
#define AAC_FORMAT_ADIF 1 /* "ADIF" header, then raw access units */
#define AAC_FORMAT_ADTS 2 /* ADTS frames */

/* The host's file operations, with the argument orders of fopen, fseek, fread, fclose and
 * ftell. All six must be set; `reserved` is never called. `seek` origins: 0 from the start of
 * the file, 2 from its end; it returns 0 when the file now stands there and non-zero when it
 * does not, which fails the call that needed the seek with AACRDR_ERR_SEEK (a host that cannot
 * seek, such as a pipe, is refused at open: read such input into memory first). `read` returns
 * the number of bytes delivered, 0 at the end of the file; a read that delivers nothing before
 * the end of the file the open measured fails the call with AACRDR_ERR_READ. `tell` returns
 * the position, or -1 when it cannot; without it the reader works without the file's size:
 * the end of the stream is where the host's reads end (the last frame may then be lost when
 * trailing tags follow it) and no estimate is made past the bytes scanned. */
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
 * frame count and duration exact; a small one makes opening fast and the count an estimate.
 * It counts the bytes of the frames the measurement takes, not the bytes read: the scan stops
 * at the frame that crosses it (a budget of 0 takes one frame), and reads run ahead by up to
 * 24 KiB, and by 2 KiB steps for each probe of a large ADTS stream (0 reads about 24 KiB,
 * 65536 about 64 KiB). */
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
 * file the frame count is exact; otherwise it is estimated from the frames scanned.
 * Results: AACRDR_OK; AACRDR_ERR_FAIL (arguments, or no stream the reader knows);
 * AACRDR_ERR_NOMEM; AACRDR_ERR_OPEN; AACRDR_ERR_SEEK (a seek failed, as on a pipe);
 * AACRDR_ERR_TAG_PAST_END (the leading ID3v2 tag runs past the end of the file);
 * AACRDR_ERR_READ (the host's reads ended before the end of the file: nothing is counted from
 * bytes the reader did not get). */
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
 * their own frame length. Only what a decoder needs decides which frames are one stream: the
 * MPEG version flag, protection_absent, the private bit, original/copy and home may differ from
 * frame to frame, and a confirmed change of profile, sampling rate or channel configuration
 * begins a new part of the stream (see "Format parts" below). Bytes that hold no frame of the
 * stream (junk, gaps, damage, trailers, a stray header of another format) are stepped over and
 * take no frame number, and a frame cut off by the end of the file is not delivered.
 * AACRDR_ERR_END beyond the end of the stream; AACRDR_ERR_NEED_DATA when an estimated seek
 * finds no confirmed frame header within 64 KiB; AACRDR_ERR_FAIL for bad arguments, or for a
 * raw or ADIF frame longer than AACRDR_MAX_SAMPLE_SIZE asked for with a destination (nothing is
 * consumed; the next frame can still be read). AACRDR_ERR_SEEK when a seek the positioning
 * needs fails (or lies past 2 GiB - 1 through AacRdrFileOps) and AACRDR_ERR_READ when the host's
 * reads end before the end of the file the open measured, or when a frame the open counted is
 * no longer there (the file shrank or changed): never AACRDR_ERR_END for a frame the open saw.
 * After either, the reader has lost its place; the next call positions afresh (from frame 1 or
 * the nearest frame it knows). */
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
        case AACRDR_ERR_SEEK:
            return "AACRDR_ERR_SEEK";
        case AACRDR_ERR_TAG_PAST_END:
            return "AACRDR_ERR_TAG_PAST_END";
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
    uint32_t leadingTagBytes;  /* bytes of the leading tags: an ID3v2 tag and an APEv2 tag
                                  right after it (or at the start), 0 without them */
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
    uint32_t apeBytes;      /* header (when present), items and footer; an APE tag at the start
                             * and one at the end count together */
    uint32_t lyrics3Bytes;  /* a Lyrics3v2 block before the ID3v1 tag */
    uint32_t id3v1Bytes;    /* 128, or 0 without an ID3v1 tag */
    uint8_t textSource[11]; /* AACRDR_TAG_..., in the order of Id3Info's string fields */
    uint8_t pictureSource;
} AacRdrTagSummary;

/* Fills *summary. AACRDR_ERR_FAIL for null arguments. */
AACRDR_API int32_t AacRdrGetTagSummary(const AacRdr *handle, AacRdrTagSummary *summary);

/* ---- Stream details: every fact of the stream a host needs, in a record that can grow ----
 *
 * The host sets `structSize` to sizeof(AacRdrStreamDetails) as its header declares it; the
 * library fills the members that fit in that size and writes nothing past it, so a host built
 * against an older, shorter record keeps working when members are added at the end. */

/* Speaker positions of AacRdrStreamDetails.channelMask: one bit each, in this fixed order
 * (bits 0 to 17 are the order of WAVE_FORMAT_EXTENSIBLE's channel mask). */
#define AACRDR_SPEAKER_FL (1u << 0)    /* front left */
#define AACRDR_SPEAKER_FR (1u << 1)    /* front right */
#define AACRDR_SPEAKER_FC (1u << 2)    /* front centre */
#define AACRDR_SPEAKER_LFE (1u << 3)   /* low-frequency effects */
#define AACRDR_SPEAKER_BL (1u << 4)    /* back (rear surround) left */
#define AACRDR_SPEAKER_BR (1u << 5)    /* back right */
#define AACRDR_SPEAKER_FLC (1u << 6)   /* front left of centre */
#define AACRDR_SPEAKER_FRC (1u << 7)   /* front right of centre */
#define AACRDR_SPEAKER_BC (1u << 8)    /* back centre */
#define AACRDR_SPEAKER_SL (1u << 9)    /* side left */
#define AACRDR_SPEAKER_SR (1u << 10)   /* side right */
#define AACRDR_SPEAKER_TC (1u << 11)   /* top centre */
#define AACRDR_SPEAKER_TFL (1u << 12)  /* top front left */
#define AACRDR_SPEAKER_TFC (1u << 13)  /* top front centre */
#define AACRDR_SPEAKER_TFR (1u << 14)  /* top front right */
#define AACRDR_SPEAKER_TBL (1u << 15)  /* top back left */
#define AACRDR_SPEAKER_TBC (1u << 16)  /* top back centre */
#define AACRDR_SPEAKER_TBR (1u << 17)  /* top back right */
#define AACRDR_SPEAKER_LFE2 (1u << 18) /* second low-frequency effects */
#define AACRDR_SPEAKER_TSL (1u << 19)  /* top side left */
#define AACRDR_SPEAKER_TSR (1u << 20)  /* top side right */
#define AACRDR_SPEAKER_BFC (1u << 21)  /* bottom front centre */
#define AACRDR_SPEAKER_BFL (1u << 22)  /* bottom front left */
#define AACRDR_SPEAKER_BFR (1u << 23)  /* bottom front right */

typedef struct AacRdrStreamDetails {
    uint32_t structSize;   /* set by the host: sizeof(AacRdrStreamDetails) */
    AacRdrStreamInfo info; /* what AacRdrGetStreamInfo reports */
    uint64_t streamOffset; /* file offset where the stream starts: after every leading tag
                              and every byte stepped over before the first frame (raw and ADIF:
                              the offset of the stream header) */
    uint64_t dataSize;     /* the stream's bytes, from its first frame to the trailing tags:
                              every tag, the raw and ADIF stream header and every byte stepped
                              over before the first frame excluded; 0 when the host's tell
                              could not give the file's size */
    /* ADTS: the first frame's header. 0 for every member in the other forms. */
    uint32_t mpegVersion; /* 2 or 4, from the header's ID bit */
    uint32_t rawBlocks;   /* raw data blocks per frame, 1 to 4 */
    uint32_t crc;         /* 1 when frames carry a CRC word (protection_absent 0) */
    /* Every form: the channel configuration of the configuration (ADTS header or
     * AudioSpecificConfig), 0 when a program config element gives the layout instead. */
    uint32_t channelConfig;
    /* The speaker positions (AACRDR_SPEAKER_... bits), from the channel configuration or the
     * program config element; a mono stream with parametric stereo is stereo. A program
     * config element's elements are placed so: in the front, a single element listed first
     * is the centre, one pair is FL FR, two pairs are FLC FRC then FL FR; one side pair is
     * SL SR; at the back, one pair is BL BR, a single element listed last BC, and two pairs
     * (with no side element) SL SR then BL BR; LFE, then LFE2. 0 when the layout cannot be
     * told as positions (an element outside that rule), though channelCount still counts
     * the channels. */
    uint64_t channelMask;
    uint32_t channelCount; /* the output channels, as info.channels */
    uint32_t reserved0;
    uint64_t scannedBytes; /* info.scannedBytes in 64 bits (info's stops at 4 GiB - 1) */
} AacRdrStreamDetails;

/* Fills the members of *details that fit in details->structSize (which must be at least 4;
 * structSize itself is left as it is). AACRDR_ERR_FAIL, writing nothing, for null pointers or
 * a structSize below 4. */
AACRDR_API int32_t AacRdrGetStreamDetails(const AacRdr *handle, AacRdrStreamDetails *details);

/* The common name of a speaker layout ("mono", "stereo", "3.0", "4.0", "5.0", "5.1", "6.1",
 * "7.1", ...), or null for a layout without one. */
static inline const char *AacRdrChannelLayoutName(uint64_t channelMask) {
    static const struct {
        uint64_t mask;
        const char *name;
    } names[] = {
        {AACRDR_SPEAKER_FC, "mono"},
        {AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR, "stereo"},
        {AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR | AACRDR_SPEAKER_LFE, "2.1"},
        {AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR | AACRDR_SPEAKER_FC, "3.0"},
        {AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR | AACRDR_SPEAKER_FC | AACRDR_SPEAKER_LFE, "3.1"},
        {AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR | AACRDR_SPEAKER_FC | AACRDR_SPEAKER_BC, "4.0"},
        {AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR | AACRDR_SPEAKER_BL | AACRDR_SPEAKER_BR, "quad"},
        {AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR | AACRDR_SPEAKER_FC | AACRDR_SPEAKER_BL |
             AACRDR_SPEAKER_BR,
         "5.0"},
        {AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR | AACRDR_SPEAKER_FC | AACRDR_SPEAKER_SL |
             AACRDR_SPEAKER_SR,
         "5.0"},
        {AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR | AACRDR_SPEAKER_FC | AACRDR_SPEAKER_LFE |
             AACRDR_SPEAKER_BL | AACRDR_SPEAKER_BR,
         "5.1"},
        {AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR | AACRDR_SPEAKER_FC | AACRDR_SPEAKER_LFE |
             AACRDR_SPEAKER_SL | AACRDR_SPEAKER_SR,
         "5.1"},
        {AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR | AACRDR_SPEAKER_FC | AACRDR_SPEAKER_LFE |
             AACRDR_SPEAKER_BL | AACRDR_SPEAKER_BR | AACRDR_SPEAKER_BC,
         "6.1"},
        {AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR | AACRDR_SPEAKER_FC | AACRDR_SPEAKER_LFE |
             AACRDR_SPEAKER_SL | AACRDR_SPEAKER_SR | AACRDR_SPEAKER_BC,
         "6.1"},
        {AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR | AACRDR_SPEAKER_FC | AACRDR_SPEAKER_LFE |
             AACRDR_SPEAKER_SL | AACRDR_SPEAKER_SR | AACRDR_SPEAKER_BL | AACRDR_SPEAKER_BR,
         "7.1"},
        {AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR | AACRDR_SPEAKER_FC | AACRDR_SPEAKER_LFE |
             AACRDR_SPEAKER_FLC | AACRDR_SPEAKER_FRC | AACRDR_SPEAKER_BL | AACRDR_SPEAKER_BR,
         "7.1 (wide)"},
        {AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR | AACRDR_SPEAKER_FC | AACRDR_SPEAKER_LFE |
             AACRDR_SPEAKER_BL | AACRDR_SPEAKER_BR | AACRDR_SPEAKER_TFL | AACRDR_SPEAKER_TFR,
         "5.1.2"},
        {0xFFFFFFu, "22.2"},
    };
    unsigned i;
    for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
        if (names[i].mask == channelMask) {
            return names[i].name;
        }
    }
    return (const char *)0;
}

/* ---- Helpers for hosts: the picture record and ADTS headers ---- */

/* The parts of a picture record (Id3InfoExtn.picture). */
typedef struct AacRdrPicture {
    uint32_t structSize;  /* set by the host: sizeof(AacRdrPicture) */
    uint32_t pictureType; /* the ID3 picture type: 3 front cover, 0 other, ... */
    const uint8_t *data;  /* the picture's bytes, inside the record */
    uint32_t dataSize;    /* may be 0: a tag can declare a picture and hold no bytes of it */
    /* The MIME type as the tag gives it, inside the record (zero-terminated). */
    const char *mimeAsStored;
    /* The MIME type for a host: lower case, "image/" put before a bare format ("png"), "jpg"
     * as "jpeg" ("JPG" and "image/jpg" give "image/jpeg"); empty when the tag gives no type
     * or a link ("-->") instead of a picture, or a type of 64 bytes or more. */
    char mimeType[64];
} AacRdrPicture;

/* Splits the record at `record` (laid out as Id3InfoExtn describes; its length word bounds
 * every read) into *picture: the members that fit in picture->structSize (at least 4).
 * AACRDR_ERR_FAIL, writing nothing, for null pointers, a small structSize, or a record too
 * short for its parts. */
AACRDR_API int32_t AacRdrParsePicture(const uint8_t *record, AacRdrPicture *picture);

/* The fields of an ADTS frame header. */
typedef struct AacRdrAdtsHeader {
    uint32_t structSize;     /* set by the host: sizeof(AacRdrAdtsHeader) */
    uint32_t mpegVersion;    /* 2 or 4 (the ID bit) */
    uint32_t objectType;     /* profile + 1: 1 Main, 2 LC, 3 SSR, 4 LTP */
    uint32_t samplingIndex;  /* 0 to 12 */
    uint32_t sampleRate;     /* in Hz, of the index */
    uint32_t channelConfig;  /* 0 to 7; 0: a program config element in the frame gives it */
    uint32_t channels;       /* of the channel configuration; 0 for 0 */
    uint32_t crc;            /* 1 when a CRC word follows the header */
    uint32_t headerBytes;    /* 7, or 9 with the CRC word */
    uint32_t frameLength;    /* bytes of the whole frame, header included */
    uint32_t bufferFullness; /* 0x7FF: variable rate */
    uint32_t rawBlocks;      /* raw data blocks in the frame, 1 to 4 */
} AacRdrAdtsHeader;

/* Reads the ADTS header at `data` (`size` bytes readable) into the members of *header that
 * fit in header->structSize (at least 4). AACRDR_OK for a header that can start a frame: the
 * syncword and layer 0, a defined sampling index, a frame length that covers at least the
 * header, and the whole header (its CRC word too) within `size`. AACRDR_ERR_FAIL, writing
 * nothing, otherwise. It checks one header: the reader also wants the headers that follow
 * to agree before it takes a stream to begin at one. */
AACRDR_API int32_t AacRdrParseAdtsHeader(const uint8_t *data, uint32_t size,
                                         AacRdrAdtsHeader *header);

/* ---- The AAC syntax for hosts that re-frame a stream ---- */

/* What an AudioSpecificConfig says. */
typedef struct AacRdrAudioConfig {
    uint32_t structSize;          /* set by the host: sizeof(AacRdrAudioConfig) */
    uint32_t objectType;          /* the core coder's audio object type: 2 LC, ... (after an
                                     SBR or PS type, 5 or 29, that comes before it) */
    uint32_t samplingIndex;       /* as coded; 15 when the rate is given explicitly */
    uint32_t sampleRate;          /* the core's rate in Hz */
    uint32_t channelConfig;       /* 0: a program config element gives the layout */
    uint32_t channels;            /* output channels (a mono core with PS gives 2) */
    uint32_t frameLength;         /* the core's frame: 1024 or 960 for object types 1 to 4;
                                     0 for the others, whose configuration is read no further */
    uint32_t sbr;                 /* 1 when SBR is signalled */
    uint32_t ps;                  /* 1 when parametric stereo is signalled */
    uint32_t extensionSampleRate; /* SBR's output rate when signalled, else 0 */
    uint64_t channelMask;         /* speaker positions, as AacRdrStreamDetails.channelMask */
} AacRdrAudioConfig;

/* Reads the AudioSpecificConfig of `size` bytes at `config` into the members of *out that fit
 * in out->structSize (at least 4). AACRDR_ERR_FAIL, writing nothing, for null pointers, a
 * small structSize, or a configuration that ends early or holds a reserved value. */
AACRDR_API int32_t AacRdrParseAudioConfig(const uint8_t *config, uint32_t size,
                                          AacRdrAudioConfig *out);

/* Why a configuration cannot be carried in ADTS headers (AacRdrAdtsFraming.refusal). */
#define AACRDR_ADTS_CARRIED 0     /* it can */
#define AACRDR_ADTS_UNREADABLE 1  /* the configuration cannot be read */
#define AACRDR_ADTS_OBJECT_TYPE 2 /* the object type is not 1 to 4 (Main, LC, SSR, LTP) */
#define AACRDR_ADTS_FRAME_960 3   /* 960-sample frames */
#define AACRDR_ADTS_RATE 4        /* an explicit rate that is not one of the index's rates */
#define AACRDR_ADTS_CHANNELS 5    /* a channel configuration above 7 */

/* The bytes before an access unit in an ADTS frame: the header, and in the first frame of a
 * stream whose layout a program config element gives, that element. At most this many. */
#define AACRDR_MAX_ADTS_PREFIX (7 + AACRDR_MAX_CONFIG_SIZE)

/* How a raw or ADIF stream's access units are framed as ADTS. */
typedef struct AacRdrAdtsFraming {
    uint32_t structSize;    /* set by the host: sizeof(AacRdrAdtsFraming) */
    uint32_t refusal;       /* AACRDR_ADTS_...; written on failure too */
    uint32_t profile;       /* object type - 1 */
    uint32_t samplingIndex; /* the core's, 0 to 12 */
    uint32_t channelConfig; /* 0 to 7 */
    uint32_t pceBytes;      /* bytes of `pce`; 0 unless channelConfig is 0 */
    /* The program config element as a syntactic element (its id first), to open the first
     * frame's raw data block; for an SBR stream the header carries the core's profile and
     * rate. */
    uint8_t pce[AACRDR_MAX_CONFIG_SIZE];
} AacRdrAdtsFraming;

/* Chooses the ADTS header fields for the AudioSpecificConfig at `config` (as
 * AacRdrStreamInfo.config hands it out). AACRDR_OK with the members of *framing that fit in
 * framing->structSize (at least 8) filled; AACRDR_ERR_FAIL with only `refusal` set when ADTS
 * cannot say what the stream needs, or, writing nothing, for null pointers or a small
 * structSize. */
AACRDR_API int32_t AacRdrAdtsFramingFor(const uint8_t *config, uint32_t size,
                                        AacRdrAdtsFraming *framing);

/* Writes into `out` (`capacity` bytes) what comes before the access unit `unit` (`unitSize`
 * bytes) in its ADTS frame: a 7-byte MPEG-4 header (no CRC, one raw data block, buffer
 * fullness 0x7FF) and, when `firstFrame` is not 0 and the unit does not open with a program
 * config element already, framing->pce. *prefixBytes gets their count. AACRDR_ERR_FAIL,
 * writing nothing, for null pointers, a capacity too small, or a frame longer than the 8191
 * bytes a header can give. */
AACRDR_API int32_t AacRdrWriteAdtsPrefix(const AacRdrAdtsFraming *framing, const uint8_t *unit,
                                         uint32_t unitSize, int32_t firstFrame, uint8_t *out,
                                         uint32_t capacity, uint32_t *prefixBytes);

/* ---- The frame splitter: frames from bytes as they arrive ----
 *
 * For hosts that are fed a stream's bytes instead of reading a file (a media framework's push
 * mode, a network player). The host keeps the bytes it has been handed and not yet dropped, and
 * calls AacRdrSplitterNext with all of them, from the first one not dropped; the splitter says
 * what the first of them are, and the host drops what it says (from the front) before the next
 * call. The splitter keeps a small state of its own (about 17 KiB) and no stream bytes.
 *
 * The frames are the reader's, byte for byte, whatever the pieces the bytes come in: the tags
 * before the stream (ID3v2, any number, and APE) are stepped over; the stream is ADTS, ADIF or raw;
 * junk before the first ADTS frame is searched within 64 KiB, for a header confirmed by the two
 * that follow it; junk, gaps and damage between frames are never a frame, and after them only a
 * header confirmed by the next one starts a frame; raw and ADIF access units are sized by the
 * decoder library; the last frame is delivered whatever follows it once the host says the bytes are
 * final. Limits: the splitter does not know where the file ends until the host passes final; a
 * frame is decided only when the bytes it needs are held, and tags at the end of the file are
 * told from stream data only among the bytes held then (see AACRDR_SPLIT_TAIL_BYTES).
 *
 * A host drives it as:
 *     AacRdrSplit split = {sizeof split};
 *     rc = AacRdrSplitterNext(s, held, heldLen, atEnd, &split);
 *     FRAME: drop split.skip bytes (no frame), hand on the split.size bytes after them as one
 *            frame, drop them too, call again;
 *     SKIP:  drop split.skip bytes (a tag, the raw or ADIF stream header, junk), call again;
 *     MORE:  drop split.skip bytes (junk; often 0), call again when more bytes are held (with
 *            final set when no more will come);
 *     END:   no frame follows; the rest may be dropped.
 * MORE never comes with final set, and never when the host holds AACRDR_SPLIT_MAX_HOLD bytes or
 * more: past that the splitter decides (the rules never need that many). */
typedef struct AacRdrSplitter AacRdrSplitter;

/* AacRdrSplit.kind */
#define AACRDR_SPLIT_FRAME 1 /* `skip` bytes of no frame, then a frame of `size` bytes */
#define AACRDR_SPLIT_MORE 2  /* undecided: drop `skip` bytes, call again with more */
#define AACRDR_SPLIT_SKIP 3  /* drop `skip` bytes; `flags` say what they are */
#define AACRDR_SPLIT_END 4   /* no frame follows: the stream has ended, or was not found */

/* AacRdrSplit.flags */
#define AACRDR_SPLIT_TAG 0x1    /* SKIP: (part of) a tag before the stream */
#define AACRDR_SPLIT_HEADER 0x2 /* SKIP: the raw or ADIF stream header */
#define AACRDR_SPLIT_JUNK 0x4   /* the skipped bytes hold no frame */
/* FRAME: the first frame of the stream, or of a new format part (see "Format parts" below:
 * the reader's parts) */
#define AACRDR_SPLIT_NEW_FORMAT 0x8

/* The most bytes the splitter asks a host to hold: at most 64 KiB of junk searched before the
 * first frame, with the frames that confirm a header found there, and the window a raw or ADIF
 * unit is sized in. */
#define AACRDR_SPLIT_MAX_HOLD 0x18000u
/* Bytes at the end of what is held that are not taken for stream data until the host says
 * they are final: tags at the end of a file (ID3v1, APE, Lyrics3v2) no larger than this are
 * told from stream data as the reader tells them. */
#define AACRDR_SPLIT_TAIL_BYTES 4096u

/* AacRdrSplitterReset's `resync` */
#define AACRDR_SPLIT_RESET_START 0 /* the next byte begins a new file: tags and form again */
/* The next byte is elsewhere in the same stream (a byte seek): ADTS looks for a confirmed
 * header again; raw and ADIF take the next byte for the start of a unit. */
#define AACRDR_SPLIT_RESET_SEEK 1

typedef struct AacRdrSplit {
    uint32_t structSize; /* set by the host: sizeof(AacRdrSplit) */
    int32_t kind;        /* AACRDR_SPLIT_... */
    uint32_t skip;       /* bytes to drop first; never more than the host handed in */
    uint32_t size;       /* FRAME: the frame's bytes, after `skip` */
    uint32_t flags;      /* AACRDR_SPLIT_TAG ... */
} AacRdrSplit;

/* A new splitter, waiting for the first byte of a file. AACRDR_ERR_FAIL for a null pointer,
 * AACRDR_ERR_NOMEM. */
AACRDR_API int32_t AacRdrSplitterCreate(AacRdrSplitter **splitterOut);
/* Frees the splitter; null is ignored. */
AACRDR_API void AacRdrSplitterDestroy(AacRdrSplitter *splitter);
/* After a discontinuity: AACRDR_SPLIT_RESET_START or AACRDR_SPLIT_RESET_SEEK (which is a start
 * again while the stream start is not known). AACRDR_ERR_FAIL for a null splitter or another
 * value. */
AACRDR_API int32_t AacRdrSplitterReset(AacRdrSplitter *splitter, int32_t resync);
/* What the first of the `len` bytes at `data` are (see above); `final` is non-zero when no
 * bytes follow them. Fills the members of *split that fit in split->structSize (at least 8).
 * AACRDR_OK, or AACRDR_ERR_FAIL (writing nothing) for null pointers (data may be null when
 * len is 0) or a small structSize. */
AACRDR_API int32_t AacRdrSplitterNext(AacRdrSplitter *splitter, const uint8_t *data, uint32_t len,
                                      int32_t final, AacRdrSplit *split);
/* The stream form (AAC_FORMAT_...) once the stream start is known, -1 before (or for null). */
AACRDR_API int32_t AacRdrSplitterGetFormat(const AacRdrSplitter *splitter);
/* The stream (its first format part) as AacRdrGetStreamDetails describes it, once its start is
 * known (from the first SKIP with AACRDR_SPLIT_HEADER or the first FRAME): the configuration, the
 * layout, the ADTS facts, and streamOffset (the bytes dropped before the stream's first byte since
 * the last AACRDR_SPLIT_RESET_START). The splitter measures nothing: dataSize, the frame counts,
 * the scanned figures, the duration and the trailing tag bytes are 0; info.leadingTagBytes counts
 * the leading tags as the reader does. AACRDR_ERR_NEED_DATA while the start is not known,
 * AACRDR_ERR_FAIL for null pointers, a structSize below 4, or when no stream was found. */
AACRDR_API int32_t AacRdrSplitterGetStreamDetails(const AacRdrSplitter *splitter,
                                                  AacRdrStreamDetails *details);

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
 *   at its own rate from the part's start. The first part's frames exactly as a stream of one
 *   part has always been timed (in double precision, which may hold a time that falls on a
 *   whole millisecond just below it); a later part's frames exactly, rounded down.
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
    uint32_t channels;        /* output channels as AacRdrStreamInfo gives them for a stream
                                 that begins with the part's first frame (the first part: the
                                 stream's own) */
    uint32_t objectType;      /* audio object type of the core coder, likewise */
    uint32_t channelConfig;   /* ADTS: the channel configuration of its headers; else 0 */
    uint64_t fileOffset;      /* file offset of its first frame (raw, ADIF: of the stream) */
    uint64_t startNs;         /* start of its first frame in nanoseconds, exact (the frames of
                                 every part before it, each at its part's rate), rounded down */
} AacRdrPart;

/* The number of parts (1 or more). AACRDR_ERR_FAIL for null arguments. */
AACRDR_API int32_t AacRdrGetPartCount(const AacRdr *handle, uint32_t *count);
/* Part `index` (0 to the count - 1). AACRDR_ERR_FAIL for null arguments, a structSize below 4
 * or an index beyond the parts. */
AACRDR_API int32_t AacRdrGetPart(const AacRdr *handle, uint32_t index, AacRdrPart *part);
/* The start of frame `frameNum` in nanoseconds, exact across parts (the frames before it, each
 * at its part's rate), rounded down. Frame frameCount + 1 gives the stream's duration. Exact for
 * every ADTS rate (with SBR, twice it); a stream whose decoder library reports another rate is
 * timed part by part, each part's start rounded down. AACRDR_ERR_FAIL for null arguments,
 * frame 0, or an unknown rate. */
AACRDR_API int32_t AacRdrGetFrameStartNs(const AacRdr *handle, uint32_t frameNum, uint64_t *ns);

/* Files of any size: 64-bit file operations.
 *
 * AacRdrFileOps carries 32-bit offsets (see the top of this header). A host whose files may be
 * 2 GiB or larger opens them through AacRdrOpenFile64 with the table below instead; the reader
 * is then the same in every respect (every other call works on it unchanged), and a file of any
 * size gets the exact count with a budget that covers it, every frame by number, estimates from
 * probes spread over the whole file when the budget is smaller, and positioning by estimate
 * anywhere in it. The frame number stays 32-bit (about 4.3 billion frames); the millisecond
 * calls keep their 32-bit limits (gKoAacRdrGetTimeForSampleNum fails past 2^32 samples, about
 * 24.8 hours at 48 kHz): hosts compute times as (frame - 1) x samplesPerFrame / sampleRate in
 * 64-bit arithmetic from AacRdrGetStreamInfo.
 *
 * Switching a host over: fill an AacRdrFileOps64 (structSize = sizeof(AacRdrFileOps64); seek
 * takes an int64_t offset, tell returns int64_t; there is no `reserved` entry) and an
 * AacRdrOpenParams64 (structSize = sizeof(AacRdrOpenParams64), the budget as uint64_t), and
 * call AacRdrOpenFile64 where gKoAacRdrOpenFile was called. The semantics of each operation are
 * those of AacRdrFileOps above (seek returns 0 on success and non-zero on failure, read 0 at
 * the end, tell -1 when it cannot). Ready-made tables: AacRdrStdioFileOps64() over stdio (below)
 * and AacRdrMemFileOps64() over a block of memory. */
typedef struct AacRdrFileOps64 {
    uint32_t structSize; /* sizeof(AacRdrFileOps64) */
    void *(*open)(const char *path, const char *mode);
    int32_t (*seek)(void *file, int64_t offset, int32_t origin);
    uint32_t (*read)(void *dst, uint32_t size, uint32_t count, void *file);
    int32_t (*close)(void *file);
    int64_t (*tell)(void *file);
} AacRdrFileOps64;

typedef struct AacRdrOpenParams64 {
    uint32_t structSize; /* sizeof(AacRdrOpenParams64) */
    uint64_t scanLimit;  /* as AacRdrOpenParams's, in 64 bits: UINT64_MAX scans every file whole */
} AacRdrOpenParams64;

/* gKoAacRdrOpenFile through 64-bit file operations: the same steps and results. The tables are
 * copied at open and need not outlive the call. AACRDR_ERR_FAIL when a struct's structSize is
 * smaller than the one this header declares, or an operation is missing. */
AACRDR_API int32_t AacRdrOpenFile64(AacRdr **handleOut, const char *path,
                                    const AacRdrFileOps64 *fileOps,
                                    const AacRdrOpenParams64 *params);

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

/* The same over stdio with 64-bit offsets, for AacRdrOpenFile64: fseeko and ftello on POSIX
 * systems, _fseeki64 and _ftelli64 on Windows. AACRDR_HAVE_STDIO_FILE_OPS64 is defined when the
 * C library declares them (a strict ISO C build on POSIX declares fseeko only with
 * -D_POSIX_C_SOURCE=200112L or later). On a 32-bit POSIX system, compile the host with
 * -D_FILE_OFFSET_BITS=64 (the library's own build does), or files past 2 GiB do not open and
 * offsets beyond 2^31 fail. */
#if defined(_WIN32) || defined(__APPLE__) ||                    \
    (defined(_POSIX_C_SOURCE) && _POSIX_C_SOURCE >= 200112L) || \
    (defined(_XOPEN_SOURCE) && _XOPEN_SOURCE >= 500)
#define AACRDR_HAVE_STDIO_FILE_OPS64 1
#endif
#ifdef AACRDR_HAVE_STDIO_FILE_OPS64
#if defined(_WIN32)
#define AACRDR_STDIO_SEEK64 _fseeki64
#define AACRDR_STDIO_TELL64 _ftelli64
typedef __int64 AacRdrStdioOff;
#else
#include <sys/types.h>
#define AACRDR_STDIO_SEEK64 fseeko
#define AACRDR_STDIO_TELL64 ftello
typedef off_t AacRdrStdioOff;
#endif
static inline int32_t AacRdrStdioSeek64(void *file, int64_t offset, int32_t origin) {
    int whence = origin == 2 ? SEEK_END : (origin == 1 ? SEEK_CUR : SEEK_SET);
    if ((int64_t)(AacRdrStdioOff)offset != offset) {
        return -1; /* beyond this build's file offsets */
    }
    return (int32_t)AACRDR_STDIO_SEEK64((FILE *)file, (AacRdrStdioOff)offset, whence);
}
static inline int64_t AacRdrStdioTell64(void *file) {
    int64_t pos = (int64_t)AACRDR_STDIO_TELL64((FILE *)file);
    return pos < 0 ? -1 : pos;
}
/* The table lives as long as the program. */
static inline const AacRdrFileOps64 *AacRdrStdioFileOps64(void) {
    static const AacRdrFileOps64 ops = {sizeof(AacRdrFileOps64), AacRdrStdioOpen,
                                        AacRdrStdioSeek64,       AacRdrStdioRead,
                                        AacRdrStdioClose,        AacRdrStdioTell64};
    return &ops;
}
#endif /* AACRDR_HAVE_STDIO_FILE_OPS64 */
#endif

#include <string.h>

/* File operations over a block of memory the host holds, for hosts that have the file's bytes
 * already (a test, a network buffer, a media framework's pulled bytes). The `path` argument of
 * gKoAacRdrOpenFile carries a pointer to the host's AacRdrMemFile, cast to const char *; open
 * rewinds it and hands it back as the file, close does nothing. The block and the record must
 * outlive the reader. */
typedef struct AacRdrMemFile {
    const uint8_t *data;
    uint64_t size;
    uint64_t pos; /* the read position; may lie beyond the end after a seek */
} AacRdrMemFile;

static inline void *AacRdrMemOpen(const char *path, const char *mode) {
    AacRdrMemFile *f = (AacRdrMemFile *)(void *)path;
    (void)mode;
    if (f != (AacRdrMemFile *)0) {
        f->pos = 0;
    }
    return (void *)f;
}
static inline int32_t AacRdrMemSeek(void *file, int32_t offset, int32_t origin) {
    AacRdrMemFile *f = (AacRdrMemFile *)file;
    int64_t base = origin == 2 ? (int64_t)f->size : (origin == 1 ? (int64_t)f->pos : 0);
    if (base + offset < 0) {
        return -1;
    }
    f->pos = (uint64_t)(base + offset);
    return 0;
}
static inline uint32_t AacRdrMemRead(void *dst, uint32_t size, uint32_t count, void *file) {
    AacRdrMemFile *f = (AacRdrMemFile *)file;
    uint64_t want = (uint64_t)size * count;
    uint64_t left = f->pos < f->size ? f->size - f->pos : 0;
    uint64_t n = want < left ? want : left;
    if (size == 0) {
        return 0;
    }
    n -= n % size; /* whole items only, as fread delivers them */
    if (n != 0) {
        memcpy(dst, f->data + f->pos, (size_t)n);
    }
    f->pos += n;
    return (uint32_t)(n / size);
}
static inline void AacRdrMemReserved(void) {}
static inline int32_t AacRdrMemClose(void *file) {
    (void)file;
    return 0;
}
static inline int32_t AacRdrMemTell(void *file) {
    const AacRdrMemFile *f = (const AacRdrMemFile *)file;
    return f->pos > (uint64_t)INT32_MAX ? -1 : (int32_t)f->pos;
}
/* The table lives as long as the program. */
static inline const AacRdrFileOps *AacRdrMemFileOps(void) {
    static const AacRdrFileOps ops = {AacRdrMemOpen,     AacRdrMemSeek,  AacRdrMemRead,
                                      AacRdrMemReserved, AacRdrMemClose, AacRdrMemTell};
    return &ops;
}

/* The same block of memory behind 64-bit file operations, for AacRdrOpenFile64 (the path
 * argument carries the AacRdrMemFile in the same way): blocks of any size. */
static inline int32_t AacRdrMemSeek64(void *file, int64_t offset, int32_t origin) {
    AacRdrMemFile *f = (AacRdrMemFile *)file;
    int64_t base = origin == 2 ? (int64_t)f->size : (origin == 1 ? (int64_t)f->pos : 0);
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) {
        return -1;
    }
    f->pos = (uint64_t)(base + offset);
    return 0;
}
static inline int64_t AacRdrMemTell64(void *file) {
    return (int64_t)((const AacRdrMemFile *)file)->pos;
}
/* The table lives as long as the program. */
static inline const AacRdrFileOps64 *AacRdrMemFileOps64(void) {
    static const AacRdrFileOps64 ops = {sizeof(AacRdrFileOps64), AacRdrMemOpen,  AacRdrMemSeek64,
                                        AacRdrMemRead,           AacRdrMemClose, AacRdrMemTell64};
    return &ops;
}

#endif /* AACRDR_H */
