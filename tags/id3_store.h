// The tag store: what the open found of a trailing ID3v1 tag and a leading ID3v2 tag, and the
// probe that finds them.
#ifndef AACRDR_TAGS_ID3_STORE_H
#define AACRDR_TAGS_ID3_STORE_H

#include <cstdint>

#include "aacrdr.h"

// The eleven text slots of an ID3v2 tag record, in record order, with the frame each comes from.
enum Id3TextSlot {
    kId3Title = 0,   // TIT2
    kId3Artist,      // TPE1
    kId3Album,       // TALB
    kId3Year,        // TYER
    kId3Comment,     // COMM
    kId3Genre,       // TCON
    kId3Track,       // TRCK
    kId3Length,      // TLEN
    kId3Composer,    // TCOM
    kId3OrigArtist,  // TOPE
    kId3Url,         // WXXX
    kId3TextSlotCount
};

// Record of a leading ID3v2 tag of version 2 or 3. Only a version-3 record gets text: each
// text slot is null or a heap block holding a zero-terminated UTF-16 string in host byte order;
// `picture` is null or a heap block holding an Id3PictureBlob (length-prefixed picture record).
struct Id3v2Tag {
    uint16_t *text[kId3TextSlotCount];
    uint8_t *picture;
    // Frees every slot that is set and nulls them; leaves `release` and `totalSize`. Set just
    // before the body is handed to the frame parser; null until then.
    void (*release)(Id3v2Tag *tag);
    uint32_t totalSize;  // header (10) + body (+ footer): bytes before the stream starts
};

// Record of a version-4 tag: only its size is kept.
struct Id3v24Tag {
    uint32_t totalSize;
};

// Owning pointers, all null when nothing was found. At most one of the ID3v2 entries is set.
struct Id3TagStore {
    uint32_t *id3v1;  // holds 128 when the file ends in an ID3v1 tag
    Id3v2Tag *id3v22;
    Id3v2Tag *id3v23;
    Id3v24Tag *id3v24;
};

constexpr uint32_t kId3v1Size = 128;
constexpr uint32_t kId3v2HeaderSize = 10;

// Looks for a trailing ID3v1 tag and a leading ID3v2 tag and records them in `tags` (all null
// on entry). `fileSize` is the file's size when the host could tell it, -1 otherwise; a
// declared tag larger than the file is refused before anything is allocated for its body.
// Returns AACRDR_OK (the file then stands after any leading ID3v2 tag), AACRDR_ERR_NOMEM when a
// record cannot be allocated, AACRDR_ERR_READ when the tag's body is shorter than declared.
int32_t Id3Probe(void *file, const AacRdrFileOps *ops, int64_t fileSize, Id3TagStore *tags);

// All tag bytes in the file: ID3v1 plus the leading tag's totalSize.
uint32_t Id3TagBytes(const Id3TagStore *tags);
// Offset of the first byte after the leading ID3v2 tag, 0 without one.
uint32_t Id3LeadingBytes(const Id3TagStore *tags);
// Frees everything the store points to (does not reset the entries).
void Id3FreeTags(Id3TagStore *tags);

// The release operation of an Id3v2Tag record.
void Id3TagRelease(Id3v2Tag *tag);

#endif  // AACRDR_TAGS_ID3_STORE_H
