// Field access of the relation: the value rules of the column types, and the
// typed getters and setters. Values as text are in NvxRelationValuesText.cpp.

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationValueRules.h"

namespace {

// Typed field access rests on two lookups: NvxTypeFacts turns a column type into its codec form,
// range or family, and FieldDef finds a column for a stated list of types. The relation's getters
// and setters place that field for the relation's level and leave its bytes and empty state to the
// codec, while block references are read and written directly. Writers here narrow values without
// testing them, so a caller runs checks such as NvxIntegerFitsType first. The readers of number
// and date texts trim spaces and tabs and return nothing when the text does not parse.
std::string_view TrimBlanks(std::string_view Text) {
  const size_t first = Text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return Text.substr(first, Text.find_last_not_of(" \t") - first + 1);
}

// Takes both letter cases, so 'b' and 'B' give 11; -1 marks a character that is no hex digit.
int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// The codec form and range of an integer column type; the linked-record part
// type is a 32-bit integer.
TNvxFieldForm IntegerForm(int16_t ColumnType) noexcept {
  return ColumnType == kNvxLinkedRecordType ? TNvxFieldForm::Integer : NvxTypeFacts(ColumnType).Form;
}

// Must treat the linked-record type just as IntegerForm does: the range has to match the width the
// form writes, or a value could pass the check and then be cut by the cast.
TNvxIntegerRange IntegerRange(int16_t ColumnType) noexcept {
  return ColumnType == kNvxLinkedRecordType ? TNvxIntegerRange::Int32 : NvxTypeFacts(ColumnType).Range;
}

// The limits are widened to 64 bits for the comparison and Value is not narrowed, so 300 is tested
// against 255 as 300. This holds for types up to 32 bits and for int64_t; uint64_t would turn a
// negative Value into a large one.
template <class T>
bool Within(int64_t Value) noexcept {
  return Value >= std::numeric_limits<T>::min() && Value <= std::numeric_limits<T>::max();
}

// Brings the differently sized codec results to one return type and keeps whether a value was
// present.
template <class T>
TNvxFieldRead<int64_t> Widened(const TNvxFieldRead<T>& Read) noexcept {
  return {static_cast<int64_t>(Read.Value), Read.Present};
}

} // namespace

// ---------------------------------------------------------------------------
// Value rules

bool NvxIntegerFitsType(int16_t ColumnType, int64_t Value) noexcept {
  switch (IntegerRange(ColumnType)) {
    case TNvxIntegerRange::UInt8:
      return Within<uint8_t>(Value);
    case TNvxIntegerRange::Int16:
      return Within<int16_t>(Value);
    case TNvxIntegerRange::Int32:
      return Within<int32_t>(Value);
    // No test is needed, as the parameter itself is a 64-bit integer.
    case TNvxIntegerRange::Int64:
      return true;
    case TNvxIntegerRange::None:
      break;
  }
  return false;
}

TNvxFieldRead<int64_t> NvxReadIntegerValue(const uint8_t* Record, int16_t ColumnType, const TNvxFieldPlace& Field) {
  switch (IntegerForm(ColumnType)) {
    case TNvxFieldForm::SmallInt:
      return Widened(NvxReadField(NvxReadSmallIntField, Record, Field));
    case TNvxFieldForm::Byte:
      return Widened(NvxReadField(NvxReadByteField, Record, Field));
    case TNvxFieldForm::Enum:
      return Widened(NvxReadField(NvxReadEnumField, Record, Field));
    case TNvxFieldForm::Link: { // zero is no link
      // The place is rebuilt with its last flag set, whatever the caller's Field says, so a stored
      // 0 comes back as not present.
      const TNvxFieldPlace link{Field.Offset, Field.Size, Field.Level, true};
      return Widened(NvxReadField(NvxReadLinkField, Record, link));
    }
    case TNvxFieldForm::Int64:
      return NvxReadField(NvxReadInt64Field, Record, Field);
    default: // Memo, Blob, WideMemo, RecordId, LongInt, the linked-record part
      return Widened(NvxReadField(NvxReadIntegerField, Record, Field));
  }
}

