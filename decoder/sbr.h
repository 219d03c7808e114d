// SBR payloads of a single-channel element, read far enough to see whether they carry
// parametric stereo: the header, the frequency band counts it sets, and the frame's data up
// to its extensions.
#ifndef AACDEC_SBR_H
#define AACDEC_SBR_H

#include <cstdint>

namespace aacdec {

// What the SBR header sets that the frame data's layout depends on, with the band counts
// derived from it.
struct SbrHeader {
    uint32_t ampRes = 0;      // bs_amp_res: 1 for 3.0 dB envelope steps
    uint32_t highBands = 0;   // envelope bands at high frequency resolution
    uint32_t lowBands = 0;    // at low resolution
    uint32_t noiseBands = 0;  // noise floor bands, 1 to 5
};

// The SBR state carried from one payload to the next: a frame's data can be read only once
// a header has been seen.
struct SbrReader {
    uint32_t outputRate = 0;  // the SBR output rate in Hz (twice the core's, or as signalled)
    bool haveHeader = false;
    SbrHeader header;
};

enum SbrPayloadResult {
    kSbrUnread,  // no header yet, or the payload breaks the syntax or its own length
    kSbrPlain,   // read through: no parametric stereo
    kSbrWithPs,  // read through: the payload carries a parametric stereo extension
};

// Reads the SBR extension payload of a fill element that follows a single channel element:
// `data`/`bytes` the raw_data_block's bytes, `bit` the position of the payload's
// extension_type field, `payloadBytes` the fill element's count (the payload's length from
// extension_type on). Nothing outside the block's bytes is read.
SbrPayloadResult ReadSbrSinglePayload(const uint8_t *data, uint32_t bytes, uint32_t bit,
                                      uint32_t payloadBytes, SbrReader *reader);

// The band counts of a header's frequency fields at `outputRate`. False when the fields give
// no valid band tables there (or the rate is not one SBR runs at).
bool SbrBandCounts(uint32_t outputRate, uint32_t startFreq, uint32_t stopFreq, uint32_t xoverBand,
                   uint32_t freqScale, uint32_t alterScale, uint32_t noiseBandsPerOctave,
                   SbrHeader *out);

}  // namespace aacdec

#endif  // AACDEC_SBR_H
