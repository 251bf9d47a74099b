// Separated text: the parser's rules, the writer's bytes, and python3's csv
// module and iconv as outside readers and writers.

#include <gtest/gtest.h>

#include <filesystem>

#include "api/external/NvxPlainTextTable.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "tests/api/external/ExternalTestSupport.h"
#include "tests/support/IconvReference.h"
#include "tests/support/TempDir.h"

namespace nvx::external {

using externaltest::TRows;

namespace {

// Write and ReadFile are the two halves of the round trips: one turns UTF-8 rows into a file and
// gives its bytes, the other turns a file into UTF-8 rows. Both work inside the fixture's own
// temporary folder, so fixed names such as out.txt do not collide between tests.
class PlainText : public ::testing::Test {
protected:
  // Every row of a file (values in UTF-8), the columns first when asked.
  TRows ReadFile(const std::string& Path, bool Names = false, char Quote = '"', uint8_t CharSet = kNvxCharSetAnsi,
                 std::vector<bool>* Damaged = nullptr) {
    // The options are set before Open because the columns are asked for right after it, and they
    // depend on the separator, the names line and the character set.
    TPlainTextTable table;
    table.SetFileName(Path);
    table.Quote = Quote;
    table.ColumnNamesInFirstLine = Names;
    table.CharSet = CharSet;
    table.Open();
    TRows rows;
    std::vector<std::string> header;
    // Column names are code page 1252 texts while field values are UTF-16, so the two need
    // different conversions before they can be compared as UTF-8.
    for (int32_t i = 0; i < table.GetColumnCount(); ++i) header.push_back(NvxAnsiToUtf8(table.GetColumnName(i)));
    // The header goes in even when it is empty. An empty file therefore gives one row without
    // values, {{}}, and not an empty list.
    rows.push_back(header);
    for (table.First(); !table.IsEof(); table.Next()) {
      std::vector<std::string> row;
      for (int32_t i = 0; i < table.GetColumnCount(); ++i) row.push_back(NvxUtf16ToUtf8(table.GetField(i)));
      rows.push_back(row);
      // One entry for each data row and none for the header, so entry i belongs to rows[i + 1].
      if (Damaged) Damaged->push_back(table.RowIsDamaged());
    }
    table.Close();
    return rows;
  }
  TRows ReadBytes(const std::string& Bytes, bool Names = false, std::vector<bool>* Damaged = nullptr) {
    return ReadBytesIn(kNvxCharSetAnsi, Bytes, Names, Damaged);
  }
  TRows ReadBytesIn(uint8_t CharSet, const std::string& Bytes, bool Names = false,
                    std::vector<bool>* Damaged = nullptr) {
    const std::string path = dir.File("in.txt");
    // Each call writes in.txt anew, which lets a table of cases run through one folder.
    nvxtest::WriteText(path, Bytes);
    return ReadFile(path, Names, '"', CharSet, Damaged);
  }
  // Writes the rows (UTF-8) under columns A, B, ... and gives the file's bytes.
  std::string Write(const TRows& Rows, char Quote = '"', bool Names = false, uint8_t CharSet = kNvxCharSetAnsi,
                    const std::string& Name = "out.txt") {
    TPlainTextTable table;
    table.SetFileName(dir.File(Name));
    table.SetWriteMode(true);
    table.Quote = Quote;
    table.ColumnNamesInFirstLine = Names;
    table.CharSet = CharSet;
    // The first row decides the number of columns, and they are declared before Open. The names
    // are single letters counted up from 'A', so the helper is meant for narrow tables. No rows
    // means no columns.
    for (size_t i = 0; i < (Rows.empty() ? 0 : Rows[0].size()); ++i)
      table.AddColumn(std::string(1, static_cast<char>('A' + i)), kExtString, 40);
    table.Open();
    for (const auto& row : Rows) {
      // Append starts a row of empty values, SetField fills it and Post hands it to the writer. A
      // row shorter than the first one keeps its last values empty.
      table.Append();
      for (size_t i = 0; i < row.size(); ++i) table.SetField(static_cast<int32_t>(i), NvxUtf8ToUtf16(row[i]));
      table.Post();
    }
    // The bytes are read after Close, when the export is complete. If a call above throws, Close
    // is skipped and just the table's destructor runs; the test for refused values checks that no
    // file is left in that case.
    table.Close();
    return nvxtest::ReadText(dir.File(Name));
  }