// Out-of-range values are cut by the casts without an error: 300 written to a Byte field would be
// stored as 44.
void NvxWriteIntegerValue(uint8_t* Record, int16_t ColumnType, const TNvxFieldPlace& Field, bool IsNull,
                          int64_t Value) {
  switch (IntegerForm(ColumnType)) {
    case TNvxFieldForm::SmallInt:
      NvxWriteSmallIntField(Record, Field, IsNull, static_cast<int16_t>(Value));
      break;
    case TNvxFieldForm::Byte:
    // Byte and Enum share one writer, although reading uses a separate routine for each.
    case TNvxFieldForm::Enum:
      NvxWriteByteField(Record, Field, IsNull, static_cast<uint8_t>(Value));
      break;
    case TNvxFieldForm::Link:
      NvxWriteLinkField(Record, Field, IsNull, static_cast<int32_t>(Value));
      break;
    case TNvxFieldForm::Int64:
      NvxWriteInt64Field(Record, Field, IsNull, Value);
      break;
    default: // Memo, Blob, WideMemo, RecordId, LongInt, the linked-record part
      NvxWriteIntegerField(Record, Field, IsNull, static_cast<int32_t>(Value));
      break;
  }
}

// Ticks are compared in the unit the field stores, and the division drops the remainder: for a
// two-byte field, 32767 minutes and 59 seconds still fit, 32768 minutes do not.
bool NvxTicksFitTimeField(int64_t Ticks, int32_t Size) noexcept {
  if (Ticks < 0) return false;
  switch (NvxTimeFieldBytes(Size)) {
    case 2:
      return Ticks / kNvxTicksPerMinute <= std::numeric_limits<int16_t>::max();
    case 4:
      return Ticks / kNvxTicksPerMs <= std::numeric_limits<int32_t>::max();
    // The remaining form holds ticks themselves, so a count that is not negative fits.
    default:
      return true;
  }
}

bool NvxIsCalendarDay(int64_t DayNumber) noexcept {
  // Both limits are computed on the first call and kept; they belong to the range themselves.
  static const int32_t first = NvxDateToDayNumber(NvxPackDate(1, 1, 1));
  static const int32_t last = NvxDateToDayNumber(NvxPackDate(9999, 12, 31));
  return DayNumber >= first && DayNumber <= last;
}

std::optional<int64_t> NvxRoundToInt64(double Value) noexcept {
  // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4. The range test that follows is
  // written as a negated "inside", since NaN fails each comparison and is thereby turned away; a
  // test for "outside" would let it through to the cast.
  const double rounded = std::nearbyint(Value);
  // 2^63 is the first double past the range; every double below it converts exactly.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) return std::nullopt;
  return static_cast<int64_t>(rounded);
}

std::optional<double> NvxReadNumberText(std::string_view Text, char DecimalSeparator) {
  std::string text(TrimBlanks(Text));
  // The session's separator is replaced only when the text has no point, and only at its first
  // occurrence: with a comma as separator "1,5" becomes "1.5", while "1.000,5" stays as it is.
  if (DecimalSeparator != '.' && text.find('.') == std::string::npos)
    if (const size_t at = text.find(DecimalSeparator); at != std::string::npos) text[at] = '.';
  double value = 0.0;
  // A return code other than 0 means that the text did not parse. Infinite results count as no
  // number too.
  if (text.empty() || NvxValFloatW(NvxAnsiToWide(text), value) != 0 || !std::isfinite(value)) return std::nullopt;
  return value;
}

// An empty or blank text is no number, so it gives nothing rather than 0.
std::optional<int64_t> NvxReadIntegerText(std::string_view Text) {
  const std::string_view text = TrimBlanks(Text);
  int64_t value = 0;
  if (text.empty() || NvxValInt64W(NvxAnsiToWide(text), value) != 0) return std::nullopt;
  return value;
}

