/*
 * Answers the decoder library's two entry points from one shared script, so a test dictates what
 * the reader is told about configurations and access unit sizes. A test resets the script, adjusts
 * it, drives the reader and then inspects the recorded calls.
 */
#include "fake_decoder.h"

#include <cstring>

FakeDecoder &Fake() {
    static FakeDecoder fake;
    return fake;
}

void ResetFake() {
    Fake() = FakeDecoder();
}

std::vector<uint8_t> FakeUnit(uint32_t len, uint8_t seed) {
    std::vector<uint8_t> u(len);
    // Needs len from 2 to 65535: 300 is stored as 0x01 0x2C, which the default parser reads back.
    u[0] = uint8_t(len >> 8);
    u[1] = uint8_t(len);
    for (uint32_t i = 2; i < len; ++i) {
        u[i] = uint8_t(i + seed);
    }
    return u;
}

extern "C" int32_t AACDEC_GetSBRFrameInfo(const uint8_t *data, uint16_t *count, AacStreamInfo *info,
                                          int32_t format, const uint8_t *firstUnit,
                                          int32_t firstUnitLen) {
    FakeDecoder &f = Fake();
    // Copies the configuration bytes while *count still holds the input length, and before the
    // failure check, so refused calls are recorded too; firstUnit stays a bare pointer.
    f.configCalls.push_back(
        {std::vector<uint8_t>(data, data + *count), *count, format, firstUnit, firstUnitLen});
    if (f.configResult != 0) {
        return f.configResult;
    }
    std::memset(info, 0, sizeof *info);
    info->sampleRate = f.sampleRate;
    info->frameLength = f.frameLength;
    if (format == AACDEC_FORMAT_ADIF) {
        *count = f.adifHeaderLen;
    }
    return 0;
}

extern "C" int32_t AACDEC_Parser(const uint8_t *unit, int32_t /*format*/,
                                 const AacStreamInfo * /*info*/, uint32_t *count,
                                 void * /*state*/) {
    FakeDecoder &f = Fake();
    ++f.parserCalls;
    if (f.parser) {
        return f.parser(unit, count);
    }
    if (*count < 2) {
        return 1;
    }
    uint32_t len = (uint32_t(unit[0]) << 8) | unit[1];
    if (len < 2 || len > *count) {
        return 1;
    }
    *count = len;
    return 0;
}
