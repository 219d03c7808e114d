// Channel counts of channel_configuration values.
#ifndef AACDEC_CHANNEL_LAYOUT_H
#define AACDEC_CHANNEL_LAYOUT_H

#include <cstdint>

namespace aacdec {

// Output channels of channel_configuration 1..7 and 11..14; 0 for 0 (a program config element
// gives the layout) and for the reserved values 8..10 and 15.
uint32_t ChannelsOfConfiguration(uint32_t channelConfig);

}  // namespace aacdec

#endif  // AACDEC_CHANNEL_LAYOUT_H
