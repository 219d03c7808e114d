/*
 * Delivers a finished block of bytes to a named file or to standard output, and turns a failed
 * open or write into one message and a false result.
 */
#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "report.h"

namespace cli {

void BinaryStdout() {
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

bool WriteOutput(const std::string &outPath, const uint8_t *data, std::size_t size) {
    const bool toStdout = outPath.empty() || outPath == "-";
    if (toStdout) {
        BinaryStdout();
    }
    FILE *file = toStdout ? stdout : std::fopen(outPath.c_str(), "wb");
    if (file == nullptr) {
        ReportError(outPath, std::string("cannot be written: ") + std::strerror(errno));
        return false;
    }
    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    // The flush or close stands left of && so that it runs even after a failed write. Buffered
    // bytes may reach the disk just then, so its result counts too.
    ok = (toStdout ? std::fflush(file) : std::fclose(file)) == 0 && ok;
    if (!ok) {
        ReportError(toStdout ? "standard output" : outPath, "write failed");
    }
    return ok;
}

}  // namespace cli
