#pragma once
// TLmxMenuEditForm: the dialog in which a form's designer replaces the data
// window's standard menu, tool bar and shortcuts by definitions of the form
// (TMenuFilter, TToolbarFilter, TAccelFilter). Three tabs, each a list with
// an inspector for the selected entry; a tab left standard stores "no
// filter". Commands are named by their path in the standard menu or by a
// module procedure's name.
//
// Use: SetStandardMenu, SetStandardToolBar, the three Set...Filter calls,
// AddProcedure per procedure, show modally (Load runs on showing), then after
// OK the three Store... calls.

#include <memory>
#include <vector>

#include <QDialog>

#include "designers/menuedit/LmxMenuCommands.h"
#include "designers/menuedit/LmxMenuEditEntries.h"

class QCheckBox;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace designers {

class TLmxComponentInspector;
struct TLmxInspectorRow;

class TLmxMenuEditForm : public QDialog {
public:
  explicit TLmxMenuEditForm(QWidget* Parent = nullptr);
  ~TLmxMenuEditForm() override;

  void SetStandardMenu(const QWidget* Menu);
  void SetStandardToolBar(const QToolBar* ToolBar) { standardToolBar_ = ToolBar; }
  void SetMenuFilter(const nvx::forms::TMenuFilter& Filter);
  void SetToolbarFilter(const nvx::forms::TToolbarFilter& Filter);
  void SetAccelFilter(const nvx::forms::TAccelFilter& Filter);
  void AddProcedure(const QString& Name);
  void SetShowSortOrderList(bool Show);
  bool ShowSortOrderList() const;

  // Fills the three tabs from the filters (or the standard sets); runs once when shown.
  void Load();
  void StoreMenuFilter(nvx::forms::TMenuFilter& Filter) const;
  void StoreToolbarFilter(nvx::forms::TToolbarFilter& Filter) const;
  void StoreAccelFilter(nvx::forms::TAccelFilter& Filter) const;

  // "Vorschau": the menu of the tree and the tool bar of the list in a window of their own, modally.
  void Preview();

  // OK checks the shortcuts first: a shortcut defined twice keeps the dialog open.
  void done(int Result) override;

  // ---- the parts, for the form editor's tests
  QTabWidget& Tabs() const { return *tabs_; }
  QTreeWidget& MenuTree() const { return *tree_; }
  QListWidget& ToolList() const { return *toolList_; }
  QListWidget& AccelList() const { return *accelList_; }
  TLmxComponentInspector& MenuInspector() const { return *menuInspector_; }
  TLmxComponentInspector& ToolInspector() const { return *toolInspector_; }
  TLmxComponentInspector& AccelInspector() const { return *accelInspector_; }
  // A tab's button by its caption ("Anhängen"); tab 0 menu, 1 tool bar, 2 shortcuts.
  QPushButton* Button(int Tab, const QString& Caption) const;
  bool MenuStandard() const noexcept { return menuStandard_; }
  bool ToolbarStandard() const noexcept { return toolbarStandard_; }
  bool AccelStandard() const noexcept { return accelStandard_; }

protected:
  void showEvent(QShowEvent* Event) override;

private:
  QWidget* MakeTab(TLmxComponentInspector*& Inspector, QWidget* List, const QString& ListLabel,
                   const QStringList& Buttons);
  // menu tab
  void LoadStandardMenu();
  void LoadMenuItems(const QWidget& Menu, QTreeWidgetItem& Parent);
  void LoadMenuFilter(const nvx::forms::TMenuFilter& Filter, QTreeWidgetItem& Parent);
  void SelectNode(QTreeWidgetItem* Node);
  void MakeTreePopup();
  void AddPreviewItems(const QTreeWidgetItem& Node, QWidget& Menu) const;
  void AddNode(int Where);
  void RemoveNode();
  bool CheckNodeValue(const QTreeWidgetItem& Node, const QString& PropName, const QString& Value) const;
  void StoreMenuItems(const QTreeWidgetItem& Parent, nvx::forms::TMenuFilter& Filter) const;
  // tool-bar tab
  void LoadStandardToolBar();
  void AddToolEntry(int Row, std::unique_ptr<TLmxToolButtonEntry> Entry);
  void AddToolButton(bool Insert);
  void RemoveToolEntry();
  void SelectToolEntry(int Row);
  bool LoadImage(TLmxToolButtonEntry& Entry);
  // shortcut tab
  void LoadStandardShortcuts();
  void AddAccelEntry(int Row, std::unique_ptr<TLmxAccelEntry> Entry);
  void AddShortcut(bool Insert);
  void RemoveAccelEntry();
  void SelectAccelEntry(int Row);
  // shared
  bool RefuseCommand(const QString& Value) const;
  void Warn(const QString& PropName, const QString& Value, const QString& Reason) const;
  bool CheckShortcuts();

  TLmxMenuCommands commands_;
  const QWidget* standardMenu_ = nullptr;
  const QToolBar* standardToolBar_ = nullptr;
  const nvx::forms::TMenuFilter* menuFilter_ = nullptr;
  const nvx::forms::TToolbarFilter* toolbarFilter_ = nullptr;
  const nvx::forms::TAccelFilter* accelFilter_ = nullptr;
  bool menuStandard_ = true;
  bool toolbarStandard_ = true;
  bool accelStandard_ = true;
  bool loaded_ = false;

  QTabWidget* tabs_;
  QTreeWidget* tree_;
  QListWidget* toolList_;
  QListWidget* accelList_;
  QCheckBox* showSortOrder_;
  TLmxComponentInspector* menuInspector_ = nullptr;
  TLmxComponentInspector* toolInspector_ = nullptr;
  TLmxComponentInspector* accelInspector_ = nullptr;
  std::unique_ptr<TLmxMenuNodeEntry> nodeEntry_;
  std::vector<std::unique_ptr<TLmxToolButtonEntry>> toolEntries_;
  std::vector<std::unique_ptr<TLmxAccelEntry>> accelEntries_;
};

} // namespace designers
