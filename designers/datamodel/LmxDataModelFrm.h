#pragma once
// The data model of a project: every table of the project as a box with its
// columns, and the table tools reached from a box: the table designer (to
// view or change the structure, through the frame), the index manager, the
// full-text wizard and renaming (through the frame), the rebuild and the
// static table links of the project's session.
//
// The frame makes the window (TDataModelFrm(Owner)), gives it the project's
// database and tables (SetDatabase, SetTables), calls SyncBoxes when the
// project's tables change and RefreshTable after the table designer changed
// a table, and handles the events below.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designers/datamodel/LmxTableLinkDlg.h"
#include "shell/base/LmxStdFrm.h"

class QAction;
class QMenu;
class QMenuBar;
class QScrollArea;
class QStatusBar;
class QToolBar;

namespace nvx::dataset {
class TNvxDatabase;
class TNvxTable;
} // namespace nvx::dataset

namespace designers {

class TTableElementsFrm;

class TDataModelFrm : public TLmxStandardForm {
public:
  using TTableEvent = std::function<void(TDataModelFrm& Sender, const std::string& TableIdent)>;

  explicit TDataModelFrm(QWidget* Owner = nullptr);
  ~TDataModelFrm() override;

  void SetDatabase(nvx::dataset::TNvxDatabase* Database) noexcept { database_ = Database; }
  nvx::dataset::TNvxDatabase* Database() const noexcept { return database_; }
  // The project's tables (not owned).
  void SetTables(std::vector<nvx::dataset::TNvxTable*> Tables) { tables_ = std::move(Tables); }
  const std::vector<nvx::dataset::TNvxTable*>& Tables() const noexcept { return tables_; }

  // Boxes made to match the tables: boxes of tables gone are freed, the
  // others refreshed, new ones made; then arranged, and with no box selected
  // the last one is.
  void SyncBoxes();
  void RefreshTable(const std::string& TableIdent);
  void ArrangeBoxes();
  void SelectBox(TTableElementsFrm* Box);
  TTableElementsFrm* SelectedBox() const noexcept { return selectedBox_; }
  std::vector<TTableElementsFrm*> Boxes() const;
  TTableElementsFrm* FindBox(const std::string& TableIdent) const;

  QStatusBar* GetStatusBar() override { return DataModelStatusBar; }
  QToolBar* GetToolBar() override { return DataModelToolBar; }
  QMenuBar* GetMainMenu() override { return MainMenu.get(); }

  // The frame's handlers.
  TTableEvent OnEditTableStructure;
  TTableEvent OnViewTableStructure;
  TTableEvent OnRenameTable;
  TTableEvent OnCreateFulltextIndex;
  std::function<void(TDataModelFrm& Sender)> OnLinksChanged;
  // The index manager built a full-text index of Table with a new dictionary
  // of that name, beside the table.
  std::function<void(TDataModelFrm& Sender, const std::string& Table, const std::string& KeywordTable)>
      OnKeywordTableMade;
  // The formula editor of the link dialog and of calculated indexes (the
  // frame's expression builder).
  TLmxTableLinkDialog::TFormulaEditor FormulaEditor;

  void ActTableShowIndexesExecute();
  void ActTableShowIndexesUpdate();
  void ActEditTableStructureExecute();
  void ActViewTableStructureExecute();
  void ActTableRenameExecute();
  void ActTableRepairExecute();
  void ActTableFullTextIndexExecute();
  void ActTableStaticLinksExecute();
  void ActLayoutInWindowExecute();

  QAction* ActTableShowIndexes = nullptr;
  QAction* ActEditTableStructure = nullptr;
  QAction* ActTableFullTextIndex = nullptr;
  QAction* ActTableStaticLinks = nullptr;
  QAction* ActTableRename = nullptr;
  QAction* ActTableRepair = nullptr;
  QAction* ActViewTableStructure = nullptr;
  QAction* ActLayoutInWindow = nullptr;
  std::unique_ptr<QMenuBar> MainMenu; // "&Tabelle" and "&Ansicht", merged into the frame's
  QMenu* TableMenu = nullptr;
  QMenu* ViewMenu = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QToolBar* DataModelToolBar = nullptr;
  QStatusBar* DataModelStatusBar = nullptr;
  QScrollArea* ScrollBox = nullptr;

  static constexpr int kBoxWidth = 244;
  static constexpr int kBoxHeight = 220;
  // From one box to the next in a row and from row to row.
  static constexpr int kBoxStepX = 274;
  static constexpr int kBoxStepY = 225;
  // The first size: two rows of two boxes side by side, with room for the
  // window's frame, its title and a scroll bar (the frame's area shrinks it
  // to fit).
  static constexpr int kFirstWidth = 5 + 2 * kBoxStepX + 40;
  static constexpr int kFirstHeight = 5 + 2 * kBoxStepY + 60;
  static constexpr int kWheelStep = 40;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

private:
  void CreateActions();
  void CreateMenus();
  TTableElementsFrm* NewBox(nvx::dataset::TNvxTable* Table);
  void FillTableMenu(QMenu& Menu);
  void RaiseTableEvent(const TTableEvent& Event);
  std::string SelectedIdent() const;

  nvx::dataset::TNvxDatabase* database_ = nullptr;
  std::vector<nvx::dataset::TNvxTable*> tables_;
  TTableElementsFrm* selectedBox_ = nullptr;
  QWidget* boxArea_ = nullptr;
};

} // namespace designers
