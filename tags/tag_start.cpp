// The tags a file may begin with.
#include "tags/tag_start.h"

#include <cstring>

#include "tags/id3v2_header.h"
#include "tags/tag_trailer.h"

namespace {

constexpr char kApeSignature[] = "APETAGEX";
constexpr uint32_t kApeSignatureSize = 8;

}  // namespace

// The length is tested first, so ApeReadHeader never reads past the bytes held.
bool TagIsApeHeader(const uint8_t *p, uint32_t len) {
    ApeFooter header;
    return len >= kApeHeaderSize && ApeReadHeader(p, &header);
}

TagStart TagAtStart(const uint8_t *p, uint32_t len, bool first, uint32_t *size) {
    if (len < kId3v2HeaderSize) {
        return TagStart::kMore;
    }
    // `*size` is written here when the rule chosen by `first` accepts the bytes; a refused header
    // leaves it untouched.
    if (first ? Id3v2LeadingTagSize(p, size) : Id3v2TagSize(p, size)) {
        return TagStart::kFound;
    }
    // At least 10 bytes are held here, so the 8 signature bytes can be compared before the whole
    // APE header has arrived.
    if (std::memcmp(p, kApeSignature, kApeSignatureSize) != 0) {
        return TagStart::kNone;
    }
    if (len < kApeHeaderSize) {
        return TagStart::kMore;
    }
    ApeFooter header;
    if (!ApeReadHeader(p, &header)) {
        return TagStart::kNone;
    }
    *size = header.size + kApeHeaderSize;  // ApeReadFooter keeps the sum below 2^32
    return TagStart::kFound;
}
