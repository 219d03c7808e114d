// Assertions of the fuzz targets: a broken promise of the library stops the run with a message,
// so the fuzzer keeps the input.
#ifndef AACRDR_FUZZ_FUZZ_CHECK_H
#define AACRDR_FUZZ_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

// True when `rc` is one of the listed result codes.
inline bool FuzzOneOf(int rc, std::initializer_list<int> codes) {
    for (int c : codes) {
        if (rc == c) {
            return true;
        }
    }
    return false;
}

#endif
