#pragma once
// The data sets' own column types (TNvxDataType) and the maps between them,
// the framework's field types and the engine's column type codes.

#include <cstdint>

#include "platform/dataset/DataSetTypes.h"

namespace nvx::dataset {

enum class TNvxDataType : uint8_t {
  dtUnknown,
  dtString,
  dtInteger,
  dtSmallInt,
  dtFloat,
  dtByte,
  dtBoolean,
  dtDate,
  dtMemo,
  dtEnum,
  dtAutoInc,
  dtLink,
  dtBlob,
  dtTime,
  dtRelation,
  dtDateTime,
  dtWideString,
  dtWideMemo,
  dtLargeInt,
  dtGuid,
};
inline constexpr int kNvxDataTypeCount = 20;

// The framework field type that shows values of Type (enumerations, links
// and relations as strings, wide memos as blobs); ftUnknown for a value
// outside the enumeration.
platform::dataset::TFieldType NvxDataTypeToFieldType(TNvxDataType Type) noexcept;
// The data type of a framework field type; dtUnknown for types without one.
TNvxDataType NvxFieldTypeToDataType(platform::dataset::TFieldType Type) noexcept;
// The engine column type code of Type; -1 for dtUnknown and values outside
// the enumeration.
int16_t NvxDataTypeToColumnType(TNvxDataType Type) noexcept;
// The data type of an engine column type code: the low byte is mapped, the
// high byte (flags) is kept. Char (0) reads as dtString; a code that names no
// column (14, 15, others) as dtUnknown.
uint16_t NvxColumnTypeToDataType(uint16_t Code) noexcept;
// The data type in the low byte of a mapped code; dtUnknown past the enumeration.
TNvxDataType NvxDataTypeOf(uint16_t MappedCode) noexcept;

} // namespace nvx::dataset
