/*
 * Works out a container's tab order by following Qt's focus chain, a ring through the whole
 * window, and keeping the container's descendants that IsTabStopMaskControl accepts. That test
 * goes by focus policy and GetElementType, not by C++ class. A separate helper finds a free
 * component name among a grid's direct children.
 */
#include "controls/core/LmxTabOrder.h"

#include <QWidget>

#include "controls/core/LmxMaskControl.h"
#include "shell/base/LmxStreamUtils.h"

namespace controls {

namespace {

bool IsLmxOfType(QWidget* Widget, std::initializer_list<const char*> Types) {
  const ILmxMaskControl* control = AsMaskControl(Widget);
  if (control == nullptr) return false;
  const std::string type = control->GetElementType();
  for (const char* candidate : Types) {
    if (type == candidate) return true;
  }
  return false;
}

} // namespace

bool IsTabStopMaskControl(QWidget& Control) {
  return Control.focusPolicy() != Qt::NoFocus && AsMaskControl(&Control) != nullptr &&
         !IsLmxOfType(&Control, {"Label", "CalcLabel", "Reference", "Frame", "TabSheet"}) &&
         !IsLmxOfType(Control.parentWidget(), {"DataGrid"});
}

std::vector<QWidget*> GetMaskTabOrderList(QWidget& Container) {
  std::vector<QWidget*> list;
  for (QWidget* widget = Container.nextInFocusChain(); widget != nullptr && widget != &Container;
       widget = widget->nextInFocusChain()) {
    if (Container.isAncestorOf(widget)) list.push_back(widget);
  }
  // Walks backwards: erase returns the position after the removed entry, so the next --it lands on
  // the entry before it, which is still untested.
  for (auto it = list.end(); it != list.begin();) {
    --it;
    if (!IsTabStopMaskControl(**it)) it = list.erase(it);
  }
  return list;
}

std::string MakeGridFieldName(const QWidget& Grid, const std::string& ColumnName) {
  const std::string base = TextToIdentifier("Field_" + ColumnName);
  auto taken = [&Grid](const std::string& Name) {
    for (const QObject* child : Grid.children()) {
      if (child->objectName().compare(QString::fromStdString(Name), Qt::CaseInsensitive) == 0) return true;
    }
    return false;
  };
  std::string name = base;
  // The number goes onto base, not onto the last try: with base and base1 taken, the result is
  // base2. Case is ignored.
  for (int n = 1; taken(name); ++n) name = base + std::to_string(n);
  return name;
}

} // namespace controls
