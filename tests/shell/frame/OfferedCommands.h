#pragma once
// The commands a window offers a user: the items of its menus and tool bars,
// its tool buttons' actions and the items of the context menus its widgets
// pop up on a right click; and whether a command is connected to anything
// that acts on it.

#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <QWidgetAction>

#include "designers/menus/LmxMenuUtils.h"

namespace frametest {

// QObject::receivers is protected; a pointer to it taken through a class
// that makes it public is an ordinary pointer to a member of QObject.
struct TSignalProbe : QObject {
  using QObject::receivers;
};

inline int ReceiversOf(const QObject& Sender, const char* Signal) {
  constexpr auto receivers = &TSignalProbe::receivers;
  return (Sender.*receivers)(Signal);
}

// An item acts when its command does, or when its own signals, its group's or those of a menu or tool
// bar that shows it reach a receiver, or when it opens a sub-menu.
inline bool IsConnected(const QAction& Action) {
  if (Action.menu() != nullptr) return true;
  // A menu builder's item passes its clicks on to its command.
  if (const QAction* command = designers::ItemCommand(Action)) return IsConnected(*command);
  if (ReceiversOf(Action, SIGNAL(triggered(bool))) > 0 || ReceiversOf(Action, SIGNAL(toggled(bool))) > 0) return true;
  if (const QActionGroup* group = Action.actionGroup();
      group != nullptr && ReceiversOf(*group, SIGNAL(triggered(QAction*))) > 0)
    return true;
  for (const QObject* shown : Action.associatedObjects()) {
    if (qobject_cast<const QMenu*>(shown) != nullptr && ReceiversOf(*shown, SIGNAL(triggered(QAction*))) > 0) return true;
    if (qobject_cast<const QToolBar*>(shown) != nullptr && ReceiversOf(*shown, SIGNAL(actionTriggered(QAction*))) > 0)
      return true;
    if (qobject_cast<const QMenuBar*>(shown) != nullptr && ReceiversOf(*shown, SIGNAL(triggered(QAction*))) > 0)
      return true;
  }
  return false;
}

class TOfferedCommands {
public:
  // The items of Root's menus, menu bars, tool bars and tool buttons, and
  // with ContextMenus those of the menus a right click on each of its
  // widgets pops up.
  void Collect(QWidget& Root, bool ContextMenus) {
    std::vector<QWidget*> widgets{&Root};
    for (QWidget* child : Root.findChildren<QWidget*>()) widgets.push_back(child);
    for (QWidget* widget : widgets) {
      if (qobject_cast<QMenu*>(widget) != nullptr || qobject_cast<QMenuBar*>(widget) != nullptr ||
          qobject_cast<QToolBar*>(widget) != nullptr || widget->contextMenuPolicy() == Qt::ActionsContextMenu)
        AddItems(*widget, widget->objectName());
      if (auto* button = qobject_cast<QToolButton*>(widget); button != nullptr && button->defaultAction() != nullptr)
        Add(*button->defaultAction(), button->objectName());
    }
    if (!ContextMenus) return;
    for (const QPointer<QWidget>& widget : std::vector<QPointer<QWidget>>(widgets.begin(), widgets.end()))
      if (widget && widget->isVisible() && widget->contextMenuPolicy() != Qt::NoContextMenu &&
          widget->contextMenuPolicy() != Qt::PreventContextMenu)
        RightClick(*widget);
  }

  // Items shown and enabled that nothing acts on, one "where: text" each.
  std::vector<std::string> DeadItems() const {
    std::vector<std::string> dead;
    for (const TItem& item : items_)
      if (item.Action && item.Action->isVisible() && item.Action->isEnabled() && !IsConnected(*item.Action))
        dead.push_back(item.Where.toStdString() + ": " + item.Action->text().toStdString() + " (" +
                       item.Action->objectName().toStdString() + ")");
    return dead;
  }
  size_t Count() const noexcept { return items_.size(); }

private:
  struct TItem {
    QPointer<QAction> Action;
    QString Where;
  };

  void Add(QAction& Action, const QString& Where) {
    if (Action.isSeparator() || qobject_cast<QWidgetAction*>(&Action) != nullptr) return;
    if (!seen_.insert(&Action).second) return;
    items_.push_back({&Action, Where});
    if (QMenu* sub = Action.menu()) AddItems(*sub, Where + " > " + Action.text());
  }
  void AddItems(QWidget& Holder, const QString& Where) {
    for (QAction* action : Holder.actions()) Add(*action, Where);
  }
  // A menu shown by popup() is there after the event; one run by exec()
  // is looked at, and closed, from its own event loop.
  void RightClick(QWidget& Widget) {
    const QString where = "context menu of " + QString::fromUtf8(Widget.metaObject()->className()) + " " +
                          Widget.objectName();
    const auto takePopup = [this, where] {
      if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        AddItems(*popup, where);
        popup->close();
      }
    };
    QTimer::singleShot(0, &Widget, takePopup);
    const QPoint centre = Widget.rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, centre, Widget.mapToGlobal(centre));
    QApplication::sendEvent(&Widget, &event);
    takePopup();
    QCoreApplication::processEvents();
  }

  std::vector<TItem> items_;
  std::set<const QAction*> seen_;
};

} // namespace frametest
