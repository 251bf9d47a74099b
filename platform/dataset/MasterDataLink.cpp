/*
 * Keeps a detail data set in step with its master. ActiveChanged resolves the linked fields, and
 * RecordChanged uses that list to pass on only changes that matter to the detail. Neither calls a
 * handler while the detail is closed.
 */
#include "platform/dataset/MasterDataLink.h"

#include <algorithm>

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"

namespace platform::dataset {

void TMasterDataLink::SetFieldNames(std::string Names) {
  if (Names == fieldNames_) return;
  fieldNames_ = std::move(Names);
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  // Emptied first, so no pointers to the fields of a closed master remain.
  fields_.clear();
  if (Active()) fields_ = DataSet()->GetFieldList(fieldNames_);
  if (!detail_->Active() || detail_->IsDestroying()) return;
  // An open master without linked fields counts as disabled.
  if (Active() && !fields_.empty()) {
    if (OnMasterChange) OnMasterChange();
  } else if (OnMasterDisable) {
    OnMasterDisable();
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (detail_->Active()) detail_->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* Field) {
  if (DataSource()->State() == TDataSetState::dsSetKey || !detail_->Active() || fields_.empty()) return;
  // A null Field stands for the whole record and passes.
  if (Field != nullptr && std::find(fields_.begin(), fields_.end(), Field) == fields_.end()) return;
  if (OnMasterChange) OnMasterChange();
}

} // namespace platform::dataset
