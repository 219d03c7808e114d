// The tag probe and the tag store: a trailing ID3v1 tag and a leading ID3v2 tag.
#include <cstring>
#include <initializer_list>

#include "platform/heap.h"
#include "platform/host_read.h"
#include "tags/id3_parse_v23.h"
#include "tags/id3_store.h"

namespace {

constexpr uint8_t kId3v24FooterFlag = 0x10;
constexpr uint32_t kId3v24FooterSize = 10;

// Whether the file holds `size` more bytes from the current position (the header's end),
// found without allocating for them: from the file size when the host could tell it,
// otherwise by reading through them, which leaves the file after them.
bool TagBytesPresent(void *file, const AacRdrFileOps *ops, int64_t fileSize, uint32_t totalSize) {
    if (fileSize >= 0) {
        return int64_t(totalSize) <= fileSize;
    }
    uint8_t scratch[512];
    uint32_t remaining = totalSize - kId3v2HeaderSize;
    while (remaining > 0) {
        const uint32_t want = remaining < sizeof scratch ? remaining : uint32_t(sizeof scratch);
        const uint32_t n = ops->read(scratch, 1, want, file);
        if (n == 0 || n > want) {
            return false;
        }
        remaining -= n;
    }
    return true;
}

// Size of an ID3v2 body: four bytes of 7 bits each, read whole as the header gives them.
uint32_t Id3v2BodySize(const uint8_t *header) {
    return ((uint32_t(header[6]) * 128 + header[7]) * 128 + header[8]) * 128 + header[9];
}

}  // namespace

void Id3TagRelease(Id3v2Tag *tag) {
    for (uint16_t *&slot : tag->text) {
        AacRdrHeapFree(slot);
        slot = nullptr;
    }
    AacRdrHeapFree(tag->picture);
    tag->picture = nullptr;
}

int32_t Id3Probe(void *file, const AacRdrFileOps *ops, int64_t fileSize, Id3TagStore *tags) {
    uint8_t local[kId3v1Size];

    ops->seek(file, -int32_t(kId3v1Size), 2);
    if (AacRdrHostRead(ops, file, local, kId3v1Size) == kId3v1Size &&
        std::memcmp(local, "TAG", 3) == 0) {
        tags->id3v1 = static_cast<uint32_t *>(AacRdrHeapAlloc(sizeof(uint32_t)));
        if (tags->id3v1 == nullptr) {
            return AACRDR_ERR_NOMEM;
        }
        *tags->id3v1 = kId3v1Size;
    }

    ops->seek(file, 0, 0);
    if (AacRdrHostRead(ops, file, local, kId3v2HeaderSize) != kId3v2HeaderSize ||
        std::memcmp(local, "ID3", 3) != 0) {
        return AACRDR_OK;
    }
    const uint32_t bodySize = Id3v2BodySize(local);
    const uint8_t version = local[3];
    if (version < 2 || version > 4) {
        return AACRDR_OK;  // not a tag this reader knows: the bytes are taken as stream data
    }

    uint32_t totalSize = bodySize + kId3v2HeaderSize;
    uint32_t *totalSizeField = nullptr;
    if (version == 4) {
        tags->id3v24 = static_cast<Id3v24Tag *>(AacRdrHeapAlloc(sizeof(Id3v24Tag)));
        if (tags->id3v24 == nullptr) {
            return AACRDR_ERR_NOMEM;
        }
        if (local[5] & kId3v24FooterFlag) {
            totalSize += kId3v24FooterSize;  // the stream starts after the footer
        }
        totalSizeField = &tags->id3v24->totalSize;
    } else {
        auto *tag = static_cast<Id3v2Tag *>(AacRdrHeapAlloc(sizeof(Id3v2Tag)));
        if (tag == nullptr) {
            return AACRDR_ERR_NOMEM;
        }
        (version == 2 ? tags->id3v22 : tags->id3v23) = tag;
        totalSizeField = &tag->totalSize;
    }
    *totalSizeField = totalSize;

    // A declared size beyond the end of the file is refused before its body is allocated.
    if (!TagBytesPresent(file, ops, fileSize, totalSize)) {
        return AACRDR_ERR_READ;
    }
    if (version != 3) {
        // Nothing of versions 2 and 4 is read: pass over the tag.
        ops->seek(file, int32_t(totalSize), 0);
        return AACRDR_OK;
    }

    Id3v2Tag *tag = tags->id3v23;
    auto *body = static_cast<uint8_t *>(AacRdrHeapAlloc(bodySize));
    if (body == nullptr) {
        ops->seek(file, int32_t(totalSize), 0);  // skipped: the tag keeps no text
        return AACRDR_OK;
    }
    ops->seek(file, int32_t(kId3v2HeaderSize), 0);
    if (AacRdrHostRead(ops, file, body, bodySize) != bodySize) {
        AacRdrHeapFree(body);
        return AACRDR_ERR_READ;
    }
    tag->release = Id3TagRelease;
    Id3ParseV23(local, body, bodySize, tag);  // a tag the parser cannot read keeps no text
    AacRdrHeapFree(body);
    return AACRDR_OK;
}

uint32_t Id3TagBytes(const Id3TagStore *tags) {
    uint32_t bytes = tags->id3v1 != nullptr ? *tags->id3v1 : 0;
    if (tags->id3v22 != nullptr) {
        bytes += tags->id3v22->totalSize;
    }
    if (tags->id3v23 != nullptr) {
        bytes += tags->id3v23->totalSize;
    }
    if (tags->id3v24 != nullptr) {
        bytes += tags->id3v24->totalSize;
    }
    return bytes;
}

uint32_t Id3LeadingBytes(const Id3TagStore *tags) {
    if (tags->id3v22 != nullptr) {
        return tags->id3v22->totalSize;
    }
    if (tags->id3v23 != nullptr) {
        return tags->id3v23->totalSize;
    }
    if (tags->id3v24 != nullptr) {
        return tags->id3v24->totalSize;
    }
    return 0;
}

void Id3FreeTags(Id3TagStore *tags) {
    AacRdrHeapFree(tags->id3v1);
    for (Id3v2Tag *tag : {tags->id3v22, tags->id3v23}) {
        if (tag != nullptr) {
            if (tag->release != nullptr) {
                tag->release(tag);
            }
            AacRdrHeapFree(tag);
        }
    }
    AacRdrHeapFree(tags->id3v24);
}
