// Menu merging by group index, action lists and their update pass, key codes.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <memory>
#include <vector>

#include "platform/ui/ActionList.h"
#include "platform/ui/MenuMerger.h"
#include "platform/ui/VirtualKeys.h"

namespace menuandactionstest {

using platform::ui::TMergeMenu;

// The tests cover three parts that turn commands into menus and keys: merging a window's menus
// into the frame's bar, running the update pass of an action list, and translating between Windows
// key codes and Qt keys. Merging is judged by the titles on the bar, read from left to right,
// before, during and after a merge. Action states change only when the list is updated, so the
// order of calls matters there.
QStringList Titles(const QMenuBar& Bar) {
  QStringList titles;
  for (const QAction* action : Bar.actions()) titles << action->text();
  return titles;
}

TEST(MenuMergerTest, AWindowsMenusReplaceTheFramesOfTheirGroups) {
  QMenuBar bar;
  QMenu file("Datei"), tools("Extras"), help("Hilfe");
  QMenu table("Tabelle"), edit("Bearbeiten"), window("Fenster"), windowHelp("Fensterhilfe");
  platform::ui::MenuMerger merger(bar);
  merger.SetFrameMenus({{&file, 1}, {&tools, 40}, {&help, 51}});
  EXPECT_EQ(Titles(bar), (QStringList{"Datei", "Extras", "Hilfe"}));

  // Groups 1 and 51 exist on both sides, so the window's menus take the place of "Datei" and
  // "Hilfe". Group 40 is only the frame's and stays; groups 2 and 50 are only the window's and are
  // sorted in around it.
  merger.Merge({{&table, 1}, {&edit, 2}, {&window, 50}, {&windowHelp, 51}});
  EXPECT_EQ(Titles(bar), (QStringList{"Tabelle", "Bearbeiten", "Extras", "Fenster", "Fensterhilfe"}));

  merger.Unmerge();
  EXPECT_EQ(Titles(bar), (QStringList{"Datei", "Extras", "Hilfe"}));
  EXPECT_EQ(file.menuAction()->text(), QStringLiteral("Datei")) << "the bar owns no menu";
}

TEST(MenuMergerTest, MenusOfOneGroupKeepTheirOrder) {
  QMenu a("a"), b("b"), c("c"), d("d");
  // Both window menus have group 7 and land between 5 and 9; equal groups keep the order in which
  // they were given, so c comes before d.
  const auto merged = platform::ui::MenuMerger::Merged({{&a, 5}, {&b, 9}}, {{&c, 7}, {&d, 7}});
  std::vector<QMenu*> order;
  for (const TMergeMenu& menu : merged) order.push_back(menu.Menu);
  EXPECT_EQ(order, (std::vector<QMenu*>{&a, &c, &d, &b}));
}

TEST(ActionListTest, TheUpdatePassSetsTheStatesAndTagsFindActions) {
  platform::ui::ActionList list;
  int executed = 0;
  bool canGoOn = false;
  // The update function captures canGoOn by reference, so each pass sees its current value. Adding
  // the action does not call it, which leaves the action enabled until the first Update.
  QAction& next = list.Add({"NextAct", "&Weiter", "Zum nächsten Satz", "Search", 10571, QKeySequence("Ctrl+N")},
                           [&] { ++executed; }, [&](QAction& Action) { Action.setEnabled(canGoOn); });
  // An action may come without execute and update functions; the update pass has to cope with
  // that.
  QAction& plain = list.Add({"PlainAct", "Nichts", {}, "Edit", 42, {}}, {});
  EXPECT_TRUE(next.isEnabled()) << "no pass yet";
  list.Update();
  EXPECT_FALSE(next.isEnabled());
  canGoOn = true;
  list.Update();
  EXPECT_TRUE(next.isEnabled());
  next.trigger();
  EXPECT_EQ(executed, 1);
  EXPECT_EQ(list.FindByTag(10571), &next);
  EXPECT_EQ(list.FindByTag(42), &plain);
  // An unknown tag gives null, so callers have to check the result.
  EXPECT_EQ(list.FindByTag(7), nullptr);
  EXPECT_EQ(list.FindByName("NextAct"), &next);
  EXPECT_EQ(next.statusTip(), QStringLiteral("Zum nächsten Satz"));
  EXPECT_EQ(next.shortcut(), QKeySequence("Ctrl+N"));
  EXPECT_EQ(platform::ui::ActionList::CategoryOf(next), QStringLiteral("Search"));
}

TEST(VirtualKeysTest, WindowsKeyCodesAndQtKeys) {
  const std::vector<std::pair<int, int>> cases = {
      {'A', Qt::Key_A},         {'7', Qt::Key_7},        {0x70, Qt::Key_F1},      {0x7B, Qt::Key_F12},
      {0x87, Qt::Key_F24},      {0x0D, Qt::Key_Return},  {0x1B, Qt::Key_Escape},  {0x2E, Qt::Key_Delete},
      {0x21, Qt::Key_PageUp},   {0x28, Qt::Key_Down},    {0xBC, Qt::Key_Comma},   {0x09, Qt::Key_Tab},
  };
  // Each pair is checked in both directions, so the table may hold only codes that map back to
  // themselves.
  for (const auto& [virtualKey, qtKey] : cases) {
    EXPECT_EQ(platform::ui::QtKeyFromVirtualKey(virtualKey), qtKey) << virtualKey;
    EXPECT_EQ(platform::ui::VirtualKeyFromQtKey(qtKey), virtualKey) << virtualKey;
  }
  // This code works one way only: Qt::Key_Comma maps back to 0xBC, as the table shows, and so the
  // pair cannot stand there.
  EXPECT_EQ(platform::ui::QtKeyFromVirtualKey(0x6C), Qt::Key_Comma) << "the number pad's separator";
  // Zero means that the code has no Qt key; the shortcut made from such a code is empty.
  EXPECT_EQ(platform::ui::QtKeyFromVirtualKey(0x07), 0);
  EXPECT_EQ(platform::ui::QtKeyFromVirtualKey(0x61), Qt::Key_1) << "number pad 1";
  EXPECT_EQ(platform::ui::ShortcutFromVirtualKey('S', Qt::ControlModifier | Qt::ShiftModifier),
            QKeySequence("Ctrl+Shift+S"));
  EXPECT_TRUE(platform::ui::ShortcutFromVirtualKey(0x07, Qt::NoModifier).isEmpty());
}

} // namespace menuandactionstest
