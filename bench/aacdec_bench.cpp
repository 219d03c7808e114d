// AACDEC_Parser over a long AAC LC stereo 128 kb/s stream: the units of the lc_44k_stereo
// fixture repeated back to back in memory, sized one after another as the reader does.
// Reports bytes per second and how many seconds of audio are sized per second of wall time.
// With AACDEC_BENCH_RAW naming a raw stream (length byte, configuration, units; for example
// the non-repeating noise.raw of bench/make_noise.py), its units are used instead.
//
// BM_WalkUnitsOneByOne and BM_WalkUnitsInPairs take the walk alone, without the unit kept in
// the scratch state: every unit walked on its own, then the units walked two at a time side by
// side (each pair at its true positions), to show what two walks in flight gain.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "aacdec.h"
#include "raw_data_block.h"
#include "stream_build.h"

namespace {

constexpr int kRepeats = 60;  // two seconds of audio each: two minutes in all

struct LongStream {
    Bytes units;
    uint32_t unitCount = 0;
    std::vector<uint32_t> starts;  // every unit's offset, and the end
    AacStreamInfo info = {};
    bool ok = false;
};

LongStream MakeLongStream() {
    LongStream s;
    const char *other = std::getenv("AACDEC_BENCH_RAW");
    const Bytes raw =
        other != nullptr ? ReadFileBytes(other) : Fixture("decoder/lc_44k_stereo.raw");
    if (raw.size() < 2) {
        return s;
    }
    uint16_t len = raw[0];
    if (AACDEC_GetSBRFrameInfo(raw.data() + 1, &len, &s.info, AACDEC_FORMAT_RAW, nullptr, 0) != 0) {
        return s;
    }
    const Bytes one(raw.begin() + raw[0] + 1, raw.end());
    for (int i = 0; i < (other != nullptr ? 1 : kRepeats); ++i) {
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
        s.starts.push_back(uint32_t(pos));
        pos += count;
    }
    s.starts.push_back(uint32_t(s.units.size()));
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

void BM_WalkUnitsOneByOne(benchmark::State &state) {
    static const LongStream s = MakeLongStream();
    if (!s.ok) {
        state.SkipWithError("the stream could not be read or sized");
        return;
    }
    const aacdec::CoreConfig core = aacdec::SizingConfig(s.info);
    const uint32_t end = uint32_t(s.units.size());
    for (auto _ : state) {
        uint64_t sum = 0;
        for (size_t i = 0; i + 1 < s.starts.size(); ++i) {
            uint32_t size = 0;
            aacdec::WalkRawDataBlock(s.units.data() + s.starts[i], end - s.starts[i], core, &size,
                                     nullptr);
            sum += size;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.units.size()));
}
BENCHMARK(BM_WalkUnitsOneByOne)->Unit(benchmark::kMillisecond);

void BM_WalkUnitsInPairs(benchmark::State &state) {
    static const LongStream s = MakeLongStream();
    if (!s.ok) {
        state.SkipWithError("the stream could not be read or sized");
        return;
    }
    const aacdec::CoreConfig core = aacdec::SizingConfig(s.info);
    const uint32_t end = uint32_t(s.units.size());
    for (auto _ : state) {
        uint64_t sum = 0;
        for (size_t i = 0; i + 2 < s.starts.size(); i += 2) {
            const uint32_t a = s.starts[i];
            const uint32_t b = s.starts[i + 1];
            const aacdec::TwoBlocks two = aacdec::WalkTwoBlocks(
                s.units.data() + a, end - a, s.units.data() + b, end - b, core, b - a);
            sum += two.firstSize + two.secondSize;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.units.size()));
}
BENCHMARK(BM_WalkUnitsInPairs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
