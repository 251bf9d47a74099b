// Units, page set-up and the position on the page.

#include <gtest/gtest.h>

#include "tests/runtime/PrintOutTestSupport.h"

namespace {

using UnitsTest = nvxtest::RecordedPrintOutTest;

TEST_F(UnitsTest, CharactersAndLinesScaleByTheMeasuredLetterA) {
  // Margins are given in characters and lines and kept in device units: 5 x 10 = 50 on the left, 2
  // x 20 = 40 at the top. The footer reserve is taken as device units and stays 40.
  StartJob(std::nullopt, 1, /*Left*/ 5, /*Top*/ 2, /*Right*/ 3, /*Bottom*/ 1, /*FooterReserve*/ 40);
  TNvxPrintOut& p = *printOut;
  EXPECT_EQ(p.CharWidth(), 10);
  EXPECT_EQ(p.LineHeight(), 20);
  EXPECT_EQ(p.PageWidth(), 800);
  EXPECT_EQ(p.PageHeight(), 600);
  EXPECT_EQ(p.LeftMargin(), 50);
  EXPECT_EQ(p.TopMargin(), 40);
  EXPECT_EQ(p.RightMargin(), 30);
  EXPECT_EQ(p.BottomMargin(), 20);
  EXPECT_EQ(p.FooterReserve(), 40);
  EXPECT_EQ(p.DX(), 10);
  EXPECT_EQ(p.DY(), 10);
  EXPECT_EQ(p.FontMetric(), 100);
  EXPECT_EQ(p.Y(), 40) << "line 0 lies on the top margin";
  EXPECT_EQ(p.ScaleX(7), 70);
  EXPECT_EQ(p.ScaleY(7), 140);
  // Going back to job units drops the remainder: 75 / 10 gives 7 and 75 / 20 gives 3.
  EXPECT_EQ(p.UnscaleX(75), 7);
  EXPECT_EQ(p.UnscaleY(75), 3);
}

TEST_F(UnitsTest, ScalesHoldTo16Bits) {
  StartJob();
  const struct {
    int32_t JobUnits;
    // With a character width of 10, 3276 gives 32760 and still fits, while 3277 would give 32770
    // and is held at 32767. Without the limit the value would wrap to the other sign.
    int16_t Device;
  } cases[] = {{3276, 32760}, {3277, 32767}, {1'000'000, 32767}, {-3276, -32760}, {-3277, -32768}, {-1'000'000, -32768}};
  for (const auto& c : cases) EXPECT_EQ(printOut->ScaleX(c.JobUnits), c.Device) << c.JobUnits;
}

TEST_F(UnitsTest, MillimetreUnitsScaleByTheResolution) {
  // The first callback supplies the resolution, 300 across and 600 down; it must be set before the
  // job starts.
  NvxSetDrawingCallbacks([] { return TNvxExtent{300, 600}; }, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  printOut->SetUnit(10); // before the page is known: remembered
  StartJob();
  EXPECT_EQ(printOut->ScaleX(1), 11) << "300 x 10 div 254";
  EXPECT_EQ(printOut->ScaleY(1), 23) << "600 x 10 div 254";
  printOut->SetUnit(1);
  // The factor is cut to a whole number before it is multiplied, so 100 units give 100 x 1, not
  // 300 x 100 div 254 = 118.
  EXPECT_EQ(printOut->ScaleX(100), 100) << "300 x 1 div 254 is 1";
  // Unit 0 returns to scaling by the character width.
  printOut->SetUnit(0);
  EXPECT_EQ(printOut->ScaleX(1), printOut->CharWidth());
}

TEST_F(UnitsTest, SettingsAreRememberedOnlyUntilThePageIsKnown) {
  TNvxPrintOut& p = *printOut;
  p.SetLeftMargin(4, false); // page width still 0: remembered only
  EXPECT_EQ(p.LeftMargin(), 0);
  // The remembered value is in job units, 4 characters, because there is no page yet to convert it
  // for.
  EXPECT_EQ(NvxReadInt16(p.PageSettings(), NvxPageSetting::LeftMargin), 4);
  StartJob();
  p.SetLeftMargin(4, false);
  EXPECT_EQ(p.LeftMargin(), 40);
  p.SetTopMargin(3, false);
  EXPECT_EQ(p.Y(), 60) << "the top margin also moves y";
  // With true as the second argument the height stays at 600; with false the 20 lines take effect
  // as 20 x 20 = 400, and the page settings then hold that device value.
  p.SetPageLength(20, true);
  EXPECT_EQ(p.PageHeight(), 600);
  p.SetPageLength(20, false);
  EXPECT_EQ(p.PageHeight(), 400);
  EXPECT_EQ(NvxReadInt32(p.PageSettings(), NvxPageSetting::PageHeight), 400);
  p.SetPageWidth(40, false);
  EXPECT_EQ(p.PageWidth(), 400);
}

TEST_F(UnitsTest, LinesCountAndReachTheSessionsLineNumber) {
  StartJob(std::nullopt, 1, 2);
  TNvxPrintOut& p = *printOut;
  // StartLine moves X to the left margin, 2 x 10 = 20. NewLine sets X to 0, not to the margin, so
  // a line that should respect the margin needs StartLine again.
  p.StartLine();
  EXPECT_EQ(p.X(), 20);
  p.NewLine();
  p.NewLine();
  EXPECT_EQ(p.X(), 0);
  EXPECT_EQ(p.Y(), 40);
  EXPECT_EQ(p.LineCounter(), 2);
  // The session's number is that of the line being printed, one more than the count of finished
  // lines.
  EXPECT_EQ(LineNumberVariable(), 3);
}

TEST_F(UnitsTest, APageIsFullWhenTheNextLinesReachTheFooter) {
  StartJob(std::nullopt, 1, 0, 0, 0, /*Bottom*/ 2, /*FooterReserve*/ 60); // room: 600 - 60 - 40 = 500
  TNvxPrintOut& p = *printOut;
  p.GotoLine(24); // y 480
  // One line from 480 ends at 500, exactly the end of the room, and still fits; two would end at
  // 520.
  EXPECT_FALSE(p.NeedsNewPage(1));
  EXPECT_TRUE(p.NeedsNewPage(2));
  // Footer mode puts Y where the room for the body ends, into the strip the reserve kept free.
  p.EnterFooterMode();
  EXPECT_EQ(p.Y(), 500);
  EXPECT_FALSE(p.NeedsNewPage(10)) << "footer lines always fit";
  p.LeaveFooterMode();
  // Before the footer one more line fitted; after it none does, so body output may not go on
  // behind a footer on the same page.
  EXPECT_TRUE(p.NeedsNewPage(1));
}

TEST_F(UnitsTest, EndLineBreaksAFullPageThroughTheHandler) {
  StartJob();
  TNvxPrintOut& p = *printOut;
  int breaks = 0;
  // EndLine changes no page itself: the handler has to end the old page and start the new one, and
  // Y is 0 afterwards because of that.
  p.PageBreakHandler = [&] {
    ++breaks;
    EndPage();
    StartPage();
  };
  p.GotoLine(28); // y 560: one more line still fits
  p.EndLine(false);
  EXPECT_EQ(breaks, 0);
  p.EndLine(true); // the last item of a line never breaks
  EXPECT_EQ(breaks, 0);
  p.GotoLine(29);
  p.EndLine(false);
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(p.Y(), 0);
}

TEST_F(UnitsTest, ColumnsShareTheWidthBetweenTheMargins) {
  StartJob(std::nullopt, 1, 5, 0, 5);
  TNvxPrintOut& p = *printOut;
  p.GotoLine(3);
  p.NextColumn(2);
  EXPECT_EQ(p.ColumnOffset(), 350);
  EXPECT_EQ(p.Y(), 0);
  p.NextColumn(0); // a column count of 0 counts as 1
  // The offset adds up: one column of the full 700 is added to the 350 already there.
  EXPECT_EQ(p.ColumnOffset(), 1050);
  p.FirstColumn();
  EXPECT_EQ(p.ColumnOffset(), 0);
}

TEST_F(UnitsTest, APageWithoutRoomForTwoLinesOrCharactersIsError79) {
  // 14 lines above and below take 560 of 600 and leave 40, exactly two lines, which is still
  // enough. One more line of bottom margin leaves 20 and is refused.
  StartJob(std::nullopt, 1, 0, /*Top*/ 14, 0, /*Bottom*/ 14);
  EXPECT_EQ(printOut->CheckPageRoom(), 0);
  printOut->SetBottomMargin(15, false);
  EXPECT_EQ(printOut->CheckPageRoom(), 79);
  EXPECT_EQ(printOut->LineError(), 79);
  // With the bottom margin gone the height is ample again, so the next error can come from the
  // width alone. The 79 there is a margin in characters: it takes 790 of 800 and leaves room for
  // one.
  printOut->SetBottomMargin(0, false);
  printOut->SetLeftMargin(79, false);
  EXPECT_EQ(printOut->CheckPageRoom(), 79);
}

TEST_F(UnitsTest, TheLanguagesPositionIsInJobUnits) {
  StartJob();
  EXPECT_EQ(printOut->GotoXY(12, 5), 0);
  EXPECT_EQ(printOut->X(), 120);
  EXPECT_EQ(printOut->Y(), 100);
  EXPECT_EQ(printOut->WhereX(), 12);
  EXPECT_EQ(printOut->WhereY(), 5);
}

} // namespace
