#pragma once
// The report editor's dialogs: the expression dialog "Ausdruck" (the text of
// a report field or a group condition, with the formula assistant), and the
// editor options "Berichteditor-Einstellungen" (grid size, grid shown and
// snapping, unit of measure). Each is made by its user and shown through
// DialogService (platform/ui), so tests answer it through a ModalDriver.

#include <QDialog>
#include <QString>

#include "designers/reporteditor/LmxReportUnits.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TNvxEasyModule;
namespace nvx::dataset {
class TNvxTable;
}
namespace nvx::report {
struct TLmxReport;
}

namespace designers {

class TLmxReportExpressionDialog : public QDialog {
public:
  explicit TLmxReportExpressionDialog(QWidget* Parent = nullptr);

  // What the formula assistant works with (not owned; any may be null).
  nvx::report::TLmxReport* Report = nullptr;
  nvx::dataset::TNvxTable* PrimaryTable = nullptr;
  TNvxEasyModule* Module = nullptr;

  QString Expression() const;
  void SetExpression(const QString& Text);
  // Shows the dialog modally: QDialog::Accepted or Rejected.
  int Execute();

  QPlainTextEdit* Memo = nullptr;
  QPushButton* ButtonAssistant = nullptr;
  QPushButton* ButtonOk = nullptr;
  QPushButton* ButtonCancel = nullptr;

private:
  // The formula assistant: its formula goes in brackets at the caret.
  void RunAssistant();
};

// The editor's grid and unit settings.
struct TLmxReportGridOptions {
  int GridSize = 4; // 4, 8 or 18 pixels
  bool ShowGrid = true;
  bool SnapToGrid = true;
  TLmxReportUnit Unit = TLmxReportUnit::Pixels;
  friend bool operator==(const TLmxReportGridOptions&, const TLmxReportGridOptions&) = default;
};

class TLmxReportEditorOptionsDialog : public QDialog {
public:
  explicit TLmxReportEditorOptionsDialog(QWidget* Parent = nullptr);

  // Sets the controls; a grid size other than 4, 8 or 18 leaves the grid buttons.
  void SetOptions(const TLmxReportGridOptions& Options);
  TLmxReportGridOptions Options() const;
  // Shows the dialog with Options; on OK they take the dialog's settings.
  bool Execute(TLmxReportGridOptions& Options);

  QRadioButton* Grid4 = nullptr;
  QRadioButton* Grid8 = nullptr;
  QRadioButton* Grid18 = nullptr;
  QCheckBox* ShowGrid = nullptr;
  QCheckBox* SnapToGrid = nullptr;
  QRadioButton* UnitPixels = nullptr;
  QRadioButton* UnitMillimetres = nullptr;
  QRadioButton* UnitInches = nullptr;
  QPushButton* ButtonOk = nullptr;
  QPushButton* ButtonCancel = nullptr;
};

} // namespace designers
