// The band report model's helpers.

#include "forms/report/LmxReportModel.h"

#include <cmath>

namespace nvx::report {

// Converts between tenths of a millimetre and report units, and searches a report's text views for
// the total-pages name. Both conversions round to the nearest whole number, so a round trip can
// change a value: 1 tenth is 0.36 units and becomes 0.
int32_t LmxTenthsToUnits(int32_t Tenths) noexcept {
  return static_cast<int32_t>(std::lround(static_cast<double>(Tenths) / 10.0 / 5.0 * 18.0));
}

int32_t LmxUnitsToTenths(int32_t Units) noexcept {
  // 5 units are 13.9 tenths and give 14, while 18 units give exactly 50.
  return static_cast<int32_t>(std::lround(static_cast<double>(Units) * 10.0 / kLmxUnitsPerMm));
}

namespace {

char16_t UpperAscii(char16_t C) noexcept { return (C >= u'a' && C <= u'z') ? static_cast<char16_t>(C - 32) : C; }

// Matches the word anywhere in the text, in literal parts as well as inside brackets.
bool ContainsTotalPages(std::u16string_view Text) noexcept {
  static constexpr std::u16string_view kWord = u"TOTALPAGES";
  if (Text.size() < kWord.size()) return false;
  for (size_t at = 0; at + kWord.size() <= Text.size(); ++at) {
    size_t i = 0;
    while (i < kWord.size() && UpperAscii(Text[at + i]) == kWord[i]) ++i;
    if (i == kWord.size()) return true;
  }
  return false;
}

} // namespace

bool LmxReportUsesTotalPages(const TLmxReport& Report) {
  for (const TLmxReportPage& page : Report.Pages)
    for (const TLmxReportBand& band : page.Bands)
      for (const TLmxReportView& view : band.Views)
        if (view.Kind == TLmxViewKind::Text && ContainsTotalPages(view.Text)) return true;
  return false;
}

} // namespace nvx::report
