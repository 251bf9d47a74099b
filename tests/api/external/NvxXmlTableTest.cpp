// XML data packets: the document's layout, the value conversions, and
// xmllint and python3's xml.etree reading every export.

#include <gtest/gtest.h>

#include "api/external/NvxXmlTable.h"
#include "foundation/NvxCodePage.h"
#include "tests/api/external/ExternalTestSupport.h"
#include "tests/support/TempDir.h"

namespace nvx::external {

using externaltest::TRows;

namespace {

using externaltest::TColumn;

// Write exports through a table that is gone when it returns, so the tests look at the finished
// document from outside: as text, through other programs, or through a second TXmlTable.
class XmlPacket : public ::testing::Test {
protected:
  // Writes the rows (values in UTF-8) and gives the file's path.
  std::string Write(const std::vector<TColumn>& Columns, const TRows& Rows) {
    const std::string path = dir.File("packet.xml");
    TXmlTable table;
    externaltest::WriteRows(table, path, Columns, Rows);
    return path;
  }

  nvxtest::TempDir dir;
};

} // namespace

TEST_F(XmlPacket, AnEmptyTableHasTheWholeFrameAndAnEmptyRowData) {
  // The string column carries its size as WIDTH while the integer column has none, although a size
  // of 4 is passed for it. With no rows, ROWDATA is still written as an opening and a closing tag.
  const std::string path = Write({{"Name", kExtString, 20}, {"Nr", kExtInteger, 4}}, {});
  EXPECT_EQ(nvxtest::ReadText(path),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            "<DATAPACKET Version=\"2.0\">\r\n"
            "  <METADATA>\r\n"
            "    <FIELDS>\r\n"
            "      <FIELD attrname=\"Name\" fieldtype=\"string\" WIDTH=\"20\" />\r\n"
            "      <FIELD attrname=\"Nr\" fieldtype=\"i4\" />\r\n"
            "    </FIELDS>\r\n"
            "  </METADATA>\r\n"
            "  <ROWDATA>\r\n"
            "  </ROWDATA>\r\n"
            "</DATAPACKET>\r\n");
}

TEST(XmlValues, TypesConvertTheEngineDisplayTexts) {
  struct Case {
    int16_t Type;
    std::string Text; // UTF-8
    std::string Value;
  };
  // The conversion works on the display text. "09:05:07.123" loses its dot and becomes
  // 09:05:07123; "09:05" gets zero seconds and milliseconds, 09:05:00000; a date alone in a
  // date-time column gets a zero time. Blobs, links and relations give an empty value whatever the
  // text is.
  const Case cases[] = {
      {kExtFloat, "3,5", "3.5"},
      {kExtFloat, "1,234,5", "1.234,5"}, // only the first comma
      // NULL and FALSE share "FALSE", NULL numbers and dates are empty: the
      // format's own forms (doc/formats/xml-data-packet.md).
      {kExtBoolean, "True", "TRUE"},
      {kExtBoolean, "False", "FALSE"},
      {kExtBoolean, "", "FALSE"},
      {kExtInteger, "", ""},
      {kExtDate, "24.12.2007", "20071224"},
      {kExtDate, "", ""},
      // Times as hh:nn:ss and the milliseconds, whatever the display shows.
      {kExtTime, "13:30:00.000", "13:30:00000"},
      {kExtTime, "09:05:07.123", "09:05:07123"},
      {kExtTime, "09:05", "09:05:00000"},
      {kExtTime, "", ""},
      {kExtDateTime, "24.12.2007 13:30:15.250", "20071224T13:30:15250"},
      {kExtDateTime, "24.12.2007_13:30:15.250", "20071224T13:30:15250"},
      {kExtDateTime, "24.12.2007", "20071224T00:00:00000"},
      {kExtInteger, "-42", "-42"},
      {kExtString, "Müller", "Müller"},
      {kExtBlob, "1", ""},
      {kExtLink, "7", ""},
      {kExtRelation, "x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NvxXmlValue(c.Type, c.Text), c.Value) << c.Type << " " << c.Text;
}

TEST(XmlValues, NamesBecomeValidDistinctAttributeNames) {
  struct Case {
    std::string Name;
    std::vector<std::string> Taken;
    std::string Attribute;
  };
  // Characters that XML does not allow in a name become "_", and a bad start such as a digit gets
  // "_" in front. Names beginning with xml are reserved by the standard. "RowState" gets a number
  // although nothing is taken, so the name is held back by the function itself.
  const Case cases[] = {
      {"Vor Name", {}, "Vor_Name"},
      {"1. Wert", {}, "_1._Wert"},
      {"Gr\xF6\xDF" "e", {}, "Größe"},
      {"a\"b<c", {}, "a_b_c"},
      {"", {}, "_"},
      {"xmlData", {}, "_xmlData"},
      {"RowState", {}, "RowState_2"},
      {"A B", {"A_B"}, "A_B_2"},
  };
  // Names go in as code page 1252 and attributes come out as UTF-8, as the "Größe" case shows.
  for (const auto& c : cases) EXPECT_EQ(NvxXmlAttributeName(c.Name, c.Taken), c.Attribute) << c.Name;
}

TEST_F(XmlPacket, XmllintAndPythonReadEveryValueBack) {
  // "Vor Name" comes first and takes Vor_Name, so the column really called "Vor_Name" has to
  // become Vor_Name_2. Swapping the two would swap the attributes.
  const std::vector<TColumn> columns = {{"Name", kExtString, 40},     {"Vor Name", kExtString, 40},
                                        {"Vor_Name", kExtMemo, 0},    {"Preis", kExtFloat, 8},
                                        {"Aktiv", kExtBoolean, 1},    {"Am", kExtDate, 4},
                                        {"Gr\xF6\xDF" "e", kExtInteger, 4}};
  // Line ends and tabs in an attribute turn into blanks when XML is parsed unless they are written
  // as character references, which the third value checks. The byte 01 has no valid form in XML
  // 1.0.
  const TRows rows = {
      {"say \"hi\" & <bye>", "Müller € ß", "two\r\nlines\ttab", "3,5", "True", "24.12.2007", "7"},
      {"", "x\x01y", "'single'", "", "", "", ""},
  };
  const std::string path = Write(columns, rows);
  if (!externaltest::ToolRuns("xmllint --version")) GTEST_SKIP() << "xmllint is missing (tools/setup installs it)";
  // A document that is not well-formed makes the command fail, and its whole text is then printed.
  EXPECT_TRUE(externaltest::RunCommand("xmllint --noout " + path).has_value()) << nvxtest::ReadText(path);

  const auto output = externaltest::RunOracle("xml_oracle.py", path);
  if (!output) GTEST_SKIP() << "python3 is missing (tools/setup installs it)";
  const TRows read = externaltest::ParseHexRows(*output);
  // One row describes the columns and two hold the data.
  ASSERT_EQ(read.size(), 3u) << *output;
  // Names and types alternate in one flat row, so seven columns give fourteen entries.
  EXPECT_EQ(read[0], (std::vector<std::string>{"Name", "string", "Vor_Name", "string", "Vor_Name_2", "bin.hex",
                                               "Preis", "r8", "Aktiv", "boolean", "Am", "date", "Größe", "i4"}));
  EXPECT_EQ(read[1], (std::vector<std::string>{"say \"hi\" & <bye>", "Müller € ß", "two\r\nlines\ttab", "3.5", "TRUE",
                                               "20071224", "7"}));
  // The control character came back as U+FFFD, EF BF BD in UTF-8, and the empty boolean as FALSE;
  // the other empty values stay empty.
  EXPECT_EQ(read[2], (std::vector<std::string>{"", "x\xEF\xBF\xBDy", "'single'", "", "FALSE", "", ""}));
}

TEST_F(XmlPacket, WideTextsKeepEveryCharacter) {
  // Characters beyond code page 1252, one outside the Basic Multilingual
  // Plane, and a memo of 136,000 of them.
  std::string memo;
  while (memo.size() < 136'000 * 2) memo += "Łódź 漢字 😀 ";
  const TRows rows = {{"Łódź 漢字 😀", memo}};
  const std::string path = Write({{"Ort", kExtWideString, 40}, {"Notiz", kExtWideMemo, 0}}, rows);
  const std::string document = nvxtest::ReadText(path);
  EXPECT_NE(document.find("Ort=\"Łódź 漢字 😀\""), std::string::npos);
  EXPECT_NE(document.find("Notiz=\"" + memo + "\""), std::string::npos);
  // The XML declaration ends in a question mark of its own, so the search starts two characters
  // after the beginning of "?>".
  EXPECT_EQ(document.find('?', document.find("?>") + 2), std::string::npos) << "no character became a question mark";
  const auto output = externaltest::RunOracle("xml_oracle.py", path);
  if (!output) GTEST_SKIP() << "python3 is missing (tools/setup installs it)";
  const TRows read = externaltest::ParseHexRows(*output);
  ASSERT_EQ(read.size(), 2u);
  // Entry 0 is the description of the columns; the data starts at 1.
  EXPECT_EQ(read[1], rows[0]);
}

TEST_F(XmlPacket, ReadingYieldsNoColumnsAndNoRowsAndPostingIsRefused) {
  // A real export with one column and one row is opened, so the zero columns and the immediate end
  // below do not come from an empty file.
  const std::string path = Write({{"A", kExtString, 5}}, {{"x"}});
  TXmlTable table;
  table.SetFileName(path);
  table.Open();
  EXPECT_EQ(table.GetColumnCount(), 0);
  table.First();
  EXPECT_TRUE(table.IsEof());
  try {
    // Write mode was never switched on for this table, and that alone makes Post throw.
    table.Post();
    FAIL() << "no exception";
  } catch (const ETable& e) {
    EXPECT_STREQ(e.what(), "Cannot post in non-writing mode");
  }
  table.Close();
}

} // namespace nvx::external
