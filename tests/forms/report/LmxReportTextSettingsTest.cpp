// A text view's vertical alignment and display format as preparation honours
// them: lines move down within their box, numbers of its expressions take
// the format and other values stay as they come.

#include <gtest/gtest.h>

#include "forms/report/LmxReportEngine.h"
#include "forms/report/LmxReportLayout.h"
#include "tests/forms/report/ReportTestData.h"

namespace nvx::report {
namespace {

using test::Band;
using test::TextView;
using test::TRow;
using test::TRowsDataSet;
using test::TRowsEvaluator;

// One master data band over Rows with one text view "Wert".
TLmxReport OneTextReport(const TLmxReportView& View) {
  TLmxReport report;
  report.MainDataSet = u"FR_POSTEN";
  report.DataSets = {{u"FR_POSTEN"}};
  TLmxReportPage page;
  page.Bands.push_back(Band(TLmxBandKind::MasterData, u"Band1", View.Bounds.Height, {View}));
  report.Pages.push_back(page);
  return report;
}

// The text lines the view printed, and the top of the first.
struct TPrinted {
  std::vector<std::u16string> Lines;
  int32_t FirstTop = -1;
};

TPrinted PrintOver(const TLmxReportView& View, std::vector<TRow> Rows) {
  TRowsDataSet data(std::move(Rows));
  TRowsEvaluator evaluator(data);
  const TLmxReport report = OneTextReport(View);
  TLmxReportEngine engine(report, evaluator);
  engine.BindDataSet(u"FR_POSTEN", data);
  const TLmxPreparedReport prepared = engine.Prepare();
  TPrinted printed;
  for (const TLmxPreparedItem& item : prepared.Pages.at(0).Items) {
    if (item.Kind != TLmxPreparedKind::Text) continue;
    if (printed.FirstTop < 0) printed.FirstTop = item.Top;
    printed.Lines.push_back(item.Text);
  }
  return printed;
}

TEST(LmxReportTextSettings, VerticalAlignmentMovesTheLinesWithinTheirBox) {
  TLmxFixedTextMeasure measure;
  TLmxReportView view = TextView(u"Wert", u"[Betrag]", {0, 0, 200, 72}); // 200 tenths high
  const int32_t box = LmxUnitsToTenths(view.Bounds.Height);
  const int32_t line = measure.LineHeight(view.Font);
  ASSERT_LT(line, box);
  const TPrinted top = PrintOver(view, {TRow{{u"Betrag", u"7"}}});
  ASSERT_EQ(top.Lines, std::vector<std::u16string>{u"7"});
  const struct {
    TLmxVerticalAlignment Alignment;
    int32_t Down; // tenths below the top-aligned line
  } cases[] = {
      {TLmxVerticalAlignment::Top, 0},
      {TLmxVerticalAlignment::Center, (box - line) / 2},
      {TLmxVerticalAlignment::Bottom, box - line},
  };
  for (const auto& c : cases) {
    view.VAlignment = c.Alignment;
    EXPECT_EQ(PrintOver(view, {TRow{{u"Betrag", u"7"}}}).FirstTop - top.FirstTop, c.Down)
        << "alignment " << int(c.Alignment);
  }
  // Lines that fill the box stay at its top whatever the alignment.
  EXPECT_EQ(LmxVerticalOffset(TLmxVerticalAlignment::Bottom, 100, 140), 0);
  EXPECT_EQ(LmxVerticalOffset(TLmxVerticalAlignment::Center, 100, 100), 0);
}

TEST(LmxReportTextSettings, DisplayFormatShapesNumbersOnly) {
  const struct {
    const char16_t* Format;
    const char16_t* Text;
    const char16_t* Value;
    const char16_t* Printed;
  } cases[] = {
      {u"#,##0.00", u"[Betrag]", u"1234,5", u"1.234,50"},
      {u"0.##", u"[Betrag]", u"2,5", u"2,5"},
      {u"0", u"[Betrag]", u"-3,5", u"-4"},                      // halves away from zero
      {u"#,##0.00", u"Summe: [Betrag] EUR", u"10", u"Summe: 10,00 EUR"}, // literal text keeps
      {u"#,##0.00", u"[Betrag]", u"Köln", u"Köln"},            // not a number
      {u"#,##0.00", u"[Betrag]", u"1.5", u"1.5"},              // not the German profile
      {u"", u"[Betrag]", u"1234,5", u"1234,5"},                // no format
      {u"0.0000000000000000000000000", u"[Betrag]", u"1,5", u"1,5"}, // too many decimals
  };
  for (const auto& c : cases) {
    TLmxReportView view = TextView(u"Wert", c.Text, {0, 0, 400, 18});
    view.DisplayFormat = c.Format;
    EXPECT_EQ(PrintOver(view, {TRow{{u"Betrag", c.Value}}}).Lines, std::vector<std::u16string>{c.Printed})
        << "case " << (&c - cases);
  }
}

} // namespace
} // namespace nvx::report
