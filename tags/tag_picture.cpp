// The picture record of a tag.
#include "tags/tag_picture.h"

#include <cstddef>
#include <cstring>

#include "platform/heap.h"

int32_t TagBuildPicture(TagRecord *tag, uint8_t *body, uint32_t capacity, const PictureSpan &span) {
    if (!span.valid) {
        AacRdrHeapFree(body);
        return AACRDR_OK;
    }
    const uint64_t total = uint64_t(span.mimeLength) + span.dataLength + 6;
    const uint32_t mimeLength = span.mimeLength;
    const uint32_t dataAt = mimeLength + 6;
    uint8_t *record = body;
    if (total > capacity) {
        record = static_cast<uint8_t *>(AacRdrHeapAlloc(std::size_t(total)));
        if (record == nullptr) {
            AacRdrHeapFree(body);
            return AACRDR_ERR_NOMEM;
        }
    }
    // In the body block, the parts only move towards its start, except the data when the
    // MIME type grew (a version-2 format): moved first then, so that neither part overwrites
    // the other before it is moved.
    const bool dataFirst = record == body && span.data < record + dataAt;
    if (dataFirst) {
        std::memmove(record + dataAt, span.data, span.dataLength);
    }
    const uint8_t *mime =
        span.mime != nullptr ? span.mime : reinterpret_cast<const uint8_t *>(span.mimeText);
    std::memmove(record + 4, mime, mimeLength);
    record[4 + mimeLength] = 0;
    record[5 + mimeLength] = span.type;
    if (!dataFirst) {
        std::memmove(record + dataAt, span.data, span.dataLength);
    }
    for (int i = 0; i < 4; ++i) {
        record[i] = uint8_t(total >> (8 * i));
    }
    if (record != body) {
        AacRdrHeapFree(body);
    }
    tag->picture = record;
    return AACRDR_OK;
}

const char *TagImageMime(const uint8_t *data, uint32_t count) {
    struct Signature {
        const char *bytes;
        uint32_t at, length;
        const char *mime;
    };
    static constexpr Signature kSignatures[] = {
        {"\xFF\xD8\xFF", 0, 3, "image/jpeg"}, {"\x89PNG\r\n\x1A\n", 0, 8, "image/png"},
        {"GIF8", 0, 4, "image/gif"},          {"BM", 0, 2, "image/bmp"},
        {"WEBP", 8, 4, "image/webp"},
    };
    for (const Signature &s : kSignatures) {
        if (count >= s.at + s.length && std::memcmp(data + s.at, s.bytes, s.length) == 0) {
            return s.mime;
        }
    }
    return "application/octet-stream";
}
