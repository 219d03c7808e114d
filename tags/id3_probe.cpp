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
bool TagBytesPresent(const AacHost *host, int64_t fileSize, uint32_t totalSize) {
    if (fileSize >= 0) {
        return int64_t(totalSize) <= fileSize;
    }
    uint8_t scratch[512];
    uint32_t remaining = totalSize - kId3v2HeaderSize;
    while (remaining > 0) {
        const uint32_t want = remaining < sizeof scratch ? remaining : uint32_t(sizeof scratch);
        const uint32_t n = AacHostRead(host, scratch, want);
        if (n != want) {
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

// What a look at the end of the file found.
enum class Look {
    kRead,        // the bytes were read
    kAbsent,      // the file is too short to hold them
    kSeekFailed,  // the host failed a seek within the file
    kReadFailed,  // the host delivered less than the file holds there
};

int32_t Failure(Look look) {
    return look == Look::kSeekFailed ? AACRDR_ERR_SEEK : AACRDR_ERR_READ;
}

// Reads `count` bytes that end `fromEnd` bytes before the end of the file into `dst`. Without
// the file's size, a seek back from the end that fails is taken for a file too short (the
// seek to the end itself has worked).
Look ReadBeforeEnd(const AacHost *host, int64_t fileSize, uint64_t fromEnd, uint8_t *dst,
                   uint32_t count) {
    const uint64_t back = fromEnd + count;
    if ((fileSize >= 0 && back > uint64_t(fileSize)) || back > uint64_t(INT32_MAX)) {
        return Look::kAbsent;
    }
    if (!AacHostSeek(host, -int64_t(back), 2)) {
        return fileSize >= 0 && !host->partial ? Look::kSeekFailed : Look::kAbsent;
    }
    if (AacHostRead(host, dst, count) != count) {
        return fileSize >= 0 && !host->partial ? Look::kReadFailed : Look::kAbsent;
    }
    return Look::kRead;
}

// Looks for an APE tag whose footer ends `fromEnd` bytes before the end of the file; records
// it and adds its bytes to *fromEnd. Its items are read for their text when the host has them
// and they are no larger than kTagMaxReadBytes. AACRDR_OK, AACRDR_ERR_NOMEM (the record) or
// the failure of a seek or read.
int32_t ProbeApe(const AacHost *host, int64_t fileSize, uint64_t *fromEnd, Id3TagStore *tags) {
    uint8_t bytes[kApeFooterSize];
    ApeFooter footer;
    const Look look = ReadBeforeEnd(host, fileSize, *fromEnd, bytes, kApeFooterSize);
    if (look == Look::kSeekFailed || look == Look::kReadFailed) {
        return Failure(look);
    }
    if (look != Look::kRead || !ApeReadFooter(bytes, &footer)) {
        return AACRDR_OK;
    }
    const uint64_t total = uint64_t(footer.size) + (footer.hasHeader ? kApeFooterSize : 0);
    if (fileSize >= 0 && *fromEnd + total > uint64_t(fileSize)) {
        return AACRDR_OK;  // larger than the file: not a tag
    }
    if (fileSize < 0 && (total > kTagMaxReadBytes ||
                         (footer.hasHeader && (ReadBeforeEnd(host, fileSize, *fromEnd + total - 8,
                                                             bytes, 8) != Look::kRead ||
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
    const Look itemsLook = ReadBeforeEnd(host, fileSize, itemsFromEnd, items, itemBytes);
    if (itemsLook != Look::kRead) {
        AacRdrHeapFree(items);
        return itemsLook == Look::kAbsent ? AACRDR_OK : Failure(itemsLook);
    }
    tags->ape->release = Id3TagRelease;
    ApeParseItems(items, itemBytes, footer, tags->ape);  // a failure leaves less text
    return AACRDR_OK;
}

// Looks for a Lyrics3v2 block that ends `fromEnd` bytes before the end of the file (just before
// the ID3v1 tag); records its size and adds it to *fromEnd. AACRDR_OK or the failure of a
// seek or read.
int32_t ProbeLyrics3(const AacHost *host, int64_t fileSize, uint64_t *fromEnd, Id3TagStore *tags) {
    uint8_t trailer[kLyrics3TrailerSize];
    uint8_t begin[11];
    Look look = ReadBeforeEnd(host, fileSize, *fromEnd, trailer, kLyrics3TrailerSize);
    if (look != Look::kRead) {
        return look == Look::kAbsent ? AACRDR_OK : Failure(look);
    }
    const uint32_t size = Lyrics3v2Size(trailer);
    if (size < kLyrics3TrailerSize + sizeof begin) {
        return AACRDR_OK;
    }
    look = ReadBeforeEnd(host, fileSize, *fromEnd + size - sizeof begin, begin, sizeof begin);
    if (look != Look::kRead || !Lyrics3v2Begins(begin)) {
        return look == Look::kRead || look == Look::kAbsent ? AACRDR_OK : Failure(look);
    }
    tags->lyrics3Size = size;
    *fromEnd += size;
    return AACRDR_OK;
}

}  // namespace

int32_t Id3ProbeTrailer(const AacHost *host, int64_t fileSize, Id3TagStore *tags) {
    uint8_t local[kId3v1Size];
    uint64_t fromEnd = 0;
    const Look look = ReadBeforeEnd(host, fileSize, 0, local, kId3v1Size);
    if (look == Look::kSeekFailed || look == Look::kReadFailed) {
        return Failure(look);
    }
    if (look == Look::kRead && std::memcmp(local, "TAG", 3) == 0) {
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
            const int32_t rc = ProbeApe(host, fileSize, &fromEnd, tags);
            if (rc != AACRDR_OK) {
                return rc;
            }
        }
        if (tags->id3v1 != nullptr && tags->lyrics3Size == 0) {
            const int32_t rc = ProbeLyrics3(host, fileSize, &fromEnd, tags);
            if (rc != AACRDR_OK) {
                return rc;
            }
        }
        if (fromEnd == before) {
            break;
        }
    }
    return AACRDR_OK;
}

namespace {

// Looks for the ID3v2 tag at the start of the file. Id3Probe's results.
int32_t ProbeId3v2(const AacHost *host, int64_t fileSize, Id3TagStore *tags) {
    uint8_t local[kId3v2HeaderSize];
    if (!AacHostSeek(host, 0, 0)) {
        return AACRDR_ERR_SEEK;
    }
    const uint32_t got = AacHostRead(host, local, kId3v2HeaderSize);
    if (got != kId3v2HeaderSize && got < fileSize) {
        return AACRDR_ERR_READ;  // the file holds more than the host gave
    }
    Id3v2Header header;
    if (got != kId3v2HeaderSize || !Id3v2ReadHeader(local, &header)) {
        return AACRDR_OK;  // no tag this reader knows: the bytes are taken as stream data
    }
    TagRecord *tag = NewRecord(header.totalSize);
    if (tag == nullptr) {
        return AACRDR_ERR_NOMEM;
    }
    tags->id3v2 = tag;
    tags->id3v2Version = header.version;

    // A declared size beyond the end of the file is refused before its body is allocated.
    if (!TagBytesPresent(host, fileSize, header.totalSize)) {
        return AACRDR_ERR_TAG_PAST_END;
    }
    // Size bytes that are not synchsafe, or a body beyond the bound: stepped over unread.
    const uint32_t bodySize = header.bodySize;
    auto *body = header.synchsafe && bodySize <= kTagMaxReadBytes
                     ? static_cast<uint8_t *>(AacRdrHeapAlloc(bodySize))
                     : nullptr;
    if (body == nullptr) {
        // Skipped: the tag keeps no text.
        return AacHostSeek(host, header.totalSize, 0) ? AACRDR_OK : AACRDR_ERR_SEEK;
    }
    if (!AacHostSeek(host, kId3v2HeaderSize, 0)) {
        AacRdrHeapFree(body);
        return AACRDR_ERR_SEEK;
    }
    if (AacHostRead(host, body, bodySize) != bodySize) {
        // The file held the tag (or the host could not tell its size): a short body is the
        // host's failure, or the file's end when the size is unknown.
        AacRdrHeapFree(body);
        return fileSize >= 0 ? AACRDR_ERR_READ : AACRDR_ERR_TAG_PAST_END;
    }
    tag->release = Id3TagRelease;
    Id3ParseV2(local, body, bodySize, tag);  // takes the body; a tag it cannot read keeps no text
    if (header.totalSize != kId3v2HeaderSize + bodySize &&
        !AacHostSeek(host, header.totalSize, 0)) {
        return AACRDR_ERR_SEEK;  // past the footer
    }
    return AACRDR_OK;
}

// Looks for an APEv2 tag that opens with its header at offset `at` (the end of the ID3v2 tag,
// or 0): taken by its header, as the stream search steps over it (tags/tag_start.h), when it
// ends before the trailing tags. Id3Probe's results.
int32_t ProbeLeadingApe(const AacHost *host, int64_t fileSize, uint32_t at, Id3TagStore *tags) {
    uint8_t bytes[kApeHeaderSize];
    ApeFooter header;
    if (!AacHostSeek(host, at, 0)) {
        return AACRDR_ERR_SEEK;
    }
    const uint32_t got = AacHostRead(host, bytes, kApeHeaderSize);
    if (got != kApeHeaderSize && int64_t(at) + got < fileSize) {
        return AACRDR_ERR_READ;  // the file holds more than the host gave
    }
    const bool tag = got == kApeHeaderSize && ApeReadHeader(bytes, &header);
    const uint64_t end = tag ? uint64_t(at) + kApeHeaderSize + header.size : 0;
    if (!tag || (fileSize >= 0 && end + Id3TrailingBytes(tags) > uint64_t(fileSize))) {
        // No tag, or one larger than the file: the stream search judges the bytes.
        return AacHostSeek(host, at, 0) ? AACRDR_OK : AACRDR_ERR_SEEK;
    }
    tags->leadingApe = NewRecord(uint32_t(end - at));
    if (tags->leadingApe == nullptr) {
        return AACRDR_ERR_NOMEM;
    }
    const uint32_t itemBytes = header.size - kApeFooterSize;
    auto *items = itemBytes != 0 && itemBytes <= kTagMaxReadBytes
                      ? static_cast<uint8_t *>(AacRdrHeapAlloc(itemBytes))
                      : nullptr;
    if (items != nullptr) {
        if (AacHostRead(host, items, itemBytes) != itemBytes) {
            AacRdrHeapFree(items);
            // The host's failure, or the file's end when its size is unknown (no text then).
            return fileSize >= 0 ? AACRDR_ERR_READ : AACRDR_OK;
        }
        tags->leadingApe->release = Id3TagRelease;
        ApeParseItems(items, itemBytes, header, tags->leadingApe);  // a failure leaves less text
    }
    // A failed seek without the file size: the tag runs past the end (the stream search finds
    // no stream after it).
    return AacHostSeek(host, int64_t(end), 0) || fileSize < 0 ? AACRDR_OK : AACRDR_ERR_SEEK;
}

}  // namespace

int32_t Id3Probe(const AacHost *host, int64_t fileSize, Id3TagStore *tags) {
    int32_t rc = Id3ProbeTrailer(host, fileSize, tags);
    if (rc == AACRDR_OK) {
        rc = ProbeId3v2(host, fileSize, tags);
    }
    if (rc == AACRDR_OK) {
        rc = ProbeLeadingApe(host, fileSize, Id3LeadingBytes(tags), tags);
    }
    return rc;
}
