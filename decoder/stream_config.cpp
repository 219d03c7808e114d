/*
 * Turns what the syntax readers found into this library's AudioConfig, adding the index of the
 * band tables. Both readers fill a fresh configuration and copy it out only on success, so a
 * failure leaves *out alone. Error codes of the AudioSpecificConfig reader pass through unchanged;
 * an ADIF failure becomes 1.
 */
#include "stream_config.h"

#include "band_tables.h"
#include "syntax/adif_header.h"
#include "syntax/audio_config.h"

namespace aacdec {

// Takes the first index whose minimum rate rateHz reaches; 11 catches every rate below the others,
// 0 included.
uint32_t TableIndexForRate(uint32_t rateHz) {
    uint32_t index = 0;
    while (index < 11 && rateHz < kSamplingIndexMinRate[index]) {
        ++index;
    }
    return index;
}

int32_t ReadAudioSpecificConfig(const uint8_t *data, uint32_t bytes, AudioConfig *out) {
    aacsyntax::AudioSpecificConfig asc;
    const int32_t rc = aacsyntax::ReadAudioSpecificConfig(data, bytes, &asc);
    if (rc != aacsyntax::kConfigOk) {
        return rc;
    }
    AudioConfig cfg;
    cfg.core.objectType = asc.objectType;
    cfg.core.tableIndex =
        asc.samplingIndex < 13 ? asc.samplingIndex : TableIndexForRate(asc.sampleRate);
    cfg.core.frameLength = asc.frameLength;
    cfg.samplingIndex = asc.samplingIndex;
    cfg.sampleRate = asc.sampleRate;
    cfg.channelConfig = asc.channelConfig;
    // Parametric stereo turns a mono core into two output channels; other layouts keep their
    // count.
    cfg.channels = asc.psPresent && asc.channels == 1 ? 2 : asc.channels;
    cfg.pcePresent = asc.pcePresent ? 1 : 0;
    cfg.coreCoderDelay = asc.coreCoderDelay;
    cfg.extensionFlag = asc.extensionFlag;
    cfg.sbrPresent = asc.sbrPresent;
    cfg.psPresent = asc.psPresent;
    cfg.psSignalled = asc.psSignalled;
    cfg.sbrSignalling = asc.sbrSignalling;
    cfg.extensionSampleRate = asc.extensionSampleRate;
    *out = cfg;
    return 0;
}

int32_t ReadAdifHeader(const uint8_t *data, uint32_t bytes, AudioConfig *out,
                       uint32_t *headerBytes) {
    aacsyntax::AdifHeader adif;
    if (!aacsyntax::ReadAdifHeader(data, bytes, &adif)) {
        return 1;
    }
    AudioConfig cfg;
    cfg.core.objectType = adif.first.objectType;
    cfg.core.tableIndex = adif.first.samplingIndex;
    // An ADIF header has no frame length field, so the usual 1024 applies.
    cfg.core.frameLength = 1024;
    cfg.samplingIndex = adif.first.samplingIndex;
    cfg.sampleRate = aacsyntax::SamplingRateOfIndex(adif.first.samplingIndex);
    cfg.channels = adif.first.channels;
    cfg.pcePresent = 1;
    cfg.bitrate = adif.bitrate;
    *out = cfg;
    *headerBytes = adif.headerBytes;
    return 0;
}

}  // namespace aacdec
