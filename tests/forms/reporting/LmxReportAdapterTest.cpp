// The report adapter's files: our reports round-trip, empty files load
// without pages, a foreign stream is refused and its file stays as it was.

#include <gtest/gtest.h>

#include "forms/report/LmxReportStream.h"
#include "forms/reporting/LmxReport.h"
#include "tests/forms/reporting/ReportFileBytes.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace nvx::reporting {
namespace {

using namespace nvx::report;

TLmxReportView AdapterTextView(std::u16string Name, std::u16string Text) {
  TLmxReportView view;
  view.Name = std::move(Name);
  view.Bounds = {0, 0, 300, 20};
  view.Text = std::move(Text);
  return view;
}

// A report of a grouped customer list with a page footer.
TLmxReport CustomerListReport() {
  TLmxReport report;
  report.Title = u"Kunden nach Ort";
  report.DataSets = {{u"FR_Kunden"}};
  report.MainDataSet = u"FR_Kunden";
  TLmxReportPage page;
  TLmxReportBand group;
  group.Kind = TLmxBandKind::GroupHeader;
  group.Name = u"Ort";
  group.Bounds = {0, 0, 680, 30};
  group.Condition = u"[Kunden.Ort]";
  group.Views.push_back(AdapterTextView(u"OrtText", u"Ort: [Kunden.Ort]"));
  TLmxReportBand data;
  data.Kind = TLmxBandKind::MasterData;
  data.Name = u"Daten";
  data.Bounds = {0, 0, 680, 20};
  data.Views.push_back(AdapterTextView(u"Name", u"[Kunden.Name]"));
  TLmxReportBand footer;
  footer.Kind = TLmxBandKind::PageFooter;
  footer.Name = u"Fuss";
  footer.Bounds = {0, 0, 680, 20};
  footer.Views.push_back(AdapterTextView(u"Seite", u"Seite [PAGE#] von [TOTALPAGES]"));
  footer.Views.back().Alignment = TLmxAlignment::Center;
  // Other tests rely on this order: Bands[1] is the data band whose settings they change.
  page.Bands = {group, data, footer};
  report.Pages.push_back(page);
  return report;
}

TEST(LmxReportAdapter, OurReportsRoundTripByteForByte) {
  TLmxReport written = CustomerListReport();
  ThvReport writer;
  // The adapter is given the report's address, so the report is declared first and destroyed last.
  writer.AttachReport(&written);
  writer.Order = "Nummer";
  writer.Selection = "$PLZ > 80000";
  const nvxtest::TempDir dir;
  const std::string file = dir.File("Kunden.ber");
  writer.SaveToFile(file);
  const std::vector<uint8_t> bytes = nvxtest::ReadAllBytes(file);

  TLmxReport read;
  ThvReport reader;
  reader.AttachReport(&read);
  reader.LoadFromFile(file);
  EXPECT_EQ(reader.Order, "Nummer");
  EXPECT_EQ(reader.Selection, "$PLZ > 80000");
  EXPECT_EQ(read.Pages, written.Pages);
  EXPECT_EQ(reader.FileName(), file);
  // Saving what was read and comparing whole files also catches differences outside the pages,
  // such as in the order and selection strings.
  reader.SaveToFile(dir.File("Kopie.ber"));
  EXPECT_EQ(nvxtest::ReadAllBytes(dir.File("Kopie.ber")), bytes);
}

TEST(LmxReportAdapter, FilesWithoutAStreamLoadWithoutPages) {
  const struct {
    const char* Case;
    std::vector<uint8_t> Bytes;
  } cases[] = {
      {"the 8-byte template", test::ReportHead(59).Bytes},
      {"version 59 with only the two strings", test::ReportHead(59).Str("Nummer").Str("").Bytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // Starts with pages on purpose, so that their absence afterwards is the work of loading.
    TLmxReport report = CustomerListReport();
    ThvReport adapter;
    adapter.AttachReport(&report);
    adapter.LoadFromBytes(c.Bytes);
    EXPECT_FALSE(report.HasPages()) << "the pages of before are gone";
    // A report without pages is saved as the head and the two strings, with no stream after them.
    // Taking the order from the adapter lets both cases share this line; in the second it is
    // "Nummer".
    EXPECT_EQ(adapter.SaveToBytes(), test::ReportHead(59).Str(adapter.Order).Str("").Bytes);
  }
}

TEST(LmxReportAdapter, ForeignStreamsAreRefusedAndTheFileStays) {
  const nvxtest::TempDir dir;
  const std::string file = dir.File("Fremd.ber");
  // Another program's stream after the two strings.
  const std::vector<uint8_t> foreign = test::ReportHead(59).Str("").Str("").Raw({0x54, 0x50, 0x46, 0x30, 7, 1, 2}).Bytes;
  nvxtest::WriteAllBytes(file, foreign);
  TLmxReport report = CustomerListReport();
  ThvReport adapter;
  adapter.AttachReport(&report);
  try {
    adapter.LoadFromFile(file);
    // FAIL returns from the test at once, so the checks after the catch run only when the load was
    // refused.
    FAIL() << "a foreign stream was loaded";
  } catch (const EReportFile& e) {
    EXPECT_EQ(e.what(), kMsgForeignReportStream);
  }
  EXPECT_EQ(nvxtest::ReadAllBytes(file), foreign) << "nothing is written";
  // The report had pages before the attempt, so a refused load must clear them too, not leave the
  // former report in place.
  EXPECT_FALSE(report.HasPages());

  // A stream of ours that is damaged is refused by the stream's own reader.
  std::vector<uint8_t> damaged = ReportFileBytes("", "", LmxWriteReportStream(CustomerListReport()));
  // Cutting the end leaves the head, the strings and the stream's signature whole. The stream is
  // thus still recognised as ours, and the error comes as ELmxReportError instead of the
  // EReportFile of a foreign one.
  damaged.resize(damaged.size() - 5);
  EXPECT_THROW(adapter.LoadFromBytes(damaged), ELmxReportError);
  EXPECT_FALSE(report.HasPages());
}

// Files whose stream keeps the designer's settings load them; a stream of a
// later version than ours is refused and its file stays as it was.
TEST(LmxReportAdapter, StreamVersionsOfTheDesignerSettings) {
  TLmxReport designed = CustomerListReport();
  // These four settings are changed so that the stream has to carry them; the assertion further
  // down pins the version it is then written with.
  designed.Pages[0].UseMargins = false;
  designed.Pages[0].Bands[1].Columns = 2;
  designed.Pages[0].Bands[1].Views[0].VAlignment = TLmxVerticalAlignment::Bottom;
  designed.Pages[0].Bands[1].Views[0].DisplayFormat = u"0.00";
  const std::vector<uint8_t> bytes = ReportFileBytes("", "", LmxWriteReportStream(designed));
  TLmxReport read;
  ThvReport adapter;
  adapter.AttachReport(&read);
  adapter.LoadFromBytes(bytes);
  EXPECT_EQ(read.Pages, designed.Pages);
  EXPECT_EQ(adapter.SaveToBytes(), bytes);

  const nvxtest::TempDir dir;
  const std::string file = dir.File("Neuer.ber");
  std::vector<uint8_t> later = bytes;
  // An empty string takes two bytes, so the version byte is at offset 18. A change to the head,
  // the string encoding or the signature moves it, and the assertion below then fails before a
  // wrong byte is overwritten.
  const size_t version = 8 + 2 + 2 + 6; // head, two empty strings, "NVXRST"
  ASSERT_EQ(later.at(version), kLmxReportStreamVersion3);
  later[version] = kLmxReportStreamVersion + 1;
  nvxtest::WriteAllBytes(file, later);
  try {
    adapter.LoadFromFile(file);
    FAIL() << "a later stream was loaded";
  } catch (const ELmxReportError& e) {
    // The 5 is kLmxReportStreamVersion + 1, so this text must change whenever the current version
    // is raised.
    EXPECT_STREQ(e.what(), "Berichtsdaten der Version 5 werden nicht unterstützt.");
  }
  EXPECT_EQ(nvxtest::ReadAllBytes(file), later) << "nothing is written";
}

// Every prefix of a report file of ours is refused cleanly, or loads.
TEST(LmxReportAdapter, CutReportFilesFailCleanly) {
  const std::vector<uint8_t> bytes = ReportFileBytes("Nummer", "", LmxWriteReportStream(CustomerListReport()));
  // Runs from the empty file to one byte short of the whole. Report and adapter are new for each
  // length, so pages found after a refusal can only come from that load.
  for (size_t size = 0; size < bytes.size(); ++size) {
    TLmxReport report;
    ThvReport adapter;
    adapter.AttachReport(&report);
    try {
      adapter.LoadFromBytes(std::span<const uint8_t>(bytes.data(), size));
    } catch (const platform::Exception&) {
      EXPECT_FALSE(report.HasPages()) << "cut at " << size;
    }
  }
}

} // namespace
} // namespace nvx::reporting
