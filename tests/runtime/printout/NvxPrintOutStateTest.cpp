// Nested state: what a save takes comes back with its restore, and saves
// and restores pair.

#include <gtest/gtest.h>

#include "tests/runtime/PrintOutTestSupport.h"

namespace {

using StateTest = nvxtest::RecordedPrintOutTest;

TEST_F(StateTest, ALayoutComesBackWhole) {
  StartJob(std::nullopt, 1, 3, 2, 1, 1, 40);
  TNvxPrintOut& p = *printOut;
  p.DefineFont({"n1", "Arial", 10, false, false, false});
  p.SetReportFlag(NvxReportByte::GP, true);
  p.GotoLine(5);
  // Takes copies of the values, so that before keeps the old state while the calls below change
  // the print-out.
  const auto snapshot = [&p] {
    return std::make_tuple(p.ScaleX(7), p.ScaleY(7), p.PageWidth(), p.PageHeight(), p.X(), p.Y(), p.TopMargin(),
                           p.LeftMargin(), p.BottomMargin(), p.RightMargin(), p.FooterReserve(), p.ColumnOffset(),
                           p.DX(), p.DY(), p.Fonts().size(), p.PageSettings(), p.ReportBlock().Settings);
  };
  const auto before = snapshot();
  p.SaveLayout();
  p.SetUnit(10);
  p.SetLeftMargin(9, false);
  p.SetPageWidth(40, false);
  p.NextColumn(2);
  p.SetHorizontalStep(3);
  // The font table belongs to the saved layout as well: its size is in the snapshot, so this
  // second font has to be gone after the restore.
  p.DefineFont({"h1", "Arial", 16, true, false, false});
  p.ResetJobFlags();
  // Shows that the calls above did change something; without this, the equality after the restore
  // would prove nothing.
  EXPECT_NE(snapshot(), before);
  p.RestoreLayout();
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(p.SavedStateDepth(), 0u);
}

TEST_F(StateTest, RecordLinesRestoreTheAggregateSetOfTheirCaller) {
  TNvxRltnSet outer{};
  RltnSetInclude(outer, 3);
  printOut->BeginRecordLines(outer);
  EXPECT_TRUE(printOut->AggregatePending());
  // The flag is cleared before the nested call, so the first EndRecordLines has to leave it
  // cleared while it brings back the outer set.
  printOut->ClearAggregatePending();
  printOut->BeginRecordLines(TNvxRltnSet{});
  EXPECT_FALSE(printOut->AggregatePending()) << "an empty set accumulates nothing";
  printOut->EndRecordLines();
  EXPECT_FALSE(printOut->AggregatePending());
  EXPECT_EQ(printOut->AggregateTables(), outer);
  // Each BeginRecordLines needs its own EndRecordLines; the second one brings the depth back to 0.
  printOut->EndRecordLines();
  EXPECT_EQ(printOut->SavedStateDepth(), 0u);
}

TEST_F(StateTest, ContinuationsAreSetAsideOverAPageBreak) {
  TNvxContinuation& cell = printOut->Continuation(20);
  cell.InUse = true;
  cell.Remaining = std::u16string(400, u'x'); // a remainder is never cut to 255
  EXPECT_TRUE(printOut->HasContinuations());
  printOut->SaveContinuations();
  // Saving also clears the active continuations, so that whatever prints in between finds none.
  EXPECT_FALSE(printOut->HasContinuations());
  printOut->RestoreContinuations();
  EXPECT_EQ(printOut->Continuation(20).Remaining.size(), 400u);
  printOut->ClearContinuations();
  EXPECT_FALSE(printOut->HasContinuations());
}

TEST_F(StateTest, APageBreakKeepsTheContinuationsAndTheLeftMargin) {
  StartJob(std::nullopt, 1, 4);
  TNvxPrintOut& p = *printOut;
  p.Continuation(1).InUse = true;
  // Starts as true so that the test fails if the handler is never called.
  bool sawContinuations = true;
  p.PageBreakHandler = [&] {
    sawContinuations = p.HasContinuations();
    // Changes the margin on purpose: the page break has to undo this after the handler returns.
    p.SetLeftMarginDevice(0); // the header prints at its own margin
    EndPage();
    StartPage();
  };
  p.GotoLine(29);
  p.EndLine(false);
  EXPECT_FALSE(sawContinuations) << "the header does not resume the cell";
  EXPECT_TRUE(p.HasContinuations());
  // The margin of 4 characters from StartJob, at 10 units each, and not the 0 set by the handler.
  EXPECT_EQ(p.LeftMargin(), 40);
  EXPECT_EQ(p.X(), 0);
  EXPECT_EQ(p.SavedStateDepth(), 0u);
}

} // namespace
