// dBase: the type map and value rules, files read back by python3-dbfread,
// files written by python3-dbf imported exactly, and damaged files refused.

#include <gtest/gtest.h>

#include <filesystem>

#include "api/external/NvxDBaseTable.h"
#include "api/external/NvxDBaseValues.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "tests/api/external/ExternalTestSupport.h"
#include "tests/support/TempDir.h"

namespace nvx::external {

using externaltest::TRows;

namespace {

using externaltest::TColumn;

// Gives a test its own temporary directory. Write, Read and OpenError use a separate table object
// per call, so what is read back comes from the files and not from state kept by the writer.
class DBase : public ::testing::Test {
protected:
  // Writes the rows (UTF-8 values; a shorter row leaves its last columns unset).
  void Write(const std::string& Path, const std::vector<TColumn>& Columns, const TRows& Rows) {
    TDBaseTable table;
    externaltest::WriteRows(table, Path, Columns, Rows);
  }
  // The column names and types, then every row (UTF-8).
  TRows Read(const std::string& Path) {
    TDBaseTable table;
    table.SetFileName(Path);
    table.Open();
    // Row 0 takes "name:type" per column, so an empty file still yields one row.
    TRows rows(1);
    for (int32_t i = 0; i < table.GetColumnCount(); ++i)
      rows[0].push_back(table.GetColumnName(i) + ":" + std::to_string(table.GetColumnType(i)));
    // Columns count from 0 in this class, unlike the engine's cursors, which count from 1.
    for (table.First(); !table.IsEof(); table.Next()) {
      std::vector<std::string> row;
      for (int32_t i = 0; i < table.GetColumnCount(); ++i) row.push_back(NvxUtf16ToUtf8(table.GetField(i)));
      rows.push_back(row);
    }
    table.Close();
    return rows;
  }
  // Answers 0 when the whole file could be read. It goes through the fields of the records after
  // Open because some damage, such as a bad memo block, may show only when a value is fetched.
  // Exceptions other than ETable pass through and fail the test.
  static int32_t OpenError(const std::string& Path) {
    TDBaseTable table;
    table.SetFileName(Path);
    try {
      table.Open();
      for (table.First(); !table.IsEof(); table.Next())
        for (int32_t i = 0; i < table.GetColumnCount(); ++i) (void)table.GetField(i);
    } catch (const ETable& e) {
      return e.Code();
    }
    return 0;
  }

