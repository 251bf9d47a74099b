// The marked view of a data window as the frame shows the sample's customer
// form: a restricted search, the marks set in the view, and the ways back
// to all records.
#include "shell/frame/LmxFrameFrm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAction>
#include <QAbstractItemView>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTest>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxTable.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndMenus.h"
#include "shell/dialogs/LmxSearchDlgs.h"
#include "tests/shell/frame/SampleFrameTest.h"

namespace framemarkedviewtest {
namespace {

using nvx::forms::TLmxDataWindow;

// Fixture with the customer form open and the number of its records noted. The tests run the
// window's own menu actions through Run and compare three things: the records the view has, the
// marks in the cursor, and the mark shown in the status bar. RestrictToFirstPlace brings the
// window into the marked view.
class FrameMarkedViewTest : public frametest::SampleFrameTest {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    ASSERT_NO_FATAL_FAILURE(OpenSampleProject());
    window_ = dynamic_cast<TLmxDataWindow*>(Open("Kunden.Kundenformular", 4, 0));
    ASSERT_NE(window_, nullptr);
    // Counted before a search narrows the view; later this is the measure for "all records".
    all_ = Table().RecordCount();
  }
  nvx::dataset::TNvxTable& Table() const { return *window_->Table(); }
  // Asked from the cursor and not from the view, so marks outside the visible records count too.
  int32_t Marks() const { return NvxCursorGetMarkCount(Table().CursorHandle()); }
  void Run(const char* Action) {
    QAction* action = window_->Menus().ActionByName(Action);
    // Returns from Run alone; the test goes on and fails at its next check.
    ASSERT_NE(action, nullptr) << Action;
    action->trigger();
  }
  QString MarkPanel() const { return window_->Menus().StatusBar().PanelText(0); }

  // "Mit Bedingung..." marking the customers of the first record's place,
  // the view restricted to them; their number.
  int32_t RestrictToFirstPlace() {
    // Taking the place from the first record makes sure that at least one customer matches.
    Table().First();
    const QString place = QString::fromStdU16String(Table().FieldByName("Ort").GetAsWideString());
    int32_t expected = 0;
    // Counts by reading every record, independent of the search that the tests check with this
    // number.
    for (Table().First(); !Table().Eof(); Table().Next())
      expected += QString::fromStdU16String(Table().FieldByName("Ort").GetAsWideString()) == place ? 1 : 0;
    // The place is captured by value, because the function runs later, when the action opens the
    // dialog.
    driver_.AnswerDialog([place](QDialog& Dialog) {
      auto& dialog = static_cast<shell::dialogs::TLmxByConditionDialog&>(Dialog);
      dialog.UseSearchConditionCheckBox->setChecked(true);
      // For a place X the condition reads $Ort = "X".
      dialog.SearchConditionMemo->setPlainText(QStringLiteral("$Ort = \"%1\"").arg(place));
      dialog.SetAction(1);
      dialog.SwitchCheckBox->setChecked(true);
      QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
      return dialog.result();
    });
    Run("ActSearchByCondition");
    return expected;
  }

  TLmxDataWindow* window_ = nullptr;
  int32_t all_ = 0;
};

TEST_F(FrameMarkedViewTest, AfterARestrictedSearchAllRecordsAndUnsortedShowEveryRecordAgain) {
  QComboBox& box = window_->Menus().SortOrderComboBox();
  // Both ways back run in one window: the second round searches again from the full view that the
  // first one restored.
  for (const bool unsorted : {false, true}) {
    SCOPED_TRACE(unsorted ? "[Unsortiert]" : "Alle Datensätze");
    const int32_t found = RestrictToFirstPlace();
    ASSERT_GT(found, 1);
    // Between one and all records, so a restriction that had no effect could not pass.
    ASSERT_LT(found, all_);
    EXPECT_EQ(Table().RecordCount(), found) << Hints();
    if (unsorted) {
      // Chosen in the box's open list, where "[Unsortiert]" is current.
      ASSERT_EQ(box.currentIndex(), 0);
      box.showPopup();
      box.view()->setCurrentIndex(box.model()->index(0, 0));
      QTest::keyClick(box.view(), Qt::Key_Return);
    } else {
      Run("ActViewAllRecords");
    }
    EXPECT_EQ(Table().RecordCount(), all_) << Hints();
    EXPECT_EQ(Marks(), found) << "the marks stay";
  }
}

TEST_F(FrameMarkedViewTest, MarksChangedInTheMarkedViewRemainAfterLeavingIt) {
  const int32_t found = RestrictToFirstPlace();
  // More than two, so that a second record exists and marks remain after it loses its own.
  ASSERT_GT(found, 2);
  ASSERT_EQ(Table().RecordCount(), found) << Hints();
  Table().First();
  // First() moves the table directly and not by a window action, so the status bar is brought up
  // to date by hand.
  window_->UpdateStatusBar();
  EXPECT_EQ(MarkPanel(), QStringLiteral("*")) << "a marked record of the view";
  // The second one loses its mark in the view.
  Table().Next();
  // Noted now, because after leaving the view the mark is checked by record number, wherever the
  // cursor stands.
  const int32_t unmarked = Table().GetRecordNumber();
  Run("ActSearchSwitchMark");
  EXPECT_EQ(MarkPanel(), QString());
  Run("ActViewAllRecords");
  EXPECT_EQ(Table().RecordCount(), all_) << Hints();
  // One fewer than found: the change made in the view applies to the marks themselves.
  EXPECT_EQ(Marks(), found - 1);
  EXPECT_EQ(NvxCursorIsMarked(Table().CursorHandle(), unmarked), 0);
}

TEST_F(FrameMarkedViewTest, OnlyMarkedRecordsWithoutMarksChangesNothing) {
  ASSERT_EQ(Marks(), 0);
  // Leaves the first record, so a jump back to the start would be noticed.
  Table().Next();
  const int32_t record = Table().GetRecordNumber();
  Run("ActViewMarkedOnly");
  EXPECT_EQ(Table().RecordCount(), all_);
  EXPECT_EQ(Table().GetRecordNumber(), record);
  EXPECT_TRUE(driver_.Records().empty()) << Hints();
}

// Marks the first and the third record, with the second left out between them, so the view must
// pick out two records that are not neighbours.
TEST_F(FrameMarkedViewTest, OnlyMarkedRecordsShowsTheMarksAndAllRecordsLeavesThem) {
  Table().First();
  Run("ActSearchSwitchMark");
  Table().Next();
  Table().Next();
  Run("ActSearchSwitchMark");
  Run("ActViewMarkedOnly");
  EXPECT_EQ(Table().RecordCount(), 2) << Hints();
  Run("ActViewAllRecords");
  EXPECT_EQ(Table().RecordCount(), all_) << Hints();
  EXPECT_EQ(Marks(), 2);
}

} // namespace
} // namespace framemarkedviewtest
