// Fuzz target: the ID3v2.3 frame parser on one tag.
//
// Input layout:
//   byte 0     the k-th allocation of the call fails; 0: none
//   bytes 1-10 the 10-byte tag header as stored in a file ("ID3", version, revision, flags,
//              four size bytes); the parser reads the flags and the declared size from it
//   bytes 11.. the tag body, handed over in a block of exactly its size
//
// Threat model: the tag comes from a hostile file: any flags, a declared size that disagrees
// with the body, frames whose sizes run past the body, broken encodings, an unsynchronised body
// that ends in the middle of a pair. The parser must read nothing outside the body and the
// frames, give only its documented results, leave every text slot zero-terminated inside its
// block and every picture built as its record says, and the record's release must free all.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_check.h"
#include "tags/id3_parse.h"
#include "test_heap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 + kId3v2HeaderSize) {
        return 0;
    }
    uint8_t header[kId3v2HeaderSize];
    std::memcpy(header, data + 1, sizeof header);
    const size_t bodySize = size - 1 - kId3v2HeaderSize;
    // new[] of the exact size (at least one byte, so an empty body still has an address).
    std::unique_ptr<uint8_t[]> body(new uint8_t[bodySize == 0 ? 1 : bodySize]);
    std::memcpy(body.get(), data + 1 + kId3v2HeaderSize, bodySize);

    Id3v2Tag tag{};
    tag.release = Id3TagRelease;
    testheap::Reset();
    testheap::FailAt(data[0]);
    const int32_t rc = Id3ParseV23(header, body.get(), uint32_t(bodySize), &tag);
    FUZZ_CHECK(FuzzOneOf(rc, {AACRDR_OK, AACRDR_ERR_FAIL, AACRDR_ERR_NOMEM}));
    if (rc == AACRDR_ERR_NOMEM) {
        FUZZ_CHECK(data[0] != 0);
    }
    if (rc == AACRDR_ERR_FAIL) {
        FUZZ_CHECK((header[5] & 0x3F) != 0);
        for (const uint16_t *slot : tag.text) {
            FUZZ_CHECK(slot == nullptr);
        }
        FUZZ_CHECK(tag.picture == nullptr);
    }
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
        // 0: allocated but not built. Otherwise prefix, MIME type and its zero, type byte.
        if (length != 0) {
            FUZZ_CHECK(length >= 6);
            const void *zero = std::memchr(p + 4, 0, length - 5);
            FUZZ_CHECK(zero != nullptr);
            unsigned sum = 0;
            for (uint32_t i = 0; i < length; ++i) {
                sum += p[i];
            }
            (void)sum;
        }
    }
    tag.release(&tag);
    for (const uint16_t *slot : tag.text) {
        FUZZ_CHECK(slot == nullptr);
    }
    FUZZ_CHECK(tag.picture == nullptr && testheap::Live() == 0);
    return 0;
}
