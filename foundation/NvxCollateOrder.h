#pragma once
// The built-in collation's keys of single-byte characters (NvxCollateCompare,
// NvxString.h), for callers that know where two texts first differ.

#include <array>
#include <cstdint>

#include "foundation/NvxString.h"

// A key per character below 256: primary value * 2 + accent mark, or
// kNvxCollateTwoUnits for a sharp s that counts as "ss".
using TNvxCollateKeys = std::array<uint32_t, 256>;
inline constexpr uint32_t kNvxCollateTwoUnits = 0x80000000u;

// The keys under Flags (CaseSensitive and SharpSAsS shape them, Prefix not).
const TNvxCollateKeys& NvxCollateKeys(TNvxCollateFlags Flags) noexcept;

// The order NvxCollateCompare gives two texts whose characters agree up to
// the first that differ, A in one and B in the other, under the flags Keys
// are of: below or above 0 when their primary values differ, 0 when the rest
// must decide (equal primary values, or a sharp s that counts as "ss").
inline int NvxCollateFirstDifference(const TNvxCollateKeys& Keys, char A, char B) noexcept {
  const uint32_t ka = Keys[static_cast<uint8_t>(A)], kb = Keys[static_cast<uint8_t>(B)];
  if (((ka | kb) & kNvxCollateTwoUnits) != 0 || (ka ^ kb) <= 1) return 0;
  return ka < kb ? -1 : 1;
}
