// The menu builder and menu utilities over a small window: an action list
// with numbered commands, a standard menu and a standard tool bar.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "designers/menus/LmxCommandNumbers.h"
#include "designers/menus/LmxMenuBuilder.h"
#include "forms/model/LmxMenuFilter.h"
#include "platform/ui/ActionList.h"

using namespace designers;
using namespace nvx::forms;

namespace {

// A data window's menus in small: commands 10510 (a toggle), 10524 and 10526,
// a standard menu "&Bearbeiten" (10510, separator, an item without action,
// "&Suchen" with 10524 and 10526) and a standard tool bar (10524, separator,
// 10510).
class MenuWindow {
public:
  // The order matters: the commands come first because the items and buttons link to them, and the
  // two tagging calls come last because they number what already stands in the menu and the bar.
  // An item added later gets no number from here and must be tagged by its test.
  MenuWindow() {
    append = &Command(10510, "&Neue Datensätze eingeben");
    append->setCheckable(true);
    append->setChecked(true);
    first = &Command(10524, "&Anfang der Tabelle");
    next = &Command(10526, "&Nächster Datensatz");
    // One disabled command makes the enabled state visible in the descriptions: the item for 10526
    // reads "off" although no code here disables the item itself.
    next->setEnabled(false);

    QMenu* edit = standardMenu.addMenu("&Bearbeiten");
    StandardItem(*edit, append);
    edit->addSeparator();
    edit->addAction("Ohne Aktion");
    QMenu* search = edit->addMenu("&Suchen");
    StandardItem(*search, first);
    StandardItem(*search, next);
    // The index sits on the action that opens the submenu, not on an item inside it. It gives the
    // exact copy a value other than 0 to carry over, seen as the last number in "0 &Bearbeiten -1
    // on _ - 2".
    SetGroupIndex(*edit->menuAction(), 2);

    StandardButton(first);
    standardBar.addSeparator();
    StandardButton(append);

    builder.ActionList = &actions;
    // The handler stores the procedure text of the action that ran, so a test can compare what a
    // click would have called. It captures this, so the window must stay at its address while the
    // builder can fire.
    builder.OnExecute = [this](QAction& Action) { executed.push_back(ThvUserAction::ActionText(Action)); };
    builder.TagStandardMenu(&standardMenu);
    builder.TagStandardToolBar(&standardBar);
  }

  // Adds a command under its number and hands back the list's own action, so a test can change or
  // watch the very object the items are linked to. Captions are UTF-8 because several contain
  // umlauts.
  QAction& Command(int Tag, const char* Caption) {
    platform::ui::TActionInfo info;
    info.Caption = QString::fromUtf8(Caption);
    info.Tag = Tag;
    return actions.Add(info, {});
  }
  // The item is an action of its own with a copy of the caption; the link is what ties it to the
  // command. This lets one command stand in the menu and on the bar at once.
  void StandardItem(QMenu& Menu, QAction* Command) {
    QAction* item = Menu.addAction(Command->text());
    LinkItemToCommand(*item, Command);
  }
  void StandardButton(QAction* Command) {
    QAction* button = standardBar.addAction(Command->text());
    // The pixmap's content is irrelevant, but its size makes the icon non-null. The tool bar test
    // relies on that to see that a built button took over the standard button's image.
    button->setIcon(QIcon(QPixmap(16, 16)));
    LinkItemToCommand(*button, Command);
  }

