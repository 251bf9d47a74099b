// Fields (a value placed in a width with an alignment and fill) and numbers.

#include "runtime/printout/NvxPrintOut.h"

#include <algorithm>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxFormatNumber.h"
#include "foundation/NvxString.h"
#include "runtime/printout/NvxDeviceUnits.h"

namespace {

int32_t Printable(std::u16string_view Text) { return NvxCountPrintableW(Text); }

// Text cut at its end, or padded with Fill, to Count printable characters,
// in place.
void FitToCount(std::u16string& Text, int32_t Count, char16_t Fill, TNvxFieldAlignment Alignment) {
  // Units up to 31 take no place in the count. The cut stops once the count fits, so a control
  // character just before the last removed letter stays in the text.
  int32_t printable = Printable(Text);
  while (printable > Count && !Text.empty()) {
    if (Text.back() > 31) --printable;
    Text.pop_back();
  }
  if (printable >= Count) return;
  // Centred, the odd fill goes behind the text.
  const size_t missing = static_cast<size_t>(Count - printable);
  // With three fills missing, left alignment puts all three behind the text, centred puts one in
  // front and two behind, and right puts all three in front.
  const size_t behind = Alignment == TNvxFieldAlignment::Left      ? missing
                        : Alignment == TNvxFieldAlignment::Centred ? (missing + 1) / 2
                                                                   : 0;
  Text.insert(0, missing - behind, Fill);
  Text.append(behind, Fill);
}

// Appends a number's code page 1252 text, character by character.
void AppendAnsi(std::u16string& To, std::string_view Text) {
  // The string grows once, before the pointer is taken, so the pointer stays valid while the
  // characters are written behind the existing text.
  const size_t at = To.size();
  To.resize(at + Text.size());
  char16_t* out = To.data() + at;
  for (const char ch : Text) {
    // Plain char may be signed; without the cast, bytes from 128 up would be negative and pass the
    // test below.
    const auto byte = static_cast<uint8_t>(ch);
    // Below 128 code page 1252 is the same unit.
    *out++ = byte < 128 ? char16_t{byte} : NvxCodePageToUtf16Char(byte, TNvxCodePage::Ansi1252);
  }
}

} // namespace

// The precision code counts only when width or decimals is left negative; its low four bits are
// the decimals. Code 0x12 with width -1 and decimals 4 gives 2, but with width 8 the explicit 4
// stands.
int32_t NvxItemDecimals(std::optional<uint8_t> PrecisionCode, int32_t Width, int32_t Decimals) {
  int32_t decimals = Decimals;
  if (PrecisionCode && (Width < 0 || Decimals < 0))
    decimals = *PrecisionCode & 0x0F;
  else if (!PrecisionCode && Decimals < 0)
    decimals = 0;
  // Four bits can hold up to 15, so the limit applies to codes as well as to explicit values.
  return std::clamp(decimals, 0, 11);
}

// ThousandsDots changes only the grouping character; the decimal sign is a comma either way. The
// formatter's result is the length of the text in the local buffer.
void TNvxPrintOut::AppendNumber(std::u16string& To, double Value, int32_t Decimals, bool ThousandsDots) const {
  const char separator = ThousandsDots ? AlternativeThousandsSeparator : ThousandsSeparator;
  char text[kNvxFormattedNumberRoom];
  AppendAnsi(To, std::string_view(text, NvxFormatFloatInto(text, Decimals, separator, ',', Value)));
}

void TNvxPrintOut::AppendInteger(std::u16string& To, int64_t Value, int32_t Decimals, bool ThousandsDots) const {
  const char separator = ThousandsDots ? AlternativeThousandsSeparator : ThousandsSeparator;
  char text[kNvxFormattedNumberRoom];
  AppendAnsi(To, std::string_view(text, NvxFormatIntegerInto(text, Decimals, separator, ',', Value)));
}

std::u16string TNvxPrintOut::FormatNumber(double Value, int32_t Decimals, bool ThousandsDots) const {
  std::u16string text;
  AppendNumber(text, Value, Decimals, ThousandsDots);
  return text;
}

std::u16string TNvxPrintOut::FormatInteger(int64_t Value, int32_t Decimals, bool ThousandsDots) const {
  std::u16string text;
  AppendInteger(text, Value, Decimals, ThousandsDots);
  return text;
}

