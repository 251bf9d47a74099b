// The order two values of one kind take in a comparison: less, equal or
// greater, as CompareVariants answers (0 there means undetermined).

#pragma once

#include <cmath>
#include <cstdint>

namespace NvxValueOrder {

constexpr int16_t kLess = 1;
constexpr int16_t kEqual = 2;
constexpr int16_t kGreater = 3;

template <class T>
constexpr int16_t Order(T A, T B) {
  return A < B ? kLess : B < A ? kGreater : kEqual;
}

// Doubles in the order of the index keys: NaN after every number, equal to itself.
inline int16_t OrderReals(double A, double B) {
  const bool nanA = std::isnan(A);
  const bool nanB = std::isnan(B);
  if (nanA || nanB) return nanA == nanB ? kEqual : nanA ? kGreater : kLess;
  return Order(A, B);
}

} // namespace NvxValueOrder