  nvxtest::TempDir dir;
};

} // namespace

TEST_F(PlainText, ReadingFollowsTheLineAndFieldRules) {
  struct Case {
    const char* What;
    std::string Bytes;
    TRows Rows; // the column names first
  };
  // The expected rows start with the column names, which are Column1, Column2 and so on because no
  // names line is asked for. The NUL case passes its length, 7, to the string, since a plain
  // literal would end at the NUL after "a".
  const Case cases[] = {
      {"an empty middle value", "a;;c\r\n", {{"Column1", "Column2", "Column3"}, {"a", "", "c"}}},
      {"a doubled quote inside quotes", "\"say \"\"hi\"\"\";x\r\n", {{"Column1", "Column2"}, {"say \"hi\"", "x"}}},
      {"text after a closing quote is dropped", "\"ab\"cd;e\r\n", {{"Column1", "Column2"}, {"ab", "e"}}},
      {"plain values are trimmed, quoted ones kept", "  a \t;\" b \"\r\n", {{"Column1", "Column2"}, {"a", " b "}}},
      {"LF-only lines read as CR LF lines", "a;b\nc;d\n", {{"Column1", "Column2"}, {"a", "b"}, {"c", "d"}}},
      {"empty lines between records vanish", "a\r\n\r\n\nb", {{"Column1"}, {"a"}, {"b"}}},
      {"a short row is padded", "a;b;c\r\nd\r\n", {{"Column1", "Column2", "Column3"}, {"a", "b", "c"}, {"d", "", ""}}},
      {"line ends inside quotes stay in the value", "\"1\r\n2\";x\r\n", {{"Column1", "Column2"}, {"1\r\n2", "x"}}},
      {"a NUL byte reads as a blank", std::string("a\0b;c\r\n", 7), {{"Column1", "Column2"}, {"a b", "c"}}},
      {"an empty file has no columns and no rows", "", {{}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadBytes(c.Bytes), c.Rows) << c.What;
}

TEST_F(PlainText, AFirstLineOfNamesNamesTheColumnsAndIsNoRow) {
  // With names asked for, the first line becomes the header, and "Meier" is the first data row
  // instead of the second.
  EXPECT_EQ(ReadBytes("Name;Ort\r\nMeier;Bonn\r\n", true), (TRows{{"Name", "Ort"}, {"Meier", "Bonn"}}));
}

TEST_F(PlainText, AQuotedValueTheFileEndsInIsADamagedRowNotAValue) {
  std::vector<bool> damaged;
  // The quote opened before "never closed" takes in the CR LF as well and runs to the end of the
  // file. The row is still delivered, but RowIsDamaged tells the caller not to use it.
  const TRows rows = ReadBytes("a;b\r\nc;\"never closed\r\n", false, &damaged);
  // The header and two data rows make three; the flags below cover the two data rows alone.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(damaged, (std::vector<bool>{false, true}));
}

TEST_F(PlainText, WritingQuotesEveryNonEmptyValueAndDoublesQuotes) {
  struct Case {
    const char* What;
    char Quote;
    TRows Rows;
    std::string Bytes;
  };
  // Empty values stay bare even with a quote character set, so {"", "x", ""} becomes ;"x"; with
  // nothing around the outer separators. A quote character of 0 turns quoting off altogether.
  const Case cases[] = {
      {"quoted values, CR LF", '"', {{"a", "b"}, {"c", "d"}}, "\"a\";\"b\"\r\n\"c\";\"d\"\r\n"},
      {"an empty value is never quoted", '"', {{"", "x", ""}}, ";\"x\";\r\n"},
      {"an inner quote doubles", '"', {{"say \"hi\""}}, "\"say \"\"hi\"\"\"\r\n"},
      {"separator and line ends inside quotes", '"', {{"a;b", "1\r\n2"}}, "\"a;b\";\"1\r\n2\"\r\n"},
      {"no quote character: plain values", 0, {{"a", "b c"}}, "a;b c\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Write(c.Rows, c.Quote), c.Bytes) << c.What;
}

TEST_F(PlainText, WithoutAQuoteCharacterAValueThatWouldSplitTheRowIsRefused) {
  // Without quotes a separator, LF or CR inside a value would read back as the end of a field or a
  // row, so "a;b" would return as two values.
  for (const std::string value : {"a;b", "a\nb", "a\rb"}) {
    // The file has a name of its own, so that the check below cannot meet a file left by another
    // export.
    EXPECT_THROW(Write({{value}}, 0, false, kNvxCharSetAnsi, "refused.txt"), ETable) << value;
    EXPECT_FALSE(std::filesystem::exists(dir.File("refused.txt"))) << "no half file for " << value;
  }
}

TEST_F(PlainText, BadSeparatorsAreRefusedWhenTheTableOpens) {
  // Each of these has a meaning in the format or none as text: LF ends a row and the double quote
  // encloses values.
  for (const char separator : {'\0', '\n', '"'}) {
    TPlainTextTable table;
    table.SetFileName(dir.File("x"));
    table.SetWriteMode(true);
    table.Separator = separator;
    // The separator is printed as a number because a NUL or a line end would be unreadable in the
    // message.
    EXPECT_THROW(table.Open(), ETextFileParser) << int(separator);
  }
  TPlainTextTable table;
  table.Separator = 0;
  table.SetFileName(dir.File("x"));
  table.SetWriteMode(true);
  // The loop above has shown that a null separator throws; this block adds the exact text.
  try {
    table.Open();
  } catch (const ETextFileParser& e) {
    EXPECT_STREQ(e.what(), "Null-character is not allowed as a separator");
  }
}

TEST_F(PlainText, ADiscardedExportLeavesTheEarlierFileAsItWas) {
  // Puts a finished file under the name that the discarded export will use.
  Write({{"old"}});
  TPlainTextTable table;
  table.SetFileName(dir.File("out.txt"));
  table.SetWriteMode(true);
  table.AddColumn("A", kExtString, 10);
  table.Open();
  table.Append();
  table.SetField(0, u"new");
  table.Post();
  // The row has already been posted when Discard comes, so Discard has to drop written output too
  // and not just the current row.
  table.Discard();
  EXPECT_EQ(nvxtest::ReadText(dir.File("out.txt")), "\"old\"\r\n");
  // Counts the entries of the folder. One means that out.txt stands alone and the unfinished
  // export left nothing beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no part file left";
}

TEST_F(PlainText, NamesLineRoundTrips) {
  // The names are quoted like values, and the number 1 is quoted as well, since the columns are
  // all strings.
  const std::string bytes = Write({{"1", "x"}}, '"', true);
  EXPECT_EQ(bytes, "\"A\";\"B\"\r\n\"1\";\"x\"\r\n");
  EXPECT_EQ(ReadFile(dir.File("out.txt"), true), (TRows{{"A", "B"}, {"1", "x"}}));
}

TEST_F(PlainText, EachCharacterSetWritesItsOwnBytesAndReadsThemBack) {
  struct Case {
    const char* What;
    uint8_t CharSet;
    TRows Rows;
    std::string Bytes;
  };
  // The same letter shows the difference: "ü" is FC in code page 1252, 81 in code page 850 and C3
  // BC in UTF-8. No UTF-8 case expects a byte order mark at the start.
  const Case cases[] = {
      {"code page 1252", kNvxCharSetAnsi, {{"Müller", "5 €"}}, "\"M\xFCller\";\"5 \x80\"\r\n"},
      {"code page 850", kNvxCharSetOem, {{"Müller", "Größe"}}, "\"M\x81ller\";\"Gr\x94\xE1" "e\"\r\n"},
      {"UTF-8 without the mark", kNvxCharSetUtf8, {{"Müller", "5 €"}}, "\"M\xC3\xBCller\";\"5 \xE2\x82\xAC\"\r\n"},
      {"UTF-8 keeps what code page 1252 lacks", kNvxCharSetUtf8, {{"Ωμέγα", "ł 😀"}},
       "\"\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1\";\"\xC5\x82 \xF0\x9F\x98\x80\"\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Write(c.Rows, '"', false, c.CharSet), c.Bytes) << c.What;
    TRows back = ReadFile(dir.File("out.txt"), false, '"', c.CharSet);
    // The header is dropped because a file without a names line reads back as Column1 and Column2,
    // not as the A and B it was written under.
    back.erase(back.begin());
    EXPECT_EQ(back, c.Rows) << c.What;
  }
}

TEST_F(PlainText, UTF8NamesLineIsWrittenAndReadWithItsUmlauts) {
  TPlainTextTable table;
  table.SetFileName(dir.File("namen.csv"));
  table.SetWriteMode(true);
  table.CharSet = kNvxCharSetUtf8;
  table.ColumnNamesInFirstLine = true;
  // The name and the value below go in as code page 1252 texts, the value through SetFieldAnsi.
  // The writer has to convert both, or FC-style single bytes would end up in a UTF-8 file.
  table.AddColumn(NvxUtf8ToAnsi("Größe"), kExtString, 10);
  table.Open();
  table.Append();
  table.SetFieldAnsi(0, NvxUtf8ToAnsi("groß"));
  table.Post();
  table.Close();
  EXPECT_EQ(nvxtest::ReadText(dir.File("namen.csv")), "\"Gr\xC3\xB6\xC3\x9F" "e\"\r\n\"gro\xC3\x9F\"\r\n")
      << "code page 1252 texts are written as UTF-8";
  EXPECT_EQ(ReadFile(dir.File("namen.csv"), true, '"', kNvxCharSetUtf8), (TRows{{"Größe"}, {"groß"}}));
}

TEST_F(PlainText, TheByteOrderMarkAndTheChosenCharacterSetDecideHowAFileReads) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::string utf8 = "M\xC3\xBCller;K\xC3\xB6ln\r\n";
  struct Case {
    const char* What;
    uint8_t CharSet;
    std::string Bytes;
    TRows Rows;
  };
  // A mark wins over the chosen character set and never becomes part of the first value. Without
  // one the choice stands, so C3 BC reads as two characters under code page 1252. The bounds are
  // U+10FFFF, U+FFFF and U+D7FF, the last one before the surrogates; a check that is too strict
  // would refuse them.
  const Case cases[] = {
      {"UTF-8 chosen, no mark", kNvxCharSetUtf8, utf8, {{"Column1", "Column2"}, {"Müller", "Köln"}}},
      {"UTF-8 chosen, the mark is skipped", kNvxCharSetUtf8, mark + utf8, {{"Column1", "Column2"}, {"Müller", "Köln"}}},
      {"code page 1252 chosen, the mark makes it UTF-8", kNvxCharSetAnsi, mark + utf8,
       {{"Column1", "Column2"}, {"Müller", "Köln"}}},
      {"code page 850 chosen, the mark makes it UTF-8", kNvxCharSetOem, mark + utf8,
       {{"Column1", "Column2"}, {"Müller", "Köln"}}},
      {"code page 1252 chosen, no mark: every byte a character", kNvxCharSetAnsi, utf8,
       {{"Column1", "Column2"}, {"MÃ¼ller", "KÃ¶ln"}}},
      {"UTF-8 at its bounds", kNvxCharSetUtf8, "\xF4\x8F\xBF\xBF;\xEF\xBF\xBF;\xED\x9F\xBF\r\n",
       {{"Column1", "Column2", "Column3"}, {"\xF4\x8F\xBF\xBF", "\xEF\xBF\xBF", "\xED\x9F\xBF"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadBytesIn(c.CharSet, c.Bytes), c.Rows) << c.What;
}

TEST_F(PlainText, MalformedUTF8StopsTheReadingAtItsLineAndField) {
  struct Case {
    const char* What;
    std::string Bytes;
    const char* Message;
  };
  const Case cases[] = {
      {"a code page 1252 umlaut", "a;b\r\nM\xFCller;x\r\n", "Ungültiges UTF-8 in Zeile 2, Spalte 1"},
      {"a lone continuation byte", "a;b\r\nc;d\x80\r\n", "Ungültiges UTF-8 in Zeile 2, Spalte 2"},
      {"an overlong slash", "a;\xC0\xAF\r\n", "Ungültiges UTF-8 in Zeile 1, Spalte 2"},
      {"an overlong three-byte form", "\xE0\x80\xAF\r\n", "Ungültiges UTF-8 in Zeile 1, Spalte 1"},
      {"a surrogate", "a\r\nb\r\n;;\xED\xA0\x80\r\n", "Ungültiges UTF-8 in Zeile 3, Spalte 3"},
      {"beyond U+10FFFF", "a;\xF4\x90\x80\x80\r\n", "Ungültiges UTF-8 in Zeile 1, Spalte 2"},
      {"a sequence the file ends in", "a;b\r\nc;\xC3", "Ungültiges UTF-8 in Zeile 2, Spalte 2"},
      {"a cut sequence before a separator", "\xE2\x82;x\r\n", "Ungültiges UTF-8 in Zeile 1, Spalte 1"},
      {"inside a quoted value over two lines", "a\r\n\"x\r\ny\xFF\";b\r\n", "Ungültiges UTF-8 in Zeile 2, Spalte 1"},
  };
  for (const auto& c : cases) {
    try {
      // The rows are not used. The exception may come from opening or from moving to a later row;
      // both happen inside this call.
      ReadBytesIn(kNvxCharSetUtf8, c.Bytes);
      ADD_FAILURE() << c.What << ": read without complaint";
    } catch (const ETextEncoding& e) {
      EXPECT_STREQ(e.what(), c.Message) << c.What;
      EXPECT_EQ(e.Code(), NvxErr::ErrorReadingFile) << c.What;
    }
  }
}

TEST_F(PlainText, AByteOrderMarkedFileWithMalformedUTF8StopsAsWell) {
  // FC alone would be a good "ü" in the chosen code page 1252. The mark has switched the file to
  // UTF-8, where it is malformed, so there is no falling back to the chosen set.
  EXPECT_THROW(ReadBytesIn(kNvxCharSetAnsi, "\xEF\xBB\xBF" "a;b\r\n\xFC;c\r\n"), ETextEncoding);
}

// Values that put the format's rules to work: quotes, separators, line ends,
// umlauts and the euro sign of code page 1252, blanks inside.
const TRows kAwkwardRows = {
    {"plain", "with;separator", "say \"hi\""},
    {"two\r\nlines", "Müller € ß", ""},
    {"", "a\"", "lone\nLF"},
};

TEST_F(PlainText, PythonCsvReadsOurExportBackToTheSameValues) {
  // UTF-8 also keeps what code page 1252 lacks.
  TRows wider = kAwkwardRows;
  // Code page 1252 has neither the Greek letters nor the emoji, so this row goes into the UTF-8
  // export alone.
  wider.push_back({"Ωμέγα", "łódź 😀", "x"});
  struct Case {
    uint8_t CharSet;
    std::string Encoding;
    TRows Rows;
  };
  // The character set drives our writer and the encoding name tells python how to decode the same
  // bytes; the two must name the same set.
  for (const Case& c : {Case{kNvxCharSetAnsi, "cp1252", kAwkwardRows}, Case{kNvxCharSetUtf8, "utf-8", wider}}) {
    Write(c.Rows, '"', false, c.CharSet);
    const auto output = externaltest::RunOracle("csv_oracle.py", "read " + dir.File("out.txt") + " " + c.Encoding);
    if (!output) GTEST_SKIP() << "python3 is missing (tools/setup installs it)";
    EXPECT_EQ(externaltest::ParseHexRows(*output), c.Rows) << c.Encoding;
  }
}

TEST_F(PlainText, FilesWrittenByPythonCsvImportAsTheSameRows) {
  // Minimal quoting leaves plain values bare and quotes those that need it, while the other form
  // quotes them all, so the reader is tried on mixed and on uniform files.
  for (const std::string quoting : {"minimal", "all"}) {
    const std::string path = dir.File("py-" + quoting + ".csv");
    if (!externaltest::RunOracle("csv_oracle.py",
                                 "write " + path + " " + quoting + " " + externaltest::HexRowsArgument(kAwkwardRows)))
      GTEST_SKIP() << "python3 is missing (tools/setup installs it)";
    TRows rows = ReadFile(path);
    // The file has no names line, so the first entry holds the generated column names and is no
    // data.
    rows.erase(rows.begin());
    EXPECT_EQ(rows, kAwkwardRows) << quoting;
  }
}

TEST_F(PlainText, OemModeWritesAndReadsCodePage850AsIconvDoes) {
  // The texts keep to letters that both code pages have. The awkward rows would not do here, as
  // code page 850 has no euro sign.
  const TRows rows = {{"Äpfel", "Größe ü"}, {"Straße", "éèà ÖÜ"}};
  const std::string bytes = Write(rows, '"', false, kNvxCharSetOem);
  std::string ansi;
  // Builds the whole file by hand in code page 1252 and lets iconv convert it. Quoting each value
  // without a check is right because none of them is empty.
  for (const auto& row : rows) ansi += "\"" + NvxUtf8ToAnsi(row[0]) + "\";\"" + NvxUtf8ToAnsi(row[1]) + "\"\r\n";
  const auto expected = nvxtest::IconvConvert("CP1252", "CP850", ansi);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(bytes, *expected);
  TRows back = ReadFile(dir.File("out.txt"), false, '"', kNvxCharSetOem);
  back.erase(back.begin());
  EXPECT_EQ(back, rows);
}

TEST_F(PlainText, LibreOfficeCalcReadsOursAndPythonsFilesAndWritesTheSameRows) {
  // LibreOffice Calc without its user interface (tools/setup installs it);
  // its program folder holds the Calc library only where Calc is installed.
  if (!externaltest::ToolRuns("test -x /usr/bin/soffice -a -e /usr/lib/libreoffice/program/libsclo.so"))
    GTEST_SKIP() << "LibreOffice Calc is missing (tools/setup installs libreoffice-calc-nogui)";
  Write(kAwkwardRows, '"', false, kNvxCharSetAnsi, "ours.csv");
  // The names made here, py-minimal.csv and py-all.csv, are repeated in the command and in the
  // loop at the end; all three places must agree.
  for (const std::string quoting : {"minimal", "all"})
    ASSERT_TRUE(externaltest::RunOracle("csv_oracle.py", "write " + dir.File("py-" + quoting + ".csv") + " " + quoting +
                                                             " " + externaltest::HexRowsArgument(kAwkwardRows)));
  // Calc reads each file (";" and '"', code page 1252, every column as text,
  // so that it keeps the values as they are) and writes it again in the same
  // form with every text quoted: one start of Calc for all three.
  const std::string profile = "file://" + dir.File("calc-profile");
  const std::string converted = dir.File("calc");
  // In both filters 59 and 34 are the character codes of ";" and the double quote. In 1/2/2/2/3/2
  // each pair is a column number and the format 2 for text, so a fourth column would need its own
  // pair. The separate profile keeps the run away from the user's settings.
  const std::string command = "/usr/bin/soffice -env:UserInstallation=" + profile +
                              " --headless --norestore --nologo --nodefault --nolockcheck"
                              " --infilter='CSV:59,34,1,1,1/2/2/2/3/2'"
                              " --convert-to 'csv:Text - txt - csv (StarCalc):59,34,1,1,,0,true,false,true'"
                              " --outdir " + converted + " " + dir.File("ours.csv") + " " + dir.File("py-minimal.csv") +
                              " " + dir.File("py-all.csv") + " 2>&1";
  ASSERT_TRUE(externaltest::RunCommand(command).has_value()) << command;
  // A cell's line break is LF in Calc, so "two\r\nlines" comes back with LF.
  TRows expected = kAwkwardRows;
  // Just this value holds a CR LF. "lone\nLF" has a bare LF already and comes back unchanged.
  expected[1][0] = "two\nlines";
  for (const std::string file : {"ours.csv", "py-minimal.csv", "py-all.csv"}) {
    // The converted files keep their names in the output folder, so the same names serve for
    // reading.
    TRows rows = ReadFile(converted + "/" + file);
    rows.erase(rows.begin());
    EXPECT_EQ(rows, expected) << file;
  }
}

} // namespace nvx::external
