// The library's side of bench/compare.sh: one measurement per run, timed inside the program
// with std::chrono::steady_clock, repeated, and printed as one line of key=value fields
// (every repetition's seconds and their median).
//
//   aacrdr_drive read   FILE mem|stdio copy|skip BUDGET REPS
//       open with BUDGET, take every frame in order (copy: into a frame buffer; skip: sizes
//       only), close. The mem host reads FILE into memory first; only open+loop+close is timed.
//   aacrdr_drive memcpy FILE REPS
//       one memcpy of FILE's bytes into another buffer (the limit of frame delivery).
//   aacrdr_drive open   FILE mem|stdio BUDGET REPS
//       open with BUDGET, gKoAacRdrGetMediaDetails, close.
//   aacrdr_drive random FILE BUDGET FRAMES COUNT SEED REPS [SIZES]
//       on a freshly opened reader (the open is not timed): COUNT reads of frame numbers drawn
//       uniformly from 1..FRAMES, and, on another fresh reader, frames 1..COUNT in order. SIZES
//       is a file of the expected frame sizes (one decimal number a line); every delivered
//       frame is checked against it and the mismatches counted.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "aacrdr.h"

namespace {

// The file's bytes for the in-memory host (the library's AacRdrMemFileOps), read once.
std::vector<uint8_t> g_bytes;
AacRdrMemFile g_mem;

std::vector<uint8_t> ReadWhole(const char *path) {
    std::vector<uint8_t> out;
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "cannot open %s\n", path);
        std::exit(2);
    }
    uint8_t chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        out.insert(out.end(), chunk, chunk + n);
    }
    std::fclose(f);
    return out;
}

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string Join(const std::vector<double> &v) {
    std::string s;
    char buf[32];
    for (double x : v) {
        std::snprintf(buf, sizeof buf, "%s%.6f", s.empty() ? "" : ",", x);
        s += buf;
    }
    return s;
}

AacRdr *Open(const char *path, const AacRdrFileOps *ops, uint32_t budget) {
    AacRdrOpenParams params{ops, budget};
    AacRdr *reader = nullptr;
    // The in-memory operations open the record the path argument carries.
    const char *name = ops == AacRdrMemFileOps() ? reinterpret_cast<const char *>(&g_mem) : path;
    const int32_t rc = gKoAacRdrOpenFile(&reader, name, &params);
    if (rc != AACRDR_OK) {
        std::fprintf(stderr, "open %s failed: %d\n", path, int(rc));
        std::exit(3);
    }
    return reader;
}

const AacRdrFileOps *HostFor(const char *host, const char *path) {
    if (std::strcmp(host, "mem") == 0) {
        g_bytes = ReadWhole(path);
        g_mem = AacRdrMemFile{g_bytes.data(), g_bytes.size(), 0};
        return AacRdrMemFileOps();
    }
    if (std::strcmp(host, "stdio") == 0) {
        return AacRdrStdioFileOps();
    }
    std::fprintf(stderr, "host must be mem or stdio\n");
    std::exit(2);
}

int Read(const char *path, const char *host, bool copy, uint32_t budget, int reps) {
    const AacRdrFileOps *ops = HostFor(host, path);
    std::vector<uint8_t> frame(AACRDR_MAX_SAMPLE_SIZE);
    std::vector<double> times;
    uint64_t frames = 0;
    uint64_t bytes = 0;
    uint32_t checksum = 0;
    for (int r = 0; r < reps; ++r) {
        frames = 0;
        bytes = 0;
        const auto t0 = Clock::now();
        AacRdr *reader = Open(path, ops, budget);
        for (uint32_t n = 1;; ++n) {
            AacRdrSampleReq req{n, 0, copy ? frame.data() : nullptr};
            if (gKoAacRdrReadSample(reader, &req) != AACRDR_OK) {
                break;
            }
            ++frames;
            bytes += req.size;
            checksum += copy ? frame[req.size - 1] : 0;
        }
        gKoAacRdrCloseFile(reader);
        times.push_back(Seconds(t0, Clock::now()));
    }
    std::printf("frames=%llu bytes=%llu check=%u median=%.6f times=%s\n",
                (unsigned long long)frames, (unsigned long long)bytes, checksum, Median(times),
                Join(times).c_str());
    return 0;
}

int Memcpy(const char *path, int reps) {
    const std::vector<uint8_t> src = ReadWhole(path);
    std::vector<uint8_t> dst(src.size());
    std::memset(dst.data(), 0, dst.size());  // fault the pages in before timing
    std::vector<double> times;
    unsigned sum = 0;
    for (int r = 0; r < reps; ++r) {
        const auto t0 = Clock::now();
        std::memcpy(dst.data(), src.data(), src.size());
        // Reading one byte of the copy keeps the compiler from dropping it.
        sum += dst[size_t(r) * 4093 % dst.size()];
        times.push_back(Seconds(t0, Clock::now()));
    }
    std::printf("bytes=%zu check=%u median=%.6f times=%s\n", src.size(), sum, Median(times),
                Join(times).c_str());
    return 0;
}

