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
    /* Words 10 on are filled by the bundled implementation only. */
    uint32_t coreFrameLength; /* 10: the core's samples per raw data block: 1024 or 960 */
    uint32_t bandTableIndex;  /* 11: sampling_frequency_index whose band tables the core uses
                                 (samplingIndex, or the one an explicit rate maps to) */
    uint32_t pcePresent;      /* 12: 1 when a program_config_element gives the layout (ADIF,
                                 raw with channelConfig 0, ADTS with channelConfig 0, where
                                 the PCE rides in the access units): a rebuilt ADTS stream
                                 then needs that PCE in its first frame */
    uint32_t sbrSignalling;   /* 13: how SBR became known: 0 not at all, 1 explicit object
                                 type 5 or 29, 2 the sync extension 0x2b7 (also when it says
                                 SBR is absent), 3 an SBR payload in the first access unit */
    uint32_t coreCoderDelay;  /* 14: coreCoderDelay of the GASpecificConfig, else 0 */
    uint32_t extensionFlag;   /* 15: extensionFlag of the GASpecificConfig, else 0 */
    uint32_t bitrate;         /* 16: bitrate of an ADIF header, else 0 */
    uint32_t reserved[31];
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
 * The bundled implementation fills every named word of `info`. SBR, when signalled or found
 * in the first access unit (which for ADTS and ADIF follows the header in the same bytes),
 * makes sampleRate and frameLength those of the output, twice the core's unless an explicit
 * SBR rate says otherwise. Object types other than Main, LC, SSR and LTP as the core (the
 * error-resilient ones among them) are refused.
 */
int32_t AACDEC_GetSBRFrameInfo(const uint8_t *data, uint16_t *count, AacStreamInfo *info,
                               int32_t format, const uint8_t *firstUnit, int32_t firstUnitLen);

/*
 * Sizes the access unit at `unit` of a raw or ADIF stream. *count holds the bytes available
 * on entry and the unit's size on success. `state` is AACDEC_STATE_SIZE bytes of scratch,
 * zero-filled by the caller once and otherwise left alone. Returns 0 on success; non-zero when
 * no whole access unit lies within the count.
 * The bundled implementation walks the raw_data_block to its END element and byte alignment.
 * It walks the unit it expects next beside it and keeps that one's size in `state` with a copy
 * of its bytes (units of up to about 4 KB), which the next call uses only for the same bytes
 * under the same configuration; a null `state` only walks. Its non-zero results: 1 the unit
 * runs past the count, 2 the bits break the syntax, 3 `info` describes a stream it cannot
 * size, 4 a null argument.
 */
int32_t AACDEC_Parser(const uint8_t *unit, int32_t format, const AacStreamInfo *info,
                      uint32_t *count, void *state);

#ifdef __cplusplus
}
#endif

#endif /* AACDEC_H */
