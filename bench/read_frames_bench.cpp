// Frame delivery throughput: every frame of a long ADTS stream read in order through the
// in-memory host, beside a plain memcpy of the same bytes (the limit).
//
// Streams are the 3-second fixture concatenated: 100 copies (5 minutes, 3.7 MB, which stays
// in the last-level cache of many machines) and 1000 copies (50 minutes, 37 MB, which does
// not). Arguments: copies, then 1 to copy each frame to the destination or 0 for skip mode.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>

#include "mem_host.h"
#include "stream_build.h"

namespace {

const Bytes &LongStream(int copies) {
    static std::map<int, Bytes> streams;
    Bytes &all = streams[copies];
    if (all.empty()) {
        const Bytes one = Fixture("adts_44k_stereo.aac");
        for (int i = 0; i < copies; ++i) {
            all.insert(all.end(), one.begin(), one.end());
        }
    }
    return all;
}

void BM_ReadEveryFrame(benchmark::State &state) {
    const Bytes &stream = LongStream(int(state.range(0)));
    MemHost host(stream);
    Bytes frameBuf(AACRDR_MAX_SAMPLE_SIZE);
    uint8_t *frame = state.range(1) ? frameBuf.data() : nullptr;
    uint64_t frames = 0;
    for (auto _ : state) {
        host.ClearLog();
        AacRdr *reader = nullptr;
        if (OpenMem(host, &reader, 0) != AACRDR_OK) {
            state.SkipWithError("open failed");
            return;
        }
        for (uint32_t n = 1;; ++n) {
            AacRdrSampleReq req{n, 0, frame};
            if (gKoAacRdrReadSample(reader, &req) != AACRDR_OK) {
                break;
            }
            ++frames;
        }
        gKoAacRdrCloseFile(reader);
        benchmark::DoNotOptimize(frameBuf.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    state.counters["frames"] = benchmark::Counter(double(frames) / double(state.iterations()));
}
BENCHMARK(BM_ReadEveryFrame)
    ->Args({100, 1})
    ->Args({100, 0})
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State &state) {
    const Bytes &src = LongStream(int(state.range(0)));
    Bytes dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_Memcpy)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
