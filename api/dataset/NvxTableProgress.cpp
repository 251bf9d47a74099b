/*
 * Passes engine progress to the OnProgress handler of the thread's registered data set and returns
 * its answer as the engine's stop code.
 */
#include "api/dataset/NvxTableProgress.h"

#include <algorithm>

#include "api/dataset/NvxDataSet.h"

namespace nvx::dataset {

namespace {

thread_local TNvxDataSet* progressDataSet = nullptr;

} // namespace

void NvxSetProgressDataSet(TNvxDataSet* DataSet) noexcept { progressDataSet = DataSet; }

TNvxDataSet* NvxProgressDataSet() noexcept { return progressDataSet; }

int16_t NvxDataSetProgressCallback(int32_t Done, int32_t Total) {
  TNvxDataSet* dataSet = progressDataSet;
  if (dataSet == nullptr || !dataSet->OnProgress) return 0;
  // Multiplied in 64 bits, since Done * 100 leaves the 32-bit range above 21474836. 50 of 200
  // gives 25.
  const auto percent = static_cast<uint8_t>(Total > 0 ? std::clamp<int64_t>(int64_t{Done} * 100 / Total, 0, 100) : 100);
  bool stop = false;
  try {
    dataSet->OnProgress(*dataSet, percent, stop);
  } catch (...) {
    // The engine cannot carry an exception; a handler that fails stops the work.
    return 1;
  }
  return stop ? 1 : 0;
}

} // namespace nvx::dataset
