// The AudioSpecificConfig: the one reader of it, for the decoder library, the stream reader
// and the exports that hand its facts to hosts.
#ifndef AACRDR_SYNTAX_AUDIO_CONFIG_H
#define AACRDR_SYNTAX_AUDIO_CONFIG_H

#include <cstdint>

#include "syntax/program_config.h"
#include "syntax/syntax_ids.h"

namespace aacsyntax {

struct AudioSpecificConfig {
    uint32_t objectType = 0;     // the core coder's audio object type (after an SBR/PS type)
    uint32_t samplingIndex = 0;  // as coded; 15 when the rate is given explicitly
    uint32_t sampleRate = 0;     // the core's rate in Hz; 0 for a reserved index
    uint32_t explicitRate = 0;   // the 24-bit rate after index 15, else 0
    uint32_t channelConfig = 0;
    uint32_t channels = 0;  // of the channel configuration or the program config element
                            // (before parametric stereo makes mono stereo)
    // GASpecificConfig (object types 1 to 4 only).
    uint32_t frameLength = 0;  // 1024 or 960
    uint32_t dependsOnCoreCoder = 0;
    uint32_t coreCoderDelay = 0;
    uint32_t extensionFlag = 0;
    bool pcePresent = false;  // channel configuration 0: `pce` gives the layout
    ProgramConfig pce;
    uint32_t pceBitStart = 0;  // where the program config element begins
    // SBR and PS.
    uint32_t sbrPresent = 0;
    uint32_t psPresent = 0;
    bool psSignalled = false;  // the configuration says either way (object type 29, or the PS
                               // sync extension with its flag)
    uint32_t sbrSignalling = kSbrNone;
    uint32_t extensionSampleRate = 0;  // SBR's output rate in Hz when signalled, else 0
};

enum ConfigResult : int32_t {
    kConfigOk = 0,
    kConfigBroken = 1,    // the bytes end before the configuration does, or a field holds a
                          // reserved value
    kConfigNotSized = 2,  // the core is not Main, LC, SSR or LTP: its GASpecificConfig and
                          // whatever follows are not read
};

// Reads the AudioSpecificConfig in `bytes` bytes at `data`: the object type and sampling
// frequency (with their escapes), the channel configuration, explicit SBR/PS (object types 5
// and 29), the GASpecificConfig with its program_config_element when the channel
// configuration is 0, and the backward-compatible SBR/PS sync extensions after it.
// kConfigOk with *out filled; kConfigNotSized with *out filled up to the core's object type
// and the channel configuration; kConfigBroken, *out unspecified.
int32_t ReadAudioSpecificConfig(const uint8_t *data, uint32_t bytes, AudioSpecificConfig *out);

// The sampling rate in Hz of sampling_frequency_index 0..12; 0 for the reserved and escape
// values.
uint32_t SamplingRateOfIndex(uint32_t samplingIndex);

}  // namespace aacsyntax

#endif  // AACRDR_SYNTAX_AUDIO_CONFIG_H
