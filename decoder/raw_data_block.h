// Walking a raw_data_block from its first element to its END element.
#ifndef AACDEC_RAW_DATA_BLOCK_H
#define AACDEC_RAW_DATA_BLOCK_H

#include <cstdint>

#include "aacdec.h"
#include "ics.h"
#include "stream_config.h"

namespace aacdec {

// Results of WalkRawDataBlock.
enum BlockResult : int32_t {
    kBlockOk = 0,
    kBlockTruncated = 1,    // the block runs past the bytes given
    kBlockBroken = 2,       // the bits break the syntax
    kBlockUnsupported = 3,  // the configuration is not one this walker can size
};

// What a walk found besides the size.
struct BlockFacts {
    bool sbrPayload = false;  // a fill element carries an SBR extension payload
    // The first SBR payload's place: the bit of its extension_type and its length in bytes
    // (the fill element's count), and whether the channel element it follows is a single
    // channel element, the first and only one of the block so far.
    uint32_t sbrBit = 0;
    uint32_t sbrBytes = 0;
    bool sbrAfterLoneSce = false;
};

// Walks the raw_data_block that starts at `data` (`bytes` available) through every element to
// END and the byte alignment after it, reading nothing outside the range. Returns kBlockOk
// with *size set to the block's length in bytes; otherwise one of the other BlockResult
// values, leaving *size alone. `facts`, when given, gets what the walk saw up to where it
// ended, whatever the result. `walk` picks the channel streams' walk (ics.h).
int32_t WalkRawDataBlock(const uint8_t *data, uint32_t bytes, const CoreConfig &cfg, uint32_t *size,
                         BlockFacts *facts, Walk walk = Walk::kFast);

// Two raw_data_blocks walked side by side, their runs of codewords taken in one loop: the
// second is where the first is expected to end (`secondAt` bytes after it), walked before
// the first's end is known. Each block's result and size are WalkRawDataBlock's (fast walk)
// for the same bytes; the second's only when secondWalked, which is false when the first did
// not end `secondAt` bytes in and the second was left unfinished.
struct TwoBlocks {
    int32_t firstResult = kBlockBroken;
    uint32_t firstSize = 0;
    int32_t secondResult = kBlockBroken;
    uint32_t secondSize = 0;
    bool secondWalked = false;
};
TwoBlocks WalkTwoBlocks(const uint8_t *first, uint32_t firstBytes, const uint8_t *second,
                        uint32_t secondBytes, const CoreConfig &cfg, uint32_t secondAt);

// The core configuration that sizing a stream's access units needs, from its information block.
CoreConfig SizingConfig(const AacStreamInfo &info);

}  // namespace aacdec

#endif  // AACDEC_RAW_DATA_BLOCK_H
