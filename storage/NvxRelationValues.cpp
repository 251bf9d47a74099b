// Field access of the relation: typed getters and setters, and values as text.

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationValueRules.h"
#include "storage/NvxServices.h"

namespace {

constexpr int32_t kNoonMs = 12 * 60 * 60 * 1000;
constexpr std::string_view kTrueText = "True";
constexpr std::string_view kFalseText = "False";

std::string_view TrimBlanks(std::string_view Text) {
  const size_t first = Text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return Text.substr(first, Text.find_last_not_of(" \t") - first + 1);
}

int32_t Decimals(const TNvxColumnDef& Def) {
  const auto* number = dynamic_cast<const TNvxNumberColumnDef*>(&Def);
  return number != nullptr ? number->Decimals : -1;
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// The "<text> -> <conversion name>" argument of conversion errors.
std::string ConversionArg(std::string_view Text, int16_t Type) {
  return std::string(Text) + " -> " + std::string(NvxColumnConversionName(Type));
}

} // namespace

// ---------------------------------------------------------------------------
// Value rules

bool NvxIntegerFitsType(int16_t ColumnType, int64_t Value) noexcept {
  switch (ColumnType) {
    case ctSmallInt:
      return Value >= std::numeric_limits<int16_t>::min() && Value <= std::numeric_limits<int16_t>::max();
    case ctByte:
    case ctBoolean:
    case ctEnum:
      return Value >= 0 && Value <= 255;
    case ctMemo:
    case ctBlob:
    case ctWideMemo:
    case ctRecordId:
    case ctLink:
    case ctLongInt:
    case kNvxLinkedRecordType:
      return Value >= std::numeric_limits<int32_t>::min() && Value <= std::numeric_limits<int32_t>::max();
    case ctHugeInt:
      return true;
    default:
      return false;
  }
}

void NvxWriteIntegerValue(uint8_t* Record, int16_t ColumnType, const TNvxFieldPlace& F, bool IsNull,
                          int64_t Value) {
  switch (ColumnType) {
    case ctSmallInt:
      NvxWriteSmallIntField(Record, F.Offset, F.Size, F.Level, F.HasNullFlag, IsNull, static_cast<int16_t>(Value));
      break;
    case ctByte:
    case ctBoolean:
    case ctEnum:
      NvxWriteByteField(Record, F.Offset, F.Size, F.Level, F.HasNullFlag, IsNull, static_cast<uint8_t>(Value));
      break;
    case ctLink:
      NvxWriteLinkField(Record, F.Offset, F.Size, F.Level, F.HasNullFlag, IsNull, static_cast<int32_t>(Value));
      break;
    case ctHugeInt:
      NvxWriteInt64Field(Record, F.Offset, F.Size, F.Level, F.HasNullFlag, IsNull, Value);
      break;
    default: // Memo, Blob, WideMemo, RecordId, LongInt, the linked-record part
      NvxWriteIntegerField(Record, F.Offset, F.Size, F.Level, F.HasNullFlag, IsNull, static_cast<int32_t>(Value));
      break;
  }
}

bool NvxTicksFitTimeField(int64_t Ticks, int32_t Size) noexcept {
  if (Ticks < 0) return false;
  switch (NvxTimeFieldBytes(Size)) {
    case 2:
      return Ticks / kNvxTicksPerMinute <= std::numeric_limits<int16_t>::max();
    case 4:
      return Ticks / kNvxTicksPerMs <= std::numeric_limits<int32_t>::max();
    default:
      return true;
  }
}

bool NvxIsCalendarDay(int64_t DayNumber) noexcept {
  static const int32_t first = NvxDateToDayNumber(NvxPackDate(1, 1, 1));
  static const int32_t last = NvxDateToDayNumber(NvxPackDate(9999, 12, 31));
  return DayNumber >= first && DayNumber <= last;
}

std::optional<int64_t> NvxRoundToInt64(double Value) noexcept {
  const double rounded = std::nearbyint(Value);
  // 2^63 is the first double past the range; every double below it converts exactly.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) return std::nullopt;
  return static_cast<int64_t>(rounded);
}

std::optional<double> NvxReadNumberText(std::string_view Text, char DecimalSeparator) {
  std::string text(TrimBlanks(Text));
  if (DecimalSeparator != '.' && text.find('.') == std::string::npos)
    if (const size_t at = text.find(DecimalSeparator); at != std::string::npos) text[at] = '.';
  double value = 0.0;
  if (text.empty() || NvxValFloatW(NvxAnsiToWide(text), value) != 0 || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int64_t> NvxReadIntegerText(std::string_view Text) {
  const std::string_view text = TrimBlanks(Text);
  int64_t value = 0;
  if (text.empty() || NvxValInt64W(NvxAnsiToWide(text), value) != 0) return std::nullopt;
  return value;
}

std::optional<TNvxTimeStampRec> NvxReadTimeStampText(std::string_view Text) {
  TNvxTimeStampRec stamp;
  if (NvxStrToTimeStamp(TrimBlanks(Text), stamp) != 0 || stamp.Date == 0) return std::nullopt;
  return stamp;
}

uint16_t NvxColumnValueKind(int16_t ColumnType) noexcept {
  static constexpr std::array<uint16_t, 22> kKinds = {
      kNvxVarString,  kNvxVarString,  kNvxVarInteger, kNvxVarReal,   kNvxVarInteger, kNvxVarInteger,
      kNvxVarDate,    kNvxVarString,  kNvxVarInteger, kNvxVarInteger, kNvxVarInteger, kNvxVarBytes,
      kNvxVarEmpty,   kNvxVarTime,    kNvxVarInteger, kNvxVarEmpty,   kNvxVarInteger, kNvxVarTimeStamp,
      kNvxVarString,  kNvxVarString,  kNvxVarInteger, kNvxVarString};
  if (ColumnType == ctNull) return kNvxVarNull;
  return ColumnType >= 0 && ColumnType <= kNvxLastColumnType ? kKinds[static_cast<size_t>(ColumnType)] : kNvxVarEmpty;
}

bool TNvxRelation::IsScalarType(int16_t ColumnType) noexcept {
  return ColumnType != ctMemo && ColumnType != ctBlob && ColumnType != ctRelation && ColumnType != ctWideMemo;
}

bool NvxColumnTypesCompatible(int16_t TargetType, int16_t SourceType) noexcept {
  const auto isText = [](int16_t t) {
    return t == ctChar || t == ctString || t == ctMemo || t == ctWideString || t == ctWideMemo;
  };
  const auto isInteger = [](int16_t t) {
    return t == ctSmallInt || t == ctByte || t == ctEnum || t == ctRecordId || t == ctLink || t == ctLongInt ||
           t == ctHugeInt;
  };
  switch (TargetType) {
    case ctFloat:
      return SourceType == ctFloat || (isInteger(SourceType) && SourceType != ctEnum);
    case ctBoolean:
    case ctDate:
    case ctBlob:
    case ctTime:
    case ctTimeStamp:
    case ctGuid:
      return SourceType == TargetType;
    default:
      if (isText(TargetType)) return isText(SourceType);
      if (isInteger(TargetType)) return isInteger(SourceType);
      return false;
  }
}

std::string NvxGuidToText(const TGUID& Value) {
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Value.D1, Value.D2,
                Value.D3, Value.D4[0], Value.D4[1], Value.D4[2], Value.D4[3], Value.D4[4], Value.D4[5], Value.D4[6],
                Value.D4[7]);
  return text;
}

bool NvxTextToGuid(std::string_view Text, TGUID& Value) {
  static constexpr std::string_view kPattern = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  const std::string_view text = TrimBlanks(Text);
  if (text.size() != kPattern.size()) return false;
  std::array<uint8_t, 16> bytes{};
  size_t nibble = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (kPattern[i] != 'X') {
      if (text[i] != kPattern[i]) return false;
      continue;
    }
    const int digit = HexDigit(text[i]);
    if (digit < 0) return false;
    bytes[nibble / 2] = static_cast<uint8_t>(bytes[nibble / 2] << 4 | digit);
    ++nibble;
  }
  // The text shows D1, D2 and D3 as numbers and D4 byte by byte.
  Value.D1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
             static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
  Value.D2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  Value.D3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (size_t i = 0; i < 8; ++i) Value.D4[i] = bytes[8 + i];
  return true;
}

// ---------------------------------------------------------------------------
// Typed access

bool TNvxRelation::GetStringField(const uint8_t* Record, int16_t Column, std::string& Text) {
  const TNvxColumnDef& def = FieldDef(Column, {ctChar, ctString});
  return NvxReadStringField(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), Text);
}

