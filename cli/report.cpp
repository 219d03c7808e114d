/*
 * Turns result and format codes into names and prints the tool's messages on standard error, which
 * keeps them apart from data a command writes to standard output.
 */
#include "report.h"

#include <cstdio>

#include "aacrdr.h"

namespace cli {

const char *ResultName(int32_t rc) {
    return AacRdrResultName(rc);
}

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

// Unlike ReportError, this adds the library's result name, for failures that come with a code.
void ReportFailure(const std::string &path, const std::string &what, int32_t rc) {
    std::fprintf(stderr, "aacrdr: %s: %s (%s)\n", path.c_str(), what.c_str(), ResultName(rc));
}

void ReportError(const std::string &path, const std::string &what) {
    std::fprintf(stderr, "aacrdr: %s: %s\n", path.c_str(), what.c_str());
}

void Warn(const std::string &path, const std::string &what) {
    std::fprintf(stderr, "aacrdr: warning: %s: %s\n", path.c_str(), what.c_str());
}

}  // namespace cli
