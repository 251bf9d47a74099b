/*
 * Keeps an ordered list of owned items and reports changes to it through the Update hook. Items
 * reach their position and their notifications through the collection they point to, while adding,
 * deleting and moving go through Insert, Delete and Move. All notifications pass Changed, which
 * drops them while an update block is open; the outermost EndUpdate then sends one for the whole
 * list.
 */
#include "platform/dataset/Collection.h"

#include <algorithm>

#include "platform/Format.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"

namespace platform::dataset {

int32_t TCollectionItem::Index() const { return collection_->IndexOf(*this); }

void TCollectionItem::SetIndex(int32_t Index) { collection_->Move(this->Index(), Index); }

std::string TCollectionItem::DisplayName() const { return {}; }

void TCollectionItem::SetDisplayName(std::string) { Changed(false); }

void TCollectionItem::Assign(const TCollectionItem&) {
  DatabaseError(msg::kCannotAssign);
}

void TCollectionItem::Changed(bool AllItems) { collection_->Changed(AllItems ? nullptr : this); }

TCollection::~TCollection() = default;

TCollectionItem& TCollection::Items(int32_t Index) const {
  if (Index < 0 || Index >= Count()) DatabaseError(platform::StrFormat(msg::kListIndexError, Index));
  return *items_[static_cast<size_t>(Index)];
}

TCollectionItem* TCollection::FindItemID(int32_t ID) const noexcept {
  for (const auto& item : items_)
    if (item->id_ == ID) return item.get();
  return nullptr;
}

int32_t TCollection::IndexOf(const TCollectionItem& Item) const noexcept {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == &Item) return static_cast<int32_t>(i);
  return -1;
}

TCollectionItem& TCollection::Add() { return Insert(Count()); }

TCollectionItem& TCollection::Insert(int32_t Index) {
  Index = std::clamp(Index, 0, Count());
  std::unique_ptr<TCollectionItem> item = CreateItem();
  // The counter only goes up, so a deleted item's ID is not given out again; the position is no
  // substitute for it.
  item->id_ = nextId_++;
  TCollectionItem& added = *item;
  items_.insert(items_.begin() + Index, std::move(item));
  Added(added);
  Changed(nullptr);
  return added;
}

void TCollection::Delete(int32_t Index) {
  TCollectionItem& item = Items(Index);
  // The hook runs while the item is still alive and in the list.
  Deleting(item);
  // Deleting may have moved or removed items: find it again.
  const int32_t at = IndexOf(item);
  if (at >= 0) items_.erase(items_.begin() + at);
  Changed(nullptr);
}

void TCollection::Remove(TCollectionItem& Item) {
  const int32_t at = IndexOf(Item);
  if (at >= 0) Delete(at);
}

void TCollection::Clear() {
  if (items_.empty()) return;
  BeginUpdate();
  // Deleting from the end spares shifting the rest. On an exception EndUpdate must still run, or
  // the count stays above 0 and later notifications are lost.
  try {
    while (!items_.empty()) Delete(Count() - 1);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::Move(int32_t From, int32_t To) {
  if (From < 0 || From >= Count()) return;
  To = std::clamp(To, 0, Count() - 1);
  if (From == To) return;
  std::unique_ptr<TCollectionItem> item = std::move(items_[static_cast<size_t>(From)]);
  items_.erase(items_.begin() + From);
  // To is the final position: moving 0 to 2 in A B C D gives B C A D.
  items_.insert(items_.begin() + To, std::move(item));
  Changed(nullptr);
}

void TCollection::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0) Update(nullptr);
}

void TCollection::Assign(const TCollection& Source) {
  if (&Source == this) return;
  BeginUpdate();
  try {
    Clear();
    // The copies get new IDs from this collection, not those of Source.
    for (const auto& item : Source.items_) Add().Assign(*item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::Update(TCollectionItem*) {}
void TCollection::Added(TCollectionItem&) {}
void TCollection::Deleting(TCollectionItem&) {}

void TCollection::Changed(TCollectionItem* Item) {
  if (updateCount_ == 0) Update(Item);
}

} // namespace platform::dataset