  // Declared first and therefore destroyed last: the builder keeps a pointer to this list, and the
  // items of the menus and bars below are linked to its actions.
  platform::ui::ActionList actions;
  QMenuBar standardMenu;
  QToolBar standardBar;
  QMenuBar menu;
  QToolBar bar;
  TLmxMenuBuilder builder;
  std::vector<std::string> executed;
  QAction* append = nullptr;
  QAction* first = nullptr;
  QAction* next = nullptr;
};

// One line per item, depth first: depth, caption, tag, enabled, checked,
// the command's tag (or "-"), group index.
std::vector<std::string> Describe(const QWidget& Menu) {
  std::vector<std::string> lines;
  // A std::function rather than a plain lambda, because the walk calls itself by name. It takes a
  // QWidget so that a menu bar and a submenu go through the same code.
  std::function<void(const QWidget&, int)> walk = [&](const QWidget& Parent, int Depth) {
    for (const QAction* item : Parent.actions()) {
      const QAction* command = ItemCommand(*item);
      // For the checked toggle this gives "1 &Neue Datensätze eingeben 10510 on x 10510 0". A
      // separator of the standard menu has an empty caption, which leaves two spaces in a row: "1
      // 0 on _ - 0".
      lines.push_back(std::to_string(Depth) + " " + item->text().toStdString() + " " + std::to_string(ItemTag(*item)) +
                      (item->isEnabled() ? " on" : " off") + (item->isChecked() ? " x" : " _") + " " +
                      (command != nullptr ? std::to_string(platform::ui::ActionList::TagOf(*command)) : "-") + " " +
                      std::to_string(GroupIndexOf(*item)));
      // The submenu follows its own line directly, so a parent stands before its children and the
      // depth shows where a submenu ends.
      if (item->menu() != nullptr) walk(*item->menu(), Depth + 1);
    }
  };
  walk(Menu, 0);
  return lines;
}

// An entry for a numbered command. An empty caption asks the builder for the caption of the
// standard menu; any other text replaces it.
std::unique_ptr<TFilterItem> PlainItem(int16_t Command, std::string Caption) {
  auto item = TMenuFilter::CreateItem(Command);
  item->Caption = std::move(Caption);
  return item;
}

std::unique_ptr<TFilterItem> UserItem(std::string Caption, std::string Text) {
  auto item = TMenuFilter::CreateItem(kUserActionCommand);
  item->Caption = std::move(Caption);
  // The cast is to a reference, so it throws std::bad_cast if the factory returns another item
  // type for this number, instead of leaving the text unset.
  dynamic_cast<TAdditionalFilterItem&>(*item).ActionText = std::move(Text);
  return item;
}

TEST(LmxCommandNumbers, OneTableOfTheWindowsNumberedCommands) {
  const auto numbers = LmxCommandNumbers();
  ASSERT_EQ(numbers.size(), 67u);
  std::set<std::string_view> names;
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) {
      // Strictly ascending numbers prove two things at once: the table is sorted, and no number
      // occurs twice. The first entry has no predecessor and is left out.
      EXPECT_LT(numbers[i - 1].Number, numbers[i].Number) << numbers[i].Action;
    }
    names.insert(numbers[i].Action);
  }
  // The set drops duplicates, so 67 names for 67 entries means that no action name is used for two
  // numbers.
  EXPECT_EQ(names.size(), 67u);
  EXPECT_EQ(FindCommandNumber(10520)->Action, "ActViewSortorder");
  EXPECT_EQ(FindCommandNumber(24365)->Caption, "&Alle Schließen");
  // 10521 lies within the range of the table but has no entry, so the lookup must report a gap as
  // empty and not return a neighbour.
  EXPECT_FALSE(FindCommandNumber(10521).has_value());
  for (int toggle : {10510, 10511, 10516, 10541}) EXPECT_TRUE(IsToggleCommand(toggle)) << toggle;
  EXPECT_FALSE(IsToggleCommand(10512));
}

TEST(LmxMenuBuilder, NumbersTheStandardMenuAndToolBar) {
  MenuWindow window;
  // Shows the numbers that tagging hands out: a linked item gets its command's number, an item
  // with a submenu -1, a separator 0, and an item with neither command nor submenu -10.
  EXPECT_EQ(Describe(window.standardMenu), (std::vector<std::string>{
                                               "0 &Bearbeiten -1 on _ - 2",
                                               "1 &Neue Datensätze eingeben 10510 on x 10510 0",
                                               "1  0 on _ - 0",
                                               "1 Ohne Aktion -10 on _ - 0",
                                               "1 &Suchen -1 on _ - 0",
                                               "2 &Anfang der Tabelle 10524 on _ 10524 0",
                                               "2 &Nächster Datensatz 10526 off _ 10526 0",
                                           }));
  std::vector<int> buttons;
  for (const QAction* button : window.standardBar.actions()) buttons.push_back(ItemTag(*button));
  // A separator on the bar is numbered 0 as in the menu, so it keeps its place in the list between
  // the two commands.
  EXPECT_EQ(buttons, (std::vector<int>{10524, 0, 10510}));
}

TEST(LmxMenuBuilder, WithoutAFilterTheStandardMenuIsCopiedExactly) {
  MenuWindow window;
  // An item left from an earlier menu. BuildMenu must remove it, or the comparison with the
  // standard menu would show one line too many.
  window.menu.addAction("alt");
  TMenuFilter filter;  // no filter
  window.builder.BuildMenu(filter, window.menu, &window.standardMenu);
  EXPECT_EQ(Describe(window.menu), Describe(window.standardMenu));

  // The copy runs the same commands.
  int runs = 0;
  // The counter hangs on the command, while the trigger below goes to the copied item. One run
  // therefore proves that the copy is linked to the command and fires it once.
  QObject::connect(window.first, &QAction::triggered, [&runs] { ++runs; });
  ThvMenuUtils::FindItemByTag(&window.menu, 10524)->trigger();
  EXPECT_EQ(runs, 1);
}

