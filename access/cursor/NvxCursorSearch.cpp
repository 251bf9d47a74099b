// The index and the key buffer of a cursor's key searches, kept from one
// search to the next.

#include <algorithm>

#include "access/cursor/NvxCursor.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelation.h"

TNvxResult TNvxCursor::SearchIndexSlot(std::string_view Name) {
  TNvxRelation& relation = Relation();
  if (searchIndex_ && searchIndex_->Name == Name && searchIndex_->Relation == &relation) {
    // The remembered slot is used only if it still holds the same index object under the same
    // name, since a slot can be given to another index. Index is stored only when not null, so an
    // emptied slot fails the comparison before its name is read.
    const TNvxIndexFile* index = relation.GetIndex(searchIndex_->Slot);
    if (index == searchIndex_->Index && index->Name() == searchIndex_->IndexName)
      return TNvxResult::Value(searchIndex_->Slot);
  }
  const TNvxResult found = relation.FindIndex(Name);
  if (found.Failed()) return found;
  const auto slot = static_cast<uint8_t>(found.Value());
  const TNvxIndexFile* index = relation.GetIndex(slot);
  if (index != nullptr) searchIndex_ = TSearchIndex{std::string(Name), &relation, index, index->Name(), slot};
  return found;
}

std::span<uint8_t> TNvxCursor::SearchKeyBuffer(size_t Size) {
  // The buffer grows and is not shrunk here; a later, larger request may move it and invalidate
  // spans handed out before.
  if (searchKey_.size() < Size) searchKey_.resize(Size);
  std::fill_n(searchKey_.begin(), Size, uint8_t{0});
  return std::span(searchKey_).first(Size);
}
