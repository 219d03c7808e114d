// Fuzz target: the frame splitter against the reader, on any bytes in any pieces.
//
// Input layout:
//   byte 0   how the bytes arrive: 0 whole; 1 one at a time; 2 seven at a time; 3 1500 at a
//            time; 4 4096 at a time; otherwise pieces of prime sizes in turn, starting at
//            the byte's value
//   byte 1.. the file
//
// The run takes the frames the reader gives in order (a whole-file budget, a host without
// faults), then feeds the file to a splitter the way a host that holds the bytes would. Every
// answer must keep the splitter's promises (it never drops more than is held, never asks for
// more at the end or when AACRDR_SPLIT_MAX_HOLD bytes are held, every skip drops something),
// the feed must end, and the frames must be the reader's, byte for byte. (Tags at the end of
// the file larger than AACRDR_SPLIT_TAIL_BYTES are beyond what the splitter promises to tell
// from stream data: there only the promises are checked.) No block may stay allocated.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "aacrdr.h"
#include "fuzz_check.h"
#include "mem_host.h"
#include "test_heap.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Frames = std::vector<Bytes>;

// The reader's frames; a frame larger than the host's buffer is sized without one, its bytes
// left as zeros. False when the reader does not open the file.
bool ReaderFrames(const Bytes &file, Frames *frames, AacRdrStreamInfo *info) {
    MemHost host(file);
    AacRdr *reader = nullptr;
    if (OpenMem(host, &reader) != AACRDR_OK) {
        return false;
    }
    FUZZ_CHECK(AacRdrGetStreamInfo(reader, info) == AACRDR_OK);
    Bytes buffer(AACRDR_MAX_SAMPLE_SIZE);
    for (uint32_t n = 1; n <= file.size() + 1; ++n) {
        AacRdrSampleReq req{n, 0, buffer.data()};
        int32_t rc = gKoAacRdrReadSample(reader, &req);
        if (rc == AACRDR_ERR_FAIL) {
            req = AacRdrSampleReq{n, 0, nullptr};
            rc = gKoAacRdrReadSample(reader, &req);
            if (rc == AACRDR_OK) {
                frames->push_back(Bytes(req.size, 0));
                continue;
            }
        }
        if (rc != AACRDR_OK) {
            break;
        }
        frames->emplace_back(buffer.begin(), buffer.begin() + req.size);
    }
    gKoAacRdrCloseFile(reader);
    return true;
}

size_t PieceSize(uint8_t mode, size_t round, size_t whole) {
    static const size_t kFixed[] = {0, 1, 7, 1500, 4096};
    static const size_t kPrimes[] = {1, 2, 3, 5, 7, 11, 13, 127, 509, 1499, 4093, 8191, 16381};
    if (mode < 5) {
        return mode == 0 ? whole : kFixed[mode];
    }
    const size_t count = sizeof kPrimes / sizeof kPrimes[0];
    return kPrimes[(mode + round) % count];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t mode = data[0];
    const Bytes file(data + 1, data + size);
    testheap::Reset();

    Frames expected;
    AacRdrStreamInfo readerInfo{};
    const bool opened = ReaderFrames(file, &expected, &readerInfo);
    FUZZ_CHECK(testheap::Live() == 0);
    const bool comparable = !opened || readerInfo.trailingTagBytes <= AACRDR_SPLIT_TAIL_BYTES;

    AacRdrSplitter *s = nullptr;
    FUZZ_CHECK(AacRdrSplitterCreate(&s) == AACRDR_OK);
    Frames frames;
    // The bytes held end where their block ends, so that a read past them is caught, except
    // for the smallest pieces, where copying the held bytes on every piece would cost too much.
    const bool exact = mode == 0 || mode > 2;
    Bytes block;
    size_t start = 0;  // of the held bytes in the block
    size_t given = 0;
    size_t round = 0;
    auto give = [&] {
        const size_t n = std::min(PieceSize(mode, round++, file.size()), file.size() - given);
        if (exact) {
            Bytes next(block.size() - start + n);
            std::copy(block.begin() + long(start), block.end(), next.begin());
            std::copy(file.begin() + long(given), file.begin() + long(given + n),
                      next.end() - long(n));
            block.swap(next);
            start = 0;
        } else {
            block.insert(block.end(), file.begin() + long(given), file.begin() + long(given + n));
        }
        given += n;
    };
    give();
    // Every answer but MORE drops at least one byte, and a MORE is followed by a piece.
    const size_t maxCalls = 2 * file.size() + 8;
    bool ended = false;
    for (size_t calls = 0; calls < maxCalls && !ended; ++calls) {
        const bool final = given == file.size();
        const uint8_t *held = block.data() + start;
        const size_t heldLen = block.size() - start;
        AacRdrSplit split;
        std::memset(&split, 0xA5, sizeof split);
        split.structSize = sizeof split;
        FUZZ_CHECK(AacRdrSplitterNext(s, held, uint32_t(heldLen), final, &split) == AACRDR_OK);
        FUZZ_CHECK(uint64_t(split.skip) + (split.kind == AACRDR_SPLIT_FRAME ? split.size : 0) <=
                   heldLen);
        switch (split.kind) {
            case AACRDR_SPLIT_FRAME:
                FUZZ_CHECK(split.size >= 1);
                frames.emplace_back(held + split.skip, held + split.skip + split.size);
                start += split.skip + split.size;
                break;
            case AACRDR_SPLIT_SKIP:
                FUZZ_CHECK(split.skip >= 1);
                start += split.skip;
                break;
            case AACRDR_SPLIT_MORE:
                FUZZ_CHECK(!final);
                FUZZ_CHECK(heldLen < AACRDR_SPLIT_MAX_HOLD);
                start += split.skip;
                give();
                break;
            case AACRDR_SPLIT_END:
                ended = true;
                break;
            default:
                FUZZ_CHECK(!"a kind the splitter does not document");
        }
        if (!exact && start > 65536) {
            block.erase(block.begin(), block.begin() + long(start));
            start = 0;
        }
        if (frames.size() == 1 && split.kind == AACRDR_SPLIT_FRAME) {
            FUZZ_CHECK((split.flags & AACRDR_SPLIT_NEW_FORMAT) != 0);
            AacRdrStreamDetails details;
            details.structSize = sizeof details;
            FUZZ_CHECK(AacRdrSplitterGetStreamDetails(s, &details) == AACRDR_OK);
            FUZZ_CHECK(details.info.configLen <= sizeof details.info.config);
            FUZZ_CHECK(AacRdrSplitterGetFormat(s) >= AAC_FORMAT_RAW);
        }
    }
    FUZZ_CHECK(ended);
    if (comparable) {
        FUZZ_CHECK(frames.size() == expected.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            FUZZ_CHECK(expected[i].size() > AACRDR_MAX_SAMPLE_SIZE
                           ? frames[i].size() == expected[i].size()
                           : frames[i] == expected[i]);
        }
    }
    AacRdrSplitterDestroy(s);
    FUZZ_CHECK(testheap::Live() == 0);
    return 0;
}
