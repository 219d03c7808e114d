// The tool's reader: one input opened once and handed to the library, and the walk over its
// frames.
#ifndef AACRDR_CLI_READER_H
#define AACRDR_CLI_READER_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "aacrdr.h"
#include "report.h"

namespace cli {

// The scan budget that makes the reader's counts exact and its positioning frame-exact.
constexpr uint64_t kWholeFile = UINT64_MAX;

// Input that is not a regular file (standard input as "-", a pipe, /dev/fd/N, a FIFO, a
// device) is read into memory whole before the reader opens it, up to this many bytes; longer
// input is refused.
constexpr uint64_t kMaxHeldInput = uint64_t(1) << 30;
constexpr const char *kMaxHeldInputText = "1 GiB";

// Why a file could not be opened: the library's result code and what it means for the file.
struct OpenFailure {
    int32_t rc = AACRDR_OK;
    std::string what;
};

// A reader open on one input; closed with the object. The path is opened once, by the tool:
// a regular file is handed to the library already open, through 64-bit stdio operations (so
// the library never opens the path again, and files of any size are read whole); anything
// else is read into memory first (see kMaxHeldInput) and served from there. "-" is standard
// input. A stream with no frame at all (an ADTS header alone) is refused.
class Reader {
  public:
    Reader() = default;
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;
    ~Reader();

    // Opens `path`; on failure returns false and reports it, naming the file, the reason and
    // the result code, on standard error, or into `*failure` when it is given.
    bool Open(const std::string &path, uint64_t scanLimit, OpenFailure *failure = nullptr);
    AacRdr *get() const { return handle_; }
    int32_t format() const { return gKoAacframetype(handle_); }

  private:
    AacRdr *handle_ = nullptr;
    FILE *file_ = nullptr;       // the open input, when it is the tool's to close
    std::vector<uint8_t> held_;  // the bytes of input that is not a regular file
    AacRdrMemFile memory_{};     // the block the library reads them from
};

// The reason for a failed read of frames after the open: a read failure or a seek failure of
// the host (the file changed or became unreadable while it was read), or another refusal.
std::string ReadFailureReason(int32_t rc);

// Reads the frames from number `from` on, `count` at most (a refused frame counts), into
// `frame` (AACRDR_MAX_SAMPLE_SIZE bytes), and calls `take(n, size)` for each one delivered.
// A refused frame gives one warning, "frame N refused (RESULT_NAME)" and `refusedNote`, and
// the walk goes on, unless the reader could not even step to it. The walk ends at the end of
// the stream; it stops early, returning false, when `take` returns false, or when the file
// changed under the reader or the system failed a read or seek (AACRDR_ERR_READ,
// AACRDR_ERR_SEEK: reported on standard error, naming the frame; never a quiet end).
bool ForEachFrame(const Reader &reader, const std::string &path, uint32_t from, uint32_t count,
                  const char *refusedNote, std::vector<uint8_t> *frame,
                  const std::function<bool(uint32_t n, uint32_t size)> &take);

}  // namespace cli

#endif  // AACRDR_CLI_READER_H
