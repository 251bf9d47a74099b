// The checks of a data window's fields as the frame shows the sample's
// customer form: a typed day that does not exist is refused with the field's
// message and never reaches the table.
#include "shell/frame/LmxFrameFrm.h"

#include <gtest/gtest.h>

#include <string>

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "api/dataset/NvxTable.h"
#include "controls/entry/LmxControlsDateTime.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndMenus.h"
#include "platform/ui/DialogService.h"
#include "tests/shell/frame/SampleFrameTest.h"

namespace framedatawindowcheckstest {
namespace {

using nvx::forms::TLmxDataWindow;

// Opens the customer form as a data window and gives the tests two views of a birthday: the
// window's own table, and the stored value read through a separate table.
class FrameDataWindowChecksTest : public frametest::SampleFrameTest {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    ASSERT_NO_FATAL_FAILURE(OpenSampleProject());
    window_ = dynamic_cast<TLmxDataWindow*>(Open("Kunden.Kundenformular", 4, 0));
    ASSERT_NE(window_, nullptr);
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  }
  // The stored birthday of record RecNo, read by a table of its own.
  std::string StoredBirthday(int32_t RecNo) const {
    // A second table object on the same database and table does not share the window's record
    // buffer, so it shows what was stored and not what is still being edited.
    nvx::dataset::TNvxTable table;
    table.SetDatabaseName(window_->Table()->DatabaseName());
    table.SetTableName(window_->Table()->TableName());
    table.Open();
    table.SetRecNo(RecNo);
    return table.FieldByName("Geburtstag").AsString();
  }
  bool HasFocus(QWidget& Widget) const {
    QWidget* focus = QApplication::focusWidget();
    // The focus usually sits in the date editor inside the picker, so descendants count too. With
    // no focus widget at all the result is false, as isAncestorOf() finds nothing for null.
    return focus == &Widget || Widget.isAncestorOf(focus);
  }

  TLmxDataWindow* window_ = nullptr;
};

TEST_F(FrameDataWindowChecksTest, ATypedDayThatDoesNotExistIsRefusedAndTheRecordStaysAsItWas) {
  auto* picker = dynamic_cast<controls::TLmxDateTimePicker*>(window_->FindControlByName("GeburtstagEdit"));
  ASSERT_NE(picker, nullptr);
  // The number is kept so that the later reads look at the same record as the first one.
  const int32_t record = window_->Table()->RecNo();
  const std::string before = StoredBirthday(record);
  window_->Menus().ActionByName("ActEditEditRecords")->trigger();
  ASSERT_TRUE(window_->EditMode());

  QDateTimeEdit& edit = picker->DateEdit();
  edit.setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  // The first section is made current and selected, so the typed date starts there and replaces
  // what the section shows.
  edit.setCurrentSectionIndex(0);
  edit.setSelectedSection(edit.sectionAt(0));
  // Laid ready before the keys, because the message comes up while they are being handled.
  // February 2001 has 28 days, so the 31st does not exist.
  driver_.AnswerMessage(platform::ui::IdOk);
  QTest::keyClicks(&edit, QStringLiteral("31.02.2001"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QApplication::processEvents();

  ASSERT_EQ(driver_.Records().size(), 1u) << Hints();
  EXPECT_EQ(driver_.Records()[0].Caption, QStringLiteral("Information"));
  EXPECT_TRUE(driver_.Records()[0].Text.contains(QStringLiteral("31.02.2001"))) << Hints();
  EXPECT_TRUE(HasFocus(*picker)) << "the focus stays on the refused date";

  // Nothing reached the table; undoing takes the typed date back.
  EXPECT_EQ(StoredBirthday(record), before);
  // This answer is for the question that undoing a changed record asks.
  driver_.AnswerMessage(platform::ui::IdOk);
  window_->Menus().ActionByName("ActEditUndoRecord")->trigger();
  // The same action that switched edit mode on switches it off again.
  window_->Menus().ActionByName("ActEditEditRecords")->trigger();
  EXPECT_FALSE(window_->EditMode()) << Hints();
  EXPECT_EQ(StoredBirthday(record), before);
  // The window's own table is checked as well, since a typed date could linger there without
  // having been stored.
  EXPECT_EQ(window_->Table()->FieldByName("Geburtstag").AsString(), before);
}

// The counterpart to the refused date: the same keys with 28.02.2001, the last day of that
// February, must pass without a message and let the focus move on.
TEST_F(FrameDataWindowChecksTest, ATypedDateThatExistsIsStored) {
  auto* picker = dynamic_cast<controls::TLmxDateTimePicker*>(window_->FindControlByName("GeburtstagEdit"));
  ASSERT_NE(picker, nullptr);
  const int32_t record = window_->Table()->RecNo();
  window_->Menus().ActionByName("ActEditEditRecords")->trigger();
  QDateTimeEdit& edit = picker->DateEdit();
  edit.setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  edit.setCurrentSectionIndex(0);
  edit.setSelectedSection(edit.sectionAt(0));
  QTest::keyClicks(&edit, QStringLiteral("28.02.2001"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_TRUE(driver_.Records().empty()) << Hints();
  EXPECT_FALSE(HasFocus(*picker));
  // The stored value is read after edit mode has ended, so the test does not depend on the date
  // being stored as soon as the field is left.
  window_->Menus().ActionByName("ActEditEditRecords")->trigger();
  EXPECT_FALSE(window_->EditMode()) << Hints();
  EXPECT_EQ(StoredBirthday(record), "28.02.2001");
}

} // namespace
} // namespace framedatawindowcheckstest
