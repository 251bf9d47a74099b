#pragma once
// Integers as NvxFormatFloat (foundation/NvxString.h) prints numbers, every
// digit exact: a double holds integers beyond 2^53 only roughly.

#include <cstdint>
#include <string>

// Value with Decimals (at most 11) zero decimals, DecimalSep for the point,
// ThousandsSep (0: none) every three digits before it, Fill in front up to
// Width (at most 80): the very text NvxFormatFloat gives where a double holds
// Value exactly.
std::string NvxFormatInteger(int32_t Width, int32_t Decimals, char ThousandsSep, char DecimalSep, char Fill,
                             int64_t Value);
