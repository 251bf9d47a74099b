#pragma once
// Numbers as NvxFormatFloat and NvxFormatInteger print them without a width,
// written into a caller's buffer instead of a new string, for callers that
// append many numbers to a text of their own (a report's print lines).

#include <cstddef>
#include <cstdint>

// Room a buffer needs for any text of the two below: the digits of the
// largest double with 11 decimals, a sign and the thousands separators.
inline constexpr size_t kNvxFormattedNumberRoom = 512;

// Value with Decimals (0 to 11; clamped) decimals behind DecimalSep and
// ThousandsSep (0: none) every three digits before it, into Buffer (at least
// kNvxFormattedNumberRoom bytes): the length of the text, which is that of
// NvxFormatFloat(0, Decimals, ThousandsSep, DecimalSep, ' ', Value).
size_t NvxFormatFloatInto(char* Buffer, int32_t Decimals, char ThousandsSep, char DecimalSep, double Value) noexcept;
// The same for an integer, every digit exact: the text of
// NvxFormatInteger(0, Decimals, ThousandsSep, DecimalSep, ' ', Value).
size_t NvxFormatIntegerInto(char* Buffer, int32_t Decimals, char ThousandsSep, char DecimalSep,
                            int64_t Value) noexcept;
