/*
 * Builds two modal dialogs in code and moves values between their controls and the caller. The
 * expression dialog edits plain text and can hand the selected part to the formula assistant,
 * whose result comes back into the text in brackets. The options dialog maps a grid and unit
 * structure to radio buttons and check boxes and back; its Execute fills the controls first, and
 * reads them only after OK. Controls are children of their dialog or group box, so Qt deletes them
 * with it.
 */
#include "designers/reporteditor/LmxReportDialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/ui/DialogService.h"
#include "shell/dialogs/LmxExpressionDlg.h"

namespace designers {

// ---- expression

TLmxReportExpressionDialog::TLmxReportExpressionDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(u"Ausdruck"_qs);
  setMinimumSize(398, 248);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(u"Hier können Text und/oder Ausgabeformate eingeben werden."_qs, this));
  layout->addWidget(new QLabel(u"Ausgabeformate müssen in eckigen Klammern geschrieben werden."_qs, this));
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName(u"Memo"_qs);
  layout->addWidget(Memo, 1);
  auto* buttons = new QHBoxLayout;
  ButtonAssistant = new QPushButton(u"Assistent"_qs, this);
  ButtonOk = new QPushButton(u"OK"_qs, this);
  ButtonCancel = new QPushButton(u"Abbrechen"_qs, this);
  ButtonOk->setDefault(true);
  buttons->addWidget(ButtonAssistant);
  buttons->addStretch(1);
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  layout->addLayout(buttons);
  connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ButtonAssistant, &QPushButton::clicked, this, [this] { RunAssistant(); });
}

QString TLmxReportExpressionDialog::Expression() const { return Memo->toPlainText(); }

void TLmxReportExpressionDialog::SetExpression(const QString& Text) { Memo->setPlainText(Text); }

int TLmxReportExpressionDialog::Execute() { return platform::ui::DialogService::Exec(*this); }

// The selection goes in as the assistant's starting formula, and the insertion afterwards replaces
// that same selection, or lands at the caret when nothing was selected. If the assistant returns
// A+B, the memo receives [A+B]. Cancelling the assistant leaves the text as it was.
void TLmxReportExpressionDialog::RunAssistant() {
  shell::dialogs::TLmxExpressionDialog assistant(this);
  assistant.SetFormula(Memo->textCursor().selectedText());
  shell::dialogs::TLmxExpressionContext context;
  context.CheckModule = Module;
  if (assistant.Execute(context) != QDialog::Accepted) return;
  Memo->insertPlainText(u'[' + assistant.GetFormula() + u']');
}

// ---- editor options

TLmxReportEditorOptionsDialog::TLmxReportEditorOptionsDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(u"Berichteditor-Einstellungen"_qs);
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGroupBox(u"Raster"_qs, this);
  auto* gridLayout = new QVBoxLayout(grid);
  // Radio buttons exclude each other within one parent. The sizes belong to this group box and the
  // units to the other, so a choice in one leaves the other alone.
  Grid4 = new QRadioButton(u"4 Pixel"_qs, grid);
  Grid8 = new QRadioButton(u"8 Pixel"_qs, grid);
  Grid18 = new QRadioButton(u"18 Pixel (5mm)"_qs, grid);
  ShowGrid = new QCheckBox(u"Raster anzeigen"_qs, grid);
  SnapToGrid = new QCheckBox(u"An Rasterpunkten einrasten"_qs, grid);
  // The casts give the braced list one element type; radio buttons and check boxes mixed would not
  // deduce.
  for (QWidget* w : {static_cast<QWidget*>(Grid4), static_cast<QWidget*>(Grid8), static_cast<QWidget*>(Grid18),
                     static_cast<QWidget*>(ShowGrid), static_cast<QWidget*>(SnapToGrid)}) {
    gridLayout->addWidget(w);
  }
  auto* units = new QGroupBox(u"Einheiten"_qs, this);
  auto* unitLayout = new QVBoxLayout(units);
  UnitPixels = new QRadioButton(u"Pixel"_qs, units);
  UnitMillimetres = new QRadioButton(u"Millimeter"_qs, units);
  UnitInches = new QRadioButton(u"Inches"_qs, units);
  unitLayout->addWidget(UnitPixels);
  unitLayout->addWidget(UnitMillimetres);
  unitLayout->addWidget(UnitInches);
  auto* groups = new QHBoxLayout;
  groups->addWidget(grid);
  groups->addWidget(units);
  layout->addLayout(groups);
  auto* buttons = new QHBoxLayout;
  ButtonOk = new QPushButton(u"OK"_qs, this);
  ButtonCancel = new QPushButton(u"Abbrechen"_qs, this);
  ButtonOk->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  layout->addLayout(buttons);
  connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Checks one button in each group from the default options, so Options() has a definite state to
  // read even before a caller sets anything.
  SetOptions({});
}

void TLmxReportEditorOptionsDialog::SetOptions(const TLmxReportGridOptions& Options) {
  // Only the wanted button is checked; its neighbours are unchecked by their mutual exclusion.
  if (Options.GridSize == 4) Grid4->setChecked(true);
  else if (Options.GridSize == 8) Grid8->setChecked(true);
  else if (Options.GridSize == 18) Grid18->setChecked(true);
  ShowGrid->setChecked(Options.ShowGrid);
  SnapToGrid->setChecked(Options.SnapToGrid);
  switch (Options.Unit) {
  case TLmxReportUnit::Millimetres: UnitMillimetres->setChecked(true); break;
  case TLmxReportUnit::Inches: UnitInches->setChecked(true); break;
  case TLmxReportUnit::Pixels: UnitPixels->setChecked(true); break;
  }
}

TLmxReportGridOptions TLmxReportEditorOptionsDialog::Options() const {
  TLmxReportGridOptions options;
  // 4 is the fallback and needs no test of Grid4: with neither 8 nor 18 checked the size is 4. The
  // unit below falls back to pixels in the same way.
  options.GridSize = Grid8->isChecked() ? 8 : Grid18->isChecked() ? 18 : 4;
  options.ShowGrid = ShowGrid->isChecked();
  options.SnapToGrid = SnapToGrid->isChecked();
  options.Unit = UnitMillimetres->isChecked() ? TLmxReportUnit::Millimetres
                 : UnitInches->isChecked()    ? TLmxReportUnit::Inches
                                              : TLmxReportUnit::Pixels;
  return options;
}

bool TLmxReportEditorOptionsDialog::Execute(TLmxReportGridOptions& Options) {
  SetOptions(Options);
  // A cancelled dialog returns before the assignment, so the caller's options keep their values.
  if (platform::ui::DialogService::Exec(*this) != QDialog::Accepted) return false;
  // The parameter hides the method of the same name, hence the explicit this.
  Options = this->Options();
  return true;
}

} // namespace designers
