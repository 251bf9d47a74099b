/*
 * Turns master events into the OnMasterChange and OnMasterDisable callbacks when FollowsRecord is
 * set, and otherwise leaves them to the framework's link.
 */
#include "api/dataset/NvxTableMasterLink.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSource.h"

namespace nvx::dataset {

using platform::dataset::TDataSetState;

void TNvxMasterDataLink::ActiveChanged() {
  if (!FollowsRecord) return TMasterDataLink::ActiveChanged();
  platform::dataset::TDataSet& detail = DetailDataSet();
  // A closed detail, or one being destroyed, has no view to relink, so neither callback runs.
  if (!detail.Active() || detail.IsDestroying()) return;
  if (Active()) {
    if (OnMasterChange) OnMasterChange();
  } else if (OnMasterDisable) {
    OnMasterDisable();
  }
}

void TNvxMasterDataLink::RecordChanged(platform::dataset::TField* Field) {
  if (!FollowsRecord) return TMasterDataLink::RecordChanged(Field);
  // A field edited in the master changes its record only when it is posted.
  if (Field != nullptr || DataSource()->State() == TDataSetState::dsSetKey) return;
  if (DetailDataSet().Active() && OnMasterChange) OnMasterChange();
}

} // namespace nvx::dataset
