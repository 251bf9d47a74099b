// Import and export through the engine interface: round trips through every
// format, conditions, the batch modes, progress stops and failures that
// leave files and tables as they were.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "access/accessor/NvxAccessor.h"
#include "access/cursor/NvxCursor.h"
#include "api/cursor/NvxEngCursor.h"
#include "api/external/NvxEngImpExp.h"
#include "api/record/NvxEngRecord.h"
#include "api/table/NvxEngTable.h"
#include "foundation/NvxCrypt.h"
#include "foundation/NvxErrors.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/TableDefinitions.h"
#include "tests/support/FileContent.h"

namespace import_export_test {

namespace {

using apitest::ColumnSpec;
using apitest::TTableDefinition;
using TRows = std::vector<std::vector<std::u16string>>;

// Preis and Aktiv are not nullable here, unlike in the tests of the one-call routines, so an empty
// Preis is stored as zero and exported as 0.00.
TTableDefinition Kunden(const std::string& Name) {
  TTableDefinition table;
  table.Spec.Name = Name;
  table.Columns = {ColumnSpec("Nr", ctRecordId, 1, "Name"), ColumnSpec("Name", ctString, 30),
                   ColumnSpec("Menge", ctLongInt),          ColumnSpec("Preis", ctFloat, 2),
                   ColumnSpec("Am", ctDate),                ColumnSpec("Aktiv", ctBoolean),
                   ColumnSpec("Notiz", ctMemo)};
  // The batch modes match records through this index on Name.
  table.Keys = {TNvxKeySpec{false, "NachName", "Name"}};
  return table;
}

// Rows without their RecordId (column 1), which each table numbers itself.
const TRows kRows = {
    {u"Meier", u"3", u"2,5", u"24.12.2007", u"True", u"erste Zeile\r\nzweite \"Zeile\""},
    {u"Müller; Söhne", u"-7", u"", u"", u"False", u""},
    {u"Schulze", u"12", u"1000,25", u"01.01.2000", u"", u"€ & < >"},
};

// The progress callback's state (the interface takes a plain function).
int32_t gStopAt = -1;
// Only an exact match stops the work, so a test must choose a value that the routine really
// reports. What Done counts depends on the format: records for an export, bytes for a text import.
int16_t StopAt(int32_t Done, int32_t /*Total*/) { return Done == gStopAt ? 1 : 0; }

// Works on cursors, not on table names. A test gets source_, an open cursor on a filled table, and
// stored_, the texts that cursor shows; targets are made with OpenWith and compared through Rows.
class ImportExport : public apitest::ApiTest {
protected:
  void SetUp() override {
    session_ = OpenDirectoryDatabase();
    source_ = OpenWith(Kunden("Kunden"), kRows);
    // Read back from the table because kRows holds the input: "2,5" is shown as "2.50" and an
    // empty Preis as "0.00". Comparing a copy with kRows would therefore fail.
    stored_ = Rows(source_);
    gStopAt = -1;
  }
  // A new table of Definition holding Rows; its cursor.
  int16_t OpenWith(const TTableDefinition& Definition, const TRows& Rows) {
    // EXPECT is used because the function returns the cursor, and googletest's ASSERT macros need
    // a void function.
    EXPECT_EQ(Definition.Create(session_), 0) << LastError(session_);
    // Widens the name char by char, which is right for ASCII names only.
    const std::u16string name(Definition.Spec.Name.begin(), Definition.Spec.Name.end());
    const int16_t table = NvxOpenTable(session_, name.c_str(), u"", 0x0F, 0, 0);
    EXPECT_GT(table, 0) << LastError(session_);
    const int16_t cursor = NvxCursorOpen(table, "test");
    EXPECT_GT(cursor, 0);
    for (const auto& row : Rows) {
      EXPECT_EQ(NvxCursorInsert(cursor), 0);
      TNvxAccessor& accessor = NvxEngCursor(cursor)->Accessor();
      // Values start at column 2, so rows may be given only for a table whose first column is the
      // RecordId. Tables of another shape are opened with an empty list.
      for (size_t i = 0; i < row.size(); ++i)
        EXPECT_TRUE(accessor.SetColumnText(static_cast<int16_t>(i + 2), row[i], row[i].empty()).Ok()) << LastError(session_);
      EXPECT_EQ(NvxCursorPostInsert(cursor), 0) << LastError(session_);
    }
    // The cursor stays open for the test, and its table can be reached with NvxCursorGetTable.
    return cursor;
  }
  // The cursor's rows as display texts, without the RecordId.
  TRows Rows(int16_t Cursor) {
    TRows rows;
    TNvxAccessor& accessor = NvxEngCursor(Cursor)->Accessor();
    // Walks in the cursor's current order, so the rows come sorted by name once an index on Name
    // is set. It also moves the cursor, and a test that needs a position must set it again.
    for (int16_t moved = NvxCursorFirst(Cursor); moved >= 0; moved = NvxCursorMove(Cursor, 1)) {
      std::vector<std::u16string> row;
      // Column 1 is left out because a copy numbers its records itself and the ids need not agree
      // with the source.
      for (int16_t column = 2; column <= NvxCursorGetColumnCount(Cursor); ++column) {
        std::u16string text;
        EXPECT_TRUE(accessor.GetColumnWideText(column, text).Ok());
        row.push_back(text);
      }
      rows.push_back(row);
    }
    return rows;
  }
  // The import and export functions return a general -204 or -205 on failure; this number tells
  // the actual reason.
  int16_t LastErrorNumber() {
    int16_t number = 0;
    char text[256];
    (void)NvxGetLastError(session_, &number, text, sizeof text - 1);
    return number;
  }

