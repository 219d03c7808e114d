// Frame delivery throughput: every frame of a long ADTS stream read in order through the
// in-memory host, beside a plain memcpy of the same bytes (the limit).
#include <benchmark/benchmark.h>

#include <cstring>

#include "mem_host.h"
#include "stream_build.h"

namespace {

// About five minutes of 44.1 kHz stereo: the fixture concatenated.
const Bytes &LongStream() {
    static const Bytes stream = [] {
        const Bytes one = Fixture("adts_44k_stereo.aac");
        Bytes all;
        for (int i = 0; i < 100; ++i) {
            all.insert(all.end(), one.begin(), one.end());
        }
        return all;
    }();
    return stream;
}

void BM_ReadEveryFrame(benchmark::State &state) {
    MemHost host(LongStream());
    Bytes frame(AACRDR_MAX_SAMPLE_SIZE);
    uint64_t frames = 0;
    for (auto _ : state) {
        host.ClearLog();
        AacRdr *reader = nullptr;
        if (OpenMem(host, &reader, 0) != AACRDR_OK) {
            state.SkipWithError("open failed");
            return;
        }
        for (uint32_t n = 1;; ++n) {
            AacRdrSampleReq req{n, 0, frame.data()};
            if (gKoAacRdrReadSample(reader, &req) != AACRDR_OK) {
                break;
            }
            ++frames;
        }
        gKoAacRdrCloseFile(reader);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(LongStream().size()));
    state.counters["frames"] = benchmark::Counter(double(frames) / double(state.iterations()));
}
BENCHMARK(BM_ReadEveryFrame)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State &state) {
    const Bytes &src = LongStream();
    Bytes dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
