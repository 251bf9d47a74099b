/*
 * Computes CRC-32C over a block of bytes, by the processor's instruction where it is present and
 * otherwise by tables built at compile time. Both ways take eight bytes per step, then the rest
 * singly, and must give the same result, since stored checksums may be compared on another
 * machine.
 */
#include "platform/Checksum.h"

#include <array>
#include <cstring>

namespace platform {
namespace {

constexpr uint32_t kPolynomial = 0x82F63B78; // Castagnoli, reflected

// Eight tables, so that eight bytes are taken in one step.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    // Entry 128 shifts right seven times to 1, and the eighth step then leaves kPolynomial itself.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? kPolynomial : 0);
    t[0][i] = crc;
  }
  // t[k][i] is the effect of byte i followed by k zero bytes.
  for (size_t k = 1; k < 8; ++k)
    for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr Tables kTables = MakeTables();

#if defined(__x86_64__)
// The processor's own CRC-32C instruction (SSE 4.2), some ten times faster.
__attribute__((target("sse4.2"))) uint32_t Crc32cInstruction(const uint8_t* p, size_t size, uint32_t crc) noexcept {
  uint64_t wide = crc;
  for (; size >= 8; size -= 8, p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    wide = __builtin_ia32_crc32di(wide, word);
  }
  crc = static_cast<uint32_t>(wide);
  for (; size > 0; --size, ++p) crc = __builtin_ia32_crc32qi(crc, *p);
  return crc;
}

bool HasCrc32cInstruction() noexcept {
  static const bool has = __builtin_cpu_supports("sse4.2");
  return has;
}
#endif

} // namespace

uint32_t Crc32c(const void* Data, size_t Size, uint32_t Previous) noexcept {
  const auto* p = static_cast<const uint8_t*>(Data);
  // Undoing the final inversion of the previous call lets a checksum continue across blocks.
  uint32_t crc = ~Previous;
#if defined(__x86_64__)
  if (HasCrc32cInstruction()) return ~Crc32cInstruction(p, Size, crc);
#endif
  for (; Size >= 8; Size -= 8, p += 8) {
    uint32_t low, high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + 4, 4);
    low ^= crc; // little-endian: the byte order of the tables
    // The first byte has seven more after it in this step, hence table 7; the last uses table 0.
    crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^
          kTables[4][low >> 24] ^ kTables[3][high & 0xFF] ^ kTables[2][(high >> 8) & 0xFF] ^
          kTables[1][(high >> 16) & 0xFF] ^ kTables[0][high >> 24];
  }
  for (; Size > 0; --Size, ++p) crc = (crc >> 8) ^ kTables[0][(crc ^ *p) & 0xFF];
  return ~crc;
}

} // namespace platform
