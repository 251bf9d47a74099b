// The report stream: what is written reads back to the same model and the
// same bytes; cut, damaged and foreign bytes give a clear error.

#include <gtest/gtest.h>

#include <algorithm>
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

// A report whose page header embeds a picture's bytes.
TLmxReport LogoReport() {
  TLmxReport report = RichReport();
  TLmxReportView logo;
  logo.Kind = TLmxViewKind::Picture;
  logo.Name = u"Logo";
  logo.Bounds = {0, 0, 50, 20};
  logo.PictureData = {'B', 'M', 0, 1, 2, 0xFF, 0x80, 7};
  report.Pages[0].Bands[0].Views.push_back(logo);
  return report;
}

// Where the logo's picture (its 32-bit length, then its bytes) is stored.
size_t LogoPictureAt(const std::vector<uint8_t>& Stream) {
  const std::vector<uint8_t> stored = {8, 0, 0, 0, 'B', 'M', 0, 1, 2, 0xFF, 0x80, 7};
  const auto found = std::search(Stream.begin(), Stream.end(), stored.begin(), stored.end());
  EXPECT_NE(found, Stream.end());
  return static_cast<size_t>(found - Stream.begin());
}

TEST(LmxReportStream, EmbeddedPicturesRoundTripInVersion2) {
  const TLmxReport report = LogoReport();
  const std::vector<uint8_t> bytes = LmxWriteReportStream(report);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
            (std::vector<uint8_t>{'N', 'V', 'X', 'R', 'S', 'T', 2, 0}));
  TLmxReport read;
  LmxReadReportStream(read, bytes);
  EXPECT_EQ(read, report);
  EXPECT_EQ(LmxWriteReportStream(read), bytes);
  EXPECT_EQ(LmxWriteReportStream(RichReport())[6], 1) << "without an embedded picture, the old version";
}

TEST(LmxReportStream, BadEmbeddedPicturesAreRefused) {
  const std::vector<uint8_t> good = LmxWriteReportStream(LogoReport());
  const size_t at = LogoPictureAt(good);
  std::vector<uint8_t> withoutPicture = good; // one stream per report: version 2 only with a picture
  withoutPicture.erase(withoutPicture.begin() + static_cast<ptrdiff_t>(at + 4), withoutPicture.begin() + static_cast<ptrdiff_t>(at + 12));
  withoutPicture[at] = 0;
  std::vector<uint8_t> huge = good;
  std::fill(huge.begin() + static_cast<ptrdiff_t>(at), huge.begin() + static_cast<ptrdiff_t>(at + 4), uint8_t{0xFF});
  std::vector<uint8_t> beyondEnd = good;
  beyondEnd[at] = 0;
  beyondEnd[at + 2] = 0x10; // 1 MB, within the cap, past the end
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Message;
  } cases[] = {
      {"version 2 without a picture", withoutPicture, "Report stream: version 2 without an embedded picture."},
      {"huge picture", huge, "Report stream: embedded picture is too large."},
      {"picture beyond the end", beyondEnd, "Report stream is cut short: embedded picture missing."},
  };
  for (const auto& c : cases) {
    TLmxReport read = LogoReport();
    try {
      LmxReadReportStream(read, c.Bytes);
      ADD_FAILURE() << c.Name << " was read";
    } catch (const ELmxReportStreamError& e) {
      EXPECT_STREQ(e.what(), c.Message) << c.Name;
    }
    EXPECT_EQ(read, TLmxReport{}) << c.Name;
  }
  for (size_t length = 0; length < good.size(); ++length) { // cut anywhere, inside the picture too
    TLmxReport read = LogoReport();
    EXPECT_THROW(LmxReadReportStream(read, std::span<const uint8_t>(good.data(), length)), ELmxReportStreamError)
        << "cut at " << length;
    EXPECT_EQ(read, TLmxReport{}) << "cut at " << length;
  }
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
      {"later version", 6, {3, 0}, "Report stream version 3 is not supported."},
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