std::optional<TNvxTimeStampRec> NvxReadTimeStampText(std::string_view Text) {
  TNvxTimeStampRec stamp;
  // A stamp whose Date is 0 counts as no value, even when the conversion reports success.
  if (NvxStrToTimeStamp(TrimBlanks(Text), stamp) != 0 || stamp.Date == 0) return std::nullopt;
  return stamp;
}

uint16_t NvxColumnValueKind(int16_t ColumnType) noexcept { return NvxTypeFacts(ColumnType).ValueKind; }

// Relation columns are excluded by name beside the long types; their content is rows in a separate
// table of pairs, not a value in the record.
bool TNvxRelation::IsScalarType(int16_t ColumnType) noexcept {
  return !NvxTypeFacts(ColumnType).IsLong && ColumnType != ctRelation;
}

// The rule has a direction: a Float target takes an Integer source, but an Integer target takes no
// Float, and an Ordinal source does not fit a Float target. OwnKind types accept just the
// identical type, and None accepts nothing, not even itself.
bool NvxColumnTypesCompatible(int16_t TargetType, int16_t SourceType) noexcept {
  using enum TNvxTypeFamily;
  const TNvxTypeFamily source = NvxTypeFacts(SourceType).Family;
  switch (NvxTypeFacts(TargetType).Family) {
    case Text:
      return source == Text;
    case Integer:
    case Ordinal:
      return source == Integer || source == Ordinal;
    case Float:
      return source == Float || source == Integer;
    case OwnKind:
      return SourceType == TargetType;
    case None:
      break;
  }
  return false;
}

std::string NvxGuidToText(const TGUID& Value) {
  // Room for 38 characters and the closing zero: 32 hex digits, four hyphens and two braces.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Value.D1, Value.D2,
                Value.D3, Value.D4[0], Value.D4[1], Value.D4[2], Value.D4[3], Value.D4[4], Value.D4[5], Value.D4[6],
                Value.D4[7]);
  return text;
}

// Value is written after the whole text has passed, so a refused text leaves it unchanged. Braces
// and hyphens are required; blanks around the text are allowed.
bool NvxTextToGuid(std::string_view Text, TGUID& Value) {
  static constexpr std::string_view kPattern = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  const std::string_view text = TrimBlanks(Text);
  if (text.size() != kPattern.size()) return false;
  std::array<uint8_t, 16> bytes{};
  size_t nibble = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Places other than X must hold exactly the pattern's own character.
    if (kPattern[i] != 'X') {
      if (text[i] != kPattern[i]) return false;
      continue;
    }
    const int digit = HexDigit(text[i]);
    if (digit < 0) return false;
    // Two digits make one byte, the high half first: "3F" stores 3, then 3 * 16 + 15 = 63. The
    // pattern's 32 digits fill the 16 bytes exactly.
    bytes[nibble / 2] = static_cast<uint8_t>(bytes[nibble / 2] << 4 | digit);
    ++nibble;
  }
  // The text shows D1, D2 and D3 as numbers and D4 byte by byte.
  Value.D1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
             static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
  // Built by shifts, so the host's byte order plays no part: bytes 12 and 34 hex give 1234 hex,
  // matching how NvxGuidToText prints the number.
  Value.D2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  Value.D3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (size_t i = 0; i < 8; ++i) Value.D4[i] = bytes[8 + i];
  return true;
}

// ---------------------------------------------------------------------------
// Typed access

bool TNvxRelation::GetStringField(const uint8_t* Record, int16_t Column, std::string& Text) {
  const TNvxColumnDef& def = FieldDef(Column, {ctChar, ctString});
  return NvxReadStringField(Record, def.PlaceAt(GetLevel()), Text);
}

void TNvxRelation::SetStringField(uint8_t* Record, int16_t Column, bool IsNull, std::string_view Text) {
  const TNvxColumnDef& def = FieldDef(Column, {ctChar, ctString});
  // An empty text for a Char column is replaced by one blank before it reaches the codec; a String
  // column passes it on empty.
  if (def.ColumnType == ctChar && Text.empty()) Text = " ";
  NvxWriteStringField(Record, def.PlaceAt(GetLevel()), IsNull, Text);
}

