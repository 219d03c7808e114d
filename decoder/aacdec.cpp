// Entry points of the bundled decoder library.
#include "aacdec.h"

#include "adts_config.h"

extern "C" int32_t AACDEC_GetSBRFrameInfo(const uint8_t *data, uint16_t *count, AacStreamInfo *info,
                                          int32_t format, const uint8_t * /*firstUnit*/,
                                          int32_t /*firstUnitLen*/) {
    if (data == nullptr || count == nullptr || info == nullptr) {
        return 1;
    }
    if (format == AACDEC_FORMAT_ADTS) {
        uint32_t offset = 0;
        int32_t rc = AdtsStreamInfo(data, *count, info, &offset);
        if (rc == 0) {
            *count = static_cast<uint16_t>(offset);
        }
        return rc;
    }
    // ADIF headers and AudioSpecificConfig are not read yet.
    return 1;
}

extern "C" int32_t AACDEC_Parser(const uint8_t * /*unit*/, int32_t /*format*/,
                                 const AacStreamInfo * /*info*/, uint32_t * /*count*/,
                                 void * /*state*/) {
    // Access units of raw and ADIF streams cannot be sized yet.
    return 1;
}
