/*
 * Implements the numeric fields on top of the raw GetData and SetData of the base class. Text,
 * integer and float setters convert their input and pass it to one setter per class, SetAsLargeInt
 * for whole numbers and SetAsFloat for floats, which stores it. Reading runs the other way:
 * ReadNumber and PlainText give GetText what it needs for either a formatted or a plain text. A
 * field without a value reads as 0, as empty text or as a null variant, depending on the getter.
 */
#include "platform/dataset/NumericFields.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Format.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/FieldText.h"

namespace platform::dataset {

namespace {

// The whole number nearest to Value, or false when there is none in range.
bool RoundToInt64(double Value, int64_t Min, int64_t Max, int64_t& Result) {
  // NaN has to be caught here, since both range comparisons below would be false for it.
  if (!std::isfinite(Value)) return false;
  // Follows the current rounding mode. In the default one halves go to the even neighbour, so 2.5
  // gives 2 and 3.5 gives 4, unlike FormatFloat, which rounds them away from zero.
  const double rounded = std::nearbyint(Value);
  // Tested after rounding: for a limit of 32767, 32767.4 still fits, but 32767.5 becomes 32768 and
  // is refused.
  if (rounded < static_cast<double>(Min) || rounded > static_cast<double>(Max)) return false;
  Result = static_cast<int64_t>(rounded);
  return true;
}

} // namespace

// ---- TNumericField

TNumericField::TNumericField(TFieldType DataType) : TField(DataType, 0) {
  SetAlignment(TAlignment::taRightJustify);
}

void TNumericField::SetDisplayFormat(std::string Format) {
  displayFormat_ = std::move(Format);
  PropertyChanged(false);
}

void TNumericField::SetEditFormat(std::string Format) {
  editFormat_ = std::move(Format);
  PropertyChanged(false);
}

std::string TNumericField::GetText(bool DisplayText) const {
  double value = 0;
  // No value gives empty text, not "0".
  if (!ReadNumber(value)) return {};
  // Editing without an edit format shows the plain value: a rounded display
  // text edited and stored would change the value unasked.
  const std::string& format = DisplayText ? displayFormat_ : editFormat_;
  return format.empty() ? PlainText() : FormatFloat(format, value);
}

// ---- TIntegerField and the narrower ones

TIntegerField::TIntegerField() : TIntegerField(TFieldType::ftInteger, 4, INT32_MIN, INT32_MAX) {}

// Width is the number of bytes in the record buffer and selects the raw type in ReadValue and
// SetAsLargeInt. Min and Max bound what can be stored, and the sign of Min tells how two bytes are
// read.
TIntegerField::TIntegerField(TFieldType DataType, int32_t Width, int64_t Min, int64_t Max)
    : TNumericField(DataType), width_(Width), min_(Min), max_(Max) {}

TSmallintField::TSmallintField() : TIntegerField(TFieldType::ftSmallint, 2, INT16_MIN, INT16_MAX) {}
TWordField::TWordField() : TIntegerField(TFieldType::ftWord, 2, 0, UINT16_MAX) {}
TAutoIncField::TAutoIncField() : TIntegerField(TFieldType::ftAutoInc, 4, INT32_MIN, INT32_MAX) {}

// Returns false and leaves Value alone when the field has no value; the getters rely on this for
// their 0.
bool TIntegerField::ReadValue(int64_t& Value) const {
  if (width_ == 2) {
    uint16_t raw = 0;
    if (!GetData(&raw)) return false;
    // The same two bytes serve both narrow types: 0xFFFF is -1 when min_ is negative, as in
    // TSmallintField, and 65535 in TWordField.
    Value = min_ < 0 ? static_cast<int64_t>(static_cast<int16_t>(raw)) : static_cast<int64_t>(raw);
    return true;
  }
  int32_t raw = 0;
  if (!GetData(&raw)) return false;
  Value = raw;
  return true;
}

bool TIntegerField::ReadNumber(double& Value) const {
  int64_t value = 0;
  if (!ReadValue(value)) return false;
  Value = static_cast<double>(value);
  return true;
}

std::string TIntegerField::PlainText() const {
  int64_t value = 0;
  return ReadValue(value) ? std::to_string(value) : std::string();
}

std::string TIntegerField::GetAsString() const { return PlainText(); }

void TIntegerField::SetAsString(const std::string& Value) {
  if (ClearIfBlank(Value)) return;
  int64_t value = 0;
  if (!TextToInt64(Value, value)) ConvertError(Value);
  // The parser only knows the 64-bit range; the limits of the field's own type are checked in
  // SetAsLargeInt.
  SetAsLargeInt(value);
}

int32_t TIntegerField::GetAsInteger() const {
  int64_t value = 0;
  ReadValue(value);
  // The cast loses nothing for the types built here, as their ranges all lie within 32 bits.
  return static_cast<int32_t>(value);
}

void TIntegerField::SetAsInteger(int32_t Value) { SetAsLargeInt(Value); }

int64_t TIntegerField::GetAsLargeInt() const {
  int64_t value = 0;
  ReadValue(value);
  return value;
}

void TIntegerField::SetAsLargeInt(int64_t Value) {
  // Must come before the casts, which would cut the value silently: 70000 in a TWordField would be
  // stored as 4464.
  if (Value < min_ || Value > max_) DatabaseErrorFmt(msg::kValueTooLarge, DisplayName(), DataSet());
  if (width_ == 2) {
    // A negative value keeps its bit pattern, so -1 is stored as 0xFFFF and ReadValue gets -1
    // back.
    const auto raw = static_cast<uint16_t>(Value);
    SetData(&raw);
  } else {
    const auto raw = static_cast<int32_t>(Value);
    SetData(&raw);
  }
}

double TIntegerField::GetAsFloat() const { return static_cast<double>(GetAsLargeInt()); }

void TIntegerField::SetAsFloat(double Value) {
  int64_t value = 0;
  // Rounds and checks against this type's own limits, so the cast in RoundToInt64 stays in range.
  if (!RoundToInt64(Value, min_, max_, value)) DatabaseErrorFmt(msg::kValueTooLarge, DisplayName(), DataSet());
  SetAsLargeInt(value);
}

TNvxVariant TIntegerField::GetAsVariant() const {
  TNvxVariant result;
  int64_t value = 0;
  // Keeps a missing value apart from a stored 0, which GetAsLargeInt can't do.
  if (ReadValue(value))
    result.SetInteger(value);
  else
    result.SetNull();
  return result;
}

// ---- TLargeintField

TLargeintField::TLargeintField() : TNumericField(TFieldType::ftLargeint) {}

bool TLargeintField::ReadNumber(double& Value) const {
  int64_t value = 0;
  if (!GetData(&value)) return false;
  Value = static_cast<double>(value);
  return true;
}

std::string TLargeintField::PlainText() const {
  int64_t value = 0;
  // Works on the integer itself, so all digits appear; a double is exact only up to 2^53.
  return GetData(&value) ? std::to_string(value) : std::string();
}

std::string TLargeintField::GetAsString() const { return PlainText(); }

void TLargeintField::SetAsString(const std::string& Value) {
  if (ClearIfBlank(Value)) return;
  int64_t value = 0;
  if (!TextToInt64(Value, value)) ConvertError(Value);
  SetAsLargeInt(value);
}

int32_t TLargeintField::GetAsInteger() const {
  const int64_t value = GetAsLargeInt();
  // Raises an error instead of cutting off the upper half: 2^32 would otherwise read as 0.
  if (value < INT32_MIN || value > INT32_MAX) DatabaseErrorFmt(msg::kValueTooLarge, DisplayName(), DataSet());
  return static_cast<int32_t>(value);
}

void TLargeintField::SetAsInteger(int32_t Value) { SetAsLargeInt(Value); }

int64_t TLargeintField::GetAsLargeInt() const {
  int64_t value = 0;
  GetData(&value);
  return value;
}

// Needs no range check, since the parameter has the same 64 bits as the stored value.
void TLargeintField::SetAsLargeInt(int64_t Value) { SetData(&Value); }

double TLargeintField::GetAsFloat() const { return static_cast<double>(GetAsLargeInt()); }

void TLargeintField::SetAsFloat(double Value) {
  int64_t value = 0;
  // 2^63 is the first double beyond the range.
  if (!RoundToInt64(Value, INT64_MIN, INT64_MAX, value) || Value >= 9223372036854775808.0)
    DatabaseErrorFmt(msg::kValueTooLarge, DisplayName(), DataSet());
  SetAsLargeInt(value);
}

TNvxVariant TLargeintField::GetAsVariant() const {
  TNvxVariant result;
  int64_t value = 0;
  if (GetData(&value))
    result.SetInteger(value);
  else
    result.SetNull();
  return result;
}

// ---- TFloatField

TFloatField::TFloatField() : TNumericField(TFieldType::ftFloat) {}

// One class serves all three types, and the value is read and written as a double for each of
// them.
bool TFloatField::AcceptsType(TFieldType Type) const {
  return Type == TFieldType::ftFloat || Type == TFieldType::ftCurrency || Type == TFieldType::ftBCD;
}

void TFloatField::SetPrecision(int32_t Precision) {
  // Anything outside 2..15 means full precision, including the 0 of a definition that sets none.
  precision_ = Precision < 2 || Precision > 15 ? 15 : Precision;
  PropertyChanged(false);
}

bool TFloatField::ReadNumber(double& Value) const { return GetData(&Value); }

std::string TFloatField::PlainText() const {
  double value = 0;
  if (!GetData(&value)) return {};
  // 15 digits is what FloatToText shows at most, so there is nothing to round beforehand.
  if (precision_ >= 15) return FloatToText(value);
  // Fewer significant digits: round through the scientific form, then write it plainly.
  const std::string rounded = platform::StrFormat("%.*e", precision_ - 1, value);
  // With precision 4, 1234.56 becomes "1.235e+03", is read back as 1235 and shown as "1235". The
  // stored value isn't changed.
  return FloatToText(std::strtod(rounded.c_str(), nullptr));
}

std::string TFloatField::GetAsString() const { return PlainText(); }

void TFloatField::SetAsString(const std::string& Value) {
  if (ClearIfBlank(Value)) return;
  double value = 0;
  if (!TextToFloat(Value, value)) ConvertError(Value);
  SetAsFloat(value);
}

int32_t TFloatField::GetAsInteger() const {
  int64_t value = 0;
  // Rounds rather than truncates: 2.7 reads as 3. A result beyond 32 bits raises an error.
  if (!RoundToInt64(GetAsFloat(), INT32_MIN, INT32_MAX, value))
    DatabaseErrorFmt(msg::kValueTooLarge, DisplayName(), DataSet());
  return static_cast<int32_t>(value);
}

void TFloatField::SetAsInteger(int32_t Value) { SetAsFloat(Value); }

int64_t TFloatField::GetAsLargeInt() const {
  int64_t value = 0;
  const double number = GetAsFloat();
  if (!RoundToInt64(number, INT64_MIN, INT64_MAX, value) || number >= 9223372036854775808.0)
    DatabaseErrorFmt(msg::kValueTooLarge, DisplayName(), DataSet());
  return value;
}

// Beyond 2^53 not every integer has a double of its own: 9007199254740993 is stored as
// 9007199254740992.
void TFloatField::SetAsLargeInt(int64_t Value) { SetAsFloat(static_cast<double>(Value)); }

double TFloatField::GetAsFloat() const {
  double value = 0;
  GetData(&value);
  return value;
}

void TFloatField::SetAsFloat(double Value) {
  // Infinity and NaN are turned away here, the one place where this class writes, so the other
  // setters need no test.
  if (!std::isfinite(Value)) ConvertError(FloatToText(Value));
  SetData(&Value);
}

TNvxVariant TFloatField::GetAsVariant() const {
  TNvxVariant result;
  double value = 0;
  if (GetData(&value))
    result.SetReal(value);
  else
    result.SetNull();
  return result;
}

} // namespace platform::dataset
