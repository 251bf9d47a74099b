// Field values of every type through a data set: text, typed access and the
// foundation's tagged value, stored and read back; conversions that fail;
// the field events.

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/dataset/BlobField.h"
#include "platform/dataset/BooleanField.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/DateTimeFields.h"
#include "platform/dataset/NumericFields.h"
#include "platform/dataset/StringFields.h"
#include "tests/platform/dataset/DataSetTestSupport.h"

namespace nvxtest {
namespace {

// Text and Wide hold ten characters, the limit that the length case further down exceeds by one.
// Columns listed without a length get the default size of their type from the TMemoryTable
// constructor, which replaces a size of 0.
std::unique_ptr<TMemoryTable> MakeTypesTable() {
  return std::make_unique<TMemoryTable>(std::vector<TMemoryColumn>{
      {"Text", ds::TFieldType::ftString, 10},
      {"Wide", ds::TFieldType::ftWideString, 10},
      {"Small", ds::TFieldType::ftSmallint},
      {"Int", ds::TFieldType::ftInteger},
      {"Word", ds::TFieldType::ftWord},
      {"Large", ds::TFieldType::ftLargeint},
      {"Float", ds::TFieldType::ftFloat},
      {"Flag", ds::TFieldType::ftBoolean},
      {"Day", ds::TFieldType::ftDate},
      {"Clock", ds::TFieldType::ftTime},
      {"Stamp", ds::TFieldType::ftDateTime},
      {"Note", ds::TFieldType::ftMemo},
      {"Data", ds::TFieldType::ftBlob},
      {"Key", ds::TFieldType::ftGuid},
  });
}

class FieldValueTest : public testing::Test {
protected:
  // Both data sets keep a pointer to the same table, so table_ has to be declared, and thereby
  // built, ahead of them. Only data_ is opened here; Stored opens reader_.
  FieldValueTest() : table_(MakeTypesTable()), data_(*table_), reader_(*table_) { data_.Open(); }
  // The value as another data set reads it from the table after the post.
  ds::TField& Stored(const char* Name) {
    // Reopening makes the reader build its view anew, and Last finds the appended row because the
    // reader has neither an index field nor a master range. The returned field belongs to reader_,
    // so finish with it before calling Stored again.
    reader_.Close();
    reader_.Open();
    reader_.Last();
    return reader_.FieldByName(Name);
  }

