// Field values through the data set: every column type read and written with
// the record codec (text and stored bytes), time rounding by precision,
// enumerations, links and relations resolved through the engine, and the
// refusals of values that name nothing.

#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "api/dataset/NvxDataSetErrors.h"
#include "platform/Abort.h"
#include "platform/Exception.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/Field.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/RecordCodec.h"
#include "tests/api/TableDefinitions.h"
#include "tests/api/dataset/DataSetTestSupport.h"

namespace nvx::dataset {

using apitest::ColumnSpec;
using platform::dataset::TField;

namespace {

using datasettest::Nullable;

// Bytes are written as two capital hex digits with a space between them and none at either end, so
// FE and FF give "FE FF". The expected texts below depend on this form.
std::string Hex(std::span<const uint8_t> Bytes) {
  std::string text;
  for (const uint8_t byte : Bytes) {
    // This holds a space, two digits and the terminating zero. The first byte gets no space, which
    // is why the format takes its separator from whether the text is still empty.
    char two[4];
    std::snprintf(two, sizeof two, "%s%02X", text.empty() ? "" : " ", byte);
    text += two;
  }
  return text;
}

// The tests share a table with one column for each type under test. A maker session creates and
// fills it and is deleted; the tests then open their own data sets through database_. Many of them
// write to the active buffer and leave the edit with Cancel, so only what they store explicitly
// reaches the table.
class DataSetFields : public apitest::ApiTest {
protected:
  void SetUp() override {
    const int16_t maker = OpenDirectoryDatabase("fields");
    apitest::TTableDefinition partner;
    partner.Spec.Name = "Partner";
    partner.Columns = {ColumnSpec("Name", ctString, 20), ColumnSpec("Id", ctRecordId, 1, "Name")};
    ASSERT_EQ(partner.Create(maker), 0) << LastError(maker);
    apitest::TTableDefinition values;
    values.Spec.Name = "Werte";
    // The order of the columns counts: Partner is the tenth, and the link handler's test expects
    // field number 10. Pflicht is not nullable, which the refusal and definition tests rely on.
    values.Columns = {ColumnSpec("Nr", ctRecordId, 1),
                      Nullable(ColumnSpec("Text", ctString, 20)),
                      Nullable(ColumnSpec("Zahl", ctLongInt)),
                      Nullable(ColumnSpec("Klein", ctSmallInt)),
                      Nullable(ColumnSpec("Real", ctFloat, 2)),
                      Nullable(ColumnSpec("Byte", ctByte)),
                      Nullable(ColumnSpec("Ja", ctBoolean)),
                      Nullable(ColumnSpec("Datum", ctDate)),
                      Nullable(ColumnSpec("Farbe", ctEnum, 0, "one,two,three")),
                      Nullable(ColumnSpec("Partner", ctLink, 0, "Partner")),
                      Nullable(ColumnSpec("Zeit1", ctTime, 1)),
                      Nullable(ColumnSpec("Zeit2", ctTime, 2)),
                      Nullable(ColumnSpec("Zeit3", ctTime, 3)),
                      Nullable(ColumnSpec("Zeit4", ctTime, 4)),
                      Nullable(ColumnSpec("Partners", ctRelation, 0, "Partner")),
                      Nullable(ColumnSpec("Stempel", ctTimeStamp)),
                      Nullable(ColumnSpec("Breit", ctWideString, 20)),
                      Nullable(ColumnSpec("Gross", ctHugeInt)),
                      Nullable(ColumnSpec("Kennung", ctGuid)),
                      ColumnSpec("Pflicht", ctString, 10)};
    ASSERT_EQ(values.Create(maker), 0) << LastError(maker);
    datasettest::FillTextColumn(maker, u"Partner", "Name", {"Anna", "Bert", "Carl"});
    datasettest::FillTextColumn(maker, u"Werte", "Text", {"erster", "zweiter"});
    // The first record's partners: Anna, Bert and Carl.
    const int16_t cursor = NvxCursorOpen(NvxFindTable(maker, u"Werte"), "Rows");
    ASSERT_EQ(NvxCursorFirst(cursor), 1);
    // The relation rows are written through the engine, before any data set exists, so reading
    // "Anna/Bert/Carl" later does not depend on the data set's own way of writing relations.
    const int16_t rows = NvxCursorOpenRelationTable(cursor, nullptr, "Partners");
    ASSERT_GT(rows, 0) << LastError(maker);
    for (const int32_t partnerId : {1, 2, 3}) ASSERT_EQ(NvxCursorSetRelationPair(rows, 1, 0, partnerId), 0);
    ASSERT_EQ(NvxCursorClose(rows), 0);
    ASSERT_EQ(NvxCursorClose(cursor), 0);
    ASSERT_EQ(NvxDeleteSession(maker), 0);

    database_.SetDatabaseName("Fields");
    database_.SetLocation(dir.File("fields"));
    database_.SetPrivateDir(dir.File("private2"));
  }

