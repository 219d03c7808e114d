// Fuzz target: the tag parsers on one tag: ID3v2 (versions 2, 3 and 4), ID3v1 and APE items.
//
// Input layout:
//   byte 0     the k-th allocation of the call fails; 0: none
//   bytes 1-3  which parser: "ID3" the ID3v2 parsers, "TAG" the ID3v1 fields, "APE" the APE
//              items; anything else: the input is passed over
//   ID3v2:     bytes 1-10 the 10-byte tag header as stored in a file ("ID3", version,
//              revision, flags, four size bytes); the parsers read the version, the flags and
//              the declared size from it; bytes 11.. the tag body, handed over in a heap block
//              of exactly its size
//   ID3v1:     bytes 1.. the 128-byte tag (zero-padded or cut to 128)
//   APE:       byte 4 the APE version (bit 0: 1000, else 2000), bytes 5-6 the item count
//              (little-endian); bytes 7.. the items, in a heap block of exactly their size
//   Whatever the parser, bytes 1.. are also asked whether they open a tag at the start of a
//   file (ID3v2, or an APE tag by its header), as the stream search asks, in a block of exactly
//   their size, both as the file's first tag (byte 0 odd) and as a later one.
//
// Threat model: the tag comes from a hostile file: any flags, a declared size that disagrees
// with the body, frames and items whose sizes run past the bytes, broken encodings, an
// unsynchronised body that ends in the middle of a pair. A parser must read nothing outside
// what it is handed, give only its documented results, leave every text slot zero-terminated
// inside its block and every picture built as its record says, and the record's release must
// free all.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_check.h"
#include "platform/heap.h"
#include "tags/id3_parse.h"
#include "tags/tag_start.h"
#include "tags/tag_trailer.h"
#include "test_heap.h"

namespace {

// A heap block of exactly `size` bytes holding them (null for none), as the probe hands over.
uint8_t *HeapCopy(const uint8_t *data, size_t size) {
    auto *block = static_cast<uint8_t *>(AacRdrHeapAlloc(size));
    if (block != nullptr) {
        std::memcpy(block, data, size);
    }
    return block;
}

void CheckRecord(TagRecord &tag) {
    for (const uint16_t *slot : tag.text) {
        if (slot != nullptr) {
            size_t n = 0;
            while (slot[n] != 0) {
                ++n;  // ends inside the block, or the walk is caught reading past it
            }
            FUZZ_CHECK(Id3WideLength(slot, UINT32_MAX) == n);
        }
    }
    if (tag.picture != nullptr) {
        const uint8_t *p = tag.picture;
        const uint32_t length =
            uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        // A built record: prefix, MIME type and its zero, type byte, data, inside the block.
        FUZZ_CHECK(length >= 6);
        const void *zero = std::memchr(p + 4, 0, length - 5);
        FUZZ_CHECK(zero != nullptr);
        unsigned sum = 0;
        for (uint32_t i = 0; i < length; ++i) {
            sum += p[i];
        }
        (void)sum;
    }
    tag.release(&tag);
    for (const uint16_t *slot : tag.text) {
        FUZZ_CHECK(slot == nullptr);
    }
    FUZZ_CHECK(tag.picture == nullptr && testheap::Live() == 0);
}

// The tag-at-the-start rule on the bytes after byte 0: a tag found is at least its header.
void CheckTagStart(const uint8_t *data, size_t size) {
    const uint32_t len = uint32_t(size - 1);
    uint8_t *bytes = HeapCopy(data + 1, len);
    uint32_t tagSize = 0;
    const TagStart start = TagAtStart(bytes, len, (data[0] & 1) != 0, &tagSize);
    FUZZ_CHECK(start != TagStart::kMore || len < kApeHeaderSize);
    if (start == TagStart::kFound) {
        FUZZ_CHECK(tagSize >= kId3v2HeaderSize);
        FUZZ_CHECK(!TagIsApeHeader(bytes, len) || tagSize >= kApeHeaderSize + kApeFooterSize);
    }
    AacRdrHeapFree(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) {
        return 0;
    }
    testheap::Reset();
    CheckTagStart(data, size);
    TagRecord tag{};
    tag.release = Id3TagRelease;
    testheap::Reset();
    int32_t rc = AACRDR_OK;
    bool failAllowed = false;
    if (std::memcmp(data + 1, "ID3", 3) == 0) {
        if (size < 1 + kId3v2HeaderSize) {
            return 0;
        }
        uint8_t header[kId3v2HeaderSize];
        std::memcpy(header, data + 1, sizeof header);
        const size_t bodySize = size - 1 - kId3v2HeaderSize;
        uint8_t *body = HeapCopy(data + 1 + kId3v2HeaderSize, bodySize);
        testheap::FailAt(data[0]);
        rc = Id3ParseV2(header, body, uint32_t(bodySize), &tag);
        const uint8_t version = header[3];
        failAllowed = version < 2 || version > 4 || (version == 3 && (header[5] & 0x3F) != 0) ||
                      (version == 2 && (header[5] & 0x40) != 0);
    } else if (std::memcmp(data + 1, "TAG", 3) == 0) {
        uint8_t bytes[kId3v1Size] = {};
        std::memcpy(bytes, data + 1, size - 1 < kId3v1Size ? size - 1 : kId3v1Size);
        testheap::FailAt(data[0]);
        rc = Id3v1Parse(bytes, &tag);
    } else if (std::memcmp(data + 1, "APE", 3) == 0) {
        if (size < 7) {
            return 0;
        }
        ApeFooter footer{};
        footer.version = (data[4] & 1) ? 1000 : 2000;
        footer.itemCount = uint32_t(data[5]) | uint32_t(data[6]) << 8;
        const size_t count = size - 7;
        uint8_t *items = HeapCopy(data + 7, count);
        testheap::FailAt(data[0]);
        rc = ApeParseItems(items, uint32_t(count), footer, &tag);
    } else {
        return 0;
    }
    FUZZ_CHECK(FuzzOneOf(rc, {AACRDR_OK, AACRDR_ERR_FAIL, AACRDR_ERR_NOMEM}));
    if (rc == AACRDR_ERR_NOMEM) {
        FUZZ_CHECK(data[0] != 0);
    }
    if (rc == AACRDR_ERR_FAIL) {
        FUZZ_CHECK(failAllowed);
        for (const uint16_t *slot : tag.text) {
            FUZZ_CHECK(slot == nullptr);
        }
        FUZZ_CHECK(tag.picture == nullptr);
    }
    CheckRecord(tag);
    return 0;
}
