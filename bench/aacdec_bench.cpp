// AACDEC_Parser over a long AAC LC stereo 128 kb/s stream: the units of the lc_44k_stereo
// fixture repeated back to back in memory, sized one after another as the reader does.
// Reports bytes per second and how many seconds of audio are sized per second of wall time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "aacdec.h"
#include "stream_build.h"

namespace {

constexpr int kRepeats = 60;  // two seconds of audio each: two minutes in all

struct LongStream {
    Bytes units;
    uint32_t unitCount = 0;
    AacStreamInfo info = {};
    bool ok = false;
};

LongStream MakeLongStream() {
    LongStream s;
    const Bytes raw = Fixture("decoder/lc_44k_stereo.raw");
    if (raw.empty()) {
        return s;
    }
    uint16_t len = raw[0];
    if (AACDEC_GetSBRFrameInfo(raw.data() + 1, &len, &s.info, AACDEC_FORMAT_RAW, nullptr, 0) != 0) {
        return s;
    }
    const Bytes one(raw.begin() + raw[0] + 1, raw.end());
    for (int i = 0; i < kRepeats; ++i) {
        s.units.insert(s.units.end(), one.begin(), one.end());
    }
    // Count the units once, and make sure every one is sized.
    std::vector<uint8_t> state(AACDEC_STATE_SIZE);
    for (size_t pos = 0; pos < s.units.size(); ++s.unitCount) {
        uint32_t count = uint32_t(s.units.size() - pos);
        if (AACDEC_Parser(s.units.data() + pos, AACDEC_FORMAT_RAW, &s.info, &count, state.data()) !=
            0) {
            return s;
        }
        pos += count;
    }
    s.ok = true;
    return s;
}

void BM_ParserLcStereo128k(benchmark::State &state) {
    static const LongStream s = MakeLongStream();
    if (!s.ok) {
        state.SkipWithError("the lc_44k_stereo fixture could not be read or sized");
        return;
    }
    std::vector<uint8_t> scratch(AACDEC_STATE_SIZE);
    for (auto _ : state) {
        size_t pos = 0;
        while (pos < s.units.size()) {
            uint32_t count = uint32_t(s.units.size() - pos);
            if (AACDEC_Parser(s.units.data() + pos, AACDEC_FORMAT_RAW, &s.info, &count,
                              scratch.data()) != 0) {
                state.SkipWithError("a unit was refused");
                return;
            }
            pos += count;
        }
        benchmark::DoNotOptimize(pos);
    }
    const double audioSeconds = double(s.unitCount) * s.info.frameLength / s.info.sampleRate;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.units.size()));
    state.counters["units"] = s.unitCount;
    state.counters["kbit_per_s"] = double(s.units.size()) * 8 / audioSeconds / 1000;
    // Seconds of audio sized per second: how many times faster than real time.
    state.counters["x_realtime"] =
        benchmark::Counter(audioSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParserLcStereo128k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
