#pragma once
// The new table of a tbmCopy: made beside the target under the target's
// working name ("~" and its name), filled while the target stays as it is,
// and put in the target's place by ReplaceTarget only when the copy is
// complete, as one step that a crash cannot cut (NvxBatchMoveSwap.h).
// Destroyed before that (a failure, a stop), it deletes itself and the
// target is untouched; one that a crash left goes at the target's next open.
//
// The new table keeps those of the target's indexes whose fields it still
// has, so that the target's order survives the copy where it can; an order
// whose index did not survive is dropped (IndexName emptied).

#include <cstdint>
#include <string>
#include <vector>

#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxTable.h"

namespace nvx::external {

class TNvxBatchMoveStaging {
public:
  // Creates the table with Defs at Level (with the target component's
  // protection settings) and opens it.
  TNvxBatchMoveStaging(dataset::TNvxTable& Target, const dataset::TNvxFieldDefs& Defs, int16_t Level);
  ~TNvxBatchMoveStaging();
  TNvxBatchMoveStaging(const TNvxBatchMoveStaging&) = delete;
  TNvxBatchMoveStaging& operator=(const TNvxBatchMoveStaging&) = delete;

  dataset::TNvxTable& Table() noexcept { return table_; }
  // Closes both, puts the new table in the target's place and opens the
  // target on it. A failure leaves the target as it was, open again.
  void ReplaceTarget();

private:
  void CopyFittingIndexes(const dataset::TNvxFieldDefs& Defs);

  dataset::TNvxTable& target_;
  dataset::TNvxTable table_;
  std::vector<std::string> keptIndexes_; // as the target names them
  bool created_ = false;
  bool replaced_ = false;
};

} // namespace nvx::external
