#pragma once
// The language's value types and their maps to class ids, engine column types
// and type names.
//
// A value type is the 16-bit kind of a TNvxVariant: 0 empty, 1 Integer,
// 2 Real, 3 String, 4 Time, 5 Date, 6 DateTime, 7 Object (of any class),
// 8 OleObject, 10 Bit, 11 byte text, 254 any, 255 Nothing, 1000 and up an
// object of the registered class with that id. Class ids count differently:
// 0 none, 32 any class, 1000 + n. The conversion and arithmetic on values are
// operations of the solver (language/values/Nvx02Solver.h).

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/NvxCommon.h" // NvxIsObjectType
#include "foundation/NvxVariant.h"

inline constexpr uint16_t kEasyTypeEmpty = kNvxVarEmpty;
inline constexpr uint16_t kEasyTypeInteger = kNvxVarInteger;
inline constexpr uint16_t kEasyTypeReal = kNvxVarReal;
inline constexpr uint16_t kEasyTypeString = kNvxVarString;
inline constexpr uint16_t kEasyTypeTime = kNvxVarTime;
inline constexpr uint16_t kEasyTypeDate = kNvxVarDate;
inline constexpr uint16_t kEasyTypeDateTime = kNvxVarTimeStamp;
inline constexpr uint16_t kEasyTypeObject = kNvxVarObject;
inline constexpr uint16_t kEasyTypeOleObject = kNvxVarOleObject;
inline constexpr uint16_t kEasyTypeBit = 10;
inline constexpr uint16_t kEasyTypeBytes = kNvxVarBytes;
inline constexpr uint16_t kEasyTypeAny = kNvxVarAny;
inline constexpr uint16_t kEasyTypeNothing = kNvxVarNull;

// "Integer", "Real", "String", "Time", "Date", "DateTime", "Object",
// "OleObject", "Nothing", a registered class's name, else "<Unknown type>".
std::u16string EasyTypeName(uint16_t ValueType);
// A type name (case-blind): Integer, Real, Number, Time, Date, DateTime,
// String, Object, OleObject, Bit, else a registered class's id; 0 when none.
uint16_t EasyTypeFromName(std::string_view Name);

// Engine column type (-1 NULL .. 21 Guid) to value type, the type's ValueKind
// (storage/NvxColumnTypes.h); 0 for another code.
uint16_t ColumnTypeToEasyType(int16_t ColumnType);
// Value type to the column type that stores it (NvxTypeOfKind), -1 when none.
int16_t EasyTypeToColumnType(uint16_t ValueType);

// 32 gives 7, 0 gives 0, 1000 and up stay; another id fails its precondition.
uint16_t ClassIdToEasyType(uint16_t ClassId);
// 7 gives 32, 1000 and up stay, every other type gives 0.
uint16_t EasyTypeToClassId(uint16_t ValueType) noexcept;

// Value rounded to the nearest integer, halves to the even one (the rounding
// of every "rounded" of the language); false when Value is no number or the
// result lies outside int64.
bool RoundToInt64(double Value, int64_t& Result) noexcept;
