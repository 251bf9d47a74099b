// Evaluation errors: the run completes, the errors are collected with their
// expression's text and reported after it.

#include <gtest/gtest.h>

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

// Both records fail both expressions, so the test can tell a run that carries on from one that
// stops at the first fault, and a fault listed once from one listed per record.
TEST(LmxReportErrors, ADivisionByZeroIsReportedAfterACompleteRun) {
  TLmxReport report;
  report.MainDataSet = u"FR_KUNDEN";
  TLmxReportPage page;
  page.Bands.push_back(Band(TLmxBandKind::MasterData, u"Band1", 15,
                            {TextView(u"Name", u"[Name]", {0, 0, 100, 15}),
                             TextView(u"Quote", u"= [KUNDEN.Nummer / 0]", {120, 0, 60, 15}),
                             TextView(u"Fehlt", u"[Umsatz]", {200, 0, 60, 15})}));
  report.Pages.push_back(page);
  TRowsDataSet rows({TRow{{u"Nummer", u"1"}, {u"Name", u"Anna"}}, TRow{{u"Nummer", u"2"}, {u"Name", u"Bernd"}}});
  TRowsEvaluator evaluator(rows);
  TLmxReportEngine engine(report, evaluator);
  engine.BindDataSet(u"FR_KUNDEN", rows);
  const TLmxPreparedReport prepared = engine.Prepare();

  ASSERT_EQ(prepared.PageCount(), 1);
  // A failed bracket prints as nothing: "= [KUNDEN.Nummer / 0]" leaves just "=", and Fehlt, which
  // is all bracket, leaves no text. The padding follows the position of Quote, so "=" stands after
  // 14 characters on both lines, 4 + 10 for Anna and 5 + 9 for Bernd.
  EXPECT_EQ(LmxPageTextLines(prepared.Pages[0]), (std::vector<std::u16string>{u"Anna          =", u"Bernd         ="}));
  EXPECT_EQ(evaluator.EndDocs, 1);
  // Each fault once, however many records repeat it.
  EXPECT_EQ(prepared.Errors, (std::vector<TLmxReportError>{{u"Quote", u"KUNDEN.Nummer / 0", u"Division durch Null"},
                                                           {u"Fehlt", u"Umsatz", u"Unbekannter Bezeichner Umsatz"}}));
  // Each error takes two lines, the object with its expression back in brackets and then the
  // message. "\r" only separates the lines, so none ends the text.
  EXPECT_EQ(LmxReportErrorText(prepared.Errors),
            u"Object Quote: [KUNDEN.Nummer / 0]\rDivision durch Null\rObject Fehlt: [Umsatz]\rUnbekannter Bezeichner Umsatz");
}

// The last line, which is the message, moves to the front, and the line before it follows after a
// blank line with its first "Object" turned into "Element". In the second case the closing "\r"
// does not count as an empty last line, and "Erste" is dropped.
TEST(LmxReportErrors, TheRunsEndMessage) {
  const struct {
    std::u16string ErrorText, Message;
  } cases[] = {
      {u"Object Quote: [KUNDEN.Nummer / 0]\rDivision durch Null", u"Division durch Null\r\rElement Quote: [KUNDEN.Nummer / 0]"},
      {u"Erste\rOBJECT A, object B\rLetzte\r", u"Letzte\r\rElement A, object B"}, // the first, any case
      {u"nur eine Zeile", u"nur eine Zeile"},
      {u"Zeile ohne Wort\rMeldung", u"Meldung\r\rZeile ohne Wort"},
  };
  for (const auto& c : cases) EXPECT_EQ(LmxReportEndMessage(c.ErrorText), c.Message);
}

TEST(LmxReportErrors, PicturesAndGroupConditionsReportTheirExpressions) {
  TLmxReport report;
  report.MainDataSet = u"FR_KUNDEN";
  TLmxReportPage page;
  TLmxReportBand group = Band(TLmxBandKind::GroupHeader, u"Gruppe", 15, {});
  // The rows have no Region field, so the condition fails on both records, yet the run goes on and
  // lists it once.
  group.Condition = u"[Region]";
  page.Bands.push_back(group);
  TLmxReportView picture;
  picture.Kind = TLmxViewKind::Picture;
  picture.Name = u"Bild";
  picture.Text = u"[KUNDEN.Bild]";
  picture.Bounds = {0, 0, 72, 36};
  picture.PictureMode = TLmxPictureMode::StretchFill;
  // The copy keeps kind, bounds and mode. Its text "Logo" has no brackets but is still evaluated
  // as an expression, and no column has that name.
  TLmxReportView missing = picture;
  missing.Name = u"Logo";
  missing.Text = u"Logo";
  page.Bands.push_back(Band(TLmxBandKind::MasterData, u"Band1", 40, {picture, missing}));
  report.Pages.push_back(page);
  TRowsDataSet rows({TRow{{u"Bild", u"x"}}, TRow{{u"Bild", u""}}});
  TRowsEvaluator evaluator(rows);
  TLmxReportEngine engine(report, evaluator);
  engine.BindDataSet(u"FR_KUNDEN", rows);
  const TLmxPreparedReport prepared = engine.Prepare();

  size_t pictures = 0;
  for (const TLmxPreparedItem& item : prepared.Pages.at(0).Items)
    if (item.Kind == TLmxPreparedKind::Picture) {
      ++pictures;
      // StretchFill gives the item the exact size of the view's bounds, whatever size the graphic
      // has.
      EXPECT_EQ(item.Width, LmxUnitsToTenths(72));
      EXPECT_EQ(item.Height, LmxUnitsToTenths(36));
    }
  EXPECT_EQ(pictures, 1u) << "the record with an empty blob shows none";
  // The group condition comes first because it is evaluated before the views of the record band.
  // The empty Bild of the second record is no error.
  EXPECT_EQ(prepared.Errors, (std::vector<TLmxReportError>{{u"Gruppe", u"Region", u"Unbekannter Bezeichner Region"},
                                                           {u"Logo", u"Logo", u"Unbekannter Bezeichner Logo"}}));
}

} // namespace
} // namespace nvx::report
