#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "StorageTestSupport.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationColumns.h"

namespace {

using Class = TNvxTypeClass;
using Def = TNvxColumnDefKind;
using Family = TNvxTypeFamily;
using Form = TNvxFieldForm;
using Range = TNvxIntegerRange;

// What the engine, the language and restructuring relied on for each type
// code before the facts were one table: the type-mismatch and conversion
// names, the value kind, whether the value is long, the codec form, the
// integer range, the restructure class, the link family, the definition
// class, and whether the type is the one that stores its value kind.
struct TTypeCase {
  int16_t Type;
  std::string_view Name;
  std::string_view ConversionName;
  uint16_t ValueKind;
  bool IsLong;
  Form FieldForm;
  Range IntegerRange;
  Class TypeClass;
  Family LinkFamily;
  Def Definition;
  bool StoresItsKind;
};

constexpr std::array<TTypeCase, kNvxLastColumnType + 2> kCases{{
    {ctNull, "NULL", "", kNvxVarNull, false, Form::None, Range::None, Class::None, Family::None, Def::Plain, false},
    {ctChar, "Char", "Char", kNvxVarString, false, Form::Char, Range::None, Class::Text, Family::Text, Def::String,
     false},
    {ctString, "string", "String", kNvxVarString, false, Form::String, Range::None, Class::Text, Family::Text,
     Def::String, false},
    {ctSmallInt, "SmallInt", "Int16", kNvxVarInteger, false, Form::SmallInt, Range::Int16, Class::Integer,
     Family::Integer, Def::Plain, false},
    {ctFloat, "Float", "Float", kNvxVarReal, false, Form::Float, Range::None, Class::Float, Family::Float,
     Def::Number, true},
    {ctByte, "Byte", "Byte", kNvxVarInteger, false, Form::Byte, Range::UInt8, Class::Integer, Family::Integer,
     Def::Plain, false},
    {ctBoolean, "Boolean", "Boolean", kNvxVarInteger, false, Form::Byte, Range::UInt8, Class::Integer,
     Family::OwnKind, Def::Plain, false},
    {ctDate, "Date", "Date", kNvxVarDate, false, Form::Integer, Range::None, Class::Date, Family::OwnKind, Def::Plain,
     true},
    {ctMemo, "Memo", "Memo", kNvxVarString, true, Form::Integer, Range::Int32, Class::Text, Family::Text, Def::Plain,
     false},
    {ctEnum, "Enum", "Enum", kNvxVarInteger, false, Form::Enum, Range::UInt8, Class::Integer, Family::Ordinal,
     Def::Enum, false},
    {ctRecordId, "RecordId", "RecordId", kNvxVarInteger, false, Form::Integer, Range::Int32, Class::Integer,
     Family::Integer, Def::RecordId, false},
    {ctLink, "Link", "Link", kNvxVarInteger, false, Form::Link, Range::Int32, Class::Integer, Family::Integer,
     Def::Adl, false},
    {ctBlob, "Blob", "Blob", kNvxVarBytes, true, Form::Integer, Range::Int32, Class::Blob, Family::OwnKind,
     Def::Plain, false},
    {ctRelation, "Relation", "Relation", kNvxVarEmpty, false, Form::None, Range::None, Class::None, Family::None,
     Def::Adl, false},
    {ctTime, "Time", "Time", kNvxVarTime, false, Form::Time, Range::None, Class::Time, Family::OwnKind, Def::Time,
     true},
    {ctDirect, "<Direct>", "", kNvxVarInteger, false, Form::None, Range::None, Class::Integer, Family::None,
     Def::Plain, false},
    {ctHLine, "<HLine>", "", kNvxVarEmpty, false, Form::None, Range::None, Class::None, Family::None, Def::Plain,
     false},
    {ctLongInt, "LongInt", "LongInt", kNvxVarInteger, false, Form::Integer, Range::Int32, Class::Integer,
     Family::Integer, Def::Plain, false},
    {ctTimeStamp, "TimeStamp", "DateTime", kNvxVarTimeStamp, false, Form::TimeStamp, Range::None, Class::TimeStamp,
     Family::OwnKind, Def::Plain, true},
    {ctWideString, "WideString", "WideString", kNvxVarString, false, Form::WideString, Range::None, Class::Text,
     Family::Text, Def::String, true},
    {ctWideMemo, "WideMemo", "WideMemo", kNvxVarString, true, Form::Integer, Range::Int32, Class::Text, Family::Text,
     Def::Plain, false},
    {ctHugeInt, "HugeInt", "Int64", kNvxVarInteger, false, Form::Int64, Range::Int64, Class::Integer,
     Family::Integer, Def::Plain, true},
    {ctGuid, "Guid", "Guid", kNvxVarString, false, Form::Guid, Range::None, Class::Text, Family::OwnKind, Def::Plain,
     false},
}};

} // namespace