  // The stored bytes of a field in the active record buffer.
  std::vector<uint8_t> Stored(datasettest::TEditableTable& DataSet, const std::string& Name) {
    // The bytes are copied from the field's offset in the active buffer over its full size in the
    // record. For a nullable text this includes the last byte, which tells an empty value from no
    // value.
    const TNvxFieldDef& def = DataSet.FieldDefsNvx().Find(Name);
    const uint8_t* at = DataSet.GetActiveRecordBuffer() + def.Offset();
    return {at, at + def.RecordSize()};
  }

  TNvxDatabase database_;
};

TEST_F(DataSetFields, EveryTypeWritesTheCodecsBytesAndReadsItsText) {
  datasettest::TEditableTable dataSet(u"Werte");
  dataSet.SetDatabaseName("Fields");
  dataSet.Open();
  ASSERT_EQ(dataSet.FieldByName("Text").AsString(), "erster");

  struct TCase {
    const char* Field;
    const char* Input;
    const char* Text;  // as read back
    const char* Bytes; // the stored field's first bytes; "" for a field stored elsewhere
  };
  // Numbers are stored with the low byte first: 300 is 0x012C and gives 2C 01, followed by 01 for
  // present. The text begins with its length, 06 for six characters, and the link holds the id of
  // Bert, 2. The times round to the nearest unit: 13:29:45 becomes 13:00 in hours but 13:30 in
  // minutes.
  const std::vector<TCase> cases = {
      {"Text", "M\xFCller", "M\xFCller", "06 4D FC 6C 6C 65 72"},
      {"Zahl", "-2", "-2", "FE FF FF FF 01"},
      {"Klein", "300", "300", "2C 01 01"},
      // The column's size (2) is its decimals shown, not the digits its value keeps.
      {"Real", "1234,5678", "1234,5678", "AD FA 5C 6D 45 4A 93 40 01"},
      {"Byte", "200", "200", "C8 01"},
      {"Ja", "True", "True", "01 01"},
      {"Datum", "15.03.2024", "15.03.2024", "6F D0 0F 00"},
      {"Farbe", "two", "two", "02"},
      {"Partner", "Bert", "Bert", "02 00 00 00"},
      // Times round to their precision: hours, minutes, seconds, milliseconds.
      {"Zeit1", "13:29:45", "13:00:00", ""},
      {"Zeit2", "13:29:45", "13:30:00", ""},
      {"Zeit3", "13:29:45.600", "13:29:46", ""},
      {"Zeit4", "13:29:45.678", "13:29:45", ""},
      {"Stempel", "15.03.2024 13:29:45", "15.03.2024 13:29:45", "6F D0 0F 00 28 59 E5 02 01"},
      {"Breit", "Gr\xFC\xDF" "e", "Gr\xFC\xDF" "e", "05 00 47 00 72 00 FC 00 DF 00 65 00"},
      {"Gross", "-9000000000", "-9000000000", "00 E6 8E E7 FD FF FF FF 01"},
      {"Kennung", "{01234567-89AB-CDEF-0123-456789ABCDEF}", "{01234567-89AB-CDEF-0123-456789ABCDEF}",
       "67 45 23 01 AB 89 EF CD 01 23 45 67 89 AB CD EF 01"},
      {"Partners", "Anna/Carl", "Anna/Carl", ""},
  };
  // A single edit takes in every case, so the values pile up in one buffer and are stored together
  // further down.
  dataSet.Edit();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Field);
    TField& field = dataSet.FieldByName(c.Field);
    field.SetAsString(c.Input);
    EXPECT_EQ(field.AsString(), c.Text);
    const std::string stored = Hex(Stored(dataSet, c.Field));
    // Only as many characters are compared as the case gives, so an empty expectation matches any
    // stored bytes. Fields without expected bytes are checked by their text alone.
    EXPECT_EQ(stored.substr(0, std::string(c.Bytes).size()), c.Bytes) << stored;
  }
  // Milliseconds of the times as stored: whole hours, minutes and seconds,
  // and 23:59:59.999 at seconds wraps to midnight.
  EXPECT_EQ(dataSet.FieldByName("Zeit1").AsDateTime() * 86400000.0, 13 * 3600000.0);
  // A date-time is a fraction of a day, so multiplying by 86,400,000 gives milliseconds.
  // 13:29:45.678 is 48,585 seconds and 678 milliseconds: the fourth precision keeps the
  // milliseconds that its text does not show.
  EXPECT_EQ(dataSet.FieldByName("Zeit4").AsDateTime() * 86400000.0, 48585678.0);
  dataSet.FieldByName("Zeit3").SetAsString("23:59:59.999");
  EXPECT_EQ(dataSet.FieldByName("Zeit3").AsString(), "00:00:00");
  // The value from the table of cases is put back, because the loop after the store compares every
  // field with its case again. Breit and Text are restored below for the same reason.
  dataSet.FieldByName("Zeit3").SetAsString("13:29:45.600");

