// Preparation over a small customer table: groups at each change of their
// condition, page headers and footers with the page count, stretching and
// splitting without losing a line, the evaluator's brackets.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "forms/report/LmxReportEngine.h"
#include "forms/report/LmxReportExport.h"
#include "tests/forms/report/ReportTestData.h"

namespace nvx::report {
namespace {

using test::Band;
using test::TextView;
using test::TRow;
using test::TRowsDataSet;
using test::TRowsEvaluator;

// Ort changes back to a value it had before: a group starts at each change.
std::vector<TRow> Customers() {
  const char16_t* const rows[][3] = {
      {u"1", u"Anna", u"Berlin"},   {u"2", u"Bernd", u"Berlin"}, {u"3", u"Clara", u"Hamburg"},
      {u"4", u"Dieter", u"Berlin"}, {u"5", u"Eva", u"Köln"},     {u"6", u"Frank", u"Köln"},
      {u"7", u"Gerda", u"Köln"},    {u"8", u"Hans", u"Mainz"},   {u"9", u"Ilse", u"Mainz"},
  };
  std::vector<TRow> customers;
  for (const auto& r : rows) customers.push_back(TRow{{u"Nummer", r[0]}, {u"Name", r[1]}, {u"Ort", r[2]}});
  return customers;
}

// A small page (60 x 50 mm, 10 mm margins) so that nine customers fill several.
TLmxReportPage SmallPage() {
  TLmxReportPage page;
  page.PaperWidth = 600;
  page.PaperHeight = 500;
  return page;
}

TLmxReport GroupedReport(std::u16string Footer) {
  TLmxReport report;
  report.MainDataSet = u"FR_KUNDEN";
  report.DataSets = {{u"FR_KUNDEN"}};
  TLmxReportPage page = SmallPage();
  page.Bands.push_back(Band(TLmxBandKind::ReportTitle, u"Band1", 15, {TextView(u"Titel", u"Kundenliste", {0, 0, 140, 15})}));
  TLmxReportBand group = Band(TLmxBandKind::GroupHeader, u"Band2", 15,
                              {TextView(u"Gruppe", u"Ort: [KUNDEN.Ort]", {0, 0, 140, 15})});
  group.Condition = u"[KUNDEN.Ort]";
  page.Bands.push_back(group);
  page.Bands.push_back(Band(TLmxBandKind::MasterData, u"Band3", 15,
                            {TextView(u"Nummer", u"[KUNDEN.Nummer]", {0, 0, 20, 15}),
                             TextView(u"Name", u"[Name]", {36, 0, 100, 15})}));
  page.Bands.push_back(Band(TLmxBandKind::ReportSummary, u"Band4", 15, {TextView(u"Ende", u"Ende", {0, 0, 60, 15})}));
  page.Bands.push_back(Band(TLmxBandKind::PageFooter, u"Band5", 15, {TextView(u"Fuss", std::move(Footer), {0, 0, 140, 15})}));
  report.Pages.push_back(page);
  return report;
}

TLmxPreparedReport PrepareOver(const TLmxReport& Report, TRowsDataSet& Rows, TRowsEvaluator& Evaluator) {
  TLmxReportEngine engine(Report, Evaluator);
  engine.BindDataSet(u"fr_kunden", Rows); // names compare ignoring case
  return engine.Prepare();
}

// Every page's text lines, the pages one after another.
std::vector<std::vector<std::u16string>> PageLines(const TLmxPreparedReport& Prepared) {
  std::vector<std::vector<std::u16string>> pages;
  for (const TLmxPreparedPage& page : Prepared.Pages) pages.push_back(LmxPageTextLines(page));
  return pages;
}

std::u16string Number(size_t N) {
  const std::string s = std::to_string(N);
  return std::u16string(s.begin(), s.end());
}

TEST(LmxReportPrepare, GroupsRowsAndPageFootersWithTheTotal) {
  for (const std::u16string footer : {u"Seite [PAGE#] von [TOTALPAGES]", u"Seite [page#] von [totalpages]",
                                      u"Seite [ Page# ] von [TotalPages]"}) {
    TRowsDataSet rows(Customers());
    TRowsEvaluator evaluator(rows);
    const TLmxPreparedReport prepared = PrepareOver(GroupedReport(footer), rows, evaluator);
    ASSERT_GT(prepared.PageCount(), 2);
    EXPECT_TRUE(prepared.Errors.empty());
    EXPECT_EQ(evaluator.Docs, 2) << "TOTALPAGES asks for two passes";

    std::vector<std::u16string> body;
    const auto pages = PageLines(prepared);
    for (size_t i = 0; i < pages.size(); ++i) {
      ASSERT_FALSE(pages[i].empty());
      EXPECT_EQ(pages[i].back(), u"Seite " + Number(i + 1) + u" von " + Number(pages.size()));
      body.insert(body.end(), pages[i].begin(), pages[i].end() - 1);
    }
    const std::vector<std::u16string> expected = {
        u"Kundenliste", u"Ort: Berlin", u"1   Anna",  u"2   Bernd", u"Ort: Hamburg", u"3   Clara",
        u"Ort: Berlin", u"4   Dieter", u"Ort: Köln",  u"5   Eva",   u"6   Frank",  u"7   Gerda",
        u"Ort: Mainz",  u"8   Hans",   u"9   Ilse", u"Ende"};
    EXPECT_EQ(body, expected);
  }
}

// Over pages of many heights, a group header never ends a page's body: it
// begins the next one with its first record, and no line is lost.
// A record band that may split keeps its header only with a part that shows
// something: here its picture, a little below the band's top, cannot be cut.
TEST(LmxReportPrepare, AGroupHeaderKeepsWithItsFirstRecord) {
  int headersMoved = 0;
  for (const bool splitWithPicture : {false, true})
  for (int32_t height = 400; height <= 900; height += 7) {
    TLmxReport report = GroupedReport(u"[PAGE#]");
    report.Pages[0].PaperHeight = height;
    if (splitWithPicture) {
      TLmxReportBand& master = report.Pages[0].Bands[2];
      master.Flags |= LmxBandFlag::Split;
      master.Bounds.Height = 45;
      master.Views[0].Bounds.Top = master.Views[1].Bounds.Top = 2;
      TLmxReportView picture;
      picture.Kind = TLmxViewKind::Picture;
      picture.Name = u"Bild";
      picture.Bounds = {140, 2, 30, 40};
      picture.PictureData = {1, 2, 3};
      master.Views.push_back(picture);
    }
    TRowsDataSet rows(Customers());
    TRowsEvaluator evaluator(rows);
    const auto pages = PageLines(PrepareOver(report, rows, evaluator));
    std::vector<std::u16string> body;
    for (size_t i = 0; i < pages.size(); ++i) {
      ASSERT_GE(pages[i].size(), 2u) << "height " << height;
      const std::u16string& last = pages[i][pages[i].size() - 2]; // the line above the footer
      EXPECT_NE(last.rfind(u"Ort:", 0), 0u) << "height " << height << ", page " << i + 1 << ", split " << splitWithPicture;
      if (i > 0 && pages[i].front().rfind(u"Ort:", 0) == 0) ++headersMoved;
      body.insert(body.end(), pages[i].begin(), pages[i].end() - 1);
    }
    EXPECT_EQ(body.size(), 16u) << "height " << height;
  }
  EXPECT_GT(headersMoved, 0) << "some heights break right before a group";
}

// A title above the list keeps with it as a group header does: over pages
// of many heights it never ends a page's body alone.
TEST(LmxReportPrepare, ATitleKeepsWithWhatFollows) {
  int titlesMoved = 0;
  for (int32_t height = 500; height <= 800; height += 7) { // the first title always fits a page
    TLmxReport report = GroupedReport(u"[PAGE#]");
    report.Pages[0].PaperHeight = height;
    auto& bands = report.Pages[0].Bands;
    bands.insert(bands.begin(), Band(TLmxBandKind::ReportTitle, u"Deckblatt", 80,
                                     {TextView(u"Deck", u"Deckblatt", {0, 0, 140, 15})}));
    TRowsDataSet rows(Customers());
    TRowsEvaluator evaluator(rows);
    const auto pages = PageLines(PrepareOver(report, rows, evaluator));
    size_t lines = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
      ASSERT_GE(pages[i].size(), 2u) << "height " << height;
      const std::u16string& last = pages[i][pages[i].size() - 2]; // the line above the footer
      EXPECT_NE(last, u"Kundenliste") << "height " << height << ", page " << i + 1;
      EXPECT_NE(last.rfind(u"Ort:", 0), 0u) << "height " << height << ", page " << i + 1;
      if (i > 0 && pages[i].front() == u"Kundenliste") ++titlesMoved;
      lines += pages[i].size() - 1;
    }
    EXPECT_EQ(lines, 17u) << "height " << height;
  }
  EXPECT_GT(titlesMoved, 0) << "some heights leave no room for the list below the first title";
}

// A group footer closes each group with the values of its last record, the
// inner group's footer before the outer one's, on pages of any height.
TEST(LmxReportPrepare, GroupFootersCloseTheirGroupsWithTheLastRecordsValues) {
  for (const int32_t height : {5000, 450}) {
    TLmxReport report = GroupedReport(u"[PAGE#]");
    report.Pages[0].PaperHeight = height;
    auto& bands = report.Pages[0].Bands;
    // an inner group per Nummer, so that every record closes one
    TLmxReportBand inner = Band(TLmxBandKind::GroupHeader, u"Innen", 15, {});
    inner.Condition = u"[KUNDEN.Nummer]";
    bands.insert(bands.begin() + 2, inner);
    bands.push_back(Band(TLmxBandKind::GroupFooter, u"OrtFuss", 15,
                         {TextView(u"OrtSumme", u"Ende [KUNDEN.Ort] nach [KUNDEN.Name]", {0, 0, 160, 15})}));
    bands.push_back(Band(TLmxBandKind::GroupFooter, u"InnenFuss", 15,
                         {TextView(u"InnenSumme", u"-- [KUNDEN.Nummer]", {0, 0, 160, 15})}));
    TRowsDataSet rows(Customers());
    TRowsEvaluator evaluator(rows);
    const auto pages = PageLines(PrepareOver(report, rows, evaluator));
    std::vector<std::u16string> body;
    for (const auto& page : pages) body.insert(body.end(), page.begin(), page.end() - 1);
    std::vector<std::u16string> expected = {u"Kundenliste"}; // built from the rows, not by the engine
    const std::vector<TRow> customers = Customers();
    for (size_t i = 0; i < customers.size(); ++i) {
      const TRow& row = customers[i];
      if (i == 0 || customers[i - 1].at(u"Ort") != row.at(u"Ort")) expected.push_back(u"Ort: " + row.at(u"Ort"));
      expected.push_back(row.at(u"Nummer") + u"   " + row.at(u"Name"));
      expected.push_back(u"-- " + row.at(u"Nummer"));
      if (i + 1 == customers.size() || customers[i + 1].at(u"Ort") != row.at(u"Ort"))
        expected.push_back(u"Ende " + row.at(u"Ort") + u" nach " + row.at(u"Name"));
    }
    expected.push_back(u"Ende");
    EXPECT_EQ(body, expected) << "height " << height;
    if (height < 1000) {
      EXPECT_GT(pages.size(), 2u);
    }
  }
}

// Records in columns side by side, row by row, as the band's own columns or
// the page's say; rows that do not fit continue on the next page in order.
TEST(LmxReportPrepare, MasterDataPrintsInColumns) {
  const struct {
    const char* Name;
    int32_t BandColumns, BandWidth, BandGap; // report units
    int32_t PageColumns, PageGap;            // tenths of a millimetre
    int32_t Pitch;                           // expected, tenths of a millimetre
  } cases[] = {
      {"band columns", 3, 100, 20, 1, 0, 333},         // (100 + 20) / 3.6 mm
      {"page columns", 1, 0, 0, 2, 100, (400 + 100) / 2}, // 40 mm inside the margins, a 10 mm gap
  };
  for (const auto& c : cases) {
    for (const int32_t height : {2000, 300}) { // 300: two rows a page
      SCOPED_TRACE(std::string(c.Name) + ", height " + std::to_string(height));
      TLmxReport report;
      report.MainDataSet = u"FR_KUNDEN";
      TLmxReportPage page = SmallPage();
      page.PaperHeight = height;
      page.Columns = c.PageColumns;
      page.ColumnGap = c.PageGap;
      TLmxReportBand master = Band(TLmxBandKind::MasterData, u"Band1", 15, {TextView(u"Name", u"[Name]", {0, 0, 60, 15})});
      master.Columns = c.BandColumns;
      master.ColumnWidth = c.BandWidth;
      master.ColumnGap = c.BandGap;
      page.Bands.push_back(master);
      report.Pages.push_back(page);
      TRowsDataSet rows(Customers());
      TRowsEvaluator evaluator(rows);
      const TLmxPreparedReport prepared = PrepareOver(report, rows, evaluator);
      const int32_t columns = std::max(c.BandColumns, c.PageColumns);
      std::vector<std::u16string> names;
      for (size_t p = 0; p < prepared.Pages.size(); ++p) {
        int32_t firstTop = -1, firstLeft = -1, at = 0;
        for (const TLmxPreparedItem& item : prepared.Pages[p].Items) {
          if (item.Kind != TLmxPreparedKind::Text) continue;
          if (firstTop < 0) firstTop = item.Top;
          if (firstLeft < 0) firstLeft = item.Left;
          EXPECT_EQ(item.Left, firstLeft + (at % columns) * c.Pitch) << "record " << names.size() + 1;
          EXPECT_EQ(item.Top, firstTop + (at / columns) * LmxUnitsToTenths(15)) << "record " << names.size() + 1;
          names.push_back(item.Text);
          ++at;
        }
      }
      std::vector<std::u16string> expected;
      for (const TRow& row : Customers()) expected.push_back(row.at(u"Name"));
      EXPECT_EQ(names, expected);
      if (height < 1000) {
        EXPECT_GT(prepared.PageCount(), 1);
      }
    }
  }
}

// A group header between records in columns ends their row: it and the
// records after it print below the row, never over it.
TEST(LmxReportPrepare, AGroupHeaderEndsARowOfColumns) {
  TLmxReport report = GroupedReport(u"[PAGE#]");
  report.Pages[0].PaperHeight = 2000;
  TLmxReportBand& master = report.Pages[0].Bands[2];
  master.Columns = 3;
  master.ColumnWidth = 50;
  TRowsDataSet rows(Customers());
  TRowsEvaluator evaluator(rows);
  const TLmxPreparedReport prepared = PrepareOver(report, rows, evaluator);
  ASSERT_EQ(prepared.PageCount(), 1);
  int32_t lowestBefore = -1; // the lowest top printed so far
  int32_t headerTop = -1;
  int headers = 0;
  for (const TLmxPreparedItem& item : prepared.Pages[0].Items) {
    if (item.Kind != TLmxPreparedKind::Text || item.Text == u"1") continue; // the footer
    const std::string text(item.Text.begin(), item.Text.end());
    if (item.Text.rfind(u"Ort:", 0) == 0) {
      EXPECT_GT(item.Top, lowestBefore) << text;
      headerTop = item.Top;
      ++headers;
    } else {
      EXPECT_GT(item.Top, headerTop) << text << " below its header";
    }
    lowestBefore = std::max(lowestBefore, item.Top);
  }
  EXPECT_EQ(headers, 5);
}

TEST(LmxReportPrepare, PageHeaderFlagsAndNewPages) {
  TLmxReport report = GroupedReport(u"[PAGE#]");
  TLmxReportPage& page = report.Pages[0];
  page.PaperHeight = 3000; // room for everything on one page but for the breaks
  page.Bands.push_back(Band(TLmxBandKind::PageHeader, u"Kopf", 15, {TextView(u"Kopf", u"Kopfzeile", {0, 0, 100, 15})}, 0));
  page.Bands[1].Flags |= LmxBandFlag::StartNewPage; // each group on a page of its own
  TRowsDataSet rows(Customers());
  TRowsEvaluator evaluator(rows);
  const auto pages = PageLines(PrepareOver(report, rows, evaluator));
  ASSERT_EQ(pages.size(), 6u); // the title's page, then five groups
  EXPECT_EQ(pages[0], (std::vector<std::u16string>{u"Kundenliste", u"1"})) << "no page header on page 1";
  EXPECT_EQ(pages[1], (std::vector<std::u16string>{u"Kopfzeile", u"Ort: Berlin", u"1   Anna", u"2   Bernd", u"2"}));
  EXPECT_EQ(pages[5].front(), u"Kopfzeile");
  EXPECT_EQ(pages[5][1], u"Ort: Mainz");
  EXPECT_EQ(evaluator.Docs, 1) << "one pass without TOTALPAGES";
  EXPECT_EQ(evaluator.Pages, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
}

// A view holding its own picture draws it on every page, decoded once per pass.
TEST(LmxReportPrepare, AnEmbeddedPictureIsDrawnOnEveryPage) {
  TLmxReport report = GroupedReport(u"Seite [PAGE#] von [TOTALPAGES]");
  TLmxReportView logo;
  logo.Kind = TLmxViewKind::Picture;
  logo.Name = u"Logo";
  logo.Text = u"[Unbekannt]"; // not evaluated: the view's own bytes win
  logo.Bounds = {0, 0, 40, 10};
  logo.PictureMode = TLmxPictureMode::StretchFill;
  logo.PictureData = std::vector<uint8_t>(33, 0x42);
  report.Pages[0].Bands.push_back(Band(TLmxBandKind::PageHeader, u"Kopf", 10, {logo}));
  TRowsDataSet rows(Customers());
  TRowsEvaluator evaluator(rows);
  const TLmxPreparedReport prepared = PrepareOver(report, rows, evaluator);
  ASSERT_GT(prepared.PageCount(), 1);
  for (const TLmxPreparedPage& page : prepared.Pages) {
    const auto picture = std::find_if(page.Items.begin(), page.Items.end(),
                                      [](const TLmxPreparedItem& i) { return i.Kind == TLmxPreparedKind::Picture; });
    ASSERT_NE(picture, page.Items.end());
    EXPECT_EQ(picture->Graphic->Width(), 33) << "the graphic of the view's bytes";
    EXPECT_EQ((TLmxRect{picture->Left, picture->Top, picture->Width, picture->Height}),
              (TLmxRect{page.MarginLeft, report.Pages[0].MarginTop, LmxUnitsToTenths(40), LmxUnitsToTenths(10)}));
  }
  EXPECT_EQ(evaluator.EmbeddedDecodes, 2) << "once in each of the two passes";
  EXPECT_TRUE(prepared.Errors.empty());
}

TEST(LmxReportPrepare, AChangedOuterGroupReprintsTheInnerOne) {
  TLmxReport report;
  report.MainDataSet = u"FR_KUNDEN";
  TLmxReportPage page;
  TLmxReportBand land = Band(TLmxBandKind::GroupHeader, u"Land", 15, {TextView(u"Land", u"Land [Land]", {0, 0, 100, 15})});
  land.Condition = u"[Land]";
  TLmxReportBand ort = Band(TLmxBandKind::GroupHeader, u"Ort", 15, {TextView(u"Ort", u"Ort [Ort]", {0, 0, 100, 15})});
  ort.Condition = u"Ort"; // bare, without brackets
  page.Bands = {land, ort, Band(TLmxBandKind::MasterData, u"Band1", 15, {TextView(u"Name", u"[Name]", {0, 0, 100, 15})})};
  report.Pages.push_back(page);
  TRowsDataSet rows({TRow{{u"Land", u"DE"}, {u"Ort", u"Berlin"}, {u"Name", u"Anna"}},
                     TRow{{u"Land", u"DE"}, {u"Ort", u"Berlin"}, {u"Name", u"Bernd"}},
                     TRow{{u"Land", u"AT"}, {u"Ort", u"Berlin"}, {u"Name", u"Clara"}},
                     TRow{{u"Land", u"AT"}, {u"Ort", u"Wien"}, {u"Name", u"Dieter"}}});
  TRowsEvaluator evaluator(rows);
  const auto pages = PageLines(PrepareOver(report, rows, evaluator));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0], (std::vector<std::u16string>{u"Land DE", u"Ort Berlin", u"Anna", u"Bernd", u"Land AT",
                                                   u"Ort Berlin", u"Clara", u"Ort Wien", u"Dieter"}));
}

