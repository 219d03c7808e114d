// Numbers of the AAC syntax that every reader of it names: audio object types, syntactic
// element ids, the sync words of backward-compatible SBR and PS signalling, and how SBR came
// to be known.
#ifndef AACRDR_SYNTAX_SYNTAX_IDS_H
#define AACRDR_SYNTAX_SYNTAX_IDS_H

#include <cstdint>

namespace aacsyntax {

// Audio object types named by number.
enum AudioObjectType : uint32_t {
    kAotMain = 1,
    kAotLc = 2,
    kAotSsr = 3,
    kAotLtp = 4,
    kAotSbr = 5,
    kAotPs = 29,
    kAotEscape = 31,  // 32 plus the next 6 bits
};

// id_syn_ele values.
enum ElementId : uint32_t {
    kIdSce = 0,
    kIdCpe = 1,
    kIdCce = 2,
    kIdLfe = 3,
    kIdDse = 4,
    kIdPce = 5,
    kIdFil = 6,
    kIdEnd = 7,
};

// The sync words of SBR and PS signalled after a core's configuration.
constexpr uint32_t kSyncExtensionSbr = 0x2B7;  // 11 bits
constexpr uint32_t kSyncExtensionPs = 0x548;   // 11 bits

// How SBR came to be known (word sbrSignalling of the decoder's stream information).
enum SbrSignalling : uint32_t {
    kSbrNone = 0,
    kSbrExplicit = 1,       // object type 5 or 29 ahead of the core's
    kSbrSyncExtension = 2,  // the sync extension 0x2b7 after the core's configuration
    kSbrImplicit = 3,       // an SBR payload in a fill element of the first access unit
};

// The core coders whose raw data blocks the decoder library sizes (GASpecificConfig).
inline bool IsSizedCore(uint32_t aot) {
    return aot >= kAotMain && aot <= kAotLtp;
}

}  // namespace aacsyntax

#endif  // AACRDR_SYNTAX_SYNTAX_IDS_H