  // Empty but present against no value.
  TField& text = dataSet.FieldByName("Breit");
  text.SetAsString("");
  EXPECT_FALSE(text.IsNull()) << "an empty wide text is a value";
  text.Clear();
  EXPECT_TRUE(text.IsNull());
  text.SetAsString("Gr\xFC\xDF" "e");
  TField& plain = dataSet.FieldByName("Text");
  plain.SetAsString("");
  EXPECT_FALSE(plain.IsNull());
  // An empty text and no value differ in the last byte of the field: the length is 0 here, and the
  // flag at the end says 1 for present. After Clear the flag is 0.
  EXPECT_EQ(Hex(Stored(dataSet, "Text")).substr(0, 2), "00");
  EXPECT_EQ(Stored(dataSet, "Text").back(), 1) << "present";
  plain.Clear();
  EXPECT_TRUE(plain.IsNull());
  EXPECT_EQ(Stored(dataSet, "Text").back(), 0) << "null";
  plain.SetAsString("M\xFCller");

  // Written to the engine and read again by the data set: the same texts.
  dataSet.StoreActiveRecord();
  dataSet.UpdateRelations();
  dataSet.Cancel();
  dataSet.Refresh();
  datasettest::TEditableTable again(u"Werte");
  again.SetDatabaseName("Fields");
  again.Open();
  for (const TCase& c : cases)
    EXPECT_EQ(again.FieldByName(c.Field).AsString(), c.Text) << c.Field << " after the post";
  EXPECT_EQ(again.FieldByName("Partner").AsInteger(), 2) << "a link's integer is the partner's id";
  // The second record had only its Text filled by SetUp, so its date and partners show how fields
  // that were never set are read.
  again.Next();
  EXPECT_TRUE(again.FieldByName("Datum").IsNull()) << "a date stored as 0 is empty";
  EXPECT_TRUE(again.FieldByName("Partners").IsNull()) << "no partners";
}