int OpenOnly(const char *path, const char *host, uint32_t budget, int reps) {
    const AacRdrFileOps *ops = HostFor(host, path);
    std::vector<double> times;
    AacRdrMediaDetails details{};
    uint32_t frameMs = 0;
    int32_t format = -1;
    for (int r = 0; r < reps; ++r) {
        const auto t0 = Clock::now();
        AacRdr *reader = Open(path, ops, budget);
        gKoAacRdrGetMediaDetails(reader, &details);
        gKoAacRdrGetFrameDuration(reader, &frameMs);
        format = gKoAacframetype(reader);
        gKoAacRdrCloseFile(reader);
        times.push_back(Seconds(t0, Clock::now()));
    }
    std::printf("format=%d frames=%u duration_ms=%u frame_ms=%u median=%.6f times=%s\n",
                int(format), details.frameCount, details.durationMs, frameMs, Median(times),
                Join(times).c_str());
    return 0;
}

struct Pass {
    uint32_t failed = 0;      // reads that did not return AACRDR_OK
    uint32_t mismatched = 0;  // delivered sizes that differ from the expected ones
};

Pass ReadList(AacRdr *reader, const std::vector<uint32_t> &numbers,
              const std::vector<uint32_t> &sizes, std::vector<uint8_t> &frame) {
    Pass p;
    for (uint32_t n : numbers) {
        AacRdrSampleReq req{n, 0, frame.data()};
        if (gKoAacRdrReadSample(reader, &req) != AACRDR_OK) {
            ++p.failed;
        } else if (!sizes.empty() && (n > sizes.size() || sizes[n - 1] != req.size)) {
            ++p.mismatched;
        }
    }
    return p;
}

int Random(const char *path, uint32_t budget, uint32_t frames, uint32_t count, uint32_t seed,
           int reps, const char *sizesPath) {
    const AacRdrFileOps *ops = HostFor("mem", path);
    std::vector<uint32_t> sizes;
    if (sizesPath != nullptr) {
        FILE *f = std::fopen(sizesPath, "r");
        unsigned v;
        while (f != nullptr && std::fscanf(f, "%u", &v) == 1) {
            sizes.push_back(v);
        }
        if (f != nullptr) {
            std::fclose(f);
        }
    }
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint32_t> pick(1, frames);
    std::vector<uint32_t> randomNums(count);
    for (auto &n : randomNums) {
        n = pick(rng);
    }
    std::vector<uint32_t> seqNums(count);
    for (uint32_t i = 0; i < count; ++i) {
        seqNums[i] = i + 1;
    }
    std::vector<uint8_t> frame(AACRDR_MAX_SAMPLE_SIZE);
    std::vector<double> randomTimes;
    std::vector<double> seqTimes;
    Pass rp;
    Pass sp;
    for (int r = 0; r < reps; ++r) {
        AacRdr *reader = Open(path, ops, budget);
        auto t0 = Clock::now();
        rp = ReadList(reader, randomNums, sizes, frame);
        randomTimes.push_back(Seconds(t0, Clock::now()));
        gKoAacRdrCloseFile(reader);

        reader = Open(path, ops, budget);
        t0 = Clock::now();
        sp = ReadList(reader, seqNums, sizes, frame);
        seqTimes.push_back(Seconds(t0, Clock::now()));
        gKoAacRdrCloseFile(reader);
    }
    std::printf(
        "random_median=%.6f seq_median=%.6f random_failed=%u random_mismatched=%u "
        "seq_failed=%u seq_mismatched=%u checked=%d random_times=%s seq_times=%s\n",
        Median(randomTimes), Median(seqTimes), rp.failed, rp.mismatched, sp.failed, sp.mismatched,
        sizes.empty() ? 0 : 1, Join(randomTimes).c_str(), Join(seqTimes).c_str());
    return 0;
}

uint32_t Num(const char *s) {
    return uint32_t(std::strtoul(s, nullptr, 0));
}

int Usage() {
    std::fprintf(stderr,
                 "usage: aacrdr_drive read FILE mem|stdio copy|skip BUDGET REPS\n"
                 "       aacrdr_drive memcpy FILE REPS\n"
                 "       aacrdr_drive open FILE mem|stdio BUDGET REPS\n"
                 "       aacrdr_drive random FILE BUDGET FRAMES COUNT SEED REPS [SIZES]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        return Usage();
    }
    const std::string cmd = argv[1];
    if (cmd == "read" && argc == 7) {
        return Read(argv[2], argv[3], std::strcmp(argv[4], "copy") == 0, Num(argv[5]),
                    int(Num(argv[6])));
    }
    if (cmd == "memcpy" && argc == 4) {
        return Memcpy(argv[2], int(Num(argv[3])));
    }
    if (cmd == "open" && argc == 6) {
        return OpenOnly(argv[2], argv[3], Num(argv[4]), int(Num(argv[5])));
    }
    if (cmd == "random" && (argc == 8 || argc == 9)) {
        return Random(argv[2], Num(argv[3]), Num(argv[4]), Num(argv[5]), Num(argv[6]),
                      int(Num(argv[7])), argc == 9 ? argv[8] : nullptr);
    }
    return Usage();
}
