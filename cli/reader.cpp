#include "reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <sys/types.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace cli {

namespace {

// The library's file operations over a FILE the tool has opened: `open` hands back the FILE
// the path argument carries, `close` leaves it to the tool.
void *OpenedFile(const char *path, const char * /*mode*/) {
    return const_cast<char *>(path);
}
int32_t KeepOpen(void * /*file*/) {
    return 0;
}
const AacRdrFileOps64 *OpenedFileOps() {
    static const AacRdrFileOps64 ops = {sizeof(AacRdrFileOps64), OpenedFile, AacRdrStdioSeek64,
                                        AacRdrStdioRead,         KeepOpen,   AacRdrStdioTell64};
    return &ops;
}

enum class InputKind { kRegular, kFolder, kOther };

// What the open input is, from the open descriptor itself (so that it is the file read).
bool KindOf(FILE *file, InputKind *kind) {
#if defined(_WIN32)
    struct _stat64 st;
    if (_fstat64(_fileno(file), &st) != 0) {
        return false;
    }
    const int type = st.st_mode & _S_IFMT;
    *kind = type == _S_IFREG   ? InputKind::kRegular
            : type == _S_IFDIR ? InputKind::kFolder
                               : InputKind::kOther;
#else
    struct stat st;
    if (fstat(fileno(file), &st) != 0) {
        return false;
    }
    *kind = S_ISREG(st.st_mode)   ? InputKind::kRegular
            : S_ISDIR(st.st_mode) ? InputKind::kFolder
                                  : InputKind::kOther;
#endif
    return true;
}

// Reads the rest of `file` into `out`, up to kMaxHeldInput bytes. Returns "" or the reason
// it could not.
std::string ReadWhole(FILE *file, std::vector<uint8_t> *out) {
    constexpr std::size_t kStep = 1 << 16;
    for (;;) {
        const std::size_t have = out->size();
        if (have > kMaxHeldInput) {
            return std::string("is not a regular file and is longer than ") + kMaxHeldInputText +
                   ", the most the tool holds in memory: give it as a file";
        }
        out->resize(have + kStep);
        const std::size_t got = std::fread(out->data() + have, 1, kStep, file);
        out->resize(have + got);
        if (got < kStep) {
            if (std::ferror(file)) {
                return std::string("cannot be read: ") + std::strerror(errno);
            }
            return "";
        }
    }
}

// What a failed open of the library means for the file.
const char *OpenFailureText(int32_t rc) {
    switch (rc) {
        case AACRDR_ERR_TAG_PAST_END:
            return "its ID3v2 tag runs past the end of the file";
        case AACRDR_ERR_READ:
            return "could not be read whole (a read failed, or the file shrank as it was read)";
        case AACRDR_ERR_SEEK:
            return "cannot be positioned in (a seek failed)";
        case AACRDR_ERR_NOMEM:
            return "cannot be read: out of memory";
        case AACRDR_ERR_OPEN:
            return "cannot be opened";
        default:
            return "cannot be read as AAC";
    }
}

}  // namespace

std::string ReadFailureReason(int32_t rc) {
    switch (rc) {
        case AACRDR_ERR_READ:
            return "changed while it was read, or a read failed: a frame the open counted "
                   "cannot be read";
        case AACRDR_ERR_SEEK:
            return "changed while it was read, or a seek failed";
        default:
            return "cannot be read";
    }
}

Reader::~Reader() {
    if (handle_ != nullptr) {
        gKoAacRdrCloseFile(handle_);
    }
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool Reader::Open(const std::string &path, uint64_t scanLimit, OpenFailure *failure) {
    int32_t rc = AACRDR_OK;
    auto fail = [&](int32_t code, const std::string &reason) {
        if (failure != nullptr) {
            *failure = OpenFailure{code, reason};
        } else {
            ReportFailure(path, reason, code);
        }
        return false;
    };
    FILE *input = nullptr;
    if (path == "-") {
#if defined(_WIN32)
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        input = stdin;
    } else {
        file_ = std::fopen(path.c_str(), "rb");
        if (file_ == nullptr) {
            const int error = errno;
#if defined(_WIN32)
            // Windows refuses to open a folder at all, as access denied: say what it is.
            struct _stat64 st;
            if (error == EACCES && _stat64(path.c_str(), &st) == 0 &&
                (st.st_mode & _S_IFMT) == _S_IFDIR) {
                return fail(AACRDR_ERR_OPEN, "is a directory");
            }
#endif
            return fail(AACRDR_ERR_OPEN, std::string("cannot be opened: ") + std::strerror(error));
        }
        input = file_;
    }
    InputKind kind = InputKind::kOther;
    if (!KindOf(input, &kind)) {
        return fail(AACRDR_ERR_OPEN, std::string("cannot be opened: ") + std::strerror(errno));
    }
    if (kind == InputKind::kFolder) {
        return fail(AACRDR_ERR_OPEN, "is a directory");
    }
    const AacRdrOpenParams64 params{sizeof(AacRdrOpenParams64), scanLimit};
    if (kind == InputKind::kRegular) {
        // The reader buffers for itself: stdio's buffer would only copy its reads once more.
        std::setvbuf(input, nullptr, _IONBF, 0);
        rc = AacRdrOpenFile64(&handle_, reinterpret_cast<const char *>(input), OpenedFileOps(),
                              &params);
    } else {
        const std::string unread = ReadWhole(input, &held_);
        if (!unread.empty()) {
            return fail(AACRDR_ERR_READ, unread);
        }
        memory_ = AacRdrMemFile{held_.data(), held_.size(), 0};
        rc = AacRdrOpenFile64(&handle_, reinterpret_cast<const char *>(&memory_),
                              AacRdrMemFileOps64(), &params);
    }
    if (rc != AACRDR_OK) {
        handle_ = nullptr;
        return fail(rc, OpenFailureText(rc));
    }
    // A stream the reader found no frame in (an ADTS header alone): nothing to read.
    AacRdrStreamInfo info;
    if (AacRdrGetStreamInfo(handle_, &info) == AACRDR_OK && info.frameCount == 0 &&
        info.frameCountExact) {
        gKoAacRdrCloseFile(handle_);
        handle_ = nullptr;
        return fail(AACRDR_ERR_END, "holds no frame");
    }
    return true;
}

bool ForEachFrame(const Reader &reader, const std::string &path, uint32_t from, uint32_t count,
                  const char *refusedNote, std::vector<uint8_t> *frame,
                  const std::function<bool(uint32_t n, uint32_t size)> &take) {
    uint32_t walked = 0;
    for (uint32_t n = from; walked < count && n != 0; ++n) {
        AacRdrSampleReq req{n, 0, frame->data()};
        const int32_t rc = gKoAacRdrReadSample(reader.get(), &req);
        if (rc == AACRDR_ERR_END || rc == AACRDR_ERR_NEED_DATA) {
            break;
        }
        if (rc == AACRDR_ERR_READ || rc == AACRDR_ERR_SEEK) {
            std::fflush(stdout);
            ReportFailure(path, "frame " + std::to_string(n) + ": " + ReadFailureReason(rc), rc);
            return false;
        }
        ++walked;
        if (rc != AACRDR_OK) {
            Warn(path,
                 "frame " + std::to_string(n) + " refused (" + ResultName(rc) + ")" + refusedNote);
            if (req.sampleNum != n) {
                break;  // the reader could not even step to the frame: nothing after it
            }
            continue;
        }
        if (!take(n, req.size)) {
            return false;
        }
    }
    return true;
}

}  // namespace cli
