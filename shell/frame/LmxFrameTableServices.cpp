/*
 * Opens the batch move wizard, the statistics window or the usage window for the table the caller
 * passes, each with the owner widget as parent. The wizard's result is dropped, and the two
 * dialogs live on the stack until Exec returns.
 */
#include "shell/frame/LmxFrameTableServices.h"

#include "api/dataset/NvxTable.h"
#include "designers/batchmove/NvxBatchMoveWizardFrm.h"
#include "designers/tools/NvxStatistikDlg.h"
#include "designers/tools/NvxTableUsageFrm.h"
#include "platform/ui/DialogService.h"

void TLmxFrameTableServices::Run(nvx::dataset::TNvxTable& Table, bool Import) {
  using designers::batchmove::TNvxWizardDirection;
  (void)designers::batchmove::NvxRunBatchMoveWizard(&owner_, Table,
                                                    Import ? TNvxWizardDirection::Import : TNvxWizardDirection::Export);
}

void TLmxFrameTableServices::ShowStatistics(nvx::dataset::TNvxTable& Table) {
  designers::TNvxTableStatistikFrm dialog(&owner_);
  dialog.SetTable(Table);
  platform::ui::DialogService::Exec(dialog);
}

void TLmxFrameTableServices::ShowUsage(nvx::dataset::TNvxTable& Table) {
  designers::TNvxTableUsageForm dialog(&owner_);
  dialog.SetTable(Table);
  // Activated only once the table is set.
  dialog.SetActive(true);
  platform::ui::DialogService::Exec(dialog);
}
