#include "test_heap.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/heap.h"

namespace {
// Atomic, so that readers on several threads at once count right.
std::atomic<long> g_attempts{0};
std::atomic<long> g_live{0};
std::atomic<long> g_failAt{0};
std::atomic<bool> g_failAll{false};
std::atomic<std::size_t> g_largest{0};
std::atomic<std::size_t> g_liveBytes{0};
std::atomic<std::size_t> g_peakBytes{0};
// Each block is preceded by its size, in a header that keeps the block's alignment; the block
// still ends where the heap block ends, so a read past it is caught.
constexpr std::size_t kHeader = alignof(std::max_align_t);

// Raises `max` to at least `value`.
void RaiseTo(std::atomic<std::size_t> &max, std::size_t value) {
    std::size_t seen = max;
    while (value > seen && !max.compare_exchange_weak(seen, value)) {
    }
}
}  // namespace

namespace testheap {
void Reset() {
    g_attempts = 0;
    g_failAt = 0;
    g_failAll = false;
    g_largest = 0;
    g_peakBytes = g_liveBytes.load();
}
void FailAt(long k) {
    g_failAt = k == 0 ? 0 : g_attempts + k;
}
void FailAll(bool on) {
    g_failAll = on;
}
long Attempts() {
    return g_attempts;
}
long Live() {
    return g_live;
}
std::size_t LargestRequest() {
    return g_largest;
}
std::size_t LiveBytes() {
    return g_liveBytes;
}
std::size_t PeakBytes() {
    return g_peakBytes;
}
}  // namespace testheap

void *AacRdrHeapAlloc(std::size_t size) {
    const long attempt = ++g_attempts;
    RaiseTo(g_largest, size);
    const long failAt = g_failAt;
    if (g_failAll || (failAt != 0 && attempt == failAt) || size == 0) {
        return nullptr;
    }
    auto *p = static_cast<unsigned char *>(std::calloc(1, kHeader + size));
    if (p == nullptr) {
        return nullptr;
    }
    std::memcpy(p, &size, sizeof size);
    ++g_live;
    RaiseTo(g_peakBytes, g_liveBytes += size);
    return p + kHeader;
}

void AacRdrHeapFree(void *block) {
    if (block != nullptr) {
        unsigned char *p = static_cast<unsigned char *>(block) - kHeader;
        std::size_t size;
        std::memcpy(&size, p, sizeof size);
        --g_live;
        g_liveBytes -= size;
        std::free(p);
    }
}