bool TNvxRelation::GetFloatField(const uint8_t* Record, int16_t Column, double& Value) {
  return NvxReadFloatField(Record, FieldDef(Column, {ctFloat}).PlaceAt(GetLevel()), Value);
}

void TNvxRelation::SetFloatField(uint8_t* Record, int16_t Column, bool IsNull, double Value) {
  NvxWriteFloatField(Record, FieldDef(Column, {ctFloat}).PlaceAt(GetLevel()), IsNull, Value);
}

bool TNvxRelation::GetSmallIntField(const uint8_t* Record, int16_t Column, int16_t& Value) {
  return NvxReadSmallIntField(Record, FieldDef(Column, {ctSmallInt}).PlaceAt(GetLevel()), Value);
}

void TNvxRelation::SetSmallIntField(uint8_t* Record, int16_t Column, bool IsNull, int16_t Value) {
  NvxWriteSmallIntField(Record, FieldDef(Column, {ctSmallInt}).PlaceAt(GetLevel()), IsNull, Value);
}

// Date and record-ID columns share this access because their fields are 32-bit integers as well;
// SetRecordId relies on the matching setter.
bool TNvxRelation::GetIntegerField(const uint8_t* Record, int16_t Column, int32_t& Value) {
  return NvxReadIntegerField(Record, FieldDef(Column, {ctDate, ctRecordId, ctLongInt}).PlaceAt(GetLevel()), Value);
}

void TNvxRelation::SetIntegerField(uint8_t* Record, int16_t Column, bool IsNull, int32_t Value) {
  NvxWriteIntegerField(Record, FieldDef(Column, {ctDate, ctRecordId, ctLongInt}).PlaceAt(GetLevel()), IsNull, Value);
}

bool TNvxRelation::GetInt64Field(const uint8_t* Record, int16_t Column, int64_t& Value) {
  return NvxReadInt64Field(Record, FieldDef(Column, {ctHugeInt}).PlaceAt(GetLevel()), Value);
}

void TNvxRelation::SetInt64Field(uint8_t* Record, int16_t Column, bool IsNull, int64_t Value) {
  NvxWriteInt64Field(Record, FieldDef(Column, {ctHugeInt}).PlaceAt(GetLevel()), IsNull, Value);
}

// The place is put together by hand instead of through PlaceAt to set the flag that makes 0 read
// as absent. FindPairByScan depends on this.
bool TNvxRelation::GetLinkField(const uint8_t* Record, int16_t Column, int32_t& Value) {
  const TNvxColumnDef& def = FieldDef(Column, {ctLink});
  return NvxReadLinkField(Record, {def.Offset, def.Size, GetLevel(), true}, Value); // zero is no link
}

void TNvxRelation::SetLinkField(uint8_t* Record, int16_t Column, bool IsNull, int32_t Value) {
  NvxWriteLinkField(Record, FieldDef(Column, {ctLink}).PlaceAt(GetLevel()), IsNull, Value);
}

bool TNvxRelation::GetTimeField(const uint8_t* Record, int16_t Column, int64_t& Ticks) {
  return NvxReadTimeField(Record, FieldDef(Column, {ctTime}).PlaceAt(GetLevel()), Ticks);
}

// The tick count is not checked here; NvxTicksFitTimeField tells beforehand whether it fits the
// field's size.
void TNvxRelation::SetTimeField(uint8_t* Record, int16_t Column, bool IsNull, int64_t Ticks) {
  NvxWriteTimeField(Record, FieldDef(Column, {ctTime}).PlaceAt(GetLevel()), IsNull, Ticks);
}

bool TNvxRelation::GetTimeStampField(const uint8_t* Record, int16_t Column, TNvxTimeStampRec& Value) {
  return NvxReadTimeStampField(Record, FieldDef(Column, {ctTimeStamp}).PlaceAt(GetLevel()), Value);
}

