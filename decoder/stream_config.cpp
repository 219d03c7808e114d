#include "stream_config.h"

#include "band_tables.h"

namespace aacdec {

uint32_t TableIndexForRate(uint32_t rateHz) {
    uint32_t index = 0;
    while (index < 11 && rateHz < kSamplingIndexMinRate[index]) {
        ++index;
    }
    return index;
}

}  // namespace aacdec