TEST_F(DataSetFields, TextsThatNameNoValueAreRefusedAndChangeNothing) {
  datasettest::TEditableTable dataSet(u"Werte");
  dataSet.SetDatabaseName("Fields");
  dataSet.Open();
  ASSERT_EQ(dataSet.FieldByName("Partners").AsString(), "Anna/Bert/Carl");
  dataSet.Edit();
  // The link gets a value first, so the refusal of "Xaver" has something to preserve. Without it,
  // a field wrongly emptied would look the same as one left alone.
  dataSet.FieldByName("Partner").SetAsString("Anna");

  struct TCase {
    const char* Field;
    const char* Input;
    const char* Message;
    // The text the field must still show after the refusal; it is empty for the fields that had no
    // value before.
    const char* Kept;
  };
  for (const TCase& c : {
           TCase{"Farbe", "four", "'four' ist kein g\u00fcltiger Aufz\u00e4hlungswert f\u00fcr dieses Feld", ""},
           TCase{"Partner", "Xaver", "\"Xaver\" ist kein g\u00fcltiger Wert f\u00fcr das Feld \"Partner\"", "Anna"},
           // A relation text with one unknown name keeps every partner.
           TCase{"Partners", "Anna/Xaver/Carl", "\"Xaver\" ist kein g\u00fcltiger Wert f\u00fcr das Feld \"Partners\"",
                 "Anna/Bert/Carl"},
           TCase{"Byte", "256", "Der Wert passt nicht in das Feld 'Byte'", ""},
           TCase{"Pflicht", nullptr, "Feld 'Pflicht' darf nicht leer sein", ""},
       }) {
    SCOPED_TRACE(c.Field);
    TField& field = dataSet.FieldByName(c.Field);
    try {
      // A null input stands for clearing the field, which the required column must refuse. The
      // byte case takes 256, the first number above what one byte holds.
      if (c.Input == nullptr)
        field.Clear();
      else
        field.SetAsString(c.Input);
      ADD_FAILURE() << "taken";
    } catch (const platform::Exception& error) {
      EXPECT_EQ(std::string(error.what()), c.Message);
    }
    EXPECT_EQ(field.AsString(), c.Kept);
  }
  EXPECT_THROW(dataSet.FieldByName("Kennung").SetAsString("{kein}"), platform::EConvertError);

  // After the refusal the rows are as they were; a valid text writes them.
  dataSet.UpdateRelations();
  dataSet.Cancel();
  dataSet.Refresh();
  EXPECT_EQ(dataSet.FieldByName("Partners").AsString(), "Anna/Bert/Carl");
  dataSet.Edit();
  // The names are given in an order that differs from their ids, so the reread proves two things:
  // Bert's row is gone, and the order of the text is kept.
  dataSet.FieldByName("Partners").SetAsString("Carl/Anna");
  dataSet.UpdateRelations();
  dataSet.Cancel();
  dataSet.Refresh();
  EXPECT_EQ(dataSet.FieldByName("Partners").AsString(), "Carl/Anna") << "Bert's row went, the others moved";
}

