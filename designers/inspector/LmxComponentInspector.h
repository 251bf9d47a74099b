#pragma once
// TLmxComponentInspector: the object inspector of the designers and the
// project window. It lists the published properties of one or more objects
// that answer controls::ILmxInspectable (controls, a data window's form
// object, project objects through TLmxProjectInspectable), one row each under
// its display name, sorted by that name with the published order breaking
// ties. Every question about a row goes to the row's object; what the object
// leaves open goes to the hooks below, which the window binding the
// inspector assigns (doc/design/inspector.md).
//
// Instances are held by guarded pointer: when one is freed, the inspector
// empties itself.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "controls/core/LmxInspectable.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace designers {

// One object shown: its interface and the QObject whose end ends the showing
// (the control itself; for other objects whatever lives exactly as long).
struct TLmxInspected {
  controls::ILmxInspectable* Object = nullptr;
  QPointer<QObject> Guard;
};

// A row as the binding window sees it.
struct TLmxInspectorRow {
  QString Name;        // published name; for a set member the member (akLeft)
  QString DisplayName; // the label shown
  QString SetName;     // for a set member: the set property (Anchors); else empty
  controls::ILmxInspectable* Object = nullptr; // the first instance
};

class TLmxInspectorEditor;

class TLmxComponentInspector : public QWidget {
public:
  explicit TLmxComponentInspector(QWidget* Parent = nullptr);
  ~TLmxComponentInspector() override;

  // ---- what is shown
  // A QObject that answers controls::ILmxInspectable (null or another object
  // empties the inspector).
  void SetInstance(QObject* Instance);
  // Several objects at once: the properties all of them publish and show;
  // a value shows when all agree, a change goes to all.
  void SetInstances(const std::vector<TLmxInspected>& Instances);
  void Clear();
  int InstanceCount() const;
  std::vector<controls::ILmxInspectable*> Instances() const;

  // ---- rows (top-level rows and set members, in display order)
  int RowCount() const;
  std::optional<TLmxInspectorRow> Row(int Index) const;
  // Index of the row of a published name (set members: "Anchors.akLeft"), or -1.
  int IndexOf(const QString& Name) const;
  QString ValueText(int Index) const;
  // The value editor of a row (a line edit, a drop-down or an up-down box,
  // with a dialog button beside it when the row offers one).
  QWidget* Editor(int Index) const;
  // Commits a pending in-place edit.
  void ApplyEditorValue();
  // Rereads every row's value.
  void Refresh();

  // ---- hooks for what the objects leave open
  // After the object's CallEditor left EnableDefault true; answers whether
  // the value changed.
  std::function<bool(const TLmxInspectorRow& Row, bool& EnableDefault)> OnCallEditor;
  // When the object offers no editor button: may turn Enable to true.
  std::function<void(const TLmxInspectorRow& Row, bool& Enable)> OnGetEnableExternalEditor;
  // Before a value is stored; clearing EnableDefault keeps the inspector from
  // storing it (the hook did). Value may be changed.
  std::function<void(const TLmxInspectorRow& Row, QString& Value, bool& EnableDefault)> OnSetValue;
  // After a row's value text was read from the objects; may change it.
  std::function<void(const TLmxInspectorRow& Row, QString& Value)> OnGetValue;
  // A double click on a row, before its default (the editor, else the next
  // value of its list); clearing EnableDefault stops the default.
  std::function<void(const TLmxInspectorRow& Row, bool& EnableDefault)> OnValueDoubleClick;
  // After a value was stored (or an editor changed it).
  std::function<void(const TLmxInspectorRow& Row)> OnChangeValue;

  QTreeWidget& Tree() const { return *tree_; }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  struct TRowState;
  void Rebuild();
  // The labels get the width they need, but never so much of a narrow
  // inspector that the values cannot be read.
  void FitLabelColumn();
  void AddRows(const std::vector<QString>& Names);
  void AddSetMembers(TRowState& Parent, QTreeWidgetItem& ParentItem);
  QString ReadValue(const TRowState& Row) const;
  void Commit(int Index, const QString& Text);
  void CallEditor(int Index);
  void DoubleClicked(int Index);
  TLmxInspectorRow Describe(const TRowState& Row) const;
  TRowState* StateAt(int Index) const;

  QTreeWidget* tree_;
  std::vector<TLmxInspected> instances_;
  std::vector<std::unique_ptr<TRowState>> rows_;
  std::vector<QMetaObject::Connection> guards_;
};

} // namespace designers
