#include "api/external/NvxBatchMove.h"

#include <cmath>
#include <utility>

#include "api/dataset/NvxDataSet.h"
#include "api/external/NvxBatchMoveMessages.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DatabaseError.h"

namespace nvx::external {

using platform::dataset::DatabaseErrorFmt;

namespace {

// The engine's progress callback carries no context, so the running move is
// found here; one per thread, so that moves on two threads report apart.
thread_local TNvxBatchMove* currentBatchMove = nullptr;

// Makes a move the current one for its run and restores the one before.
class TCurrentBatchMoveScope {
public:
  explicit TCurrentBatchMoveScope(TNvxBatchMove& Move) noexcept : previous_(currentBatchMove) {
    currentBatchMove = &Move;
  }
  ~TCurrentBatchMoveScope() { currentBatchMove = previous_; }
  TCurrentBatchMoveScope(const TCurrentBatchMoveScope&) = delete;
  TCurrentBatchMoveScope& operator=(const TCurrentBatchMoveScope&) = delete;

private:
  TNvxBatchMove* previous_;
};

// The engine data set's controls stay quiet while records move.
class TControlsDisabledScope {
public:
  explicit TControlsDisabledScope(platform::dataset::TDataSet& DataSet) noexcept : dataSet_(DataSet) {
    dataSet_.DisableControls();
  }
  ~TControlsDisabledScope() {
    try {
      dataSet_.EnableControls();
    } catch (...) {
      // A control that fails to redraw must not hide the move's own outcome.
    }
  }
  TControlsDisabledScope(const TControlsDisabledScope&) = delete;
  TControlsDisabledScope& operator=(const TControlsDisabledScope&) = delete;

private:
  platform::dataset::TDataSet& dataSet_;
};

} // namespace

TNvxBatchMove::~TNvxBatchMove() {
  MarkDestroying();
  if (currentBatchMove == this) currentBatchMove = nullptr;
}

void TNvxBatchMove::SetNvxDataSet(dataset::TNvxDataSet* DataSet) {
  if (nvxDataSet_ == DataSet) return;
  if (nvxDataSet_ != nullptr && static_cast<platform::Component*>(nvxDataSet_) != dataSet_)
    RemoveFreeNotification(*nvxDataSet_);
  nvxDataSet_ = DataSet;
  if (DataSet != nullptr) FreeNotification(*DataSet);
}

void TNvxBatchMove::SetDataSet(platform::dataset::TDataSet* DataSet) {
  if (dataSet_ == DataSet) return;
  if (dataSet_ != nullptr && dataSet_ != static_cast<platform::dataset::TDataSet*>(nvxDataSet_))
    RemoveFreeNotification(*dataSet_);
  dataSet_ = DataSet;
  if (DataSet != nullptr) FreeNotification(*DataSet);
}

void TNvxBatchMove::Notification(platform::Component& Other, Operation Op) {
  platform::Component::Notification(Other, Op);
  if (Op != Operation::Remove) return;
  if (&Other == static_cast<platform::Component*>(nvxDataSet_)) nvxDataSet_ = nullptr;
  if (&Other == static_cast<platform::Component*>(dataSet_)) dataSet_ = nullptr;
}

TNvxBatchMove* TNvxBatchMove::Current() noexcept { return currentBatchMove; }

uint8_t TNvxBatchMove::PercentOf(int32_t Done, int32_t Total) noexcept {
  if (Total == 0) Total = Done;
  if (Total == 0) Total = 100;
  const double percent = std::round(static_cast<double>(Done) * 100.0 / static_cast<double>(Total));
  if (!(percent > 0.0)) return 0;
  return percent >= 100.0 ? 100 : static_cast<uint8_t>(percent);
}

int16_t TNvxBatchMove::EngineProgress(int32_t Done, int32_t Total) {
  TNvxBatchMove* move = Current();
  if (move == nullptr) return 0;
  // An exception must not cross the engine: a failing handler stops the
  // engine's loop and is raised once the engine returned.
  try {
    return move->ReportProgress(PercentOf(Done, Total)) ? 1 : 0;
  } catch (...) {
    move->stopped_ = true;
    if (!move->progressError_) move->progressError_ = std::current_exception();
    return 1;
  }
}

bool TNvxBatchMove::ReportProgress(uint8_t Percent) {
  bool stop = false;
  if (OnProgress) OnProgress(*this, Percent, stop);
  if (stop) stopped_ = true;
  return stop;
}

void TNvxBatchMove::RethrowProgressError() {
  if (progressError_) std::rethrow_exception(std::exchange(progressError_, nullptr));
}

void TNvxBatchMove::CheckSettings() const {
  if (nvxDataSet_ == nullptr) DatabaseErrorFmt(msg::kNoNvxDataSet, Name());
  if (!nvxDataSet_->Active() && nvxDataSet_->DatabaseName().empty())
    DatabaseErrorFmt(msg::kNoDatabase, nvxDataSet_->Name());
  if (FileName.empty() && dataSet_ == nullptr) DatabaseErrorFmt(msg::kNoFileOrDataSet, Name());
}

void TNvxBatchMove::Execute() {
  CheckSettings();
  movedCount_ = 0;
  problemCount_ = 0;
  stopped_ = false;
  progressError_ = nullptr;
  const TCurrentBatchMoveScope current(*this);
  dataset::TNvxDataSet& engineSide = *nvxDataSet_;
  {
    const TControlsDisabledScope quiet(engineSide);
    try {
      if (dataSet_ != nullptr) {
        if (Direction == TBatchMoveDirection::bmdExport)
          MoveDataSets(engineSide, *dataSet_);
        else
          MoveDataSets(*dataSet_, engineSide);
      } else if (Direction == TBatchMoveDirection::bmdExport) {
        ExportToFile();
      } else {
        ImportFromFile();
      }
    } catch (...) {
      // The records stored before the failure show; the failure is the news.
      if (Direction == TBatchMoveDirection::bmdImport && engineSide.Active()) {
        try {
          engineSide.Refresh();
        } catch (...) {
        }
      }
      throw;
    }
    if (Direction == TBatchMoveDirection::bmdImport && engineSide.Active()) engineSide.Refresh();
  }
}

} // namespace nvx::external
