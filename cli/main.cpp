// aacrdr: the library's command-line host.
#include <cstdio>
#include <cstring>
#include <vector>

#include "aacrdr.h"

namespace {

const char *FormatName(int32_t format) {
    switch (format) {
        case AAC_FORMAT_ADTS:
            return "adts";
        case AAC_FORMAT_ADIF:
            return "adif";
        case AAC_FORMAT_RAW:
            return "raw";
        default:
            return "unknown";
    }
}

const char *ResultName(int32_t rc) {
    switch (rc) {
        case AACRDR_OK:
            return "AACRDR_OK";
        case AACRDR_ERR_FAIL:
            return "AACRDR_ERR_FAIL";
        case AACRDR_ERR_NOMEM:
            return "AACRDR_ERR_NOMEM";
        case AACRDR_ERR_OPEN:
            return "AACRDR_ERR_OPEN";
        case AACRDR_ERR_READ:
            return "AACRDR_ERR_READ";
        case AACRDR_ERR_END:
            return "AACRDR_ERR_END";
        case AACRDR_ERR_NEED_DATA:
            return "AACRDR_ERR_NEED_DATA";
        default:
            return "unknown result";
    }
}

int Usage() {
    std::fprintf(stderr, "usage: aacrdr info FILE\n       aacrdr frames FILE\n");
    return 2;
}

int Open(const char *path, AacRdr **reader) {
    AacRdrOpenParams params{AacRdrStdioFileOps(), UINT32_MAX};
    const int32_t rc = gKoAacRdrOpenFile(reader, path, &params);
    if (rc != AACRDR_OK) {
        std::fprintf(stderr, "aacrdr: %s: cannot be read as AAC (%s)\n", path, ResultName(rc));
        return 1;
    }
    return 0;
}

int Info(const char *path) {
    AacRdr *reader = nullptr;
    if (int status = Open(path, &reader)) {
        return status;
    }
    uint32_t frameMs = 0;
    AacRdrMediaDetails details{};
    gKoAacRdrGetFrameDuration(reader, &frameMs);
    gKoAacRdrGetMediaDetails(reader, &details);
    std::printf("format\t%s\nframe_ms\t%u\nframe_count\t%u\nduration_ms\t%u\n",
                FormatName(gKoAacframetype(reader)), frameMs, details.frameCount,
                details.durationMs);
    gKoAacRdrCloseFile(reader);
    return 0;
}

int Frames(const char *path) {
    AacRdr *reader = nullptr;
    if (int status = Open(path, &reader)) {
        return status;
    }
    std::vector<uint8_t> frame(gKoAacRdrGetMaxSampleSize());
    for (uint32_t n = 1;; ++n) {
        AacRdrSampleReq req{n, 0, frame.data()};
        const int32_t rc = gKoAacRdrReadSample(reader, &req);
        if (rc == AACRDR_ERR_END || rc == AACRDR_ERR_NEED_DATA) {
            break;
        }
        if (rc != AACRDR_OK) {
            std::fprintf(stderr, "aacrdr: %s: frame %u: %s\n", path, n, ResultName(rc));
            continue;
        }
        uint32_t ms = 0;
        gKoAacRdrGetTimeForSampleNum(reader, n, &ms);
        std::printf("%u\t%u\t%u\n", n, req.size, ms);
    }
    gKoAacRdrCloseFile(reader);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        return Usage();
    }
    if (std::strcmp(argv[1], "info") == 0) {
        return Info(argv[2]);
    }
    if (std::strcmp(argv[1], "frames") == 0) {
        return Frames(argv[2]);
    }
    return Usage();
}
