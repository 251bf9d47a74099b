// The report stream: what is written reads back to the same model and the
// same bytes; cut, damaged and foreign bytes give a clear error.

#include <gtest/gtest.h>

#include <random>

#include "forms/report/LmxReportStream.h"
#include "tests/forms/report/ReportTestData.h"

namespace nvx::report {
namespace {

using test::Band;
using test::TextView;

// A report with every part of the model set away from its default.
TLmxReport RichReport() {
  TLmxReport report;
  report.Title = u"Kunden nach Ort ÄÖÜ €";
  report.MainDataSet = u"FR_KUNDEN";
  report.TwoPass = true;
  report.DataSets = {{u"FR_KUNDEN"}, {u"FR_ORT"}};
  TLmxReportPage page;
  page.PaperWidth = 2970;
  page.PaperHeight = 2100;
  page.PaperCode = 9;
  page.Orientation = TLmxOrientation::Landscape;
  page.MarginLeft = 150;
  page.MarginTop = 120;
  page.MarginRight = 90;
  page.MarginBottom = 80;
  page.Columns = 2;
  page.ColumnGap = 50;
  TLmxReportView text = TextView(u"Memo1", u"Seite [PAGE#] von [TOTALPAGES]\nzweite Zeile", {3, 4, 200, 18}, true);
  text.Font = TLmxFont{u"Courier New", 12, LmxFontStyle::Bold | LmxFontStyle::Underline, 0x00112233};
  text.Alignment = TLmxAlignment::Center;
  text.WordWrap = false;
  text.Frame = TLmxFrame{LmxFrameSide::Top | LmxFrameSide::Bottom, 2, 0x00445566};
  text.Filled = true;
  text.FillColor = 0x00DDEEFF;
  TLmxReportView line;
  line.Kind = TLmxViewKind::Line;
  line.Name = u"Line1";
  line.Bounds = {0, 10, 300, 0};
  line.LineColor = 0x000000FF;
  line.LineWidth = 2;
  TLmxReportView frame;
  frame.Kind = TLmxViewKind::Frame;
  frame.Name = u"Frame1";
  frame.Bounds = {1, 2, 3, 4};
  frame.Frame.Sides = LmxFrameSide::All;
  TLmxReportView picture;
  picture.Kind = TLmxViewKind::Picture;
  picture.Name = u"Bild1";
  picture.Text = u"[KUNDEN.Bild]";
  picture.Bounds = {400, 0, 100, 60};
  picture.PictureMode = TLmxPictureMode::StretchProportional;
  page.Bands.push_back(Band(TLmxBandKind::PageHeader, u"Band1", 30, {text}, 0));
  TLmxReportBand group = Band(TLmxBandKind::GroupHeader, u"Band2", 20, {line, frame},
                              LmxBandFlag::Stretch | LmxBandFlag::Split | LmxBandFlag::StartNewPage);
  group.Condition = u"[KUNDEN.Ort]";
  group.Bounds = {10, 40, 680, 20};
  page.Bands.push_back(group);
  TLmxReportBand master = Band(TLmxBandKind::MasterData, u"Band3", 60, {picture});
  master.DataSet = u"FR_ORT";
  page.Bands.push_back(master);
  report.Pages.push_back(page);
  report.Pages.push_back(TLmxReportPage{});
  return report;
}

TEST(LmxReportStream, RoundTripsModelAndBytes) {
  const TLmxReport report = RichReport();
  const std::vector<uint8_t> bytes = LmxWriteReportStream(report);
  ASSERT_TRUE(LmxIsReportStream(bytes));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
            (std::vector<uint8_t>{'N', 'V', 'X', 'R', 'S', 'T', 1, 0}));
  TLmxReport read;
  LmxReadReportStream(read, bytes);
  EXPECT_EQ(read, report);
  EXPECT_EQ(LmxWriteReportStream(read), bytes);

  TLmxReport empty; // a report without pages also round-trips
  LmxReadReportStream(read, LmxWriteReportStream(empty));
  EXPECT_EQ(read, empty);
}

TEST(LmxReportStream, EveryCutGivesAClearErrorAndAnEmptyReport) {
  const std::vector<uint8_t> bytes = LmxWriteReportStream(RichReport());
  for (size_t length = 0; length < bytes.size(); ++length) {
    TLmxReport read = RichReport();
    try {
      LmxReadReportStream(read, std::span<const uint8_t>(bytes.data(), length));
      ADD_FAILURE() << "a stream cut at " << length << " was read";
    } catch (const ELmxReportStreamError& e) {
      EXPECT_NE(std::string(e.what()).find("Report stream"), std::string::npos) << e.what();
    }
    EXPECT_EQ(read, TLmxReport{}) << "cut at " << length;
  }
}

// Offsets into a written stream of the rich report.
struct TDamage {
  const char* Name;
  size_t Offset;
  std::vector<uint8_t> Bytes; // written over the stream at Offset; empty: a byte appended
  const char* Message;
};

TEST(LmxReportStream, DamagedStreamsAreRefusedWithTheirReason) {
  const std::vector<uint8_t> good = LmxWriteReportStream(RichReport());
  const size_t titleEnd = 8 + 4 + 2 * RichReport().Title.size();
  const size_t mainEnd = titleEnd + 4 + 2 * RichReport().MainDataSet.size();
  const size_t pagesAt = mainEnd + 1 + 2 + (4 + 2 * 9) + (4 + 2 * 6); // two-pass, data sets
  const size_t firstBandAt = pagesAt + 2 + 4 * 3 + 1 + 4 * 6 + 2;
  const std::vector<TDamage> damages = {
      {"foreign magic", 0, {'X'}, "Not a report stream (unknown magic)."},
      {"later version", 6, {2, 0}, "Report stream version 2 is not supported."},
      {"huge title", 8, {0xFF, 0xFF, 0xFF, 0x7F}, "Report stream: title is too long."},
      {"title beyond the end", 8, {0x00, 0x00, 0x01, 0x00}, "Report stream is cut short: title missing."},
      {"two-pass flag not 0 or 1", mainEnd, {7}, "Report stream: bad value of two-pass flag."},
      {"too many pages", pagesAt, {0xE9, 0x03}, "Report stream: too many pages."},
      {"zero paper width", pagesAt + 2, {0, 0, 0, 0}, "Report stream: bad paper size."},
      {"unknown band kind", firstBandAt, {9}, "Report stream: unknown band kind."},
      {"byte after the report", 0, {}, "Report stream: bytes follow the report."},
  };
  for (const TDamage& damage : damages) {
    std::vector<uint8_t> bytes = good;
    if (damage.Bytes.empty()) bytes.push_back(0);
    else std::copy(damage.Bytes.begin(), damage.Bytes.end(), bytes.begin() + static_cast<ptrdiff_t>(damage.Offset));
    TLmxReport read;
    try {
      LmxReadReportStream(read, bytes);
      ADD_FAILURE() << damage.Name << " was read";
    } catch (const ELmxReportStreamError& e) {
      EXPECT_STREQ(e.what(), damage.Message) << damage.Name;
    }
  }
}

TEST(LmxReportStream, RandomDamageIsReadSoundlyOrRefused) {
  const std::vector<uint8_t> good = LmxWriteReportStream(RichReport());
  std::mt19937 random(77);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes = good;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    TLmxReport read;
    try {
      LmxReadReportStream(read, bytes);
    } catch (const ELmxReportStreamError&) {
      continue;
    }
    EXPECT_EQ(LmxWriteReportStream(read), bytes) << "round " << round; // what reads, writes back the same
  }
}

} // namespace
} // namespace nvx::report
