#pragma once
// A 16-byte globally unique identifier, laid out as stored in files
// (little-endian D1, D2, D3, then the eight bytes of D4).

#include <cstdint>

namespace platform {

struct Guid {
  uint32_t D1;
  uint16_t D2;
  uint16_t D3;
  uint8_t D4[8];
  friend bool operator==(const Guid&, const Guid&) = default;
};
static_assert(sizeof(Guid) == 16);

} // namespace platform