  std::unique_ptr<TMemoryTable> table_;
  TMemoryDataSet data_;
  TMemoryDataSet reader_;
};

struct TextCase {
  const char* Field;
  const char* Text;   // code page 1252
  const char* Shown;  // AsString after the round trip
  uint16_t Kind;      // of AsVariant
};

class FieldTextTest : public FieldValueTest, public testing::WithParamInterface<TextCase> {};

TEST_P(FieldTextTest, TextIsStoredAndReadBackWithItsVariantKind) {
  const TextCase& c = GetParam();
  data_.Append();
  data_.FieldByName(c.Field).SetAsString(c.Text);
  data_.Post();
  ds::TField& stored = Stored(c.Field);
  EXPECT_EQ(c.Shown, stored.AsString());
  // Kept in its own variable because the second Stored call closes the reader that the value came
  // from.
  const TNvxVariant value = stored.AsVariant();
  EXPECT_EQ(c.Kind, value.Kind());
  // The tagged value carries the value into another record unchanged.
  data_.Append();
  data_.FieldByName(c.Field).SetAsVariant(value);
  data_.Post();
  EXPECT_EQ(c.Shown, Stored(c.Field).AsString());
}

// The cases sit on edges where they can: -32768 and 65535 are the ends of the 16-bit ranges, and
// 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
// would show. Blanks around a number are dropped, a GUID comes back in upper case, and the decimal
// sign is the comma.
INSTANTIATE_TEST_SUITE_P(
    Types, FieldTextTest,
    testing::Values(TextCase{"Text", "M\xFCller", "M\xFCller", kNvxVarString},
                    TextCase{"Wide", "K\xF6ln", "K\xF6ln", kNvxVarString},
                    TextCase{"Small", "-32768", "-32768", kNvxVarInteger},
                    TextCase{"Int", " 123456 ", "123456", kNvxVarInteger},
                    TextCase{"Word", "65535", "65535", kNvxVarInteger},
                    TextCase{"Large", "9007199254740993", "9007199254740993", kNvxVarInteger},
                    TextCase{"Float", "-3,25", "-3,25", kNvxVarReal},
                    TextCase{"Flag", "true", "True", kNvxVarInteger},
                    TextCase{"Day", "24.12.2023", "24.12.2023", kNvxVarDate},
                    TextCase{"Clock", "13:45:30", "13:45:30", kNvxVarTime},
                    TextCase{"Stamp", "24.12.2023 13:45:30", "24.12.2023 13:45:30", kNvxVarTimeStamp},
                    TextCase{"Note", "Lange Notiz", "Lange Notiz", kNvxVarString},
                    TextCase{"Key", "{01234567-89ab-CDEF-0123-456789ABCDEF}", "{01234567-89AB-CDEF-0123-456789ABCDEF}",
                             kNvxVarString}),
    [](const testing::TestParamInfo<TextCase>& Info) { return std::string(Info.param.Field); });

struct BadText {
  const char* Field;
  const char* Text;
  bool Conversion; // EConvertError (a text that is no value), else EDatabaseError (a value out of range)
};

class FieldBadTextTest : public FieldValueTest, public testing::WithParamInterface<BadText> {};

// Append starts with a Null field, so IsNull afterwards proves that the refused text was not
// written, not even in part. The data set must also stay in insert state, ready for another
// attempt.
TEST_P(FieldBadTextTest, IsRefusedAndLeavesTheField) {
  const BadText& c = GetParam();
  data_.Append();
  ds::TField& field = data_.FieldByName(c.Field);
  if (c.Conversion)
    EXPECT_THROW(field.SetAsString(c.Text), platform::EConvertError);
  else
    EXPECT_THROW(field.SetAsString(c.Text), ds::EDatabaseError);
  EXPECT_TRUE(field.IsNull());
  EXPECT_EQ(ds::TDataSetState::dsInsert, data_.State());
}

// The flag separates unreadable text from readable values that do not fit: 99999999999 is a number
// but exceeds 2147483647, and 40000 exceeds 32767. "3.5" fails as a conversion because the comma
// is the decimal sign, and "elf Zeichen" has 11 characters for a column of 10.
INSTANTIATE_TEST_SUITE_P(Types, FieldBadTextTest,
                         testing::Values(BadText{"Int", "12x", true}, BadText{"Int", "99999999999", false},
                                         BadText{"Small", "40000", false}, BadText{"Word", "-1", false},
                                         BadText{"Float", "3.5", true}, BadText{"Float", "drei", true},
                                         BadText{"Day", "31.02.2023", true}, BadText{"Clock", "25:61", true},
                                         BadText{"Flag", "vielleicht", true}, BadText{"Key", "{123}", true},
                                         BadText{"Text", "elf Zeichen", false}),
                         [](const testing::TestParamInfo<BadText>& Info) {
                           // GoogleTest wants unique parameter names made of letters, digits and
                           // underscores. Field and text together give that: "3.5" for Float
                           // becomes Float_3_5.
                           std::string name = std::string(Info.param.Field) + "_";
                           // The cast matters because std::isalnum is undefined for negative char
                           // values other than EOF.
                           for (const char* p = Info.param.Text; *p != 0; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST_F(FieldValueTest, EmptyTextIsAPresentValueForTextsAndNullForOthers) {
  data_.Append();
  data_.FieldByName("Text").SetAsString("");
  data_.FieldByName("Wide").SetAsString("");
  data_.FieldByName("Int").SetAsString("");
  data_.FieldByName("Day").SetAsString("");
  EXPECT_FALSE(data_.FieldByName("Text").IsNull());
  EXPECT_FALSE(data_.FieldByName("Wide").IsNull());
  EXPECT_TRUE(data_.FieldByName("Int").IsNull());
  EXPECT_TRUE(data_.FieldByName("Day").IsNull());
  // Clear is the way to make a text Null, since assigning "" stores a present, empty text.
  data_.FieldByName("Text").Clear();
  EXPECT_TRUE(data_.FieldByName("Text").IsNull());
  EXPECT_TRUE(data_.FieldByName("Text").AsVariant().IsNull());
}

TEST_F(FieldValueTest, TypedAccessConvertsBetweenNumbersDatesAndTexts) {
  data_.Append();
  data_.FieldByName("Float").SetAsFloat(2.5);
  EXPECT_EQ(2, data_.FieldByName("Float").AsInteger()); // halves go to the even number
  // Assigning a fraction to an integer field rounds it; cutting it off would give 41.
  data_.FieldByName("Int").SetAsFloat(41.6);
  EXPECT_EQ(42, data_.FieldByName("Int").AsInteger());
  EXPECT_THROW(data_.FieldByName("Small").SetAsInteger(70000), ds::EDatabaseError);
  // The text field stores "-17" and parses it again on reading.
  data_.FieldByName("Text").SetAsInteger(-17);
  EXPECT_EQ(-17, data_.FieldByName("Text").AsInteger());
  data_.FieldByName("Day").SetAsString("24.12.2023");
  // Day 0 is 30.12.1899, which makes 24.12.2023 day 45284. The fraction is the part of the day:
  // 0.75 is 18:00 and 0.5 is noon.
  EXPECT_DOUBLE_EQ(45284.0, data_.FieldByName("Day").AsDateTime());
  data_.FieldByName("Stamp").SetAsDateTime(45284.75);
  EXPECT_EQ("24.12.2023 18:00:00", data_.FieldByName("Stamp").AsString());
  data_.FieldByName("Clock").SetAsDateTime(0.5);
  EXPECT_EQ("12:00:00", data_.FieldByName("Clock").AsString());
  data_.FieldByName("Flag").SetAsBoolean(true);
  // True is -1 in the tagged value, although PutValue stores it as 1 in the table.
  EXPECT_EQ(-1, data_.FieldByName("Flag").AsVariant().Integer());
  EXPECT_THROW(data_.FieldByName("Flag").SetAsDateTime(1.0), ds::EDatabaseError);
}

TEST_F(FieldValueTest, DisplayFormatsAndDisplayValuesShapeTheText) {
  data_.Append();
  // The cast is unchecked, so the column type in MakeTypesTable has to match the field class named
  // here.
  auto& amount = static_cast<ds::TFloatField&>(data_.FieldByName("Float"));
  amount.SetAsFloat(1234.5);
  EXPECT_EQ("1234,5", amount.DisplayText());
  // In the pattern the comma asks for grouping and the point marks the decimals, whatever signs
  // the output uses: 1234.5 becomes 1.234,50.
  amount.SetDisplayFormat("#,##0.00");
  EXPECT_EQ("1.234,50", amount.DisplayText());
  amount.SetDisplayFormat("0.###");
  EXPECT_EQ("1234,5", amount.DisplayText());
  // Without decimals 1234.5 shows as 1235, so display rounds halves up here, while AsInteger goes
  // to the even number. Text ignores the display format.
  amount.SetDisplayFormat("0.");
  EXPECT_EQ("1235", amount.DisplayText());
  EXPECT_EQ("1234,5", amount.Text());
  auto& flag = static_cast<ds::TBooleanField&>(data_.FieldByName("Flag"));
  // The text for true comes first, then the one for false; input is matched without regard to
  // case.
  flag.SetDisplayValues("Ja;Nein");
  flag.SetAsString("nein");
  EXPECT_EQ("Nein", flag.DisplayText());
  // Lower case marks a Null memo and upper case one with content; the content itself is not shown.
  EXPECT_EQ("(Memo)", data_.FieldByName("Note").DisplayText());
  data_.FieldByName("Note").SetAsString("x");
  EXPECT_EQ("(MEMO)", data_.FieldByName("Note").DisplayText());
}

TEST_F(FieldValueTest, BlobsTravelThroughStreams) {
  auto& blob = static_cast<ds::TBlobField&>(data_.FieldByName("Data"));
  data_.Append();
  EXPECT_EQ("(Blob)", blob.DisplayText());
  // The zero bytes at the start and in the middle would expose any step that treats the value as a
  // zero-terminated text.
  const std::vector<uint8_t> bytes = {0, 1, 2, 250, 0, 7};
  blob.SetAsBytes(bytes);
  EXPECT_TRUE(blob.Modified());
  EXPECT_TRUE(data_.Modified());
  data_.Post();
  auto& stored = static_cast<ds::TBlobField&>(Stored("Data"));
  EXPECT_EQ(bytes, stored.GetAsBytes());
  EXPECT_EQ(6, stored.BlobSize());
  EXPECT_EQ(kNvxVarBytes, stored.AsVariant().Kind());
  EXPECT_EQ("(BLOB)", stored.DisplayText());
  EXPECT_THROW(stored.SetAsBytes(bytes), ds::EDatabaseError); // the reader browses
}

TEST_F(FieldValueTest, FieldEventsValidateChangeAndShapeText) {
  ds::TField& field = data_.FieldByName("Int");
  std::vector<std::string> log;
  // The handler already sees the candidate value through F, because SetFieldData calls Validate
  // before it writes the record. Throwing here therefore keeps the old value.
  field.OnValidate = [&](ds::TField& F) {
    log.push_back("validate " + F.AsString());
    if (F.AsInteger() < 0) throw ds::EDatabaseError("negativ");
  };
  field.OnChange = [&](ds::TField& F) { log.push_back("change " + F.AsString()); };
  field.OnGetText = [](const ds::TField& F, std::string& Text, bool Display) {
    // AsString does not pass through this handler; calling DisplayText or Text here would enter it
    // again without end.
    Text = (Display ? "#" : "") + F.AsString();
  };
  // Drops the first character, so "x9" is stored as 9. The text must not be empty, since substr(1)
  // throws on an empty string.
  field.OnSetText = [](ds::TField& F, const std::string& Text) { F.SetAsString(Text.substr(1)); };
  data_.Append();
  field.SetAsInteger(5);
  EXPECT_THROW(field.SetAsInteger(-1), ds::EDatabaseError);
  field.SetText("x9");
  // The value -1 leaves only a validate entry: OnChange runs after a successful write, and the
  // validation threw first.
  EXPECT_EQ((std::vector<std::string>{"validate 5", "change 5", "validate -1", "validate 9", "change 9"}), log);
  EXPECT_EQ("#9", field.DisplayText());
  EXPECT_EQ("9", field.Text());
}

} // namespace
} // namespace nvxtest