// Places the text collected in lineBuffer_ as one field. The buffer is cleared even when a helper
// returns early, so an unprinted value cannot run into the next field. Fill has no effect in HTML,
// and Suppressed matters for host output only.
void TNvxPrintOut::AlignField(int32_t Width, char16_t Fill, TNvxFieldAlignment Alignment, bool Suppressed) {
  if (IsHtml())
    AlignFieldHtml(Width, Alignment);
  else if (toFile_)
    AlignFieldFile(Width, Fill, Alignment);
  else
    AlignFieldHost(Width, Fill, Alignment, Suppressed);
  lineBuffer_.clear();
}

void TNvxPrintOut::AlignFieldHtml(int32_t Width, TNvxFieldAlignment Alignment) {
  if (openCount_ <= 0) return;
  // Width becomes a character count here. Width 100 with charWidth_ 10 and seven printable
  // characters leaves a padding of 3, centred as 1 and 2. Longer text gets no padding and is not
  // cut.
  const int32_t padding = std::max(0, Width / charWidth_ - Printable(lineBuffer_));
  int32_t left = 0;
  if (Alignment == TNvxFieldAlignment::Right) left = padding;
  if (Alignment == TNvxFieldAlignment::Centred) left = padding / 2;
  const int32_t right = padding - left;
  StartLine();
  html_.WriteSpaces(left);
  OutputText(lineBuffer_);
  html_.WriteSpaces(right);
  if (right > 0) html_.WriteRaw(" ");
}

void TNvxPrintOut::AlignFieldFile(int32_t Width, char16_t Fill, TNvxFieldAlignment Alignment) {
  // The buffer is cleared behind the field: it is fitted where it stands.
  FitToCount(lineBuffer_, std::max(0, Width / charWidth_), Fill, Alignment);
  OutputWrapped(lineBuffer_);
}

// Works in measured widths instead of character counts. Only dots and underscores are drawn as
// fill; with any other fill the alignment comes from moving geometry_.X alone.
void TNvxPrintOut::AlignFieldHost(int32_t Width, char16_t Fill, TNvxFieldAlignment Alignment, bool Suppressed) {
  if (Width <= 0) return;
  std::u16string text = FitText(lineBuffer_, Width);
  if ((Fill == u'.' || Fill == u'_') && !Suppressed) {
    const size_t valueLength = text.size();
    // At least 1, because the width is a divisor below.
    const int32_t fillWidth = std::max(1, MeasureText(std::u16string(1, Fill)));
    // Appends enough fills to cover the whole field by themselves, then fits the text again. With
    // Width 100 and a fill 30 wide, that is four fills.
    text.append(static_cast<size_t>(Width / fillWidth + 1), Fill);
    text = FitText(text, Width);
    const size_t fills = text.size() > valueLength ? text.size() - valueLength : 0;
    // Here the odd centred fill goes in front: five fills split into three before the value and
    // two behind, the reverse of file output.
    const size_t front = Alignment == TNvxFieldAlignment::Right     ? fills
                         : Alignment == TNvxFieldAlignment::Centred ? fills - fills / 2
                                                                   : 0;
    // Moves the last fills to the front while the value keeps its order: "12...." with four in
    // front becomes "....12".
    std::rotate(text.begin(), text.end() - static_cast<std::ptrdiff_t>(front), text.end());
  }
  const int32_t textWidth = MeasureText(text);
  StartLine();
  // Summed in 32 bits and clamped only when stored. From X 200 with Width 100 and text 40 wide,
  // right alignment starts at 260 and centred at 230.
  const int32_t fieldEnd = int32_t{geometry_.X} + Width;
  if (Alignment == TNvxFieldAlignment::Right) geometry_.X = NvxClampDevice(fieldEnd - textWidth);
  if (Alignment == TNvxFieldAlignment::Centred) geometry_.X = NvxClampDevice(geometry_.X + (Width - textWidth) / 2);
  const int32_t linesBefore = lineCounter_;
  OutputWrapped(text);
  // If the output changed the line counter, the old field end belongs to an earlier line, so the
  // end is counted from the left margin. X is then set to it whatever the text's width, so the
  // next field starts behind the full field.
  const int32_t end = lineCounter_ == linesBefore ? fieldEnd : int32_t{geometry_.LeftMargin} + Width;
  geometry_.X = NvxClampDevice(end);
}