void TNvxRelation::SetStringField(uint8_t* Record, int16_t Column, bool IsNull, std::string_view Text) {
  const TNvxColumnDef& def = FieldDef(Column, {ctChar, ctString});
  if (def.ColumnType == ctChar && Text.empty()) Text = " ";
  NvxWriteStringField(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), IsNull, Text);
}

bool TNvxRelation::GetFloatField(const uint8_t* Record, int16_t Column, double& Value) {
  const TNvxColumnDef& def = FieldDef(Column, {ctFloat});
  return NvxReadFloatField(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), Value);
}

void TNvxRelation::SetFloatField(uint8_t* Record, int16_t Column, bool IsNull, double Value) {
  const TNvxColumnDef& def = FieldDef(Column, {ctFloat});
  NvxWriteFloatField(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), IsNull, Value);
}

bool TNvxRelation::GetSmallIntField(const uint8_t* Record, int16_t Column, int16_t& Value) {
  const TNvxColumnDef& def = FieldDef(Column, {ctSmallInt});
  return NvxReadSmallIntField(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), Value);
}

void TNvxRelation::SetSmallIntField(uint8_t* Record, int16_t Column, bool IsNull, int16_t Value) {
  const TNvxColumnDef& def = FieldDef(Column, {ctSmallInt});
  NvxWriteSmallIntField(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), IsNull, Value);
}

