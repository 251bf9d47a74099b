#pragma once
// The text forms of field values: one fixed German profile, whatever the
// process locale (decimal comma, no digit grouping unless a display format
// asks for dots, dates dd.mm.yyyy, times hh:nn:ss). Names compare without
// regard to case, umlauts included (code page 1252).

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::dataset {

inline constexpr char kDecimalSeparator = ',';
inline constexpr char kThousandSeparator = '.';

// True when both names are equal but for case.
bool SameName(std::string_view A, std::string_view B) noexcept;

// The shortest form of up to 15 significant digits, decimal comma.
std::string FloatToText(double Value);
// [sign] digits [, digits] with blanks around; false for anything else
// (a decimal point included: it could be a digit group of another profile).
bool TextToFloat(std::string_view Text, double& Value) noexcept;
// [sign] digits with blanks around; false for anything else or overflow.
bool TextToInt64(std::string_view Text, int64_t& Value) noexcept;

// Value in a display format of the form [#,##]0[.00##]: "," before the
// point groups the digits by three, each "0" after it is a decimal always
// shown, each "#" one shown when not zero; a half rounds away from zero.
// An empty format gives FloatToText.
std::string FormatFloat(std::string_view Format, double Value);

} // namespace platform::dataset