TEST(LmxMenuBuilder, BuildsTheMenuOfADefinition) {
  MenuWindow window;
  TMenuFilter filter;
  filter.NoFilter = false;
  filter.Items.push_back(PlainItem(10524, ""));            // standard caption
  filter.Items.push_back(PlainItem(10526, "Weiter"));      // own caption
  filter.Items.push_back(PlainItem(12002, "Beenden"));     // no such action here: nothing
  filter.Items.push_back(PlainItem(kSeparatorCommand, ""));
  // A submenu entry carries a filter of its own, whose NoFilter has to be cleared separately. It
  // is filled before the move, because sub is empty afterwards.
  auto sub = TMenuFilter::CreateItem(kSubMenuCommand);
  sub->Caption = "Extras";
  dynamic_cast<TSubFilterItem&>(*sub).SubMenu->NoFilter = false;
  dynamic_cast<TSubFilterItem&>(*sub).SubMenu->Items.push_back(UserItem("Rechnung", "Modul.Neue_Rechnung"));
  filter.Items.push_back(std::move(sub));
  window.builder.BuildMenu(filter, window.menu, &window.standardMenu);

  // Five entries give four top-level lines, since 12002 has no action. In the separator's line the
  // first dash is its caption and the second one means "no command". The user item is tagged -2,
  // while the command behind it has tag 0.
  EXPECT_EQ(Describe(window.menu), (std::vector<std::string>{
                                       "0 &Anfang der Tabelle 10524 on _ 10524 0",
                                       "0 Weiter 10526 off _ 10526 0",
                                       "0 - 0 on _ - 0",
                                       "0 Extras -1 on _ - 0",
                                       "1 Rechnung -2 on _ 0 0",
                                   }));
  // Triggering the item must reach OnExecute by way of the user action the builder made, with the
  // procedure text from the definition and not the caption "Rechnung".
  ThvMenuUtils::FindItemByTag(&window.menu, kCmdUserAction)->trigger();
  EXPECT_EQ(window.executed, (std::vector<std::string>{"Modul.Neue_Rechnung"}));
}

TEST(LmxMenuBuilder, AnEmptyCaptionForANumberTheStandardMenuLacksStaysEmpty) {
  MenuWindow window;
  // Added after the window was built, so the command exists in the action list but has no item in
  // the standard menu.
  window.Command(10541, "&Formularansicht");
  TMenuFilter filter;
  filter.NoFilter = false;
  filter.Items.push_back(PlainItem(10541, ""));
  window.builder.BuildMenu(filter, window.menu, &window.standardMenu);
  ASSERT_EQ(window.menu.actions().size(), 1);
  // The item is created because the action exists, but an empty caption is looked up in the
  // standard menu and not in the command. "&Formularansicht" must therefore not appear.
  EXPECT_EQ(window.menu.actions()[0]->text(), QString());
}

TEST(LmxMenuBuilder, AMenuItemAButtonAndAShortcutNamingOneProcedureShareOneUserAction) {
  MenuWindow window;
  TMenuFilter menuFilter;
  menuFilter.NoFilter = false;
  menuFilter.Items.push_back(UserItem("Rechnung", "Modul.Neue_Rechnung"));
  TToolbarFilter barFilter;
  barFilter.NoFilter = false;
  barFilter.Buttons.push_back({kUserActionCommand, {}, "Modul.Neue_Rechnung"});
  TAccelFilter keys;
  keys.NoFilter = false;
  // The modifiers are Windows accelerator flags and the key is a virtual key code; ApplyShortcuts
  // turns both into a Qt key sequence, here Ctrl+Shift+R.
  keys.Shortcuts.push_back({kUserActionCommand, 'R', FCONTROL | FSHIFT, "Modul.Neue_Rechnung"});
  keys.Shortcuts.push_back({10524, 0x24 /* VK_HOME */, FCONTROL, ""});

  // The menu is built first and brings the user action into the list. The tool bar and the
  // shortcut then have to find it by its text instead of adding another.
  window.builder.BuildMenu(menuFilter, window.menu, &window.standardMenu);
  window.builder.BuildToolBar(barFilter, window.bar, &window.standardBar);
  window.builder.ApplyShortcuts(keys);

  QAction* user = ThvMenuUtils::FindUserAction(&window.actions, "Modul.Neue_Rechnung");
  ASSERT_NE(user, nullptr);
  // Three commands come from the window and one is the shared user action. A separate action for
  // the button or the shortcut would raise the count.
  EXPECT_EQ(window.actions.Actions().size(), 4u);
  EXPECT_EQ(ItemCommand(*window.menu.actions()[0]), user);
  EXPECT_EQ(ItemCommand(*window.bar.actions()[0]), user);
  EXPECT_EQ(user->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
  EXPECT_EQ(window.first->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Home));
  // The hint is derived from the procedure text: the part after the last dot, with underscores as
  // spaces.
  EXPECT_EQ(user->toolTip(), "Neue Rechnung");
  // The lookup compares upper and lower case, so a text that differs only in case names another
  // action.
  EXPECT_EQ(ThvMenuUtils::FindUserAction(&window.actions, "modul.neue_rechnung"), nullptr);
}

