// A data window as the frame shows it over a copy of the sample project, in
// design mode and in user mode: the sort-order box of its docked tool bar
// lists and sets the table's orders and shows the order saved with the
// window.
#include "shell/frame/LmxFrameFrm.h"

#include <gtest/gtest.h>

#include <string>

#include <QComboBox>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>

#include "api/dataset/NvxTable.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndMenus.h"
#include "tests/shell/frame/SampleFrameTest.h"

namespace framedatawindowtest {
namespace {

using nvx::forms::TLmxDataWindow;

class FrameDataWindowTest : public frametest::SampleFrameTest {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    ASSERT_NO_FATAL_FAILURE(OpenSampleProject());
    frame_->resize(1600, 800); // room for the whole tool bar of a data window
  }

  TLmxDataWindow* OpenCustomers() {
    return dynamic_cast<TLmxDataWindow*>(Open("Kunden.Kundenformular", 4, 0));
  }
  static std::string Entries(const QComboBox& Box) {
    QStringList entries;
    for (int i = 0; i < Box.count(); ++i) entries << Box.itemText(i);
    return entries.join(u'|').toStdString();
  }
  // The captions of the visible items of Menu and its sub-menus.
  static QStringList VisibleItems(const QWidget& Menu) {
    QStringList found;
    for (const QAction* item : Menu.actions()) {
      if (!item->isVisible()) continue;
      if (const QMenu* sub = item->menu()) found += VisibleItems(*sub);
      else found << item->text();
    }
    return found;
  }
  // Those of them that are a placeholder's, "<...>".
  static std::string Placeholders(const QWidget& Menu) {
    const QStringList items = VisibleItems(Menu).filter(QRegularExpression(QStringLiteral("^<.*>$")));
    return items.join(u' ').toStdString();
  }
};

TEST_F(FrameDataWindowTest, TheSortOrderBoxListsTheOrdersAndSetsThem) {
  for (const uint8_t level : {0, 2, 1}) {
    SCOPED_TRACE(static_cast<int>(level));
    if (level != frame_->UserModeLevel()) frame_->SetUserMode(level);
    TLmxDataWindow* window = OpenCustomers();
    ASSERT_NE(window, nullptr);
    QToolBar* bar = window->GetToolBar();
    ASSERT_NE(bar, nullptr);
    QComboBox& box = window->Menus().SortOrderComboBox();
    EXPECT_EQ(box.parentWidget(), bar) << "in the window's docked tool bar";
    QCoreApplication::sendPostedEvents(); // the bar lays itself out
    EXPECT_TRUE(box.isVisible()) << bar->sizeHint().width() << " " << bar->width() << " hidden " << box.isHidden() << " " << box.geometry().x() << "," << box.geometry().width() << " " << box.sizeHint().width();
    EXPECT_EQ(Entries(box), "[Unsortiert]|Nr|Name|Ort");
    EXPECT_EQ(box.currentIndex(), 0);

    // Chosen by the keyboard, as a user would in the opened list.
    QTest::keyClick(&box, Qt::Key_End);
    EXPECT_EQ(box.currentIndex(), 3);
    EXPECT_EQ(window->Table()->IndexName(), "Ort");
    QTest::keyClick(&box, Qt::Key_Home);
    EXPECT_EQ(window->Table()->IndexName(), "");
    QTest::keyClick(&box, Qt::Key_End);

    // Closed and opened again, the window takes the order it was left in.
    if (level == 1) continue; // the last window does not close at level 1
    ASSERT_TRUE(frame_->CloseWindow(*window)) << Hints();
    window = OpenCustomers();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Table()->IndexName(), "Ort");
    EXPECT_EQ(window->Menus().SortOrderComboBox().currentText().toStdString(), "Ort");
    QTest::keyClick(&window->Menus().SortOrderComboBox(), Qt::Key_Home);
    ASSERT_TRUE(frame_->CloseWindow(*window)) << Hints();
  }
  EXPECT_EQ(driver_.Unanswered(), 0) << Hints();
}

// Placeholders of the window's menu stand hidden behind the items the frame
// puts in their place; those it does not replace (the macro list outside
// user mode) are hidden all the same.
TEST_F(FrameDataWindowTest, NoPlaceholderOfTheMenuStandsAsACommand) {
  struct TCase {
    const char* Name;
    int32_t Kind;
    uint8_t Level;
  };
  const TCase cases[] = {
      {"Kunden.Kundenformular", 4, 0},
      {"Kunden", 3, 0},
      {"Kunden.Kundenformular", 4, 2},
      {"Kunden.Kundenformular", 4, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " level " + std::to_string(c.Level));
    if (c.Level != frame_->UserModeLevel()) frame_->SetUserMode(c.Level);
    auto* window = dynamic_cast<TLmxDataWindow*>(Open(c.Name, c.Kind, 0));
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->Menu(), nullptr);
    EXPECT_EQ(Placeholders(*window->Menu()), "");
    const QStringList items = VisibleItems(*window->Menu());
    EXPECT_TRUE(items.contains("Nach Ort...")) << "the index list";
    EXPECT_EQ(items.contains("Kundenbericht"), c.Level != 0) << "the job list of the user-mode menu";
    if (c.Level != 1) ASSERT_TRUE(frame_->CloseWindow(*window)) << Hints();
  }
  EXPECT_EQ(driver_.Unanswered(), 0) << Hints();
}

} // namespace
} // namespace framedatawindowtest
