/*
 * Converts between numbers and their German text form and compares names. The parsers trim blanks,
 * widen the text and hand it to the Nvx routines, and they set the caller's Value only on success.
 * In the other direction the Nvx routines produce the digits, and the code here supplies the comma
 * and trims optional decimals.
 */
#include "platform/dataset/FieldText.h"

#include <algorithm>
#include <string>

#include "foundation/NvxString.h"

namespace platform::dataset {

namespace {

// Strips blanks only, not tabs or line breaks. The result points into Text and must not outlive
// it.
std::string_view Trimmed(std::string_view Text) noexcept {
  const size_t first = Text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = Text.find_last_not_of(' ');
  return Text.substr(first, last - first + 1);
}

std::u16string AsciiToWide(std::string_view Text) { return std::u16string(Text.begin(), Text.end()); }

} // namespace

bool SameName(std::string_view A, std::string_view B) noexcept {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (NvxUpCase(A[i]) != NvxUpCase(B[i])) return false;
  return true;
}

std::string FloatToText(double Value) {
  std::string text = NvxFloatToShortStr(Value);
  std::replace(text.begin(), text.end(), '.', kDecimalSeparator);
  return text;
}

bool TextToFloat(std::string_view Text, double& Value) noexcept {
  const std::string_view text = Trimmed(Text);
  // A point is refused before the comma is turned into one: "1,5" gives 1.5, but "1.500" fails
  // instead of being read as 1.5.
  if (text.empty() || text.find('.') != std::string_view::npos) return false;
  std::u16string wide = AsciiToWide(text);
  std::replace(wide.begin(), wide.end(), static_cast<char16_t>(kDecimalSeparator), u'.');
  double value = 0;
  if (NvxValFloatW(wide, value) != 0) return false;
  Value = value;
  return true;
}

bool TextToInt64(std::string_view Text, int64_t& Value) noexcept {
  const std::string_view text = Trimmed(Text);
  if (text.empty()) return false;
  int64_t value = 0;
  if (NvxValInt64W(AsciiToWide(text), value) != 0) return false;
  Value = value;
  return true;
}

// With "#,##0.0#" one decimal is fixed and one optional, and the comma before the point turns
// grouping on. 1234.5 is written with two decimals as "1.234,50", then loses the optional zero:
// "1.234,5".
std::string FormatFloat(std::string_view Format, double Value) {
  if (Format.empty()) return FloatToText(Value);
  const size_t point = Format.find('.');
  const std::string_view integral = Format.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : Format.substr(point + 1);
  const auto shown = static_cast<int32_t>(std::count(fraction.begin(), fraction.end(), '0'));
  const auto optional = static_cast<int32_t>(std::count(fraction.begin(), fraction.end(), '#'));
  const char grouping = integral.find(',') != std::string_view::npos ? kThousandSeparator : 0;
  // Halves round away from zero, on the decimal digits the value shows elsewhere.
  double rounded = Value;
  NvxRoundToDecimals(rounded, shown + optional);
  std::string text = NvxFormatFloat(0, shown + optional, grouping, kDecimalSeparator, ' ', rounded);
  // Drop the optional decimals that are zero, and the comma when none is left.
  if (optional > 0) {
    const size_t comma = text.rfind(kDecimalSeparator);
    size_t keep = text.size();
    // Stops at the first nonzero digit and cuts at most the optional places, so the fixed ones
    // stay even when zero.
    for (int32_t i = 0; i < optional && keep > comma + 1 + static_cast<size_t>(shown) && text[keep - 1] == '0'; ++i)
      --keep;
    // With "0.##", 3 has shrunk from "3,00" to "3," by now, and the bare comma goes as well.
    if (keep == comma + 1) keep = comma;
    text.resize(keep);
  }
  return text;
}

} // namespace platform::dataset
