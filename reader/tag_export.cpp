// Tag export: copies of the merged tag text and picture for the host, with their release
// operations, and the summary of the tags found.
#include <cstring>

#include "platform/heap.h"
#include "reader/reader_state.h"
#include "tags/id3_parse.h"
#include "tags/tag_picture.h"

namespace {

// The host record's string fields, in the order of the tag record's text slots.
constexpr uint16_t *Id3Info::*kInfoFields[kId3TextSlotCount] = {
    &Id3Info::title,    &Id3Info::artist,     &Id3Info::album, &Id3Info::year,
    &Id3Info::comment,  &Id3Info::genre,      &Id3Info::track, &Id3Info::length,
    &Id3Info::composer, &Id3Info::origArtist, &Id3Info::url,
};

// Whether the stream has any tag the exports can copy from.
bool HasTextSource(const Id3TagStore *tags) {
    return Id3LeadingTag(tags) != nullptr || tags->leadingApe != nullptr || tags->ape != nullptr ||
           tags->id3v1 != nullptr;
}

// Frees every string copy the record holds and nulls the fields; `release` stays set, so a
// second call frees nothing.
void Id3InfoRelease(Id3Info *info) {
    for (uint16_t *Id3Info::*field : kInfoFields) {
        AacRdrHeapFree(info->*field);
        info->*field = nullptr;
    }
}

// Frees the picture copy and nulls `picture`; `reserved` and `release` stay.
void Id3InfoExtnRelease(Id3InfoExtn *info) {
    AacRdrHeapFree(info->picture);
    info->picture = nullptr;
}

}  // namespace

extern "C" AACRDR_API int32_t PopulateId3Info(const AacRdr *handle, Id3Info *info) {
    if (handle == nullptr || info == nullptr) {
        return AACRDR_ERR_FAIL;
    }
    std::memset(info, 0, sizeof *info);
    if (!HasTextSource(&handle->tags)) {
        return AACRDR_OK;
    }
    for (int slot = 0; slot < kId3TextSlotCount; ++slot) {
        Id3Source from;
        const TagRecord *source = Id3MergedSource(&handle->tags, slot, &from);
        if (source == nullptr) {
            continue;  // no tag has it: the field stays null
        }
        // The parsers leave every slot terminated inside its block.
        const uint32_t units = Id3WideLength(source->text[slot], UINT32_MAX - 1);
        const std::size_t bytes = (std::size_t(units) + 1) * sizeof(uint16_t);
        auto *copy = static_cast<uint16_t *>(AacRdrHeapAlloc(bytes));
        if (copy != nullptr) {
            std::memcpy(copy, source->text[slot], bytes);
        }
        info->*kInfoFields[slot] = copy;  // a failed copy leaves the field null
    }
    info->release = Id3InfoRelease;
    return AACRDR_OK;
}

extern "C" AACRDR_API int32_t PopulateId3InfoExtn(const AacRdr *handle, Id3InfoExtn *info) {
    if (handle == nullptr || info == nullptr) {
        return AACRDR_ERR_FAIL;
    }
    std::memset(info, 0, sizeof *info);
    if (!HasTextSource(&handle->tags)) {
        return AACRDR_OK;
    }
    Id3Source from;
    const TagRecord *source = Id3MergedSource(&handle->tags, kId3TextSlotCount, &from);
    if (source != nullptr) {
        // The length prefix counts the whole record and lies inside the parser's block.
        const uint32_t length = TagPictureLength(source->picture);
        info->picture = static_cast<uint8_t *>(AacRdrHeapAlloc(length));
        if (info->picture != nullptr) {
            std::memcpy(info->picture, source->picture, length);
        }
    }
    info->release = Id3InfoExtnRelease;
    return AACRDR_OK;
}

extern "C" AACRDR_API int32_t AacRdrGetTagSummary(const AacRdr *handle, AacRdrTagSummary *summary) {
    if (handle == nullptr || summary == nullptr) {
        return AACRDR_ERR_FAIL;
    }
    const Id3TagStore &tags = handle->tags;
    std::memset(summary, 0, sizeof *summary);
    const TagRecord *leading = Id3LeadingTag(&tags);
    if (leading != nullptr) {
        summary->id3v2Version = tags.id3v2Version;
        summary->id3v2Bytes = leading->totalSize;
    }
    // An APE tag at the start (always APEv2) and one at the end count together.
    if (tags.leadingApe != nullptr) {
        summary->apeVersion = 2000;
        summary->apeBytes = tags.leadingApe->totalSize;
    }
    if (tags.ape != nullptr) {
        summary->apeVersion = summary->apeVersion != 0 ? summary->apeVersion : tags.apeVersion;
        summary->apeBytes += tags.ape->totalSize;
    }
    summary->lyrics3Bytes = tags.lyrics3Size;
    summary->id3v1Bytes = tags.id3v1 != nullptr ? tags.id3v1->totalSize : 0;
    for (int slot = 0; slot <= kId3TextSlotCount; ++slot) {
        Id3Source from;
        Id3MergedSource(&tags, slot, &from);
        if (slot < kId3TextSlotCount) {
            summary->textSource[slot] = uint8_t(from);
        } else {
            summary->pictureSource = uint8_t(from);
        }
    }
    return AACRDR_OK;
}
