#pragma once
// TMasterDataLink: the link of a detail data set to its master. It resolves
// the master's fields named in FieldNames (";"-separated) whenever the master
// opens or its fields change, and calls OnMasterChange when the master's
// record changes (a scroll, or a change of one of those fields) and
// OnMasterDisable when the master closes. Before the master leaves its
// record, the detail finishes its own editing (CheckBrowseMode).

#include <functional>
#include <string>
#include <vector>

#include "platform/dataset/DataLink.h"

namespace platform::dataset {

class TMasterDataLink : public TDataLink {
public:
  // DataSet is the detail data set.
  explicit TMasterDataLink(TDataSet& DataSet) : TDataLink(true), detail_(&DataSet) {}

  TDataSet& DetailDataSet() const noexcept { return *detail_; }
  const std::string& FieldNames() const noexcept { return fieldNames_; }
  void SetFieldNames(std::string Names);
  // The master's fields named in FieldNames, while the master is open.
  const std::vector<TField*>& Fields() const noexcept { return fields_; }

  std::function<void()> OnMasterChange;
  std::function<void()> OnMasterDisable;

protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* Field) override;

private:
  TDataSet* detail_;
  std::string fieldNames_;
  std::vector<TField*> fields_;
};

} // namespace platform::dataset
