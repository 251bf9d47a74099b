#pragma once
// The project window's answers to its inspector: labels, order, visibility
// and editing of rows through the object's ILmxInspectable, plus what only
// the window can do (the icon and file dialogs, the messages about a table's
// search position, renaming through the Name row).

#include "shell/projectwnd/LmxInspectorView.h"

class QTreeWidgetItem;

namespace shell::projectwnd {

class TLmxProjectWindow;

class TLmxProjectInspectorBinding : public ILmxInspectorEvents {
public:
  explicit TLmxProjectInspectorBinding(TLmxProjectWindow& Window) : window_(Window) {}

  std::string GetName(const TLmxInspectorRow& Row) override;
  int Compare(const TLmxInspectorRow& A, const TLmxInspectorRow& B) override;
  bool Filter(const TLmxInspectorRow& Row) override;
  bool GetReadOnly(const TLmxInspectorRow& Row) override;
  TButtonType GetButtonType(const TLmxInspectorRow& Row) override;
  std::optional<std::vector<std::string>> GetValuesList(const TLmxInspectorRow& Row) override;
  void GetValue(const TLmxInspectorRow& Row, std::string& Value) override;
  void GetExpandState(const TLmxInspectorRow& Row, bool& Expandable) override;
  bool GetEnableExternalEditor(const TLmxInspectorRow& Row) override;
  bool CallEditor(const TLmxInspectorRow& Row) override;
  void SetValue(const TLmxInspectorRow& Row, std::string& Value, bool& EnableDefault) override;
  bool ValueDoubleClick(const TLmxInspectorRow& Row) override;
  void ChangeValue(const TLmxInspectorRow& Row, bool Committed) override;

  // The window's own editor hook: the icon dialog and the file dialogs.
  void OwnCallEditor(const TLmxInspectorRow& Row, bool& EnableDefault);

private:
  QTreeWidgetItem* NodeOf(const ILmxInspectable* Object) const;
  void ChooseIcon(bool& EnableDefault);
  void ChooseFile(const TLmxInspectorRow& Row, bool& EnableDefault);
  void TellPosition(class TLmxProjectFamily& Family);

  TLmxProjectWindow& window_;
};

} // namespace shell::projectwnd
