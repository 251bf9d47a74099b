// The maps between the data sets' types, the framework's field types and the
// engine's column type codes.

#include <gtest/gtest.h>

#include "api/dataset/NvxDataTypes.h"
#include "storage/NvxColumnTypes.h"

namespace nvx::dataset {

using platform::dataset::TFieldType;

namespace {

using enum TNvxDataType;

// Keeps the expected type mappings as tables and runs the conversion functions over them. The
// first table is read from data type to field type and column code, and back from the column code;
// the later tests cover values outside the enumeration, codes with a high byte, and the way from
// framework types to data types. Compile-time size checks tie two of the tables to their
// enumerations, so a type added without a row stops the build.
struct TDataTypeRow {
  TNvxDataType Type;
  TFieldType FieldType;
  int16_t ColumnType;
};

// Column codes are distinct, so they lead back to one data type. Field types do not: strings,
// enumerations, links and relations share ftString, and dtWideMemo goes out as ftBlob, which comes
// back as dtBlob.
constexpr TDataTypeRow kDataTypeRows[] = {
    {dtUnknown, TFieldType::ftUnknown, -1},     {dtString, TFieldType::ftString, 1},
    {dtInteger, TFieldType::ftInteger, 16},     {dtSmallInt, TFieldType::ftSmallint, 2},
    {dtFloat, TFieldType::ftFloat, 3},          {dtByte, TFieldType::ftSmallint, 4},
    {dtBoolean, TFieldType::ftBoolean, 5},      {dtDate, TFieldType::ftDate, 6},
    {dtMemo, TFieldType::ftMemo, 7},            {dtEnum, TFieldType::ftString, 8},
    {dtAutoInc, TFieldType::ftAutoInc, 9},      {dtLink, TFieldType::ftString, 10},
    {dtBlob, TFieldType::ftBlob, 11},           {dtTime, TFieldType::ftTime, 13},
    {dtRelation, TFieldType::ftString, 12},     {dtDateTime, TFieldType::ftDateTime, 17},
    {dtWideString, TFieldType::ftWideString, 18}, {dtWideMemo, TFieldType::ftBlob, 19},
    {dtLargeInt, TFieldType::ftLargeint, 20},   {dtGuid, TFieldType::ftGuid, 21},
};

TEST(DataTypes, EachDataTypeHasItsFieldTypeAndColumnTypeAndComesBackFromTheColumnType) {
  static_assert(std::size(kDataTypeRows) == kNvxDataTypeCount);
  for (const TDataTypeRow& row : kDataTypeRows) {
    SCOPED_TRACE(static_cast<int>(row.Type));
    EXPECT_EQ(NvxDataTypeToFieldType(row.Type), row.FieldType);
    EXPECT_EQ(NvxDataTypeToColumnType(row.Type), row.ColumnType);
    // dtUnknown has no column code. Its -1 would become 0xFFFF in the unsigned cast, so the way
    // back is not tried.
    if (row.Type != dtUnknown) {
      EXPECT_EQ(NvxDataTypeOf(NvxColumnTypeToDataType(static_cast<uint16_t>(row.ColumnType))), row.Type);
    }
  }
}

TEST(DataTypes, AValueOutsideTheEnumerationMapsToNothing) {
  // 20 is the first value after the last type, and 127 and 128 lie on either side of a signed
  // byte's limit, where a signed index would turn negative.
  for (const int value : {20, 99, 127, 128, 255}) {
    EXPECT_EQ(NvxDataTypeToFieldType(static_cast<TNvxDataType>(value)), TFieldType::ftUnknown) << value;
    EXPECT_EQ(NvxDataTypeToColumnType(static_cast<TNvxDataType>(value)), -1) << value;
  }
}

TEST(DataTypes, ColumnCodesKeepTheirHighByteAndCharOrNoColumnAreNoDate) {
  struct {
    uint16_t Code;
    // The low byte is converted and the high byte carried over. For 0x8010 the low byte is 16, the
    // code of dtInteger, and 0x8000 stays. An unknown low byte keeps its high byte too, as 0x0222
    // shows.
    uint16_t Expected;
  } const cases[] = {
      {0x0000, uint16_t(dtString)},             // Char is a one-character string
      {0x0006, uint16_t(dtDate)},
      {0x0106, 0x0100 | uint16_t(dtDate)},      // a flag in the high byte stays
      {0x8010, 0x8000 | uint16_t(dtInteger)},
      {0x000E, uint16_t(dtUnknown)},            // display pseudo-columns of old tables
      {0x000F, uint16_t(dtUnknown)},
      {0x0063, uint16_t(dtUnknown)},
      {0x0222, 0x0200 | uint16_t(dtUnknown)},
  };
  for (const auto& c : cases) EXPECT_EQ(NvxColumnTypeToDataType(c.Code), c.Expected) << c.Code;
}

TEST(DataTypes, EveryFrameworkTypeHasItsDataType) {
  // Several framework types fold into one data type: float, currency and BCD become dtFloat, and
  // ftWord widens to dtInteger.
  struct {
    TFieldType FieldType;
    TNvxDataType Expected;
  } const cases[] = {
      {TFieldType::ftUnknown, dtUnknown},   {TFieldType::ftString, dtString},     {TFieldType::ftSmallint, dtSmallInt},
      {TFieldType::ftInteger, dtInteger},   {TFieldType::ftWord, dtInteger},      {TFieldType::ftBoolean, dtBoolean},
      {TFieldType::ftFloat, dtFloat},       {TFieldType::ftCurrency, dtFloat},    {TFieldType::ftBCD, dtFloat},
      {TFieldType::ftDate, dtDate},         {TFieldType::ftTime, dtTime},         {TFieldType::ftDateTime, dtDateTime},
      {TFieldType::ftBytes, dtBlob},        {TFieldType::ftVarBytes, dtBlob},     {TFieldType::ftAutoInc, dtAutoInc},
      {TFieldType::ftBlob, dtBlob},         {TFieldType::ftMemo, dtMemo},         {TFieldType::ftGraphic, dtBlob},
      {TFieldType::ftFmtMemo, dtMemo},      {TFieldType::ftTypedBinary, dtBlob},  {TFieldType::ftWideString, dtWideString},
      {TFieldType::ftLargeint, dtLargeInt}, {TFieldType::ftGuid, dtGuid},         {TFieldType::ftWideMemo, dtWideMemo},
  };
  // Counts rows as the last enumerator plus one, which holds while the values start at 0, have no
  // gaps and ftWideMemo stays last.
  static_assert(std::size(cases) == size_t(TFieldType::ftWideMemo) + 1, "every framework type has a row");
  for (const auto& c : cases)
    EXPECT_EQ(NvxFieldTypeToDataType(c.FieldType), c.Expected) << platform::dataset::FieldTypeName(c.FieldType);
}

} // namespace

} // namespace nvx::dataset
