/*
 * Serves the reader's file callbacks from a byte buffer and records what was asked. A MemHost
 * registers itself under a generated path; Open looks that path up and hands the host itself back
 * as the file handle, so the later callbacks reach its position, log and fault switches through
 * that pointer. Calls that reach a host are logged even when they are made to fail. The registry
 * is shared and unlocked, so hosts must be created and destroyed while no other thread uses it.
 */
#include "mem_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace {
std::map<std::string, MemHost *> &Registry() {
    static std::map<std::string, MemHost *> hosts;
    return hosts;
}
int g_next = 0;
}  // namespace

struct MemHostOps {
    static MemHost *Self(void *file) { return static_cast<MemHost *>(file); }

    static void *Open(const char *path, const char *mode) {
        auto it = Registry().find(path);
        // An unknown path or a mode other than "rb" is refused before any host is touched, so it
        // leaves no log entry.
        if (it == Registry().end() || std::strcmp(mode, "rb") != 0) {
            return nullptr;
        }
        MemHost *h = it->second;
        h->log.push_back({'o'});
        h->opens++;
        if (h->openFails) {
            return nullptr;
        }
        h->pos = 0;
        return h;
    }
    static int32_t Seek(void *file, int32_t offset, int32_t origin) {
        return Seek64(file, offset, origin);
    }
    static int32_t Seek64(void *file, int64_t offset, int32_t origin) {
        MemHost *h = Self(file);
        h->log.push_back({'s', offset, origin});
        const long k = h->seeks_++;
        // Seeks count from 0: with failSeeksAfter 2 and failSeeksFor 3, seeks 2, 3 and 4 fail and
        // seek 5 works again.
        if (h->failSeeksAfter >= 0 && k >= h->failSeeksAfter &&
            (h->failSeeksFor < 0 || k < h->failSeeksAfter + h->failSeeksFor)) {
            h->failedSeeks++;
            return -1;
        }
        // Reports success while pos stays put, and failedSeeks is not raised.
        if (h->seekIgnored) {
            return 0;
        }
        // The seek itself is the library's in-memory one, over this host's bytes.
        AacRdrMemFile f = h->View();
        if (AacRdrMemSeek64(&f, offset, origin) != 0) {
            h->failedSeeks++;
            return -1;
        }
        // The view is a separate record, so its new position must be copied back; a refused seek
        // has already returned and left pos alone.
        h->pos = int64_t(f.pos);
        return 0;
    }
    static uint32_t Read(void *dst, uint32_t size, uint32_t count, void *file) {
        MemHost *h = Self(file);
        uint64_t want = uint64_t(size) * count;
        if (h->maxRead != 0) {
            want = std::min<uint64_t>(want, h->maxRead);
        }
        if (!h->chunks.empty()) {
            // With chunks {3, 5} reads are capped at 3, 5, 3 and so on; the index also advances on
            // a read that failReadsAfter then empties.
            want = std::min<uint64_t>(want, h->chunks[h->chunkIndex_++ % h->chunks.size()]);
        }
        if (h->failReadsAfter >= 0 && h->reads_ >= h->failReadsAfter) {
            want = 0;
        }
        h->reads_++;
        // Byte by byte counts (the reader asks for items of one byte), through the library's
        // in-memory read.
        AacRdrMemFile f = h->View();
        const uint64_t n = want == 0 ? 0 : AacRdrMemRead(dst, 1, uint32_t(want), &f);
        h->pos = int64_t(f.pos);
        h->log.push_back({'r', int64_t(count), int64_t(n)});
        return uint32_t(n);
    }
    static void Reserved() {}
    static int32_t Close(void *file) {
        MemHost *h = Self(file);
        h->log.push_back({'c'});
        h->closes++;
        return 0;
    }
    static int32_t Tell(void *file) { return int32_t(Tell64(file)); }
    static int64_t Tell64(void *file) {
        MemHost *h = Self(file);
        int64_t r = h->tellFails ? -1 : h->pos;
        h->log.push_back({'t', r});
        return r;
    }
};

MemHost::MemHost(std::vector<uint8_t> d) : data(std::move(d)) {
    char name[32];
    // The counter is never stepped back, so a path is not reused after its host is gone.
    std::snprintf(name, sizeof name, "mem:%d", g_next++);
    path_ = name;
    Registry()[path_] = this;
}

MemHost::~MemHost() {
    Registry().erase(path_);
}

const AacRdrFileOps *MemHost::Ops() {
    static const AacRdrFileOps ops = {MemHostOps::Open,     MemHostOps::Seek,  MemHostOps::Read,
                                      MemHostOps::Reserved, MemHostOps::Close, MemHostOps::Tell};
    return &ops;
}

const AacRdrFileOps64 *MemHost::Ops64() {
    static const AacRdrFileOps64 ops = {sizeof(AacRdrFileOps64), MemHostOps::Open,
                                        MemHostOps::Seek64,      MemHostOps::Read,
                                        MemHostOps::Close,       MemHostOps::Tell64};
    return &ops;
}

std::vector<HostOp> MemHost::SeeksAndReads() const {
    std::vector<HostOp> out;
    for (const HostOp &op : log) {
        if (op.kind == 's' || op.kind == 'r') {
            out.push_back(op);
        }
    }
    return out;
}

int32_t OpenMem(MemHost &host, AacRdr **reader, uint32_t scanLimit) {
    AacRdrOpenParams params{MemHost::Ops(), scanLimit};
    return gKoAacRdrOpenFile(reader, host.path(), &params);
}

int32_t OpenMem64(MemHost &host, AacRdr **reader, uint64_t scanLimit) {
    const AacRdrOpenParams64 params{sizeof(AacRdrOpenParams64), scanLimit};
    return AacRdrOpenFile64(reader, host.path(), MemHost::Ops64(), &params);
}
