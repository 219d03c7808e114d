// The tag probe: the tags at the end of the file, a leading ID3v2 tag and an APEv2 tag after it.
#include <cstring>
#include <initializer_list>

#include "platform/heap.h"
#include "platform/host_read.h"
#include "tags/id3_parse.h"
#include "tags/id3_store.h"
#include "tags/tag_picture.h"
#include "tags/tag_trailer.h"

namespace {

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

TagRecord *NewRecord(uint32_t totalSize) {
    auto *tag = static_cast<TagRecord *>(AacRdrHeapAlloc(sizeof(TagRecord)));
    if (tag != nullptr) {
        tag->totalSize = totalSize;
    }
    return tag;
}

// Reads `count` bytes that end `fromEnd` bytes before the end of the file into `dst`.
bool ReadBeforeEnd(void *file, const AacRdrFileOps *ops, int64_t fileSize, uint64_t fromEnd,
                   uint8_t *dst, uint32_t count) {
    const uint64_t back = fromEnd + count;
    if ((fileSize >= 0 && back > uint64_t(fileSize)) || back > uint64_t(INT32_MAX)) {
        return false;
    }
    ops->seek(file, -int32_t(back), 2);
    return AacRdrHostRead(ops, file, dst, count) == count;
}

// Looks for an APE tag whose footer ends `fromEnd` bytes before the end of the file; records
// it and adds its bytes to *fromEnd. Its items are read for their text when the host has them
// and they are no larger than kTagMaxReadBytes. AACRDR_OK or AACRDR_ERR_NOMEM (the record).
int32_t ProbeApe(void *file, const AacRdrFileOps *ops, int64_t fileSize, uint64_t *fromEnd,
                 Id3TagStore *tags) {
    uint8_t bytes[kApeFooterSize];
    ApeFooter footer;
    if (!ReadBeforeEnd(file, ops, fileSize, *fromEnd, bytes, kApeFooterSize) ||
        !ApeReadFooter(bytes, &footer)) {
        return AACRDR_OK;
    }
    const uint64_t total = uint64_t(footer.size) + (footer.hasHeader ? kApeFooterSize : 0);
    if (fileSize >= 0 && *fromEnd + total > uint64_t(fileSize)) {
        return AACRDR_OK;  // larger than the file: not a tag
    }
    if (fileSize < 0 && (total > kTagMaxReadBytes ||
                         (footer.hasHeader &&
                          (!ReadBeforeEnd(file, ops, fileSize, *fromEnd + total - 8, bytes, 8) ||
                           std::memcmp(bytes, "APETAGEX", 8) != 0)))) {
        return AACRDR_OK;  // without the file size: only a tag that can be seen whole
    }
    tags->ape = NewRecord(uint32_t(total));
    if (tags->ape == nullptr) {
        return AACRDR_ERR_NOMEM;
    }
    tags->apeVersion = footer.version;
    const uint32_t itemBytes = footer.size - kApeFooterSize;
    const uint64_t itemsFromEnd = *fromEnd + kApeFooterSize;
    *fromEnd += total;
    if (itemBytes == 0 || itemBytes > kTagMaxReadBytes) {
        return AACRDR_OK;
    }
    auto *items = static_cast<uint8_t *>(AacRdrHeapAlloc(itemBytes));
    if (items == nullptr) {
        return AACRDR_OK;  // no text
    }
    if (!ReadBeforeEnd(file, ops, fileSize, itemsFromEnd, items, itemBytes)) {
        AacRdrHeapFree(items);
        return AACRDR_OK;
    }
    tags->ape->release = Id3TagRelease;
    ApeParseItems(items, itemBytes, footer, tags->ape);  // a failure leaves less text
    return AACRDR_OK;
}

// Looks for a Lyrics3v2 block that ends `fromEnd` bytes before the end of the file (just before
// the ID3v1 tag); records its size and adds it to *fromEnd.
void ProbeLyrics3(void *file, const AacRdrFileOps *ops, int64_t fileSize, uint64_t *fromEnd,
                  Id3TagStore *tags) {
    uint8_t trailer[kLyrics3TrailerSize];
    uint8_t begin[11];
    if (!ReadBeforeEnd(file, ops, fileSize, *fromEnd, trailer, kLyrics3TrailerSize)) {
        return;
    }
    const uint32_t size = Lyrics3v2Size(trailer);
    if (size < kLyrics3TrailerSize + sizeof begin ||
        !ReadBeforeEnd(file, ops, fileSize, *fromEnd + size - sizeof begin, begin, sizeof begin) ||
        !Lyrics3v2Begins(begin)) {
        return;
    }
    tags->lyrics3Size = size;
    *fromEnd += size;
}

// The tags at the end of the file: an ID3v1 tag in the last 128 bytes; before it (or at the
// end) an APE tag, a Lyrics3v2 block (only before an ID3v1 tag), in either order.
int32_t ProbeTrailer(void *file, const AacRdrFileOps *ops, int64_t fileSize, Id3TagStore *tags) {
    uint8_t local[kId3v1Size];
    uint64_t fromEnd = 0;
    ops->seek(file, -int32_t(kId3v1Size), 2);
    if (AacRdrHostRead(ops, file, local, kId3v1Size) == kId3v1Size &&
        std::memcmp(local, "TAG", 3) == 0) {
        tags->id3v1 = NewRecord(kId3v1Size);
        if (tags->id3v1 == nullptr) {
            return AACRDR_ERR_NOMEM;
        }
        tags->id3v1->release = Id3TagRelease;
        Id3v1Parse(local, tags->id3v1);  // a failure leaves less text
        fromEnd = kId3v1Size;
    }
    for (int round = 0; round < 2; ++round) {
        const uint64_t before = fromEnd;
        if (tags->ape == nullptr) {
            const int32_t rc = ProbeApe(file, ops, fileSize, &fromEnd, tags);
            if (rc != AACRDR_OK) {
                return rc;
            }
        }
        if (tags->id3v1 != nullptr && tags->lyrics3Size == 0) {
            ProbeLyrics3(file, ops, fileSize, &fromEnd, tags);
        }
        if (fromEnd == before) {
            break;
        }
    }
    return AACRDR_OK;
}

// Looks for the ID3v2 tag at the start of the file. AACRDR_OK, AACRDR_ERR_NOMEM (the record) or
// AACRDR_ERR_READ (a body shorter than declared).
int32_t ProbeId3v2(void *file, const AacRdrFileOps *ops, int64_t fileSize, Id3TagStore *tags) {
    uint8_t local[kId3v2HeaderSize];
    ops->seek(file, 0, 0);
    Id3v2Header header;
    if (AacRdrHostRead(ops, file, local, kId3v2HeaderSize) != kId3v2HeaderSize ||
        !Id3v2ReadHeader(local, &header)) {
        return AACRDR_OK;  // no tag this reader knows: the bytes are taken as stream data
    }
    TagRecord *tag = NewRecord(header.totalSize);
    if (tag == nullptr) {
        return AACRDR_ERR_NOMEM;
    }
    tags->id3v2 = tag;
    tags->id3v2Version = header.version;

    // A declared size beyond the end of the file is refused before its body is allocated.
    if (!TagBytesPresent(file, ops, fileSize, header.totalSize)) {
        return AACRDR_ERR_READ;
    }
    // Size bytes that are not synchsafe, or a body beyond the bound: stepped over unread.
    const uint32_t bodySize = header.bodySize;
    auto *body = header.synchsafe && bodySize <= kTagMaxReadBytes
                     ? static_cast<uint8_t *>(AacRdrHeapAlloc(bodySize))
                     : nullptr;
    if (body == nullptr) {
        ops->seek(file, int32_t(header.totalSize), 0);  // skipped: the tag keeps no text
        return AACRDR_OK;
    }
    ops->seek(file, int32_t(kId3v2HeaderSize), 0);
    if (AacRdrHostRead(ops, file, body, bodySize) != bodySize) {
        AacRdrHeapFree(body);
        return AACRDR_ERR_READ;
    }
    if (header.totalSize != kId3v2HeaderSize + bodySize) {
        ops->seek(file, int32_t(header.totalSize), 0);  // past the footer
    }
    tag->release = Id3TagRelease;
    Id3ParseV2(local, body, bodySize, tag);  // takes the body; a tag it cannot read keeps no text
    return AACRDR_OK;
}

// Looks for an APEv2 tag that opens with its header at offset `at` (the end of the ID3v2 tag,
// or 0): taken by its header, as the stream search steps over it (tags/tag_start.h), when it
// ends before the trailing tags. AACRDR_OK, or AACRDR_ERR_NOMEM (the record).
int32_t ProbeLeadingApe(void *file, const AacRdrFileOps *ops, int64_t fileSize, uint32_t at,
                        Id3TagStore *tags) {
    uint8_t bytes[kApeHeaderSize];
    ApeFooter header;
    ops->seek(file, int32_t(at), 0);
    if (AacRdrHostRead(ops, file, bytes, kApeHeaderSize) != kApeHeaderSize ||
        !ApeReadHeader(bytes, &header)) {
        ops->seek(file, int32_t(at), 0);
        return AACRDR_OK;
    }
    const uint64_t end = uint64_t(at) + kApeHeaderSize + header.size;
    if ((fileSize >= 0 && end + Id3TrailingBytes(tags) > uint64_t(fileSize)) ||
        end > uint64_t(INT32_MAX)) {
        ops->seek(file, int32_t(at), 0);
        return AACRDR_OK;  // larger than the file: not a tag
    }
    tags->leadingApe = NewRecord(uint32_t(end - at));
    if (tags->leadingApe == nullptr) {
        return AACRDR_ERR_NOMEM;
    }
    const uint32_t itemBytes = header.size - kApeFooterSize;
    auto *items = itemBytes != 0 && itemBytes <= kTagMaxReadBytes
                      ? static_cast<uint8_t *>(AacRdrHeapAlloc(itemBytes))
                      : nullptr;
    if (items != nullptr && AacRdrHostRead(ops, file, items, itemBytes) == itemBytes) {
        tags->leadingApe->release = Id3TagRelease;
        ApeParseItems(items, itemBytes, header, tags->leadingApe);  // a failure leaves less text
    } else {
        AacRdrHeapFree(items);  // no text
    }
    ops->seek(file, int32_t(end), 0);
    return AACRDR_OK;
}

}  // namespace

int32_t Id3Probe(void *file, const AacRdrFileOps *ops, int64_t fileSize, Id3TagStore *tags) {
    int32_t rc = ProbeTrailer(file, ops, fileSize, tags);
    if (rc == AACRDR_OK) {
        rc = ProbeId3v2(file, ops, fileSize, tags);
    }
    if (rc == AACRDR_OK) {
        rc = ProbeLeadingApe(file, ops, fileSize, Id3LeadingBytes(tags), tags);
    }
    return rc;
}
