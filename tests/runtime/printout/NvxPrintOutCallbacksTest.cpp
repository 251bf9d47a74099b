// The host callback table: a safe default in every slot, groups that put
// the defaults back, and a whole job run on the defaults alone.

#include <gtest/gtest.h>

#include "tests/runtime/PrintOutTestSupport.h"

namespace {

// Checks the shared table that NvxPrintOutCallbacks() returns, first slot by slot, then through
// the group setters, and last under a complete print job. The table outlives a single test, so
// tests that depend on or change its contents reset it.
void ExpectEverySlotSet(const TNvxPrintOutCallbacks& T) {
  EXPECT_TRUE(T.BeginDocument && T.BeginPage && T.EndPage && T.EndDocument);
  EXPECT_TRUE(T.Resolution && T.PageSize && T.TextOut && T.TextExtent && T.MoveTo && T.LineTo && T.Picture);
  EXPECT_TRUE(T.Bold && T.Italic && T.Font);
}

TEST(PrintOutCallbacksTest, EveryDefaultAnswersSafely) {
  NvxResetPrintOutCallbacks();
  const TNvxPrintOutCallbacks& host = NvxPrintOutCallbacks();
  ExpectEverySlotSet(host);
  EXPECT_EQ(host.BeginDocument(), 0);
  EXPECT_EQ(host.BeginPage(), 0);
  EXPECT_EQ(host.EndPage(-1), 0);
  host.EndDocument();
  EXPECT_EQ(host.Resolution(), (TNvxExtent{254, 254}));
  EXPECT_EQ(host.PageSize(), (TNvxExtent{10000, 10000}));
  host.TextOut(-5, 70000, u"");
  // The default measures 10 units a character: a count of -1 takes the whole text (3 * 10), 2
  // takes two characters, and a count beyond the end stops there, so empty text is 0 wide but
  // still 10 high.
  EXPECT_EQ(host.TextExtent(u"abc", -1), (TNvxExtent{30, 10}));
  EXPECT_EQ(host.TextExtent(u"abc", 2), (TNvxExtent{20, 10}));
  EXPECT_EQ(host.TextExtent(u"", 5), (TNvxExtent{0, 10}));
  host.MoveTo(0, 0);
  host.LineTo(-1, -1);
  EXPECT_EQ(host.Picture(nullptr, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(host.Picture(nullptr, -1, 9, -1, -1, -1, -1), 0);
  host.Bold(1);
  host.Italic(0);
  EXPECT_EQ(host.Font(u"", 0, 0, 0, 0), 0);
}

TEST(PrintOutCallbacksTest, AGroupInstalledWithoutACallbackKeepsItsDefault) {
  int pages = 0;
  // The lambda holds a reference to the local pages, so it must leave the table before this test
  // returns.
  NvxSetDocumentCallbacks(nullptr, [&pages] { return ++pages; }, nullptr, nullptr);
  NvxSetDrawingCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  NvxSetFontCallbacks(nullptr, nullptr, nullptr);
  ExpectEverySlotSet(NvxPrintOutCallbacks());
  // A result of 1 also shows that setting the drawing and font groups left the document group
  // alone.
  EXPECT_EQ(NvxPrintOutCallbacks().BeginPage(), 1);
  NvxSetDocumentCallbacks(nullptr, nullptr, nullptr, nullptr); // a host that goes takes its callbacks along
  EXPECT_EQ(NvxPrintOutCallbacks().BeginPage(), 0);
  NvxSetDrawingCallbacks(nullptr, [] { return TNvxExtent{1, 2}; }, nullptr, nullptr, nullptr, nullptr, nullptr);
  NvxResetPrintOutCallbacks();
  EXPECT_EQ(NvxPrintOutCallbacks().PageSize(), (TNvxExtent{10000, 10000}));
}

using DefaultHostTest = nvxtest::PrintOutTest;

TEST_F(DefaultHostTest, AJobRunsOnTheDefaultCallbacksAlone) {
  StartJob(std::nullopt, 1, 2, 1, 2, 1, 10);
  TNvxPrintOut& p = *printOut;
  EXPECT_EQ(p.PageWidth(), 10000);
  EXPECT_EQ(p.CharWidth(), 10);
  p.DefineFont({"h1", "Arial", 16, true, true, true});
  p.OutputText(u"a\u0006b\u0007\u000Bc\u000C" + NvxFontChangeCode(u"h1") + u"d");
  // At 10 units a character this text is 30000 wide, three times the page width, so it cannot fit
  // on one line.
  p.OutputWrapped(std::u16string(3000, u'x'));
  p.LineBuffer() = u"12";
  p.AlignField(100, u'.', TNvxFieldAlignment::Centred);
  p.LineBuffer() = p.FormatNumber(-1e300, 11, true);
  p.AlignField(50, u' ', TNvxFieldAlignment::Right);
  // The rule calls have no expectations of their own, odd arguments such as -1 included; the job
  // just has to get through them to its end.
  p.HorizontalRule(-1);
  p.VerticalRuleAt(3);
  p.AddVerticalRule();
  p.HorizontalRule(0);
  p.HorizontalRule(7);
  p.EndVerticalRules();
  p.SaveRules(true);
  p.RestoreRules();
  p.EndLine(false);
  p.SetUnit(10);
  // 254 dots per inch are 10 dots per millimetre.
  EXPECT_EQ(p.ScaleX(1), 10) << "254 dots per inch";
  EXPECT_EQ(p.CheckPageRoom(), 0);
  EndJob();
  EXPECT_GT(p.LineCounter(), 0);
}

} // namespace
