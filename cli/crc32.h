// CRC-32 with the zlib polynomial (reflected 0xEDB88320), as zlib's crc32() computes it.
#ifndef AACRDR_CLI_CRC32_H
#define AACRDR_CLI_CRC32_H

#include <cstddef>
#include <cstdint>

namespace cli {

// Continues `crc` (0 to start) over `size` bytes.
uint32_t Crc32(uint32_t crc, const uint8_t *data, std::size_t size);

}  // namespace cli

#endif  // AACRDR_CLI_CRC32_H
