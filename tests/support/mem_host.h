// An in-memory host: the six file operations over a byte buffer, with a log of every call and
// switches for the faults a host can have.
#ifndef AACRDR_TESTS_MEM_HOST_H
#define AACRDR_TESTS_MEM_HOST_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "aacrdr.h"

struct HostOp {
    char kind;      // 'o' open, 's' seek, 'r' read, 't' tell, 'c' close
    int64_t a = 0;  // seek: offset; read: count asked; tell: result
    int64_t b = 0;  // seek: origin; read: bytes delivered
    bool operator==(const HostOp &o) const { return kind == o.kind && a == o.a && b == o.b; }
};

// For readable test failures.
inline void PrintTo(const HostOp &op, std::ostream *os) {
    *os << op.kind << "(" << op.a << ", " << op.b << ")";
}

class MemHost {
  public:
    explicit MemHost(std::vector<uint8_t> data = {});
    ~MemHost();
    MemHost(const MemHost &) = delete;
    MemHost &operator=(const MemHost &) = delete;

    // The path to open this host's file with.
    const char *path() const { return path_.c_str(); }
    static const AacRdrFileOps *Ops();
    // The same host behind the 64-bit table (AacRdrOpenFile64).
    static const AacRdrFileOps64 *Ops64();

    std::vector<uint8_t> data;
    std::vector<HostOp> log;
    uint32_t maxRead = 0;          // a read delivers at most this many bytes (0: no limit)
    std::vector<uint32_t> chunks;  // read sizes used in turn (cycled) when not empty
    bool openFails = false;
    bool tellFails = false;  // tell returns -1
    bool seekIgnored = false;
    long failSeeksAfter = -1;  // seeks after this many return -1 and move nothing (-1: never)
    long failSeeksFor = -1;    // ... this many of them (-1: every one after)
    long failedSeeks = 0;      // seeks that returned -1, for whatever reason
    long failReadsAfter = -1;  // reads after this many deliver 0 (-1: never)
    int opens = 0;
    int closes = 0;
    int64_t pos = 0;

    void ClearLog() { log.clear(); }
    // The bytes and the position as the library's in-memory file.
    AacRdrMemFile View() const { return AacRdrMemFile{data.data(), data.size(), uint64_t(pos)}; }
    // Only the seeks and reads of the log.
    std::vector<HostOp> SeeksAndReads() const;

  private:
    std::string path_;
    long reads_ = 0;
    long seeks_ = 0;
    size_t chunkIndex_ = 0;
    friend struct MemHostOps;
};

// The reader's stream details, through the interface (a zeroed record when the call fails).
inline AacRdrStreamDetails DetailsOf(const AacRdr *reader) {
    AacRdrStreamDetails d{};
    d.structSize = sizeof d;
    if (AacRdrGetStreamDetails(reader, &d) != AACRDR_OK) {
        d = AacRdrStreamDetails{};
    }
    return d;
}

// Opens `host` with `scanLimit`; returns the result code.
int32_t OpenMem(MemHost &host, AacRdr **reader, uint32_t scanLimit = UINT32_MAX);
// The same through AacRdrOpenFile64.
int32_t OpenMem64(MemHost &host, AacRdr **reader, uint64_t scanLimit = UINT64_MAX);

#endif
