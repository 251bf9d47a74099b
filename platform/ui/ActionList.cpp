/*
 * Creates a window's QActions and keeps them beside their update handlers in two vectors that
 * share one index. Tag and category are stored in the action itself, so the static readers need no
 * list.
 */
#include "platform/ui/ActionList.h"

#include <QAction>
#include <QVariant>

namespace platform::ui {

namespace {
constexpr char kCategoryProperty[] = "nvxCategory";
} // namespace

ActionList::ActionList(QObject* Parent) : QObject(Parent) {}

QAction& ActionList::Add(const TActionInfo& Info, TExecute Execute, TUpdate Update) {
  auto* action = new QAction(Info.Caption, this);
  action->setObjectName(Info.Name);
  action->setToolTip(Info.Hint);
  action->setStatusTip(Info.Hint);
  action->setData(Info.Tag);
  action->setProperty(kCategoryProperty, Info.Category);
  if (!Info.Shortcut.isEmpty()) action->setShortcut(Info.Shortcut);
  // The lambda drops the checked flag that triggered carries, and this as context ends the
  // connection with the list.
  if (Execute) connect(action, &QAction::triggered, this, [execute = std::move(Execute)] { execute(); });
  actions_.push_back(action);
  // An empty handler is stored too, to keep both vectors in step; Update skips it.
  updates_.push_back(std::move(Update));
  return *action;
}

QAction* ActionList::FindByTag(int Tag) const {
  // Actions added without a tag carry 0, so searching for 0 finds the first of those.
  for (QAction* action : actions_)
    if (TagOf(*action) == Tag) return action;
  return nullptr;
}

QAction* ActionList::FindByName(const QString& Name) const {
  for (QAction* action : actions_)
    if (action->objectName() == Name) return action;
  return nullptr;
}

int ActionList::TagOf(const QAction& Action) { return Action.data().toInt(); }

QString ActionList::CategoryOf(const QAction& Action) { return Action.property(kCategoryProperty).toString(); }

void ActionList::Update() {
  for (size_t i = 0; i < actions_.size(); ++i)
    if (updates_[i]) updates_[i](*actions_[i]);
}

} // namespace platform::ui