bool TNvxRelation::GetIntegerField(const uint8_t* Record, int16_t Column, int32_t& Value) {
  const TNvxColumnDef& def = FieldDef(Column, {ctDate, ctRecordId, ctLongInt});
  return NvxReadIntegerField(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), Value);
}

void TNvxRelation::SetIntegerField(uint8_t* Record, int16_t Column, bool IsNull, int32_t Value) {
  const TNvxColumnDef& def = FieldDef(Column, {ctDate, ctRecordId, ctLongInt});
  NvxWriteIntegerField(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), IsNull, Value);
}

bool TNvxRelation::GetInt64Field(const uint8_t* Record, int16_t Column, int64_t& Value) {
  const TNvxColumnDef& def = FieldDef(Column, {ctHugeInt});
  return NvxReadInt64Field(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), Value);
}

void TNvxRelation::SetInt64Field(uint8_t* Record, int16_t Column, bool IsNull, int64_t Value) {
  const TNvxColumnDef& def = FieldDef(Column, {ctHugeInt});
  NvxWriteInt64Field(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), IsNull, Value);
}

bool TNvxRelation::GetLinkField(const uint8_t* Record, int16_t Column, int32_t& Value) {
  const TNvxColumnDef& def = FieldDef(Column, {ctLink});
  return NvxReadLinkField(Record, def.Offset, def.Size, GetLevel(), true, Value);
}

void TNvxRelation::SetLinkField(uint8_t* Record, int16_t Column, bool IsNull, int32_t Value) {
  const TNvxColumnDef& def = FieldDef(Column, {ctLink});
  NvxWriteLinkField(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), IsNull, Value);
}

bool TNvxRelation::GetTimeField(const uint8_t* Record, int16_t Column, int64_t& Ticks) {
  const TNvxColumnDef& def = FieldDef(Column, {ctTime});
  return NvxReadTimeField(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), Ticks);
}