// How the memo's 120 words are joined.
enum class TMemoShape { Lines, Paragraph, OneWord };

// A record with a long memo, then one more record.
struct TMemoCase {
  const char* Name;
  uint32_t Flags;
  TMemoShape Shape; // a line per word ("\n"), a paragraph broken at spaces, or one word broken anywhere
};

TEST(LmxReportPrepare, LongMemosStretchAndSplitWithoutLosingALine) {
  const std::vector<TMemoCase> cases = {
      {"split lines", LmxBandFlag::Stretch | LmxBandFlag::Split, TMemoShape::Lines},
      {"split paragraph", LmxBandFlag::Stretch | LmxBandFlag::Split, TMemoShape::Paragraph},
      {"split word", LmxBandFlag::Stretch | LmxBandFlag::Split, TMemoShape::OneWord},
      {"higher than a page, no split flag", LmxBandFlag::Stretch, TMemoShape::Lines},
  };
  for (const TMemoCase& c : cases) {
    std::u16string memo;
    std::vector<std::u16string> words;
    for (int i = 1; i <= 120; ++i) {
      words.push_back(u"Zeile" + Number(i));
      if (i > 1) memo += c.Shape == TMemoShape::Lines ? u"\n" : c.Shape == TMemoShape::Paragraph ? u" " : u"";
      memo += words.back();
    }
    TLmxReport report;
    report.MainDataSet = u"FR_KUNDEN";
    TLmxReportPage page = SmallPage();
    page.Bands.push_back(Band(TLmxBandKind::MasterData, u"Band1", 30,
                              {TextView(u"Name", u"[Name]", {0, 0, 100, 15}),
                               TextView(u"Memo", u"[Memo]", {0, 15, 120, 15}, true)},
                              c.Flags));
    page.Bands.push_back(Band(TLmxBandKind::PageFooter, u"Band2", 15, {TextView(u"Fuss", u"Fuss [PAGE#]", {0, 0, 100, 15})}));
    report.Pages.push_back(page);
    TRowsDataSet rows({TRow{{u"Name", u"Erster"}, {u"Memo", memo}}, TRow{{u"Name", u"Zweiter"}, {u"Memo", u""}}});
    TRowsEvaluator evaluator(rows);
    const TLmxPreparedReport prepared = PrepareOver(report, rows, evaluator);

    ASSERT_GT(prepared.PageCount(), 2) << c.Name;
    std::vector<std::u16string> body;
    for (const TLmxPreparedPage& p : prepared.Pages) {
      const int32_t footerTop = p.Height - page.MarginBottom - LmxUnitsToTenths(15);
      for (const TLmxPreparedItem& item : p.Items)
        if (item.Text.rfind(u"Fuss", 0) != 0) {
          EXPECT_LE(item.Top + item.Height, footerTop) << c.Name << " overlaps the footer";
        }
      const auto lines = LmxPageTextLines(p);
      EXPECT_EQ(lines.back(), u"Fuss " + Number(static_cast<size_t>(&p - prepared.Pages.data()) + 1)) << c.Name;
      body.insert(body.end(), lines.begin(), lines.end() - 1);
    }
    std::vector<std::u16string> expected = {u"Erster"};
    if (c.Shape == TMemoShape::Lines) expected.insert(expected.end(), words.begin(), words.end());
    expected.push_back(u"Zweiter");
    if (c.Shape == TMemoShape::Lines) {
      EXPECT_EQ(body, expected) << c.Name;
    } else { // the lines hold every character in order
      ASSERT_GE(body.size(), 3u);
      EXPECT_EQ(body.front(), u"Erster");
      EXPECT_EQ(body.back(), u"Zweiter");
      const std::u16string separator = c.Shape == TMemoShape::Paragraph ? u" " : u"";
      const std::u16string joined =
          std::accumulate(body.begin() + 2, body.end() - 1, body[1],
                          [&separator](std::u16string a, const std::u16string& b) { return a + separator + b; });
      EXPECT_EQ(joined, memo) << c.Name;
    }
  }
}

