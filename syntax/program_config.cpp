#include "syntax/program_config.h"

namespace aacdec {

bool ReadProgramConfig(BitReader &br, ProgramConfig *out) {
    ProgramConfig pce;
    br.Skip(4);  // element_instance_tag
    pce.objectType = br.Read(2) + 1;
    pce.samplingIndex = br.Read(4);
    const uint32_t numFront = br.Read(4);
    const uint32_t numSide = br.Read(4);
    const uint32_t numBack = br.Read(4);
    const uint32_t numLfe = br.Read(2);
    const uint32_t numAssocData = br.Read(3);
    const uint32_t numValidCc = br.Read(4);
    if (br.ReadBit()) {
        br.Skip(4);  // mono_mixdown_element_number
    }
    if (br.ReadBit()) {
        br.Skip(4);  // stereo_mixdown_element_number
    }
    if (br.ReadBit()) {
        br.Skip(3);  // matrix_mixdown_idx, pseudo_surround_enable
    }
    // front, side and back elements: is_cpe and element_tag_select
    for (uint32_t i = 0, n = numFront + numSide + numBack; i < n; ++i) {
        pce.channels += br.ReadBit() ? 2u : 1u;
        br.Skip(4);
    }
    pce.channels += numLfe;
    br.Skip(4 * numLfe + 4 * numAssocData + 5 * numValidCc);
    br.ByteAlign();
    const uint32_t commentBytes = br.Read(8);
    br.Skip(8 * commentBytes);
    if (br.failed()) {
        return false;
    }
    *out = pce;
    return true;
}

}  // namespace aacdec