TEST(LmxMenuBuilder, ShortcutsOfADefinitionReplaceAllAndNoFilterKeepsThem) {
  MenuWindow window;
  // Set directly on a command that the definition below does not mention, so its fate shows
  // whether the other shortcuts are kept or cleared.
  window.next->setShortcut(QKeySequence(Qt::Key_F5));
  TAccelFilter none;
  // A default filter has NoFilter set, and ApplyShortcuts then leaves the existing keys alone.
  window.builder.ApplyShortcuts(none);
  EXPECT_EQ(window.next->shortcut(), QKeySequence(Qt::Key_F5));

  TAccelFilter keys;
  keys.NoFilter = false;
  keys.Shortcuts.push_back({10524, 0x70 /* VK_F1 */, FALT, ""});
  keys.Shortcuts.push_back({12002, 0x71, 0, ""});  // no such action: nothing
  window.builder.ApplyShortcuts(keys);
  // With a definition, a command it does not name loses its shortcut. Assigning the listed keys
  // without clearing first would leave F5 active.
  EXPECT_TRUE(window.next->shortcut().isEmpty());
  EXPECT_EQ(window.first->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F1));
}

TEST(LmxMenuBuilder, BuildsTheToolBarOfADefinition) {
  MenuWindow window;
  TToolbarFilter filter;
  filter.NoFilter = false;
  filter.Buttons.push_back({10510, {}, ""});  // a toggle first: group index 0
  filter.Buttons.push_back({kSeparatorCommand, {}, ""});
  filter.Buttons.push_back({12002, {}, ""});  // no such action: no button
  filter.Buttons.push_back({10524, {}, ""});  // the standard button's image
  filter.Buttons.push_back({kUserActionCommand, {}, "x_y"});
  window.builder.BuildToolBar(filter, window.bar, &window.standardBar);

  const QList<QAction*> buttons = window.bar.actions();
  // Five entries give four buttons. The entry without an action leaves no gap, so 10524, fourth in
  // the definition, is the button at index 2.
  ASSERT_EQ(buttons.size(), 4);
  EXPECT_EQ(ItemTag(*buttons[0]), 10510);
  EXPECT_EQ(GroupIndexOf(*buttons[0]), 0);
  // The group index is written to the command as well as to the button, so building a tool bar
  // changes an action that other items share.
  EXPECT_EQ(GroupIndexOf(*window.append), 0);
  EXPECT_TRUE(buttons[0]->isChecked());
  EXPECT_TRUE(buttons[1]->isSeparator());
  EXPECT_EQ(ItemTag(*buttons[2]), 10524);
  EXPECT_FALSE(buttons[2]->icon().isNull());
  EXPECT_EQ(ItemTag(*buttons[3]), kCmdUserAction);
  EXPECT_EQ(buttons[3]->toolTip(), "x y");
}

TEST(LmxMenuBuilder, AToggleLaterInTheToolBarGetsItsPositionAsGroupIndex) {
  MenuWindow window;
  TToolbarFilter filter;
  filter.NoFilter = false;
  filter.Buttons.push_back({10524, {}, ""});
  filter.Buttons.push_back({10510, {}, ""});
  window.builder.BuildToolBar(filter, window.bar, &window.standardBar);
  // The toggle is the second entry and gets 1. The button for 10524 stays at 0 because it is no
  // toggle, not because it stands first.
  EXPECT_EQ(GroupIndexOf(*window.bar.actions()[1]), 1);
  EXPECT_EQ(GroupIndexOf(*window.append), 1);
  EXPECT_EQ(GroupIndexOf(*window.bar.actions()[0]), 0);
}

