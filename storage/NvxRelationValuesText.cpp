// Field access of the relation: values as text (GetFieldAsString,
// SetFieldFromText and their UTF-16 forms), a function per column type where
// the type reads a text its own way.

#include <charconv>
#include <optional>
#include <string_view>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "platform/Exception.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationValueRules.h"
#include "storage/NvxServices.h"

namespace {

constexpr int32_t kNoonMs = 12 * 60 * 60 * 1000;

// The value of a field when one is present.
template <class T>
std::optional<T> PresentValue(bool (*Reader)(const void*, const TNvxFieldPlace&, T&), const uint8_t* Record,
                              const TNvxFieldPlace& Field) {
  T value{};
  if (!Reader(Record, Field, value)) return std::nullopt;
  return value;
}

int32_t Decimals(const TNvxColumnDef& Def) {
  const auto* number = Def.As<TNvxNumberColumnDef>();
  return number != nullptr ? number->Decimals : -1;
}

// ---- SetFieldFromText, by column type

// One text stored into a column's field.
struct TTextStore {
  TNvxRelation& Relation;
  const TNvxColumnDef& Def;
  uint8_t* Record;
  TNvxFieldPlace Field;
  bool IsNull;
  std::string_view Text;

  // Null, or an empty text: the field gets no value.
  bool None() const noexcept { return IsNull || Text.empty(); }
  // A text that is no value of the type, or one outside its range: recorded
  // with "<text> -> <conversion name>" as its argument.
  TNvxResult Refuse(int16_t Code) const {
    return Relation.Fail(Code, std::string(Text) + " -> " + std::string(NvxColumnConversionName(Def.ColumnType)));
  }
};

// Up to 15 decimal digits after an optional minus, the usual text of an
// integer column (an import's every row): its value without the general
// number reader, which reads such a text to the same value.
std::optional<int64_t> PlainInteger(std::string_view Text) {
  const size_t digits = Text.size() - (Text.starts_with('-') ? 1 : 0);
  if (digits == 0 || digits > 15) return std::nullopt;
  int64_t value = 0;
  const char* end = Text.data() + Text.size();
  const auto [stop, error] = std::from_chars(Text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// SmallInt, Byte, RecordId, LongInt, Link: a number, rounded half to even.
TNvxResult IntegerFromText(const TTextStore& To) {
  int64_t value = 0;
  if (!To.None()) {
    std::optional<int64_t> rounded = PlainInteger(To.Text);
    if (!rounded) {
      const std::optional<double> number = NvxReadNumberText(To.Text, To.Relation.Services().DecimalSeparator);
      if (!number) return To.Refuse(NvxErr::NumberExpected);
      rounded = NvxRoundToInt64(*number);
    }
    if (!rounded || !NvxIntegerFitsType(To.Def.ColumnType, *rounded))
      return To.Refuse(NvxErr::ValueOutsideAdmittedRange);
    value = *rounded;
  }
  NvxWriteIntegerValue(To.Record, To.Def.ColumnType, To.Field, To.None(), value);
  return TNvxResult::Success();
}

// HugeInt: decimal digits, no decimals.
TNvxResult HugeIntFromText(const TTextStore& To) {
  int64_t value = 0;
  if (!To.None()) {
    const std::optional<int64_t> number = NvxReadIntegerText(To.Text);
    if (!number) return To.Refuse(NvxErr::NumberExpected);
    value = *number;
  }
  NvxWriteInt64Field(To.Record, To.Field, To.None(), value);
  return TNvxResult::Success();
}

TNvxResult FloatFromText(const TTextStore& To) {
  double value = 0.0;
  if (!To.None()) {
    const std::optional<double> number = NvxReadNumberText(To.Text, To.Relation.Services().DecimalSeparator);
    if (!number) return To.Refuse(NvxErr::NumberExpected);
    value = *number;
  }
  try {
    NvxWriteFloatField(To.Record, To.Field, To.None(), value);
  } catch (const platform::EConvertError&) {
    return To.Refuse(NvxErr::ValueOutsideAdmittedRange);
  }
  return TNvxResult::Success();
}

// "Ja" and "True" are true, any other text false.
TNvxResult BooleanFromText(const TTextStore& To) {
  const bool yes = !To.None() && (To.Text == "Ja" || To.Text == kNvxTrueText);
  NvxWriteByteField(To.Record, To.Field, To.None(), yes ? 1 : 0);
  return TNvxResult::Success();
}

// A date, or a date and a time: a time after noon rounds to the next day.
TNvxResult DateFromText(const TTextStore& To) {
  int32_t date = 0;
  if (!To.None()) {
    const std::optional<TNvxTimeStampRec> stamp = NvxReadTimeStampText(To.Text);
    if (!stamp) return To.Refuse(NvxErr::NumberExpected);
    date = stamp->Time > kNoonMs ? NvxDayNumberToDate(NvxDateToDayNumber(stamp->Date) + 1) : stamp->Date;
  }
  NvxWriteIntegerField(To.Record, To.Field, To.None(), date);
  return TNvxResult::Success();
}

// The time of a date and a time.
TNvxResult TimeFromText(const TTextStore& To) {
  int64_t ticks = 0;
  if (!To.None()) {
    const std::optional<TNvxTimeStampRec> stamp = NvxReadTimeStampText(To.Text);
    if (!stamp) return To.Refuse(NvxErr::NumberExpected);
    ticks = NvxMsToTicks(stamp->Time);
  }
  NvxWriteTimeField(To.Record, To.Field, To.None(), ticks);
  return TNvxResult::Success();
}

TNvxResult TimeStampFromText(const TTextStore& To) {
  TNvxTimeStampRec stamp;
  if (!To.None()) {
    const std::optional<TNvxTimeStampRec> read = NvxReadTimeStampText(To.Text);
    if (!read) return To.Refuse(NvxErr::NumberExpected);
    stamp = *read;
  }
  NvxWriteTimeStampField(To.Record, To.Field, To.None(), stamp);
  return TNvxResult::Success();
}

// One character of code 0 to 15 or 255 is the ordinal itself; any other text
// names a value. The null-flag byte follows IsNull alone.
TNvxResult EnumFromText(const TTextStore& To) {
  int32_t ordinal = 0;
  if (!To.None()) {
    const auto code = static_cast<uint8_t>(To.Text.front());
    const auto* values = To.Def.As<TNvxEnumColumnDef>();
    ordinal = To.Text.size() == 1 && (code < 16 || code == 255) ? code
              : values != nullptr                                ? values->ValueOrdinal(To.Text)
                                                                 : 0;
    if (ordinal == 0) return To.Refuse(NvxErr::NumberExpected);
  }
  NvxWriteByteField(To.Record, To.Field, To.IsNull, static_cast<uint8_t>(ordinal));
  return TNvxResult::Success();
}

TNvxResult GuidFromText(const TTextStore& To) {
  TGUID guid{};
  if (!To.None() && !NvxTextToGuid(To.Text, guid)) return To.Refuse(NvxErr::NumberExpected);
  NvxWriteGuidField(To.Record, To.Field, To.None(), guid);
  return TNvxResult::Success();
}

} // namespace

// ---------------------------------------------------------------------------
// Values as text

bool TNvxRelation::GetFieldAsString(const uint8_t* Record, int16_t Column, std::string& Text) {
  Text.clear();
  const TNvxColumnDef* def = GetColumnDef(Column);
  if (def == nullptr) return false;
  const TNvxFieldPlace f = def->PlaceAt(GetLevel());
  switch (def->ColumnType) {
    case ctChar:
    case ctString:
      return NvxReadStringField(Record, f, Text);
    case ctSmallInt:
    case ctByte:
    case ctRecordId:
    case ctLongInt:
    case ctLink: // 0 is no link
    case ctHugeInt:
      if (const auto v = NvxReadIntegerValue(Record, def->ColumnType, f); v.Present) Text = std::to_string(v.Value);
      break;
    case ctFloat:
      if (const auto v = PresentValue(NvxReadFloatField, Record, f)) Text = NvxFloatToStrDec(*v, Decimals(*def));
      break;
    case ctBoolean:
      if (const auto v = PresentValue(NvxReadByteField, Record, f)) Text = *v != 0 ? kNvxTrueText : kNvxFalseText;
      break;
    case ctDate:
      if (const auto v = PresentValue(NvxReadIntegerField, Record, f)) Text = NvxDateToStr(*v);
      break;
    case ctMemo:
    case ctWideMemo:
      if (ThvMemory::ReadInteger(Record, f.Offset) != 0) Text = "Memo";
      break;
    case ctBlob:
      if (ThvMemory::ReadInteger(Record, f.Offset) != 0) Text = "Blob";
      break;
    case ctEnum:
      if (const auto v = PresentValue(NvxReadEnumField, Record, f)) GetEnumValue(Column, *v, Text);
      break;
    case ctTime:
      if (const auto v = PresentValue(NvxReadTimeField, Record, f))
        Text = NvxTicksToStr(*v, TNvxTimePrecision::Milliseconds);
      break;
    case ctTimeStamp:
      if (const auto v = PresentValue(NvxReadTimeStampField, Record, f))
        Text = NvxTimeStampToStr(*v, TNvxTimePrecision::Milliseconds);
      break;
    case ctWideString:
      if (const auto v = PresentValue(NvxReadWideStringField, Record, f)) Text = NvxWideToAnsi(*v);
      break;
    case ctGuid:
      if (const auto v = PresentValue(NvxReadGuidField, Record, f)) Text = NvxGuidToText(*v);
      break;
    default: // Relation, the pseudo-columns
      break;
  }
  return !Text.empty();
}

bool TNvxRelation::GetFieldAsWideString(const uint8_t* Record, int16_t Column, std::u16string& Text) {
  Text.clear();
  const TNvxColumnDef* def = GetColumnDef(Column);
  if (def == nullptr) return false;
  if (def->ColumnType == ctWideString) return NvxReadWideStringField(Record, def->PlaceAt(GetLevel()), Text);
  std::string text;
  const bool present = GetFieldAsString(Record, Column, text);
  Text = NvxAnsiToWide(text);
  return present;
}

TNvxResult TNvxRelation::SetFieldFromText(uint8_t* Record, int16_t Column, bool IsNull, std::string_view Text) {
  const TNvxColumnDef* def = GetColumnDef(Column);
  if (def == nullptr) return Fail(NvxErr::ColumnNotFound, std::to_string(Column));
  return StoreTextValue(Record, *def, IsNull, Text);
}

TNvxResult TNvxRelation::StoreTextValue(uint8_t* Record, const TNvxColumnDef& Def, bool IsNull, std::string_view Text) {
  const TTextStore to{*this, Def, Record, Def.PlaceAt(GetLevel()), IsNull, Text};
  switch (Def.ColumnType) {
    case ctChar: // an empty text is a blank
      NvxWriteStringField(Record, to.Field, to.None(), Text.empty() ? std::string_view(" ") : Text);
      return TNvxResult::Success();
    case ctString:
      NvxWriteStringField(Record, to.Field, to.None(), Text);
      return TNvxResult::Success();
    case ctWideString:
      NvxWriteWideStringField(Record, to.Field, to.None(), NvxAnsiToWide(Text));
      return TNvxResult::Success();
    case ctSmallInt:
    case ctByte:
    case ctRecordId:
    case ctLongInt:
    case ctLink:
      return IntegerFromText(to);
    case ctHugeInt:
      return HugeIntFromText(to);
    case ctFloat:
      return FloatFromText(to);
    case ctBoolean:
      return BooleanFromText(to);
    case ctDate:
      return DateFromText(to);
    case ctEnum:
      return EnumFromText(to);
    case ctTime:
      return TimeFromText(to);
    case ctTimeStamp:
      return TimeStampFromText(to);
    case ctGuid:
      return GuidFromText(to);
    default: // Memo, Blob, Relation and WideMemo take their contents elsewhere
      return TNvxResult::Success();
  }
}

TNvxResult TNvxRelation::SetFieldFromWideText(uint8_t* Record, int16_t Column, bool IsNull,
                                              std::u16string_view Text) {
  const TNvxColumnDef* def = GetColumnDef(Column);
  if (def == nullptr || def->ColumnType != ctWideString)
    return SetFieldFromText(Record, Column, IsNull, NvxWideToAnsi(Text));
  NvxWriteWideStringField(Record, def->PlaceAt(GetLevel()), IsNull || Text.empty(), Text);
  return TNvxResult::Success();
}
