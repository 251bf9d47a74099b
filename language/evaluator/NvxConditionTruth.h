// The truth values and level pairs a condition's evaluation gives, the same
// for the reference walker (NvxCoreSolverConditions.cpp) and the decoded form
// (NvxCoreSolverDecodedConditions.cpp).
//
// Truth values: 0 true, 1 false, 2 undecided. A level pair holds in its low
// byte the context level a false outcome depends on, in its high byte the
// level a true outcome depends on.

#pragma once

#include <cstdint>

namespace NvxConditionTruth {

constexpr uint8_t kTrue = 0;
constexpr uint8_t kFalse = 1;
constexpr uint8_t kUndecided = 2;

inline uint8_t LowByte(uint16_t Pair) { return static_cast<uint8_t>(Pair & 0xFF); }
inline uint8_t HighByte(uint16_t Pair) { return static_cast<uint8_t>(Pair >> 8); }
inline uint16_t MakePair(uint16_t F, uint16_t T) { return static_cast<uint16_t>((F & 0xFF) | ((T & 0xFF) << 8)); }

} // namespace NvxConditionTruth
