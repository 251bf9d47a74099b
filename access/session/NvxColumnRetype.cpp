// One value into a column of another type (see the header's table).

#include "access/session/NvxColumnRetype.h"

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "foundation/NvxString.h"
#include "foundation/NvxVariant.h"
#include "storage/NvxColumnTypes.h"

namespace {

bool IsText(int16_t Type) { return Type == ctChar || Type == ctString || Type == ctWideString; }

TNvxTypeClass ClassOf(int16_t Type) { return NvxTypeFacts(Type).Class; }

// Whether the column holds a value: its text form is not empty.
bool HoldsValue(TNvxRelation& Relation, const uint8_t* Record, int16_t Column) {
  std::string text;
  return Relation.GetFieldAsString(Record, Column, text);
}

// The value's text form (a Float's with every digit it holds, not the
// column's display decimals) in the code page; false when there is no value.
bool AnsiTextOf(TNvxRelation& Relation, const uint8_t* Record, int16_t Column, std::string& Text) {
  if (Relation.GetColumnType(Column) != ctFloat) return Relation.GetFieldAsString(Record, Column, Text);
  double value = 0;
  const bool present = Relation.GetFloatField(Record, Column, value);
  Text = present ? NvxFloatToStrDec(value, -1) : std::string();
  return present;
}

// The same as UTF-16, for a side that is a WideString.
bool WideTextOf(TNvxRelation& Relation, const uint8_t* Record, int16_t Column, std::u16string& Text) {
  if (Relation.GetColumnType(Column) == ctWideString) return Relation.GetWideStringField(Record, Column, Text);
  std::string text;
  const bool present = AnsiTextOf(Relation, Record, Column, text);
  Text = NvxAnsiToWide(text);
  return present;
}

// Stores the text form of a value in a text column; Outcome tells whether
// the column holds less (a cut, a character its code page lacks).
template <class TText>
TNvxResult StoreText(TNvxRelation& Source, const uint8_t* From, int16_t SourceColumn, TNvxRelation& Target,
                     uint8_t* To, int16_t TargetColumn, TNvxRetyped& Outcome) {
  TText text, kept;
  bool present = false;
  if constexpr (std::is_same_v<TText, std::string>) present = AnsiTextOf(Source, From, SourceColumn, text);
  else present = WideTextOf(Source, From, SourceColumn, text);
  if (!present) return TNvxResult::Success();
  TNvxResult stored = TNvxResult::Success();
  if constexpr (std::is_same_v<TText, std::string>) {
    stored = Target.SetFieldFromText(To, TargetColumn, false, text);
    (void)AnsiTextOf(Target, To, TargetColumn, kept);
  } else {
    stored = Target.SetFieldFromWideText(To, TargetColumn, false, text);
    (void)WideTextOf(Target, To, TargetColumn, kept);
  }
  if (stored.Ok() && kept != text) Outcome = TNvxRetyped::Changed;
  return stored;
}

TNvxResult IntoText(TNvxRelation& Source, const uint8_t* From, int16_t SourceColumn, TNvxRelation& Target,
                    uint8_t* To, int16_t TargetColumn, TNvxRetyped& Outcome) {
  // Single-byte texts stay single-byte: every byte of the code page is kept.
  if (Source.GetColumnType(SourceColumn) != ctWideString && Target.GetColumnType(TargetColumn) != ctWideString)
    return StoreText<std::string>(Source, From, SourceColumn, Target, To, TargetColumn, Outcome);
  return StoreText<std::u16string>(Source, From, SourceColumn, Target, To, TargetColumn, Outcome);
}

TNvxResult FromText(TNvxRelation& Source, const uint8_t* From, int16_t SourceColumn, TNvxRelation& Target,
                    uint8_t* To, int16_t TargetColumn) {
  std::string text;
  if (!AnsiTextOf(Source, From, SourceColumn, text)) return TNvxResult::Success();
  return Target.SetFieldFromText(To, TargetColumn, false, text);
}

TNvxResult FloatIntoInteger(TNvxRelation& Source, const uint8_t* From, int16_t SourceColumn, TNvxRelation& Target,
                            uint8_t* To, int16_t TargetColumn, TNvxRetyped& Outcome) {
  double real = 0;
  if (!Source.GetFloatField(From, SourceColumn, real)) return TNvxResult::Success();
  const double rounded = std::round(real);
  // Beyond 64 bits (or not a number) it is outside every integer column.
  if (!(std::fabs(rounded) < 9.2e18)) return TNvxResult::Error(NvxErr::ValueOutsideAdmittedRange);
  TNvxVariant value;
  value.SetInteger(static_cast<int64_t>(rounded));
  if (const TNvxResult stored = Target.SetFieldFromVariant(To, TargetColumn, value); stored.Failed()) return stored;
  if (rounded != real) Outcome = TNvxRetyped::Changed;
  return TNvxResult::Success();
}

TNvxResult IntegerIntoFloat(TNvxRelation& Source, const uint8_t* From, int16_t SourceColumn, TNvxRelation& Target,
                            uint8_t* To, int16_t TargetColumn, TNvxRetyped& Outcome) {
  TNvxVariant value;
  Source.GetFieldAsVariant(From, SourceColumn, value);
  if (value.IsNull() || value.Kind() != kNvxVarInteger) return TNvxResult::Success();
  const int64_t integer = value.Integer();
  Target.SetFloatField(To, TargetColumn, false, static_cast<double>(integer));
  // Past 2^53 a double cannot hold every integer.
  if (static_cast<int64_t>(static_cast<double>(integer)) != integer) Outcome = TNvxRetyped::Changed;
  return TNvxResult::Success();
}

TNvxResult FromTimeStamp(TNvxRelation& Source, const uint8_t* From, int16_t SourceColumn, TNvxRelation& Target,
                         uint8_t* To, int16_t TargetColumn) {
  TNvxTimeStampRec stamp;
  if (!Source.GetTimeStampField(From, SourceColumn, stamp)) return TNvxResult::Success();
  if (Target.GetColumnType(TargetColumn) == ctDate) Target.SetIntegerField(To, TargetColumn, false, stamp.Date);
  else Target.SetTimeField(To, TargetColumn, false, NvxMsToTicks(stamp.Time));
  return TNvxResult::Success();
}

TNvxResult TimeIntoTimeStamp(TNvxRelation& Source, const uint8_t* From, int16_t SourceColumn, TNvxRelation& Target,
                             uint8_t* To, int16_t TargetColumn) {
  int64_t ticks = 0;
  if (!Source.GetTimeField(From, SourceColumn, ticks)) return TNvxResult::Success();
  Target.SetTimeStampField(To, TargetColumn, false, TNvxTimeStampRec{0, static_cast<int32_t>(NvxTicksToMs(ticks))});
  return TNvxResult::Success();
}

TNvxResult DateIntoTimeStamp(TNvxRelation& Source, const uint8_t* From, int16_t SourceColumn, TNvxRelation& Target,
                             uint8_t* To, int16_t TargetColumn) {
  int32_t date = 0;
  if (!Source.GetIntegerField(From, SourceColumn, date)) return TNvxResult::Success();
  Target.SetTimeStampField(To, TargetColumn, false, TNvxTimeStampRec{date, 0});
  return TNvxResult::Success();
}

} // namespace

