// The tags a file may begin with, as the stream search steps over them: ID3v2 tags, and APEv2
// tags that open with their header (as GStreamer's apev2mux writes them), before the stream or
// after an ID3v2 tag. The reader and the frame splitter both step over them by this rule.
#ifndef AACRDR_TAGS_TAG_START_H
#define AACRDR_TAGS_TAG_START_H

#include <cstdint>

enum class TagStart {
    kNone,   // the bytes open no tag
    kFound,  // a tag of *size bytes
    kMore,   // the bytes held are too few to tell
};

// What the `len` bytes at `p` open. `first`: the bytes are the start of the file, where the
// first ID3v2 tag is taken by Id3v2LeadingTagSize's rule; any other ID3v2 tag by Id3v2TagSize's
// stricter one. An APE tag is taken by its header (ApeReadHeader): its size counts the header,
// the items and the footer. kMore when fewer than 10 bytes are held, or fewer than 32 that
// begin as an APE header does.
TagStart TagAtStart(const uint8_t *p, uint32_t len, bool first, uint32_t *size);

// Whether the `len` bytes at `p` open an APE tag with its header.
bool TagIsApeHeader(const uint8_t *p, uint32_t len);

#endif  // AACRDR_TAGS_TAG_START_H
