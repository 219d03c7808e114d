// Frame delivery throughput: every frame of a long ADTS stream read in order through the
// in-memory host, and handed out by the frame splitter, beside a plain memcpy of the same bytes
// (the limit).
//
// Streams are the 3-second fixture concatenated: 100 copies (5 minutes, 3.7 MB, which stays
// in the last-level cache of many machines) and 1000 copies (50 minutes, 37 MB, which does
// not). Arguments: copies, then 1 to copy each frame to the destination or 0 for skip mode.
#include <benchmark/benchmark.h>

#include <algorithm>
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

// The frame splitter over the same stream, as a host fed bytes drives it: the host holds the
// bytes handed in and not yet dropped (here a range of the stream, so that the host's own
// copying is left out), `piece` bytes arrive at a time (0: all at once), and each frame is
// copied out as the reader's copy mode does.
void BM_SplitEveryFrame(benchmark::State &state) {
    const Bytes &stream = LongStream(int(state.range(0)));
    const size_t piece = size_t(state.range(1));
    Bytes frameBuf(AACRDR_MAX_SAMPLE_SIZE);
    uint64_t frames = 0;
    for (auto _ : state) {
        AacRdrSplitter *s = nullptr;
        if (AacRdrSplitterCreate(&s) != AACRDR_OK) {
            state.SkipWithError("create failed");
            return;
        }
        size_t start = 0;
        size_t end = piece == 0 ? stream.size() : std::min(piece, stream.size());
        for (;;) {
            AacRdrSplit split{sizeof split, 0, 0, 0, 0};
            AacRdrSplitterNext(s, stream.data() + start, uint32_t(end - start),
                               end == stream.size(), &split);
            if (split.kind == AACRDR_SPLIT_END) {
                break;
            }
            start += split.skip;
            if (split.kind == AACRDR_SPLIT_FRAME) {
                std::memcpy(frameBuf.data(), stream.data() + start, split.size);
                start += split.size;
                ++frames;
            } else if (split.kind == AACRDR_SPLIT_MORE) {
                end = std::min(end + piece, stream.size());
            }
        }
        AacRdrSplitterDestroy(s);
        benchmark::DoNotOptimize(frameBuf.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    state.counters["frames"] = benchmark::Counter(double(frames) / double(state.iterations()));
}
BENCHMARK(BM_SplitEveryFrame)
    ->Args({100, 0})
    ->Args({100, 4096})
    ->Args({1000, 4096})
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
