// The heap of the fuzz targets: counts live blocks and can make the k-th allocation fail, so
// that an input also chooses which allocation runs out.
#ifndef AACRDR_FUZZ_FUZZ_HEAP_H
#define AACRDR_FUZZ_FUZZ_HEAP_H

namespace fuzzheap {

// Counts from zero again; the k-th allocation from now fails (0: none fails).
void Arm(unsigned long k);
// Blocks allocated and not yet freed.
long Live();

}  // namespace fuzzheap

#endif
