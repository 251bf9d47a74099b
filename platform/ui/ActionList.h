#pragma once
// A window's commands: actions with a numeric tag (the command number by
// which menu, tool-bar and shortcut definitions address them), a caption, a
// hint (tool tip and status text), a category and a shortcut. Their enabled
// and checked states are set by an explicit update pass (Update), which the
// window runs after every command and state change.

#include <functional>
#include <vector>

#include <QKeySequence>
#include <QObject>
#include <QString>

class QAction;

namespace platform::ui {

struct TActionInfo {
  QString Name; // object name, e.g. "NextPageAct"
  QString Caption;
  QString Hint;
  QString Category;
  int Tag = 0;
  QKeySequence Shortcut;
};

class ActionList : public QObject {
  Q_OBJECT

public:
  using TExecute = std::function<void()>;
  using TUpdate = std::function<void(QAction&)>;

  explicit ActionList(QObject* Parent = nullptr);

  // A new action owned by the list; Update, when given, sets its state in
  // each update pass.
  QAction& Add(const TActionInfo& Info, TExecute Execute, TUpdate Update = {});

  // The first action with the tag, or null.
  QAction* FindByTag(int Tag) const;
  QAction* FindByName(const QString& Name) const;
  static int TagOf(const QAction& Action);
  static QString CategoryOf(const QAction& Action);

  // The update pass: every action's update handler, in the order of adding.
  void Update();

  const std::vector<QAction*>& Actions() const noexcept { return actions_; }

private:
  std::vector<QAction*> actions_;
  std::vector<TUpdate> updates_;
};

} // namespace platform::ui
