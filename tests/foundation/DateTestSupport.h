#pragma once
// Shorthand of the date tests' tables of cases.

#include <cstdint>

#include "foundation/NvxDate.h"

namespace nvxtest {

// The packed date of a year, month and day.
inline int32_t D(int32_t y, int32_t m, int32_t d) { return NvxPackDate(y, m, d); }

} // namespace nvxtest
