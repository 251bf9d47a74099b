// The one-call dBase routines: a table exported and imported back, the
// import's type map over a hand-made file, and every failure leaving no half
// file or table.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "access/accessor/NvxAccessor.h"
#include "access/cursor/NvxCursor.h"
#include "api/cursor/NvxEngCursor.h"
#include "api/external/NvxDBaseExportTable.h"
#include "api/external/NvxDBaseHeader.h"
#include "api/external/NvxDBaseImportTable.h"
#include "api/record/NvxEngRecord.h"
#include "api/table/NvxEngTable.h"
#include "foundation/NvxCrypt.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxDataFile.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/TableDefinitions.h"
#include "tests/api/external/ExternalTestSupport.h"
#include "tests/support/FileContent.h"

namespace nvx::external {

namespace {

using apitest::ColumnSpec;

using externaltest::TRows;

// Works on a copy of the column record and ORs the flag in, so the attributes ColumnSpec set
// survive and the call can wrap an entry right inside a column list.
TNvxColumnInfoRec Nullable(TNvxColumnInfoRec Column) {
  Column.Attributes |= kNvxColNullable;
  return Column;
}

// Preis and Aktiv are nullable so that an empty text stays empty in the table and comes out of an
// export as a blank field. Without the flag the engine would have to store some value; the tests
// further on expect "" for both in the second row. Nr comes first, which is why row data starts at
// column 2.
apitest::TTableDefinition Kunden(const std::string& Name, int16_t Level = 5) {
  apitest::TTableDefinition table;
  table.Spec.Name = Name;
  table.Spec.Level = Level;
  table.Columns = {ColumnSpec("Nr", ctRecordId, 1, "Name"),    ColumnSpec("Name", ctString, 30),
                   ColumnSpec("Menge", ctLongInt),              Nullable(ColumnSpec("Preis", ctFloat, 2)),
                   ColumnSpec("Am", ctDate),                    Nullable(ColumnSpec("Aktiv", ctBoolean)),
                   ColumnSpec("Notiz", ctMemo)};
  return table;
}

// UTF-8 values from column 2 on (the RecordId numbers itself).
const TRows kRows = {
    {"Meier", "3", "2,5", "24.12.2007", "True", "erste Zeile\r\nzweite Zeile"},
    {"Müller & Söhne", "-7", "", "", "", ""},
    {"Schulze", "12", "1000,25", "01.01.2000", "False", std::string(600, 'x')},
};

// The progress callback's state (the routines take a plain function).
int32_t gStopAt = -1;
// Stops on an exact match, not on a threshold: nothing is stopped unless the routine reports a
// Done equal to gStopAt. The value -1 keeps the callback inert, since counts of finished work do
// not go below zero.
int16_t StopAt(int32_t Done, int32_t /*Total*/) { return Done == gStopAt ? 1 : 0; }

// Gives a test an open directory database with one filled table, Kunden. The routines under test
// take the session and a table name instead of a cursor, so Fill and Read open the table, do their
// work and close their handles again before the test goes on.
class DBaseTableRoutines : public apitest::ApiTest {
protected:
  void SetUp() override {
    session_ = OpenDirectoryDatabase();
    ASSERT_EQ(Kunden("Kunden").Create(session_), 0) << LastError(session_);
    Fill("Kunden", kRows);
    // The variable is global and outlives a test, so a stop value left by an earlier test in the
    // same process would otherwise still be set here.
    gStopAt = -1;
  }
  // Returns void because the ASSERT macros of googletest can be used only in such functions. A row
  // may be shorter than the table: {"Verborgen"} sets Name and leaves the later columns as the
  // insert made them.
  void Fill(const std::string& Table, const TRows& Rows, const char16_t* Password = u"") {
    const int16_t table = NvxOpenTable(session_, NvxUtf8ToUtf16(Table).c_str(), Password, 0x0F, 0, 0);
    ASSERT_GT(table, 0) << LastError(session_);
    const int16_t cursor = NvxCursorOpen(table, "fill");
    for (const auto& row : Rows) {
      ASSERT_EQ(NvxCursorInsert(cursor), 0);
      TNvxAccessor& accessor = NvxEngCursor(cursor)->Accessor();
      // Value 0 goes to column 2 and value 5 to column 7, past the RecordId. An empty text is
      // handed over with the null flag set.
      for (size_t i = 0; i < row.size(); ++i)
        ASSERT_TRUE(accessor.SetColumnText(static_cast<int16_t>(i + 2), NvxUtf8ToUtf16(row[i]), row[i].empty()).Ok())
            << LastError(session_);
      ASSERT_EQ(NvxCursorPostInsert(cursor), 0) << LastError(session_);
    }
    (void)NvxCursorClose(cursor);
    (void)NvxCloseTable(table);
  }
  // "name:type:size" per column, then the rows' display texts (UTF-8).
  TRows Read(const std::string& Table) {
    // Read returns a value, so it reports with EXPECT and carries on where Fill would return
    // early.
    const int16_t table = NvxOpenTable(session_, NvxUtf8ToUtf16(Table).c_str(), u"", 0, 0, 0);
    EXPECT_GT(table, 0) << LastError(session_);
    const int16_t cursor = NvxCursorOpen(table, "read");
    TNvxCursor& open = *NvxEngCursor(cursor);
    // Row 0 is reserved for the column descriptions, so records start at index 1 and the result is
    // one longer than the record count.
    TRows rows(1);
    for (int16_t column = 1; column <= open.ColumnCount(); ++column) {
      TNvxColumnInfoRec info;
      (void)open.GetColumnInfo(column, info);
      // The type is written as its number: a float with two decimals reads "PREIS:3:2", a string
      // of 30 "NAME:1:30".
      rows[0].push_back(info.Name + ":" + std::to_string(info.Type) + ":" + std::to_string(info.Size));
    }
    // One variable takes the answers of First and Move, and a negative one ends the loop. If First
    // already answers negative, the result is row 0 alone.
    for (int16_t moved = NvxCursorFirst(cursor); moved >= 0; moved = NvxCursorMove(cursor, 1)) {
      std::vector<std::string> row;
      for (int16_t column = 1; column <= open.ColumnCount(); ++column) {
        std::u16string text;
        EXPECT_TRUE(open.Accessor().GetColumnWideText(column, text).Ok());
        row.push_back(NvxUtf16ToUtf8(text));
      }
      rows.push_back(row);
    }
    (void)NvxCursorClose(cursor);
    (void)NvxCloseTable(table);
    return rows;
  }
  // The routines return an error number and also record it in the session; this fetches the
  // recorded one so the two can be compared. The text is dropped, and one byte of the buffer is
  // held back for a terminator.
  int16_t LastErrorNumber() {
    int16_t number = 0;
    char text[256];
    (void)NvxGetLastError(session_, &number, text, sizeof text - 1);
    return number;
  }

