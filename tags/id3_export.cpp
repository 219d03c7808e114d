// Tag export: copies of the tag text and picture for the host, with their release operations.
#include <cstring>

#include "platform/heap.h"
#include "reader/reader_state.h"
#include "tags/id3_parse_v23.h"

namespace {

// The host record's string fields, in the order of the tag record's text slots.
constexpr uint16_t *Id3Info::*kInfoFields[kId3TextSlotCount] = {
    &Id3Info::title,    &Id3Info::artist,     &Id3Info::album, &Id3Info::year,
    &Id3Info::comment,  &Id3Info::genre,      &Id3Info::track, &Id3Info::length,
    &Id3Info::composer, &Id3Info::origArtist, &Id3Info::url,
};

// The record the exports copy from: the version-3 tag, else the version-2 one (which has no
// text); null when the stream has neither.
const Id3v2Tag *ExportSource(const AacRdr *reader) {
    if (reader->tags.id3v23 != nullptr) {
        return reader->tags.id3v23;
    }
    return reader->tags.id3v22;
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

uint32_t LittleEndian32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

extern "C" AACRDR_API int32_t PopulateId3Info(const AacRdr *handle, Id3Info *info) {
    if (handle == nullptr || info == nullptr) {
        return AACRDR_ERR_FAIL;
    }
    std::memset(info, 0, sizeof *info);
    const Id3v2Tag *source = ExportSource(handle);
    if (source == nullptr) {
        return AACRDR_OK;
    }
    for (int slot = 0; slot < kId3TextSlotCount; ++slot) {
        // The parser leaves every slot terminated inside its block.
        const uint32_t units = Id3WideLength(source->text[slot], UINT32_MAX - 1);
        if (units == 0) {
            continue;  // null or empty: the field stays null
        }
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
    const Id3v2Tag *source = ExportSource(handle);
    if (source == nullptr) {
        return AACRDR_OK;
    }
    if (source->picture != nullptr) {
        // The length prefix counts the whole record and lies inside the parser's block.
        const uint32_t length = LittleEndian32(source->picture);
        if (length != 0) {
            info->picture = static_cast<uint8_t *>(AacRdrHeapAlloc(length));
            if (info->picture != nullptr) {
                std::memcpy(info->picture, source->picture, length);
            }
        }
    }
    info->release = Id3InfoExtnRelease;
    return AACRDR_OK;
}