TEST_F(DataSetFields, LinksAskOnResolveLinkAndWriteErrorsAskTheirHandler) {
  datasettest::TEditableTable dataSet(u"Werte");
  dataSet.SetDatabaseName("Fields");
  dataSet.Open();
  dataSet.Edit();
  TField& partner = dataSet.FieldByName("Partner");

  // An exact match still asks with AlwaysAskLinks; without a handler it fails.
  dataSet.SetAlwaysAskLinks(true);
  EXPECT_THROW(partner.SetAsString("Anna"), platform::EConvertError);
  std::u16string asked;
  dataSet.OnResolveLink = [&](TNvxDataSet&, int32_t FieldNo, const std::u16string& Text, int32_t& Id, bool& Cancel) {
    EXPECT_EQ(FieldNo, 10);
    asked = Text;
    // The handler answers with Carl's id although the text was "Anna", so the result shows that
    // its id is used and not the name that was typed.
    Id = 3;
    Cancel = false;
  };
  partner.SetAsString("Anna");
  EXPECT_EQ(asked, u"Anna");
  EXPECT_EQ(partner.AsString(), "Carl") << "the handler's id";
  // A handler that lets a text pass without naming a record refuses it.
  dataSet.OnResolveLink = [](TNvxDataSet&, int32_t, const std::u16string&, int32_t& Id, bool& Cancel) {
    Id = 0;
    Cancel = false;
  };
  EXPECT_THROW(partner.SetAsString("Bert"), platform::EConvertError);
  EXPECT_EQ(partner.AsString(), "Carl");
  dataSet.SetAlwaysAskLinks(false);
  dataSet.OnResolveLink = nullptr;

  // An integer given to a link is taken as the id of the partner, so 1 gives "Anna". The Text
  // column below treats 12 as the text "12".
  partner.SetAsInteger(1);
  EXPECT_EQ(partner.AsString(), "Anna");
  TField& text = dataSet.FieldByName("Text");
  text.SetAsInteger(12);
  EXPECT_EQ(text.AsString(), "12") << "a text field that is no link keeps the framework's integers";
  EXPECT_EQ(text.AsInteger(), 12);
  EXPECT_THROW((void)dataSet.GetLinkValue(dataSet.FieldByName("Zahl")), platform::dataset::EDatabaseError);

  // OnWriteFieldError: retry goes on without the value, abort is silent.
  platform::dataset::TDataAction action = platform::dataset::TDataAction::daRetry;
  std::string seen;
  dataSet.OnWriteFieldError = [&](TNvxDataSet&, TField& Field, platform::dataset::TDataAction& Action,
                                  const std::exception& Error) {
    seen = Field.FieldName() + ": " + Error.what();
    Action = action;
  };
  // With daRetry the setter returns without an exception and the field keeps "Anna". daAbort turns
  // the same refusal into an EAbort, and daFail lets the original conversion error through.
  partner.SetAsString("Xaver");
  EXPECT_EQ(seen, "Partner: \"Xaver\" ist kein g\u00fcltiger Wert f\u00fcr das Feld \"Partner\"");
  EXPECT_EQ(partner.AsString(), "Anna");
  action = platform::dataset::TDataAction::daAbort;
  EXPECT_THROW(partner.SetAsString("Xaver"), platform::EAbort);
  action = platform::dataset::TDataAction::daFail;
  EXPECT_THROW(partner.SetAsString("Xaver"), platform::EConvertError);
  dataSet.Cancel();

  // Outside the edit states nothing is written.
  EXPECT_THROW(partner.SetAsString("Bert"), platform::dataset::EDatabaseError);
  EXPECT_THROW(dataSet.SetLinkValue(partner, 2), platform::dataset::EDatabaseError);
}

TEST_F(DataSetFields, ALinkWithoutItsTableShowsTheIdInParentheses) {
  datasettest::TEditableTable dataSet(u"Werte");
  dataSet.SetDatabaseName("Fields");
  dataSet.Open();
  dataSet.Edit();
  TField& partner = dataSet.FieldByName("Partner");
  // The id is accepted although Partner has only three records. While the table is open the lookup
  // finds no record, and so the field counts as null.
  partner.SetAsInteger(42);
  EXPECT_TRUE(partner.IsNull()) << "no record 42: no text";
  // The table is closed directly through the engine, behind the data set's back. This has to come
  // after the null check, since without the table the field shows the bare id as "(42)" instead of
  // nothing.
  ASSERT_EQ(NvxCloseTable(NvxFindTable(database_.SessionHandle(), u"Partner")), 0);
  EXPECT_EQ(partner.AsString(), "(42)");
  EXPECT_EQ(partner.AsInteger(), 42);
  // The edit is dropped, so the id without a record is not stored.
  dataSet.Cancel();
}

TEST_F(DataSetFields, KeyEditingWritesItsOwnBuffers) {
  datasettest::TEditableTable dataSet(u"Werte");
  dataSet.SetDatabaseName("Fields");
  dataSet.Open();
  TField& text = dataSet.FieldByName("Text");
  TField& partner = dataSet.FieldByName("Partner");
  // With true as the second argument the key buffer is emptied first; with false, used further
  // down, it keeps what it held.
  dataSet.SetKeyMode(1, true);
  EXPECT_EQ(dataSet.State(), platform::dataset::TDataSetState::dsSetKey);
  EXPECT_TRUE(text.IsNull()) << "an emptied key buffer";
  text.SetAsString("von");
  partner.SetAsString("Bert");
  // In this state Post ends the key editing and keeps the key buffer. It does not write a record,
  // so Text shows "erster" again once the data set is browsing.
  dataSet.Post();
  EXPECT_EQ(dataSet.State(), platform::dataset::TDataSetState::dsBrowse);
  EXPECT_EQ(text.AsString(), "erster") << "the record is untouched";

  dataSet.SetKeyMode(2, true);
  text.SetAsString("bis");
  // Cancel leaves the key state but does not take back what was typed: buffer 2 still holds "bis"
  // when it is opened again below.
  dataSet.Cancel();
  EXPECT_EQ(dataSet.State(), platform::dataset::TDataSetState::dsBrowse);
  dataSet.SetKeyMode(1, false);
  EXPECT_EQ(text.AsString(), "von") << "each key buffer keeps its values";
  EXPECT_EQ(partner.AsString(), "Bert");
  // The second buffer is selected while the first is still being edited. No Post or Cancel is
  // needed in between, and neither buffer takes over the other's values.
  dataSet.SetKeyMode(2, false);
  EXPECT_EQ(text.AsString(), "bis");
  dataSet.CheckBrowseMode();
  EXPECT_EQ(dataSet.State(), platform::dataset::TDataSetState::dsBrowse);
  // The number 3 names no key buffer and is refused.
  EXPECT_THROW(dataSet.SetKeyMode(3, false), platform::dataset::EDatabaseError);
}

