/*
 * Turns an ADIF header into the decoder's AudioConfig by reading it bit by bit in stream order.
 * The first program config element supplies the object type, sampling index and channel count;
 * later ones are parsed only to find where the header ends.
 */
#include "syntax/adif_config.h"

#include "syntax/adts_header.h"
#include "syntax/bit_reader.h"
#include "syntax/program_config.h"

namespace aacdec {

int32_t ReadAdifHeader(const uint8_t *data, uint32_t bytes, AudioConfig *out,
                       uint32_t *headerBytes) {
    BitReader br(data, bytes);
    if (br.Read(16) != 0x4144 || br.Read(16) != 0x4946) {  // adif_id "ADIF"
        return 1;
    }
    if (br.ReadBit()) {  // copyright_id_present
        br.Skip(72);     // copyright_id
    }
    br.Skip(2);                               // original_copy, home
    const bool constantRate = !br.ReadBit();  // bitstream_type 0
    AudioConfig cfg;
    cfg.bitrate = br.Read(23);
    // Coded as the count minus one: 0 means one element and 15 means sixteen, so the loop below
    // runs at least once and the first element's fields get set.
    const uint32_t numPce = br.Read(4) + 1;
    for (uint32_t i = 0; i < numPce; ++i) {
        if (constantRate) {
            br.Skip(20);  // adif_buffer_fullness
        }
        ProgramConfig pce;
        if (!ReadProgramConfig(br, &pce)) {
            return 1;
        }
        if (i == 0) {
            cfg.core.objectType = pce.objectType;
            cfg.samplingIndex = pce.samplingIndex;
            cfg.channels = pce.channels;
        }
    }
    br.ByteAlign();
    cfg.sampleRate = adts::SamplingRate(cfg.samplingIndex);
    if (br.failed() || cfg.sampleRate == 0) {
        return 1;
    }
    cfg.core.tableIndex = cfg.samplingIndex;
    cfg.core.frameLength = 1024;
    cfg.pcePresent = 1;
    *out = cfg;
    *headerBytes = br.position() / 8;
    return 0;
}

}  // namespace aacdec
