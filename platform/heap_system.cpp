// The system heap behind AacRdrHeapAlloc / AacRdrHeapFree.
#include "platform/heap.h"

#include <cstdlib>

void *AacRdrHeapAlloc(std::size_t size) {
    return size == 0 ? nullptr : std::calloc(1, size);
}

void AacRdrHeapFree(void *block) {
    std::free(block);
}
