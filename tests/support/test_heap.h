// A heap for test builds that counts blocks and can make the k-th allocation fail.
#ifndef AACRDR_TESTS_TEST_HEAP_H
#define AACRDR_TESTS_TEST_HEAP_H

#include <cstddef>

namespace testheap {

// Forgets counts and failure settings.
void Reset();
// The k-th allocation from now (1-based) returns null; 0 turns failures off.
void FailAt(long k);
// Every allocation from now returns null while `on`.
void FailAll(bool on);
// Allocations attempted since Reset (failed ones included).
long Attempts();
// Blocks allocated and not yet freed.
long Live();
// The largest size asked for since Reset.
std::size_t LargestRequest();
// Bytes in blocks allocated and not yet freed, and the most there were at once since Reset.
std::size_t LiveBytes();
std::size_t PeakBytes();

// Makes a failure sweep simple: FailAt(k) for k = 1, 2, ... until a run attempts fewer than k
// allocations.
struct Scope {
    Scope() { Reset(); }
    ~Scope() { Reset(); }
};

}  // namespace testheap

#endif
