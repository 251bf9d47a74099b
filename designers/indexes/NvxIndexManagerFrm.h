#pragma once
// The indexes of one table: each with its definition, uniqueness and the
// engine's figures (key size, pages, capacity); new, change, repair, repair
// all and delete. A change builds the new index before the old one goes; one
// that keeps the name makes the old index again when the new one fails, so
// the table never loses an index to a change that fails.

#include <string>
#include <vector>

#include <QDialog>

#include "designers/indexes/NvxNewIndexDlg.h"

class QAction;
class QLabel;
class QProgressBar;
class QStatusBar;
class QToolBar;
class QTreeWidget;

namespace nvx::dataset {
class TNvxTable;
}

namespace designers {

class TIndexManagerFrm : public QDialog {
public:
  explicit TIndexManagerFrm(QWidget* Parent = nullptr);

  // Stores the table (not owned) and fills the list.
  void SetTable(nvx::dataset::TNvxTable* Table);
  nvx::dataset::TNvxTable* Table() const noexcept { return table_; }
  // Handed to the definition dialog for a calculated index's expression.
  TNvxFormulaEditor FormulaEditor;

  void NewIndexActExecute();
  void EditIndexActExecute();
  void RepairActExecute();
  void RepairAllActExecute();
  void DeleteActExecute();

  // The new dictionaries whose full-text index was built, in the order made.
  const std::vector<std::string>& MadeKeywordTables() const noexcept { return madeKeywordTables_; }

  // The list's columns.
  enum TColumn { ColName, ColDefinition, ColOptions, ColKeySize, ColPageSize, ColCapacity };

  QToolBar* ToolBar = nullptr;
  QAction* NewIndexAct = nullptr;
  QAction* EditIndexAct = nullptr;
  QAction* RepairAct = nullptr;
  QAction* RepairAllAct = nullptr;
  QAction* DeleteAct = nullptr;
  QTreeWidget* IndexListView = nullptr;
  QStatusBar* IndexStatusBar = nullptr;
  QLabel* StatusPanel = nullptr; // panel 0: the current index or state
  QProgressBar* IndexProgressBar = nullptr;

private:
  void FillList();
  void IndexListViewChange();
  std::string SelectedName() const;
  // Makes the dialog's index under Name; raises as the table does.
  void AddDefinedIndex(const TIndexDefinition& Dialog, const std::string& Name);
  // Makes the dialog's full-text index, and first its new dictionary, which
  // goes again when the index cannot be made; raises as the table does.
  void AddFulltextIndex(const TIndexDefinition& Dialog);
  // Replaces OldName by the dialog's index; false, with the message shown,
  // when it failed (the old index then stays).
  bool ChangeIndex(const std::string& OldName, const TIndexDefinition& Dialog);
  bool RepairIndex(const std::string& Name);
  void ShowError(const QString& Text);

  nvx::dataset::TNvxTable* table_ = nullptr;
  std::vector<std::string> madeKeywordTables_;
};

} // namespace designers
