// A host that reaches past the public header: it must not compile. The build refusing it is
// what the host_sees_only_the_public_header test checks.
#include "aacrdr.h"
#include "reader/reader_state.h"

int main() {
    return 0;
}
