// How well the reader estimates a stream it may not scan whole: the frame count, and how far
// the frame it hands out for a frame number lies from that frame.
//
//   estimate_drive FILE BUDGET SEEKS SEED
//       opens FILE (an ADTS stream, no tags) through stdio with BUDGET, then asks for SEEKS
//       frame numbers drawn uniformly from the true count. The true frames are walked from the
//       file's headers; a delivered frame is placed by the offset the reader sought to (the
//       first true frame at or after it) and checked byte for byte. Prints one line of
//       key=value fields: the true and estimated counts, and the median, 90th percentile and
//       worst distance in seconds between the frame asked for and the frame delivered, and the
//       bytes the open read.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "aacrdr.h"
#include "syntax/adts_header.h"

namespace {

std::vector<uint8_t> g_file;
size_t g_pos = 0;
int64_t g_lastSeek = -1;
uint64_t g_readBytes = 0;

void *Open(const char *, const char *) {
    g_pos = 0;
    return &g_file;
}
int32_t Seek(void *, int32_t offset, int32_t origin) {
    g_pos = size_t((origin == 2 ? int64_t(g_file.size()) : 0) + offset);
    if (origin == 0) {
        g_lastSeek = offset;
    }
    return 0;
}
uint32_t Read(void *dst, uint32_t size, uint32_t count, void *) {
    const size_t want = size_t(size) * count;
    const size_t n = g_pos < g_file.size() ? std::min(want, g_file.size() - g_pos) : 0;
    std::memcpy(dst, g_file.data() + g_pos, n);
    g_pos += n;
    g_readBytes += n;
    return uint32_t(n);
}
void Reserved() {}
int32_t Close(void *) {
    return 0;
}
int32_t Tell(void *) {
    return int32_t(g_pos);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: estimate_drive FILE BUDGET SEEKS SEED\n");
        return 2;
    }
    FILE *f = std::fopen(argv[1], "rb");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        g_file.insert(g_file.end(), buf, buf + n);
    }
    std::fclose(f);
    const uint32_t budget = uint32_t(std::strtoul(argv[2], nullptr, 10));
    const int seeks = std::atoi(argv[3]);
    std::mt19937 rng(uint32_t(std::strtoul(argv[4], nullptr, 10)));

    std::vector<uint32_t> offsets;
    adts::Header h{};
    for (size_t pos = 0; pos + adts::kHeaderBytes <= g_file.size();) {
        if (!adts::ReadHeader(g_file.data() + pos, uint32_t(g_file.size() - pos), &h)) {
            std::fprintf(stderr, "lost sync at %zu\n", pos);
            return 1;
        }
        offsets.push_back(uint32_t(pos));
        pos += h.frameLength;
    }
    const double frameSeconds = 1024.0 * h.rawBlocks / adts::SamplingRate(h.samplingIndex);

    AacRdrFileOps ops = {Open, Seek, Read, Reserved, Close, Tell};
    AacRdrOpenParams params = {&ops, budget};
    AacRdr *reader = nullptr;
    if (gKoAacRdrOpenFile(&reader, argv[1], &params) != AACRDR_OK) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    AacRdrMediaDetails details{};
    gKoAacRdrGetMediaDetails(reader, &details);
    const uint64_t openRead = g_readBytes;

    std::vector<double> errors;
    int mismatches = 0;
    std::vector<uint8_t> frame(AACRDR_MAX_SAMPLE_SIZE);
    for (int i = 0; i < seeks; ++i) {
        const uint32_t want = 2 + rng() % (uint32_t(offsets.size()) - 1);
        g_lastSeek = -1;
        AacRdrSampleReq req = {want, 0, frame.data()};
        if (gKoAacRdrReadSample(reader, &req) != AACRDR_OK || g_lastSeek < 0) {
            continue;
        }
        const size_t got =
            size_t(std::lower_bound(offsets.begin(), offsets.end(), uint32_t(g_lastSeek)) -
                   offsets.begin());
        if (got >= offsets.size() ||
            std::memcmp(frame.data(), g_file.data() + offsets[got], req.size) != 0) {
            ++mismatches;
            continue;
        }
        errors.push_back(std::abs(double(got + 1) - double(want)) * frameSeconds);
    }
    gKoAacRdrCloseFile(reader);
    std::sort(errors.begin(), errors.end());
    auto at = [&](double q) {
        return errors.empty() ? -1.0 : errors[size_t(q * (errors.size() - 1))];
    };
    std::printf(
        "true_frames=%zu est_frames=%u count_err_pct=%+.2f seeks=%d placed=%zu mismatches=%d "
        "median_s=%.3f p90_s=%.3f worst_s=%.3f frame_s=%.6f open_read_bytes=%llu\n",
        offsets.size(), details.frameCount,
        100.0 * (double(details.frameCount) - double(offsets.size())) / double(offsets.size()),
        seeks, errors.size(), mismatches, at(0.5), at(0.9), at(1.0), frameSeconds,
        (unsigned long long)openRead);
    return 0;
}
