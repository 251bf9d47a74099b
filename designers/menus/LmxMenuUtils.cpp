// Menu items, tool buttons and user actions, and the look-ups over them.
#include "designers/menus/LmxMenuUtils.h"

#include <QAction>
#include <QByteArray>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QVariant>

#include "foundation/NvxCodePage.h"
#include "platform/ui/ActionList.h"

namespace designers {

namespace {

constexpr char kCommandProperty[] = "nvxCommand";
constexpr char kImageIndexProperty[] = "nvxImageIndex";
constexpr char kUserActionProperty[] = "nvxUserActionText";

// The state flows one way, from command to item; text and icon are not touched, so an item may
// show its own caption.
void FollowCommandState(QAction& Item, const QAction& Command) {
  Item.setEnabled(Command.isEnabled());
  Item.setCheckable(Command.isCheckable());
  Item.setChecked(Command.isChecked());
}

void VisitItemTree(QAction& Item, const std::any& Data, const std::any& ParentValue,
                   const ThvMenuIterator::TCallback& Callback) {
  // The callback runs before the children are visited, because its result is their ParentValue.
  const std::any value = Callback(Item, Data, ParentValue);
  if (QMenu* sub = Item.menu()) {
    for (QAction* child : sub->actions()) VisitItemTree(*child, Data, value, Callback);
  }
}

} // namespace

// An item that was never numbered reads as 0, the same number a separator has.
int ItemTag(const QAction& Item) { return Item.data().toInt(); }
void SetItemTag(QAction& Item, int Tag) { Item.setData(Tag); }

QAction* ItemCommand(const QAction& Item) {
  // The guarded pointer turns null when the command is destroyed, so an item that outlives its
  // command answers null here.
  return qobject_cast<QAction*>(Item.property(kCommandProperty).value<QPointer<QObject>>().data());
}

// Each call adds two connections and removes none, so link an item to a command only once; a
// second link would trigger the command twice per click.
void LinkItemToCommand(QAction& Item, QAction* Command) {
  Item.setProperty(kCommandProperty, QVariant::fromValue(QPointer<QObject>(Command)));
  if (Command == nullptr) return;
  FollowCommandState(Item, *Command);
  // Item is the context object, so the connection ends with it and the captured reference is not
  // used afterwards; in the next connection Command plays that part.
  QObject::connect(Command, &QAction::changed, &Item, [&Item, Command] { FollowCommandState(Item, *Command); });
  QObject::connect(&Item, &QAction::triggered, Command, [Command] { Command->trigger(); });
}


int ImageIndexOf(const QAction& Button) {
  const QVariant index = Button.property(kImageIndexProperty);
  // The validity test tells "never set" (-1) from a stored index 0, which toInt alone would not.
  return index.isValid() ? index.toInt() : -1;
}
void SetImageIndex(QAction& Button, int Index) { Button.setProperty(kImageIndexProperty, Index); }

QAction& ThvUserAction::Create(platform::ui::ActionList& List, const std::string& Caption,
                               const std::string& ActionText, const TExecute& OnExecute) {
  platform::ui::TActionInfo info;
  info.Caption = QString::fromStdU16String(NvxAnsiToWide(Caption));
  QAction& action = List.Add(info, {});
  // This property is what marks the action as a user action. The text is kept as raw bytes, so
  // FindUserAction compares it byte for byte.
  action.setProperty(kUserActionProperty, QByteArray::fromStdString(ActionText));
  // The lambda holds its own copy of OnExecute, so the action keeps working after the builder that
  // made it is gone.
  if (OnExecute) QObject::connect(&action, &QAction::triggered, &List, [&action, OnExecute] { OnExecute(action); });
  return action;
}

// The property's presence decides, not its content, so an action with an empty text is still a
// user action.
bool ThvUserAction::IsUserAction(const QAction& Action) { return Action.property(kUserActionProperty).isValid(); }

std::string ThvUserAction::ActionText(const QAction& Action) {
  return Action.property(kUserActionProperty).toByteArray().toStdString();
}

void ThvMenuIterator::Iterate(const std::any& Data, const TCallback& Callback) const {
  if (Item == nullptr || !Callback) return;
  VisitItemTree(*Item, Data, std::any(), Callback);
}

void ForEachMenuItem(const QWidget& Menu, const std::function<void(QAction& Item)>& Visit) {
  ThvMenuIterator iterator;
  const ThvMenuIterator::TCallback callback = [&Visit](QAction& Item, const std::any&, const std::any&) {
    Visit(Item);
    return std::any();
  };
  // A QMenu has an item of its own from which one walk covers everything; a menu bar has none, so
  // each of its top items starts a separate walk.
  if (const auto* menu = qobject_cast<const QMenu*>(&Menu)) {
    iterator.Item = menu->menuAction();
    iterator.Iterate({}, callback);
    return;
  }
  for (QAction* item : Menu.actions()) {
    iterator.Item = item;
    iterator.Iterate({}, callback);
  }
}

QAction* ThvMenuUtils::FindItemByTag(const QWidget* Menu, int Number) {
  QAction* found = nullptr;
  if (Menu != nullptr) ForEachMenuItem(*Menu, [&found, Number](QAction& Item) {
    // The walk does not stop at a match. Since a QMenu's own item comes first, it is found only
    // when nothing below it has the same number.
    if (ItemTag(Item) == Number) found = &Item;
  });
  return found;
}

QAction* ThvMenuUtils::FindActionByTag(const platform::ui::ActionList* List, int Number) {
  // Accepting a null list lets the builder run without one: its look-ups then find nothing.
  return List != nullptr ? List->FindByTag(Number) : nullptr;
}

QAction* ThvMenuUtils::FindButtonByTag(const QToolBar* ToolBar, int Number) {
  if (ToolBar == nullptr) return nullptr;
  for (QAction* button : ToolBar->actions())
    if (ItemTag(*button) == Number) return button;
  return nullptr;
}

int ThvMenuUtils::ImageIndexByTag(const QToolBar* ToolBar, int Number) {
  const QAction* button = FindButtonByTag(ToolBar, Number);
  // The answer is -1 both when no button has the number and when the button has no image index.
  return button != nullptr ? ImageIndexOf(*button) : -1;
}

QAction* ThvMenuUtils::FindUserAction(const platform::ui::ActionList* List, const std::string& Text) {
  if (List == nullptr) return nullptr;
  for (QAction* action : List->Actions())
    if (ThvUserAction::IsUserAction(*action) && ThvUserAction::ActionText(*action) == Text) return action;
  return nullptr;
}

} // namespace designers