TEST(LmxReportPrepare, ABandThatDoesNotFitMovesWhole) {
  TLmxReport report;
  report.MainDataSet = u"FR_KUNDEN";
  TLmxReportPage page = SmallPage();
  // Three lines per record: two records fit a page of 800 tenths only whole.
  page.PaperHeight = 1000;
  page.Bands.push_back(Band(TLmxBandKind::MasterData, u"Band1", 100,
                            {TextView(u"A", u"[Name] a [PAGE#]", {0, 0, 100, 15}), TextView(u"B", u"[Name] b", {0, 40, 100, 15}),
                             TextView(u"C", u"[Name] c", {0, 80, 100, 15})}));
  report.Pages.push_back(page);
  TRowsDataSet rows(Customers());
  TRowsEvaluator evaluator(rows);
  const auto pages = PageLines(PrepareOver(report, rows, evaluator));
  ASSERT_EQ(pages.size(), 5u);
  for (size_t page = 0; page < pages.size(); ++page) { // a record's three lines together, numbered by their page
    const auto& lines = pages[page];
    ASSERT_EQ(lines.size() % 3, 0u);
    for (size_t i = 0; i < lines.size(); i += 3) {
      const std::u16string name = lines[i + 2].substr(0, lines[i + 2].size() - 2);
      EXPECT_EQ(lines[i], name + u" a " + Number(page + 1));
      EXPECT_EQ(lines[i + 1], name + u" b");
    }
  }
}

TEST(LmxReportPrepare, RefusesAReportWithoutPagesOrAnUnboundDataSet) {
  TRowsDataSet rows(Customers());
  TRowsEvaluator evaluator(rows);
  TLmxReport empty;
  EXPECT_THROW(TLmxReportEngine(empty, evaluator).Prepare(), ELmxReportError);
  const TLmxReport report = GroupedReport(u"");
  TLmxReportEngine unbound(report, evaluator);
  try {
    unbound.Prepare();
    ADD_FAILURE() << "prepared without its data set";
  } catch (const ELmxReportError& e) {
    EXPECT_STREQ(e.what(), "The report's data set \"FR_KUNDEN\" is not bound.");
  }
}

} // namespace
} // namespace nvx::report
