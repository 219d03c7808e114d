// The ID3v2 frame parser: fills the text and picture slots of a tag record from the frames of a
// tag body of version 2, 3 or 4.
#ifndef AACRDR_TAGS_ID3_PARSE_H
#define AACRDR_TAGS_ID3_PARSE_H

#include <cstdint>

#include "tags/id3_store.h"

// Reads the frames of an ID3v2 tag: `header` is the 10-byte tag header (its version byte picks
// the reading), `body` a heap block of `bodySize` bytes holding the bytes after it, which the
// call takes over: it is rewritten in place (unsynchronisation), becomes the picture block when
// the picture record fits in it (so a large picture is held once), and is freed otherwise.
// `tag` is a zero-filled record. The body size is taken from the header, but never more than
// `bodySize`. What fills which slot:
//
//   slot        version 2   version 3          version 4
//   title       TT2         TIT2               TIT2
//   artist      TP1         TPE1               TPE1
//   album       TAL         TALB               TALB
//   year        TYE         TYER, else TDRC    TYER, else TDRC
//   comment     COM         COMM               COMM
//   genre       TCO         TCON               TCON
//   track       TRK         TRCK               TRCK
//   length      TLE         TLEN               TLEN
//   composer    TCM         TCOM               TCOM
//   origArtist  TOA         TOPE               TOPE
//   url         WXX         WXXX               WXXX
//   picture     PIC         APIC               APIC
//
// One frame walk and one set of frame procedures serve every version; a version-2 frame ID is
// first made the four-letter ID of the later versions. Version 3 keeps the reading it has always
// had: the first string of a frame only; encoding 0 as code page 936 (bytes that are not code
// page 936 as Latin-1) with leading zero and space bytes dropped; encoding 1 as UTF-16 whose
// first two bytes are its byte-order mark; COMM's text after the first zero byte in encoding 0,
// and in UTF-16 after the language code (absent when the data start with a byte-order mark) and
// the description, the text's own mark setting its byte order; WXXX's first string (its
// description, or the URL when the description is empty in encoding 0); the last APIC frame,
// its description in either encoding; compressed, encrypted and other encodings passed over.
// Versions 2 and 4 read every value of a text frame, joined with "; "; encoding 0 as code page
// 936 when its byte pairs all lie in the GB2312 range, else as Latin-1; encoding 1 as UTF-16
// with a byte-order mark per value, and in version 4 encoding 2 (UTF-16 big-endian) and 3
// (UTF-8); COMM's text after its language code and description, one without a description
// preferred; the URL of WXXX; the first front cover (picture type 3), else the first picture.
// A version-4 tag has synchsafe frame sizes, or plain 32-bit sizes when only those add up;
// frames keep their own unsynchronisation, group byte and data length indicator; compressed and
// encrypted frames are passed over. In every version genre references ("(13)", "13") give the
// genre's name, and TDRC gives the year of its timestamp.
// A picture record is at the start of the `picture` block: 4 bytes
// little-endian length (these included), MIME type, zero byte, picture type, picture data.
// Returns AACRDR_OK when the walk came to its end, which includes any malformed frame or body
// (they end the walk early or leave a slot empty; nothing outside the body or a frame is ever
// read); AACRDR_ERR_FAIL when the tag cannot be read (version 3 with an experimental or
// undefined flag bit 0x3F, version 2 compressed, another version), and nothing was stored;
// AACRDR_ERR_NOMEM when an allocation failed: the call stops at once, the slot being filled is
// null and every slot filled before keeps its content.
int32_t Id3ParseV2(const uint8_t *header, uint8_t *body, uint32_t bodySize, TagRecord *tag);

// Returns the number of 16-bit units before the first zero unit of `units`, never more than
// `limit` (reads at most `limit` units); 0 when `units` is null.
uint32_t Id3WideLength(const uint16_t *units, uint32_t limit);

#endif  // AACRDR_TAGS_ID3_PARSE_H
