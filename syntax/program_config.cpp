/*
 * Parses the element in one forward pass, sending its fields through a lambda that reads each and,
 * on request, writes it on. Errors are not tested midway: reader and writer remember a failure,
 * which the end of the walk checks.
 */
#include "syntax/program_config.h"

#include <initializer_list>

namespace aacsyntax {

bool ReadProgramConfig(BitReader &br, ProgramConfig *out, BitWriter *copy) {
    auto field = [&](unsigned n) {
        const uint32_t v = br.Read(n);
        if (copy != nullptr) {
            copy->Write(v, n);
        }
        return v;
    };
    // Filled locally so that a failed walk leaves *out unchanged; the copy may by then hold a
    // partial element.
    ProgramConfig pce;
    field(4);  // element_instance_tag
    pce.objectType = field(2) + 1;
    pce.samplingIndex = field(4);
    // Four bits give at most 15, the length of the isPair arrays.
    pce.frontCount = uint8_t(field(4));
    pce.sideCount = uint8_t(field(4));
    pce.backCount = uint8_t(field(4));
    pce.lfeCount = uint8_t(field(2));
    const uint32_t numAssocData = field(3);
    const uint32_t numValidCc = field(4);
    if (field(1)) {
        field(4);  // mono_mixdown_element_number
    }
    if (field(1)) {
        field(4);  // stereo_mixdown_element_number
    }
    if (field(1)) {
        field(3);  // matrix_mixdown_idx, pseudo_surround_enable
    }
    // front, side and back elements: is_cpe and element_tag_select
    struct List {
        uint8_t count;
        bool *isPair;
    };
    for (const List &list :
         {List{pce.frontCount, pce.frontIsPair}, List{pce.sideCount, pce.sideIsPair},
          List{pce.backCount, pce.backIsPair}}) {
        for (uint32_t i = 0; i < list.count; ++i) {
            list.isPair[i] = field(1) != 0;
            field(4);
            // A front single, a front pair, a back pair and one LFE total 1 + 2 + 2 + 1 = 6.
            pce.channels += list.isPair[i] ? 2u : 1u;
        }
    }
    pce.channels += pce.lfeCount;
    for (uint32_t i = 0; i < pce.lfeCount + numAssocData; ++i) {
        field(4);  // lfe_element_tag_select, assoc_data_element_tag_select
    }
    for (uint32_t i = 0; i < numValidCc; ++i) {
        field(5);  // cc_element_is_ind_sw, valid_cc_element_tag_select
    }
    // Bypasses field because the two positions can differ modulo 8, so each side needs its own
    // padding.
    br.ByteAlign();
    if (copy != nullptr) {
        copy->ByteAlign();
    }
    const uint32_t commentBytes = field(8);
    if (copy == nullptr) {
        br.Skip(8 * commentBytes);
    } else {
        for (uint32_t i = 0; i < commentBytes; ++i) {
            field(8);
        }
    }
    if (br.failed() || (copy != nullptr && copy->failed())) {
        return false;
    }
    *out = pce;
    return true;
}

}  // namespace aacsyntax
