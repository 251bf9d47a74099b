/*
 * Tells a writer when to spill by weighing the manager's modified bytes against a mark that
 * Spilled sets and Due can only lower.
 */
#include "foundation/NvxPageSpill.h"

#include <algorithm>

#include "foundation/NvxPageMan.h"

bool TNvxPageSpill::Due(const TNvxPageManager& Manager) noexcept {
  const int64_t limit = Manager.CacheLimit();
  const int64_t modified = Manager.ModifiedBytes();
  leftAfterSpill_ = std::min(leftAfterSpill_, modified);
  // Budget 800, mark 500: 701 modified bytes exceed 700 and grew by 201, over 200.
  return limit > 0 && modified > Threshold(limit) && modified - leftAfterSpill_ > Growth(limit);
}

void TNvxPageSpill::Spilled(const TNvxPageManager& Manager) noexcept {
  leftAfterSpill_ = Manager.ModifiedBytes();
  ++count_;
}
