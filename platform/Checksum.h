#pragma once
// CRC-32C (the Castagnoli polynomial, reflected, as iSCSI and many storage
// formats use it): a checksum that finds torn and damaged records on disk.

#include <cstddef>
#include <cstdint>

namespace platform {

// The checksum of Size bytes at Data, continuing from Previous (0 to start).
uint32_t Crc32c(const void* Data, size_t Size, uint32_t Previous = 0) noexcept;

} // namespace platform
