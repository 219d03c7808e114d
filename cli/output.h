// Writing the tool's output: a file, or standard output in binary mode.
#ifndef AACRDR_CLI_OUTPUT_H
#define AACRDR_CLI_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace cli {

// Puts standard output in binary mode where the C library distinguishes it (Windows).
void BinaryStdout();

// Writes `size` bytes to `outPath`, or to standard output for an empty path or "-".
// Reports a failure and returns false.
bool WriteOutput(const std::string &outPath, const uint8_t *data, std::size_t size);

}  // namespace cli

#endif  // AACRDR_CLI_OUTPUT_H
