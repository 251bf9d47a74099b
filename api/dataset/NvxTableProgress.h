#pragma once
// Progress of long engine work (index builds, restructures, full-text
// indexes). The engine calls a plain function, so the data set whose work it
// is stands in the thread's progress data set for the call; the callback
// asks its OnProgress whether to go on.

#include <cstdint>

namespace nvx::dataset {

class TNvxDataSet;

void NvxSetProgressDataSet(TNvxDataSet* DataSet) noexcept;
TNvxDataSet* NvxProgressDataSet() noexcept;

// (done, total) from the engine: 1 when the handler set Stop, else 0. The
// handler sees done * 100 / total, or 100 without a total.
int16_t NvxDataSetProgressCallback(int32_t Done, int32_t Total);

// Makes DataSet the thread's progress data set for its life, then puts the
// one before back.
class TNvxProgressScope {
public:
  explicit TNvxProgressScope(TNvxDataSet& DataSet) noexcept : previous_(NvxProgressDataSet()) {
    NvxSetProgressDataSet(&DataSet);
  }
  TNvxProgressScope(const TNvxProgressScope&) = delete;
  TNvxProgressScope& operator=(const TNvxProgressScope&) = delete;
  ~TNvxProgressScope() { NvxSetProgressDataSet(previous_); }

private:
  TNvxDataSet* previous_;
};

} // namespace nvx::dataset
