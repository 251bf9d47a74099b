/*
 * Turns variant values into the literals that filter conditions compare columns with. The column's
 * type, not the value's kind, picks the form: NvxVariantToFilterText dispatches on it to a helper
 * that first brings the value to a number, truth value or time stamp and then writes that result
 * out anew. A text that does not read as the column's type ends in EConvertError instead of a
 * literal. Nothing is kept between calls.
 */
#include "api/dataset/NvxDataSetFilterText.h"

#include <array>
#include <cstdio>

#include "api/dataset/NvxFieldDefs.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/FieldText.h"

namespace nvx::dataset {

namespace {

// The length of "hh:nn:ss.zzz" that a time column's precision keeps.
size_t TimeTextLength(int32_t Precision) noexcept {
  // Indexed by Precision - 1, so 2 gives 5 characters, "14:30". A precision outside 1 to 5 keeps
  // all 12.
  constexpr std::array<size_t, 5> kLengths = {2, 5, 8, 12, 15};
  return Precision >= 1 && Precision <= 5 ? kLengths[static_cast<size_t>(Precision - 1)] : 12;
}

[[noreturn]] void RaiseInvalidValue(std::string_view Text, std::string_view FieldName) {
  throw platform::EConvertError(platform::StrFormat(platform::dataset::msg::kInvalidValue,
                                                    NvxAnsiToUtf8(Text).c_str(), NvxAnsiToUtf8(FieldName).c_str()));
}

// Gives the ANSI text that the parsers below take; only string values need the conversion from
// wide text.
std::string TextOf(const TNvxVariant& Value) {
  return Value.Kind() == kNvxVarString ? NvxWideToAnsi(Value.Text()) : Value.ToString();
}

// A number as the engine reads it: decimal comma or point.
bool ReadNumber(std::string Text, double& Number) {
  // Text is a copy, so swapping the separator here leaves the caller's text as it was for the
  // error message.
  if (platform::dataset::TextToFloat(Text, Number)) return true;
  const size_t point = Text.find('.');
  // With both a point and a comma, as in "1.234,5", the point can't be taken for the decimal sign,
  // so the text is refused.
  if (point == std::string::npos || Text.find(',') != std::string::npos) return false;
  Text[point] = platform::dataset::kDecimalSeparator;
  return platform::dataset::TextToFloat(Text, Number);
}

std::string FixedPoint(double Number) {
  // The largest double has 309 digits before the point; with sign, point and 15 decimals that
  // makes 326 characters, so 400 hold any value.
  std::array<char, 400> text{};
  std::snprintf(text.data(), text.size(), "%.15f", Number);
  return text.data();
}

std::string FloatText(const TNvxVariant& Value, std::string_view FieldName) {
  switch (Value.Kind()) {
  case kNvxVarInteger: return FixedPoint(static_cast<double>(Value.Integer()));
  case kNvxVarReal: return FixedPoint(Value.Real());
  default: {
    const std::string text = TextOf(Value);
    double number = 0;
    if (!ReadNumber(text, number)) RaiseInvalidValue(text, FieldName);
    return FixedPoint(number);
  }
  }
}

std::string BooleanText(const TNvxVariant& Value, std::string_view FieldName) {
  // Any number but 0 is true, so the number 2 gives True, while the text "2" is in neither list
  // below and raises.
  if (Value.Kind() == kNvxVarInteger || Value.Kind() == kNvxVarReal) return Value.ToFloat() != 0 ? "True" : "False";
  const std::string text = TextOf(Value);
  for (const char* yes : {"True", "Ja", "1", "-1"})
    if (platform::SameTextIgnoringAsciiCase(text, yes)) return "True";
  for (const char* no : {"False", "Nein", "0"})
    if (platform::SameTextIgnoringAsciiCase(text, no)) return "False";
  RaiseInvalidValue(text, FieldName);
}

// A date, time or timestamp value; a text must read as Type's kind of value.
TNvxTimeStampRec StampOf(const TNvxVariant& Value, TNvxDataType Type, std::string_view FieldName) {
  switch (Value.Kind()) {
  case kNvxVarTime:
  case kNvxVarDate:
  case kNvxVarTimeStamp: return Value.ToTimeStamp();
  case kNvxVarReal: return NvxDateTimeToTimeStamp(Value.Real());
  default: break;
  }
  // Integers get here too, and their digits must then read as a date or time.
  const std::string text = TextOf(Value);
  TNvxTimeStampRec stamp{};
  // Splits at the first "_" or blank: "24.12.2024_14:30" gives "24.12.2024" and "14:30". Without a
  // joiner the whole text is the date part.
  const size_t joiner = text.find_first_of("_ ");
  const std::string datePart = Type == TNvxDataType::dtTime ? std::string() : text.substr(0, joiner);
  const std::string timePart = Type == TNvxDataType::dtTime ? text
                               : joiner == std::string::npos ? std::string()
                                                            : text.substr(joiner + 1);
  // Both readers answer 0 for a text they read whole.
  if (Type != TNvxDataType::dtTime && (NvxStrToDate(datePart, stamp.Date) != 0 || stamp.Date == 0))
    RaiseInvalidValue(text, FieldName);
  if (Type == TNvxDataType::dtDate) {
    // A date column takes no time part, not even an empty one after a trailing blank.
    if (joiner != std::string::npos) RaiseInvalidValue(text, FieldName);
  } else if (!timePart.empty() || Type == TNvxDataType::dtTime) {
    int32_t milliseconds = 0;
    if (timePart.empty() || NvxStrToTimeMs(timePart, milliseconds) != 0) RaiseInvalidValue(text, FieldName);
    stamp.Time = milliseconds;
  }
  return stamp;
}

// A value for a column of another type: a number stays a number, a text that
// is one is written as it reads, any other text is quoted.
std::u16string OtherText(const TNvxVariant& Value) {
  if (Value.Kind() != kNvxVarString) {
    if (Value.Kind() == kNvxVarReal) return NvxAnsiToWide(FixedPoint(Value.Real()));
    return NvxAnsiToWide(Value.ToString());
  }
  int64_t number = 0;
  // Written from the parsed number, not from the text's own characters.
  if (platform::dataset::TextToInt64(NvxWideToAnsi(Value.Text()), number)) return NvxAnsiToWide(std::to_string(number));
  return NvxQuoteFilterText(Value.Text());
}

} // namespace

std::u16string NvxQuoteFilterText(std::u16string_view Text) {
  std::u16string quoted = u"'";
  for (const char16_t c : Text) {
    quoted += c;
    // A lone quote becomes four: the outer pair and the doubled one. Empty text gives just the
    // outer pair.
    if (c == u'\'') quoted += c;
  }
  quoted += u'\'';
  return quoted;
}

std::u16string NvxVariantToFilterText(const TNvxVariant& Value, TNvxDataType Type, int32_t Precision,
                                      std::string_view FieldName) {
  switch (Type) {
  case TNvxDataType::dtString:
  case TNvxDataType::dtWideString:
  case TNvxDataType::dtGuid:
    // String values stay wide here, so characters that the ANSI code page lacks are not lost.
    return NvxQuoteFilterText(Value.Kind() == kNvxVarString ? Value.Text() : NvxAnsiToWide(Value.ToString()));
  case TNvxDataType::dtFloat: return NvxAnsiToWide(FloatText(Value, FieldName));
  case TNvxDataType::dtBoolean: return NvxAnsiToWide(BooleanText(Value, FieldName));
  case TNvxDataType::dtDate: return NvxAnsiToWide(NvxDateToStr(StampOf(Value, Type, FieldName).Date));
  case TNvxDataType::dtTime: {
    const TNvxTimeStampRec stamp = StampOf(Value, Type, FieldName);
    std::string text = NvxTimeMsToStr(stamp.Time, TNvxTimePrecision::Milliseconds);
    // Cuts without rounding: at precision 2, 14:30:59.900 becomes "14:30". The size check matters
    // for precision 5, whose length of 15 would make resize pad the 12 characters with NULs.
    if (text.size() > TimeTextLength(Precision)) text.resize(TimeTextLength(Precision));
    return NvxAnsiToWide(text);
  }
  case TNvxDataType::dtDateTime: {
    TNvxTimeStampRec stamp = StampOf(Value, Type, FieldName);
    const std::string date = NvxDateToStr(stamp.Date);
    // Precision is not applied here; the milliseconds are written in full. The "_" is one of the
    // joiners that StampOf splits at.
    return NvxAnsiToWide(date + "_" + NvxTimeMsToStr(stamp.Time, TNvxTimePrecision::Milliseconds));
  }
  default: return OtherText(Value);
  }
}

std::u16string NvxVariantToFilterText(const TNvxVariant& Value, const TNvxFieldDef& Def) {
  return NvxVariantToFilterText(Value, Def.DataTypeNvx(), Def.Precision(), Def.Name());
}

} // namespace nvx::dataset
