// Report files: the heads of every version, the old-layout body, damaged
// bytes, and the paper codes of report pages.

#include <fstream>
#include <map>
#include <regex>
#include <variant>

#include <gtest/gtest.h>

#include "forms/reporting/LmxPaperSizes.h"
#include "forms/reporting/LmxReportFile.h"
#include "tests/forms/reporting/ReportFileBytes.h"

namespace nvx::reporting {
namespace {

using test::FormBytes;
using test::ReportHead;

// Checks reading report files with ReadReportFileBytes, writing them with ReportFileBytes, and
// finding paper codes by page size. The file tests mostly build their input in memory: ReportHead
// starts the bytes for a version, and strings, integers and raw bytes are appended in the order
// the reader takes them. Refused input is turned into its message text, or "(accepted)" if nothing
// is thrown, so a table of cases can compare plain strings; an exception other than EReportFile
// passes through and fails the test. The paper test compares the codes with constants parsed from
// a header on the disk.
std::string ReportFileRefusal(const std::vector<uint8_t>& Bytes) {
  try {
    ReadReportFileBytes(Bytes);
  } catch (const EReportFile& e) {
    return e.what();
  }
  return "(accepted)";
}

// Versions 56 and 59 put two strings, order and selection, before the engine's stream; in version
// 55 the stream follows the head directly. A file that ends after its head is accepted and gives
// empty fields.
TEST(LmxReportFile, HeadsOfEveryVersion) {
  const std::vector<uint8_t> stream = {'N', 'V', 'X', 'R', 1, 2, 3};
  const struct {
    const char* Case;
    std::vector<uint8_t> Bytes;
    std::string Order, Selection;
    std::vector<uint8_t> Stream;
  } cases[] = {
      {"the 8-byte template", ReportHead(59).Bytes, "", "", {}},
      {"version 59 with only the strings", ReportHead(59).Str("Nummer").Str("$PLZ > 80000").Bytes, "Nummer",
       "$PLZ > 80000", {}},
      {"version 59 with a stream", ReportHead(59).Str("").Str("").Raw(stream).Bytes, "", "", stream},
      {"version 56 has the strings", ReportHead(56).Str("Markierung").Str("").Raw(stream).Bytes, "Markierung", "",
       stream},
      {"version 55 has no strings", ReportHead(55).Raw(stream).Bytes, "", "", stream},
      {"version 44 ending after its version", ReportHead(44).Bytes, "", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    const auto content = ReadReportFileBytes(c.Bytes);
    EXPECT_EQ(content.Order, c.Order);
    EXPECT_EQ(content.Selection, c.Selection);
    EXPECT_EQ(content.EngineStream, c.Stream);
    // The old layout is filled for version 43; the later versions here leave it null and hand over
    // the stream unparsed.
    EXPECT_EQ(content.OldLayout, nullptr);
  }
}

TEST(LmxReportFile, RefusalsGiveTheUsersMessages) {
  // The bytes stop right after the kind, 2, so the refusal has to come from the kind itself and
  // not from what would follow it.
  FormBytes badBackground = ReportHead(43);
  badBackground.Str("R").I16(0).I32(2100).I32(2970).I16(1).I32(0).I32(0).I32(0).I32(0).I16(1).I32(0).I32(0).I16(0);
  badBackground.Str("").Str("").U8(1).I32(2);
  // Version 42 is refused although two strings follow its head, and -1 counts as too old, so the
  // version has to be compared as a signed number.
  const struct {
    const char* Case;
    std::vector<uint8_t> Bytes;
    std::string_view Message;
  } cases[] = {
      {"wrong magic", {'W', 'N', 'V', 'X', 'M', 'S', 59, 0}, kMsgUnknownReportType},
      {"cut magic", {'W', 'N', 'V'}, kMsgUnknownReportType},
      {"empty", {}, kMsgUnknownReportType},
      {"version 42", ReportHead(42).Str("").Str("").Bytes, kMsgReportTooOld},
      {"negative version", ReportHead(-1).Bytes, kMsgReportTooOld},
      {"background of kind 2", badBackground.Bytes, kMsgBackgroundKind},
  };
  for (const auto& c : cases) EXPECT_EQ(ReportFileRefusal(c.Bytes), c.Message) << c.Case;
  // The cases above compare with the constants and would pass with any wording; this pins the text
  // itself.
  EXPECT_EQ(kMsgUnknownReportType, "Unbekannter Typ der Bericht-Datei - Bericht kann nicht ge\u00f6ffnet werden.");
}

TEST(LmxReportFile, Version43BodyIsReadWithItsLayout) {
  FormBytes b = ReportHead(43);
  // The page size, order and selection are given here. The other values expected below, such as
  // the margins and the two columns, come from the helpers and have to change together with them.
  test::OldReportSettings(b, 1000, 2970, "Nummer", "Ort = 'Bonn'");
  test::OldReportLayout(b, 0);
  const auto content = ReadReportFileBytes(b.Bytes);
  ASSERT_NE(content.OldLayout, nullptr);
  const auto& old = *content.OldLayout;
  EXPECT_EQ(content.Order, "Nummer");
  EXPECT_EQ(content.Selection, "Ort = 'Bonn'");
  EXPECT_EQ(old.ReportName, "Kundenliste");
  EXPECT_EQ(old.PageWidth, 1000);
  EXPECT_EQ(old.PageHeight, 2970);
  EXPECT_EQ(old.MarginLeft, 100);
  EXPECT_EQ(old.MarginBottom, 250);
  EXPECT_EQ(old.ColumnCount, 2);
  EXPECT_EQ(old.ColumnGap, 50);
  EXPECT_EQ(old.BackgroundColor, 0x00C0C0C0);
  EXPECT_EQ(old.Background.Kind, TReportBackgroundKind::None);
  EXPECT_EQ(old.Variables, (std::vector<ThvReportVariable>{{"Summe", 4}}));
  ASSERT_EQ(old.Layout->PageCount(), 1);
  EXPECT_EQ(old.Layout->GetPage(0).Width, 1000);
  ASSERT_EQ(old.Layout->GetPage(0).ElementCount(), 1);
  EXPECT_EQ(old.Layout->GetPage(0).GetElement(0).Name, "Name");
}

TEST(LmxReportFile, Version43BackgroundPicturesAreTakenWhole) {
  const auto bitmap = forms::test::SmallBitmap(3, 2);
  FormBytes b = ReportHead(43);
  b.Str("R").I16(0).I32(2100).I32(2970).I16(1).I32(0).I32(0).I32(0).I32(0).I16(1).I32(0).I32(0).I16(0);
  // No length is written before the picture, so the reader has to find its end from the picture's
  // own data. A byte too many or too few would shift the colour and the layout behind it.
  b.Str("").Str("").U8(1).I32(1).Raw(bitmap).I32(0x00FFFFFF).I16(0);
  test::OldReportLayout(b, 0);
  const auto content = ReadReportFileBytes(b.Bytes);
  ASSERT_NE(content.OldLayout, nullptr);
  EXPECT_EQ(content.OldLayout->Background.Kind, TReportBackgroundKind::Bitmap);
  EXPECT_EQ(content.OldLayout->Background.Bytes, bitmap);
  EXPECT_EQ(content.OldLayout->Layout->PageCount(), 1) << "the fields after the picture are read in place";
}

TEST(LmxReportFile, WrittenFilesReadBack) {
  // The zero bytes show that the stream is not cut at a terminator.
  const std::vector<uint8_t> stream = {'N', 'V', 'X', 0, 0, 9};
  const auto bytes = ReportFileBytes("Nummer", "$PLZ > 80000", stream);
  // Built by hand, so that an error made alike in writer and reader does not cancel out; it also
  // pins that files are written as version 59.
  FormBytes expected = ReportHead(59);
  expected.Str("Nummer").Str("$PLZ > 80000").Raw(stream);
  EXPECT_EQ(bytes, expected.Bytes);
  const auto content = ReadReportFileBytes(bytes);
  EXPECT_EQ(ReportFileBytes(content.Order, content.Selection, content.EngineStream), bytes);
}

// Every prefix of a version-43 file either loads (only the 8-byte head does)
// or is refused with an error of the system: never a crash or a hang.
TEST(LmxReportFile, CutFilesFailCleanly) {
  FormBytes b = ReportHead(43);
  test::OldReportSettings(b, 1000, 2970, "Nummer", "");
  test::OldReportLayout(b, 1, "Ort");
  // The whole file has to load first, or the refusals of its prefixes would prove nothing.
  ASSERT_NO_THROW(ReadReportFileBytes(b.Bytes));
  for (size_t size = 0; size < b.Bytes.size(); ++size) {
    const std::vector<uint8_t> cut(b.Bytes.begin(), b.Bytes.begin() + static_cast<std::ptrdiff_t>(size));
    bool loaded = false;
    try {
      ReadReportFileBytes(cut);
      loaded = true;
    } catch (const platform::Exception&) {
    }
    // 8 bytes are exactly the head, which loads as an empty report; 7 bytes cut the head and 9
    // begin a body that is not complete.
    EXPECT_EQ(loaded, size == 8) << "cut at " << size;
  }
}

// ---- paper codes

// The paper constants of the Windows headers that the mingw-w64 project
// ships (package mingw-w64-common, installed by tools/setup).
std::map<std::string, long> PaperConstantsOfWindowsHeader(const std::string& Path) {
  // If the file cannot be opened, the loop reads no line and the map stays empty, which the caller
  // checks.
  std::ifstream in(Path);
  std::map<std::string, long> constants;
  // Takes plain decimal values only: a constant defined by another name or an expression does not
  // match and is left out.
  const std::regex define(R"(^\s*#define\s+(DMPAPER_[A-Z0-9_]+)\s+([0-9]+)\s*$)");
  std::string line;
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_match(line, m, define)) constants[m[1]] = std::stol(m[2]);
  return constants;
}

TEST(LmxPaperSizes, CodesAgreeWithTheWindowsHeader) {
  const std::string header = "/usr/share/mingw-w64/include/wingdi.h";
  const auto constants = PaperConstantsOfWindowsHeader(header);
  ASSERT_FALSE(constants.empty()) << header << " is missing (package mingw-w64-common, installed by tools/setup)";
  // The papers by their published dimensions in millimetres.
  const struct {
    const char* Name;
    int32_t Width, Height;
  } papers[] = {
      {"DMPAPER_A3", 297, 420},       {"DMPAPER_A4", 210, 297},        {"DMPAPER_A5", 148, 210},
      {"DMPAPER_B4", 250, 354},       {"DMPAPER_B5", 182, 257},        {"DMPAPER_QUARTO", 215, 275},
      {"DMPAPER_ENV_DL", 110, 220},   {"DMPAPER_ENV_C5", 162, 229},    {"DMPAPER_ENV_C3", 324, 458},
      {"DMPAPER_ENV_C4", 229, 324},   {"DMPAPER_ENV_C6", 114, 162},    {"DMPAPER_ENV_C65", 114, 229},
      {"DMPAPER_ENV_B4", 250, 353},   {"DMPAPER_ENV_B5", 176, 250},    {"DMPAPER_ENV_B6", 176, 125},
      {"DMPAPER_ENV_ITALY", 110, 230}, {"DMPAPER_JAPANESE_POSTCARD", 100, 148},
  };
  // A paper added to the table without a row here fails the test at this count.
  ASSERT_EQ(std::size(papers), PaperSizes().size()) << "every code of the table is checked";
  for (const auto& paper : papers) {
    SCOPED_TRACE(paper.Name);
    const auto found = constants.find(paper.Name);
    ASSERT_NE(found, constants.end());
    // The rows are in millimetres and the function takes tenths: A4 is 210 x 297 here and is asked
    // for as 2100 x 2970.
    EXPECT_EQ(PaperCodeOf(paper.Width * 10, paper.Height * 10), found->second);
    EXPECT_EQ(PaperCodeOf(paper.Height * 10, paper.Width * 10), found->second) << "landscape";
  }
  EXPECT_EQ(PaperCodeOf(2970, 2100), 9);
  // Sizes have to match exactly: one tenth of a millimetre more than A4 already gives the
  // user-defined code.
  EXPECT_EQ(PaperCodeOf(2100, 2971), kUserPaperCode);
  EXPECT_EQ(PaperCodeOf(0, 0), kUserPaperCode);
}

} // namespace
} // namespace nvx::reporting
