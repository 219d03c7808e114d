// Channel layouts as speaker positions (the AACRDR_SPEAKER_... bits of the public header), from
// a channel configuration or a program config element.
#ifndef AACRDR_SYNTAX_CHANNEL_LAYOUT_H
#define AACRDR_SYNTAX_CHANNEL_LAYOUT_H

#include <cstdint>

#include "aacrdr.h"
#include "syntax/program_config.h"

namespace aacsyntax {

// The speaker positions (AACRDR_SPEAKER_... bits) of a channel configuration; 0 for 0 (a
// program config element gives the layout) and for the reserved values.
inline uint64_t SpeakersOfConfiguration(uint32_t channelConfig) {
    constexpr uint64_t kFront3 = AACRDR_SPEAKER_FC | AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR;
    constexpr uint64_t kBack2 = AACRDR_SPEAKER_BL | AACRDR_SPEAKER_BR;
    constexpr uint64_t k51 = kFront3 | kBack2 | AACRDR_SPEAKER_LFE;
    switch (channelConfig) {
        case 1:
            return AACRDR_SPEAKER_FC;
        case 2:
            return AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR;
        case 3:
            return kFront3;
        case 4:
            return kFront3 | AACRDR_SPEAKER_BC;
        case 5:
            return kFront3 | kBack2;
        case 6:
            return k51;
        case 7:  // the first pair is the inner one of the front
            return k51 | AACRDR_SPEAKER_FLC | AACRDR_SPEAKER_FRC;
        case 11:
            return k51 | AACRDR_SPEAKER_BC;
        case 12:  // surround pair, then rear pair
            return k51 | AACRDR_SPEAKER_SL | AACRDR_SPEAKER_SR;
        case 13:  // 22.2: every position
            return 0xFFFFFFu;
        case 14:  // 5.1 with a front height pair
            return k51 | AACRDR_SPEAKER_TFL | AACRDR_SPEAKER_TFR;
        default:
            return 0;
    }
}

// The speaker positions of a program config element's elements, placed by this rule: in the
// front, a single element listed first is the centre, one pair is front left and right, two
// pairs are the pair either side of the centre and then the outer front pair; on the sides,
// one pair is side left and right; at the back, one pair is back left and right and a single
// element listed last is the back centre, and two pairs without side elements are the side
// pair and then the back pair; one LFE is the LFE, a second one LFE2. 0 when an element falls
// outside the rule (the layout cannot be told as positions).
inline uint64_t SpeakersOfProgram(const ProgramConfig &pce) {
    uint64_t mask = 0;
    uint32_t i = 0;
    if (pce.frontCount > 0 && !pce.frontIsPair[0]) {
        mask |= AACRDR_SPEAKER_FC;
        i = 1;
    }
    const uint32_t frontPairs = pce.frontCount - i;
    for (uint32_t k = i; k < pce.frontCount; ++k) {
        if (!pce.frontIsPair[k]) {
            return 0;
        }
    }
    if (frontPairs == 1) {
        mask |= AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR;
    } else if (frontPairs == 2) {
        mask |= AACRDR_SPEAKER_FLC | AACRDR_SPEAKER_FRC | AACRDR_SPEAKER_FL | AACRDR_SPEAKER_FR;
    } else if (frontPairs != 0) {
        return 0;
    }
    if (pce.sideCount > 1 || (pce.sideCount == 1 && !pce.sideIsPair[0])) {
        return 0;
    }
    if (pce.sideCount == 1) {
        mask |= AACRDR_SPEAKER_SL | AACRDR_SPEAKER_SR;
    }
    uint32_t backPairs = pce.backCount;
    if (pce.backCount > 0 && !pce.backIsPair[pce.backCount - 1]) {
        mask |= AACRDR_SPEAKER_BC;
        backPairs -= 1;
    }
    for (uint32_t k = 0; k < backPairs; ++k) {
        if (!pce.backIsPair[k]) {
            return 0;
        }
    }
    if (backPairs == 1) {
        mask |= AACRDR_SPEAKER_BL | AACRDR_SPEAKER_BR;
    } else if (backPairs == 2 && pce.sideCount == 0) {
        mask |= AACRDR_SPEAKER_SL | AACRDR_SPEAKER_SR | AACRDR_SPEAKER_BL | AACRDR_SPEAKER_BR;
    } else if (backPairs != 0) {
        return 0;
    }
    if (pce.lfeCount > 2) {
        return 0;
    }
    if (pce.lfeCount >= 1) {
        mask |= AACRDR_SPEAKER_LFE;
    }
    if (pce.lfeCount == 2) {
        mask |= AACRDR_SPEAKER_LFE2;
    }
    return mask;
}

}  // namespace aacsyntax

#endif  // AACRDR_SYNTAX_CHANNEL_LAYOUT_H