// Every row of the table, and what the relation layer answers from it, is what
// the code relied on; a type added to the table without its case here (or the
// reverse) fails the size check.
TEST(NvxColumnTypes, EveryTypeHasTheFactsTheCodeReliesOn) {
  static_assert(kCases.size() == kNvxTypeFacts.size());
  for (const TTypeCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "type " << c.Type);
    const TNvxTypeFacts& facts = NvxTypeFacts(c.Type);
    EXPECT_EQ(&facts, &kNvxTypeFacts[static_cast<size_t>(c.Type + 1)]);
    EXPECT_EQ(facts.Name, c.Name);
    EXPECT_EQ(NvxColumnTypeName(c.Type), c.Name);
    EXPECT_EQ(NvxColumnConversionName(c.Type), c.ConversionName);
    EXPECT_EQ(NvxColumnValueKind(c.Type), c.ValueKind);
    EXPECT_EQ(facts.IsLong, c.IsLong);
    EXPECT_EQ(facts.IsWide, c.Type == ctWideString || c.Type == ctWideMemo);
    EXPECT_EQ(TNvxRelation::IsScalarType(c.Type), !c.IsLong && c.Type != ctRelation);
    EXPECT_EQ(facts.Form, c.FieldForm);
    EXPECT_EQ(facts.Range, c.IntegerRange);
    EXPECT_EQ(facts.Class, c.TypeClass);
    EXPECT_EQ(facts.Family, c.LinkFamily);
    EXPECT_EQ(facts.Definition, c.Definition);
    // ctNull doubles as "no type stores the kind".
    EXPECT_EQ(c.Type != ctNull && NvxTypeOfKind(c.ValueKind) == c.Type, c.StoresItsKind);
    // A column type has a codec form, except Relation, which has no field.
    EXPECT_EQ(facts.IsColumn && c.Type != ctRelation, c.FieldForm != Form::None);
  }
}

// Codes outside -1 to 21 are no type: no name, no field, no value kind.
TEST(NvxColumnTypes, CodesOutsideTheTableAreNoType) {
  for (const int32_t type : {-2, kNvxLastColumnType + 1, 25, 255, -32768}) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    const TNvxTypeFacts& facts = NvxTypeFacts(type);
    EXPECT_EQ(&facts, &kNvxNoTypeFacts);
    EXPECT_FALSE(facts.IsColumn);
    EXPECT_TRUE(facts.Name.empty());
    EXPECT_EQ(facts.Form, Form::None);
    EXPECT_EQ(facts.ValueKind, kNvxVarEmpty);
  }
  EXPECT_EQ(NvxTypeOfKind(kNvxVarObject), ctNull);
  EXPECT_EQ(NvxTypeOfKind(kNvxVarEmpty), ctNull);
}

// Restructuring pairs columns by class: within a class; text with everything
// but Blob and the classless; a time stamp with a time or a date; integers
// with Float. The link pairing is stricter: by family.
TEST(NvxColumnTypes, ColumnsPairByClassAndLinksByFamily) {
  struct TPair {
    int16_t Source;
    int16_t Target;
    bool ClassesPair;
    bool LinkPairs;
  };
  constexpr TPair kPairs[] = {
      {ctString, ctString, true, true},      {ctSmallInt, ctHugeInt, true, true},
      {ctString, ctFloat, true, false},      {ctDate, ctMemo, true, false},
      {ctGuid, ctWideString, true, false},   {ctGuid, ctGuid, true, true},
      {ctBlob, ctBlob, true, true},          {ctBlob, ctMemo, false, false},
      {ctString, ctBlob, false, false},      {ctTimeStamp, ctDate, true, false},
      {ctTime, ctTimeStamp, true, false},    {ctTime, ctDate, false, false},
      {ctLongInt, ctFloat, true, true},      {ctFloat, ctLongInt, true, false},
      {ctEnum, ctFloat, true, false},        {ctEnum, ctLongInt, true, true},
      {ctLongInt, ctEnum, true, true},       {ctBoolean, ctByte, true, false},
      {ctByte, ctBoolean, true, false},      {ctBoolean, ctBoolean, true, true},
      {ctDirect, ctLongInt, true, false},
      {ctRelation, ctRelation, true, false}, {ctRelation, ctString, false, false},
      {ctHLine, ctString, false, false},     {ctNull, ctNull, true, false},
      {ctDate, ctTime, false, false},        {ctFloat, ctTimeStamp, false, false},
  };
  for (const TPair& p : kPairs) {
    SCOPED_TRACE(testing::Message() << "source " << p.Source << " target " << p.Target);
    EXPECT_EQ(NvxTypeClassesPair(NvxTypeFacts(p.Source).Class, NvxTypeFacts(p.Target).Class), p.ClassesPair);
    EXPECT_EQ(NvxColumnTypesCompatible(p.Target, p.Source), p.LinkPairs);
  }
}

// A table file's column becomes the definition of its type's class, sized and
// placed as the file lays it out; Enum values become identifiers.
TEST(NvxColumnTypes, TableColumnsGetTheDefinitionOfTheirType) {
  for (const int16_t type : nvxtest::ColumnTypes()) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    const TColumnDefinition column = nvxtest::MakeColumn("Spalte", type, 5, 20, true);
    const std::unique_ptr<TNvxColumnDef> def = TNvxColumnDef::CreateOfColumn(column, 17);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->DefKind(), NvxTypeFacts(type).Definition);
    EXPECT_EQ(def->ColumnType, type);
    EXPECT_EQ(def->Name, "Spalte");
    EXPECT_EQ(def->Size, column.FieldSize());
    EXPECT_EQ(def->Offset, 17);
    EXPECT_EQ(def->Flags, column.Flags);
  }
  TColumnDefinition colours = nvxtest::MakeColumn("Farbe", ctEnum, 5);
  colours.EnumValues = u"Hell blau^ \r\nrot\n";
  const std::unique_ptr<TNvxColumnDef> def = TNvxColumnDef::CreateOfColumn(colours, 0);
  const auto* enumDef = def->As<TNvxEnumColumnDef>();
  ASSERT_NE(enumDef, nullptr);
  EXPECT_EQ(NvxEnumValuesText(*enumDef), "Hell_blau,rot");
  EXPECT_EQ(def->As<TNvxStringColumnDef>(), nullptr);
}
