/*
 * Maps column types to the language's value types and back, and derives the result type of
 * arithmetic from the operand types. The integer, real, number and text tests all rest on
 * NvxSqlValueType, so a change to that mapping also changes which operands add and what a
 * product's type is.
 */
#include "sql/expression/NvxSqlTypes.h"

#include "foundation/NvxCodePage.h"
#include "language/values/Nvx02Values.h"
#include "sql/expression/NvxSqlErrors.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelationColumns.h"

namespace {

[[noreturn]] void Mismatch(int16_t From, int16_t To) {
  NvxRaiseSqlError(NvxErr::TypeMismatch, NvxSqlTypeName(From) + u"->" + NvxSqlTypeName(To));
}

} // namespace

std::u16string NvxSqlTypeName(int16_t ColumnType) {
  if (ColumnType == kNvxSqlNullType) return u"NULL";
  return NvxAnsiToWide(NvxColumnTypeName(ColumnType));
}

uint16_t NvxSqlValueType(int16_t ColumnType) {
  if (ColumnType == kNvxSqlNullType) return kEasyTypeNothing;
  // The range test keeps types outside 0 to kNvxLastColumnType away from the conversion below.
  if (ColumnType < 0 || ColumnType > kNvxLastColumnType) return kEasyTypeEmpty;
  return ColumnTypeToEasyType(ColumnType);
}

int16_t NvxSqlColumnTypeOfValue(uint16_t ValueType) {
  if (ValueType == kEasyTypeNothing) return kNvxSqlNullType;
  const int16_t type = EasyTypeToColumnType(ValueType);
  // A negative answer means that no column type holds such values.
  return type < 0 ? kNvxSqlUntyped : type;
}

bool NvxSqlIsIntegerType(int16_t ColumnType) { return NvxSqlValueType(ColumnType) == kEasyTypeInteger; }
bool NvxSqlIsRealType(int16_t ColumnType) { return NvxSqlValueType(ColumnType) == kEasyTypeReal; }
bool NvxSqlIsNumberType(int16_t ColumnType) { return NvxSqlIsIntegerType(ColumnType) || NvxSqlIsRealType(ColumnType); }
bool NvxSqlIsTextType(int16_t ColumnType) { return NvxSqlValueType(ColumnType) == kEasyTypeString; }

int16_t NvxSqlAddType(int16_t Left, TNvxAddOperator Operator, int16_t Right) {
  // The order of these tests matters: untyped wins over NULL, and NULL with NULL stays NULL. They
  // also come before the operator is looked at, so a text minus NULL gives the text's type and
  // raises nothing.
  if (Left == kNvxSqlUntyped || Right == kNvxSqlUntyped) return kNvxSqlUntyped;
  if (Right == kNvxSqlNullType) return Left;
  if (Left == kNvxSqlNullType) return Right;
  const bool minus = Operator == TNvxAddOperator::Minus;
  switch (Left) {
    case ctString:
    case ctWideString:
      // Tested before the right side's type, so a text minus a number reports the operator, not a
      // type mismatch.
      if (minus) NvxRaiseSqlError(NvxErr::OperatorDoesNotFitOperand, u"- & " + NvxSqlTypeName(Left));
      if (Left == ctString && Right == ctString) return ctString;
      if (Right == ctString || Right == ctWideString) return ctWideString;
      // Here the right type is named first, unlike in the other cases.
      Mismatch(Right, Left);
    // Operand order counts: an integer on the left accepts only numbers, so 1 + date raises while
    // date + 1 gives a date.
    case ctSmallInt:
    case ctByte:
    case ctLongInt:
    case ctHugeInt:
      if (NvxSqlIsIntegerType(Right)) return ctHugeInt;
      if (NvxSqlIsRealType(Right)) return ctFloat;
      Mismatch(Left, Right);
    case ctFloat:
      if (NvxSqlIsNumberType(Right)) return ctFloat;
      Mismatch(Left, Right);
    // Whole days keep a date a date, while a real can carry a part of a day and so gives a time
    // stamp. A second date is accepted only for "-", where the result is an integer.
    case ctDate:
      if (NvxSqlIsIntegerType(Right)) return ctDate;
      if (NvxSqlIsRealType(Right)) return ctTimeStamp;
      if (minus && Right == ctDate) return ctLongInt;
      if (minus && Right == ctTimeStamp) return ctTimeStamp;
      Mismatch(Left, Right);
    case ctTime:
      if (NvxSqlIsNumberType(Right)) return ctTime;
      if (minus && Right == ctTime) return ctFloat;
      Mismatch(Left, Right);
    case ctTimeStamp:
      if (NvxSqlIsNumberType(Right)) return ctTimeStamp;
      if (minus && (Right == ctDate || Right == ctTimeStamp)) return ctFloat;
      Mismatch(Left, Right);
    default: Mismatch(Left, Right);
  }
}

// Raises nothing, whatever the operands: a text times an integer is typed Float here, and so is a
// product with an untyped side.
int16_t NvxSqlMultiplyType(int16_t Left, TNvxMultiplyOperator Operator, int16_t Right) {
  switch (Operator) {
    case TNvxMultiplyOperator::Times:
      return NvxSqlIsIntegerType(Left) && NvxSqlIsIntegerType(Right) ? ctHugeInt : ctFloat;
    case TNvxMultiplyOperator::Divide: return ctFloat;
    default: return ctHugeInt;
  }
}
