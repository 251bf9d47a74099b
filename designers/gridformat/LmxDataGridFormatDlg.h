#pragma once
// TLmxDataGridFormatDialog ("Tabellen-Format"): edits the columns of a data
// grid on working copies: their order (buttons and drag), calculated columns
// added, columns deleted, and the properties of each column's header label
// ("Format") and data control ("Daten") in the inspector; data columns are
// added from the fields of the grid's table. OK rebuilds the
// grid's columns from the copies; Cancel leaves the grid untouched. The
// copies are freed on every path, also when Execute throws.

#include <memory>
#include <vector>

#include <QDialog>
#include <QPointer>

#include "controls/core/LmxMaskControl.h"
#include "forms/model/LmxMask.h"

class QListWidget;
class QRadioButton;
class QToolButton;

namespace controls {
class TLmxDataGrid;
class TLmxLabel;
} // namespace controls

namespace designers {

class TLmxComponentInspector;

// One working column: the header label's copy and the data control's copy; it frees both.
class TLmxDataGridColumnControls {
public:
  TLmxDataGridColumnControls(controls::TLmxLabel* FormatControl, controls::ILmxMaskControl* EditControl);
  ~TLmxDataGridColumnControls();
  TLmxDataGridColumnControls(const TLmxDataGridColumnControls&) = delete;
  TLmxDataGridColumnControls& operator=(const TLmxDataGridColumnControls&) = delete;

  controls::TLmxLabel* FormatControl() const;
  controls::ILmxMaskControl* EditControl() const;

private:
  QPointer<QWidget> format_;
  QPointer<QWidget> edit_;
};

class TLmxDataGridFormatDialog : public QDialog {
public:
  explicit TLmxDataGridFormatDialog(QWidget* Parent = nullptr);
  ~TLmxDataGridFormatDialog() override;

  controls::TLmxDataGrid* Grid = nullptr;
  bool TableWindowMode = false;
  // Handed to the working copies (the format copy gets the last three).
  controls::TLmxGetActionListEvent OnGetActionList;
  controls::TLmxNewActionEvent OnNewAction;
  controls::TLmxEditFormulaEvent OnEditFormula;
  controls::TLmxEditTextEvent OnEditText;
  controls::TLmxChangedEvent OnActionChanged;
  controls::TLmxChangedEvent OnConditionChanged;

  // Runs the dialog on Grid; true when confirmed with OK, after the grid's
  // columns were rebuilt from the copies.
  bool Execute();

  // ---- the parts, for the callers' tests
  QListWidget& ColumnsListBox() const { return *columns_; }
  TLmxComponentInspector& Inspector() const { return *inspector_; }
  QRadioButton& RadioButtonFormat() const { return *format_; }
  QRadioButton& RadioButtonEdit() const { return *edit_; }
  QToolButton& MoveUpBtn() const { return *moveUp_; }
  QToolButton& MoveDownBtn() const { return *moveDown_; }
  QAction& InsertAct() const { return *insert_; }
  QAction& InsertFormulaAct() const { return *insertFormula_; }
  QAction& DeleteAct() const { return *delete_; }
  int WorkingCount() const { return static_cast<int>(pairs_.size()); }
  const TLmxDataGridColumnControls& Working(int Index) const { return *pairs_.at(static_cast<size_t>(Index)); }

private:
  void LoadColumns();
  void Append(std::unique_ptr<TLmxDataGridColumnControls> Pair, const QString& Text);
  void HandCallbacks(controls::ILmxMaskControl& Edit, controls::ILmxMaskControl& Format) const;
  void Apply();
  void ClearWorking();
  void UpdateInspector();
  void MoveSelected(int By);
  void FollowListOrder();
  void LoadFields();
  void InsertDataColumns();
  void InsertFormulaColumn();
  void DeleteSelected();
  bool OffersData(const controls::ILmxMaskControl& Edit) const;

  QListWidget* columns_;
  TLmxComponentInspector* inspector_;
  QRadioButton* format_;
  QRadioButton* edit_;
  QToolButton* moveUp_;
  QToolButton* moveDown_;
  QAction* insert_;
  QAction* insertFormula_;
  QAction* delete_;
  std::vector<std::unique_ptr<TLmxDataGridColumnControls>> pairs_;
  // The grid's table's fields as form elements (captions on page 0, fields on page 1).
  nvx::forms::TLmxMask fields_;
};

} // namespace designers
