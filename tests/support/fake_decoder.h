// A scripted stand-in for the decoder library, for reader tests of raw and ADIF streams.
//
// By default: AACDEC_GetSBRFrameInfo accepts any configuration, sets 1024 samples at 44100 Hz,
// and reports `adifHeaderLen` as the ADIF header's length; AACDEC_Parser reads an access unit
// as a 2-byte big-endian length (the unit's own size, at least 2) followed by its payload, and
// refuses a unit that does not fit in the count. Tests may replace either behaviour.
#ifndef AACRDR_TESTS_FAKE_DECODER_H
#define AACRDR_TESTS_FAKE_DECODER_H

#include <cstdint>
#include <functional>
#include <vector>

#include "aacdec.h"

struct FakeConfigCall {
    std::vector<uint8_t> config;  // the bytes handed in (count bytes)
    uint16_t count;
    int32_t format;
    const uint8_t *firstUnit;
    int32_t firstUnitLen;
};

struct FakeDecoder {
    uint16_t adifHeaderLen = 16;
    int32_t configResult = 0;
    uint32_t sampleRate = 44100;
    uint32_t frameLength = 1024;
    std::function<int32_t(const uint8_t *, uint32_t *)> parser;  // replaces the default
    std::vector<FakeConfigCall> configCalls;
    long parserCalls = 0;
};

// The one script the fake decoder follows; reset by each test.
FakeDecoder &Fake();
void ResetFake();

// A raw access unit for the default parser: 2-byte length then `len - 2` payload bytes.
std::vector<uint8_t> FakeUnit(uint32_t len, uint8_t seed = 0);

#endif