void TNvxRelation::SetTimeStampField(uint8_t* Record, int16_t Column, bool IsNull, const TNvxTimeStampRec& Value) {
  NvxWriteTimeStampField(Record, FieldDef(Column, {ctTimeStamp}).PlaceAt(GetLevel()), IsNull, Value);
}

bool TNvxRelation::GetByteField(const uint8_t* Record, int16_t Column, uint8_t& Value) {
  const TNvxColumnDef& def = FieldDef(Column, {ctByte, ctBoolean, ctEnum});
  // Enum fields need their own reader, while SetByteField writes the three types with the same
  // byte routine.
  if (def.ColumnType == ctEnum) return NvxReadEnumField(Record, def.PlaceAt(GetLevel()), Value);
  return NvxReadByteField(Record, def.PlaceAt(GetLevel()), Value);
}

void TNvxRelation::SetByteField(uint8_t* Record, int16_t Column, bool IsNull, uint8_t Value) {
  NvxWriteByteField(Record, FieldDef(Column, {ctByte, ctBoolean, ctEnum}).PlaceAt(GetLevel()), IsNull, Value);
}

bool TNvxRelation::GetWideStringField(const uint8_t* Record, int16_t Column, std::u16string& Text) {
  return NvxReadWideStringField(Record, FieldDef(Column, {ctWideString}).PlaceAt(GetLevel()), Text);
}

void TNvxRelation::SetWideStringField(uint8_t* Record, int16_t Column, bool IsNull, std::u16string_view Text) {
  NvxWriteWideStringField(Record, FieldDef(Column, {ctWideString}).PlaceAt(GetLevel()), IsNull, Text);
}

bool TNvxRelation::GetGuidField(const uint8_t* Record, int16_t Column, TGUID& Value) {
  return NvxReadGuidField(Record, FieldDef(Column, {ctGuid}).PlaceAt(GetLevel()), Value);
}

void TNvxRelation::SetGuidField(uint8_t* Record, int16_t Column, bool IsNull, const TGUID& Value) {
  NvxWriteGuidField(Record, FieldDef(Column, {ctGuid}).PlaceAt(GetLevel()), IsNull, Value);
}

// Returns the stored number as it is, with no separate sign for an empty field; the memo and blob
// readers take 0 as "no block".
int32_t TNvxRelation::GetBlockRef(const uint8_t* Record, int16_t Column) {
  const TNvxColumnDef& def = FieldDef(Column, {ctMemo, ctBlob, ctWideMemo});
  return ThvMemory::ReadInteger(Record, def.Offset);
}

// Changes just the number in the record. The block it referred to before is neither read nor
// released, so a caller that still needs the old number must fetch it first.
void TNvxRelation::SetBlockRef(uint8_t* Record, int16_t Column, int32_t Block) {
  const TNvxColumnDef& def = FieldDef(Column, {ctMemo, ctBlob, ctWideMemo});
  ThvMemory::WriteInteger(Record, def.Offset, Block);
}

// Ordinals start at 1, so ordinal 1 shows Values[0]. Ordinal 0, one beyond the list, or a column
// without an enum definition leaves Text empty.
void TNvxRelation::GetEnumValue(int16_t Column, int32_t Ordinal, std::string& Text) {
  Text.clear();
  const TNvxColumnDef* def = GetColumnDef(Column);
  const auto* values = def != nullptr ? def->As<TNvxEnumColumnDef>() : nullptr;
  if (values != nullptr && Ordinal >= 1 && Ordinal <= static_cast<int32_t>(values->Values.size()))
    Text = values->Values[static_cast<size_t>(Ordinal - 1)];
}

// A column that is unknown or has no enum definition gives 0, an ordinal that GetEnumValue shows
// as an empty text.
int16_t TNvxRelation::GetEnumOrdinal(int16_t Column, std::string_view Text) {
  const TNvxColumnDef* def = GetColumnDef(Column);
  const auto* values = def != nullptr ? def->As<TNvxEnumColumnDef>() : nullptr;
  return values != nullptr ? values->ValueOrdinal(Text) : int16_t{0};
}