TEST(LmxMenuBuilder, WithoutAFilterTheStandardToolBarIsCopied) {
  MenuWindow window;
  window.bar.addAction("alt");
  window.builder.BuildToolBar(TToolbarFilter{}, window.bar, &window.standardBar);
  std::vector<int> tags;
  for (const QAction* button : window.bar.actions()) tags.push_back(ItemTag(*button));
  EXPECT_EQ(tags, (std::vector<int>{10524, 0, 10510}));
  // Equal tags alone would not show a working copy; the button must also be linked to the same
  // command object as the standard one.
  EXPECT_EQ(ItemCommand(*window.bar.actions()[2]), window.append);
}

TEST(LmxMenuUtils, HintsOfUserActionTexts) {
  const struct {
    const char* Text;
    // The expected hint is the text after the last dot with underscores turned into spaces:
    // "a.b.c_d" gives "c d". Without a dot the whole text counts, and a dot at the end leaves
    // nothing.
    const char* Hint;
  } cases[] = {{"a.b.c_d", "c d"}, {"x_y", "x y"}, {"Modul.Neue_Rechnung", "Neue Rechnung"}, {"Ende.", ""}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(UserActionHint(c.Text), c.Hint) << c.Text;
}

TEST(LmxMenuUtils, LookUpsByNumber) {
  MenuWindow window;
  // Two items with one number: the later one depth first.
  QMenu* extra = window.standardMenu.addMenu("Extra");
  // The standard menu was numbered when the window was built, so this late item needs its tag set
  // by hand.
  QAction* later = extra->addAction("später");
  SetItemTag(*later, 10524);
  // The search does not stop at the first hit: the item under "&Suchen" comes earlier depth first,
  // but the one under "Extra" wins.
  EXPECT_EQ(ThvMenuUtils::FindItemByTag(&window.standardMenu, 10524), later);
  EXPECT_EQ(ThvMenuUtils::FindItemByTag(&window.standardMenu, 4711), nullptr);
  EXPECT_EQ(ThvMenuUtils::FindItemByTag(nullptr, 10524), nullptr);

  EXPECT_EQ(ThvMenuUtils::FindActionByTag(&window.actions, 10526), window.next);
  EXPECT_EQ(ThvMenuUtils::FindActionByTag(nullptr, 10526), nullptr);

  SetImageIndex(*window.standardBar.actions()[2], 7);
  EXPECT_EQ(ThvMenuUtils::ImageIndexByTag(&window.standardBar, 10510), 7);
  // The button exists but was given no image index, and -1 reports that just as it does for a
  // missing tool bar.
  EXPECT_EQ(ThvMenuUtils::ImageIndexByTag(&window.standardBar, 10524), -1);
  EXPECT_EQ(ThvMenuUtils::ImageIndexByTag(nullptr, 10510), -1);
}

TEST(LmxMenuUtils, TheIteratorHandsEachItemItsParentsValue) {
  QMenu root("root");
  QMenu* a = root.addMenu("a");
  a->addAction("a1");
  a->addAction("a2");
  root.addAction("b");
  ThvMenuIterator iterator;
  std::vector<std::string> visits;
  iterator.Iterate(std::string("d"), [&](QAction&, const std::any&, const std::any&) { return std::any(); });
  EXPECT_TRUE(visits.empty());  // no item: nothing
  // Iteration starts with the menu's own action, so the root is visited too and is the one item
  // whose parent value is empty.
  iterator.Item = root.menuAction();
  iterator.Iterate(std::string("d"), [&](QAction& Item, const std::any& Data, const std::any& Parent) {
    // The value returned for an item is handed to its children as Parent. "root" returns "root",
    // "a" makes "root/a" of it, and "a1" receives that and gives "root/a/a1". Data stays "d"
    // throughout.
    const std::string path = Parent.has_value() ? std::any_cast<std::string>(Parent) + "/" : std::string();
    visits.push_back(std::any_cast<std::string>(Data) + ":" + path + Item.text().toStdString());
    return std::any(path + Item.text().toStdString());
  });
  // "b" comes after the children of "a" but still gets "root" as its parent value, so the value
  // belongs to the level and not to the item visited before.
  EXPECT_EQ(visits, (std::vector<std::string>{"d:root", "d:root/a", "d:root/a/a1", "d:root/a/a2", "d:root/b"}));
}

} // namespace
