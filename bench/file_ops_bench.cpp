// In-order frame delivery through the 32-bit and the 64-bit file operations: the same stream,
// the same host, opened through gKoAacRdrOpenFile or AacRdrOpenFile64. The 64-bit path must be
// no slower (bench/RESULTS.md).
//
// Hosts: the library's in-memory tables (AacRdrMemFileOps, AacRdrMemFileOps64) over the 3-second
// fixture repeated 1000 times (50 minutes, 37 MB), and the stdio tables (AacRdrStdioFileOps,
// AacRdrStdioFileOps64) over the same bytes in a file in the system's temporary folder (read
// from the page cache after the first pass). Argument: 1 to copy each frame out, 0 to skip.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "aacrdr.h"
#include "stream_build.h"

namespace {

const Bytes &Stream() {
    static const Bytes all = [] {
        const Bytes one = Fixture("adts_44k_stereo.aac");
        Bytes out;
        for (int i = 0; i < 1000; ++i) {
            out.insert(out.end(), one.begin(), one.end());
        }
        return out;
    }();
    return all;
}

// The stream written once to a temporary file, removed at exit.
const std::string &StreamFile() {
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / "aacrdr_file_ops_bench.aac").string();
        FILE *f = std::fopen(p.c_str(), "wb");
        if (f != nullptr) {
            std::fwrite(Stream().data(), 1, Stream().size(), f);
            std::fclose(f);
        }
        std::atexit([] {
            std::remove((std::filesystem::temp_directory_path() / "aacrdr_file_ops_bench.aac")
                            .string()
                            .c_str());
        });
        return p;
    }();
    return path;
}

enum class Table { kMem32, kMem64, kStdio32, kStdio64 };

int32_t Open(Table table, AacRdrMemFile *mem, AacRdr **reader) {
    const AacRdrOpenParams64 params64{sizeof(AacRdrOpenParams64), 0};
    switch (table) {
        case Table::kMem32: {
            const AacRdrOpenParams params{AacRdrMemFileOps(), 0};
            return gKoAacRdrOpenFile(reader, reinterpret_cast<const char *>(mem), &params);
        }
        case Table::kMem64:
            return AacRdrOpenFile64(reader, reinterpret_cast<const char *>(mem),
                                    AacRdrMemFileOps64(), &params64);
        case Table::kStdio32: {
            const AacRdrOpenParams params{AacRdrStdioFileOps(), 0};
            return gKoAacRdrOpenFile(reader, StreamFile().c_str(), &params);
        }
        case Table::kStdio64:
            return AacRdrOpenFile64(reader, StreamFile().c_str(), AacRdrStdioFileOps64(),
                                    &params64);
    }
    return AACRDR_ERR_FAIL;
}

void ReadInOrder(benchmark::State &state, Table table) {
    const Bytes &stream = Stream();
    AacRdrMemFile mem{stream.data(), stream.size(), 0};
    Bytes frameBuf(AACRDR_MAX_SAMPLE_SIZE);
    uint8_t *frame = state.range(0) ? frameBuf.data() : nullptr;
    uint64_t frames = 0;
    for (auto _ : state) {
        AacRdr *reader = nullptr;
        if (Open(table, &mem, &reader) != AACRDR_OK) {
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

void BM_InOrderMem32(benchmark::State &state) {
    ReadInOrder(state, Table::kMem32);
}
void BM_InOrderMem64(benchmark::State &state) {
    ReadInOrder(state, Table::kMem64);
}
void BM_InOrderStdio32(benchmark::State &state) {
    ReadInOrder(state, Table::kStdio32);
}
void BM_InOrderStdio64(benchmark::State &state) {
    ReadInOrder(state, Table::kStdio64);
}

}  // namespace

BENCHMARK(BM_InOrderMem32)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InOrderMem64)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InOrderStdio32)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InOrderStdio64)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