void TNvxRelation::SetTimeField(uint8_t* Record, int16_t Column, bool IsNull, int64_t Ticks) {
  const TNvxColumnDef& def = FieldDef(Column, {ctTime});
  NvxWriteTimeField(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), IsNull, Ticks);
}

bool TNvxRelation::GetTimeStampField(const uint8_t* Record, int16_t Column, TNvxTimeStampRec& Value) {
  const TNvxColumnDef& def = FieldDef(Column, {ctTimeStamp});
  return NvxReadTimeStampField(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), Value);
}

void TNvxRelation::SetTimeStampField(uint8_t* Record, int16_t Column, bool IsNull, const TNvxTimeStampRec& Value) {
  const TNvxColumnDef& def = FieldDef(Column, {ctTimeStamp});
  NvxWriteTimeStampField(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), IsNull, Value);
}

bool TNvxRelation::GetByteField(const uint8_t* Record, int16_t Column, uint8_t& Value) {
  const TNvxColumnDef& def = FieldDef(Column, {ctByte, ctBoolean, ctEnum});
  if (def.ColumnType == ctEnum)
    return NvxReadEnumField(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), Value);
  return NvxReadByteField(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), Value);
}

void TNvxRelation::SetByteField(uint8_t* Record, int16_t Column, bool IsNull, uint8_t Value) {
  const TNvxColumnDef& def = FieldDef(Column, {ctByte, ctBoolean, ctEnum});
  NvxWriteByteField(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), IsNull, Value);
}

bool TNvxRelation::GetWideStringField(const uint8_t* Record, int16_t Column, std::u16string& Text) {
  const TNvxColumnDef& def = FieldDef(Column, {ctWideString});
  return NvxReadWideStringField(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), Text);
}

void TNvxRelation::SetWideStringField(uint8_t* Record, int16_t Column, bool IsNull, std::u16string_view Text) {
  const TNvxColumnDef& def = FieldDef(Column, {ctWideString});
  NvxWriteWideStringField(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), IsNull, Text);
}

bool TNvxRelation::GetGuidField(const uint8_t* Record, int16_t Column, TGUID& Value) {
  const TNvxColumnDef& def = FieldDef(Column, {ctGuid});
  return NvxReadGuidField(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), Value);
}

void TNvxRelation::SetGuidField(uint8_t* Record, int16_t Column, bool IsNull, const TGUID& Value) {
  const TNvxColumnDef& def = FieldDef(Column, {ctGuid});
  NvxWriteGuidField(Record, def.Offset, def.Size, GetLevel(), def.HasNullFlag(), IsNull, Value);
}

int32_t TNvxRelation::GetBlockRef(const uint8_t* Record, int16_t Column) {
  const TNvxColumnDef& def = FieldDef(Column, {ctMemo, ctBlob, ctWideMemo});
  return ThvMemory::ReadInteger(Record, def.Offset);
}

void TNvxRelation::SetBlockRef(uint8_t* Record, int16_t Column, int32_t Block) {
  const TNvxColumnDef& def = FieldDef(Column, {ctMemo, ctBlob, ctWideMemo});
  ThvMemory::WriteInteger(Record, def.Offset, Block);
}

void TNvxRelation::GetEnumValue(int16_t Column, int32_t Ordinal, std::string& Text) {
  Text.clear();
  const auto* def = dynamic_cast<const TNvxEnumColumnDef*>(GetColumnDef(Column));
  if (def != nullptr && Ordinal >= 1 && Ordinal <= static_cast<int32_t>(def->Values.size()))
    Text = def->Values[static_cast<size_t>(Ordinal - 1)];
}

int16_t TNvxRelation::GetEnumOrdinal(int16_t Column, std::string_view Text) {
  const auto* def = dynamic_cast<const TNvxEnumColumnDef*>(GetColumnDef(Column));
  return def != nullptr ? def->ValueOrdinal(Text) : int16_t{0};
}

// ---------------------------------------------------------------------------
// Values as text

