/*
 * Turns the text of a literal into a variant. NvxTextToVariant picks a converter by column type,
 * and a converter that cannot read the text raises an error carrying it. With the locale's
 * fallback on, floats and time stamps get a second attempt after the first reader has refused.
 */
#include "sql/expression/NvxSqlLiterals.h"

#include <algorithm>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "foundation/NvxString.h"
#include "sql/expression/NvxExpression.h"
#include "sql/expression/NvxSqlErrors.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelationColumns.h"

namespace {

// Replaces every separator, not just the first: with a comma as separator "1,5" becomes "1.5" and
// "1,000,5" becomes "1.000.5".
std::u16string WithPoint(std::u16string_view Text, char16_t Separator) {
  std::u16string copy(Text);
  std::replace(copy.begin(), copy.end(), Separator, u'.');
  return copy;
}

double ToFloat(std::u16string_view Text, const TNvxSqlLocale& Locale) {
  double value = 0;
  if (NvxValFloatW(Text, value) == 0) return value;
  if (Locale.Fallback && NvxValFloatW(WithPoint(Text, Locale.DecimalSeparator), value) == 0) return value;
  NvxRaiseSqlError(NvxErr::InvalidNumber, Text);
}

int64_t ToInteger(std::u16string_view Text) {
  int64_t value = 0;
  if (NvxValInt64W(Text, value) != 0) NvxRaiseSqlError(NvxErr::InvalidNumber, Text);
  return value;
}

// Only the first 255 characters take part in the comparison, while the error quotes the whole
// text.
int64_t ToTruth(std::u16string_view Text) {
  const std::string text = NvxWideToAnsi(Text.substr(0, 255));
  for (const std::string_view yes : {"Ja", "True"})
    if (NvxCompareShort(text, yes) == 0) return 1;
  for (const std::string_view no : {"Nein", "False"})
    if (NvxCompareShort(text, no) == 0) return 0;
  NvxRaiseSqlError(NvxErr::TypeMismatch, u"\"" + std::u16string(Text) + u"\"->Boolean");
}

void ToDate(std::u16string_view Text, TNvxVariant& Value) {
  int32_t date = 0;
  // A date of 0 counts as unreadable even when the reader reports success, so it never reaches the
  // day number conversion.
  if (NvxStrToDate(NvxWideToAnsi(Text), date) != 0 || date == 0) NvxRaiseSqlError(NvxErr::InvalidDate, Text);
  Value.SetDate(NvxDateToDayNumber(date));
}

void ToTime(std::u16string_view Text, TNvxVariant& Value) {
  int32_t milliseconds = 0;
  if (NvxStrToTimeMs(NvxWideToAnsi(Text), milliseconds) != 0) NvxRaiseSqlError(NvxErr::InvalidTime, Text);
  Value.SetTime(NvxMsToTicks(milliseconds));
}

void ToTimeStamp(std::u16string_view Text, const TNvxSqlLocale& Locale, TNvxVariant& Value) {
  TNvxTimeStampRec stamp{};
  // Both attempts must give a nonzero date; a stamp without one is treated as not read.
  if (NvxStrToTimeStamp(NvxWideToAnsi(Text), stamp) == 0 && stamp.Date != 0) return Value.SetTimeStamp(stamp);
  if (Locale.Fallback && NvxStrToTimeStampW(Text, stamp) == 0 && stamp.Date != 0) return Value.SetTimeStamp(stamp);
  NvxRaiseSqlError(NvxErr::InvalidTimeStamp, Text);
}

// A numeric text such as "3" is taken as the ordinal itself, with or without a definition. Other
// text is looked up among the column's value names, and without an enumeration column it gives 0.
// Ordinals start at 1, so 0 and negative numbers raise.
void ToEnum(std::u16string_view Text, const TNvxColumnDef* Def, TNvxVariant& Value) {
  int64_t ordinal = 0;
  if (NvxValInt64W(Text, ordinal) != 0) {
    // An enumeration column's definition is always of the enumeration class.
    const bool hasNames = Def != nullptr && Def->ColumnType == ctEnum;
    ordinal = hasNames ? static_cast<const TNvxEnumColumnDef*>(Def)->ValueOrdinal(NvxWideToAnsi(Text)) : 0;
  }
  if (ordinal <= 0) NvxRaiseSqlError(NvxErr::UnknownIdentifier, Text);
  Value.SetInteger(ordinal);
}

} // namespace

void NvxTextToVariant(std::u16string_view Text, int16_t ColumnType, const TNvxColumnDef* Def,
                      const TNvxSqlLocale& Locale, TNvxVariant& Value) {
  // Clearing first is what leaves an empty value for the types that reach the default case.
  Value.Clear();
  const bool empty = Text.empty();
  switch (ColumnType) {
    case ctChar:
    case ctString:
    case ctMemo:
    case ctWideString:
    case ctWideMemo: return Value.SetString(std::u16string(Text));
    case ctFloat: return Value.SetReal(ToFloat(Text, Locale));
    case ctBoolean: return Value.SetInteger(ToTruth(Text));
    case ctDate: return empty ? Value.SetNull() : ToDate(Text, Value);
    case ctEnum: return ToEnum(Text, Def, Value);
    // The bytes are the UTF-16 code units as they lie in memory, so a text of 3 units gives 6
    // bytes.
    case ctBlob: return Value.SetBytes(Text.data(), static_cast<int32_t>(Text.size() * sizeof(char16_t)));
    case ctRelation:
    case kNvxSqlNullType: return Value.SetNull();
    case ctTime: return empty ? Value.SetNull() : ToTime(Text, Value);
    case ctTimeStamp: return empty ? Value.SetNull() : ToTimeStamp(Text, Locale, Value);
    // Upper-casing makes literals that differ only in letter case give the same value.
    case ctGuid: {
      std::u16string upper(Text);
      NvxUpperCaseInPlaceW(upper);
      return Value.SetString(std::move(upper));
    }
    case ctSmallInt:
    case ctByte:
    case ctRecordId:
    case ctLink:
    case ctLongInt:
    case ctHugeInt: return Value.SetInteger(ToInteger(Text));
    default: return; // no value
  }
}
