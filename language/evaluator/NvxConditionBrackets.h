#pragma once
// How a condition's "(" is read: a bracketed condition, or the bracketed
// left operand of a comparison. The reference walker and the condition
// translator read it alike.

#include <cstdint>
#include <string_view>

// Bytes that make a bracket a condition when they stand right inside it: the
// comparisons, "not", "and" and "or".
bool NvxIsConditionByte(uint8_t Byte) noexcept;

// Whether the "(" at Pos opens the left operand of a comparison, as in
// "(Preis - 1) > 3", rather than a bracketed condition: it holds no condition
// byte of its own, and after its ")" comes neither the end nor ")", "and" or
// "or". Damaged code counts as a bracketed condition, whose walk reports it.
bool NvxBracketIsComparisonOperand(std::string_view Code, int32_t Pos);
