// The wizard's column assignment page.
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxDataTypes.h"
#include "designers/batchmove/NvxBatchMoveWizardFrm.h"

namespace designers::batchmove {

// Redraws both lists from mapping_, which holds the assignment and both selections. The blockers
// last until the method returns, so clearing, refilling and selecting rows send no signals from
// the lists.
void TNvxBatchMoveWizardForm::ShowMapping() {
  const QSignalBlocker targets(mappingsList_);
  const QSignalBlocker sources(sourceColumnsList_);
  mappingsList_->clear();
  mappingsList_->addItems(mapping_.Targets());
  mappingsList_->setCurrentRow(mapping_.TargetIndex());
  sourceColumnsList_->clear();
  sourceColumnsList_->addItems(mapping_.Sources());
  sourceColumnsList_->setCurrentRow(mapping_.SourceIndex());
  assignAllButton_->setEnabled(mapping_.CanAssign());
  assignButton_->setEnabled(mapping_.CanAssign());
}

// The rows picked in the lists go into mapping_ first, because ShowMapping afterwards sets the
// selection from mapping_ again. An empty list passes -1.
void TNvxBatchMoveWizardForm::MappingAction(void (TNvxColumnMapping::*Action)()) {
  mapping_.SetTargetIndex(mappingsList_->currentRow());
  mapping_.SetSourceIndex(sourceColumnsList_->currentRow());
  (mapping_.*Action)();
  ShowMapping();
}

void TNvxBatchMoveWizardForm::AutoAssign() {
  mapping_.AutoAssign(nameAssignRadio_->isChecked());
  ShowMapping();
}

void TNvxBatchMoveWizardForm::MappingPageShown() {
  if (fieldNamesBox_->isChecked()) {
    nameAssignRadio_->setEnabled(true);
  } else {
    // Checked before the name button is disabled, so AutoAssign, which reads only that button,
    // cannot go on matching by name.
    sortedAssignRadio_->setChecked(true);
    nameAssignRadio_->setEnabled(false);
  }
  RebuildColumnLists();
}

bool TNvxBatchMoveWizardForm::IsAutoIncTarget(const QString& Target) const {
  // No data set or an unknown column counts as not auto-increment.
  if (working_ == nullptr) return false;
  const platform::dataset::TField* field = working_->FindField(Target.toStdString());
  return field != nullptr && working_->DataTypeOf(*field) == nvx::dataset::TNvxDataType::dtAutoInc;
}

std::vector<std::string> TNvxBatchMoveWizardForm::MappingText() const {
  if (!IsImport()) return {};
  // True only for a file source of another type than the native table: a text file gives true,
  // ODBC false. The test compares the displayed entry, so renaming it there means changing it
  // here.
  const bool byPosition = fileRadio_->isChecked() && fileTypeBox_->currentText() != QStringLiteral("Norvex Tabelle");
  const bool skipAutoInc = recalcAutoIncBox_->isChecked();
  return NvxMappingLines(mapping_.Targets(), sourceColumns_, byPosition,
                         [this, skipAutoInc](const QString& Target) { return skipAutoInc && IsAutoIncTarget(Target); });
}

} // namespace designers::batchmove
