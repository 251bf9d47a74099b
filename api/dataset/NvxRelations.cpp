/*
 * Keeps a record's partners with their loaded and current ids, so that edits can later be told
 * from what was read.
 */
#include "api/dataset/NvxRelations.h"

namespace nvx::dataset {

std::string TNvxRelations::GetText() const {
  std::string text;
  for (const TNvxRelation& item : items_) {
    if (item.CurrentId <= 0 || item.Text.empty()) continue;
    if (!text.empty()) text += '/';
    text += item.Text;
  }
  return text;
}

void TNvxRelations::ResetIds() noexcept {
  for (TNvxRelation& item : items_) item.CurrentId = 0;
}

void TNvxRelations::SetItem(size_t Position, int32_t Id, std::string Text) {
  // Positions skipped by the resize get current id 0, so GetText passes over them until they are
  // set.
  if (Position >= items_.size()) items_.resize(Position + 1, TNvxRelation{-1, 0, {}});
  items_[Position].CurrentId = Id;
  items_[Position].Text = std::move(Text);
}

void TNvxRelations::MarkWritten() noexcept {
  for (TNvxRelation& item : items_) item.LoadedId = item.CurrentId;
}

} // namespace nvx::dataset
