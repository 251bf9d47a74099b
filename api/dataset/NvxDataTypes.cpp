/*
 * Translates column types between the data sets' own enumeration, the framework's field types and
 * the engine's column codes. One table, indexed by the data type, answers both maps that start
 * from TNvxDataType, while two switches answer the maps that lead to it. The directions are not
 * inverse, because several data types share one field type: dtEnum goes out as ftString and comes
 * back as dtString. Nothing here keeps state or raises; a value without a partner gives the
 * unknown type of the target side.
 */
#include "api/dataset/NvxDataTypes.h"

#include <array>

#include "storage/NvxColumnTypes.h"

namespace nvx::dataset {

namespace {

using platform::dataset::TFieldType;

// A row does not name its data type; its position does. The table's size comes from
// kNvxDataTypeCount, so one row too many won't compile, but a missing row would leave a zeroed one
// at the end. A new type needs its enumerator, the count and its row changed together.
struct TTypeRow {
  TFieldType FieldType;
  int16_t ColumnType;
};

// One row per TNvxDataType, in its order.
constexpr std::array<TTypeRow, kNvxDataTypeCount> kTypeRows{{
    {TFieldType::ftUnknown, ctNull},        // dtUnknown
    {TFieldType::ftString, ctString},       // dtString
    {TFieldType::ftInteger, ctLongInt},     // dtInteger
    {TFieldType::ftSmallint, ctSmallInt},   // dtSmallInt
    {TFieldType::ftFloat, ctFloat},         // dtFloat
    {TFieldType::ftSmallint, ctByte},       // dtByte
    {TFieldType::ftBoolean, ctBoolean},     // dtBoolean
    {TFieldType::ftDate, ctDate},           // dtDate
    {TFieldType::ftMemo, ctMemo},           // dtMemo
    {TFieldType::ftString, ctEnum},         // dtEnum
    {TFieldType::ftAutoInc, ctRecordId},    // dtAutoInc
    {TFieldType::ftString, ctLink},         // dtLink
    {TFieldType::ftBlob, ctBlob},           // dtBlob
    {TFieldType::ftTime, ctTime},           // dtTime
    {TFieldType::ftString, ctRelation},     // dtRelation
    {TFieldType::ftDateTime, ctTimeStamp},  // dtDateTime
    {TFieldType::ftWideString, ctWideString}, // dtWideString
    {TFieldType::ftBlob, ctWideMemo},       // dtWideMemo
    {TFieldType::ftLargeint, ctHugeInt},    // dtLargeInt
    {TFieldType::ftGuid, ctGuid},           // dtGuid
}};

// Guards the table against values cast from outside the enumeration: 20 and above give nullptr,
// which both callers turn into their unknown type.
const TTypeRow* RowOf(TNvxDataType Type) noexcept {
  const auto index = static_cast<size_t>(Type);
  return index < kTypeRows.size() ? &kTypeRows[index] : nullptr;
}

} // namespace

TFieldType NvxDataTypeToFieldType(TNvxDataType Type) noexcept {
  const TTypeRow* row = RowOf(Type);
  return row != nullptr ? row->FieldType : TFieldType::ftUnknown;
}

int16_t NvxDataTypeToColumnType(TNvxDataType Type) noexcept {
  const TTypeRow* row = RowOf(Type);
  return row != nullptr ? row->ColumnType : int16_t{ctNull};
}

// Many to one, so a round trip can change the type: dtByte is shown as ftSmallint and returns as
// dtSmallInt, dtWideMemo as ftBlob and returns as dtBlob. Links and relations return as plain
// strings.
TNvxDataType NvxFieldTypeToDataType(TFieldType Type) noexcept {
  using enum TNvxDataType;
  switch (Type) {
  case TFieldType::ftString: return dtString;
  case TFieldType::ftSmallint: return dtSmallInt;
  case TFieldType::ftInteger:
  case TFieldType::ftWord: return dtInteger;
  case TFieldType::ftBoolean: return dtBoolean;
  case TFieldType::ftFloat:
  case TFieldType::ftCurrency:
  case TFieldType::ftBCD: return dtFloat;
  case TFieldType::ftDate: return dtDate;
  case TFieldType::ftTime: return dtTime;
  case TFieldType::ftDateTime: return dtDateTime;
  case TFieldType::ftBytes:
  case TFieldType::ftVarBytes:
  case TFieldType::ftBlob:
  case TFieldType::ftGraphic:
  case TFieldType::ftTypedBinary: return dtBlob;
  case TFieldType::ftAutoInc: return dtAutoInc;
  case TFieldType::ftMemo:
  case TFieldType::ftFmtMemo: return dtMemo;
  case TFieldType::ftWideString: return dtWideString;
  case TFieldType::ftLargeint: return dtLargeInt;
  case TFieldType::ftGuid: return dtGuid;
  case TFieldType::ftWideMemo: return dtWideMemo;
  // There is no default label, so a compiler that warns about switches can point out a field type
  // not listed. At run time such a type falls through to dtUnknown.
  case TFieldType::ftUnknown: break;
  }
  return dtUnknown;
}

uint16_t NvxColumnTypeToDataType(uint16_t Code) noexcept {
  using enum TNvxDataType;
  TNvxDataType mapped = dtUnknown;
  // The masked value lies between 0 and 255, so a negative code such as ctNull can't match and
  // ends in the default branch.
  switch (static_cast<int16_t>(Code & 0xFF)) {
  case ctChar:
  case ctString: mapped = dtString; break;
  case ctSmallInt: mapped = dtSmallInt; break;
  case ctFloat: mapped = dtFloat; break;
  case ctByte: mapped = dtByte; break;
  case ctBoolean: mapped = dtBoolean; break;
  case ctDate: mapped = dtDate; break;
  case ctMemo: mapped = dtMemo; break;
  case ctEnum: mapped = dtEnum; break;
  case ctRecordId: mapped = dtAutoInc; break;
  case ctLink: mapped = dtLink; break;
  case ctBlob: mapped = dtBlob; break;
  case ctRelation: mapped = dtRelation; break;
  case ctTime: mapped = dtTime; break;
  case ctLongInt: mapped = dtInteger; break;
  case ctTimeStamp: mapped = dtDateTime; break;
  case ctWideString: mapped = dtWideString; break;
  case ctWideMemo: mapped = dtWideMemo; break;
  case ctHugeInt: mapped = dtLargeInt; break;
  case ctGuid: mapped = dtGuid; break;
  default: break;
  }
  // Puts the flags back over the mapped type. Code 0x0100 has low byte 0 (Char), which maps to
  // dtString (1), giving 0x0101; code 0x020E names no column and gives 0x0200.
  return static_cast<uint16_t>((Code & 0xFF00) | static_cast<uint16_t>(mapped));
}

// Expects a code already mapped by NvxColumnTypeToDataType, not a raw engine code, whose low byte
// is numbered differently. 0x0101 gives dtString; a low byte of 20 gives dtUnknown.
TNvxDataType NvxDataTypeOf(uint16_t MappedCode) noexcept {
  const uint16_t low = MappedCode & 0xFF;
  return low < kNvxDataTypeCount ? static_cast<TNvxDataType>(low) : TNvxDataType::dtUnknown;
}

} // namespace nvx::dataset