  nvxtest::TempDir dir;
};

// A float's size packs two numbers: 6 * 16 + 2 means two decimals, the remainder of a division by
// 16, and a 6 that leads to a field length of 8. Tests below rely on this order of columns.
const std::vector<TColumn> kColumns = {
    {"Name", kExtString, 20},   {"Preis", kExtFloat, 6 * 16 + 2}, {"Anzahl", kExtInteger, 4},
    {"Geboren", kExtDate, 4},   {"Aktiv", kExtBoolean, 1},        {"Notiz", kExtMemo, 0},
};

} // namespace

TEST(DBaseValues, EngineColumnsMapToFieldsByTheTypeTable) {
  struct Case {
    int16_t Type;
    int32_t Size;
    char Letter;
    int Length;
    int Decimals;
  };
  // Lengths are capped: a string of 1000 becomes 254. The float sizes give 8 + 2 = 10 with three
  // decimals, while 20 + 2 would be 22 and is held to 15.
  const Case cases[] = {
      {kExtChar, 1, 'C', 1, 0},      {kExtString, 30, 'C', 30, 0},    {kExtString, 1000, 'C', 254, 0},
      {kExtSmallInt, 2, 'N', 6, 0},  {kExtFloat, 8 * 16 + 3, 'N', 10, 3}, {kExtFloat, 20 * 16 + 2, 'N', 15, 2},
      {kExtByte, 1, 'N', 3, 0},      {kExtBoolean, 1, 'L', 1, 0},     {kExtDate, 4, 'D', 8, 0},
      {kExtDateTime, 8, 'D', 8, 0},  {kExtMemo, 0, 'M', 10, 0},       {kExtWideMemo, 0, 'M', 10, 0},
      {kExtEnum, 2, 'C', 40, 0},     {kExtRecordId, 4, 'N', 10, 0},   {kExtLink, 4, 'N', 10, 0},
      {kExtBlob, 0, 'C', 9, 0},      {kExtRelation, 0, 'C', 255, 0},  {kExtTime, 4, 'C', 5, 0},
      {kExtInteger, 4, 'N', 11, 0},  {kExtLargeInt, 8, 'N', 20, 0},   {kExtGuid, 16, 'C', 38, 0},
  };
  for (const auto& c : cases) {
    const TNvxDBaseField field = NvxDBaseFieldFor(c.Type, c.Size);
    EXPECT_EQ(field.Type, c.Letter) << c.Type;
    EXPECT_EQ(field.Length, c.Length) << c.Type;
    EXPECT_EQ(field.Decimals, c.Decimals) << c.Type;
  }
}

// This is not the inverse of the map above. An integer is written as N 11 and read back as a
// float, whereas an N of length 8 becomes an integer. An 'F' is a float even without decimals.
TEST(DBaseValues, FieldsMapToEngineColumnsByLetterLengthAndDecimals) {
  struct Case {
    char Letter;
    uint8_t Length;
    uint8_t Decimals;
    int16_t Type;
  };
  const Case cases[] = {
      {'C', 1, 0, kExtChar}, {'C', 2, 0, kExtString},   {'D', 8, 0, kExtDate},     {'N', 10, 2, kExtFloat},
      {'F', 9, 0, kExtFloat}, {'N', 2, 0, kExtByte},    {'N', 4, 0, kExtSmallInt}, {'N', 8, 0, kExtInteger},
      {'N', 0, 0, kExtInteger}, {'L', 1, 0, kExtBoolean}, {'M', 10, 0, kExtMemo},
  };
  for (const auto& c : cases) {
    TNvxDBaseField field;
    field.Type = c.Letter;
    field.Length = c.Length;
    field.Decimals = c.Decimals;
    // The length is a uint8_t and would be printed as a character without the cast.
    EXPECT_EQ(NvxDBaseColumnType(field), c.Type) << c.Letter << int(c.Length);
  }
}

// Text is padded on the right and numbers on the left, and a decimal comma becomes a point. Text
// too long for its field is cut, unlike the numbers in the next test.
TEST(DBaseValues, ValuesEncodeToTheFieldsWidth) {
  struct Case {
    char Letter;
    uint8_t Length;
    uint8_t Decimals;
    std::string Text;
    std::string Bytes;
  };
  // -2.675 must give -2.68 although the nearest double lies slightly closer to zero, so rounding
  // has to follow the decimal digits. -0.001 rounds to zero and loses its sign, and 99.5 grows by
  // a digit to 100.
  const Case cases[] = {
      {'C', 5, 0, "ab", "ab   "},          {'C', 3, 0, "abcdef", "abc"},
      {'N', 8, 2, "3,5", "    3.50"},      {'N', 8, 2, "-2.675", "   -2.68"},
      {'N', 6, 0, "99.5", "   100"},       {'N', 5, 0, "", "     "},
      {'N', 6, 2, "-0.001", "  0.00"},     {'D', 8, 0, "24.12.2007", "20071224"},
      {'D', 8, 0, "24.12.2007 13:30:00.000", "20071224"}, {'D', 8, 0, "", "        "},
      {'L', 1, 0, "True", "T"},            {'L', 1, 0, "ja", "T"},
      {'L', 1, 0, "Nein", "F"},            {'L', 1, 0, "False", "F"},
      {'L', 1, 0, "", " "}, // an empty boolean stays empty, never T
  };
  for (const auto& c : cases) {
    TNvxDBaseField field;
    field.Type = c.Letter;
    field.Length = c.Length;
    field.Decimals = c.Decimals;
    EXPECT_EQ(NvxDBaseEncodeValue(field, c.Text), c.Bytes) << c.Letter << " " << c.Text;
  }
}

TEST(DBaseValues, ValuesTheFieldCannotHoldAreRefusedNotCut) {
  struct Case {
    char Letter;
    uint8_t Length;
    std::string Text;
    int32_t Code;
  };
  // Dates are expected as day.month.year, so the ISO form is refused here even though the text
  // import of the engine interface reads it.
  const Case cases[] = {
      {'N', 3, "1234", NvxErr::ValueOutsideAdmittedRange},
      {'N', 5, "12a", NvxErr::InvalidNumber},
      {'N', 5, "1.2.3", NvxErr::InvalidNumber},
      {'D', 8, "2007-12-24", NvxErr::InvalidDate},
  };
  for (const auto& c : cases) {
    TNvxDBaseField field;
    field.Type = c.Letter;
    field.Length = c.Length;
    try {
      (void)NvxDBaseEncodeValue(field, c.Text);
      // Reached only when the call did not throw.
      ADD_FAILURE() << c.Text << " was taken";
    } catch (const ETable& e) {
      EXPECT_EQ(e.Code(), c.Code) << c.Text;
    }
  }
}

// The first name becomes STRASSENNAME and is cut to ten characters, STRASSENNA. The next one cuts
// to the same, so it is shortened to eight to make room for "_2", and the third gets "_3".
TEST(DBaseValues, FieldNamesAreTransliteratedCutAndMadeUnique) {
  std::vector<std::string> taken;
  const std::pair<std::string, std::string> cases[] = {
      {"Stra\xDF" "enname", "STRASSENNA"}, {"Strassenname lang", "STRASSEN_2"}, {"Stra\xDF" "ennamen", "STRASSEN_3"},
      {"Vor Name", "VOR_NAME"},            {"", "FIELD"},
  };
  for (const auto& [column, field] : cases) {
    // The result has to join the list before the next name is made, because uniqueness is judged
    // against the names taken so far.
    taken.push_back(NvxDBaseFieldName(column, taken));
    EXPECT_EQ(taken.back(), field) << column;
  }
}

TEST_F(DBase, AnExportWithAMemoIsVersion83WithADbtWhoseBlockZeroHoldsTheNextFreeBlock) {
  const std::string path = dir.File("kunden.dbf");
  Write(path, kColumns, {{"Meier", "3,5", "7", "24.12.2007", "True", "kurz"}});
  const auto dbf = nvxtest::ReadAllBytes(path);
  const auto dbt = nvxtest::ReadAllBytes(dir.File("kunden.dbt"));
  // Must be an ASSERT, as the lines below index into the header.
  ASSERT_GE(dbf.size(), 32u);
  EXPECT_EQ(dbf[0], 0x83);
  // Byte 4 is the low byte of the record count, enough for one record.
  EXPECT_EQ(dbf[4], 1) << "record count";
  EXPECT_EQ(dbf.back(), 0x1A);
  // Two blocks of 512 bytes: block 0 with the administration and block 1 with the memo, which
  // therefore starts at offset 512 and ends with two 0x1A bytes.
  ASSERT_EQ(dbt.size(), 1024u);
  EXPECT_EQ(dbt[0], 2) << "block 1 taken, 2 is next";
  EXPECT_EQ(std::string(dbt.begin() + 512, dbt.begin() + 518), "kurz\x1A\x1A");
}

// The second row sets its name alone and follows a full row, so a value carried over from Meier
// would show up in the blanks. A lone line feed in the memo comes back as a carriage return and
// line feed.
TEST_F(DBase, RowsReadBackAndAppendBlanksTheRecord) {
  const std::string path = dir.File("t.dbf");
  // The memo made from this is a single line of 201 characters, and it must come back without an
  // added line break.
  const std::string longLine(100, 'x');
  Write(path, kColumns,
        {{"Meier", "3,5", "7", "24.12.2007", "True", "one\r\ntwo\nthree"},
         {"Nur Name"},
         {"Lang", "-1", "0", "", "Nein", longLine + " " + longLine}});
  EXPECT_EQ(Read(path), (TRows{{"NAME:1", "PREIS:3", "ANZAHL:3", "GEBOREN:6", "AKTIV:5", "NOTIZ:7"},
                               {"Meier", "3.50", "7", "24.12.2007", "True", "one\r\ntwo\r\nthree"},
                               {"Nur Name", "", "", "", "", ""},
                               {"Lang", "-1.00", "0", "", "False", longLine + " " + longLine}}));
}

TEST_F(DBase, DbfreadReadsOurExportsTypesLengthsAndValues) {
  const std::string path = dir.File("export.dbf");
  // Longer than 65,536 bytes and spread over many blocks, so a 16-bit length or a reader that
  // stops at one block would show.
  const std::string bigMemo(70000, 'm');
  Write(path, kColumns,
        {{"Müller €", "12,25", "-3", "29.02.2008", "True", bigMemo}, {"Leer", "", "", "", "", ""}});
  const auto output = externaltest::RunOracle("dbf_oracle.py", "read " + path);
  // Skips when the reader is not installed, whereas the table routines' test reports a failure.
  if (!output) GTEST_SKIP() << "python3-dbfread is missing (tools/setup installs it)";
  EXPECT_EQ(externaltest::ParseHexRows(*output),
            (TRows{{"NAME", "C", "20", "0", "PREIS", "N", "8", "2", "ANZAHL", "N", "11", "0", "GEBOREN", "D", "8", "0",
                    "AKTIV", "L", "1", "0", "NOTIZ", "M", "10", "0"},
                   {"False", "Müller €", "12.25", "-3", "2008-02-29", "True", bigMemo},
                   {"False", "Leer", "", "", "", "", ""}}));
}

TEST_F(DBase, FilesWrittenByPythonDbfImportExactly) {
  std::string memoOver64K; // 140,000 bytes in code page 1252
  // 70,000 characters exceed 65,536 even at one byte each.
  for (int i = 0; i < 70000; ++i) memoOver64K += "Ä";
  const TRows expected = {
      {"NAME:1", "PRICE:3", "COUNT:16", "BORN:6", "OK:5", "NOTE:7"},
      {"Müller", "3.25", "42", "24.12.2007", "True", memoOver64K},
      {"Blank", "", "", "", "", "two\r\nlines"},
      {"Last", "-0.50", "-7", "02.01.1999", "False", ""},
  };
  // db3: dBase III with .dbt; fp: FoxPro with .fpt in blocks of 100 bytes.
  for (const std::string kind : {"db3", "fp"}) {
    const std::string path = dir.File(kind + ".dbf");
    if (!externaltest::RunOracle("dbf_oracle.py", "write " + kind + " " + path))
      GTEST_SKIP() << "python3-dbf is missing (tools/setup installs it)";
    // Both kinds must give the same rows, even though their memo files differ in layout and block
    // size.
    EXPECT_EQ(Read(path), expected) << kind << " (the deleted record is skipped)";
  }
}

// Starts from one good export and damages a single thing per variant, so the error code can be
// traced to that change.
TEST_F(DBase, DamagedOrForeignFilesAreRefusedWithAClearError) {
  const std::string good = dir.File("good.dbf");
  Write(good, kColumns, {{"A", "1", "2", "", "", "memo text"}, {"B"}});
  const auto bytes = nvxtest::ReadAllBytes(good);
  // Runs while the case array is being built, so the damaged files exist before the loop starts.
  // The memo file is copied too, which keeps its absence from hiding the intended error.
  const auto variant = [&](const std::string& Name, auto Change) {
    auto copy = bytes;
    Change(copy);
    const std::string path = dir.File(Name + ".dbf");
    nvxtest::WriteAllBytes(path, copy);
    std::filesystem::copy_file(dir.File("good.dbt"), dir.File(Name + ".dbt"));
    return path;
  };
  struct Case {
    const char* What;
    std::string Path;
    int32_t Code;
  };
  // Bytes 10 and 11 hold the record length, low byte first; 5 is far less than the fields need.
  // The first field descriptor starts at byte 32 and has its type letter at offset 11. Byte 4
  // claims nine records where two exist.
  const Case cases[] = {
      {"version 0x30", variant("v30", [](auto& b) { b[0] = 0x30; }), NvxErr::UnknownDbaseVersion},
      {"cut inside the header", variant("short", [](auto& b) { b.resize(20); }), NvxErr::ErrorReadingFile},
      {"cut inside a record", variant("cut", [](auto& b) { b.resize(b.size() - 20); }), NvxErr::ErrorReadingFile},
      {"more records claimed", variant("count", [](auto& b) { b[4] = 9; }), NvxErr::ErrorReadingFile},
      {"fields beyond the record", variant("size", [](auto& b) { b[10] = 5; b[11] = 0; }), NvxErr::ErrorReadingFile},
      {"an unknown field type", variant("type", [](auto& b) { b[32 + 11] = 'Q'; }), NvxErr::UnknownFieldType},
      {"a memo block past the file", variant("memo", [&](auto& b) {
         const size_t memoField = 32 * 7 + 1 + 20 + 8 + 11 + 8 + 1;
         std::copy_n("  99999999", 10, b.begin() + memoField);
       }), NvxErr::MemoDamaged},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenError(c.Path), c.Code) << c.What;
  // Comes last because the variants copy this memo file. The .dbf itself is undamaged, so the
  // error can come only from the absent .dbt.
  std::filesystem::remove(dir.File("good.dbt"));
  EXPECT_EQ(OpenError(good), NvxErr::CannotOpenMemoFile) << "no memo file";
}

TEST_F(DBase, ADiscardedExportLeavesNeitherDbfNorDbt) {
  TDBaseTable table;
  table.SetFileName(dir.File("stopped"));
  // Write mode has to be set before Open, which otherwise opens the file for reading as in Read.
  table.SetWriteMode(true);
  table.AddColumn("Notiz", kExtMemo, 0);
  table.Open();
  table.Append();
  table.SetField(0, u"text");
  table.Post();
  // A record with a memo has been posted by now, so both files have had content to hold. Discard
  // takes the place of Close, and the directory must be empty afterwards.
  table.Discard();
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

} // namespace nvx::external
