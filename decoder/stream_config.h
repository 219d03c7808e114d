// What the configuration readers learn about a stream, and what the access-unit walker needs.
#ifndef AACDEC_STREAM_CONFIG_H
#define AACDEC_STREAM_CONFIG_H

#include <cstdint>

#include "syntax/program_config.h"
#include "syntax/syntax_ids.h"

namespace aacdec {

// The syntax room's names this library uses as its own.
using aacsyntax::AudioObjectType;
using aacsyntax::ElementId;
using aacsyntax::kAotEscape;
using aacsyntax::kAotLc;
using aacsyntax::kAotLtp;
using aacsyntax::kAotMain;
using aacsyntax::kAotPs;
using aacsyntax::kAotSbr;
using aacsyntax::kAotSsr;
using aacsyntax::kIdCce;
using aacsyntax::kIdCpe;
using aacsyntax::kIdDse;
using aacsyntax::kIdEnd;
using aacsyntax::kIdFil;
using aacsyntax::kIdLfe;
using aacsyntax::kIdPce;
using aacsyntax::kIdSce;
using aacsyntax::kSbrExplicit;
using aacsyntax::kSbrImplicit;
using aacsyntax::kSbrNone;
using aacsyntax::kSbrSyncExtension;
using aacsyntax::ProgramConfig;
using aacsyntax::ReadProgramConfig;
using aacsyntax::SbrSignalling;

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
    bool psSignalled = false;  // the configuration says whether PS is there, either way
    uint32_t sbrSignalling = kSbrNone;
    uint32_t extensionSampleRate = 0;  // SBR output rate in Hz when signalled, else 0
};

// The table index for sampling_frequency_index 0..12, or for an explicit rate in Hz.
uint32_t TableIndexForRate(uint32_t rateHz);

// The syntax room's readings of a raw stream's AudioSpecificConfig and of an ADIF header, as
// this library's configuration (the band tables' index added, parametric stereo making mono
// stereo).
// ReadAudioSpecificConfig: 0 with `out` filled; 1 when the bytes end before the
// configuration does or a field holds a reserved value; 2 when the core's object type is not
// Main, LC, SSR or LTP, which this library cannot size.
int32_t ReadAudioSpecificConfig(const uint8_t *data, uint32_t bytes, AudioConfig *out);
// ReadAdifHeader: 0 with `out` (from the first program config element) and *headerBytes
// (where the first raw_data_block begins) set; 1 when the bytes are not a whole ADIF header.
int32_t ReadAdifHeader(const uint8_t *data, uint32_t bytes, AudioConfig *out,
                       uint32_t *headerBytes);

}  // namespace aacdec

#endif  // AACDEC_STREAM_CONFIG_H
