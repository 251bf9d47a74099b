#pragma once
// The menu builder: turns a form's menu, tool-bar and shortcut definitions
// into a data window's user-mode menu, tool bar and shortcuts, and numbers
// the window's standard menus and tool bars so that definitions and standard
// items speak of the same command numbers (LmxCommandNumbers.h). A
// definition that names a module procedure gets a user action that runs it;
// later builds find it again by its text. A builder is short-lived: set
// ActionList (and OnExecute), make the calls, let it go.

#include <string>

#include "designers/menus/LmxMenuUtils.h"

class QToolBar;
class QWidget;

namespace nvx::forms {
class TMenuFilter;
class TToolbarFilter;
class TAccelFilter;
} // namespace nvx::forms

namespace designers {

class TLmxMenuBuilder {
public:
  // Numbers every item of Menu (a QMenuBar or QMenu): -1 with children, 0 a
  // separator, its action's number, or -10 without an action.
  void TagStandardMenu(QWidget* Menu) const;
  // Numbers every button: its action's number or -10, a separator 0.
  void TagStandardToolBar(QToolBar* ToolBar) const;
  // Replaces Menu's items by the definition's, or by a copy of StandardMenu
  // when the definition is no filter.
  void BuildMenu(const nvx::forms::TMenuFilter& MenuFilter, QWidget& Menu, const QWidget* StandardMenu);
  void BuildToolBar(const nvx::forms::TToolbarFilter& ToolbarFilter, QToolBar& ToolBar, const QToolBar* StandardToolBar);
  // Replaces the shortcuts of the action list's actions by the definition's.
  void ApplyShortcuts(const nvx::forms::TAccelFilter& AccelFilter);

  platform::ui::ActionList* ActionList = nullptr;
  ThvUserAction::TExecute OnExecute;

private:
  QAction* UserActionFor(const std::string& ActionText, const std::string& Caption);
  void BuildMenuItems(const nvx::forms::TMenuFilter& MenuFilter, QWidget& Parent, const QWidget* StandardMenu);
};

// The hint of a user-action button: the text after its last point, with
// every "_" a blank ("Modul.Neue_Rechnung" gives "Neue Rechnung").
std::string UserActionHint(const std::string& ActionText);

} // namespace designers
