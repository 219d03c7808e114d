// Heap services for the library. Every allocation of the library goes through these two
// functions, so that a host build can route them to its own heap and tests can make any
// allocation fail. The system implementation lives in heap_system.cpp; test builds link
// another one in its place.
#ifndef AACRDR_PLATFORM_HEAP_H
#define AACRDR_PLATFORM_HEAP_H

#include <cstddef>

// Returns `size` zero-filled bytes, or null when none can be had (or `size` is 0).
void *AacRdrHeapAlloc(std::size_t size);
// Frees a block from AacRdrHeapAlloc; null is ignored.
void AacRdrHeapFree(void *block);

#endif  // AACRDR_PLATFORM_HEAP_H
