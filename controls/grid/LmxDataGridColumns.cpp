// The data grid's column definitions.
#include "controls/grid/LmxControlsGrid.h"

#include "controls/static/LmxControlsLabel.h"

namespace controls {

// Keeps the grid's columns in order and owns them, each column in turn owning the two controls
// that format and edit its cells. Taking a column out with Delete or Clear therefore destroys its
// controls too, while Move keeps the column object and both controls alive.
TLmxDataGridColumn::TLmxDataGridColumn(TLmxLabel* FormatControl, ILmxMaskControl* EditControl)
    : format_(FormatControl), edit_(EditControl != nullptr ? &EditControl->Widget() : nullptr), editControl_(EditControl) {}

TLmxDataGridColumn::~TLmxDataGridColumn() {
  delete format_.data();
  delete edit_.data();
}

TLmxDataGridColumn& TLmxDataGridColumns::Add(TLmxLabel* FormatControl, ILmxMaskControl* EditControl) {
  items_.push_back(std::make_unique<TLmxDataGridColumn>(FormatControl, EditControl));
  return *items_.back();
}

void TLmxDataGridColumns::Clear() {
  while (!items_.empty()) items_.pop_back();
}

void TLmxDataGridColumns::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return;
  items_.erase(items_.begin() + Index);
}

int TLmxDataGridColumns::IndexOfEditControl(const ILmxMaskControl* Control) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)]->EditControl() == Control) return i;
  return -1;
}

void TLmxDataGridColumns::Move(int From, int To) {
  if (From == To || From < 0 || To < 0 || From >= Count() || To >= Count()) return;
  // With columns A, B, C, D, Move(0, 2) first leaves B, C, D and then gives B, C, A, D: To is the
  // index the column ends up at.
  std::unique_ptr<TLmxDataGridColumn> moved = std::move(items_[static_cast<size_t>(From)]);
  items_.erase(items_.begin() + From);
  items_.insert(items_.begin() + To, std::move(moved));
}

} // namespace controls
