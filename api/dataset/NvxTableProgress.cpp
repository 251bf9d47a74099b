#include "api/dataset/NvxTableProgress.h"

#include "api/dataset/NvxTable.h"

namespace nvx::dataset {

namespace {

thread_local TNvxTable* progressDataSet = nullptr;

} // namespace

void NvxSetProgressDataSet(TNvxTable* Table) noexcept { progressDataSet = Table; }

TNvxTable* NvxProgressDataSet() noexcept { return progressDataSet; }

int16_t NvxDataSetProgressCallback(int32_t Done, int32_t Total) {
  TNvxTable* table = progressDataSet;
  if (table == nullptr || !table->OnProgress) return 0;
  const int32_t percent = Total > 0 ? static_cast<int32_t>(int64_t{Done} * 100 / Total) : 100;
  bool stop = false;
  try {
    table->OnProgress(*table, percent, stop);
  } catch (...) {
    // The engine cannot carry an exception; a handler that fails stops the work.
    return 1;
  }
  return stop ? 1 : 0;
}

} // namespace nvx::dataset
