// Nested state of the print-out: layouts, aggregate sets and the
// continuation records of cells cut by a page break. Every save has its
// restore, in reverse order; a restore without its save is a programming
// error of the caller (an invariant of the test build; ignored otherwise).

#include "runtime/printout/NvxPrintOut.h"

#include <algorithm>

#include "platform/Invariant.h"

void TNvxPrintOut::SaveLayout() {
  savedLayouts_.push_back(TLayout{scales_, geometry_, fonts_, pageSettings_, reportBlock_, unit_, currentFontAlias_});
}

void TNvxPrintOut::ResetLayout() {
  ResetJobFlags();
  pageSettings_ = TNvxUnitBlock{};
  fonts_.clear();
  currentFontAlias_.clear();
  unit_ = 0;
  scales_ = TScales{};
  geometry_ = TGeometry{};
}

void TNvxPrintOut::RestoreLayout() {
  NVX_INVARIANT(!savedLayouts_.empty());
  if (savedLayouts_.empty()) return;
  TLayout& layout = savedLayouts_.back();
  reportBlock_ = std::move(layout.ReportBlock);
  pageSettings_ = layout.PageSettings;
  fonts_ = std::move(layout.Fonts);
  geometry_ = layout.Geometry;
  scales_ = layout.Scales;
  unit_ = layout.Unit;
  currentFontAlias_ = std::move(layout.FontAlias);
  savedLayouts_.pop_back();
}

void TNvxPrintOut::BeginRecordLines(const TNvxRltnSet& Tables) {
  savedAggregates_.emplace_back(aggregatePending_, aggregateTables_);
  aggregateTables_ = Tables;
  aggregatePending_ = !RltnSetIsEmpty(Tables);
}

void TNvxPrintOut::EndRecordLines() {
  NVX_INVARIANT(!savedAggregates_.empty());
  if (savedAggregates_.empty()) return;
  std::tie(aggregatePending_, aggregateTables_) = savedAggregates_.back();
  savedAggregates_.pop_back();
}

void TNvxPrintOut::SaveContinuations() {
  savedContinuations_.push_back(std::move(continuations_));
  ClearContinuations();
}

void TNvxPrintOut::RestoreContinuations() {
  NVX_INVARIANT(!savedContinuations_.empty());
  if (savedContinuations_.empty()) return;
  continuations_ = std::move(savedContinuations_.back());
  savedContinuations_.pop_back();
}

void TNvxPrintOut::ClearContinuations() noexcept { continuations_.fill(TNvxContinuation{}); }

bool TNvxPrintOut::HasContinuations() const noexcept {
  return std::any_of(continuations_.begin(), continuations_.end(), [](const TNvxContinuation& c) { return c.InUse; });
}

TNvxContinuation& TNvxPrintOut::Continuation(int32_t Item) {
  NVX_INVARIANT(Item >= 1 && Item <= kNvxContinuationCount);
  return continuations_[static_cast<size_t>(std::clamp(Item, 1, kNvxContinuationCount) - 1)];
}

size_t TNvxPrintOut::SavedStateDepth() const noexcept {
  return savedLayouts_.size() + savedRules_.size() + savedContinuations_.size() + savedAggregates_.size();
}
