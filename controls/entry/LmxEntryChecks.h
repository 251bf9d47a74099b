#pragma once
// The entry check of an input field as the form file holds it: one kind per
// element (none, integer range, float range, constraint, pattern), and the
// texts the controls show for it. Range texts are numbers with a decimal
// point (the language compares them as written).

#include <cstdint>
#include <string>

namespace nvx::forms {
class TLmxInputField;
}

namespace controls {

struct TLmxEntryCheckTexts {
  std::string Constraint;
  std::string ErrorMessage;
  std::string MinValue;
  std::string MaxValue;
  std::string Pattern;
};

// Reads the settings of the element's check kind into Texts; the range texts
// stay as they are for the kinds without a range.
void ReadEntryCheck(const nvx::forms::TLmxInputField& Element, TLmxEntryCheckTexts& Texts);
// Writes the first check that applies: a constraint, a range (integer when
// every given bound is an integer, float otherwise; an unreadable bound is
// "no limit"), a pattern, else none.
void WriteEntryCheck(nvx::forms::TLmxInputField& Element, const TLmxEntryCheckTexts& Texts);
// The warning the inspector shows when the file cannot keep every check that
// is set (one kind per element), or empty.
std::string DroppedEntryChecks(const TLmxEntryCheckTexts& Texts);

bool ParseRangeInt(const std::string& Text, int32_t& Value) noexcept;
bool ParseRangeFloat(const std::string& Text, double& Value) noexcept;
std::string RangeFloatText(double Value);

} // namespace controls
