// Field access over real record buffers of a relation with a column of every
// type: values as text, as tagged values and in the engine interface's field
// buffers, each as one table of cases; refused values leave the column as it
// was; no buffer is written past the length its caller gives.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/NvxCodePage.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelationValueRules.h"
#include "tests/storage/RelationTestSupport.h"

namespace {

using nvxtest::Int;
using nvxtest::kNullable;
using nvxtest::Null;
using nvxtest::Real;
using nvxtest::TestRelation;
using nvxtest::Text;

// The columns of the relation under test.
enum Column : int16_t {
  // Column numbers start at 1 and follow the order of the Add calls in the FieldsTest constructor,
  // so a column added in one place must be added at the same position in the other. kColumns
  // equals the last number, 23, and kColumns + 1 serves as a column outside the relation.
  kChar = 1, kStr, kSmall, kFloat, kByte, kBool, kDate, kMemo, kEnum, kId, kLink, kBlob, kRel, kTime, kLong, kStamp,
  kWide, kWideMemo, kHuge, kGuid, kLongStr, kMinutes, kRequired, kColumns = kRequired
};

// The literals of this file are UTF-8, while the relation takes and returns narrow text in the
// ANSI code page. Inputs go through Ansi and outputs through Utf8. A character the code page
// lacks, such as Ω, comes back as a question mark.
std::string Ansi(std::string_view utf8) { return NvxUtf8ToAnsi(utf8); }
std::string Utf8(std::string_view ansi) { return NvxAnsiToUtf8(ansi); }


constexpr std::string_view kGuidText = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";

class FieldsTest : public nvxtest::RelationTest {
protected:
  // The flags differ on purpose. kNullable gives a column a flag byte; date, enum and link are
  // nullable without one. The last column has the flag byte but is not nullable, so storing null
  // in it must be refused. The record is made after opening, when the layout is fixed.
  FieldsTest() {
    relation.Add(std::make_unique<TNvxStringColumnDef>("C", 1, kNullable, ctChar));
    relation.Add(std::make_unique<TNvxStringColumnDef>("S", 20, kNullable, ctString));
    relation.Add(std::make_unique<TNvxColumnDef>("I", kNullable, ctSmallInt));
    relation.Add(std::make_unique<TNvxNumberColumnDef>("F", 2, kNullable, ctFloat));
    relation.Add(std::make_unique<TNvxColumnDef>("B", kNullable, ctByte));
    relation.Add(std::make_unique<TNvxColumnDef>("L", kNullable, ctBoolean));
    relation.Add(std::make_unique<TNvxColumnDef>("D", kNvxColNullable, ctDate));
    relation.Add(std::make_unique<TNvxColumnDef>("M", 0, ctMemo));
    // The enum values are kept in the ANSI code page, because the texts the tests store arrive in
    // it and are compared byte by byte.
    relation.Add(std::make_unique<TNvxEnumColumnDef>("E", std::vector<std::string>{"rot", Ansi("grün"), "blau"},
                                                     kNvxColNullable, ctEnum));
    relation.Add(std::make_unique<TNvxRecordIdColumnDef>("N", "", 0, ctRecordId));
    relation.Add(std::make_unique<TNvxAdlColumnDef>("K", "Kunden", kNvxColNullable, ctLink));
    relation.Add(std::make_unique<TNvxColumnDef>("O", 0, ctBlob));
    relation.Add(std::make_unique<TNvxAdlColumnDef>("R", "Partner", 0, ctRelation));
    relation.Add(std::make_unique<TNvxTimeColumnDef>("T", 4, kNullable, ctTime));
    relation.Add(std::make_unique<TNvxColumnDef>("G", kNullable, ctLongInt));
    relation.Add(std::make_unique<TNvxColumnDef>("Z", kNullable, ctTimeStamp));
    relation.Add(std::make_unique<TNvxStringColumnDef>("W", 10, kNullable, ctWideString));
    relation.Add(std::make_unique<TNvxColumnDef>("X", 0, ctWideMemo));
    relation.Add(std::make_unique<TNvxColumnDef>("H", kNullable, ctHugeInt));
    relation.Add(std::make_unique<TNvxColumnDef>("U", kNullable, ctGuid));
    relation.Add(std::make_unique<TNvxStringColumnDef>("SL", 280, kNullable, ctString));
    relation.Add(std::make_unique<TNvxTimeColumnDef>("T2", 2, kNullable, ctTime));
    relation.Add(std::make_unique<TNvxColumnDef>("I2", kNvxColNullFlag, ctSmallInt));
    relation.OpenOrFail();
    record = relation.NewRecord();
  }

  // Fills every column with a known value.
  void FillRecord() {
    // Memo, wide memo and relation column are not set here, and the tests expect them to read as
    // empty. The blob gets the block reference 7 and so counts as present. The 45296789 ms of the
    // time columns are 12:34:56.789, and the 47655678 ms of the time stamp are 13:14:15.678.
    uint8_t* r = record.data();
    relation.SetStringField(r, kChar, false, "x");
    relation.SetStringField(r, kStr, false, Ansi("Müller"));
    relation.SetSmallIntField(r, kSmall, false, -12);
    relation.SetFloatField(r, kFloat, false, 3.14159);
    relation.SetByteField(r, kByte, false, 200);
    relation.SetByteField(r, kBool, false, 1);
    relation.SetIntegerField(r, kDate, false, NvxPackDate(2020, 2, 1));
    relation.SetByteField(r, kEnum, false, 2);
    relation.SetIntegerField(r, kId, false, 17);
    relation.SetLinkField(r, kLink, false, 5);
    relation.SetBlockRef(r, kBlob, 7);
    relation.SetTimeField(r, kTime, false, NvxMsToTicks(45296789));
    relation.SetIntegerField(r, kLong, false, 123456);
    relation.SetTimeStampField(r, kStamp, false, {NvxPackDate(2020, 2, 1), 47655678});
    relation.SetWideStringField(r, kWide, false, u"Ωmega");
    relation.SetInt64Field(r, kHuge, false, int64_t{1} << 40);
    TGUID guid{};
    ASSERT_TRUE(NvxTextToGuid(kGuidText, guid));
    relation.SetGuidField(r, kGuid, false, guid);
    relation.SetStringField(r, kLongStr, false, std::string(280, 'a'));
    relation.SetTimeField(r, kMinutes, false, NvxMsToTicks(45296789));
    relation.SetSmallIntField(r, kRequired, false, 1);
  }

  std::vector<uint8_t> FieldBytes(int16_t column) const {
    // Takes the whole field, null flag byte included, so that a refused store which changed just
    // the flag is noticed too.
    const TNvxColumnDef& def = *relation.GetColumnDef(column);
    return std::vector<uint8_t>(record.begin() + def.Offset, record.begin() + def.Offset + def.Size);
  }

  std::string AsText(int16_t column) {
    std::string text;
    // Drops the result that tells null from a value: both a null column and an empty string give
    // "".
    relation.GetFieldAsString(record.data(), column, text);
    return Utf8(text);
  }