  int16_t session_ = 0;
  int16_t source_ = 0;
  TRows stored_; // kRows as the table shows them
};

} // namespace

// A successful export or import returns the number of records, here 3. The targets have the same
// definition as the source, so the rows can be compared directly.
TEST_F(ImportExport, TextDBaseAndNativeRoundTripsKeepEveryValue) {
  struct Format {
    const char* Name;
    std::function<int32_t(const std::string&)> Export;
    std::function<int32_t(int16_t, const std::string&)> Import;
  };
  // The lambdas hide the different parameter lists behind one shape. Both text calls pass 1 for
  // the names line; if they disagreed, the names would be read as a record or a record would be
  // lost as names.
  const Format formats[] = {
      {"text", [&](const std::string& f) { return NvxExportText(source_, f.c_str(), '"', ';', 1, 0, nullptr, 0, "", nullptr); },
       [&](int16_t c, const std::string& f) {
         return NvxImportText(c, f.c_str(), 0, '"', ';', 1, 0, nullptr, 0, "", 0, nullptr, nullptr);
       }},
      {"dbase", [&](const std::string& f) { return NvxExportDBase(source_, f.c_str(), 0, nullptr, 0, "", nullptr); },
       [&](int16_t c, const std::string& f) { return NvxImportDBase(c, f.c_str(), 0, 0, nullptr, 0, "", 0, nullptr, nullptr); }},
      {"native", [&](const std::string& f) { return NvxExportNative(source_, f.c_str(), u"", 0, nullptr, 0, "", nullptr); },
       [&](int16_t c, const std::string& f) {
         return NvxImportNative(c, f.c_str(), u"", 0, nullptr, 0, "", 0, nullptr, nullptr);
       }},
  };
  // The targets share one database directory, so the counter gives them different names: Ziel1,
  // Ziel2 and Ziel3.
  int n = 0;
  for (const auto& format : formats) {
    // A native export is a table of the database: a name, not a path.
    const std::string file = format.Name == std::string("native") ? "Kopie" : dir.File(std::string("export_") + format.Name);
    const int32_t exported = format.Export(file);
    ASSERT_EQ(exported, 3) << format.Name << ": " << LastError(session_);
    const int16_t target = OpenWith(Kunden("Ziel" + std::to_string(++n)), {});
    ASSERT_EQ(format.Import(target, file), 3) << format.Name << ": " << LastError(session_);
    EXPECT_EQ(Rows(target), stored_) << format.Name;
  }
}

// The amounts are 3, -7 and 12, so "Menge > 0" leaves out the second record and the count is 2.
TEST_F(ImportExport, AnXmlExportWritesEveryRecordThatMeetsTheCondition) {
  const std::string file = dir.File("k.xml");
  ASSERT_EQ(NvxExportXml(source_, file.c_str(), nullptr, 0, "Menge > 0", nullptr), 2) << LastError(session_);
  const std::string xml = nvxtest::ReadText(file);
  EXPECT_NE(xml.find("Name=\"Meier\""), std::string::npos);
  EXPECT_EQ(xml.find("Söhne"), std::string::npos);
  // The column values are written as attributes, so the special characters have to be escaped
  // while the euro sign stays as it is.
  EXPECT_NE(xml.find("Notiz=\"€ &amp; &lt; &gt;\""), std::string::npos);
}

TEST_F(ImportExport, AColumnMapChoosesAndOrdersTheExportedColumns) {
  const std::string file = dir.File("map.txt");
  // The index stands for the table's column and the value for its place in the file, with 0
  // leaving the column out. Name gets place 2 and Menge place 1.
  const int16_t map[] = {0, 2, 1, 0, 0, 0, 0}; // Menge first, then Name
  ASSERT_EQ(NvxExportText(source_, file.c_str(), 0, ';', 1, 0, map, 7, "Menge > 5", nullptr), 1);
  EXPECT_EQ(nvxtest::ReadText(file), "Menge;Name\r\n12;Schulze\r\n");
  // Places 3 and 1 are used but not 2. Such a gap is refused instead of being closed up or written
  // as an empty column.
  const int16_t gap[] = {0, 3, 1};
  EXPECT_EQ(NvxExportText(source_, file.c_str(), 0, ';', 1, 0, gap, 3, "", nullptr), -204);
  EXPECT_EQ(LastErrorNumber(), NvxErr::InvalidParameterValue);
}

// A stop and a failure end differently: the stop keeps a complete file and returns the records
// written so far, the failure returns -204 and removes the file. The one-call dBase export, in
// contrast, removes its files on a stop too.
TEST_F(ImportExport, AStoppedExportEndsTheFileWithTheRowsWrittenAndAFailedOneLeavesNone) {
  const std::string file = dir.File("stop.txt");
  gStopAt = 2;
  EXPECT_EQ(NvxExportText(source_, file.c_str(), '"', ';', 0, 0, nullptr, 0, "", StopAt), 2);
  EXPECT_EQ(LastErrorNumber(), NvxErr::OperationAborted);
  // Values are quoted, but empty ones are written with no quotes, as the date between two
  // separators shows. A quote inside a value is doubled, and its line break is kept. Character set
  // 0 writes one byte per umlaut.
  EXPECT_EQ(nvxtest::ReadText(file),
            "\"1\";\"Meier\";\"3\";\"2.50\";\"24.12.2007\";\"True\";\"erste Zeile\r\nzweite \"\"Zeile\"\"\"\r\n"
            "\"2\";\"M\xFCller; S\xF6hne\";\"-7\";\"0.00\";;\"False\";\r\n");

  // Without a quote character the second row's separator cannot be written.
  const std::string refused = dir.File("refused.txt");
  EXPECT_EQ(NvxExportText(source_, refused.c_str(), 0, ';', 0, 0, nullptr, 0, "", nullptr), -204);
  EXPECT_EQ(LastErrorNumber(), NvxErr::ErrorInOutputFormat);
  EXPECT_FALSE(std::filesystem::exists(refused));
  const std::string dbf = dir.File("stop.dbf");
  // Stops after the first record, so the returned count is 1.
  gStopAt = 1;
  EXPECT_EQ(NvxExportDBase(source_, dbf.c_str(), 0, nullptr, 0, "", StopAt), 1);
  EXPECT_TRUE(std::filesystem::exists(dir.File("stop.dbt"))) << "a stopped export is a whole file with its memos";
}

// The expected text comes from a real export of the same records, so the preview is checked
// against the exporter and not against a copy of its format rules.
TEST_F(ImportExport, ATextPreviewIsWhatTheFileBeginsWithAndWritesNoFile) {
  struct Case {
    char Quote;
    uint8_t Names;
    uint8_t CharSet;
    int32_t Rows;
    int32_t Written;
  };
  // The row limits cover fewer records than the table has, more than it has (5 asked for, 3
  // written), one and none. With 0 and a names line, the preview is that line alone.
  const Case cases[] = {{'"', 1, 0, 2, 2}, {'"', 0, 2, 5, 3}, {'\'', 1, 1, 1, 1}, {'"', 1, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Quote << int(c.Names) << int(c.CharSet) << c.Rows);
    // The file of the same records, made by a condition, is the preview's text.
    const std::string file = dir.File("whole.txt");
    // Relies on the record ids running 1, 2, 3 in the order of insertion, so that "Nr <= 2" picks
    // the same records as a limit of two rows.
    const std::string first = "Nr <= " + std::to_string(c.Rows);
    ASSERT_EQ(NvxExportText(source_, file.c_str(), c.Quote, ';', c.Names, c.CharSet, nullptr, 0, first.c_str(), nullptr),
              c.Written);
    const std::string expected = nvxtest::ReadText(file);
    // Removed so that the check at the end of the loop can tell whether the preview wrote a file.
    std::filesystem::remove(file);
    // Starts with other content to show that the preview replaces the string and does not append
    // to it.
    std::string preview = "old text";
    EXPECT_EQ(NvxExportTextPreview(source_, c.Quote, ';', c.Names, c.CharSet, c.Rows, preview), c.Written);
    EXPECT_EQ(preview, expected);
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  // A value the settings cannot write fails as the export does.
  std::string preview;
  // The limit of 3 includes the second record, whose name contains the separator and cannot be
  // written without quotes.
  EXPECT_EQ(NvxExportTextPreview(source_, 0, ';', 0, 0, 3, preview), -204);
  EXPECT_EQ(LastErrorNumber(), NvxErr::ErrorInOutputFormat);
}

// Mode 3 replaces the table's records, so a failure there has to bring back the old ones as well
// as drop the new.
TEST_F(ImportExport, AFailedOrStoppedImportLeavesTheTableAsItWasEvenWhenReplacing) {
  const std::string bad = dir.File("bad.txt");
  // The bad value stands in the second row, so the first one has been read without error and must
  // be undone.
  nvxtest::WriteText(bad, "Neu;1\r\nAuch neu;zwei\r\n"); // "zwei" is no integer
  // Works as for an export, with the table's column as the index: Nr gets nothing, Name the file's
  // first field and Menge the second.
  const int16_t map[] = {0, 1, 2};
  for (const uint8_t mode : {0, 3}) {
    EXPECT_EQ(NvxImportText(source_, bad.c_str(), mode, '"', ';', 0, 0, map, 3, "", 0, nullptr, nullptr), -205)
        << int(mode);
    EXPECT_EQ(Rows(source_), stored_) << "mode " << int(mode) << " kept the table";
  }
  const std::string good = dir.File("good.txt");
  nvxtest::WriteText(good, "Neu;1\r\nAuch neu;2\r\n");
  // A text import reports its progress in bytes. The file has 7 + 12 = 19 bytes, so the stop falls
  // at its end, when both rows have been read.
  gStopAt = static_cast<int32_t>(std::filesystem::file_size(good));
  EXPECT_EQ(NvxImportText(source_, good.c_str(), 3, '"', ';', 0, 0, map, 3, "", 0, StopAt, nullptr), -205);
  EXPECT_EQ(LastErrorNumber(), NvxErr::OperationAborted);
  EXPECT_EQ(Rows(source_), stored_);
  // The same call without the callback succeeds, which shows that the stop alone caused the
  // failure above.
  EXPECT_EQ(NvxImportText(source_, good.c_str(), 3, '"', ';', 0, 0, map, 3, "", 0, nullptr, nullptr), 2);
  EXPECT_EQ(NvxTableGetRecordCount(NvxCursorGetTable(source_)), 2) << "copy replaced the records";
}

TEST_F(ImportExport, BatchModesMatchByTheCursorsIndexAndRefuseAnotherOrder) {
  const std::string file = dir.File("changes.txt");
  // Meier exists in the table and Neumann does not, so one line tests a match and the other a
  // miss.
  nvxtest::WriteText(file, "Meier;30\r\nNeumann;1\r\n");
  const int16_t map[] = {0, 1, 2};
  // Mode 1 has to look up existing records, and a cursor in record-number order offers no index to
  // match the file's names against.
  EXPECT_EQ(NvxImportText(source_, file.c_str(), 1, '"', ';', 0, 0, map, 3, "", 0, nullptr, nullptr), -205)
      << "record-number order";
  EXPECT_EQ(LastErrorNumber(), NvxErr::InvalidTableAccess);
  ASSERT_EQ(NvxCursorSetIndex(source_, "NachName", 0), 0) << LastError(session_);

  struct Case {
    uint8_t Mode;
    int32_t Stored;
    std::vector<std::u16string> NamesAndAmounts; // in name order
  };
  // Mode 1 updates Meier and ignores Neumann, hence 1. Mode 2 updates Meier and adds Neumann,
  // hence 2. Mode 4 deletes Meier and counts that as 1.
  const Case cases[] = {
      {1, 1, {u"Meier", u"30", u"Müller; Söhne", u"-7", u"Schulze", u"12"}},
      {2, 2, {u"Meier", u"30", u"Müller; Söhne", u"-7", u"Neumann", u"1", u"Schulze", u"12"}},
      {4, 1, {u"Müller; Söhne", u"-7", u"Schulze", u"12"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The modes change the table, so a case gets a fresh one with the original three records.
    const int16_t cursor = OpenWith(Kunden("Modus" + std::to_string(++n)), kRows);
    // Must come before the import, which matches by this index; it also makes Rows return the
    // records in name order.
    ASSERT_EQ(NvxCursorSetIndex(cursor, "NachName", 0), 0);
    EXPECT_EQ(NvxImportText(cursor, file.c_str(), c.Mode, '"', ';', 0, 0, map, 3, "", 0, nullptr, nullptr), c.Stored)
        << int(c.Mode) << " " << LastError(session_);
    std::vector<std::u16string> got;
    // Rows drops the RecordId, so index 0 is Name and index 1 is Menge.
    for (const auto& row : Rows(cursor)) got.insert(got.end(), {row[0], row[1]});
    EXPECT_EQ(got, c.NamesAndAmounts) << "mode " << int(c.Mode);
  }
}

TEST_F(ImportExport, DamagedRowsAreCountedAsProblemsAndNotStored) {
  const std::string file = dir.File("damaged.txt");
  // The quote before the 2 is never closed. Such a row is skipped and counted while the import
  // goes on, whereas a readable row with a wrong value makes the whole import fail.
  nvxtest::WriteText(file, "Gut;1\r\nKaputt;\"2\r\n");
  const int16_t target = OpenWith(Kunden("Ziel"), {});
  const int16_t map[] = {0, 1, 2};
  // Starts at -1 so that the test notices if the count is not written.
  int32_t problems = -1;
  EXPECT_EQ(NvxImportText(target, file.c_str(), 0, '"', ';', 0, 0, map, 3, "", 0, nullptr, &problems), 1);
  EXPECT_EQ(problems, 1);
}

TEST_F(ImportExport, BadCursorHandlesAnswerMinus101BeforeAnythingHappens) {
  const std::string file = dir.File("none.txt");
  int32_t problems = 0;
  // Covers zero, a negative handle and one far above the single cursor this test has open. The
  // explicit int16_t keeps the list in the type the functions take.
  for (const int16_t cursor : {int16_t{0}, int16_t{-3}, int16_t{200}}) {
    EXPECT_EQ(NvxExportText(cursor, file.c_str(), '"', ';', 0, 0, nullptr, 0, "", nullptr), -101);
    EXPECT_EQ(NvxExportXml(cursor, file.c_str(), nullptr, 0, "", nullptr), -101);
    EXPECT_EQ(NvxExportDBase(cursor, file.c_str(), 0, nullptr, 0, "", nullptr), -101);
    EXPECT_EQ(NvxExportNative(cursor, file.c_str(), u"", 0, nullptr, 0, "", nullptr), -101);
    EXPECT_EQ(NvxImportText(cursor, file.c_str(), 0, '"', ';', 0, 0, nullptr, 0, "", 0, nullptr, &problems), -101);
    EXPECT_EQ(NvxImportDBase(cursor, file.c_str(), 0, 0, nullptr, 0, "", 0, nullptr, &problems), -101);
    EXPECT_EQ(NvxImportNative(cursor, file.c_str(), u"", 0, nullptr, 0, "", 0, nullptr, &problems), -101);
  }
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ImportExport, AnEncryptedTableIsCopiedWithItsProtectionOrOnlyAsAClearCopyWhenAsked) {
  apitest::TTableDefinition secret = Kunden("Geheim");
  secret.Spec.Encryption = temBlowfish;
  ASSERT_EQ(secret.Create(session_, u"Kennwort1"), 0) << LastError(session_);
  const int16_t table = NvxOpenTable(session_, u"Geheim", u"Kennwort1", 0x0F, 0, 0);
  ASSERT_GT(table, 0) << LastError(session_);
  const int16_t cursor = NvxCursorOpen(table, "geheim");
  // Fills the protected table from Kunden, which is a table of the same database and therefore
  // given by name.
  ASSERT_EQ(NvxImportNative(cursor, "Kunden", u"", 0, nullptr, 0, "", 0, nullptr, nullptr), 3) << LastError(session_);

  // Without a password the copy would be readable by anyone, so it is refused unless the argument
  // after the password is 1. The refusal must come before a table is created.
  EXPECT_EQ(NvxExportNative(cursor, "Offen", u"", 0, nullptr, 0, "", nullptr), -204);
  EXPECT_EQ(LastErrorNumber(), NvxErr::InvalidPassword);
  EXPECT_EQ(NvxTableExists(session_, "Offen"), 0);

  // The copy takes the password given here, which may differ from the one of the source.
  ASSERT_EQ(NvxExportNative(cursor, "Kopie", u"Kennwort2", 0, nullptr, 0, "", nullptr), 3) << LastError(session_);
  EXPECT_LT(NvxOpenTable(session_, u"Kopie", u"", 0x0F, 0, 0), 0) << "the copy needs its password";
  const int16_t target = OpenWith(Kunden("Ziel"), {});
  EXPECT_EQ(NvxImportNative(target, "Kopie", u"Kennwort2", 0, nullptr, 0, "", 0, nullptr, nullptr), 3)
      << LastError(session_);
  // The rows have passed through two protected tables by now and must still equal those of the
  // original.
  EXPECT_EQ(Rows(target), stored_);

  ASSERT_EQ(NvxExportNative(cursor, "Klar", u"", 1, nullptr, 0, "", nullptr), 3) << LastError(session_);
  const int16_t clear = NvxOpenTable(session_, u"Klar", u"", 0x0F, 0, 0);
  EXPECT_GT(clear, 0) << "a clear copy was asked for";
}

TEST_F(ImportExport, KeepIdsImportsRecordIdsAndOtherwiseTheEngineNumbers) {
  const std::string file = dir.File("ids.txt");
  nvxtest::WriteText(file, "7;Sieben\r\n");
  // Nr takes the file's first field here. Whether the id is used depends on the argument after the
  // condition: 0 lets the engine number the record, 1 keeps the 7.
  const int16_t map[] = {1, 2};
  const int16_t numbered = OpenWith(Kunden("Nummeriert"), {});
  EXPECT_EQ(NvxImportText(numbered, file.c_str(), 0, '"', ';', 0, 0, map, 2, "", 0, nullptr, nullptr), 1);
  ASSERT_GE(NvxCursorFirst(numbered), 0);
  EXPECT_EQ(NvxCursorGetRecordId(numbered), 1) << "the id in the file is not written";

  const int16_t kept = OpenWith(Kunden("Behalten"), {});
  EXPECT_EQ(NvxImportText(kept, file.c_str(), 0, '"', ';', 0, 0, map, 2, "", 1, nullptr, nullptr), 1)
      << LastError(session_);
  ASSERT_GE(NvxCursorFirst(kept), 0);
  EXPECT_EQ(NvxCursorGetRecordId(kept), 7);
  // Inserts a record without values to see the next number. If the counter had stayed behind, a
  // later insert could reach an id that is already in use.
  ASSERT_EQ(NvxCursorInsert(kept), 0);
  ASSERT_EQ(NvxCursorPostInsert(kept), 0);
  EXPECT_EQ(NvxCursorGetRecordId(kept), 8) << "the counter moved past the imported id";
}

TEST_F(ImportExport, AnEmptyCursorExportsOnlyTheFilesFrame) {
  const int16_t empty = OpenWith(Kunden("Leer"), {});
  const std::string text = dir.File("leer.txt");
  const std::string xml = dir.File("leer.xml");
  const std::string dbf = dir.File("leer.dbf");
  // The result 0 is a count of records and not an error; errors are negative.
  EXPECT_EQ(NvxExportText(empty, text.c_str(), 0, ';', 1, 0, nullptr, 0, "", nullptr), 0);
  EXPECT_EQ(nvxtest::ReadText(text), "Nr;Name;Menge;Preis;Am;Aktiv;Notiz\r\n");
  EXPECT_EQ(NvxExportXml(empty, xml.c_str(), nullptr, 0, "", nullptr), 0);
  EXPECT_NE(nvxtest::ReadText(xml).find("  <ROWDATA>\r\n  </ROWDATA>\r\n"), std::string::npos);
  EXPECT_EQ(NvxExportDBase(empty, dbf.c_str(), 0, nullptr, 0, "", nullptr), 0);
  // 32 bytes of header, seven descriptors of 32 bytes, one byte that ends the header and one end
  // mark make 258.
  EXPECT_EQ(std::filesystem::file_size(dbf), 32u * 7 + 33 + 1) << "header, descriptors and the end mark";
}

// The rows differ from a valid one in a single value, and the import must name that value's column
// instead of cutting or rounding it.
TEST_F(ImportExport, AnImportRefusesAValueItWouldChangeAndSaysWhereItStood) {
  apitest::TTableDefinition werte;
  werte.Spec.Name = "Werte";
  // There is no RecordId, so the map starts with 1 for the first column. Name holds 5 characters:
  // "Gut" with its line break just fits, "Zulang" with 6 does not.
  werte.Columns = {ColumnSpec("Name", ctString, 5), ColumnSpec("Ja", ctBoolean), ColumnSpec("Zahl", ctLongInt),
                   ColumnSpec("Am", ctDate)};
  const int16_t target = OpenWith(werte, {});
  const int16_t map[] = {1, 2, 3, 4};
  struct Case {
    const char* Line;
    int16_t Error;
    const char* Message; // the engine's text
    const char* Where;   // in the error's source
  };
  // The string literals are split after \xDF and \xFC where the next letter is a hex digit, since
  // the compiler would otherwise read it as part of the escape.
  const Case cases[] = {
      {"Zulang;Ja;1;01.01.2000", NvxErr::ValueOutsideAdmittedRange, "Der Wert ist au\xDF" "erhalb des zugelassenen Bereichs",
       "Feld: Zulang, Zeile 3, Spalte Name"},
      {"Kurz;vielleicht;1;01.01.2000", NvxErr::TypeMismatch, "Typen stimmen nicht \xFC" "berein: vielleicht -> Boolean",
       "Zeile 3, Spalte Ja"},
      {"Kurz;Ja;1,5;01.01.2000", NvxErr::TypeMismatch, "Typen stimmen nicht \xFC" "berein: 1,5 -> Integer",
       "Zeile 3, Spalte Zahl"},
      {"Kurz;Ja;1;31.02.2000", NvxErr::InvalidDate, "\"31.02.2000\" ist kein g\xFCltiges Datum", "Zeile 3, Spalte Am"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    const std::string file = dir.File("werte.txt");
    // A quoted value over two lines first: the row's place is its line.
    nvxtest::WriteText(file, std::string("\"Gut\r\n\";Ja;1;01.01.2000\r\n") + c.Line + "\r\n");
    int32_t problems = 0;
    // The good row before the bad one must be undone too. That is also why the same target can
    // serve the next case.
    EXPECT_EQ(NvxImportText(target, file.c_str(), 0, '"', ';', 0, 0, map, 4, "", 0, nullptr, &problems), -205);
    EXPECT_EQ(problems, 1);
    int16_t number = 0;
    char text[256] = {};
    (void)NvxGetLastError(session_, &number, text, sizeof text - 1);
    EXPECT_EQ(number, c.Error);
    EXPECT_STREQ(text, c.Message);
    // The place of the error is kept apart from its message and comes as UTF-16, so it is
    // converted before the search.
    char16_t source[256] = {};
    (void)NvxGetErrorSource(session_, source, 255);
    EXPECT_NE(NvxWideToAnsi(source).find(c.Where), std::string::npos) << NvxWideToAnsi(source);
    EXPECT_EQ(NvxTableGetRecordCount(NvxCursorGetTable(target)), 0) << "nothing of the import stays";
  }
}

// Different spellings of the same moment must end in one display form, which is why the two
// records agree in their dates.
TEST_F(ImportExport, AnImportReadsItsDateAndTimeFormsAndSkipsAByteOrderMark) {
  apitest::TTableDefinition zeiten;
  zeiten.Spec.Name = "Zeiten";
  // Name is a wide string because the second record's name has letters outside code page 1252.
  zeiten.Columns = {ColumnSpec("Nr", ctRecordId, 1, "Name"), ColumnSpec("Name", ctWideString, 20),
                    ColumnSpec("Am", ctDate), ColumnSpec("Um", ctTime, 4), ColumnSpec("Stempel", ctTimeStamp)};
  const int16_t target = OpenWith(zeiten, {});
  const std::string file = dir.File("zeiten.txt");
  // UTF-8 with its mark and a names line; an XML data packet's time forms.
  nvxtest::WriteText(file, "\xEF\xBB\xBFName;Am;Um;Stempel\r\n"
                           "Bom2;01/02/2000;00:00:00.5;20071224T13:30:15250\r\n"
                           "\xC5\x81\xC3\xB3" "d\xC5\xBA;2000-02-01;13:30:15250;2007-12-24 13:30\r\n");
  const int16_t map[] = {0, 1, 2, 3, 4};
  // Character set 0 is passed, the one that writes single-byte umlauts in an export, so it is the
  // byte order mark that makes the import read UTF-8. The mark must not stick to the first column
  // name either.
  ASSERT_EQ(NvxImportText(target, file.c_str(), 0, '"', ';', 1, 0, map, 5, "", 0, nullptr, nullptr), 2)
      << LastError(session_);
  // 01/02/2000 is read day first, as the first of February. In 13:30:15250 the last part is
  // milliseconds: 15250 gives 15.250 seconds. A time without seconds gets zeros.
  EXPECT_EQ(Rows(target), (TRows{{u"Bom2", u"01.02.2000", u"00:00:00.500", u"24.12.2007_13:30:15.250"},
                                 {u"\u0141\u00F3d\u017A", u"01.02.2000", u"13:30:15.250", u"24.12.2007_13:30:00.000"}}));
}

TEST_F(ImportExport, AMissingMemoFileIsNamed) {
  const std::string dbf = dir.File("kunden.dbf");
  ASSERT_EQ(NvxExportDBase(source_, dbf.c_str(), 0, nullptr, 0, "", nullptr), 3);
  // The .dbf stays intact, so the import can fail only for want of the memo file, and the message
  // must name that file and not the .dbf.
  std::filesystem::remove(dir.File("kunden.dbt"));
  const int16_t target = OpenWith(Kunden("Ziel"), {});
  EXPECT_EQ(NvxImportDBase(target, dbf.c_str(), 0, 0, nullptr, 0, "", 0, nullptr, nullptr), -205);
  int16_t number = 0;
  // Larger than the buffers elsewhere because the message may contain a full path.
  char text[512] = {};
  (void)NvxGetLastError(session_, &number, text, sizeof text - 1);
  EXPECT_EQ(number, NvxErr::CannotOpenMemoFile);
  EXPECT_NE(std::string(text).find("kunden.dbt"), std::string::npos) << text;
}

} // namespace import_export_test
