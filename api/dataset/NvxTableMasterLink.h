#pragma once
// TNvxMasterDataLink: the link of a table component to its master. A master
// that is a table component is followed record by record (FollowsRecord):
// the engine links the detail to the master's record, so every scroll or
// record change of the master relinks, whatever fields the master has. Any
// other master is followed through the fields of FieldNames, as the
// framework's master link does. AutomaticLink says that the table-link model
// found the link without field lists.

#include "platform/dataset/MasterDataLink.h"

namespace nvx::dataset {

class TNvxMasterDataLink : public platform::dataset::TMasterDataLink {
public:
  using TMasterDataLink::TMasterDataLink;

  bool AutomaticLink = false;
  bool FollowsRecord = false;

protected:
  void ActiveChanged() override;
  void RecordChanged(platform::dataset::TField* Field) override;
};

} // namespace nvx::dataset
