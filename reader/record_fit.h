// The rule of the growable records a host hands in: structSize first, set by the host, and
// only the members that fit in it written.
#ifndef AACRDR_READER_RECORD_FIT_H
#define AACRDR_READER_RECORD_FIT_H

#include <cstdint>
#include <cstring>

// Copies the members of `full` that fit in out->structSize into *out, leaving structSize as the
// host set it (at least 4: the caller checks).
template <typename Record>
void AacRdrCopyFitting(const Record &full, Record *out) {
    const uint32_t fits = out->structSize < sizeof full ? out->structSize : uint32_t(sizeof full);
    std::memcpy(reinterpret_cast<uint8_t *>(out) + sizeof(uint32_t),
                reinterpret_cast<const uint8_t *>(&full) + sizeof(uint32_t),
                fits - sizeof(uint32_t));
}

#endif  // AACRDR_READER_RECORD_FIT_H
