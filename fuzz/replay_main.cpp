// Replays saved inputs through a fuzz target's entry point, so that the target's checks run
// in every build and not only under libFuzzer: each argument is a file, given whole to the
// target. A broken check aborts, which fails the run.
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        FILE *f = std::fopen(argv[i], "rb");
        if (f == nullptr) {
            std::fprintf(stderr, "cannot open %s\n", argv[i]);
            return 2;
        }
        std::vector<uint8_t> data;
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
            data.insert(data.end(), buf, buf + n);
        }
        std::fclose(f);
        LLVMFuzzerTestOneInput(data.data(), data.size());
        std::printf("%s: checks held\n", argv[i]);
    }
    return 0;
}
