#pragma once
// Device units are 16 bits wide: computed in 64 bits, then held to that range.

#include <algorithm>
#include <cstdint>
#include <limits>

inline int16_t NvxClampDevice(int64_t Value) noexcept {
  return static_cast<int16_t>(
      std::clamp<int64_t>(Value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}