bool TNvxRelation::GetFieldAsString(const uint8_t* Record, int16_t Column, std::string& Text) {
  Text.clear();
  const TNvxColumnDef* def = GetColumnDef(Column);
  if (def == nullptr) return false;
  const TNvxFieldPlace f = TNvxFieldPlace::Of(*def, GetLevel());
  switch (def->ColumnType) {
    case ctChar:
    case ctString:
      return NvxReadStringField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, Text);
    case ctSmallInt:
      if (int16_t v; NvxReadSmallIntField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, v)) Text = std::to_string(v);
      break;
    case ctByte:
      if (uint8_t v; NvxReadByteField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, v)) Text = std::to_string(v);
      break;
    case ctRecordId:
    case ctLongInt:
      if (int32_t v; NvxReadIntegerField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, v)) Text = std::to_string(v);
      break;
    case ctLink: // 0 is no link
      if (int32_t v; NvxReadLinkField(Record, f.Offset, f.Size, f.Level, true, v)) Text = std::to_string(v);
      break;
    case ctHugeInt:
      if (int64_t v; NvxReadInt64Field(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, v)) Text = std::to_string(v);
      break;
    case ctFloat:
      if (double v; NvxReadFloatField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, v))
        Text = NvxFloatToStrDec(v, Decimals(*def));
      break;
    case ctBoolean:
      if (uint8_t v; NvxReadByteField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, v))
        Text = v != 0 ? kTrueText : kFalseText;
      break;
    case ctDate:
      if (int32_t v; NvxReadIntegerField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, v)) Text = NvxDateToStr(v);
      break;
    case ctMemo:
    case ctWideMemo:
      if (ThvMemory::ReadInteger(Record, f.Offset) != 0) Text = "Memo";
      break;
    case ctBlob:
      if (ThvMemory::ReadInteger(Record, f.Offset) != 0) Text = "Blob";
      break;
    case ctEnum:
      if (uint8_t v; NvxReadEnumField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, v)) GetEnumValue(Column, v, Text);
      break;
    case ctTime:
      if (int64_t v; NvxReadTimeField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, v))
        Text = NvxTicksToStr(v, TNvxTimePrecision::Milliseconds);
      break;
    case ctTimeStamp:
      if (TNvxTimeStampRec v; NvxReadTimeStampField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, v))
        Text = NvxTimeStampToStr(v, TNvxTimePrecision::Milliseconds);
      break;
    case ctWideString:
      if (std::u16string v; NvxReadWideStringField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, v))
        Text = NvxWideToAnsi(v);
      break;
    case ctGuid:
      if (TGUID v; NvxReadGuidField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, v)) Text = NvxGuidToText(v);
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
  if (def->ColumnType == ctWideString)
    return NvxReadWideStringField(Record, def->Offset, def->Size, GetLevel(), def->HasNullFlag(), Text);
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
  const TNvxColumnDef* def = &Def;
  const int16_t type = def->ColumnType;
  // A text that is no value of the type is refused as NumberExpected, whatever the type.
  const auto refuse = [&](int16_t code) {
    return Fail(code, ConversionArg(Text, type));
  };
  const TNvxFieldPlace f = TNvxFieldPlace::Of(*def, GetLevel());
  const bool none = IsNull || Text.empty();
  switch (type) {
    case ctChar:
    case ctString:
      NvxWriteStringField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, none,
                          type == ctChar && Text.empty() ? std::string_view(" ") : Text);
      return TNvxResult::Success();
    case ctWideString:
      NvxWriteWideStringField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, none, NvxAnsiToWide(Text));
      return TNvxResult::Success();
    case ctSmallInt:
    case ctByte:
    case ctRecordId:
    case ctLongInt:
    case ctLink: {
      int64_t value = 0;
      if (!none) {
        const std::optional<double> number = NvxReadNumberText(Text, Services().DecimalSeparator);
        if (!number) return refuse(NvxErr::NumberExpected);
        const std::optional<int64_t> rounded = NvxRoundToInt64(*number);
        if (!rounded || !NvxIntegerFitsType(type, *rounded)) return refuse(NvxErr::ValueOutsideAdmittedRange);
        value = *rounded;
      }
      NvxWriteIntegerValue(Record, type, f, none, value);
      return TNvxResult::Success();
    }
    case ctFloat: {
      double value = 0.0;
      if (!none) {
        const std::optional<double> number = NvxReadNumberText(Text, Services().DecimalSeparator);
        if (!number) return refuse(NvxErr::NumberExpected);
        value = *number;
      }
      try {
        NvxWriteFloatField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, none, value);
      } catch (const platform::EConvertError&) {
        return refuse(NvxErr::ValueOutsideAdmittedRange);
      }
      return TNvxResult::Success();
    }
    case ctBoolean: {
      const bool yes = !none && (Text == "Ja" || Text == kTrueText);
      NvxWriteByteField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, none, yes ? 1 : 0);
      return TNvxResult::Success();
    }
    case ctDate: {
      int32_t date = 0;
      if (!none) {
        const std::optional<TNvxTimeStampRec> stamp = NvxReadTimeStampText(Text);
        if (!stamp) return refuse(NvxErr::NumberExpected);
        date = stamp->Time > kNoonMs ? NvxDayNumberToDate(NvxDateToDayNumber(stamp->Date) + 1) : stamp->Date;
      }
      NvxWriteIntegerField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, none, date);
      return TNvxResult::Success();
    }
    case ctEnum: {
      int32_t ordinal = 0;
      if (!none) {
        const auto code = static_cast<uint8_t>(Text.front());
        const auto* values = dynamic_cast<const TNvxEnumColumnDef*>(def);
        ordinal = Text.size() == 1 && (code < 16 || code == 255) ? code
                  : values != nullptr                            ? values->ValueOrdinal(Text)
                                                                 : 0;
        if (ordinal == 0) return refuse(NvxErr::NumberExpected);
      }
      NvxWriteByteField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, IsNull, static_cast<uint8_t>(ordinal));
      return TNvxResult::Success();
    }
    case ctTime: {
      int64_t ticks = 0;
      if (!none) {
        const std::optional<TNvxTimeStampRec> stamp = NvxReadTimeStampText(Text);
        if (!stamp) return refuse(NvxErr::NumberExpected);
        ticks = NvxMsToTicks(stamp->Time);
      }
      NvxWriteTimeField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, none, ticks);
      return TNvxResult::Success();
    }
    case ctTimeStamp: {
      TNvxTimeStampRec stamp;
      if (!none) {
        const std::optional<TNvxTimeStampRec> read = NvxReadTimeStampText(Text);
        if (!read) return refuse(NvxErr::NumberExpected);
        stamp = *read;
      }
      NvxWriteTimeStampField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, none, stamp);
      return TNvxResult::Success();
    }
    case ctHugeInt: {
      int64_t value = 0;
      if (!none) {
        const std::optional<int64_t> number = NvxReadIntegerText(Text);
        if (!number) return refuse(NvxErr::NumberExpected);
        value = *number;
      }
      NvxWriteInt64Field(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, none, value);
      return TNvxResult::Success();
    }
    case ctGuid: {
      TGUID guid{};
      if (!none && !NvxTextToGuid(Text, guid)) return refuse(NvxErr::NumberExpected);
      NvxWriteGuidField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, none, guid);
      return TNvxResult::Success();
    }
    default: // Memo, Blob, Relation and WideMemo take their contents elsewhere
      return TNvxResult::Success();
  }
}

TNvxResult TNvxRelation::SetFieldFromWideText(uint8_t* Record, int16_t Column, bool IsNull,
                                              std::u16string_view Text) {
  const TNvxColumnDef* def = GetColumnDef(Column);
  if (def == nullptr || def->ColumnType != ctWideString) return SetFieldFromText(Record, Column, IsNull, NvxWideToAnsi(Text));
  NvxWriteWideStringField(Record, def->Offset, def->Size, GetLevel(), def->HasNullFlag(), IsNull || Text.empty(), Text);
  return TNvxResult::Success();
}
