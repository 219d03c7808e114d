#include "channel_layout.h"

namespace aacdec {
namespace {

// Output channels per channel_configuration: 1 to 7 are SCE; CPE; SCE CPE; SCE CPE SCE;
// SCE CPE CPE; SCE CPE CPE LFE; SCE CPE CPE CPE LFE. 11 is 6.1 (SCE CPE CPE SCE LFE), 12 is
// 7.1 (SCE CPE CPE CPE LFE), 13 is 22.2, 14 is 7.1 with front height (SCE CPE CPE LFE CPE).
constexpr uint8_t kChannelsOfConfiguration[16] = {0, 1, 2, 3, 4, 5, 6, 8, 0, 0, 0, 7, 8, 24, 8, 0};

}  // namespace

uint32_t ChannelsOfConfiguration(uint32_t channelConfig) {
    return channelConfig < 16 ? kChannelsOfConfiguration[channelConfig] : 0u;
}

}  // namespace aacdec