TNvxResult NvxCopyRetyped(TNvxRelation& Source, const uint8_t* From, int16_t SourceColumn, TNvxRelation& Target,
                          uint8_t* To, int16_t TargetColumn, TNvxRetyped& Outcome) {
  Outcome = TNvxRetyped::Same;
  const TNvxColumnDef* sourceDef = Source.GetColumnDef(SourceColumn);
  const int16_t sourceType = Source.GetColumnType(SourceColumn);
  const int16_t targetType = Target.GetColumnType(TargetColumn);
  if (sourceDef == nullptr || Target.GetColumnDef(TargetColumn) == nullptr)
    return TNvxResult::Error(NvxErr::ColumnNotFound);
  // No value converts into no value, whatever the pair (a Link's zero is no link).
  if (!HoldsValue(Source, From, SourceColumn)) return TNvxResult::Success();
  // The same type and width: the bytes as they are.
  if (sourceType == targetType && sourceDef->DataSize() == Target.GetColumnDef(TargetColumn)->DataSize())
    return Target.CopyColumnValue(From, *sourceDef, TargetColumn, To, Source.GetLevel());
  if (IsText(targetType)) return IntoText(Source, From, SourceColumn, Target, To, TargetColumn, Outcome);
  const TNvxTypeClass from = ClassOf(sourceType);
  const TNvxTypeClass to = ClassOf(targetType);
  if (from == TNvxTypeClass::Text && targetType == ctLink) {
    // A text names the linked record by its display text.
    std::u16string text;
    if (!WideTextOf(Source, From, SourceColumn, text)) return TNvxResult::Success();
    TNvxVariant value;
    value.SetString(std::move(text));
    return Target.SetFieldFromVariant(To, TargetColumn, value);
  }
  if (from == TNvxTypeClass::Text) return FromText(Source, From, SourceColumn, Target, To, TargetColumn);
  if (from == TNvxTypeClass::Float && to == TNvxTypeClass::Integer)
    return FloatIntoInteger(Source, From, SourceColumn, Target, To, TargetColumn, Outcome);
  if (from == TNvxTypeClass::Integer && to == TNvxTypeClass::Float)
    return IntegerIntoFloat(Source, From, SourceColumn, Target, To, TargetColumn, Outcome);
  if (from == TNvxTypeClass::TimeStamp && (to == TNvxTypeClass::Date || to == TNvxTypeClass::Time))
    return FromTimeStamp(Source, From, SourceColumn, Target, To, TargetColumn);
  if (from == TNvxTypeClass::Date && to == TNvxTypeClass::TimeStamp)
    return DateIntoTimeStamp(Source, From, SourceColumn, Target, To, TargetColumn);
  if (from == TNvxTypeClass::Time && to == TNvxTypeClass::TimeStamp)
    return TimeIntoTimeStamp(Source, From, SourceColumn, Target, To, TargetColumn);
  // The same class, or a pair without a rule of its own: through the value.
  return Target.CopyColumnValue(From, *sourceDef, TargetColumn, To, Source.GetLevel());
}
