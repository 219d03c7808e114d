// The picture record of a tag: where its parts lie in a tag's bytes, and the record built from
// them.
#ifndef AACRDR_TAGS_TAG_PICTURE_H
#define AACRDR_TAGS_TAG_PICTURE_H

#include <cstdint>

#include "tags/id3_store.h"

// The picture type of a front cover (ID3v2's APIC/PIC type 3; APE's "Cover Art (Front)").
constexpr uint8_t kFrontCover = 3;

// The parts of the picture record, as found in a tag; built once the whole tag is read, in the
// tag's block itself when it fits there.
struct PictureSpan {
    bool valid;
    const uint8_t *mime;  // into the tag's bytes, or a constant; null: mimeText
    uint32_t mimeLength;
    uint8_t type;
    const uint8_t *data;  // into the tag's bytes
    uint32_t dataLength;
    char mimeText[16];  // a version-2 image format given as a MIME type
};

// Builds the picture record of `span` and hands it to `tag`: in the block `body` itself
// (`capacity` bytes, the block that holds the parts) when it fits there, so that a large
// picture is held once, else in a block of its own. `body` is freed when it does not become the
// picture; a null `body` is allowed when the span is not valid. Returns AACRDR_OK, or
// AACRDR_ERR_NOMEM when the picture's own block cannot be had (no picture then).
int32_t TagBuildPicture(TagRecord *tag, uint8_t *body, uint32_t capacity, const PictureSpan &span);

// The length a picture record's prefix gives: its 4 bytes little-endian.
inline uint32_t TagPictureLength(const uint8_t *record) {
    return uint32_t(record[0]) | uint32_t(record[1]) << 8 | uint32_t(record[2]) << 16 |
           uint32_t(record[3]) << 24;
}

// The MIME type of an image from its first bytes: image/jpeg, image/png, image/gif, image/bmp,
// image/webp; application/octet-stream for anything else.
const char *TagImageMime(const uint8_t *data, uint32_t count);

#endif  // AACRDR_TAGS_TAG_PICTURE_H