TEST_F(DataSetFields, DefinitionsComeFromTheColumns) {
  datasettest::TEditableTable dataSet(u"Werte");
  dataSet.SetDatabaseName("Fields");
  dataSet.Open();
  struct TCase {
    const char* Name;
    TNvxDataType Type;
    // A size of 0 means that the case does not check it, as for the record id.
    int32_t Size;
    bool Required;
    bool ReadOnly;
  };
  // Required follows from the column not being nullable, as with Nr and Pflicht. The size is that
  // of the text a field shows: an identifier takes 38 characters, which are 32 digits, four
  // hyphens and two braces.
  for (const TCase& c : {
           TCase{"Nr", TNvxDataType::dtAutoInc, 0, true, true},
           TCase{"Text", TNvxDataType::dtString, 20, false, false},
           TCase{"Farbe", TNvxDataType::dtEnum, 20, false, false},
           TCase{"Partner", TNvxDataType::dtLink, 255, false, false},
           TCase{"Partners", TNvxDataType::dtRelation, 8192, false, false},
           TCase{"Kennung", TNvxDataType::dtGuid, 38, false, false},
           TCase{"Pflicht", TNvxDataType::dtString, 10, true, false},
       }) {
    SCOPED_TRACE(c.Name);
    TNvxFieldDef& def = dataSet.FieldDefsNvx().Find(c.Name);
    EXPECT_EQ(def.DataTypeNvx(), c.Type);
    if (c.Size > 0) {
      EXPECT_EQ(def.Size(), c.Size);
    }
    EXPECT_EQ(def.Required(), c.Required);
    EXPECT_EQ(dataSet.FieldByName(c.Name).ReadOnly(), c.ReadOnly);
  }
  EXPECT_EQ(dataSet.FieldDefsNvx().Find("Farbe").Specification(), "one,two,three");
  EXPECT_EQ(dataSet.FieldDefsNvx().Find("Partner").Specification(), "Partner");
  // For a time column the third argument of ColumnSpec becomes the precision, 3 for Zeit3.
  EXPECT_EQ(dataSet.FieldDefsNvx().Find("Zeit3").Precision(), 3);
}

} // namespace

} // namespace nvx::dataset

namespace nvx::dataset {
namespace {

// Dates and time stamps nobody set: a new record's, required or not, and a
// stored record's.
class DataSetEmptyDates : public apitest::ApiTest {
protected:
  void SetUp() override {
    const int16_t maker = OpenDirectoryDatabase("dates");
    apitest::TTableDefinition dates;
    dates.Spec.Name = "Termine";
    // Datum and Stempel are required while Frei is nullable, so the tests can compare the two
    // kinds of empty date in one record.
    dates.Columns = {ColumnSpec("Nr", ctRecordId, 1), ColumnSpec("Datum", ctDate), ColumnSpec("Stempel", ctTimeStamp),
                     datasettest::Nullable(ColumnSpec("Frei", ctDate)),
                     datasettest::Nullable(ColumnSpec("Text", ctString, 20))};
    ASSERT_EQ(dates.Create(maker), 0) << LastError(maker);
    // The record is stored with its Text alone, which leaves its required dates at the values the
    // engine starts them with.
    datasettest::FillTextColumn(maker, u"Termine", "Text", {"alt"});
    ASSERT_EQ(NvxDeleteSession(maker), 0);
    database_.SetDatabaseName("Dates");
    database_.SetLocation(dir.File("dates"));
    database_.SetPrivateDir(dir.File("private2"));
    dataSet_.SetDatabaseName("Dates");
    dataSet_.Open();
  }

