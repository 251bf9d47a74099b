// The menu builder: standard numbering, menus, tool bars and shortcuts from
// a form's definitions.
#include "designers/menus/LmxMenuBuilder.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QToolBar>

#include "designers/menus/LmxCommandNumbers.h"
#include "forms/model/LmxMenuFilter.h"
#include "foundation/NvxCodePage.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/UiText.h"
#include "platform/ui/VirtualKeys.h"

namespace designers {

namespace {

using namespace nvx::forms;

using platform::ui::AnsiToQString;

// A sub-menu that exists but is empty counts as no children, so TagStandardMenu numbers its item
// by the later cases.
bool HasChildren(const QAction& Item) { return Item.menu() != nullptr && !Item.menu()->actions().isEmpty(); }

// Frees the items or buttons that Host made; a sub-menu goes with its item.
void ClearItems(QWidget& Host) {
  // The list is a copy, so removing actions from Host does not disturb the loop.
  const QList<QAction*> items = Host.actions();
  for (QAction* item : items) {
    Host.removeAction(item);
    // A sub-menu's item is the menuAction() that the QMenu itself owns, so the menu is deleted and
    // takes the item along; deleting the item as well would free it twice. Items with another
    // parent are only taken off Host and live on.
    if (QMenu* sub = item->menu(); sub != nullptr && sub->parent() == &Host) {
      delete sub;
    } else if (item->parent() == &Host) {
      delete item;
    }
  }
}

// Parent owns the new action, which is what lets ClearItems recognise and free it at the next
// build.
QAction& AddItem(QWidget& Parent, const QString& Caption) {
  auto* item = new QAction(Caption, &Parent);
  Parent.addAction(item);
  return *item;
}

QMenu& AddSubMenu(QWidget& Parent, const QString& Caption) {
  auto* sub = new QMenu(Caption, &Parent);
  Parent.addAction(sub->menuAction());
  return *sub;
}

QAction& AddSeparator(QWidget& Parent) {
  QAction& item = AddItem(Parent, QStringLiteral("-"));
  item.setSeparator(true);
  SetItemTag(item, kCmdSeparator);
  return item;
}

// Copies Source's items under Parent: caption, enabled, check mark, action,
// group index and number.
void CopyMenuItems(const QWidget& Source, QWidget& Parent) {
  // Recurses into sub-menus and finishes each item after its children; the copies belong to
  // Parent, so the standard menu stays as it was.
  for (const QAction* source : Source.actions()) {
    QAction* copy = nullptr;
    if (source->menu() != nullptr) {
      QMenu& sub = AddSubMenu(Parent, source->text());
      CopyMenuItems(*source->menu(), sub);
      copy = sub.menuAction();
    } else {
      copy = &AddItem(Parent, source->text());
      copy->setSeparator(source->isSeparator());
    }
    copy->setEnabled(source->isEnabled());
    copy->setCheckable(source->isCheckable());
    copy->setChecked(source->isChecked());
    // Linking comes after the three state lines because it overwrites them with the command's
    // present state; for an item without a command the copied state stands.
    if (QAction* command = ItemCommand(*source)) LinkItemToCommand(*copy, command);
    SetGroupIndex(*copy, GroupIndexOf(*source));
    SetItemTag(*copy, ItemTag(*source));
  }
}

// Bytes that cannot be read as a BMP give a null icon, just as an empty glyph does, so the caller
// can fall back to another picture.
QIcon GlyphOf(const std::vector<uint8_t>& Bitmap) {
  if (Bitmap.empty()) return {};
  const QImage image = QImage::fromData(Bitmap.data(), static_cast<int>(Bitmap.size()), "BMP");
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// Answers 0 for an empty or unreadable glyph, so that such a button has no influence on the
// maximum taken in BuildToolBar.
int GlyphHeight(const std::vector<uint8_t>& Bitmap) {
  if (Bitmap.empty()) return 0;
  const QImage image = QImage::fromData(Bitmap.data(), static_cast<int>(Bitmap.size()), "BMP");
  return image.isNull() ? 0 : image.height();
}

void CopyToolBar(const QToolBar& Source, QToolBar& Target) {
  Target.setIconSize(Source.iconSize());
  Target.setToolButtonStyle(Source.toolButtonStyle());
  for (const QAction* source : Source.actions()) {
    if (source->isSeparator()) {
      // Separators get only their number; the text, icon and command steps below are for buttons.
      SetItemTag(*Target.addSeparator(), ItemTag(*source));
      continue;
    }
    QAction& copy = AddItem(Target, source->text());
    copy.setIcon(source->icon());
    copy.setToolTip(source->toolTip());
    // Enabled and checked states are not copied here; a linked button receives them from its
    // command.
    if (QAction* command = ItemCommand(*source)) LinkItemToCommand(copy, command);
    SetImageIndex(copy, ImageIndexOf(*source));
    SetGroupIndex(copy, GroupIndexOf(*source));
    SetItemTag(copy, ItemTag(*source));
  }
}

QKeySequence ShortcutOf(const TAccelDef& Definition) {
  const TShiftState shift = AccelFlagsToShiftState(Definition.Shift);
  Qt::KeyboardModifiers modifiers;
  if (shift.Shift) modifiers |= Qt::ShiftModifier;
  if (shift.Ctrl) modifiers |= Qt::ControlModifier;
  if (shift.Alt) modifiers |= Qt::AltModifier;
  return platform::ui::ShortcutFromVirtualKey(Definition.Key, modifiers);
}

} // namespace

std::string UserActionHint(const std::string& ActionText) {
  // Without a point the whole text is the hint, and a text ending in a point gives an empty one.
  // With several points only the last counts: "A.B.New_Item" gives "New Item".
  std::string hint = ActionText.substr(ActionText.rfind('.') == std::string::npos ? 0 : ActionText.rfind('.') + 1);
  for (char& c : hint)
    if (c == '_') c = ' ';
  return hint;
}

void TLmxMenuBuilder::TagStandardMenu(QWidget* Menu) const {
  if (Menu == nullptr) return;
  // The order of the cases matters: an item with children is numbered as a sub-menu even if it
  // also has a command, and a plain item whose text is "-" counts as a separator. For a QMenu the
  // walk includes the menu's own item, which is numbered too.
  ForEachMenuItem(*Menu, [](QAction& Item) {
    if (HasChildren(Item)) {
      SetItemTag(Item, kCmdSubMenu);
    } else if (Item.isSeparator() || Item.text() == QStringLiteral("-")) {
      SetItemTag(Item, kCmdSeparator);
    } else if (const QAction* command = ItemCommand(Item)) {
      SetItemTag(Item, platform::ui::ActionList::TagOf(*command));
    } else {
      SetItemTag(Item, kCmdNoAction);
    }
  });
}

void TLmxMenuBuilder::TagStandardToolBar(QToolBar* ToolBar) const {
  if (ToolBar == nullptr) return;
  for (QAction* button : ToolBar->actions()) {
    if (button->isSeparator()) {
      SetItemTag(*button, kCmdSeparator);
    } else if (const QAction* command = ItemCommand(*button)) {
      SetItemTag(*button, platform::ui::ActionList::TagOf(*command));
    } else {
      SetItemTag(*button, kCmdNoAction);
    }
  }
}

QAction* TLmxMenuBuilder::UserActionFor(const std::string& ActionText, const std::string& Caption) {
  // Looking up first keeps one action per text, so a menu item, a button and a shortcut naming the
  // same procedure share it. Caption therefore counts only when the action is created; a later
  // call with another caption changes nothing.
  if (QAction* found = ThvMenuUtils::FindUserAction(ActionList, ActionText)) return found;
  if (ActionList == nullptr) return nullptr;
  return &ThvUserAction::Create(*ActionList, Caption, ActionText, OnExecute);
}

void TLmxMenuBuilder::BuildMenu(const TMenuFilter& MenuFilter, QWidget& Menu, const QWidget* StandardMenu) {
  // Clearing comes before the choice, so "no filter" without a standard menu leaves Menu empty.
  ClearItems(Menu);
  if (MenuFilter.NoFilter) {
    if (StandardMenu != nullptr) CopyMenuItems(*StandardMenu, Menu);
    return;
  }
  BuildMenuItems(MenuFilter, Menu, StandardMenu);
}

// Builds one level and calls itself for sub-menus. StandardMenu is handed down unchanged, so a
// caption is looked up in the whole standard menu, whatever the depth of the new item.
void TLmxMenuBuilder::BuildMenuItems(const TMenuFilter& MenuFilter, QWidget& Parent, const QWidget* StandardMenu) {
  for (const std::unique_ptr<TFilterItem>& definition : MenuFilter.Items) {
    const QString caption = AnsiToQString(definition->Caption);
    // The definition's class is tested before its command number; only plain items are judged by
    // Command.
    if (const auto* sub = dynamic_cast<const TSubFilterItem*>(definition.get())) {
      QMenu& menu = AddSubMenu(Parent, caption);
      SetItemTag(*menu.menuAction(), kCmdSubMenu);
      // A definition without a nested filter still gets its item, with an empty sub-menu.
      if (sub->SubMenu != nullptr) BuildMenuItems(*sub->SubMenu, menu, StandardMenu);
    } else if (const auto* user = dynamic_cast<const TAdditionalFilterItem*>(definition.get())) {
      // Without an action list the action is null; the item still appears, but is linked to
      // nothing.
      QAction* action = UserActionFor(user->ActionText, user->Caption);
      QAction& item = AddItem(Parent, caption);
      LinkItemToCommand(item, action);
      SetItemTag(item, kCmdUserAction);
    } else if (definition->Command == kCmdSeparator) {
      // A number for which the action list has no action matches no case, so that definition adds
      // no item.
      AddSeparator(Parent);
    } else if (QAction* action = ThvMenuUtils::FindActionByTag(ActionList, definition->Command)) {
      QString shown = caption;
      if (shown.isEmpty()) {
        // The definition's own caption wins; an empty one is replaced by the standard item's text.
        // This look-up goes by number, so TagStandardMenu must have run on StandardMenu before.
        const QAction* standard = ThvMenuUtils::FindItemByTag(StandardMenu, definition->Command);
        shown = standard != nullptr ? standard->text() : QString();
      }
      QAction& item = AddItem(Parent, shown);
      LinkItemToCommand(item, action);
      SetItemTag(item, definition->Command);
    }
  }
}

void TLmxMenuBuilder::BuildToolBar(const TToolbarFilter& ToolbarFilter, QToolBar& ToolBar,
                                   const QToolBar* StandardToolBar) {
  ClearItems(ToolBar);
  if (ToolbarFilter.NoFilter) {
    if (StandardToolBar != nullptr) CopyToolBar(*StandardToolBar, ToolBar);
    return;
  }
  // The height starts at the bar's present icon height and can only grow: with 16 and glyphs of 20
  // and 24 it becomes 24. The width is kept.
  int buttonHeight = ToolBar.iconSize().height();
  for (const TToolDef& definition : ToolbarFilter.Buttons) buttonHeight = std::max(buttonHeight, GlyphHeight(definition.Glyph));
  ToolBar.setIconSize(QSize(ToolBar.iconSize().width(), buttonHeight));

  for (size_t index = 0; index < ToolbarFilter.Buttons.size(); ++index) {
    const TToolDef& definition = ToolbarFilter.Buttons[index];
    if (definition.Command == kCmdSeparator) {
      SetItemTag(*ToolBar.addSeparator(), kCmdSeparator);
      continue;
    }
    QAction* action = nullptr;
    QIcon glyph = GlyphOf(definition.Glyph);
    if (definition.Command == kCmdUserAction) {
      action = UserActionFor(definition.Text, {});
      // A button without an action is left out, unlike a menu item for a user action, which is
      // shown regardless.
      if (action == nullptr) continue;
      const QString hint = AnsiToQString(UserActionHint(definition.Text));
      // The hint is set on the shared action; the button takes its tool tip from there further
      // down.
      action->setToolTip(hint);
      action->setStatusTip(hint);
    } else {
      action = ThvMenuUtils::FindActionByTag(ActionList, definition.Command);
      if (action == nullptr) continue;
      // The picture is chosen in three steps: the definition's glyph, then the icon of the
      // standard button with the same number, then the action's own icon.
      if (glyph.isNull()) {
        if (const QAction* standard = ThvMenuUtils::FindButtonByTag(StandardToolBar, definition.Command)) glyph = standard->icon();
      }
      if (glyph.isNull()) glyph = action->icon();
    }
    QAction& button = AddItem(ToolBar, QString());
    button.setToolTip(action->toolTip());
    if (!glyph.isNull()) button.setIcon(glyph);
    LinkItemToCommand(button, action);
    if (IsToggleCommand(definition.Command)) {
      // The position in the definition serves as group number, separators included: a toggle
      // button after two buttons and a separator gets 3. Action and button receive the same
      // number, and no two positions share one.
      SetGroupIndex(*action, static_cast<int>(index));
      SetGroupIndex(button, static_cast<int>(index));
    }
    SetItemTag(button, definition.Command);
  }
}

void TLmxMenuBuilder::ApplyShortcuts(const TAccelFilter& AccelFilter) {
  if (AccelFilter.NoFilter || ActionList == nullptr) return;
  // All shortcuts go first, so an action that the definition does not name ends up without one and
  // an old key cannot clash with a new one. With "no filter" the existing shortcuts stay, because
  // the method has returned by then.
  for (QAction* action : ActionList->Actions()) action->setShortcuts(QList<QKeySequence>());
  for (const TAccelDef& definition : AccelFilter.Shortcuts) {
    QAction* action = definition.Command == kCmdUserAction
                          ? UserActionFor(definition.Text, {})
                          : ThvMenuUtils::FindActionByTag(ActionList, definition.Command);
    // setShortcut replaces what is there, so of several definitions for one action the last one
    // holds.
    if (action != nullptr) action->setShortcut(ShortcutOf(definition));
  }
}

} // namespace designers
