#include "test_heap.h"

#include <cstdlib>
#include <cstring>

#include "platform/heap.h"

namespace {
long g_attempts = 0;
long g_live = 0;
long g_failAt = 0;
bool g_failAll = false;
std::size_t g_largest = 0;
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
    ++g_attempts;
    if (size > g_largest) {
        g_largest = size;
    }
    if (g_failAll || (g_failAt != 0 && g_attempts == g_failAt) || size == 0) {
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
