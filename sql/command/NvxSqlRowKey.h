#pragma once
// The key of a row of values: equal values give equal keys, NULL equal to
// NULL (as GROUP BY, DISTINCT and the set operations compare rows), numbers
// by their value whatever their kind (1 and 1.0, -0.0 and 0.0 are one
// value), texts exactly.

#include <string>

#include "foundation/NvxVariant.h"

// Appends Value's part of a row key to Key.
void NvxAppendRowKey(std::string& Key, const TNvxVariant& Value);
