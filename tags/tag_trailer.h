// The tags at the end of a file (and an APE tag at its start): the fields of an ID3v1 tag, the
// items of an APE tag, and the shapes of an APE header and footer and a Lyrics3v2 block.
#ifndef AACRDR_TAGS_TAG_TRAILER_H
#define AACRDR_TAGS_TAG_TRAILER_H

#include <cstdint>

#include "tags/id3_store.h"

constexpr uint32_t kApeFooterSize = 32;  // the header has the same size
constexpr uint32_t kApeHeaderSize = kApeFooterSize;
constexpr uint32_t kLyrics3TrailerSize = 15;  // six size digits and "LYRICS200"

// Fills the text slots of `tag` (zero-filled) from the 128 bytes of an ID3v1 or ID3v1.1 tag:
// title, artist, album (30 bytes each), year (4), comment (30, or 28 when byte 125 is zero and
// byte 126 is not: then byte 126 is the track number), genre index (byte 127) as the genre's
// name. Each field ends at its first zero byte and loses its trailing spaces; its bytes are
// read as code page 936 when every byte pair lies in the GB2312 range, else as Latin-1.
// Returns AACRDR_OK, or AACRDR_ERR_NOMEM when a slot cannot be had (it is null; the call
// stops there).
int32_t Id3v1Parse(const uint8_t *bytes, TagRecord *tag);

// An APE tag footer: "APETAGEX", version, size (items and footer), item count, flags.
struct ApeFooter {
    uint32_t version;
    uint32_t size;
    uint32_t itemCount;
    bool hasHeader;
};
// Reads the 32 bytes at `bytes` as an APE footer: false when they are not one (signature, a
// size smaller than the footer, a version other than 1000 or 2000).
bool ApeReadFooter(const uint8_t *bytes, ApeFooter *footer);

// Reads the 32 bytes at `bytes` as the header that opens an APEv2 tag: "APETAGEX", version
// 2000, the flag that marks the header; then *header holds what a footer holds (its `size`
// counts the items and the footer, not the header). False when they are not one.
bool ApeReadHeader(const uint8_t *bytes, ApeFooter *header);

// Size of the Lyrics3v2 block whose last 15 bytes are at `trailer` (six decimal digits, then
// "LYRICS200"), the 15 bytes included; 0 when they are not such a trailer.
uint32_t Lyrics3v2Size(const uint8_t *trailer);
// Whether `start` begins a Lyrics3v2 block ("LYRICSBEGIN").
bool Lyrics3v2Begins(const uint8_t *start);

// Fills the slots of `tag` (zero-filled) from the `count` item bytes of an APE tag at
// `items`, a heap block the call takes over (it may become the picture block). Items, matched
// without regard to case: Title, Artist, Album, Year, Comment, Genre, Track, Composer and
// Original Artist give text (UTF-8, values separated by zero bytes joined with "; "; a binary
// or external item is passed over); "Cover Art (Front)", a file name, a zero byte and the
// image, gives the picture, with its MIME type from the image's signature and picture type 3.
// APEv1 items are all text. Reads nothing outside the `count` bytes. Returns AACRDR_OK or
// AACRDR_ERR_NOMEM (a slot or the picture's block; the call stops there).
int32_t ApeParseItems(uint8_t *items, uint32_t count, const ApeFooter &footer, TagRecord *tag);

#endif  // AACRDR_TAGS_TAG_TRAILER_H
