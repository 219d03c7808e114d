// The frame parser of ID3v2.3 tags: fills the text and picture slots of a tag record from the
// frames of the tag body.
#ifndef AACRDR_TAGS_ID3_PARSE_V23_H
#define AACRDR_TAGS_ID3_PARSE_V23_H

#include <cstdint>

#include "tags/id3_store.h"

// Reads the frames of an ID3v2.3 tag: `header` is the 10-byte tag header, `body` the
// `bodySize` bytes after it (rewritten in place when the tag is unsynchronised; no pointer into
// it is kept) and `tag` a zero-filled record. The body size is taken from the header, but never
// more than `bodySize`. Frames TIT2, TPE1, TALB, TYER, COMM, TCON, TRCK, TLEN, TCOM, TOPE and
// WXXX fill the text slots (encoding 0 converted from code page 936, encoding 1 UTF-16 with a
// byte-order mark), APIC fills `picture` with an Id3PictureBlob; every other frame, and every
// frame compressed, encrypted or in another encoding, is passed over.
// Returns AACRDR_OK when the walk came to its end, which includes any malformed frame or body
// (they end the walk early or leave a slot empty; nothing outside the body or a frame is ever
// read); AACRDR_ERR_FAIL when the header flags have an experimental or undefined bit (0x3F)
// set, and nothing was stored; AACRDR_ERR_NOMEM when an allocation failed: the call stops at
// once, the slot being filled is null (or, for a failed conversion, holds the frame's bytes
// unconverted) and every slot filled before keeps its content.
int32_t Id3ParseV23(const uint8_t *header, uint8_t *body, uint32_t bodySize, Id3v2Tag *tag);

// Returns the number of 16-bit units before the first zero unit of `units`, never more than
// `limit` (reads at most `limit` units); 0 when `units` is null.
uint32_t Id3WideLength(const uint16_t *units, uint32_t limit);

// Converts the code page 936 string at `source` to UTF-16 into `slot` (`slotUnits` units):
// `count` + 1 bytes, but never past the zero byte that ends `source`, which is converted with
// the rest. The slot always ends up holding a zero-terminated string inside its `slotUnits`
// units (cut short only when it would not fit, which cannot happen when `slotUnits` > `count`
// + 1). Returns twice the number of units written (a byte count).
uint32_t Id3NarrowToWide(uint16_t *slot, uint32_t slotUnits, const uint8_t *source, uint32_t count);

#endif  // AACRDR_TAGS_ID3_PARSE_V23_H
