// Stream form detection and frame-parser setup.
#include <cstring>

#include "reader/reader_state.h"

int32_t AacRdrDetectFormat(const uint8_t *buffer, uint16_t count, AacRdr *reader) {
    const uint8_t *p = buffer;
    int32_t format = AAC_FORMAT_RAW;
    if (p[0] == 0xFF && (p[1] & 0xF0) == 0xF0) {
        format = AAC_FORMAT_ADTS;
    } else if (std::memcmp(p, "ADIF", 4) == 0) {
        format = AAC_FORMAT_ADIF;
    }
    reader->format = format;

    if (format != AAC_FORMAT_RAW) {
        uint16_t n = count;
        if (AACDEC_GetSBRFrameInfo(p, &n, &reader->info, format, nullptr, 0) != 0) {
            return AACRDR_ERR_FAIL;
        }
        reader->headerLen = n;
    } else {
        const uint16_t configLen = p[0];
        uint16_t n = configLen;
        const int32_t unitLen = int32_t(count) - int32_t(configLen) - 1;
        if (AACDEC_GetSBRFrameInfo(p + 1, &n, &reader->info, AAC_FORMAT_RAW, p + configLen + 1,
                                   unitLen) != 0) {
            return AACRDR_ERR_FAIL;
        }
        reader->headerLen = static_cast<uint16_t>(configLen + 1);
    }
    // A stream header that the first fill does not hold cannot be skipped at open.
    if (format != AAC_FORMAT_ADTS && reader->headerLen > count) {
        return AACRDR_ERR_FAIL;
    }
    return AACRDR_OK;
}

int32_t AacRdrInitParser(AacFrameParser *parser, int32_t format, const AacStreamInfo *info,
                         const uint8_t *headerCopy) {
    parser->format = format;
    std::memcpy(&parser->info, info, sizeof parser->info);
    std::memcpy(parser->syncHeader, headerCopy, sizeof parser->syncHeader);
    return AACRDR_OK;
}
