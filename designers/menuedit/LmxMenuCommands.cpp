/*
 * Keeps one ordered table of lines, each a text with its standard menu item or null for a
 * procedure, and searches it from the top in both directions between text, number and window
 * action. The items are held as plain pointers, so SetStandardMenu has to run again before a
 * menu's items go away.
 */
#include "designers/menuedit/LmxMenuCommands.h"

#include <functional>

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "designers/menus/LmxMenuUtils.h"

namespace designers {

namespace {

// The menu whose items include Item (null at the top of a menu bar).
QAction* LmxParentItem(const QAction& Item) {
  for (QObject* widget : Item.associatedObjects()) {
    auto* menu = qobject_cast<QMenu*>(widget);
    // A submenu's own action is not taken as its parent, or the climb in LmxMenuPath would never
    // end.
    if (menu != nullptr && menu->menuAction() != &Item) return menu->menuAction();
  }
  return nullptr;
}

} // namespace

QString LmxMenuPath(const QAction& Item) {
  QStringList parts;
  for (const QAction* item = &Item; item != nullptr; item = LmxParentItem(*item)) {
    parts.prepend(QString(item->text()).remove(u'&'));
  }
  return parts.join(u'/');
}

void TLmxMenuCommands::SetStandardMenu(const QWidget* Menu) {
  // Procedure lines are saved and put back behind the menu's lines, so both calls may come in
  // either order.
  std::vector<TLine> procedures;
  for (TLine& line : lines_) {
    if (line.Item == nullptr) procedures.push_back(line);
  }
  lines_.clear();
  if (Menu != nullptr) {
    ForEachMenuItem(*Menu, [this](QAction& Item) {
      if (ItemTag(Item) != 0 && ItemCommand(Item) != nullptr) lines_.push_back({LmxMenuPath(Item), &Item});
    });
  }
  lines_.insert(lines_.end(), procedures.begin(), procedures.end());
}

void TLmxMenuCommands::AddProcedure(const QString& Name) {
  procedures_.append(Name);
  lines_.push_back({Name, nullptr});
}

QStringList TLmxMenuCommands::Lines() const {
  QStringList lines;
  for (const TLine& line : lines_) lines.append(line.Text);
  return lines;
}

bool TLmxMenuCommands::IsCommand(const QString& Text) const {
  for (const TLine& line : lines_) {
    if (line.Text == Text) return true;
  }
  return false;
}

QAction* TLmxMenuCommands::StandardItem(const QString& Text) const {
  // The first equal text decides: a menu path wins over a procedure of the same name further down.
  for (const TLine& line : lines_) {
    if (line.Text == Text) return line.Item;
  }
  return nullptr;
}

QString TLmxMenuCommands::CommandOfNumber(int Number) const {
  for (const TLine& line : lines_) {
    if (line.Item != nullptr && ItemTag(*line.Item) == Number) return line.Text;
  }
  return {};
}

QString TLmxMenuCommands::CommandOfItem(const QAction& Item) const {
  // Compares the window action, not the item, so a tool button finds the menu line that runs the
  // same one.
  const QAction* command = ItemCommand(Item);
  if (command == nullptr) return {};
  for (const TLine& line : lines_) {
    if (line.Item != nullptr && ItemCommand(*line.Item) == command) return line.Text;
  }
  return {};
}

} // namespace designers
