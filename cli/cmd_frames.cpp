// aacrdr frames, read, header and cover: the frames, the header copy and the picture as the
// reader hands them out.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "crc32.h"
#include "output.h"
#include "reader.h"

namespace cli {

namespace {

// An absent option returns true and leaves *value alone, so the caller's default stands. A value
// that does not parse or lies below `min` is reported here, and the caller only has to return its
// usage code.
bool NumberOption(const ParsedArgs &args, const char *name, uint32_t min, uint32_t *value) {
    if (!args.Has(name)) {
        return true;
    }
    if (!ParseUint32(args.values.at(name), value) || *value < min) {
        std::fprintf(stderr, "aacrdr: %s wants a whole number of at least %u\n", name, min);
        return false;
    }
    return true;
}

std::string OutPath(const ParsedArgs &args) {
    return args.Has("--output") ? args.values.at("--output") : std::string();
}

}  // namespace

// Prints one tab-separated line per frame: number, size, start in milliseconds and, with --crc, a
// checksum. The defaults start at frame 1 with the largest 32-bit count. Operand 0 must exist by
// the time this is called.
int RunFrames(const ParsedArgs &args) {
    uint32_t from = 1;
    uint32_t count = UINT32_MAX;
    if (!NumberOption(args, "--from", 1, &from) || !NumberOption(args, "--count", 0, &count)) {
        return kExitUsage;
    }
    const bool crc = args.Has("--crc");
    const std::string &path = args.operands[0];
    Reader reader;
    if (!reader.Open(path, kWholeFile)) {
        return kExitFail;
    }
    // ForEachFrame fills this buffer, and the callback takes the checksum over its first `size`
    // bytes, so it must stay sized for the largest frame.
    std::vector<uint8_t> frame(gKoAacRdrGetMaxSampleSize());
    const bool whole =
        ForEachFrame(reader, path, from, count, "", &frame, [&](uint32_t n, uint32_t size) {
            // The start in 64-bit arithmetic (exact across format parts): every frame has one,
            // past 2^32 samples too.
            uint64_t ns = 0;
            const bool timed = AacRdrGetFrameStartNs(reader.get(), n, &ns) == AACRDR_OK;
            std::printf("%" PRIu32 "\t%" PRIu32 "\t", n, size);
            if (timed) {
                // Integer division drops the part below a millisecond: 23219954 ns prints as 23.
                std::printf("%" PRIu64, ns / 1000000);
            } else {
                std::fputs("-", stdout);
            }
            if (crc) {
                std::printf("\t%08" PRIx32, Crc32(0, frame.data(), size));
            }
            std::fputc('\n', stdout);
            return true;
        });
    // The results of the prints above are not checked, so this flush is where a full disk or
    // closed output shows up and becomes a failing exit code.
    if (std::fflush(stdout) != 0) {
        ReportError("standard output", "write failed");
        return kExitFail;
    }
    return whole ? kExitOk : kExitFail;  // a file that changed under the listing is reported
}

// Checks the frame number before opening the file, so a bad number gives the usage exit code
// without any file access. Frames count from 1, hence the refusal of 0.
int RunRead(const ParsedArgs &args) {
    const std::string &path = args.operands[0];
    uint32_t n = 0;
    if (!ParseUint32(args.operands[1], &n) || n == 0) {
        std::fprintf(stderr, "aacrdr read: the frame number is a whole number from 1\n");
        return kExitUsage;
    }
    Reader reader;
    if (!reader.Open(path, kWholeFile)) {
        return kExitFail;
    }
    std::vector<uint8_t> frame(gKoAacRdrGetMaxSampleSize());
    // The request goes both ways: it carries the frame number and destination in, and after a
    // successful read its size field says how many bytes to write out.
    AacRdrSampleReq req{n, 0, frame.data()};
    const int32_t rc = gKoAacRdrReadSample(reader.get(), &req);
    if (rc != AACRDR_OK) {
        // Running past the last frame gets its own wording, so that a number that is too high can
        // be told from a frame that exists but cannot be read.
        ReportFailure(path,
                      rc == AACRDR_ERR_END ? "has no frame " + std::to_string(n)
                                           : "frame " + std::to_string(n) + " cannot be read",
                      rc);
        return kExitFail;
    }
    return WriteOutput(OutPath(args), frame.data(), req.size) ? kExitOk : kExitFail;
}

int RunHeader(const ParsedArgs &args) {
    const std::string &path = args.operands[0];
    Reader reader;
    if (!reader.Open(path, kWholeFile)) {
        return kExitFail;
    }
    std::vector<uint8_t> header(gKoAacRdrGetMaxSampleSize());
    // Holds the buffer's capacity on the way in and the header's length on the way out. A length
    // above the capacity counts as a failure below, so that WriteOutput is never given more bytes
    // than the buffer has.
    uint32_t size = uint32_t(header.size());
    const int32_t rc = gKoAacRdrGetHeader(reader.get(), header.data(), &size);
    if (rc != AACRDR_OK || size > header.size()) {
        ReportFailure(path, "the header copy cannot be had", rc);
        return kExitFail;
    }
    return WriteOutput(OutPath(args), header.data(), size) ? kExitOk : kExitFail;
}

int RunCover(const ParsedArgs &args) {
    const std::string &path = args.operands[0];
    Reader reader;
    if (!reader.Open(path, kWholeFile)) {
        return kExitFail;
    }
    Id3InfoExtn extn{};
    const int32_t rc = PopulateId3InfoExtn(reader.get(), &extn);
    if (rc != AACRDR_OK) {
        ReportFailure(path, "the picture cannot be had", rc);
        return kExitFail;
    }
    AacRdrPicture parts{};
    // The size must be set before the call, as it tells the library which layout of the structure
    // the caller was built with.
    parts.structSize = sizeof parts;
    const bool found =
        extn.picture != nullptr && AacRdrParsePicture(extn.picture, &parts) == AACRDR_OK;
    // The picture bytes belong to the tag record, so they are written out before the release
    // below. `found` and `ok` stay separate so that only a missing picture gets the message about
    // tags; a failed write sets just the exit code here.
    const bool ok = found && WriteOutput(OutPath(args), parts.data, parts.dataSize);
    if (extn.release != nullptr) {
        extn.release(&extn);
    }
    if (!found) {
        ReportError(path, "no picture in the tags");
        return kExitFail;
    }
    return ok ? kExitOk : kExitFail;
}

}  // namespace cli
