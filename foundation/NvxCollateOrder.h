#pragma once
// A shortcut of the built-in collation (NvxCollateCompare, NvxString.h) for
// callers that know where two texts first differ.

#include "foundation/NvxString.h"

// The order NvxCollateCompare gives two texts whose characters agree up to
// the first that differ, A in one and B in the other: below or above 0 when
// their primary values differ, 0 when the rest must decide (equal primary
// values, or a sharp s that counts as "ss"). Flags as there, Prefix aside.
int NvxCollateFirstDifference(char A, char B, TNvxCollateFlags Flags) noexcept;
