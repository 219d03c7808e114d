/*
 * Parses an ADIF header into an AdifHeader, keeping the first program config element together with
 * the bit where it starts, and measuring the header's length. The result is copied out only on
 * success, so a failed read leaves the caller's struct as it was.
 */
#include "syntax/adif_header.h"

#include "syntax/adts_header.h"
#include "syntax/bit_reader.h"

namespace aacsyntax {

bool ReadAdifHeader(const uint8_t *data, uint32_t bytes, AdifHeader *out) {
    BitReader br(data, bytes);
    if (br.Read(16) != 0x4144 || br.Read(16) != 0x4946) {  // adif_id "ADIF"
        return false;
    }
    if (br.ReadBit()) {  // copyright_id_present
        br.Skip(72);     // copyright_id
    }
    br.Skip(2);  // original_copy, home
    AdifHeader h;
    h.constantRate = !br.ReadBit();  // bitstream_type 0
    h.bitrate = br.Read(23);
    h.programs = br.Read(4) + 1;
    for (uint32_t i = 0; i < h.programs; ++i) {
        if (h.constantRate) {
            br.Skip(20);  // adif_buffer_fullness
        }
        ProgramConfig pce;
        // Taken after the fullness field, so it marks the element itself.
        const uint32_t start = br.position();
        if (!ReadProgramConfig(br, &pce)) {
            return false;
        }
        if (i == 0) {
            h.first = pce;
            h.firstBitStart = start;
        }
    }
    br.ByteAlign();
    if (br.failed() || adts::SamplingRate(h.first.samplingIndex) == 0) {
        return false;
    }
    h.headerBytes = br.position() / 8;
    *out = h;
    return true;
}

}  // namespace aacsyntax
