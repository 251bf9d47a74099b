// The wizard's transfer: the batch move configured from the pages and run.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxTable.h"
#include "api/external/NvxBatchMove.h"
#include "designers/batchmove/NvxBatchMoveWizardFrm.h"
#include "foundation/NvxCodePage.h"
#include "platform/odbc/OdbcDataSet.h"

namespace designers::batchmove {

namespace {

using nvx::external::TNvxBatchMode;
using nvx::external::TNvxTableFormat;

} // namespace

void TNvxBatchMoveWizardForm::FillIndexList() {
  // The entries keep the order of IndexDefs, because RunTransfer uses the box's position to find
  // the index again.
  tableIndexBox_->clear();
  const platform::dataset::TIndexDefs& defs = ownCopy_->IndexDefs();
  for (int32_t i = 0; i < defs.Count(); ++i) {
    const platform::dataset::TIndexDef& def = defs.Items(i);
    // An expression index is shown by its expression, others by their fields. An expression index
    // with an empty expression falls back to its fields.
    const std::string& key =
        def.Options().Contains(platform::dataset::TIndexOption::ixExpression) && !def.Expression().empty()
            ? def.Expression()
            : def.Fields();
    tableIndexBox_->addItem(QStringLiteral("%1 (%2)").arg(QString::fromStdString(key),
                                                           QString::fromStdString(def.Name())));
  }
  if (tableIndexBox_->count() > 0) tableIndexBox_->setCurrentIndex(0);
}

// Deletes an existing destination table, so PrepareTransferTable must have pointed transferTable_
// at the chosen file before.
void TNvxBatchMoveWizardForm::PrepareNativeExport() {
  // The destination table is made anew from the working table.
  transferTable_->Close();
  if (transferDatabase_->Connected()) transferDatabase_->CloseTables();
  const QFileInfo file(fileNameEdit_->text());
  if (file.exists()) transferTable_->DeleteTable();
  // Clears the definitions left from the former table, so that they cannot mix into the new
  // structure.
  transferTable_->FieldDefs().Clear();
  transferTable_->FieldDefsNvx().Clear();
  transferTable_->IndexDefs().Clear();
  if (const auto* table = dynamic_cast<const nvx::dataset::TNvxTable*>(working_))
    transferTable_->SetTableLevel(table->TableLevel());
}

// Describes the other side either by file name and type or, for a native table, by a data set. The
// unused one is emptied, so that nothing is left from an earlier run.
void TNvxBatchMoveWizardForm::ConfigureFileSide() {
  nvx::external::TNvxBatchMove& move = *batchMove_;
  move.SetDataSet(nullptr);
  move.FileName = fileNameEdit_->text().toStdString();
  switch (fileTypeBox_->currentIndex()) {
  case 0: move.FileType = TNvxTableFormat::tffSDF; break;
  case 1: move.FileType = TNvxTableFormat::tffDBase; break;
  case 2: move.FileType = TNvxTableFormat::tffMyBase; break;
  default:
    move.FileName.clear();
    PrepareTransferTable();
    if (IsImport()) {
      // An import reads from the table and needs it open, while an export's destination stays
      // closed until it is made.
      transferTable_->Open();
    } else {
      PrepareNativeExport();
    }
    move.SetDataSet(transferTable_.get());
    break;
  }
}

// Gathers the pages' settings, runs the move and reports in the result memo. The text options are
// not set here: they are in batchMove_ since CopyTextOptions last ran.
void TNvxBatchMoveWizardForm::RunTransfer() {
  nvx::external::TNvxBatchMove& move = *batchMove_;
  resultMemo_->clear();
  progressBar_->setValue(0);
  const bool import = IsImport();
  const bool nativeFile = fileRadio_->isChecked() && fileTypeBox_->currentText() == QStringLiteral("Norvex Tabelle");
  try {
    move.SetMappings(MappingText());
    move.Direction = import ? nvx::external::TBatchMoveDirection::bmdImport
                            : nvx::external::TBatchMoveDirection::bmdExport;
    if (fileRadio_->isChecked()) {
      ConfigureFileSide();
    } else {
      move.FileName.clear();
      move.SetDataSet(odbcDataSet_.get());
    }
    if (appendRadio_->isChecked()) move.Mode = TNvxBatchMode::tbmAppend;
    else if (copyRadio_->isChecked()) move.Mode = TNvxBatchMode::tbmCopy;
    else if (updateRadio_->isChecked()) move.Mode = TNvxBatchMode::tbmUpdate;
    else if (appendUpdateRadio_->isChecked()) move.Mode = TNvxBatchMode::tbmAppendUpdate;
    else move.Mode = TNvxBatchMode::tbmDelete;
    // Export into a native table always makes the table anew.
    if (!import && nativeFile) move.Mode = TNvxBatchMode::tbmCopy;
    if (UseTableCopy) {
      // The modes that find records by key get the chosen index, and the others run without one.
      // An empty box gives -1 and leaves the index unset.
      ownCopy_->SetIndexName({});
      const bool byKey = move.Mode == TNvxBatchMode::tbmUpdate || move.Mode == TNvxBatchMode::tbmAppendUpdate ||
                         move.Mode == TNvxBatchMode::tbmDelete;
      const int index = tableIndexBox_->currentIndex();
      if (byKey && index >= 0 && index < ownCopy_->IndexDefs().Count())
        ownCopy_->SetIndexName(ownCopy_->IndexDefs().Items(index).Name());
    }
    move.SetFilter(filterEdit_->text().toStdU16String());
    // For a filtered export into a native table, the working set's filter replaces the text typed
    // on the page.
    if (!import && nativeFile && exportFilteredBtn_->isChecked()) move.SetFilter(working_->FilterWide());
    move.OnProgress = [this](nvx::external::TNvxBatchMove&, uint8_t Percent, bool&) {
      progressBar_->setValue(Percent);
    };
    move.SetNvxDataSet(working_);
    // The choice between all and filtered records takes effect through the filter state of
    // working_, so it must be set before Execute.
    if (!import) working_->SetFiltered(exportFilteredBtn_->isChecked());
    move.RecalcAutoInc = import && recalcAutoIncBox_->isChecked();
    // "Inhalt der Zieltabelle ersetzen" stays the batch move's replacing
    // mode: it checks source and mappings first and replaces the records
    // only when the whole move succeeded, so a failure keeps them.
    move.Execute();
    resultMemo_->setPlainText(QStringLiteral("Der Import/Export wurde erfolgreich abgeschlossen.\n%1 Datensätze "
                                             "wurden übertragen.")
                                  .arg(move.MovedCount()));
    closeButton_->setText(QStringLiteral("Schließen"));
  } catch (const std::exception& e) {
    resultMemo_->setPlainText(QStringLiteral("Beim Import/Export ist ein Fehler aufgetreten:\n") +
                              QString::fromUtf8(e.what()));
  }
  // Reached after success and after a reported failure. The callback holds a pointer to this form
  // and is not kept beyond the run.
  move.OnProgress = nullptr;
  continueButton_->setEnabled(false);
}

} // namespace designers::batchmove
