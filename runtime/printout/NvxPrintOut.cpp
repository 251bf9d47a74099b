// The print-out's life, job settings, units, page set-up and position.

#include "runtime/printout/NvxPrintOut.h"

#include <algorithm>
#include <limits>

#include "foundation/NvxErrors.h"
#include "foundation/NvxVariant.h"
#include "runtime/printout/NvxDeviceUnits.h"
#include "runtime/printout/NvxPrintOutCallbacks.h"
#include "storage/NvxServices.h"
#include "storage/NvxVariables.h"

namespace {

// The language's system variable that holds the number of the output line.
constexpr uint16_t kLineNumberVariable = TNvxVariables::kSystemVariableBase + 4;

// Holds an out-of-range result at the nearest 32-bit limit, where a plain cast would wrap to a
// wrong sign.
int32_t Clamp32(int64_t Value) noexcept {
  return static_cast<int32_t>(
      std::clamp<int64_t>(Value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int16_t Scale(int32_t Value, int32_t Numerator, int32_t Denominator) noexcept {
  // The product is formed in 64 bits, so two 32-bit factors cannot overflow before the clamp. A
  // denominator of 0 or less counts as 1.
  return NvxClampDevice(int64_t{Value} * Numerator / (Denominator > 0 ? Denominator : 1));
}

int32_t Unscale(int32_t Value, int32_t Numerator, int32_t Denominator) noexcept {
  // The inverse of Scale, but the division drops the remainder: with 8 device units per character,
  // x = 20 gives 2, which scales back to 16.
  return Clamp32(int64_t{Value} * Denominator / (Numerator > 0 ? Numerator : 1));
}

} // namespace

std::u16string NvxFontChangeCode(std::u16string_view Alias) {
  // The alias "Big" gives the units 26, 3, B, i, g. The length tells the reader where the alias
  // ends, so it must match the text that follows.
  std::u16string code(1, NvxLayoutCode::FontChange);
  code += static_cast<char16_t>(Alias.size());
  code += Alias;
  return code;
}

TNvxPrintOut::TNvxPrintOut(TNvxServices& Services) : services_(Services) {}

TNvxPrintOut::~TNvxPrintOut() = default;

// ---- job settings

void TNvxPrintOut::ResetJobFlags() {
  // The whole block is cleared first; the other way round, the four flags would be lost again.
  reportBlock_ = TNvxReportBlock{};
  for (const int32_t flag : {NvxReportByte::GC, NvxReportByte::NL, NvxReportByte::HF, NvxReportByte::FL})
    SetReportFlag(flag, true);
}

void TNvxPrintOut::SetHostPageSize(int32_t Width, int32_t Height) {
  NvxWriteInt32(pageSettings_, NvxPageSetting::PageWidth, Width);
  NvxWriteInt32(pageSettings_, NvxPageSetting::PageHeight, Height);
}

// ---- units and page set-up

void TNvxPrintOut::MeasureCharacter() {
  // A host that measures nothing must not make every later division fail.
  const TNvxExtent a = NvxPrintOutCallbacks().TextExtent(u"A", -1);
  charWidth_ = std::max<int16_t>(1, NvxClampDevice(a.Width));
  lineHeight_ = std::max<int16_t>(1, NvxClampDevice(a.Height));
}

void TNvxPrintOut::ComputeScales() {
  if (unit_ <= 0) {
    // Without a unit, one job unit is one character across and one line down, so the character
    // must have been measured before.
    scales_ = TScales{charWidth_, 1, lineHeight_, 1};
    return;
  }
  const TNvxExtent dpi = NvxPrintOutCallbacks().Resolution();
  // The quotient is cut to a whole number once, before any scaling: 300 dpi and unit 10 give 3000
  // / 254 = 11, so 10 job units are 110 device units.
  scales_ = TScales{Clamp32(int64_t{dpi.Width} * unit_ / 254), 1, Clamp32(int64_t{dpi.Height} * unit_ / 254), 1};
}

void TNvxPrintOut::SetupPage(int16_t FooterReserve) {
  // The order matters: the scales may need the character size, and the margins below need the
  // scales.
  MeasureCharacter();
  ComputeScales();
  geometry_ = TGeometry{};
  // The page size is stored in device units and is just clamped, while the margins are stored in
  // job units and are scaled.
  geometry_.PageWidth = NvxClampDevice(NvxReadInt32(pageSettings_, NvxPageSetting::PageWidth));
  geometry_.PageHeight = NvxClampDevice(NvxReadInt32(pageSettings_, NvxPageSetting::PageHeight));
  geometry_.TopMargin = ScaleY(NvxReadInt16(pageSettings_, NvxPageSetting::TopMargin));
  geometry_.BottomMargin = ScaleY(NvxReadInt16(pageSettings_, NvxPageSetting::BottomMargin));
  geometry_.LeftMargin = ScaleX(NvxReadInt16(pageSettings_, NvxPageSetting::LeftMargin));
  geometry_.RightMargin = ScaleX(NvxReadInt16(pageSettings_, NvxPageSetting::RightMargin));
  geometry_.FooterReserve = FooterReserve;
  geometry_.DX = charWidth_;
  geometry_.DY = static_cast<int16_t>(lineHeight_ / 2);
  currentFontAlias_.clear();
  fontMetric_ = 100;
  ClearRules();
}

void TNvxPrintOut::SetTopMargin(int16_t Value, bool RememberOnly) {
  NvxWriteInt16(pageSettings_, NvxPageSetting::TopMargin, Value);
  // A page width of 0 means that no page is set up yet; the value stored above then takes effect
  // when SetupPage scales it. The other margin setters follow the same rule.
  if (RememberOnly || geometry_.PageWidth <= 0) return;
  geometry_.TopMargin = ScaleY(Value);
  // Moves the position to the new margin, so a call in the middle of a page goes back to its top.
  // The other margins leave the position alone.
  geometry_.Y = geometry_.TopMargin;
}

void TNvxPrintOut::SetLeftMargin(int16_t Value, bool RememberOnly) {
  NvxWriteInt16(pageSettings_, NvxPageSetting::LeftMargin, Value);
  if (!RememberOnly && geometry_.PageWidth > 0) geometry_.LeftMargin = ScaleX(Value);
}

void TNvxPrintOut::SetRightMargin(int16_t Value, bool RememberOnly) {
  NvxWriteInt16(pageSettings_, NvxPageSetting::RightMargin, Value);
  if (!RememberOnly && geometry_.PageWidth > 0) geometry_.RightMargin = ScaleX(Value);
}

void TNvxPrintOut::SetBottomMargin(int16_t Value, bool RememberOnly) {
  NvxWriteInt16(pageSettings_, NvxPageSetting::BottomMargin, Value);
  if (!RememberOnly && geometry_.PageWidth > 0) geometry_.BottomMargin = ScaleY(Value);
}

void TNvxPrintOut::SetPageLength(int32_t Value, bool RememberOnly) {
  if (RememberOnly || geometry_.PageWidth <= 0) return;
  geometry_.PageHeight = ScaleY(Value);
  // The scaled value is stored, not the job's, because SetupPage reads it back without scaling: 60
  // lines of height 16 are kept as 960.
  NvxWriteInt32(pageSettings_, NvxPageSetting::PageHeight, geometry_.PageHeight);
}

void TNvxPrintOut::SetPageWidth(int32_t Value, bool RememberOnly) {
  if (RememberOnly || geometry_.PageWidth <= 0) return;
  geometry_.PageWidth = ScaleX(Value);
  NvxWriteInt32(pageSettings_, NvxPageSetting::PageWidth, geometry_.PageWidth);
}

void TNvxPrintOut::SetUnit(int16_t N) {
  unit_ = N;
  // Just the scales change; margins and position already in device units keep their values until
  // they are set again.
  if (geometry_.PageWidth > 0) ComputeScales();
}

int16_t TNvxPrintOut::ScaleX(int32_t JobUnits) const noexcept {
  return Scale(JobUnits, scales_.HorizontalNumerator, scales_.HorizontalDenominator);
}

int16_t TNvxPrintOut::ScaleY(int32_t JobUnits) const noexcept {
  return Scale(JobUnits, scales_.VerticalNumerator, scales_.VerticalDenominator);
}

int32_t TNvxPrintOut::UnscaleX(int32_t DeviceUnits) const noexcept {
  return Unscale(DeviceUnits, scales_.HorizontalNumerator, scales_.HorizontalDenominator);
}

int32_t TNvxPrintOut::UnscaleY(int32_t DeviceUnits) const noexcept {
  return Unscale(DeviceUnits, scales_.VerticalNumerator, scales_.VerticalDenominator);
}

// ---- position

void TNvxPrintOut::GotoLine(int32_t Line) {
  geometry_.Y = NvxClampDevice(int64_t{Line} * lineHeight_ + geometry_.TopMargin);
  geometry_.X = 0;
  // The remembered heights belong to the place just left; the vertical rules themselves stay.
  ruleState_.BlockStartY = 0;
  ruleState_.LastRuleY = 0;
}

void TNvxPrintOut::SetPosition(int16_t X, int16_t Y) noexcept {
  geometry_.X = X;
  geometry_.Y = Y;
}

void TNvxPrintOut::NextColumn(int16_t ColumnCount) {
  const int32_t usable = int32_t{geometry_.PageWidth} - geometry_.LeftMargin - geometry_.RightMargin;
  // The offset grows by one column's share: a page of 800 with margins of 50 leaves 700, so two
  // columns stand at 0 and 350. X itself stays relative to its column, and a count below 1 is
  // taken as 1.
  geometry_.ColumnOffset = NvxClampDevice(int32_t{geometry_.ColumnOffset} + usable / std::max<int16_t>(ColumnCount, 1));
  GotoLine(0);
}

bool TNvxPrintOut::NeedsNewPage(int32_t Lines) const noexcept {
  // The footer prints inside the reserve, below the limit checked here, so without this exit each
  // of its lines would ask for a new page.
  if (footerMode_) return false;
  const int64_t bottom = int64_t{geometry_.PageHeight} - geometry_.FooterReserve - geometry_.BottomMargin;
  // Lines that end exactly at the limit still fit: with bottom 900 and height 20, one line fits at
  // y = 880 but not at 881.
  return bottom < geometry_.Y + int64_t{Lines} * lineHeight_;
}

void TNvxPrintOut::EnterFooterMode() noexcept {
  geometry_.X = 0;
  // The same limit that NeedsNewPage uses, so the footer begins where the body text has to stop.
  geometry_.Y = NvxClampDevice(int32_t{geometry_.PageHeight} - geometry_.BottomMargin - geometry_.FooterReserve);
  footerMode_ = true;
}

void TNvxPrintOut::StartLine() {
  // X is 0 just until the margin is applied, so further calls within the line do nothing. With a
  // left margin of 0, a repeated call changes nothing either.
  if (geometry_.X != 0) return;
  // A file has no position to move to, so the margin becomes whole characters: 50 with a width of
  // 8 gives 6 blanks. The width is at least 1, so the division is defined.
  if (toFile_) WriteFileBlanks(geometry_.LeftMargin / charWidth_);
  geometry_.X = geometry_.LeftMargin;
}

void TNvxPrintOut::SetLineNumberVariable() {
  TNvxVariant number;
  // The counter holds the lines already ended, while the variable names the line about to print:
  // after 4 lines it is 5.
  number.SetInteger(int64_t{lineCounter_} + 1);
  services_.Variables().SetValue(kLineNumberVariable, number); // a session without it has no line number
}

void TNvxPrintOut::NewLine() {
  if (toFile_) WriteFileLineEnd();
  // Y advances for files as well, so page breaks are found the same way for both kinds of output.
  geometry_.Y = NvxClampDevice(int32_t{geometry_.Y} + lineHeight_);
  geometry_.X = 0;
  ++lineCounter_;
  SetLineNumberVariable();
}

void TNvxPrintOut::EndLine(bool Last) {
  NewLine();
  const bool listContinues = lineState_.ListContinues && !lineState_.RepeatHeader.empty();
  // Checked after NewLine, so the question is whether the next line fits. A last line asks for no
  // new page, which avoids an empty one, unless a list still has entries to print.
  if ((!Last || listContinues) && NeedsNewPage(1)) BreakPage();
}

void TNvxPrintOut::BreakPage() {
  // Without a handler there is no paging, and y simply runs on.
  if (!PageBreakHandler) return;
  const int16_t leftMargin = geometry_.LeftMargin;
  if (lineState_.LineStartMargin >= 0) geometry_.LeftMargin = lineState_.LineStartMargin;
  // The handler prints footer and header, which may use the same records, so the cells' remaining
  // text is put aside until it returns.
  SaveContinuations();
  PageBreakHandler();
  RestoreContinuations();
  geometry_.X = 0;
  // The kept y was measured on the old page and would misplace cells on the new one.
  lineState_.HasKeptY = false;
  if ((lineState_.ItemPrinted || lineState_.ListContinues) && !lineState_.RepeatHeader.empty()) {
    geometry_.LeftMargin = lineState_.RepeatHeaderMargin;
    OutputWrapped(lineState_.RepeatHeader);
  }
  // The margin saved on entry comes back whatever the handler or the repeated header set, so the
  // interrupted line goes on where it was.
  geometry_.LeftMargin = leftMargin;
}

int16_t TNvxPrintOut::CheckPageRoom() {
  const int32_t height = int32_t{geometry_.PageHeight} - geometry_.TopMargin - geometry_.BottomMargin -
                         geometry_.FooterReserve;
  const int32_t width = int32_t{geometry_.PageWidth} - geometry_.LeftMargin - geometry_.RightMargin;
  // Exactly two lines or characters are enough: with height 16, a room of 32 passes and 31 fails.
  // Success leaves an earlier line error in place.
  if (height >= 2 * lineHeight_ && width >= 2 * charWidth_) return 0;
  lineError_ = NvxErr::NotEnoughSpaceOnPage;
  return NvxErr::NotEnoughSpaceOnPage;
}

// ---- the language's position built-ins

int16_t TNvxPrintOut::GotoXY(int32_t Column, int32_t Row) noexcept {
  // The left margin is not added. Column 0 gives x = 0, which StartLine takes for the start of a
  // line and moves to the margin.
  geometry_.X = ScaleX(Column);
  geometry_.Y = ScaleY(Row);
  return 0;
}

int32_t TNvxPrintOut::WhereX() const noexcept {
  // The scale is 0 when resolution times unit is below 254, such as 96 dpi with unit 2. Unscale
  // would then divide by 1 and return plain device units.
  if (scales_.HorizontalNumerator <= 0) return 0;
  return Unscale(geometry_.X, scales_.HorizontalNumerator, scales_.HorizontalDenominator);
}

int32_t TNvxPrintOut::WhereY() const noexcept {
  if (scales_.VerticalNumerator <= 0) return 0;
  return Unscale(geometry_.Y, scales_.VerticalNumerator, scales_.VerticalDenominator);
}
