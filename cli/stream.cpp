/*
 * Holds the tool's stream handling: messages on standard error, a reader that owns one library
 * handle, the walk over its frames, and the writing of output. A command opens a Reader, passes it
 * to ForEachFrame, and receives each delivered frame through a callback. The frame's bytes are in
 * the buffer the caller supplied.
 */
#include "stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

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

void ReportFailure(const std::string &path, const std::string &what, int32_t rc) {
    std::fprintf(stderr, "aacrdr: %s: %s (%s)\n", path.c_str(), what.c_str(), ResultName(rc));
}

void ReportError(const std::string &path, const std::string &what) {
    std::fprintf(stderr, "aacrdr: %s: %s\n", path.c_str(), what.c_str());
}

void Warn(const std::string &path, const std::string &what) {
    std::fprintf(stderr, "aacrdr: warning: %s: %s\n", path.c_str(), what.c_str());
}

// A null handle means that nothing was opened or that the open failed, so there is nothing to
// close.
Reader::~Reader() {
    if (handle_ != nullptr) {
        gKoAacRdrCloseFile(handle_);
    }
}

bool Reader::Open(const std::string &path, uint32_t scanLimit, OpenFailure *failure) {
    const AacRdrOpenParams params{AacRdrStdioFileOps(), scanLimit};
    const int32_t rc = gKoAacRdrOpenFile(&handle_, path.c_str(), &params);
    if (rc == AACRDR_OK) {
        return true;
    }
    // Reset so that the destructor does not close a handle after a failed open.
    handle_ = nullptr;
    const char *what = rc == AACRDR_ERR_OPEN ? "cannot be opened" : "cannot be read as AAC";
    // A caller that passes `failure` gets the code and reason and nothing is printed; otherwise
    // the message goes to standard error.
    if (failure != nullptr) {
        *failure = OpenFailure{rc, what};
    } else {
        ReportFailure(path, what, rc);
    }
    return false;
}

bool ForEachFrame(const Reader &reader, const std::string &path, uint32_t from, uint32_t count,
                  const char *refusedNote, std::vector<uint8_t> *frame,
                  const std::function<bool(uint32_t n, uint32_t size)> &take) {
    uint32_t walked = 0;
    // Frame numbers start at 1. The n != 0 test ends the walk when n wraps round after 4294967295,
    // and makes a start at 0 walk nothing.
    for (uint32_t n = from; walked < count && n != 0; ++n) {
        AacRdrSampleReq req{n, 0, frame->data()};
        const int32_t rc = gKoAacRdrReadSample(reader.get(), &req);
        if (rc == AACRDR_ERR_END || rc == AACRDR_ERR_NEED_DATA) {
            break;
        }
        // Refused frames count too: from 5 with count 3 and frame 6 refused, `take` sees 5 and 7,
        // and the walk ends there.
        ++walked;
        if (rc != AACRDR_OK) {
            Warn(path,
                 "frame " + std::to_string(n) + " refused (" + ResultName(rc) + ")" + refusedNote);
            if (req.sampleNum != n) {
                break;  // the reader could not even step to the frame: nothing after it
            }
            continue;
        }
        // `take` has to use or copy the bytes before it returns, since the next read is given the
        // same buffer.
        if (!take(n, req.size)) {
            return false;
        }
    }
    return true;
}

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
    // An empty block skips fwrite, so `data` may be null then; the file is still created, or
    // emptied if it exists.
    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    ok = (toStdout ? std::fflush(file) : std::fclose(file)) == 0 && ok;
    if (!ok) {
        ReportError(toStdout ? "standard output" : outPath, "write failed");
    }
    return ok;
}

}  // namespace cli
