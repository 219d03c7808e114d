// What the configuration readers learn about a stream, and what the access-unit walker needs.
#ifndef AACDEC_STREAM_CONFIG_H
#define AACDEC_STREAM_CONFIG_H

#include <cstdint>

namespace aacdec {

// Audio object types this library deals with by number.
enum AudioObjectType : uint32_t {
    kAotMain = 1,
    kAotLc = 2,
    kAotSsr = 3,
    kAotLtp = 4,
    kAotSbr = 5,
    kAotPs = 29,
    kAotEscape = 31,
};

// How SBR came to be known (AacStreamInfo word sbrSignalling).
enum SbrSignalling : uint32_t {
    kSbrNone = 0,
    kSbrExplicit = 1,       // object type 5 or 29 ahead of the core's
    kSbrSyncExtension = 2,  // backward-compatible sync extension 0x2b7 after the core's config
    kSbrImplicit = 3,       // an SBR payload in a fill element of the first access unit
};

// The core coder's parameters, all the raw_data_block walker needs.
struct CoreConfig {
    uint32_t objectType = 0;   // 1 Main, 2 LC, 3 SSR, 4 LTP
    uint32_t tableIndex = 0;   // sampling_frequency_index whose band tables apply, 0..12
    uint32_t frameLength = 0;  // 1024 or 960 spectral lines per long window
};

// A stream's decoder configuration as read from an ADIF header or an AudioSpecificConfig.
struct AudioConfig {
    CoreConfig core;
    uint32_t samplingIndex = 0;  // as coded; 15 when the rate was given explicitly
    uint32_t sampleRate = 0;     // the core's rate in Hz
    uint32_t channelConfig = 0;
    uint32_t channels = 0;
    uint32_t pcePresent = 0;  // the layout comes from a program_config_element
    uint32_t coreCoderDelay = 0;
    uint32_t extensionFlag = 0;
    uint32_t bitrate = 0;  // ADIF only
    uint32_t sbrPresent = 0;
    uint32_t psPresent = 0;
    uint32_t sbrSignalling = kSbrNone;
    uint32_t extensionSampleRate = 0;  // SBR output rate in Hz when signalled, else 0
};

// The table index for sampling_frequency_index 0..12, or for an explicit rate in Hz.
uint32_t TableIndexForRate(uint32_t rateHz);

}  // namespace aacdec

#endif  // AACDEC_STREAM_CONFIG_H
