// The tag store: what the open found of the tags at the start of the file (an ID3v2 tag, an
// APEv2 tag) and at its end (APEv2 or APEv1, Lyrics3v2, ID3v1), the probe that finds them
// (tags/id3_probe.cpp), and the operations on what it found, with the rule that merges their
// texts (tags/id3_store.cpp).
#ifndef AACRDR_TAGS_ID3_STORE_H
#define AACRDR_TAGS_ID3_STORE_H

#include <cstdint>

#include "aacrdr.h"
#include "platform/host_read.h"
#include "tags/id3v2_header.h"

// The eleven text slots of a tag record, in record order.
enum Id3TextSlot {
    kId3Title = 0,
    kId3Artist,
    kId3Album,
    kId3Year,
    kId3Comment,
    kId3Genre,
    kId3Track,
    kId3Length,
    kId3Composer,
    kId3OrigArtist,
    kId3Url,
    kId3TextSlotCount
};

// Record of one tag, whatever its kind (ID3v2 of any version, APE, ID3v1): each text slot is
// null or a heap block holding a zero-terminated UTF-16 string in host byte order; `picture`
// is null or a heap block holding the length-prefixed picture record at its start.
struct TagRecord {
    uint16_t *text[kId3TextSlotCount];
    uint8_t *picture;
    // Frees every slot that is set and nulls them; leaves `release` and `totalSize`. Set just
    // before the tag is handed to its parser; null until then.
    void (*release)(TagRecord *tag);
    uint32_t totalSize;  // the bytes the tag takes in the file (ID3v2: header, body, footer)
};

// Owning pointers, all null when nothing was found.
struct Id3TagStore {
    TagRecord *id3v1;       // the file ends in an ID3v1 tag (totalSize 128)
    TagRecord *id3v2;       // the file begins with an ID3v2 tag of version `id3v2Version`
    uint32_t id3v2Version;  // 2, 3 or 4 when `id3v2` is set
    TagRecord *leadingApe;  // an APEv2 tag (version 2000) with its header at the start of the
                            // file, or just after the ID3v2 tag
    TagRecord *ape;         // an APE tag at the end, or just before the ID3v1 tag
    uint32_t apeVersion;    // 1000 (APEv1) or 2000 (APEv2) when `ape` is set
    uint32_t lyrics3Size;   // bytes of a Lyrics3v2 block before the ID3v1 tag, 0 without one
};

constexpr uint32_t kId3v1Size = 128;
// The most memory a tag's body (ID3v2) or items (APE) may take to be read for its text; a tag
// that declares more is stepped over without text.
constexpr uint32_t kTagMaxReadBytes = 16u << 20;

// Looks for the trailing tags, a leading ID3v2 tag and an APEv2 tag after it (or at the start
// of a file without one), and records them in `tags` (all null on entry). The APEv2 tag is
// taken by its header, as the stream search steps over it (tags/tag_start.h), when it ends
// before the trailing tags (whatever it declares when the file size is unknown); its items are
// read for their text when they are no larger than kTagMaxReadBytes. `fileSize` is the file's size
// when the host could tell it, -1 otherwise; a declared tag larger than the file is refused before
// anything is allocated for its body. An ID3v2 tag whose size bytes are not synchsafe, or whose
// body is larger than kTagMaxReadBytes, is stepped over by its declared size and gives no text.
// Returns AACRDR_OK (the file then stands after the leading tags), AACRDR_ERR_NOMEM when a record
// cannot be allocated, AACRDR_ERR_TAG_PAST_END when the ID3v2 tag declares more bytes than the file
// holds, AACRDR_ERR_READ when the host delivers less of a body the file holds, AACRDR_ERR_SEEK when
// a seek fails.
int32_t Id3Probe(const AacHost *host, int64_t fileSize, Id3TagStore *tags);

// The trailing half of Id3Probe: an ID3v1 tag in the last 128 bytes; before it (or at the end)
// an APE tag and a Lyrics3v2 block (only before an ID3v1 tag), in either order. The same
// results; leaves the file position anywhere.
int32_t Id3ProbeTrailer(const AacHost *host, int64_t fileSize, Id3TagStore *tags);

// All tag bytes in the file: the leading tags plus the trailing tags.
uint32_t Id3TagBytes(const Id3TagStore *tags);
// Offset of the first byte after the leading tags (the ID3v2 tag and the APEv2 tag after it),
// 0 without them.
uint32_t Id3LeadingBytes(const Id3TagStore *tags);
// Bytes of the tags at the end of the file: ID3v1, Lyrics3v2 and APE.
uint32_t Id3TrailingBytes(const Id3TagStore *tags);
// The leading ID3v2 record, whatever its version; null without one.
const TagRecord *Id3LeadingTag(const Id3TagStore *tags);
// Frees everything the store points to (does not reset the entries).
void Id3FreeTags(Id3TagStore *tags);

// The release operation of a tag record.
void Id3TagRelease(TagRecord *tag);

// Where a merged text or picture comes from.
enum Id3Source { kId3SourceNone = 0, kId3SourceId3v2, kId3SourceApe, kId3SourceId3v1 };

// The record that gives text slot `slot` (kId3TextSlotCount: the picture): the first of the
// ID3v2 tag, the APE tag at the start, the APE tag at the end and the ID3v1 tag (no picture)
// whose slot holds a non-empty string
// (a picture record of non-zero length). Null when none does; *source says which it was.
const TagRecord *Id3MergedSource(const Id3TagStore *tags, int slot, Id3Source *source);

#endif  // AACRDR_TAGS_ID3_STORE_H
