#pragma once
// The table designer: the modal dialog in which a new table gets its
// columns, an existing one is restructured, or a table is only looked at.
// It edits a working copy of the table's column definitions and of its
// settings, lists the changes for confirmation, then applies them in one
// step: CreateTable for a new table, AlterTable for an existing one, with
// progress in the status bar. A failed apply puts the table's definitions
// back and leaves the dialog open with the working copy as the user left it.
//
// Use: construct, SetTable, SetNewTable, optionally SetReadOnly, then run it
// modally (DialogService::Exec): Accepted only when the changes were applied.
// Tables of levels 4 and 5 are shown view-only.

#include <memory>
#include <string>

#include <QDialog>

#include "designers/tables/NvxTableChanges.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace nvx::dataset {
class TNvxFieldDef;
class TNvxFieldDefs;
class TNvxTable;
} // namespace nvx::dataset

namespace designers {

class TColumnPropertyEditor;
class TNvxTableProperties;
class TTablePropertyEditor;
class TTableStructureDifferenceDlg;

inline constexpr const char* kNvxAutoNumberColumn = "Laufende_Nummer";

class TNvxTableDesigner : public QDialog {
public:
  explicit TNvxTableDesigner(QWidget* Parent = nullptr);
  ~TNvxTableDesigner() override;

  // Takes Table (not owned; must outlive the dialog) once; a second call or
  // none changes nothing. Reads the table's columns and settings.
  void SetTable(nvx::dataset::TNvxTable* Table);
  // True: the table is made on OK; its definitions and the list start empty.
  void SetNewTable(bool Value);
  // OK disabled, Cancel reads "Schließen", both editors read-only.
  void SetReadOnly(bool Value);
  bool IsNewTable() const noexcept { return isNewTable_; }
  bool ReadOnly() const noexcept { return readOnly_; }
  bool Modified() const noexcept { return modified_; }
  // The working copy of the columns (after SetTable).
  nvx::dataset::TNvxFieldDefs& WorkDefs();
  TNvxTableProperties& Properties() noexcept { return *properties_; }

  // ---- what the buttons do
  void AddColumnActionExecute();
  void DeleteColumnActionExecute();
  void ColumnUpActionExecute();
  void ColumnDownActionExecute();
  void OkBtnClick();
  void CancelBtnClick();
  // Applies the changes; true when applied (or when there is nothing to apply).
  bool Apply();

  // The default name of a new column ("Spalte" and a number not in use).
  std::string DefaultColumnName();
  // The first column of the working copy that can be shown as a reference
  // (no relation, memo or blob); empty when none.
  std::string DefaultDisplayColumn();
  // Appends the auto-number column "Laufende_Nummer" (with a number when taken).
  void AddAutoNumberColumn();
  // The change list's rows for the working copy against the table.
  std::vector<TNvxChangeRow> Changes();

  QToolBar* ToolBar = nullptr;
  QToolButton* AddColumnBtn = nullptr;
  QToolButton* DeleteColumnBtn = nullptr;
  QToolButton* ColumnUpBtn = nullptr;
  QToolButton* ColumnDownBtn = nullptr;
  QTreeWidget* ColumnListView = nullptr;
  QTabWidget* PageControl = nullptr;
  QWidget* ColumnsTabSheet = nullptr;
  QWidget* TableTabSheet = nullptr;
  TColumnPropertyEditor* ColumnEditor = nullptr;
  TTablePropertyEditor* TableEditor = nullptr;
  QPushButton* OkBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QStatusBar* DesignerStatusBar = nullptr;
  QLabel* StatusLabel = nullptr;
  QProgressBar* RestructureProgressBar = nullptr;

protected:
  void closeEvent(QCloseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

private:
  void BuildWindow();
  void ReadTable();
  // Makes the focused input of an editor store its value.
  void StorePendingInput();
  void RebuildList(int Selected);
  void SelectRow(int Row);
  int SelectedRow() const;
  void ColumnListViewSelectItem();
  void RefreshSelectedRow();
  void MoveColumn(int Step);
  void SetModified() noexcept { modified_ = true; }

  // ---- applying (NvxTableDesignerApply.cpp)
  bool CheckBeforeApply();
  bool ConfirmChanges(const std::vector<TNvxChangeRow>& Rows);
  void ApplyToTable();
  void RestoreTable(nvx::dataset::TNvxFieldDefs& Backup, const TNvxTableState& Settings, int16_t Level);
  void ShowApplyFailure(int16_t Code, const QString& Message);
  void SetApplying(bool Value);
  void ShowProgress(uint8_t PercentDone);
  bool SettingsChanged() const;
  TNvxTableState TableState() const;

  nvx::dataset::TNvxTable* table_ = nullptr;
  std::unique_ptr<nvx::dataset::TNvxTable> workTable_;
  std::unique_ptr<TNvxTableProperties> properties_;
  int columnCounter_ = 0;
  int readLevel_ = 3; // the level the table had when read (3 for a table still to be made)
  bool isNewTable_ = false;
  bool modified_ = false;
  bool readOnly_ = false;
  bool applying_ = false;
  qint64 lastProgress_ = -1;
};

// How the designer is opened on a table: a table to make, the structure of
// an existing one to change, or only to look at.
enum class TNvxTableDesignerMode { NewTable, EditStructure, ViewStructure };

// Runs the designer modally on Table (DialogService::Exec): true when the
// changes were applied. Table is not owned and must outlive the call.
bool NvxRunTableDesigner(QWidget* Parent, nvx::dataset::TNvxTable& Table, TNvxTableDesignerMode Mode);

// The auto-number display as the table is given it: the references
// separated by ";" with the blanks around them dropped (brackets kept whole).
std::string NvxNormaliseDisplay(std::string_view Specification);

} // namespace designers