  // The three date fields are joined into one line, with "null" written out, so that a missing
  // value cannot be confused with an empty text.
  std::string Texts(platform::dataset::TDataSet& DataSet) {
    std::string texts;
    for (const char* name : {"Datum", "Stempel", "Frei"}) {
      const TField& field = DataSet.FieldByName(name);
      texts += std::string(texts.empty() ? "" : " | ") + (field.IsNull() ? "null" : field.AsString());
    }
    return texts;
  }

  TNvxDatabase database_;
  datasettest::TEditableTable dataSet_{u"Termine"};
};

TEST_F(DataSetEmptyDates, ANewRecordsDatesAreEmptyAndARequiredOneMustBeEntered) {
  // Append and Insert both run through the same checks, since each starts a new record and has to
  // empty its dates.
  for (const bool append : {true, false}) {
    SCOPED_TRACE(append ? "append" : "insert");
    if (append) dataSet_.Append();
    else dataSet_.Insert();
    EXPECT_EQ(Texts(dataSet_), "null | null | null");
    EXPECT_EQ(dataSet_.FieldByName("Datum").AsString(), "");
    // The text makes this a record somebody has begun to fill in, so the refusal below concerns
    // the missing dates. Both required dates are empty, and the message names Datum, the first of
    // them.
    dataSet_.FieldByName("Text").SetAsString("neu");
    try {
      dataSet_.Post();
      ADD_FAILURE() << "a required date left empty was posted";
    } catch (const platform::dataset::EDatabaseError& error) {
      EXPECT_EQ(std::string(error.what()), "Feld 'Datum' muss einen Wert haben");
    }
    EXPECT_EQ(dataSet_.State(), platform::dataset::TDataSetState::dsInsert) << "the values entered stay";
    // The refused record is still being inserted, so it has to be dropped before the next pass
    // starts another. The count of 1 after the loop shows that neither pass left a record behind.
    dataSet_.Cancel();
  }
  EXPECT_EQ(dataSet_.RecordCount(), 1);
}

TEST_F(DataSetEmptyDates, DatesTypedIntoANewRecordArePostedAndStoredOnesReadUnchanged) {
  dataSet_.First();
  EXPECT_EQ(Texts(dataSet_), "01.01.0001 | 01.01.0001 00:00:00 | null")
      << "a record the engine stored without setting them keeps its start values";
  dataSet_.Append();
  dataSet_.FieldByName("Datum").SetAsString("15.03.2024");
  dataSet_.FieldByName("Stempel").SetAsString("16.03.2024 12:30:00");
  dataSet_.Post();
  dataSet_.Append();
  // This is the same date that the untouched stored record shows. Typed in by hand it counts as a
  // value and can be posted, so emptiness cannot be decided by comparing with 01.01.0001.
  dataSet_.FieldByName("Datum").SetAsString("01.01.0001");
  // The time is left out on purpose; the stamp is read back with 00:00:00.
  dataSet_.FieldByName("Stempel").SetAsString("01.01.0001");
  dataSet_.FieldByName("Frei").SetAsString("29.02.2000");
  dataSet_.Post();

  datasettest::TEditableTable fresh(u"Termine");
  fresh.SetDatabaseName("Dates");
  fresh.Open();
  std::vector<std::string> rows;
  for (fresh.First(); !fresh.Eof(); fresh.Next()) rows.push_back(Texts(fresh));
  // The first row is the record from SetUp, which must read as it did before the two posts. Frei
  // is null in the first two rows and set in the third alone.
  EXPECT_EQ(rows, (std::vector<std::string>{"01.01.0001 | 01.01.0001 00:00:00 | null",
                                            "15.03.2024 | 16.03.2024 12:30:00 | null",
                                            "01.01.0001 | 01.01.0001 00:00:00 | 29.02.2000"}));
}

} // namespace
} // namespace nvx::dataset
