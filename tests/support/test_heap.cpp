#include "test_heap.h"

#include <atomic>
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
}  // namespace

namespace testheap {
void Reset() {
    g_attempts = 0;
    g_failAt = 0;
    g_failAll = false;
    g_largest = 0;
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
}  // namespace testheap

void *AacRdrHeapAlloc(std::size_t size) {
    const long attempt = ++g_attempts;
    std::size_t largest = g_largest;
    while (size > largest && !g_largest.compare_exchange_weak(largest, size)) {
    }
    const long failAt = g_failAt;
    if (g_failAll || (failAt != 0 && attempt == failAt) || size == 0) {
        return nullptr;
    }
    void *p = std::calloc(1, size);
    if (p != nullptr) {
        ++g_live;
    }
    return p;
}

void AacRdrHeapFree(void *block) {
    if (block != nullptr) {
        --g_live;
        std::free(block);
    }
}
