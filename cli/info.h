// What `aacrdr info` finds in a file, shared with `aacrdr scan`, which gives the same report
// for many files.
#ifndef AACRDR_CLI_INFO_H
#define AACRDR_CLI_INFO_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "args.h"
#include "reader.h"
#include "text.h"

namespace cli {

// A picture of the tags, as the report gives it.
struct PictureFacts {
    std::string mime;  // as the tag stores it
    uint32_t type = 0;
    uint32_t size = 0;  // the picture data's bytes
};

struct InfoReport {
    int32_t format = -1;
    std::optional<uint32_t> sampleRate, frameLength, frameMs, frameCount, durationMs;
    std::optional<uint32_t> scannedFrames, headerLen;
    std::optional<uint64_t> scannedBytes;
    std::optional<uint64_t> dataSize;
    std::optional<uint32_t> objectType, channels;
    std::optional<bool> sbr, ps;
    const char *channelLayout = nullptr;                     // the layout's name, when it has one
    std::vector<std::pair<const char *, std::string>> tags;  // only the texts present
    std::optional<PictureFacts> picture;
    AacRdrTagSummary tagSummary{};  // the tags found and where each text came from
    std::vector<std::pair<const char *, const char *>> sources;  // for each text present
    // The stream's format parts, in order (one unless the format changes within the stream).
    std::vector<AacRdrPart> parts;
};

// Opens `path` with the scan budget `scanLimit` and fills `report`. When the file cannot be
// opened, returns false and reports it: on standard error, or into `*failure` when it is given.
// Uses nothing but the reader it opens, so several threads may collect different files at once.
bool Collect(const std::string &path, uint64_t scanLimit, InfoReport *report,
             OpenFailure *failure = nullptr);

// The exact duration in seconds, frames x samples per frame / rate (summed over the parts when
// the format changes), when the report has them.
std::optional<double> ExactSeconds(const InfoReport &report);

// The report's members, as `info --json` gives them, into the object `json` has open.
void WriteInfoMembers(JsonWriter &json, const InfoReport &report);

// The report as `info --json` prints it: one JSON object and a line break.
std::string PrintJson(const InfoReport &report);

// The --scan-limit option of `command` (the whole file when it is absent). Reports a bad value
// on standard error and returns false.
bool ScanLimitOption(const ParsedArgs &args, const char *command, uint64_t *scanLimit);

}  // namespace cli

#endif  // AACRDR_CLI_INFO_H
