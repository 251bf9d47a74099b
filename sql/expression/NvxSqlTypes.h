#pragma once
// Column types as the SQL trees see them: their names in messages, their
// value types, and the types that "+", "-", "*", "/", DIV and MOD give.

#include <cstdint>
#include <string>

#include "sql/expression/NvxExpression.h"

// "Char" .. "Guid" for 0 to 21 ("string" for 1), "NULL" for the NULL literal.
std::u16string NvxSqlTypeName(int16_t ColumnType);
// The language's value type of a column type: Nothing for the NULL literal,
// 0 (empty) for an untyped node and for types without one.
uint16_t NvxSqlValueType(int16_t ColumnType);
// The column type that holds values of a value type; untyped for none.
int16_t NvxSqlColumnTypeOfValue(uint16_t ValueType);
// Column types whose values are integers, those whose values are reals, and
// those whose values are either (numbers).
bool NvxSqlIsIntegerType(int16_t ColumnType);
bool NvxSqlIsRealType(int16_t ColumnType);
bool NvxSqlIsNumberType(int16_t ColumnType);
bool NvxSqlIsTextType(int16_t ColumnType);

// The type of Left Operator Right. A NULL literal on one side gives the other
// side's type, an untyped side gives an untyped result (the arithmetic
// decides at evaluation). Raises 42 for "-" on texts and 44 (with the two
// type names joined by "->") for types that do not add.
int16_t NvxSqlAddType(int16_t Left, TNvxAddOperator Operator, int16_t Right);
// "*": HugeInt for two integer types, else Float; "/": Float; DIV and MOD: HugeInt.
int16_t NvxSqlMultiplyType(int16_t Left, TNvxMultiplyOperator Operator, int16_t Right);