  // Stays 0 until SetUp opens the database; Fill, Read and LastErrorNumber all depend on it.
  int16_t session_ = 0;
};

// A .dbf made byte by byte: the fields and the records (deletion flag
// included) as given.
void WriteDbf(const std::string& Path, std::vector<TNvxDBaseField> Fields, const std::vector<std::string>& Records) {
  TNvxDBaseHeader header;
  header.Fields = std::move(Fields);
  // Deleted records count too: the hand-made file below has three records, one of them flagged
  // "*", and its header says 3.
  header.RecordCount = static_cast<uint32_t>(Records.size());
  // Fields and record count must be complete by now, because the header bytes are produced from
  // them next.
  header.Layout();
  std::string bytes = header.Encode();
  // Nothing pads or checks a record here. The caller has to supply the exact width, which is one
  // flag byte plus the sum of the field lengths, or the records after it shift.
  for (const auto& record : Records) bytes += record;
  bytes += kNvxDBaseEndOfFile;
  nvxtest::WriteAllBytes(Path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Decimals matter to the import's choice of type: 'F' of length 8 with 2 decimals becomes a float
// column of size 2, while 'N' of length 2 without decimals becomes a byte column.
TNvxDBaseField Field(const char* Name, char Type, uint8_t Length, uint8_t Decimals = 0) {
  return TNvxDBaseField{Name, Type, Length, Decimals, 0};
}

} // namespace

// Checks the exported file twice, with an independent reader and with the engine's own import, so
// an error made alike in writing and reading does not cancel out.
TEST_F(DBaseTableRoutines, AnExportReadsInDbfreadAndImportsBackToTheSameValues) {
  const std::string dbf = dir.File("kunden.dbf");
  ASSERT_EQ(NvxDBaseExportTable(session_, "Kunden", dbf.c_str(), 0, nullptr, 0), 0) << LastError(session_);
  if (const auto output = externaltest::RunOracle("dbf_oracle.py", "read " + dbf)) {
    // The first row holds four entries per field: name, letter, length and decimals. Preis was
    // entered as "2,5" and is written with a point and two decimals, 2.50.
    EXPECT_EQ(externaltest::ParseHexRows(*output),
              (TRows{{"NR", "N", "10", "0", "NAME", "C", "30", "0", "MENGE", "N", "11", "0", "PREIS", "N", "15", "2",
                      "AM", "D", "8", "0", "AKTIV", "L", "1", "0", "NOTIZ", "M", "10", "0"},
                     {"False", "1", "Meier", "3", "2.50", "2007-12-24", "True", "erste Zeile\r\nzweite Zeile"},
                     {"False", "2", "Müller & Söhne", "-7", "", "", "", ""},
                     {"False", "3", "Schulze", "12", "1000.25", "2000-01-01", "False", std::string(600, 'x')}}))
        << "NULL values are blank fields, never 0 or T";
  } else {
    ADD_FAILURE() << "python3-dbfread is missing (tools/setup installs it)";
  }

  ASSERT_EQ(NvxDBaseImportTable(session_, dbf.c_str(), "Kopie", 5, nullptr), 0) << LastError(session_);
  // Values survive the trip but column types need not: Nr and Menge were written as N 10 and N 11
  // and come back as type 3, a float without decimals. Names come back in capitals.
  EXPECT_EQ(Read("Kopie"),
            (TRows{{"NR:3:0", "NAME:1:30", "MENGE:3:0", "PREIS:3:2", "AM:6:0", "AKTIV:5:0", "NOTIZ:7:0"},
                   {"1", "Meier", "3", "2.50", "24.12.2007", "True", "erste Zeile\r\nzweite Zeile"},
                   {"2", "Müller & Söhne", "-7", "", "", "", ""},
                   {"3", "Schulze", "12", "1000.25", "01.01.2000", "False", std::string(600, 'x')}}));

  // The column limit is 2 and the path is the one used before, so the export must also replace an
  // existing file; the old one would bring back seven columns.
  ASSERT_EQ(NvxDBaseExportTable(session_, "Kunden", dbf.c_str(), 2, nullptr, 0), 0) << LastError(session_);
  ASSERT_EQ(NvxDBaseImportTable(session_, dbf.c_str(), "Zwei", 5, nullptr), 0) << LastError(session_);
  EXPECT_EQ(Read("Zwei")[0], (std::vector<std::string>{"NR:3:0", "NAME:1:30"})) << "the first two columns";
}

TEST_F(DBaseTableRoutines, AnImportMapsEachFieldByItsDescriptorAndSkipsDeletedRecords) {
  // The field lengths add up to 48, so a record is 49 bytes with its flag. The third record leaves
  // its numbers and date blank and has "?" as its logical value.
  const std::string dbf = dir.File("hand.dbf");
  // NIX is numeric of length 0: it holds nothing and the fields after it
  // stay in place.
  WriteDbf(dbf,
           {Field("KZ", 'C', 1), Field("NAME", 'C', 6), Field("B", 'N', 2), Field("S", 'N', 4), Field("NIX", 'N', 0),
            Field("I", 'N', 8), Field("G", 'N', 10), Field("F", 'F', 8, 2), Field("D", 'D', 8), Field("L", 'L', 1)},
           {std::string(" ") + "A" + "Anna  " + "12" + "  -3" + "     100" + "    123456" + "    1.50" + "20240229" + "T",
            std::string("*") + "B" + "Bert  " + " 1" + "   1" + "       1" + "         1" + "    1.00" + "20000101" + "F",
            std::string(" ") + "C" + "Carl  " + "  " + " 1.6" + std::string(8, ' ') + std::string(10, ' ') +
                std::string(8, ' ') + std::string(8, ' ') + "?"});
  // The target is named with an extension but opened below as plain "Hand", so the extension must
  // not become part of the table's name.
  ASSERT_EQ(NvxDBaseImportTable(session_, dbf.c_str(), "Hand.dbf", 5, nullptr), 0) << LastError(session_);
  // Numeric fields without decimals are typed by length: 2 gives type 4, 4 gives 2, 8 gives 16 and
  // 10 gives 3. Blanks and "?" arrive as empty values, not as 0 or False.
  EXPECT_EQ(Read("Hand"), (TRows{{"KZ:1:1", "NAME:1:6", "B:4:0", "S:2:0", "I:16:0", "G:3:0", "F:3:2", "D:6:0", "L:5:0"},
                                 {"A", "Anna", "12", "-3", "100", "123456", "1.50", "29.02.2024", "True"},
                                 {"C", "Carl", "", "2", "", "", "", "", ""}}))
      << "the deleted record is skipped; 1.6 is rounded for the small integer";
  ASSERT_EQ(NvxDBaseImportTable(session_, dbf.c_str(), "Alt", 1, nullptr), 0) << LastError(session_);
  EXPECT_EQ(Read("Alt")[0][4], "I:3:0") << "level 1 has no integer column: 8 digits become a float";
}

TEST_F(DBaseTableRoutines, EveryFailureAnswersItsErrorAndLeavesNoHalfFileOrTable) {
  const std::string dbf = dir.File("gut.dbf");
  ASSERT_EQ(NvxDBaseExportTable(session_, "Kunden", dbf.c_str(), 0, nullptr, 0), 0) << LastError(session_);
  const auto bytes = nvxtest::ReadAllBytes(dbf);
  // Makes a changed copy from the bytes in memory, leaving the good file as it is. The memo file
  // is copied along, so that the import fails on the change and not on an absent .dbt.
  const auto variant = [&](const std::string& Name, const std::function<void(std::vector<uint8_t>&)>& Change) {
    auto copy = bytes;
    Change(copy);
    nvxtest::WriteAllBytes(dir.File(Name + ".dbf"), copy);
    std::filesystem::copy_file(dir.File("gut.dbt"), dir.File(Name + ".dbt"));
    return dir.File(Name + ".dbf");
  };
  const std::string v30 = variant("v30", [](auto& b) { b[0] = 0x30; });
  // Removes the end mark and 29 bytes of the last 86-byte record, while the header still claims
  // three records.
  const std::string cut = variant("cut", [](auto& b) { b.erase(b.end() - 30, b.end()); });
  const std::string stopped = dir.File("stopped.dbf");

  struct Case {
    const char* What;
    std::function<int32_t()> Call;
    int32_t Result;
    const char* TableLeftOut; // a table the call must not leave
  };
  // The calls are stored as lambdas and run in the loop below, so a stop case sets gStopAt after
  // the loop has reset it. The case importing into Kunden names no table to check, since that
  // table has to stay.
  const Case cases[] = {
      {"import into an existing name", [&] { return NvxDBaseImportTable(session_, dbf.c_str(), "Kunden", 5, nullptr); },
       NvxErr::TableFileExists, nullptr},
      {"import of a missing file",
       [&] { return NvxDBaseImportTable(session_, dir.File("fehlt.dbf").c_str(), "A", 5, nullptr); },
       NvxErr::CannotOpenFile, "A"},
      {"import of version 0x30", [&] { return NvxDBaseImportTable(session_, v30.c_str(), "B", 5, nullptr); },
       NvxErr::UnknownDbaseVersion, "B"},
      {"import of a cut file", [&] { return NvxDBaseImportTable(session_, cut.c_str(), "C", 5, nullptr); },
       NvxErr::ErrorReadingFile, "C"},
      {"import stopped", [&] { gStopAt = 2; return NvxDBaseImportTable(session_, dbf.c_str(), "D", 5, StopAt); },
       NvxErr::OperationAborted, "D"},
      {"export of a missing table",
       [&] { return NvxDBaseExportTable(session_, "Fehlt", dir.File("fehlt.dbf").c_str(), 0, nullptr, 0); },
       NvxErr::CannotOpenFile, nullptr},
      {"export into a missing folder",
       [&] { return NvxDBaseExportTable(session_, "Kunden", dir.File("nix/k.dbf").c_str(), 0, nullptr, 0); },
       NvxErr::ErrorWritingFile, nullptr},
      {"export stopped", [&] { gStopAt = 2; return NvxDBaseExportTable(session_, "Kunden", stopped.c_str(), 0, StopAt, 0); },
       NvxErr::OperationAborted, nullptr},
  };
  for (const auto& c : cases) {
    gStopAt = -1;
    EXPECT_EQ(c.Call(), c.Result) << c.What;
    EXPECT_EQ(LastErrorNumber(), c.Result) << c.What;
    if (c.TableLeftOut != nullptr) {
      EXPECT_EQ(NvxTableExists(session_, c.TableLeftOut), 0) << c.What;
    }
  }
  EXPECT_EQ(Read("Kunden").size(), kRows.size() + 1) << "the existing table is untouched";
  EXPECT_FALSE(std::filesystem::exists(stopped));
  EXPECT_FALSE(std::filesystem::exists(dir.File("stopped.dbt"))) << "a stop leaves no memo file either";
  // The export must not create the folder that its path lacks.
  EXPECT_FALSE(std::filesystem::exists(dir.File("nix")));
  // An unusable session handle is answered with -105 instead of an NvxErr number.
  EXPECT_EQ(NvxDBaseExportTable(0, "Kunden", dbf.c_str(), 0, nullptr, 0), -105);
  EXPECT_EQ(NvxDBaseImportTable(999, dbf.c_str(), "E", 5, nullptr), -105);
}

TEST_F(DBaseTableRoutines, ProtectionAndCodePageFollowTheSourceTable) {
  apitest::TTableDefinition secret = Kunden("Geheim");
  secret.Spec.Encryption = temBlowfish;
  ASSERT_EQ(secret.Create(session_, u"Kennwort1"), 0) << LastError(session_);
  Fill("Geheim", {{"Verborgen"}}, u"Kennwort1");
  // The export has no password parameter, so the table is held open with its password while the
  // export runs. That alone is not enough: with a last argument of 0 the export is refused, with 1
  // it writes a readable copy.
  const int16_t open = NvxOpenTable(session_, u"Geheim", u"Kennwort1", 0, 0, 0);
  ASSERT_GT(open, 0) << LastError(session_);
  const std::string secretDbf = dir.File("geheim.dbf");
  EXPECT_EQ(NvxDBaseExportTable(session_, "Geheim", secretDbf.c_str(), 0, nullptr, 0), NvxErr::InvalidPassword);
  EXPECT_FALSE(std::filesystem::exists(secretDbf)) << "no clear copy unless asked for";
  EXPECT_EQ(NvxDBaseExportTable(session_, "Geheim", secretDbf.c_str(), 0, nullptr, 1), 0) << LastError(session_);
  EXPECT_NE(nvxtest::ReadText(secretDbf).find("Verborgen"), std::string::npos);

  // A level-1 table keeps OEM text: "ü" is byte 0x81 of code page 850.
  apitest::TTableDefinition old;
  old.Spec.Name = "Alt";
  old.Spec.Level = 1;
  // Name is column 1 here because the table has no RecordId. Fill starts at column 2, so the row
  // is inserted by hand.
  old.Columns = {ColumnSpec("Name", ctString, 20)};
  ASSERT_EQ(old.Create(session_), 0) << LastError(session_);
  const int16_t table = NvxOpenTable(session_, u"Alt", u"", 0x0F, 0, 0);
  const int16_t cursor = NvxCursorOpen(table, "alt");
  ASSERT_EQ(NvxCursorInsert(cursor), 0);
  ASSERT_TRUE(NvxEngCursor(cursor)->Accessor().SetColumnText(1, u"Müller", false).Ok());
  ASSERT_EQ(NvxCursorPostInsert(cursor), 0) << LastError(session_);
  const std::string oldDbf = dir.File("alt.dbf");
  ASSERT_EQ(NvxDBaseExportTable(session_, "Alt", oldDbf.c_str(), 0, nullptr, 0), 0) << LastError(session_);
  // Searches the raw bytes of the file, so text converted to another code page would not be found.
  EXPECT_NE(nvxtest::ReadText(oldDbf).find("M\x81ller"), std::string::npos);
}

} // namespace nvx::external
