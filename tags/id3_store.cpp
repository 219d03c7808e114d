// The tag store's operations: the sizes of what the probe found, the release of its records,
// and the rule that merges their texts.
#include "tags/id3_store.h"

#include <initializer_list>

#include "platform/heap.h"

void Id3TagRelease(TagRecord *tag) {
    // The loop variable is a reference to the pointer, so the null is stored in the record itself
    // and no slot keeps a freed address.
    for (uint16_t *&slot : tag->text) {
        AacRdrHeapFree(slot);
        slot = nullptr;
    }
    AacRdrHeapFree(tag->picture);
    tag->picture = nullptr;
}

const TagRecord *Id3LeadingTag(const Id3TagStore *tags) {
    return tags->id3v2;
}

uint32_t Id3LeadingBytes(const Id3TagStore *tags) {
    uint32_t bytes = 0;
    // Id3Probe calls this before `leadingApe` is set, so the sum is then the ID3v2 size alone and
    // gives the offset at which to look for the APE header.
    for (const TagRecord *tag : {tags->id3v2, tags->leadingApe}) {
        if (tag != nullptr) {
            bytes += tag->totalSize;
        }
    }
    return bytes;
}

uint32_t Id3TrailingBytes(const Id3TagStore *tags) {
    // The Lyrics3v2 block has no record, only this size. ProbeLeadingApe checks its tag's end
    // against this sum, so the trailing tags must be probed first.
    uint32_t bytes = tags->lyrics3Size;
    for (const TagRecord *tag : {tags->id3v1, tags->ape}) {
        if (tag != nullptr) {
            bytes += tag->totalSize;
        }
    }
    return bytes;
}

uint32_t Id3TagBytes(const Id3TagStore *tags) {
    return Id3LeadingBytes(tags) + Id3TrailingBytes(tags);
}

void Id3FreeTags(Id3TagStore *tags) {
    for (TagRecord *tag : {tags->id3v1, tags->id3v2, tags->leadingApe, tags->ape}) {
        if (tag != nullptr) {
            // A tag stepped over unread has no `release`, but its record still has to be freed.
            // The slots go first, since their pointers live in the record.
            if (tag->release != nullptr) {
                tag->release(tag);
            }
            AacRdrHeapFree(tag);
        }
    }
}

const TagRecord *Id3MergedSource(const Id3TagStore *tags, int slot, Id3Source *source) {
    const struct {
        const TagRecord *tag;
        Id3Source source;
    } order[] = {
        {Id3LeadingTag(tags), kId3SourceId3v2},
        {tags->leadingApe, kId3SourceApe},
        {tags->ape, kId3SourceApe},
        {tags->id3v1, kId3SourceId3v1},
    };
    // The choice is made per slot: a title can come from ID3v2 and the year from ID3v1 when the
    // earlier tags' year is null or empty.
    for (const auto &o : order) {
        if (o.tag == nullptr) {
            continue;
        }
        // ORing the four length bytes tests for non-zero in either byte order: 0, 1, 0, 0 gives 1.
        const bool has =
            slot < kId3TextSlotCount
                ? o.tag->text[slot] != nullptr && o.tag->text[slot][0] != 0
                : o.tag->picture != nullptr && (o.tag->picture[0] | o.tag->picture[1] |
                                                o.tag->picture[2] | o.tag->picture[3]) != 0;
        if (has) {
            *source = o.source;
            return o.tag;
        }
    }
    *source = kId3SourceNone;
    return nullptr;
}
