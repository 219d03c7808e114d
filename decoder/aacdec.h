/*
 * The decoder-library interface the reader calls: reading a stream's decoder configuration into
 * a stream information block, and sizing the next access unit of a raw or ADIF stream.
 *
 * The reader links one implementation of these two functions. Ours (target `aacdec`) is bundled
 * with the library; a device build may link the maker's library in its place, so the reader
 * relies only on the documented results and on words 1 and 2 of the block.
 */
#ifndef AACDEC_H
#define AACDEC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Stream information block: 48 32-bit words (192 bytes) filled by AACDEC_GetSBRFrameInfo.
 * Words 1 and 2 are what every implementation fills; the words after them are filled by the
 * bundled implementation and read by tools that show them or rebuild ADTS headers. */
typedef struct AacStreamInfo {
    uint32_t objectType;     /* 0: audio object type of the core coder (2 = AAC LC) */
    uint32_t frameLength;    /* 1: output samples per frame (per ADTS frame for ADTS) */
    uint32_t sampleRate;     /* 2: output sampling rate in Hz (doubled by SBR) */
    uint32_t channelConfig;  /* 3: channel_configuration (0 = given by a PCE) */
    uint32_t channels;       /* 4: number of output channels */
    uint32_t samplingIndex;  /* 5: sampling_frequency_index of the core (15 = explicit) */
    uint32_t coreSampleRate; /* 6: the core coder's sampling rate in Hz */
    uint32_t sbrPresent;     /* 7: 1 when SBR is signalled or found */
    uint32_t psPresent;      /* 8: 1 when parametric stereo is signalled */
    uint32_t rawBlocks;      /* 9: raw data blocks per frame (ADTS), else 1 */
    uint32_t reserved[38];
} AacStreamInfo;

/* Stream formats, as the reader numbers them. */
#define AACDEC_FORMAT_RAW 0
#define AACDEC_FORMAT_ADIF 1
#define AACDEC_FORMAT_ADTS 2

/* Size of the scratch state the caller hands to every AACDEC_Parser call. */
#define AACDEC_STATE_SIZE 4096

/*
 * Reads the decoder configuration at `data` into `info`.
 *   ADTS, ADIF: `data` is the first stream byte and *count the bytes available; on success
 *     *count is the offset of the first access unit from `data` (the ADIF header's length).
 *   raw: `data` is the AudioSpecificConfig and *count its length; `firstUnit` and
 *     `firstUnitLen` give the first access unit (the length may be negative when the
 *     configuration runs past the buffered bytes).
 * Returns 0 on success; non-zero when the bytes cannot be read as that format. Never reads
 * outside the counts it is given.
 */
int32_t AACDEC_GetSBRFrameInfo(const uint8_t *data, uint16_t *count, AacStreamInfo *info,
                               int32_t format, const uint8_t *firstUnit, int32_t firstUnitLen);

/*
 * Sizes the access unit at `unit` of a raw or ADIF stream. *count holds the bytes available
 * on entry and the unit's size on success. `state` is AACDEC_STATE_SIZE bytes of scratch,
 * zero-filled by the caller once and otherwise left alone. Returns 0 on success; non-zero when
 * no whole access unit lies within the count.
 */
int32_t AACDEC_Parser(const uint8_t *unit, int32_t format, const AacStreamInfo *info,
                      uint32_t *count, void *state);

#ifdef __cplusplus
}
#endif

#endif /* AACDEC_H */
