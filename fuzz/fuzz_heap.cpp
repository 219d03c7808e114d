/*
 * Zero-filled allocations and their frees share a live count, which Arm leaves untouched when it
 * restarts the attempt count.
 */
#include "fuzz_heap.h"

#include <cstdlib>

#include "platform/heap.h"

namespace {
unsigned long g_attempts = 0;
unsigned long g_failAt = 0;
long g_live = 0;
}  // namespace

namespace fuzzheap {
void Arm(unsigned long k) {
    g_attempts = 0;
    g_failAt = k;
}
long Live() {
    return g_live;
}
}  // namespace fuzzheap

void *AacRdrHeapAlloc(std::size_t size) {
    ++g_attempts;
    // Empty requests use up an attempt too: after Arm(2), a zero-size call then a 16-byte call
    // both return null.
    if (size == 0 || (g_failAt != 0 && g_attempts == g_failAt)) {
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