  TestRelation relation{*services};
  std::vector<uint8_t> record;
};

// ---------------------------------------------------------------------------
// Values as text

TEST_F(FieldsTest, TextsAreStoredAndReadBackOrRefusedWithTheirArgument) {
  // The error codes tell two failures apart: 55 for text that cannot be read as the type, 81 for a
  // number outside its range. A 64-bit column is an exception: one past its largest value gives
  // 55, not 81. The argument names the input and the target type.
  struct Case {
    int16_t column;
    std::string_view input; // UTF-8
    int16_t error;          // 0: stored
    std::string_view output; // what GetFieldAsString gives after storing, or the error's argument
  };
  // A date with a time is rounded to the nearest day: 12:00 stays on 1 February, one millisecond
  // more gives 2 February, and 23:59 on 31 December moves into the next year. Integer columns drop
  // the fraction, so "12.5" is 12, but the 64-bit column refuses "1.5". For a boolean, "Ja" and
  // "True" count in exactly this spelling; "ja" and "TRUE" are stored as False. Long texts are cut
  // to the column's 20 characters.
  const Case cases[] = {
      {kChar, "x", 0, "x"},
      {kStr, "Müller", 0, "Müller"},
      {kStr, "Abcdefghijklmnopqrstuvwxyz", 0, "Abcdefghijklmnopqrst"},
      {kSmall, "12", 0, "12"},
      {kSmall, " -32768 ", 0, "-32768"},
      {kSmall, "12.5", 0, "12"},
      {kSmall, "70000", 81, "70000 -> Int16"},
      {kSmall, "x", 55, "x -> Int16"},
      {kFloat, "3.14159", 0, "3.14"},
      {kFloat, "3,5", 0, "3.50"},
      {kFloat, "-1e3", 0, "-1000.00"},
      {kFloat, "x", 55, "x -> Float"},
      {kByte, "255", 0, "255"},
      {kByte, "256", 81, "256 -> Byte"},
      {kByte, "-1", 81, "-1 -> Byte"},
      {kBool, "Ja", 0, "True"},
      {kBool, "True", 0, "True"},
      {kBool, "ja", 0, "False"},
      {kBool, "TRUE", 0, "False"},
      {kDate, "1.2.2020 13:00", 0, "02.02.2020"},
      {kDate, "1.2.2020 12:00", 0, "01.02.2020"},
      {kDate, "1.2.2020 12:00:00.001", 0, "02.02.2020"},
      {kDate, "31.12.2020 23:59", 0, "01.01.2021"},
      {kDate, "29.2.2020", 0, "29.02.2020"},
      {kDate, "30.2.2020", 55, "30.2.2020 -> Date"},
      {kEnum, "grün", 0, "grün"},
      {kEnum, "\x03", 0, "blau"},
      {kEnum, "gelb", 55, "gelb -> Enum"},
      {kId, "17", 0, "17"},
      {kId, "3e10", 81, "3e10 -> RecordId"},
      {kLink, "5", 0, "5"},
      {kTime, "12:34:56.789", 0, "12:34:56.789"},
      {kTime, "1.2.2020 08:00", 0, "08:00:00.000"},
      {kTime, "25:00", 55, "25:00 -> Time"},
      {kMinutes, "12:34:56", 0, "12:34:00.000"},
      {kLong, "2147483647", 0, "2147483647"},
      {kLong, "2147483648", 81, "2147483648 -> LongInt"},
      {kLong, "-2147483648", 0, "-2147483648"},
      {kLong, "-2147483649", 81, "-2147483649 -> LongInt"},
      {kLong, "007", 0, "7"},
      {kLong, "-0", 0, "0"},
      {kLong, "1234567890123456", 81, "1234567890123456 -> LongInt"},
      {kLong, "-", 55, "- -> LongInt"},
      {kStamp, "1.2.2020_13:14:15.678", 0, "01.02.2020_13:14:15.678"},
      {kStamp, "1.2.2020 13:14", 0, "01.02.2020_13:14:00.000"},
      {kStamp, "abc", 55, "abc -> DateTime"},
      {kWide, "Ärger", 0, "Ärger"},
      {kHuge, "9223372036854775807", 0, "9223372036854775807"},
      {kHuge, "9223372036854775808", 55, "9223372036854775808 -> Int64"},
      {kHuge, "1.5", 55, "1.5 -> Int64"},
      {kGuid, "{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}", 0, kGuidText},
      {kGuid, "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", 55, "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9 -> Guid"},
      {kMemo, "Text", 0, ""},
      {kRel, "A / B", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(relation.GetColumnDef(c.column)->Name) + " <- " + std::string(c.input));
    // Each case starts from the same full record and without an old error, so neither can make a
    // later case pass.
    FillRecord();
    services->ClearError();
    const std::vector<uint8_t> before = FieldBytes(c.column);
    const TNvxResult result = relation.SetFieldFromText(record.data(), c.column, false, Ansi(c.input));
    if (c.error == 0) {
      EXPECT_EQ(result, TNvxResult::Success());
      EXPECT_EQ(AsText(c.column), c.output);
    } else {
      EXPECT_EQ(result, TNvxResult::Error(c.error));
      // The services keep the code negated, while TNvxResult::Error takes it as a positive number.
      EXPECT_EQ(services->ErrorCode(), -c.error);
      EXPECT_EQ(Utf8(services->ErrorArg()), c.output);
      // The error alone is not enough: the field must still hold its old bytes, flag byte
      // included.
      EXPECT_EQ(FieldBytes(c.column), before);
    }
  }
}

TEST_F(FieldsTest, AnEmptyTextStoresNull) {
  FillRecord();
  for (const int16_t column : {kChar, kStr, kSmall, kFloat, kByte, kBool, kEnum, kTime, kLong, kStamp, kWide, kHuge,
                               kGuid}) {
    SCOPED_TRACE(column);
    ASSERT_EQ(relation.SetFieldFromText(record.data(), column, false, ""), TNvxResult::Success());
    std::string text;
    EXPECT_FALSE(relation.GetFieldAsString(record.data(), column, text));
    EXPECT_EQ(text, "");
    // Starts with a value, so the test fails if GetFieldAsVariant leaves its argument alone for a
    // null field.
    TNvxVariant value = Int(1);
    relation.GetFieldAsVariant(record.data(), column, value);
    EXPECT_TRUE(value.IsNull());
  }
  ASSERT_EQ(relation.SetFieldFromText(record.data(), kDate, false, ""), TNvxResult::Success());
  EXPECT_EQ(AsText(kDate), "");
  // The null argument wins over the text: "17" is ignored and the column reads as empty.
  ASSERT_EQ(relation.SetFieldFromText(record.data(), kSmall, true, "17"), TNvxResult::Success());
  EXPECT_EQ(AsText(kSmall), "");
}

TEST_F(FieldsTest, TextsOfEveryTypeReadBack) {
  FillRecord();
  struct Case {
    int16_t column;
    std::string_view text;
    bool present;
  };
  // The result tells presence: memo, wide memo and relation column hold nothing and give false
  // with an empty text, while the blob gives a fixed word for its content. The float is shown with
  // the column's two decimals. In narrow text the wide column loses its Ω.
  const Case cases[] = {
      {kChar, "x", true},        {kStr, "Müller", true},          {kSmall, "-12", true},
      {kFloat, "3.14", true},    {kByte, "200", true},            {kBool, "True", true},
      {kDate, "01.02.2020", true}, {kMemo, "", false},            {kEnum, "grün", true},
      {kId, "17", true},         {kLink, "5", true},              {kBlob, "Blob", true},
      {kRel, "", false},         {kTime, "12:34:56.789", true},   {kLong, "123456", true},
      {kStamp, "01.02.2020_13:14:15.678", true},                 {kWide, "?mega", true},
      {kWideMemo, "", false},    {kHuge, "1099511627776", true},  {kGuid, kGuidText, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    std::string text;
    EXPECT_EQ(relation.GetFieldAsString(record.data(), c.column, text), c.present);
    EXPECT_EQ(Utf8(text), c.text);
  }
  std::u16string wide;
  // Read as wide text, the same column keeps its Ω. A narrow column is converted from its code
  // page on the way.
  EXPECT_TRUE(relation.GetFieldAsWideString(record.data(), kWide, wide));
  EXPECT_EQ(wide, u"Ωmega");
  EXPECT_TRUE(relation.GetFieldAsWideString(record.data(), kStr, wide));
  EXPECT_EQ(wide, u"Müller");
  relation.SetStringField(record.data(), kStr, false, "");
  EXPECT_TRUE(relation.GetFieldAsWideString(record.data(), kStr, wide)); // a string is present even when empty
  // A column number outside the relation gives false here, whereas the typed setters throw code 83
  // for it.
  EXPECT_FALSE(relation.GetFieldAsWideString(record.data(), kColumns + 1, wide));
}

TEST_F(FieldsTest, TypedAccessRefusesColumnsOfOtherTypes) {
  int32_t value = 0;
  // Typed access throws on a wrong type, with code 162 and the name of the column.
  try {
    relation.GetIntegerField(record.data(), kStr, value);
    ADD_FAILURE() << "a string column was read as an integer";
  } catch (const ENvxEngine& e) {
    EXPECT_EQ(e.Code(), 162);
    EXPECT_EQ(e.Description(), u"S");
  }
  try {
    relation.SetFloatField(record.data(), kColumns + 1, false, 1.0);
    ADD_FAILURE() << "a column outside the relation was written";
  } catch (const ENvxEngine& e) {
    EXPECT_EQ(e.Code(), 83);
  }
  // Storing from text reports the bad column number in its result instead of throwing, so its
  // callers have to look at the result.
  EXPECT_EQ(relation.SetFieldFromText(record.data(), 0, false, "1"), TNvxResult::Error(83));
}

// ---------------------------------------------------------------------------
// Tagged values

TEST_F(FieldsTest, TaggedValuesAreStoredOrRefused) {
  struct Case {
    int16_t column;
    TNvxVariant value;
    int16_t result;          // raw result
    bool recorded;           // the error is recorded
    std::string_view output; // GetFieldAsString after storing
  };
  // A positive raw result is still a success: storing "grün" returns its ordinal 2, so callers
  // must test for negative values and not for anything but 0. Range errors (81) and unknown enum
  // texts (50) are returned without being recorded; a bad guid (55) and null in a required column
  // (47) are recorded too. A real number loses its fraction, 3.7 becoming 3.
  const Case cases[] = {
      {kByte, Int(255), 0, false, "255"},
      {kByte, Int(256), -81, false, ""},
      {kByte, Int(-1), -81, false, ""},
      {kSmall, Int(70000), -81, false, ""},
      {kSmall, Int(-32768), 0, false, "-32768"},
      {kLong, Real(3.7), 0, false, "3"},
      {kLong, Int(int64_t{1} << 31), -81, false, ""},
      {kFloat, Int(5), 0, false, "5.00"},
      {kEnum, Text("grün"), 2, false, "grün"},
      {kEnum, Text("gelb"), -50, false, ""},
      {kEnum, Int(3), 0, false, "blau"},
      {kEnum, Int(256), -81, false, ""},
      {kChar, Text("Ärger"), 0, false, "Ä"},
      {kChar, Text("Ωmega"), 0, false, "?"},
      {kStr, Text("Ωmega"), 0, false, "?mega"},
      {kWide, Text("Ωmega"), 0, false, "?mega"},
      {kGuid, Text("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}"), 0, false, kGuidText},
      {kGuid, Text("nonsense"), -55, true, ""},
      {kLink, Int(9), 0, false, "9"},
      {kLink, Text(""), 0, false, ""},
      {kMemo, Int(12), 0, false, ""},
      {kRequired, Null(), -47, true, ""},
      {kSmall, Null(), 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(relation.GetColumnDef(c.column)->Name) + " <- " + c.value.ToString());
    FillRecord();
    services->ClearError();
    (void)relation.SetFieldFromText(record.data(), c.column, true, ""); // the column starts null where it can
    // Taken after the column was set to null, so a refused value has to leave that null state as
    // it is. The output text is checked just for stored values, which is why refused cases leave
    // it empty.
    const std::vector<uint8_t> before = FieldBytes(c.column);
    EXPECT_EQ(relation.SetFieldFromVariant(record.data(), c.column, c.value).Raw(), c.result);
    EXPECT_EQ(services->ErrorCode() != 0, c.recorded);
    if (c.result < 0) {
      EXPECT_EQ(FieldBytes(c.column), before);
    } else {
      EXPECT_EQ(AsText(c.column), c.output);
    }
  }
  services->ClearError();
  // The table checks whether an error was recorded, but not its argument. For a required column
  // this is the column name, for unreadable text it is the input with the target type.
  EXPECT_EQ(relation.SetFieldFromVariant(record.data(), kRequired, Null()), TNvxResult::Error(47));
  EXPECT_EQ(services->ErrorArg(), "I2");
  EXPECT_EQ(relation.SetFieldFromVariant(record.data(), kGuid, Text("nonsense")), TNvxResult::Error(55));
  EXPECT_EQ(services->ErrorArg(), "nonsense -> Guid");
}

TEST_F(FieldsTest, ColumnsReadAsTaggedValuesOfTheirKind) {
  FillRecord();
  struct Case {
    int16_t column;
    uint16_t kind;
    std::string_view text; // the value's text
  };
  // Tagged values carry the stored value and not its display form: the float keeps 3.14159 instead
  // of two decimals, a boolean is the integer 1 and an enum its ordinal. Ordinal, link and record
  // number share the integer kind, so the kind alone does not tell the column type.
  const Case cases[] = {
      {kChar, kNvxVarString, "x"},      {kStr, kNvxVarString, "Müller"},   {kSmall, kNvxVarInteger, "-12"},
      {kFloat, kNvxVarReal, "3.14159"}, {kByte, kNvxVarInteger, "200"},    {kBool, kNvxVarInteger, "1"},
      {kDate, kNvxVarDate, "01.02.2020"}, {kEnum, kNvxVarInteger, "2"},   {kId, kNvxVarInteger, "17"},
      {kLink, kNvxVarInteger, "5"},     {kRel, kNvxVarInteger, "0"},      {kTime, kNvxVarTime, "12:34:56.789"},
      {kLong, kNvxVarInteger, "123456"}, {kStamp, kNvxVarTimeStamp, "01.02.2020_13:14:15.678"},
      {kWide, kNvxVarString, "?mega"},  {kHuge, kNvxVarInteger, "1099511627776"},
      {kGuid, kNvxVarString, kGuidText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    TNvxVariant value;
    relation.GetFieldAsVariant(record.data(), c.column, value);
    EXPECT_EQ(value.Kind(), c.kind);
    EXPECT_EQ(Utf8(value.ToString()), c.text);
    // Stored back, the value gives the same bytes.
    const std::vector<uint8_t> before = FieldBytes(c.column);
    // The relation column reads as 0 but has no bytes in the record, so there is nothing to store
    // back.
    if (c.column != kRel) {
      EXPECT_EQ(relation.SetFieldFromVariant(record.data(), c.column, value).Raw(), c.column == kEnum ? 0 : 0);
      EXPECT_EQ(FieldBytes(c.column), before);
    }
  }
  // Memo columns leave the value alone; a link of 0 is the integer 0, no date is null.
  TNvxVariant untouched = Int(99);
  relation.GetFieldAsVariant(record.data(), kMemo, untouched);
  EXPECT_EQ(untouched.Integer(), 99);
  // The link is written as null and still reads as the integer 0. The other three read as null
  // because of their content: date 0, ordinal 0, and a time stamp whose date is 0 although its
  // time is 5000.
  relation.SetLinkField(record.data(), kLink, true, 0);
  relation.SetIntegerField(record.data(), kDate, false, 0);
  relation.SetByteField(record.data(), kEnum, false, 0);
  relation.SetTimeStampField(record.data(), kStamp, false, {0, 5000});
  for (const auto& [column, isNull] : {std::pair{kLink, false}, {kDate, true}, {kEnum, true}, {kStamp, true}}) {
    TNvxVariant value;
    relation.GetFieldAsVariant(record.data(), column, value);
    EXPECT_EQ(value.IsNull(), isNull) << column;
  }
}

TEST_F(FieldsTest, TheRawRoutinesCheckKindAndRange) {
  const TNvxColumnDef& byte = *relation.GetColumnDef(kByte);
  FillRecord();
  const std::vector<uint8_t> before = FieldBytes(kByte);
  // The raw routine is given type, offset and size and knows no column. It gives 81 for a value
  // out of range and 44 for a value of the wrong kind, and must leave the field alone in both
  // cases.
  EXPECT_EQ(NvxFieldFromVariant(record.data(), ctByte, byte.Offset, Int(256), 5, true, byte.Size),
            TNvxResult::Error(81));
  EXPECT_EQ(NvxFieldFromVariant(record.data(), ctByte, byte.Offset, Text("1"), 5, true, byte.Size),
            TNvxResult::Error(44));
  EXPECT_EQ(FieldBytes(kByte), before);
  const TNvxColumnDef& guid = *relation.GetColumnDef(kGuid);
  // Here a malformed guid text is thrown as a conversion error. SetFieldFromVariant of the
  // relation reports the same kind of input as result 55, so code that calls the raw routine
  // directly has to catch it.
  EXPECT_THROW((void)NvxFieldFromVariant(record.data(), ctGuid, guid.Offset, Text("x"), 5, true, guid.Size),
               platform::EConvertError);
  const TNvxColumnDef& date = *relation.GetColumnDef(kDate);
  TNvxVariant farFuture;
  // One day after 31.12.9999, the first day past the range of a date column.
  farFuture.SetDate(NvxDateToDayNumber(NvxPackDate(9999, 12, 31)) + 1);
  EXPECT_EQ(NvxFieldFromVariant(record.data(), ctDate, date.Offset, farFuture, 5, false, date.Size),
            TNvxResult::Error(81));
}

// ---------------------------------------------------------------------------
// The engine interface's field buffers

enum class BufferForm { Int32, Double, ZText, Short, ZWide, Counted, Int64, Bytes };

// The caller's buffer as the test reads it back (texts in UTF-8).
std::string Render(BufferForm form, const uint8_t* dest, size_t bytes) {
  // Numbers are copied out with memcpy because a byte buffer need not be aligned for them. The
  // bytes argument matters for the Bytes form alone; the text forms find their end through a
  // closing zero or a leading count.
  switch (form) {
    case BufferForm::Int32: {
      int32_t v;
      std::memcpy(&v, dest, 4);
      return std::to_string(v);
    }
    case BufferForm::Double: {
      double v;
      std::memcpy(&v, dest, 8);
      char text[40];
      // Ten significant digits give stable texts for fractions such as 0.5242683912, which is
      // 45296789 ms divided by the 86400000 ms of a day.
      std::snprintf(text, sizeof text, "%.10g", v);
      return text;
    }
    case BufferForm::ZText:
      return Utf8(reinterpret_cast<const char*>(dest));
    case BufferForm::Short:
      return Utf8(std::string(reinterpret_cast<const char*>(dest + 1), dest[0]));
    case BufferForm::ZWide: {
      std::u16string text;
      // Runs until a zero unit, so the buffer must have one. The caller adds zero bytes behind the
      // given length.
      for (size_t i = 0;; i += 2) {
        char16_t unit;
        std::memcpy(&unit, dest + i, 2);
        if (unit == 0) break;
        text += unit;
      }
      return NvxUtf16ToUtf8(text);
    }
    case BufferForm::Counted: {
      uint16_t count;
      std::memcpy(&count, dest, 2);
      // The leading 16-bit count is in UTF-16 units, so twice as many bytes follow.
      std::u16string text(count, u'\0');
      std::memcpy(text.data(), dest + 2, count * 2u);
      return NvxUtf16ToUtf8(text);
    }
    case BufferForm::Int64: {
      int64_t v;
      std::memcpy(&v, dest, 8);
      return std::to_string(v);
    }
    case BufferForm::Bytes: {
      std::string hex;
      char digits[3];
      for (size_t i = 0; i < bytes; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", dest[i]);
        hex += digits;
      }
      return hex;
    }
  }
  return {};
}

TEST_F(FieldsTest, GetFieldAsGivesEachTypeInEachRepresentation) {
  FillRecord();
  // For a result other than 0 the expected text is not looked at. present defaults to true, and
  // bytes is needed for the Bytes form alone.
  struct Case {
    int16_t column;
    TNvxFieldMode mode;
    int32_t maxLength;
    int16_t result;
    BufferForm form;
    std::string_view expected;
    bool present = true;
    size_t bytes = 0; // BufferForm::Bytes
  };
  // Strings are cut to the buffer, numbers are refused. "Müller" in 4 bytes gives three characters
  // and the zero, but "-12" needs 4 bytes and gives -14 in 3. A guid has 38 characters, so 38
  // bytes lack room for the zero. In its stored form the long string in 6 bytes has the count 4 in
  // two bytes and four characters; the seventh byte shown is still untouched. 2^40 does not fit 32
  // bits, hence -81.
  const Case cases[] = {
      {kChar, fmStored, 8, 0, BufferForm::Bytes, "78", true, 1},
      {kChar, fmInteger, 8, 0, BufferForm::Int32, "120"},
      {kChar, fmDouble, 8, 0, BufferForm::Double, "120"},
      {kChar, fmText, 8, 0, BufferForm::ZText, "x"},
      {kChar, fmText, 1, -14, BufferForm::ZText, ""},
      {kChar, fmShortText, 2, 0, BufferForm::Short, "x"},
      {kChar, fmWideText, 4, 0, BufferForm::ZWide, "x"},
      {kChar, fmWideText, 3, -14, BufferForm::ZWide, ""},
      {kChar, fmInt64, 8, -14, BufferForm::Int64, ""},
      {kStr, fmText, 64, 0, BufferForm::ZText, "Müller"},
      {kStr, fmText, 4, 0, BufferForm::ZText, "Mül"},
      {kStr, fmShortText, 64, 0, BufferForm::Short, "Müller"},
      {kStr, fmStored, 64, 0, BufferForm::Short, "Müller"},
      {kStr, fmInteger, 64, -14, BufferForm::Int32, ""},
      {kStr, fmWideText, 64, -14, BufferForm::ZWide, ""},
      {kLongStr, fmStored, 6, 0, BufferForm::Bytes, "04006161616100", true, 7},
      {kSmall, fmStored, 8, 0, BufferForm::Bytes, "f4ff", true, 2},
      {kSmall, fmInteger, 8, 0, BufferForm::Int32, "-12"},
      {kSmall, fmDouble, 8, 0, BufferForm::Double, "-12"},
      {kSmall, fmText, 8, 0, BufferForm::ZText, "-12"},
      {kSmall, fmText, 3, -14, BufferForm::ZText, ""},
      {kSmall, fmShortText, 8, 0, BufferForm::Short, "-12"},
      {kSmall, fmInt64, 8, -14, BufferForm::Int64, ""},
      {kFloat, fmStored, 8, 0, BufferForm::Double, "3.14159"},
      {kFloat, fmDouble, 8, 0, BufferForm::Double, "3.14159"},
      {kFloat, fmDouble, 7, -14, BufferForm::Double, ""},
      {kFloat, fmText, 32, 0, BufferForm::ZText, "3.141590000000000"},
      {kFloat, fmShortText, 32, 0, BufferForm::Short, "3.14"},
      {kFloat, fmInteger, 8, -14, BufferForm::Int32, ""},
      {kByte, fmStored, 8, 0, BufferForm::Bytes, "c8", true, 1},
      {kByte, fmInteger, 8, 0, BufferForm::Int32, "200"},
      {kByte, fmText, 8, 0, BufferForm::ZText, "200"},
      {kBool, fmText, 8, 0, BufferForm::ZText, "True"},
      {kBool, fmInteger, 8, 0, BufferForm::Int32, "1"},
      {kDate, fmStored, 8, 0, BufferForm::Int32, "1034305"}, // the packed date of 1.2.2020
      {kDate, fmDouble, 8, 0, BufferForm::Double, "43862"},
      {kDate, fmText, 16, 0, BufferForm::ZText, "01.02.2020"},
      {kDate, fmInt64, 16, -14, BufferForm::Int64, ""},
      {kMemo, fmInteger, 8, 0, BufferForm::Int32, "0", false},
      {kMemo, fmText, 8, 0, BufferForm::ZText, "", false},
      {kBlob, fmInteger, 8, 0, BufferForm::Int32, "7"},
      {kBlob, fmText, 8, 0, BufferForm::ZText, "(BLOB)"},
      {kWideMemo, fmShortText, 8, 0, BufferForm::Short, "", false},
      {kEnum, fmText, 8, 0, BufferForm::ZText, "grün"},
      {kEnum, fmShortText, 3, 0, BufferForm::Short, "gr"},
      {kEnum, fmInteger, 8, 0, BufferForm::Int32, "2"},
      {kEnum, fmDouble, 8, -14, BufferForm::Double, ""},
      {kId, fmShortText, 8, 0, BufferForm::Short, "17"},
      {kId, fmDouble, 8, 0, BufferForm::Double, "17"},
      {kId, fmText, 8, -14, BufferForm::ZText, ""},
      {kLink, fmInteger, 8, 0, BufferForm::Int32, "5"},
      {kLink, fmText, 8, 0, BufferForm::ZText, "5"},
      {kLink, fmDouble, 8, -14, BufferForm::Double, ""},
      {kRel, fmText, 8, 0, BufferForm::ZText, ""},
      {kRel, fmWideText, 8, 0, BufferForm::ZWide, ""},
      {kRel, fmInteger, 8, -14, BufferForm::Int32, ""},
      {kTime, fmInteger, 8, 0, BufferForm::Int32, "45296789"},
      {kTime, fmDouble, 8, 0, BufferForm::Double, "0.5242683912"},
      {kTime, fmText, 16, 0, BufferForm::ZText, "12:34:56.789"},
      {kLong, fmText, 8, 0, BufferForm::ZText, "123456"},
      {kLong, fmDouble, 8, -14, BufferForm::Double, ""},
      {kStamp, fmDouble, 8, 0, BufferForm::Double, "43862.55157"},
      {kStamp, fmText, 32, 0, BufferForm::ZText, "01.02.2020_13:14"},
      {kStamp, fmInteger, 8, -14, BufferForm::Int32, ""},
      {kWide, fmWideText, 64, 0, BufferForm::ZWide, "Ωmega"},
      {kWide, fmWideText, 8, 0, BufferForm::ZWide, "Ωm"},
      {kWide, fmStored, 64, 0, BufferForm::Counted, "Ωmega"},
      {kWide, fmText, 64, 0, BufferForm::ZText, "?mega"},
      {kHuge, fmInt64, 8, 0, BufferForm::Int64, "1099511627776"},
      {kHuge, fmInteger, 8, -81, BufferForm::Int32, ""},
      {kHuge, fmShortText, 16, 0, BufferForm::Short, "1099511627776"},
      {kGuid, fmText, 64, 0, BufferForm::ZText, kGuidText},
      {kGuid, fmText, 38, -14, BufferForm::ZText, ""},
      {kGuid, fmWideText, 80, 0, BufferForm::Counted, kGuidText},
      {kGuid, fmWideText, 40, -14, BufferForm::Counted, ""},
      {kGuid, fmStored, 16, 0, BufferForm::Bytes, "3d2c1b0a5f4e71608293a4b5c6d7e8f9", true, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(relation.GetColumnDef(c.column)->Name) + " mode " + std::to_string(c.mode) +
                 " in " + std::to_string(c.maxLength));
    // The eight spare zero bytes let Render read a fixed-size number or a closing zero even when
    // maxLength is small, and show the byte behind a cut field.
    std::vector<uint8_t> dest(static_cast<size_t>(c.maxLength) + 8, 0);
    // Starts as the opposite of what is expected, so the call has to set it.
    bool present = !c.present;
    EXPECT_EQ(relation.GetFieldAs(record.data(), c.column, present, c.maxLength, dest.data(), c.mode).Raw(),
              c.result);
    // After a refusal neither the buffer nor present is checked.
    if (c.result != 0) continue;
    EXPECT_EQ(present, c.present);
    EXPECT_EQ(Render(c.form, dest.data(), c.bytes), c.expected);
  }
}

TEST_F(FieldsTest, SetFieldFromTakesEachRepresentationOrRefusesIt) {
  const auto int32 = [](int32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  const auto dbl = [](double v) {
    std::vector<uint8_t> b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
  };
  struct Case {
    int16_t column;
    TNvxFieldMode mode;
    std::vector<uint8_t> source;
    int16_t result;
    std::string_view output; // GetFieldAsString afterwards
  };
  // The three text helpers build the forms a caller hands over: ANSI text with a closing zero,
  // text behind a length byte, and UTF-16 units with a closing zero unit. The wide buffer is
  // created with zeros and one unit too many, which gives the terminator.
  const auto text = [](std::string_view utf8) {
    std::string ansi = Ansi(utf8);
    std::vector<uint8_t> b(ansi.begin(), ansi.end());
    b.push_back(0);
    return b;
  };
  const auto shortText = [](std::string_view utf8) {
    std::string ansi = Ansi(utf8);
    std::vector<uint8_t> b{static_cast<uint8_t>(ansi.size())};
    b.insert(b.end(), ansi.begin(), ansi.end());
    return b;
  };
  const auto wide = [](std::u16string_view text) {
    std::vector<uint8_t> b((text.size() + 1) * 2, 0);
    std::memcpy(b.data(), text.data(), text.size() * 2);
    return b;
  };
  // Refused rows name the value FillRecord stored, for example -12. The code 14 covers a form the
  // type does not take as well as unreadable text, 81 is for range and 50 for an unknown enum
  // text. Doubles are rounded for integer columns: 254.6 gives 255 and -2.5 gives -2. A date drops
  // the time of day, so 43862.75 stays on 1 February, unlike a date read by SetFieldFromText.
  // Booleans accept "true" here, but not "Ja".
  const Case cases[] = {
      {kSmall, fmInteger, int32(70000), -81, "-12"},
      {kSmall, fmInteger, int32(-7), 0, "-7"},
      {kSmall, fmText, text("123"), 0, "123"},
      {kSmall, fmText, text("12x"), -14, "-12"},
      {kSmall, fmWideText, wide(u"42"), 0, "42"},
      {kSmall, fmDouble, dbl(1.0), -14, "-12"},
      {kByte, fmInteger, int32(256), -81, "200"},
      {kByte, fmDouble, dbl(254.6), 0, "255"},
      {kByte, fmShortText, shortText("12"), 0, "12"},
      {kLong, fmDouble, dbl(3e10), -81, "123456"},
      {kLong, fmDouble, dbl(-2.5), 0, "-2"},
      {kHuge, fmDouble, dbl(3e12), 0, "3000000000000"},
      {kHuge, fmInteger, int32(-5), 0, "-5"},
      {kHuge, fmText, text("-9223372036854775808"), 0, "-9223372036854775808"},
      {kFloat, fmText, text("2.5"), 0, "2.50"},
      {kFloat, fmInteger, int32(3), 0, "3.00"},
      {kFloat, fmWideText, wide(u"2.5"), -14, "3.14"},
      {kFloat, fmDouble, dbl(NAN), -81, "3.14"},
      {kBool, fmText, text("true"), 0, "True"},
      {kBool, fmInteger, int32(5), 0, "True"},
      {kBool, fmShortText, shortText("Ja"), 0, "False"},
      {kDate, fmDouble, dbl(43862.75), 0, "01.02.2020"},
      {kDate, fmText, text("3.4.2021"), 0, "03.04.2021"},
      {kDate, fmText, text("kein Datum"), -14, "01.02.2020"},
      {kDate, fmDouble, dbl(1e9), -81, "01.02.2020"},
      {kTime, fmInteger, int32(3723004), 0, "01:02:03.004"},
      {kTime, fmText, text("nonsense"), -14, "12:34:56.789"},
      {kTime, fmDouble, dbl(0.5), 0, "12:00:00.000"},
      {kMinutes, fmInteger, int32(-1), -81, "12:34:00.000"},
      {kStamp, fmText, text("1.2.2020 13:14"), 0, "01.02.2020_13:14:00.000"},
      {kStamp, fmWideText, wide(u"3.4.2021_05:06"), 0, "03.04.2021_05:06:00.000"},
      {kStamp, fmText, text("x"), -14, "01.02.2020_13:14:15.678"},
      {kId, fmShortText, shortText("x"), -14, "17"},
      {kId, fmWideText, wide(u"23"), 0, "23"},
      {kId, fmText, text("23"), -14, "17"},
      {kEnum, fmText, text("gelb"), -50, "grün"},
      {kEnum, fmText, text("blau"), 0, "blau"},
      {kEnum, fmInteger, int32(300), -81, "grün"},
      {kStr, fmWideText, wide(u"Ärger Ω"), 0, "Ärger ?"},
      {kStr, fmText, text("a somewhat longer text here"), 0, "a somewhat longer te"},
      {kStr, fmInteger, int32(1), -14, "Müller"},
      {kChar, fmText, text(""), 0, ""},
      {kChar, fmShortText, shortText("Ära"), 0, "Ä"},
      {kWide, fmWideText, wide(u"Ωmega-Ωmega-Ω"), 0, "?mega-?meg"},
      {kWide, fmShortText, shortText("Größe"), 0, "Größe"},
      {kGuid, fmText, text("{bad}"), -14, kGuidText},
      {kGuid, fmShortText, shortText(kGuidText), 0, kGuidText},
      {kMemo, fmText, text("1"), -14, ""},
      {kLink, fmText, text(""), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(relation.GetColumnDef(c.column)->Name) + " mode " + std::to_string(c.mode));
    FillRecord();
    const std::vector<uint8_t> before = FieldBytes(c.column);
    // The call gets no length for the source, so the caller must hand over a complete value: the
    // full number, a closing zero or a correct length byte.
    EXPECT_EQ(relation.SetFieldFrom(record.data(), c.column, false, c.source.data(), c.mode).Raw(), c.result);
    EXPECT_EQ(AsText(c.column), c.output);
    if (c.result < 0) {
      EXPECT_EQ(FieldBytes(c.column), before);
    }
  }
}

TEST_F(FieldsTest, SetFieldFromWritesTheNullFlagOnlyWithAStoredValue) {
  FillRecord();
  // The column starts as null, so a refused store that cleared the flag before checking the value
  // would be noticed below.
  relation.SetSmallIntField(record.data(), kSmall, true, 0);
  const int32_t big = 70000;
  EXPECT_EQ(relation.SetFieldFrom(record.data(), kSmall, false, &big, fmInteger), TNvxResult::Error(81));
  // A small integer column takes no double. The mode has to be refused before the source is read,
  // because big has four bytes and a double would need eight.
  EXPECT_EQ(relation.SetFieldFrom(record.data(), kSmall, false, &big, fmDouble), TNvxResult::Error(14));
  int16_t value = 0;
  EXPECT_FALSE(relation.GetSmallIntField(record.data(), kSmall, value)); // still null

  // A null value needs no source.
  EXPECT_EQ(relation.SetFieldFrom(record.data(), kLong, true, nullptr, fmInteger), TNvxResult::Success());
  int32_t number = 0;
  EXPECT_FALSE(relation.GetIntegerField(record.data(), kLong, number));
  EXPECT_EQ(relation.SetFieldFrom(record.data(), kGuid, true, nullptr, fmText), TNvxResult::Success());
  EXPECT_EQ(AsText(kGuid), "");
}

TEST_F(FieldsTest, ALongTextFillsALongStringColumnWithItsLength) {
  // Twenty characters more than the column holds. The text is cut to 280 and the stored length
  // must be the cut one.
  const std::string text(300, 'q');
  ASSERT_EQ(relation.SetFieldFrom(record.data(), kLongStr, false, (text + '\0').c_str(), fmText), TNvxResult::Success());
  const TNvxColumnDef& def = *relation.GetColumnDef(kLongStr);
  // The length stands at the start of the field. 280 needs more than one byte, so a one-byte
  // length would give a wrong value here.
  EXPECT_EQ(ThvMemory::ReadWord(record.data(), def.Offset), 280); // a 16-bit length
  std::string back;
  relation.GetStringField(record.data(), kLongStr, back);
  EXPECT_EQ(back, std::string(280, 'q'));
}

// Every representation of every column, with every buffer length up to what
// the largest value needs: a buffer of exactly MaxLength bytes (so that the
// sanitizer sees a write past it) and one with guard bytes behind it.
TEST_F(FieldsTest, NoRepresentationWritesPastTheCallersBuffer) {
  FillRecord();
  // A string that fills its column, so that many of the buffer lengths below force a cut.
  relation.SetStringField(record.data(), kStr, false, std::string(20, 's'));
  // Not zero, so that a closing zero written one byte too far is noticed as well.
  constexpr uint8_t kGuard = 0xA5;
  for (int16_t column = 1; column <= kColumns; ++column) {
    // Runs over the numeric values from fmStored to fmInt64; a mode added after fmInt64 would not
    // be covered. The lengths start at 0, where not even a terminator may be written.
    for (int mode = fmStored; mode <= fmInt64; ++mode) {
      for (int32_t maxLength = 0; maxLength <= 90; ++maxLength) {
        SCOPED_TRACE(std::to_string(column) + " mode " + std::to_string(mode) + " in " + std::to_string(maxLength));
        bool present = false;
        auto exact = std::make_unique<uint8_t[]>(static_cast<size_t>(maxLength));
        const TNvxResult result = relation.GetFieldAs(record.data(), column, present, maxLength, exact.get(),
                                                      static_cast<TNvxFieldMode>(mode));
        // Besides success, a buffer that is too small or a form not supported (14) and a value out
        // of range (81) are accepted. Another code or an exception would mean a case that
        // GetFieldAs does not handle.
        EXPECT_TRUE(result.Ok() || result.Raw() == -14 || result.Raw() == -81) << result.Raw();
        std::vector<uint8_t> guarded(static_cast<size_t>(maxLength) + 16, kGuard);
        (void)relation.GetFieldAs(record.data(), column, present, maxLength, guarded.data(),
                                  static_cast<TNvxFieldMode>(mode));
        EXPECT_TRUE(std::all_of(guarded.begin() + maxLength, guarded.end(), [](uint8_t b) { return b == kGuard; }));
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Copies, compatibility and fit

TEST_F(FieldsTest, CopyColumnValueMovesValuesBetweenLayouts) {
  FillRecord();
  // A level-1 record: its text in the OEM code page.
  TNvxStringColumnDef oldName("Name", 20, 0, ctString);
  std::vector<uint8_t> old(static_cast<size_t>(oldName.Size), 0);
  // The braces give offset, field size, level and whether there is a null flag byte. Level 1 makes
  // the writer convert the text from the ANSI code page.
  NvxWriteStringField(old.data(), {0, oldName.Size, 1, false}, false, Ansi("Ärger"));
  // Makes sure that the source really differs from ANSI; otherwise the copy below would pass
  // without any conversion. Byte 0 is the length, so byte 1 is the first character.
  ASSERT_NE(Ansi("Ärger")[0], static_cast<char>(old[1])); // stored in another code page
  // The last argument is the level of the source record, not of the target. It decides how the old
  // bytes are read.
  EXPECT_EQ(relation.CopyColumnValue(old.data(), oldName, kStr, record.data(), 1), TNvxResult::Success());
  EXPECT_EQ(AsText(kStr), "Ärger");

  TNvxColumnDef wideNumber("Zahl", kNullable, ctLongInt);
  std::vector<uint8_t> numbers(static_cast<size_t>(wideNumber.Size), 0);
  NvxWriteIntegerField(numbers.data(), {0, wideNumber.Size, 5, true}, false, 70000);
  const std::vector<uint8_t> small = FieldBytes(kSmall);
  // 70000 exceeds a 16-bit column, so the copy is refused and the target keeps its bytes. The same
  // value then goes into a float and a 32-bit column, which can hold it.
  EXPECT_EQ(relation.CopyColumnValue(numbers.data(), wideNumber, kSmall, record.data(), 5), TNvxResult::Error(81));
  EXPECT_EQ(FieldBytes(kSmall), small);
  EXPECT_EQ(relation.CopyColumnValue(numbers.data(), wideNumber, kFloat, record.data(), 5), TNvxResult::Success());
  EXPECT_EQ(AsText(kFloat), "70000.00");
  EXPECT_EQ(relation.CopyColumnValue(numbers.data(), wideNumber, kLong, record.data(), 5), TNvxResult::Success());
  EXPECT_EQ(AsText(kLong), "70000");

  NvxWriteIntegerField(numbers.data(), {0, wideNumber.Size, 5, true}, true, 0); // null travels as null
  EXPECT_EQ(relation.CopyColumnValue(numbers.data(), wideNumber, kLong, record.data(), 5), TNvxResult::Success());
  EXPECT_EQ(AsText(kLong), "");
}

// Compatibility goes by groups: text types take each other, memos included, and byte goes with the
// 64-bit integer. Being a number is not enough, as LongInt and Float are refused. Nor are equal
// types: a relation column is not even compatible with itself.
TEST(FieldRulesTest, TypesThatTakeEachOthersValues) {
  EXPECT_TRUE(NvxColumnTypesCompatible(ctWideMemo, ctChar));
  EXPECT_TRUE(NvxColumnTypesCompatible(ctString, ctMemo));
  EXPECT_TRUE(NvxColumnTypesCompatible(ctByte, ctHugeInt));
  EXPECT_TRUE(NvxColumnTypesCompatible(ctFloat, ctLink));
  EXPECT_FALSE(NvxColumnTypesCompatible(ctFloat, ctEnum));
  EXPECT_FALSE(NvxColumnTypesCompatible(ctLongInt, ctFloat));
  EXPECT_TRUE(NvxColumnTypesCompatible(ctDate, ctDate));
  EXPECT_FALSE(NvxColumnTypesCompatible(ctDate, ctTimeStamp));
  EXPECT_FALSE(NvxColumnTypesCompatible(ctRelation, ctRelation));
  EXPECT_TRUE(TNvxRelation::IsScalarType(ctGuid));
  EXPECT_FALSE(TNvxRelation::IsScalarType(ctWideMemo));
  EXPECT_EQ(NvxColumnValueKind(ctNull), kNvxVarNull);
  EXPECT_EQ(NvxColumnValueKind(ctMemo), kNvxVarString);
  EXPECT_EQ(NvxColumnValueKind(ctBlob), kNvxVarBytes);
  EXPECT_EQ(NvxColumnValueKind(ctTimeStamp), kNvxVarTimeStamp);
}

TEST_F(FieldsTest, ValuesThatFitTheirColumns) {
  struct Case {
    int16_t column;
    TNvxVariant value;
    bool fits;
  };
  TNvxVariant date;
  // A tagged date holds a day number, while a column stores the packed form, so the packed date
  // has to be converted first.
  date.SetDate(NvxDateToDayNumber(NvxPackDate(2020, 2, 1)));
  // This check is stricter than storing. A float column wants a real value, although
  // SetFieldFromVariant also accepts an integer, and text that storing would cut or spoil does not
  // fit: 21 characters in 20, "ab" in a char, or Ω in a narrow string. With three enum values the
  // ordinals 0 to 3 fit and 4 does not. A record number of 0 is refused.
  const Case cases[] = {
      {kLink, Int(0), true},           {kLink, Int(-1), false},        {kLink, Int(1), true},
      {kEnum, Int(3), true},           {kEnum, Int(4), false},         {kEnum, Int(0), true},
      {kId, Int(0), false},            {kByte, Int(256), false},       {kBool, Int(2), false},
      {kSmall, Int(-32768), true},     {kStr, Text("Ω"), false},       {kStr, Text(std::string(21, 's')), false},
      {kStr, Text(std::string(20, 's')), true}, {kWide, Text("Ωmega"), true}, {kChar, Text("ab"), false},
      {kFloat, Int(1), false},         {kFloat, Real(1), true},        {kDate, date, true},
      {kGuid, Text(kGuidText), true},  {kGuid, Text("{00000000-0000-0000-0000-000000000000}"), false},
      {kGuid, Text(""), true},         {kRequired, Null(), false},     {kSmall, Null(), true},
      {kRel, Int(0), false},           {kHuge, Int(INT64_MIN), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NvxValueFitsColumn(*relation.GetColumnDef(c.column), c.value), c.fits)
        << relation.GetColumnDef(c.column)->Name << " " << c.value.ToString();

  // The same link without the nullable flag. The value 0 fits the nullable link above but not this
  // one, so it counts as no link.
  TNvxAdlColumnDef required("K", "Kunden", 0, ctLink);
  EXPECT_FALSE(NvxValueFitsColumn(required, Int(0)));
  // Compares type and kind without looking at a value, and is wider than NvxValueFitsColumn: an
  // enum goes with text and an integer column with a real. Date and text do not go together.
  EXPECT_TRUE(relation.IsTypeCompatible(ctEnum, kNvxVarString));
  EXPECT_TRUE(relation.IsTypeCompatible(ctLongInt, kNvxVarReal));
  EXPECT_FALSE(relation.IsTypeCompatible(ctDate, kNvxVarString));
}

} // namespace

namespace {

// A fixture of its own, because these tests build a relation of another level and do not need the
// many columns FieldsTest opens.
class LevelOneFieldsTest : public nvxtest::RelationTest {};

TEST_F(LevelOneFieldsTest, ALevelOneTableKeepsOemTextAndSixByteReals) {
  TestRelation relation(*services, "ALT.DAT", 1);
  relation.Add(std::make_unique<TNvxStringColumnDef>("Name", 10, 0, ctString));
  TNvxColumnDef& amount = relation.Add(std::make_unique<TNvxNumberColumnDef>("Betrag", 2, 0, ctFloat));
  // Has to be set before opening, since the places of the fields in the record follow from the
  // sizes. The definition starts with the eight bytes of a double.
  amount.Size = 6; // a 6-byte real
  relation.OpenOrFail();
  std::vector<uint8_t> record = relation.NewRecord();

  ASSERT_EQ(relation.SetFieldFromText(record.data(), 1, false, Ansi("Ärger")), TNvxResult::Success());
  // Looks at the record itself: byte 0 is the length of the first column and byte 1 its first
  // character. A check through the reading methods alone would miss a text stored without
  // conversion.
  EXPECT_EQ(record[1], 0x8E); // "Ä" in code page 850
  std::string text;
  relation.GetFieldAsString(record.data(), 1, text);
  EXPECT_EQ(Utf8(text), "Ärger");
  char buffer[16] = {};
  bool present = false;
  // The caller's buffer gets ANSI text again, so callers need not know the level of the table.
  ASSERT_EQ(relation.GetFieldAs(record.data(), 1, present, sizeof buffer, buffer, fmText), TNvxResult::Success());
  EXPECT_EQ(Utf8(buffer), "Ärger");

  const double value = 2.5;
  // Even in the stored form the caller passes and receives an eight-byte double, although the
  // field has six bytes. 2.5 is exact in both forms, so the comparison may be exact too.
  ASSERT_EQ(relation.SetFieldFrom(record.data(), 2, false, &value, fmStored), TNvxResult::Success());
  double back = 0;
  ASSERT_EQ(relation.GetFieldAs(record.data(), 2, present, sizeof back, &back, fmStored), TNvxResult::Success());
  EXPECT_EQ(back, 2.5);
  // A valid double, but beyond the range of the six-byte field. Both ways of storing must refuse
  // it with 81, and the 2.5 stored before has to survive both attempts.
  const double tooLarge = 1e300;
  EXPECT_EQ(relation.SetFieldFrom(record.data(), 2, false, &tooLarge, fmDouble), TNvxResult::Error(81));
  EXPECT_EQ(relation.SetFieldFromText(record.data(), 2, false, "1e300"), TNvxResult::Error(81));
  EXPECT_EQ(services->ErrorArg(), "1e300 -> Float");
  relation.GetFloatField(record.data(), 2, back);
  EXPECT_EQ(back, 2.5);
}

} // namespace
