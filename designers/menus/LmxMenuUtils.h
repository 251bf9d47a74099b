#pragma once
// Menu items, tool buttons and user actions, and the walks and look-ups over
// them that the menu builder, the menu editor and the frame share.
//
// A menu is a QMenuBar or QMenu; its items are QActions, a sub-menu's item is
// its menuAction(). A tool bar's buttons are its QActions (separators
// included). Items and buttons carry their command number as the action's
// data, like the window's actions (platform::ui::ActionList::TagOf); an item
// that runs a window action is linked to it (ItemCommand).

#include <any>
#include <functional>
#include <string>

#include "platform/ui/MenuMerger.h"

class QAction;
class QObject;
class QToolBar;
class QWidget;

namespace platform::ui {
class ActionList;
}

namespace designers {

int ItemTag(const QAction& Item);
void SetItemTag(QAction& Item, int Tag);
// The window action Item runs, or null. Linking makes Item run Command and
// follow its enabled and checked states.
QAction* ItemCommand(const QAction& Item);
void LinkItemToCommand(QAction& Item, QAction* Command);
// The merge and toggle group of an item, button or action (0 by default).
using platform::ui::GroupIndexOf;
using platform::ui::SetGroupIndex;
// A tool button's image in its tool bar's images (-1: none).
int ImageIndexOf(const QAction& Button);
void SetImageIndex(QAction& Button, int Index);

// A window action that runs a module procedure: ActionText names it (a
// procedure, optionally after a module name and a point; code page 1252).
class ThvUserAction {
public:
  using TExecute = std::function<void(QAction& Action)>;
  // A new user action in List, without number or shortcut; triggering it
  // calls OnExecute (when set) with the action.
  static QAction& Create(platform::ui::ActionList& List, const std::string& Caption, const std::string& ActionText,
                         const TExecute& OnExecute);
  static bool IsUserAction(const QAction& Action);
  static std::string ActionText(const QAction& Action);
};

// Walks a menu item and its descendants, depth first, parents before their
// children, children in order. The callback gets the item, Data unchanged
// and what it returned for the item's parent (empty for Item); what it
// returns is handed to the item's children.
class ThvMenuIterator {
public:
  using TCallback = std::function<std::any(QAction& Item, const std::any& Data, const std::any& ParentValue)>;
  void Iterate(const std::any& Data, const TCallback& Callback) const;

  QAction* Item = nullptr;
};

class ThvMenuUtils {
public:
  // The item of Menu (a QMenu's own item included) numbered Number; of
  // several the last visited depth first; null when none.
  static QAction* FindItemByTag(const QWidget* Menu, int Number);
  // The first action of List numbered Number; null when none or no list.
  static QAction* FindActionByTag(const platform::ui::ActionList* List, int Number);
  // The image index of the first button numbered Number; -1 when none.
  static int ImageIndexByTag(const QToolBar* ToolBar, int Number);
  // The first tool button numbered Number, or null.
  static QAction* FindButtonByTag(const QToolBar* ToolBar, int Number);
  // The first user action of List whose ActionText is Text (case counts).
  static QAction* FindUserAction(const platform::ui::ActionList* List, const std::string& Text);
};

// Every item of Menu, depth first (a QMenu's own item first).
void ForEachMenuItem(const QWidget& Menu, const std::function<void(QAction& Item)>& Visit);

} // namespace designers
