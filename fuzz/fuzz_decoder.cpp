// Fuzz target: the bundled decoder library's two calls on raw bytes.
//
// Input layout:
//   byte 0   the call sequence, low two bits:
//            0 raw: byte 1 is the configuration length L, then L bytes of AudioSpecificConfig,
//              then access units
//            1 ADIF: an ADIF header, then access units
//            2 ADTS: ADTS frames (the configuration read only)
//            3 the parser alone: bit 2 picks raw or ADIF, then 68 bytes give words 0 to 16 of
//              the stream information block (little-endian), then access units
//   byte 1.. as above
//
// Threat model: the bytes come from a hostile file, and in form 3 the information block is
// anything at all. Neither call may read outside the counts it is given (the configuration is
// handed over in a block of exactly its length, the access units run to the end of the input),
// results must be the documented ones, a sized unit must lie within the count, and walking
// the units one after another must end. Every unit is also walked by the reference walk (the
// plain codeword-by-codeword reading), which must give the same result and the same size as
// the fast loops that production sizing uses (one unit walked beside the next, whose size is
// kept in the scratch state for the next call); the units are walked again, with the state
// the first walk left, from a moved copy and a changed one.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "aacdec.h"
#include "fuzz_check.h"
#include "raw_data_block.h"

namespace {

// Sizes units from `p` to `end` one after another, as the reader does, with `state` as the
// scratch state (it may hold a unit sized ahead by an earlier walk).
void WalkUnitsWith(std::vector<uint8_t> &state, const uint8_t *p, const uint8_t *end,
                   int32_t format, const AacStreamInfo &info) {
    const aacdec::CoreConfig core = aacdec::SizingConfig(info);
    while (p < end) {
        const uint32_t avail = uint32_t(end - p);
        uint32_t count = avail;
        const int32_t rc = AACDEC_Parser(p, format, &info, &count, state.data());
        FUZZ_CHECK(rc >= 0 && rc <= 3);
        uint32_t reference = avail;
        const int32_t referenceRc =
            aacdec::WalkRawDataBlock(p, avail, core, &reference, nullptr, aacdec::Walk::kReference);
        FUZZ_CHECK(referenceRc == rc);
        FUZZ_CHECK(rc != 0 || reference == count);
        if (rc != 0) {
            return;
        }
        FUZZ_CHECK(count >= 1 && count <= avail);
        p += count;
    }
}

// The units walked from a fresh state; then, with the state the walk left (a unit sized ahead
// of where it stopped, maybe), the same bytes again from a copy one byte further on, and the
// copy with its second half's bits inverted: a size kept for bytes that have moved or changed
// must count only where they are the same.
void WalkUnits(const uint8_t *p, const uint8_t *end, int32_t format, const AacStreamInfo &info) {
    std::vector<uint8_t> state(AACDEC_STATE_SIZE, 0);
    WalkUnitsWith(state, p, end, format, info);
    std::vector<uint8_t> copy(size_t(end - p) + 1, 0);
    std::memcpy(copy.data() + 1, p, size_t(end - p));
    WalkUnitsWith(state, copy.data() + 1, copy.data() + copy.size(), format, info);
    for (size_t i = 1 + (copy.size() - 1) / 2; i < copy.size(); ++i) {
        copy[i] = uint8_t(~copy[i]);
    }
    WalkUnitsWith(state, copy.data() + 1, copy.data() + copy.size(), format, info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > 0xFFFF) {
        return 0;
    }
    const uint8_t mode = data[0] & 0x03;
    const uint8_t *rest = data + 1;
    const size_t restLen = size - 1;
    const uint8_t *end = data + size;
    AacStreamInfo info;
    std::memset(&info, 0, sizeof info);

    if (mode == 0) {
        if (restLen < 1) {
            return 0;
        }
        const uint32_t configLen = rest[0];
        const size_t have = restLen - 1 < configLen ? restLen - 1 : configLen;
        // The configuration in a block of its own length: a short file leaves zeros behind
        // the bytes it has, as the reader's zero-filled buffer does.
        std::vector<uint8_t> config(configLen == 0 ? 1 : configLen, 0);
        std::memcpy(config.data(), rest + 1, have);
        const uint8_t *unit = rest + 1 + have;
        const int32_t unitLen = int32_t(restLen) - int32_t(configLen) - 1;
        uint16_t n = uint16_t(configLen);
        const int32_t rc =
            AACDEC_GetSBRFrameInfo(config.data(), &n, &info, AACDEC_FORMAT_RAW, unit, unitLen);
        if (rc == 0 && unitLen > 0) {
            WalkUnits(unit, end, AACDEC_FORMAT_RAW, info);
        }
    } else if (mode == 1 || mode == 2) {
        uint16_t n = uint16_t(restLen);
        const int32_t format = mode == 1 ? AACDEC_FORMAT_ADIF : AACDEC_FORMAT_ADTS;
        const int32_t rc =
            AACDEC_GetSBRFrameInfo(restLen == 0 ? nullptr : rest, &n, &info, format, nullptr, 0);
        if (rc == 0 && mode == 1) {
            // The ADIF header lies within the bytes given. (For ADTS the count comes back as
            // the header's length, which the reader does not use.)
            FUZZ_CHECK(n <= restLen);
            WalkUnits(rest + n, end, AACDEC_FORMAT_ADIF, info);
        }
    } else {
        constexpr size_t kWords = 17;
        if (restLen < kWords * 4) {
            return 0;
        }
        uint32_t *words = reinterpret_cast<uint32_t *>(&info);
        for (size_t i = 0; i < kWords; ++i) {
            const uint8_t *w = rest + 4 * i;
            words[i] =
                uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24;
        }
        const int32_t format = (data[0] & 0x04) != 0 ? AACDEC_FORMAT_ADIF : AACDEC_FORMAT_RAW;
        WalkUnits(rest + kWords * 4, end, format, info);
    }
    return 0;
}
