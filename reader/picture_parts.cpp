// A helper for hosts: the picture record split into its parts.
#include <cstdio>
#include <cstring>

#include "aacrdr.h"
#include "platform/ascii.h"
#include "reader/record_fit.h"
#include "tags/tag_picture.h"

namespace {

// The MIME type a host can use for the stored one (`n` bytes), into `out` (`cap` bytes);
// empty when there is none to give.
void NormaliseMime(const char *stored, std::size_t n, char *out, std::size_t cap) {
    out[0] = '\0';
    char lower[64];
    if (n == 0 || n >= sizeof lower) {
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        lower[i] = char(AacRdrAsciiLower(uint8_t(stored[i])));
    }
    lower[n] = '\0';
    if (std::strcmp(lower, "-->") == 0) {
        return;  // a link, not a picture
    }
    const bool bare = std::memchr(lower, '/', n) == nullptr;
    const char *format = bare ? lower : lower + 6;
    if (!bare && std::strncmp(lower, "image/", 6) != 0) {
        std::snprintf(out, cap, "%s", lower);  // another kind of type: as it is
        return;
    }
    if (std::strcmp(format, "jpg") == 0) {
        format = "jpeg";
    }
    if (format[0] == '\0') {
        return;  // "image/" alone
    }
    const int written = std::snprintf(out, cap, "image/%s", format);
    if (written < 0 || std::size_t(written) >= cap) {
        out[0] = '\0';
    }
}

}  // namespace

extern "C" AACRDR_API int32_t AacRdrParsePicture(const uint8_t *record, AacRdrPicture *picture) {
    if (record == nullptr || picture == nullptr || picture->structSize < sizeof(uint32_t)) {
        return AACRDR_ERR_FAIL;
    }
    const uint32_t length = TagPictureLength(record);
    if (length < 6) {  // the length, a zero byte ending the MIME type, the picture type
        return AACRDR_ERR_FAIL;
    }
    const uint8_t *mime = record + 4;
    const uint8_t *end = record + length;
    const auto *zero = static_cast<const uint8_t *>(std::memchr(mime, 0, std::size_t(end - mime)));
    if (zero == nullptr || zero + 1 >= end) {
        return AACRDR_ERR_FAIL;  // no picture type after the MIME type
    }
    AacRdrPicture full;
    std::memset(&full, 0, sizeof full);
    full.pictureType = zero[1];
    full.data = zero + 2;
    full.dataSize = uint32_t(end - full.data);
    full.mimeAsStored = reinterpret_cast<const char *>(mime);
    NormaliseMime(full.mimeAsStored, std::size_t(zero - mime), full.mimeType, sizeof full.mimeType);
    AacRdrCopyFitting(full, picture);
    return AACRDR_OK;
}
