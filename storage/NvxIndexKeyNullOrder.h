#pragma once
// The order of an index key part by its value and its null-flag byte (1
// present, 0 null), and the order of a 4-byte integer value: the one rule
// that the key plan's comparers (NvxIndexKeyPlan.h) and the tree's inline
// order of one integer (NvxIntegerKeyLess, NvxBTree.h) both keep.

#include <cstdint>

#include "foundation/hvMemory.h"

// Two signed little-endian 32-bit integers: below 0, 0, above 0.
inline int NvxInt32Order(const uint8_t* A, const uint8_t* B) noexcept {
  const int32_t a = ThvMemory::ReadInteger(A, 0), b = ThvMemory::ReadInteger(B, 0);
  return (a > b) - (a < b);
}

// Two parts with null flags FlagA and FlagB whose values order as Values()
// does. NullsFirst (levels 4 and 5): a null orders before every value and
// equal to another null, the values unread; else the flags order only values
// that order equal, a null first.
template <class TValues>
inline int NvxFlaggedPartOrder(uint8_t FlagA, uint8_t FlagB, bool NullsFirst, TValues&& Values) {
  const int flags = int(FlagA != 0) - int(FlagB != 0);
  if (NullsFirst && (FlagA == 0 || FlagB == 0)) return flags;
  const int order = Values();
  return order != 0 ? order : flags;
}
