#include "storage/NvxRelationList.h"

#include <algorithm>
#include <bit>

#include "storage/NvxRelation.h"

namespace {

constexpr int16_t kSlotsPerSession = 256;

bool InList(int16_t Global) noexcept { return Global >= 1 && Global <= TRelationList::kMaxGlobal; }

// Calls Visit for each record number (bit + 1) set among the first Count
// bits, in ascending order; bytes without a set bit are passed over whole.
template <class Visitor>
void ForEachIncluded(const TNvxBitArray& Bits, int32_t Count, Visitor&& Visit) {
  const uint8_t* data = Bits.Data();
  const int32_t bytes = std::min(Bits.ByteCount(), static_cast<int32_t>((int64_t{Count} + 7) / 8));
  for (int32_t at = 0; at < bytes; ++at) {
    for (uint32_t set = data[at]; set != 0; set &= set - 1) {
      const int32_t recordNo = at * 8 + std::countr_zero(set) + 1;
      if (recordNo > Count) return;
      Visit(recordNo);
    }
  }
}

} // namespace

// ---------------------------------------------------------------------------
// TRelationList

int16_t TRelationList::GlobalNumber(int16_t Handle, int16_t Slot) noexcept {
  return Slot > 0 ? static_cast<int16_t>((Handle - 1) * kSlotsPerSession + Slot) : Slot;
}

int16_t TRelationList::LocalNumber(int16_t Global) noexcept { return static_cast<int16_t>(Global & 0xFF); }

int16_t TRelationList::SessionNumber(int16_t Global) noexcept {
  return static_cast<int16_t>(Global / kSlotsPerSession + 1);
}

TNvxRelation* TRelationList::GetItem(int16_t Global) const noexcept {
  return InList(Global) ? items_[static_cast<size_t>(Global)].load(std::memory_order_acquire) : nullptr;
}

void TRelationList::SetItem(int16_t Global, TNvxRelation* Relation) {
  hvPrecondition(InList(Global), "a global relation number lies in 1 to 25598");
  items_[static_cast<size_t>(Global)].store(Relation, std::memory_order_release);
}

bool TRelationList::IsOpen(int16_t Global) const {
  TNvxRelation* relation = GetItem(Global);
  return relation != nullptr && relation->IsOpen();
}

// Never destroyed: the sessions that the session list closes at the process's
// end still take their tables out of it (storage/NvxSession.h).
TRelationList& NvxRelationList() {
  static TRelationList& list = *new TRelationList;
  return list;
}

TNvxRltnSet RltnSetOfGlobal(int16_t Global) noexcept { return RltnSetOf(TRelationList::LocalNumber(Global)); }

// ---------------------------------------------------------------------------
// TNvxFulltextResult

TNvxFulltextResult::TNvxFulltextResult(std::string_view Name, int32_t RecordCount, std::u16string_view Text)
    : name_(Name), text_(Text), bits_(std::make_unique<TNvxBitArray>(std::max(RecordCount, 0), false)) {}

void TNvxFulltextResult::Include(int32_t RecordNo) {
  if (RecordNo >= 1 && RecordNo <= GetBitCount()) bits_->Include(RecordNo - 1);
}

void TNvxFulltextResult::Exclude(int32_t RecordNo) {
  if (RecordNo >= 1 && RecordNo <= GetBitCount()) bits_->Exclude(RecordNo - 1);
}

bool TNvxFulltextResult::Contains(int32_t RecordNo) const noexcept {
  return RecordNo >= 1 && RecordNo <= GetBitCount() && bits_->Contains(RecordNo - 1);
}

void TNvxFulltextResult::AssignBits(const TNvxBitArray& Source) noexcept { TNvxBitArray::Copy(*bits_, Source); }

void TNvxFulltextResult::AndBits(const TNvxBitArray& Other) noexcept { TNvxBitArray::And(*bits_, Other); }

void TNvxFulltextResult::OrWith(const TNvxFulltextResult& Other) noexcept { TNvxBitArray::Or(*bits_, *Other.bits_); }

void TNvxFulltextResult::ApplyToBookmarks(TNvxBookmarkList& List, int16_t Mode) const {
  enum : int16_t { kReplace = 1, kToggle = 2, kSubtract = 3, kIntersect = 6 };
  const int32_t count = GetBitCount();
  if (Mode == kReplace) {
    List.Clear();
    ForEachIncluded(*bits_, count, [&](int32_t RecordNo) { List.Add(RecordNo); });
    return;
  }
  if (Mode != kToggle && Mode != kSubtract && Mode != kIntersect) return;
  // One walk over the list instead of a search per record number: each record
  // number of the result's range loses its first entry when the mode drops it.
  TNvxBitArray handled(count, false);
  for (int32_t i = List.FirstIndex(); i >= 0; i = List.NextIndex(i)) {
    const int32_t recordNo = List.Items(i);
    if (recordNo > count || handled.Contains(recordNo - 1)) continue;
    const bool match = bits_->Contains(recordNo - 1);
    if (match == (Mode != kIntersect)) {
      handled.Include(recordNo - 1);
      List.Delete(i);
    }
  }
  if (Mode != kToggle) return;
  // Toggling adds the matches the list did not hold, in ascending order.
  ForEachIncluded(*bits_, count, [&](int32_t RecordNo) {
    if (!handled.Contains(RecordNo - 1)) List.Add(RecordNo);
  });
}

int32_t TNvxFulltextResult::GetRank(int32_t /*RecordNo*/) const noexcept { return 0; }
