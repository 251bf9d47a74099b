// The accessor's navigation: the three access paths with their ranges,
// positions and counts, key search, and repositioning after deletions.

#include <cstring>
#include <optional>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelationKeyRules.h"
#include "storage/NvxServices.h"
#include "storage/NvxSolver.h"

namespace {

// Builds the result without reporting it through the relation's Fail(), since the end of a path or
// an empty one is an ordinary answer to a move.
TNvxResult NoRecord() { return TNvxResult::Error(NvxErr::RecordNotFound); }

// Restores a key buffer when a step fails, so that the position stays on
// the last record reached.
class TKeyRestore {
public:
  // The copy goes into the accessor's savedKey_, a buffer of the same size that each move uses
  // again. Only one guard may therefore be alive at a time, and nothing else may write savedKey_
  // meanwhile; StepOnIndex() also reads it.
  TKeyRestore(std::vector<uint8_t>& Key, std::vector<uint8_t>& Saved) : key_(Key), saved_(Saved) { saved_ = key_; }
  ~TKeyRestore() {
    if (!kept_) key_ = saved_;
  }
  TKeyRestore(const TKeyRestore&) = delete;
  TKeyRestore& operator=(const TKeyRestore&) = delete;
  // Call this only when the key in the buffer is the one the accessor is about to stand on. Every
  // return before it puts the old key back.
  void Keep() noexcept { kept_ = true; }

private:
  std::vector<uint8_t>& key_;
  std::vector<uint8_t>& saved_;
  bool kept_ = false;
};

} // namespace

// ---------------------------------------------------------------------------
// Keys and ranges

void TNvxAccessor::BuildPendingKey() {
  // A new record (0) or no record (-1) has no stored key to build, and the other paths do not use
  // one.
  if (pathKind_ != kNvxIndexPath || recordNo_ < 1) {
    keyPending_ = false;
    return;
  }
  // A load builds the pending key itself, from the record as stored.
  if (!bufferLoaded_) {
    (void)LoadRecord();
  } else {
    keyPending_ = false;
    (void)Relation().BuildKey(readBuffer_, IndexDescription(), keyBuffer_.data(), recordNo_);
  }
  // Cleared whatever the outcome, so a key that cannot be built is not tried again at each move.
  keyPending_ = false;
}

// Refits the four key buffers to the path and zeroes them. That also drops any range, since a
// bound with record number 0 counts as none; a range must be set after the path is chosen.
void TNvxAccessor::ResizeKeyBuffers() {
  keyPending_ = false;
  // Four bytes are enough off the index path, where a bound is only a record number. The size also
  // stays so if the index cannot be opened.
  size_t size = 4;
  if (pathKind_ == kNvxIndexPath) {
    TNvxRelation& relation = Relation();
    if (relation.EnsureIndexOpen(indexNo_)) size = static_cast<size_t>(relation.GetIndex(indexNo_)->KeyLength());
  }
  keyBuffer_.assign(size, 0);
  rangeStart_.assign(size, 0);
  rangeEnd_.assign(size, 0);
  savedKey_.assign(size, 0);
}

std::span<const uint8_t> TNvxAccessor::IndexDescription() {
  TNvxRelation& relation = Relation();
  if (!relation.EnsureIndexOpen(indexNo_)) return {};
  return relation.GetIndex(indexNo_)->Description();
}

int32_t TNvxAccessor::KeyRecordNo() const noexcept { return NvxKeyRecordNo(keyBuffer_.data()); }

// Zero means that the bound is not set. On the physical path the number is itself the bound.
int32_t TNvxAccessor::BoundRecordNo(const std::vector<uint8_t>& Bound) noexcept { return NvxKeyRecordNo(Bound.data()); }

uint8_t* TNvxAccessor::IndexKeyBuffer(int32_t I) {
  if (pathKind_ != kNvxIndexPath || !Relation().EnsureIndexOpen(indexNo_)) return nullptr;
  return Relation().GetIndex(indexNo_)->GetKeyBuffer(I);
}

// A null pointer leaves that bound as it is. Otherwise a full key of the path's size is copied, so
// the caller must supply at least that many bytes, with a record number other than 0 for the bound
// to count.
void TNvxAccessor::SetKeyRange(const uint8_t* Start, const uint8_t* End) {
  if (Start != nullptr) std::memcpy(rangeStart_.data(), Start, rangeStart_.size());
  if (End != nullptr) std::memcpy(rangeEnd_.data(), End, rangeEnd_.size());
}

void TNvxAccessor::ClearRange() noexcept {
  // Zeroing the record numbers is enough: the old key bytes stay in the buffers, but the range
  // checks no longer look at them.
  NvxSetKeyRecordNo(rangeStart_.data(), 0);
  NvxSetKeyRecordNo(rangeEnd_.data(), 0);
}

bool TNvxAccessor::HasRange() const noexcept { return BoundRecordNo(rangeStart_) > 0 || BoundRecordNo(rangeEnd_) > 0; }

bool TNvxAccessor::OutsideRange(const uint8_t* Key) {
  const uint8_t* low = BoundRecordNo(rangeStart_) != 0 ? rangeStart_.data() : nullptr;
  const uint8_t* high = BoundRecordNo(rangeEnd_) != 0 ? rangeEnd_.data() : nullptr;
  // Without bounds nothing is compared, so the index is not needed for the answer.
  if (low == nullptr && high == nullptr) return false;
  return Relation().KeyOutsideRange(indexNo_, low, Key, high);
}

TNvxResult TNvxAccessor::RebuildKey() {
  keyPending_ = false;
  bufferLoaded_ = false;
  // With no current record there is nothing to build from; the old key stays and the call
  // succeeds.
  if (recordNo_ < 0) return TNvxResult::Success();
  return Relation().BuildKey(RecordBuffer(), IndexDescription(), keyBuffer_.data(), recordNo_);
}

// Each text is parsed into its own bound, and an empty text leaves that bound unchanged. If both
// fail, the start's error is returned; if only the start fails, the end bound has still been set.
TNvxResult TNvxAccessor::SetRangeFromText(uint8_t IndexSlot, std::u16string_view StartText, char16_t Separator,
                                          std::u16string_view EndText) {
  TNvxRelation& relation = Relation();
  if (pathKind_ == kNvxIndexPath && IndexSlot != indexNo_) {
    // The bounds have the key size of the path's index; another index's
    // keys would not fit them.
    return relation.Fail(NvxErr::InvalidRangeCheck, relation.Name());
  }
  TNvxResult result = TNvxResult::Success();
  if (!StartText.empty())
    result = relation.ParseKeyValue(pathKind_, IndexSlot, true, Separator, rangeStart_.data(), StartText);
  if (!EndText.empty()) {
    const TNvxResult end = relation.ParseKeyValue(pathKind_, IndexSlot, false, Separator, rangeEnd_.data(), EndText);
    if (result.Ok()) result = end;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Moving

void TNvxAccessor::Reset() noexcept {
  keyPending_ = false;
  // recordNo_ is -1 for no record, 0 for the new record being inserted, and otherwise the record's
  // number. From -1, Next() goes to the first record and Prior() to the last. position_ is -1
  // while the ordinal is not known and -2 where there is none.
  recordNo_ = -1;
  position_ = -1;
  bufferLoaded_ = false;
}

// Does not touch position_, because only the caller knows how the ordinal changes. On the index
// path the caller has already put the record's key into keyBuffer_, so none is left to build.
void TNvxAccessor::ArriveAt(int32_t N) {
  keyPending_ = false;
  recordNo_ = N;
  bufferLoaded_ = false;
}

TNvxResult TNvxAccessor::First() {
  // The pending key is completed first, because a failed search puts back whatever the buffer
  // held, and that must be the current record's key.
  EnsureKey();
  TNvxRelation& relation = Relation();
  const int32_t count = relation.GetRecordCount();
  if (count == 0) return NoRecord();
  switch (pathKind_) {
    case kNvxMarkedPath: {
      const int32_t first = marks_->FirstIndex();
      if (first < 0) return NoRecord();
      // Marks are held in slots, and the item of a slot is the record number.
      ArriveAt(marks_->Items(first));
      break;
    }
    case kNvxIndexPath:
      if (const TNvxResult found = FirstOnIndex(); found.Failed()) return found;
      break;
    default: {
      // On the physical path the start bound is the number of the first record to visit. Without
      // one, the relation names its first record.
      int32_t first = BoundRecordNo(rangeStart_);
      if (first == 0) {
        const TNvxNumberResult physical = relation.FirstRecord();
        first = physical.Ok() ? physical.Value() : 0;
      }
      if (first <= 0 || first > count) return NoRecord();
      ArriveAt(first);
    }
  }
  // All three paths arrive at their first record here, so its ordinal is 1 without counting.
  position_ = 1;
  return TNvxResult::Success();
}

TNvxResult TNvxAccessor::FirstOnIndex() {
  TNvxRelation& relation = Relation();
  TKeyRestore restore(keyBuffer_, savedKey_);
  if (BoundRecordNo(rangeStart_) != 0) {
    if (!relation.EnsureIndexOpen(indexNo_)) return TNvxResult::Error(NvxErr::IndexDamaged);
    // The search runs inside keyBuffer_: it starts from the bound and is overwritten with the key
    // that was reached.
    keyBuffer_ = rangeStart_;
    const int16_t found = relation.GetIndex(indexNo_)->FindNearest(keyBuffer_.data());
    if (found < 0) return TNvxResult::FromRaw(found);
    // Two cases give no record: no key at or after the start, or a nearest key past the end. With
    // a range of 20 to 30 and the keys 10 and 35, the search reaches 35, which lies outside.
    if (found != 0 || OutsideRange(keyBuffer_.data())) return NoRecord();
  } else {
    const TNvxKeyResult found = relation.IndexFirst(indexNo_, keyBuffer_.data());
    if (found.Failed()) return found.Status();
    if (!found.IsFound()) return NoRecord();
  }
  // From here on the new key stays. Key and record number change together, so a failed search
  // leaves the accessor on its old record with that record's key.
  restore.Keep();
  ArriveAt(KeyRecordNo());
  return TNvxResult::Success();
}

TNvxResult TNvxAccessor::Last() {
  EnsureKey();
  TNvxRelation& relation = Relation();
  const int32_t count = relation.GetRecordCount();
  if (count == 0) return NoRecord();
  switch (pathKind_) {
    case kNvxMarkedPath: {
      const int32_t last = marks_->LastIndex();
      if (last < 0) return NoRecord();
      ArriveAt(marks_->Items(last));
      // The last mark's ordinal is the number of live marks, not its slot number plus one, since
      // slots may be empty.
      position_ = marks_->LiveCount();
      return TNvxResult::Success();
    }
    case kNvxIndexPath:
      if (const TNvxResult found = LastOnIndex(); found.Failed()) return found;
      // On a ranged path the ordinal is computed when asked for, not by
      // counting the range at every move to its end.
      position_ = HasRange() ? -1 : count;
      return TNvxResult::Success();
    default: {
      int32_t last = BoundRecordNo(rangeEnd_);
      // An end bound beyond the table's last record is treated like no bound.
      if (last == 0 || last > count) {
        const TNvxNumberResult physical = relation.LastRecord();
        last = physical.Ok() ? physical.Value() : 0;
      }
      // The range can be empty, with its start after the last record that could be taken.
      if (last <= 0 || last < BoundRecordNo(rangeStart_)) return NoRecord();
      ArriveAt(last);
      // Left open here; GetPosition() works it out if someone asks.
      position_ = -1;
      return TNvxResult::Success();
    }
  }
}

TNvxResult TNvxAccessor::LastOnIndex() {
  TNvxRelation& relation = Relation();
  TKeyRestore restore(keyBuffer_, savedKey_);
  if (BoundRecordNo(rangeEnd_) != 0) {
    if (!relation.EnsureIndexOpen(indexNo_)) return TNvxResult::Error(NvxErr::IndexDamaged);
    TNvxIndexFile& index = *relation.GetIndex(indexNo_);
    keyBuffer_ = rangeEnd_;
    int16_t found = index.FindNearest(keyBuffer_.data());
    if (found < 0) return TNvxResult::FromRaw(found);
    // With an end of 30 and the keys 10, 20 and 35, the search reaches 35, which is outside. The
    // code goes back to the bound and takes the key before it, 20. A key that the search finds
    // within the range is taken at once.
    if (found != 0 || OutsideRange(keyBuffer_.data())) {
      // The first key past the bound, or none: the key before the bound.
      keyBuffer_ = rangeEnd_;
      found = index.PriorBefore(keyBuffer_.data());
      if (found < 0) return TNvxResult::FromRaw(found);
      if (found != 0) return NoRecord();
    }
    // The key before the end bound may already lie below the start: with a range of 25 to 30 the
    // 20 of that example is refused.
    if (OutsideRange(keyBuffer_.data())) return NoRecord();
  } else {
    const TNvxKeyResult found = relation.IndexLast(indexNo_, keyBuffer_.data());
    if (found.Failed()) return found.Status();
    if (!found.IsFound()) return NoRecord();
  }
  restore.Keep();
  ArriveAt(KeyRecordNo());
  return TNvxResult::Success();
}

TNvxResult TNvxAccessor::Next() {
  EnsureKey();
  // An accessor without a current record starts at the beginning, so a loop can be written with
  // Next() alone.
  if (recordNo_ == -1) return First();
  // The new record comes after all others, so nothing follows it.
  if (recordNo_ == 0) return NoRecord();
  TNvxResult result = TNvxResult::Success();
  switch (pathKind_) {
    case kNvxMarkedPath:
      result = StepOnMarks(true);
      break;
    case kNvxIndexPath:
      result = StepOnIndex(true);
      break;
    default: {
      const TNvxNumberResult next = Relation().NextRecord(recordNo_);
      const int32_t end = BoundRecordNo(rangeEnd_);
      // On this path a failed step is reported in the same way as the end of the records.
      if (next.Failed() || next.Value() <= 0 || (end > 0 && next.Value() > end))
        result = NoRecord();
      else
        ArriveAt(next.Value());
    }
  }
  if (result.Ok()) {
    // A known ordinal is carried along, 5 to 6, without counting. An unknown one stays unknown.
    position_ = position_ > 0 ? position_ + 1 : -1;
  } else if (editRecordNo_ == 0) {
    // Stepping past the end while an insert is pending reaches the new record.
    recordNo_ = 0;
    // The result is still the failure of the step, although the accessor now stands on the new
    // record. A caller that needs to know must look at the record number.
    position_ = -2;
    bufferLoaded_ = false;
  }
  return result;
}

TNvxResult TNvxAccessor::Prior() {
  EnsureKey();
  if (recordNo_ < 0) return Last();
  TNvxResult result = TNvxResult::Success();
  switch (pathKind_) {
    case kNvxMarkedPath:
      result = StepOnMarks(false);
      break;
    case kNvxIndexPath:
      // The new record has no key in the index, so the step back from it goes to the path's last
      // record.
      if (recordNo_ == 0) return Last();
      result = StepOnIndex(false);
      break;
    default: {
      TNvxRelation& relation = Relation();
      int32_t prior = 0;
      if (recordNo_ == 0) {
        // From the new record, the step back goes to the table's last record number; the range
        // check below still applies.
        prior = relation.GetRecordCount();
      } else {
        const TNvxNumberResult step = relation.PriorRecord(recordNo_);
        prior = step.Ok() ? step.Value() : 0;
      }
      const int32_t start = BoundRecordNo(rangeStart_);
      if (prior <= 0 || (start > 0 && prior < start))
        result = NoRecord();
      else
        ArriveAt(prior);
    }
  }
  // Stepping back from ordinal 5 gives 4. From an ordinal of 1 or an unknown one the result is
  // unknown and counted later.
  if (result.Ok()) position_ = position_ > 1 ? position_ - 1 : -1;
  return result;
}

TNvxResult TNvxAccessor::StepOnIndex(bool Forward) {
  TNvxRelation& relation = Relation();
  TKeyRestore restore(keyBuffer_, savedKey_);
  TNvxKeyResult step = TNvxKeyResult::NoKey();
  // With a lent walk lock the step goes through StepHeld(), which works under that lock. Without
  // one the relation's own step is used.
  if (walkLock_ != nullptr) {
    step = StepHeld(relation, Forward);
    // A walk learns of a step that failed (its lock refused, its index
    // unreadable) as that failure, never as the end of its records; a move
    // ends there, as without a lent lock.
    if (step.Failed()) return moveLoan_ ? NoRecord() : step.Status();
  } else {
    step = Forward ? relation.IndexNext(indexNo_, keyBuffer_.data()) : relation.IndexPrior(indexNo_, keyBuffer_.data());
  }
  if (step.IsNoKey() && relation.EnsureIndexOpen(indexNo_)) {
    // The current key may no longer be stored (another session changed or
    // deleted the record): go on from where it stood instead of ending.
    keyBuffer_ = savedKey_;
    TNvxIndexFile& index = *relation.GetIndex(indexNo_);
    // NextAfter() and PriorBefore() do not need the key to be stored. If the accessor stood on 20
    // and that key is gone, the keys 10 and 30 still give 30 forward and 10 backward.
    step = TNvxKeyResult::FromIndex(Forward ? index.NextAfter(keyBuffer_.data()) : index.PriorBefore(keyBuffer_.data()));
  }
  if (!step.IsFound()) return NoRecord();
  // Only a bound of the range in the step's direction is compared.
  if (Forward && BoundRecordNo(rangeEnd_) > 0 && KeyBefore(relation, rangeEnd_.data(), keyBuffer_.data()))
    return NoRecord();
  // With a start of 20, a step back that reaches 15 ends here, and the guard returns the key to
  // where it was.
  if (!Forward && BoundRecordNo(rangeStart_) > 0 && KeyBefore(relation, keyBuffer_.data(), rangeStart_.data()))
    return NoRecord();
  restore.Keep();
  ArriveAt(KeyRecordNo());
  return TNvxResult::Success();
}

// Tells whether KeyA sorts before KeyB in the current index. The value that the comparison leaves
// in distinct is not used.
bool TNvxAccessor::KeyBefore(TNvxRelation& Relation, const uint8_t* KeyA, const uint8_t* KeyB) {
  uint8_t distinct = 1;
  // The index's comparison plan, as OutsideRange compares; its description
  // alone where the index cannot be opened.
  TNvxIndexFile* index = walkLock_ != nullptr ? WalkIndex(Relation) : nullptr;
  if (index == nullptr && Relation.EnsureIndexOpen(indexNo_)) index = Relation.GetIndex(indexNo_);
  if (index != nullptr) return Relation.CompareKeysOf(*index, KeyA, KeyB, distinct);
  return Relation.CompareKeys(KeyA, KeyB, distinct, IndexDescription());
}

// Call this only with walkLock_ set, as it is dereferenced when the relation has to make the step.
TNvxKeyResult TNvxAccessor::StepHeld(TNvxRelation& Relation, bool Forward) {
  uint8_t* key = keyBuffer_.data();
  // The walk's lock covers the index file's read level: its tree steps
  // without the index file's lock callbacks or a slot look-up.
  if (TNvxIndexFile* index = WalkIndex(Relation)) {
    TNvxBTree& tree = index->Tree();
    // Running out of keys is a proper answer and is returned. Only kNvxBTreeFailed goes on to the
    // relation.
    if (const int16_t stepped = Forward ? tree.Next(key) : tree.Prior(key); stepped != kNvxBTreeFailed)
      return TNvxKeyResult::FromIndex(stepped);
  }
  // Nothing kept, or a step that failed (Key stays as it was): the relation
  // steps, and reports a failure.
  return Relation.IndexStepHeld(indexNo_, key, Forward, *walkLock_);
}

TNvxIndexFile* TNvxAccessor::WalkIndex(TNvxRelation& Relation) {
  TWalkIndex& kept = walkIndex_;
  // The kept index may be used only while the table's level is really held. Otherwise the callers
  // fall back to the relation.
  if (kept.Table == nullptr || !kept.Table->HoldsTableLevel()) return nullptr;
  const uint64_t generation = kept.Table->IndexSlotsGeneration();
  // The kept pointer holds for one index slot and one generation of the table's slots. If either
  // differs, the pointer may refer to another index or none, so it is fetched again.
  if (kept.Index == nullptr || kept.Slot != indexNo_ || kept.Generation != generation) {
    if (!Relation.EnsureIndexOpen(indexNo_)) return nullptr;
    kept.Index = Relation.GetIndex(indexNo_);
    kept.Slot = indexNo_;
    // Opening the index may have filled a slot: the count is read after it.
    kept.Generation = kept.Table->IndexSlotsGeneration();
  }
  // A kept index can have been closed since, and a closed one is not stepped on.
  return kept.Index->IsOpen() ? kept.Index : nullptr;
}

int32_t TNvxAccessor::MarkSlotOfCurrent() const {
  // position_ - 1 is tried as the slot before searching: ordinal 5 suggests slot 4. The guess
  // fails once an earlier slot is empty, so it counts only if that slot holds the current record.
  if (position_ > 0 && position_ - 1 < marks_->Top() && marks_->Items(position_ - 1) == recordNo_)
    return position_ - 1;
  return marks_->IndexOf(recordNo_);
}

TNvxResult TNvxAccessor::StepOnMarks(bool Forward) {
  const int32_t slot = MarkSlotOfCurrent();
  int32_t to = -1;
  // A current record that is not marked has no neighbour among the marks, so the step enters the
  // list at the end where a walk in that direction begins.
  if (slot < 0)
    to = Forward ? marks_->FirstIndex() : marks_->LastIndex();
  else
    to = Forward ? marks_->NextIndex(slot) : marks_->PriorIndex(slot);
  if (to < 0) return NoRecord();
  // After entering from outside the list the old ordinal says nothing, and Next() or Prior() must
  // not count on from it.
  if (slot < 0) position_ = -1;
  ArriveAt(marks_->Items(to));
  return TNvxResult::Success();
}

// Moves by record number and looks only at the table's bounds, not at the path's marks or range.
// GoToRecordOnPath() and SeekKey() add that check.
TNvxResult TNvxAccessor::GoToRecord(int32_t N) {
  EnsureKey();
  if (N < -1 || N > Relation().GetRecordCount()) return NoRecord();
  if (N == -1) {
    Reset();
    return TNvxResult::Success();
  }
  // Staying on the same record keeps its loaded buffer and its ordinal.
  if (N == recordNo_) return TNvxResult::Success();
  if (N == 0) {
    // Record 0 exists only while an insert is pending on this accessor.
    if (editRecordNo_ != 0) return NoRecord();
    recordNo_ = 0;
    position_ = -2;
    return TNvxResult::Success();
  }
  recordNo_ = N;
  position_ = -1;
  bufferLoaded_ = false;
  // The key has to follow the record, or the next step would start from the old place in the
  // index. A failure to build it does not undo the move.
  if (pathKind_ == kNvxIndexPath) (void)RebuildKey();
  return TNvxResult::Success();
}

inline bool TNvxAccessor::LiesOnPath() {
  // A physical or index path without a range holds every record (on an
  // index path, a record whose key is still to be built as well).
  if (pathKind_ != kNvxMarkedPath && !HasRange()) return true;
  switch (pathKind_) {
    case kNvxMarkedPath:
      return recordNo_ == 0 || marks_->IndexOf(recordNo_) >= 0;
    case kNvxIndexPath:
      EnsureKey();
      // The range is compared with the current record's key, so a key still to be built has to be
      // ready first.
      return !OutsideRange(keyBuffer_.data());
    default: {
      const int32_t end = BoundRecordNo(rangeEnd_);
      // A start bound of 0 lets every number through, and an end of 0 is left out. The new record
      // belongs to the path whatever its range.
      return recordNo_ == 0 || (recordNo_ >= BoundRecordNo(rangeStart_) && (end <= 0 || recordNo_ <= end));
    }
  }
}

TNvxResult TNvxAccessor::GoToRecordOnPath(int32_t N) {
  // The move comes first and the check after it, since on an index path the test needs the
  // target's key. If the target is off the path, the accessor returns here with its ordinal
  // unknown. An N of -1 is accepted by GoToRecord() but is no record, so it ends the same way.
  const int32_t previous = recordNo_;
  // GoToRecord held N to the record count.
  if (const TNvxResult moved = GoToRecord(N); moved.Failed()) return moved;
  if (recordNo_ >= 0 && LiesOnPath()) return TNvxResult::Success();
  (void)GoToRecord(previous);
  return NoRecord();
}

TNvxResult TNvxAccessor::MoveBy(int32_t Count) {
  // A move by 0 only asks whether there is a current record. If the table has shrunk below its
  // number, the accessor is reset first.
  if (Count == 0) {
    if (recordNo_ > Relation().GetRecordCount()) Reset();
    return recordNo_ < 0 ? NoRecord() : TNvxResult::Success();
  }
  for (int32_t i = 0; i < std::abs(Count); ++i) {
    // The first step that fails ends the move, without going back: MoveBy(5) with three records
    // left advances three and returns the failure.
    if (const TNvxResult step = Count > 0 ? Next() : Prior(); step.Failed()) return step;
  }
  return TNvxResult::Success();
}

TNvxNumberResult TNvxAccessor::GoToPosition(int32_t N) {
  switch (pathKind_) {
    case kNvxMarkedPath: {
      int32_t at = marks_->FirstIndex();
      // The marks are walked one by one, because empty slots make the N-th mark differ from slot N
      // - 1.
      for (int32_t i = 1; i < N && at >= 0; ++i) at = marks_->NextIndex(at);
      if (N < 1 || at < 0 || GoToRecord(marks_->Items(at)).Failed()) return TNvxNumberResult::Error(NvxErr::RecordNotFound);
      position_ = N;
      return TNvxNumberResult::Value(recordNo_);
    }
    case kNvxIndexPath:
      break;
    default: {
      const int32_t start = std::max(BoundRecordNo(rangeStart_), 1);
      // The ordinal is turned into a record number: with a start of 10, position 3 is record 12.
      const int32_t n = N + start - 1;
      const int32_t end = BoundRecordNo(rangeEnd_);
      if (N < 1 || (end > 0 && n > end) || GoToRecord(n).Failed()) return TNvxNumberResult::Error(NvxErr::RecordNotFound);
      return TNvxNumberResult::Value(n);
    }
  }
  TNvxRelation& relation = Relation();
  // Held over the counting and all the steps, so the ordinals cannot shift between them.
  const TNvxRelationLock lock(relation, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return TNvxNumberResult::From(lock.Result());
  const TNvxNumberResult counted = RecordCount();
  if (counted.Failed()) return counted;
  const int32_t count = counted.Value();
  TNvxResult start = TNvxResult::Success();
  int32_t steps = 0;
  if (N <= 1) {
    start = First();
  } else if (N >= count) {
    start = Last();
  } else {
    const int32_t current = recordNo_ > 0 ? GetPosition() : -1;
    // The nearest of three starting points is taken. With 100 records and the accessor at 45,
    // position 40 is 5 steps back from here, fewer than 39 from the first or 60 from the last.
    // Position 90 is taken from the last with 10 steps back, and 30 from the current record with
    // 15.
    if (current > 0 && std::abs(N - current) < std::min(N - 1, count - N)) {
      steps = N - current;
    } else if (count - N < N - 1) {
      start = Last();
      steps = N - count;
    } else {
      start = First();
      steps = N - 1;
    }
  }
  if (start.Failed()) return TNvxNumberResult::From(start);
  // The sign of steps gives the direction. When the start is itself the target, it is 0 and only
  // confirms the record.
  if (const TNvxResult moved = MoveBy(steps); moved.Failed()) return TNvxNumberResult::From(moved);
  position_ = N;
  return TNvxNumberResult::Value(recordNo_);
}

// ---------------------------------------------------------------------------
// Searching a key

TNvxNumberResult TNvxAccessor::SeekKey(uint8_t IndexSlot, std::span<const uint8_t> Key, bool& Exact) {
  EnsureKey();
  TNvxRelation& relation = Relation();
  const TNvxRelationLock lock(relation, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return TNvxNumberResult::From(lock.Result());
  if (!relation.EnsureIndexOpen(IndexSlot))
    return TNvxNumberResult::From(relation.Fail(NvxErr::IndexDamaged, relation.Name()));
  TNvxIndexFile& index = *relation.GetIndex(IndexSlot);
  const size_t length = static_cast<size_t>(index.KeyLength());
  // The search reads a full key, so a shorter one is refused before the copy.
  if (Key.size() < length)
    return TNvxNumberResult::From(relation.Fail(NvxErr::ValueOutsideAdmittedRange, relation.Name()));
  const int32_t savedRecordNo = recordNo_;
  const int32_t savedPosition = position_;
  const std::span<const uint8_t> desc = index.Description();
  // The search runs in the index's key buffer 1, apart from the accessor's own key, which
  // GoToRecord() changes on the way. ComputePosition() uses the same buffer, so the ordinal must
  // not be asked for inside the loop.
  uint8_t* reached = index.GetKeyBuffer(1);
  std::memcpy(reached, Key.data(), length);
  int32_t result = 0;
  if (index.FindNearest(reached) == 0) {
    for (;;) {
      if (Exact && !relation.KeyFound(Key.data(), reached, desc)) break;
      // IndexSlot need not be the path's index, and the path may have marks or a range, so a
      // record found can be off the path. The search then goes on with the next key.
      if (GoToRecord(NvxKeyRecordNo(reached)).Ok() && IsOnPath()) {
        result = recordNo_;
        if (!Exact) Exact = relation.KeyFound(Key.data(), reached, desc);
        break;
      }
      if (index.Next(reached) != 0) break;
    }
  }
  if (result <= 0) {
    (void)GoToRecord(savedRecordNo);
    // GoToRecord() forgets the ordinal when it moves, so the saved one is put back after it.
    position_ = savedPosition;
  }
  return TNvxNumberResult::Value(result);
}

// ---------------------------------------------------------------------------
// Position and counting

int32_t TNvxAccessor::GetPosition() {
  if (recordNo_ < 1) return recordNo_ == 0 ? -2 : position_;
  // Only -1 starts a computation. The result is kept, also a -2 for "no ordinal", until a move
  // changes it.
  if (position_ == -1) position_ = ComputePosition();
  return position_;
}

int32_t TNvxAccessor::ComputePosition() {
  switch (pathKind_) {
    case kNvxMarkedPath: {
      const int32_t rank = marks_->RankOf(recordNo_);
      // Ranks among the marks start at 0 and ordinals at 1.
      return rank < 0 ? -2 : rank + 1;
    }
    case kNvxIndexPath:
      EnsureKey();
      break;
    default:
      // Record 12 in a range that starts at 10 has ordinal 3; without a start it has 12.
      return recordNo_ - std::max(BoundRecordNo(rangeStart_), 1) + 1;
  }
  TNvxRelation& relation = Relation();
  const TNvxRelationLock lock(relation, TNvxRelationLock::TKind::Read);
  if (!lock.Held() || !relation.EnsureIndexOpen(indexNo_)) return -2;
  TNvxIndexFile& index = *relation.GetIndex(indexNo_);
  int32_t rank = index.Tree().KeyRank(keyBuffer_.data());
  if (rank > 0 && BoundRecordNo(rangeStart_) != 0) {
    // The ordinal within the range: counted from the range's first key.
    uint8_t* first = index.GetKeyBuffer(1);
    std::memcpy(first, rangeStart_.data(), rangeStart_.size());
    // The bound itself need not be a stored key, so the first key at or after it is looked up and
    // ranked.
    if (index.FindNearest(first) != 0) return -2;
    const int32_t firstRank = index.Tree().KeyRank(first);
    // If the current key has rank 57 and the range's first key rank 50, the ordinal is 8.
    rank = firstRank > 0 ? rank - firstRank + 1 : 0;
  }
  return rank > 0 ? rank : -2;
}

TNvxNumberResult TNvxAccessor::RecordCount() {
  TNvxRelation& relation = Relation();
  switch (pathKind_) {
    case kNvxMarkedPath:
      return TNvxNumberResult::Value(marks_->LiveCount());
    case kNvxIndexPath:
      // The number of keys between two bounds is not stored, so a ranged index path is walked from
      // end to end. The time grows with the range.
      if (HasRange()) return CountByStepping();
      return TNvxNumberResult::Value(relation.GetRecordCount());
    default: {
      const int32_t count = relation.GetRecordCount();
      const int32_t end = BoundRecordNo(rangeEnd_);
      const int32_t last = end > 0 ? std::min(end, count) : count;
      // With 50 records and a range of 10 to 20 this gives 11. A start of 30 with an end of 20
      // would give -9, which becomes 0.
      return TNvxNumberResult::Value(std::max(last - std::max(BoundRecordNo(rangeStart_), 1) + 1, 0));
    }
  }
}

TNvxNumberResult TNvxAccessor::CountByStepping() {
  TNvxRelation& relation = Relation();
  const TNvxRelationLock lock(relation, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return TNvxNumberResult::From(lock.Result());
  // The position comes back, also when an exception passes; meanwhile no
  // step goes onto a pending new record.
  struct TStateScope {
    TNvxAccessor& Accessor;
    int32_t EditRecordNo;
    // editRecordNo_ is set to -1 before the walk, since Next() moves onto the new record at the
    // end only when it is 0. PushState() keeps the record the accessor stood on.
    explicit TStateScope(TNvxAccessor& A) : Accessor(A), EditRecordNo(std::exchange(A.editRecordNo_, -1)) {
      Accessor.PushState();
    }
    ~TStateScope() {
      Accessor.PopState();
      Accessor.editRecordNo_ = EditRecordNo;
    }
  } scope(*this);
  int32_t count = 0;
  // First() and Next() take the range into account, so each successful step is one record of the
  // path.
  for (TNvxResult step = First(); step.Ok(); step = Next()) ++count;
  return TNvxNumberResult::Value(count);
}

bool TNvxAccessor::IsOnPath() {
  // The tests run from left to right: without a current record, or with one beyond the table's
  // end, the path is not asked at all.
  return recordNo_ >= 0 && recordNo_ <= Relation().GetRecordCount() && LiesOnPath();
}

// ---------------------------------------------------------------------------
// Choosing the path

TNvxResult TNvxAccessor::SetAccessPath(uint8_t Kind, uint8_t Index) {
  if (Index == kNvxMarkedIndexSlot || Kind == kNvxMarkedPath) {
    pathKind_ = kNvxMarkedPath;
    indexNo_ = kNvxNoIndexSlot;
    ResizeKeyBuffers();
    const int32_t rank = marks_->RankOf(recordNo_);
    // For a marked record this is its ordinal. For another, rank is -1 and the next line goes to
    // the first mark, or to no record if there is none.
    position_ = rank + 1;
    if (rank < 0 && First().Failed()) Reset();
    return TNvxResult::Success();
  }
  if (Index == kNvxNoIndexSlot || Kind == kNvxPhysicalPath) {
    pathKind_ = kNvxPhysicalPath;
    indexNo_ = kNvxNoIndexSlot;
    ResizeKeyBuffers();
    // The range has just been dropped, so ordinal and record number are the same here.
    position_ = recordNo_;
    return TNvxResult::Success();
  }
  TNvxRelation& relation = Relation();
  // Checked before anything is changed, so a failure leaves the former path in force with its
  // range.
  if (!relation.EnsureIndexOpen(Index)) return relation.Fail(NvxErr::IndexDamaged, relation.Name());
  pathKind_ = kNvxIndexPath;
  indexNo_ = Index;
  ResizeKeyBuffers();
  position_ = -1;
  // The current record's key in the new index lets Next() and Prior() go on from this record in
  // the new order.
  if (recordNo_ >= 0) (void)relation.BuildKey(RecordBuffer(), IndexDescription(), keyBuffer_.data(), recordNo_);
  return TNvxResult::Success();
}

// Tries the candidate indexes in turn, lets the solver derive a key range from the condition on
// each, and stays on the one with the highest state flag. If none gives a range, the former path
// is set again.
void TNvxAccessor::ChooseIndexForCondition(std::string& Code) {
  // A marked path or a range already set is left alone, since trying an index would replace it.
  if (pathKind_ == kNvxMarkedPath || HasRange()) return;
  TNvxLocalSession& session = Session();
  TNvxSolver* solver = session.Solver();
  if (solver == nullptr) return;
  TNvxRelation& relation = Relation();
  const uint8_t savedKind = pathKind_;
  const uint8_t savedIndex = indexNo_;
  int16_t firstSlot = indexNo_;
  int16_t lastSlot = indexNo_;
  // On the physical path or on index 0 all slots are tried. On any other index only that one is,
  // so the order of the records does not change.
  if (pathKind_ == kNvxPhysicalPath || indexNo_ == 0) {
    firstSlot = relation.FirstIndexSlot();
    lastSlot = relation.LastIndexSlot();
  }
  // The evaluator narrows the range of its context's primary accessor: that
  // must be this one, else another accessor's range would change. A context
  // that holds another accessor for the slot is replaced by one of this
  // accessor for the time of the choice.
  TNvxDbContext* current = solver->CurrentContext();
  TNvxDbContext* context = current != nullptr ? current : &session.DefaultContext();
  std::optional<TNvxDbContext> own;
  if (context->AccessorBySlot(slot_) != this) {
    own.emplace(session, 0);
    own->AddBorrowedAccessor(*this);
    context = &*own;
  }
  const TNvxRltnIdx savedPrimary = context->PrimarySlot();
  context->SetPrimarySlot(slot_);
  // Restores the solver and the context on every way out. The swap happens while the guard is
  // being built, so Previous is the context to go back to. The guard is declared after own and
  // destroyed before it, so the solver does not keep a pointer to a context that is gone.
  struct TRangeMode {
    TNvxSolver& Solver;
    TNvxDbContext& Context;
    TNvxRltnIdx Primary;
    TNvxDbContext* Previous;
    ~TRangeMode() {
      Solver.SetRangeFlag(false);
      Context.SetPrimarySlot(Primary);
      (void)Solver.SwapContext(Previous);
    }
  } mode{*solver, *context, savedPrimary, solver->SwapContext(context)};
  solver->SetRangeFlag(true);
  // Choosing the path clears the range, and evaluating the condition in range mode may set a new
  // one. That range is the result wanted here, so the outcome of the condition is ignored.
  const auto deriveRange = [&](uint8_t Slot) {
    if (SetAccessPath(kNvxIndexPath, Slot).Failed()) return false;
    // Reset for each slot, so that the flag read afterwards belongs to this index and not to the
    // one before.
    solver->ResetStateFlag();
    (void)solver->TestCondition(0, Code, 0);
    return HasRange();
  };
  int16_t winner = -1;
  uint8_t best = 0;
  for (int16_t slot = std::max<int16_t>(firstSlot, 0); slot <= lastSlot && slot < kNvxNoIndexSlot; ++slot) {
    if (!relation.EnsureIndexOpen(static_cast<uint8_t>(slot))) continue;
    // The comparison is strict, so of two indexes with equal flags the lower slot wins, and a
    // range with flag 0 is not chosen.
    if (deriveRange(static_cast<uint8_t>(slot)) && solver->GetStateFlag() > best) {
      best = solver->GetStateFlag();
      winner = slot;
    }
  }
  // The loop leaves the accessor on the last index tried, so the winner's range has to be derived
  // once more.
  if (winner >= 0)
    (void)deriveRange(static_cast<uint8_t>(winner));
  else
    (void)SetAccessPath(savedKind, savedIndex);
}

// ---------------------------------------------------------------------------
// The current record deleted by someone

void TNvxAccessor::RepositionAfterDelete(int32_t A) {
  TNvxRelation& relation = Relation();
  const int32_t count = relation.GetRecordCount();
  // Ordinals behind the deleted record have shifted, and the buffer may hold the deleted record,
  // so neither is kept.
  position_ = -1;
  bufferLoaded_ = false;
  if (count == 0) {
    Reset();
    return;
  }
  switch (pathKind_) {
    case kNvxMarkedPath: {
      const int32_t slot = marks_->IndexOf(A);
      // The mark after the deleted record is taken, or the one before it if it was the last. If A
      // is not marked or no other mark is left, the accessor has no current record.
      int32_t to = slot >= 0 ? marks_->NextIndex(slot) : -1;
      if (to < 0 && slot >= 0) to = marks_->PriorIndex(slot);
      if (to < 0)
        Reset();
      else
        recordNo_ = marks_->Items(to);
      return;
    }
    case kNvxIndexPath: {
      if (!relation.EnsureIndexOpen(indexNo_)) {
        Reset();
        return;
      }
      TNvxIndexFile& index = *relation.GetIndex(indexNo_);
      uint8_t* key = index.GetKeyBuffer(0);
      std::memcpy(key, keyBuffer_.data(), keyBuffer_.size());
      // The record number is taken out of the copy, so that the search goes by the key's value and
      // does not ask for the deleted record's own entry.
      NvxSetKeyRecordNo(key, 0);
      const int16_t found = index.FindNearest(key);
      uint8_t distinct = 1;
      // If no key follows, or the one found lies past the range's end, the deleted record was the
      // last on the path and the new last one takes its place.
      if (found != 0 ||
          (BoundRecordNo(rangeEnd_) > 0 && relation.CompareKeys(rangeEnd_.data(), key, distinct, index.Description()))) {
        if (Last().Failed()) Reset();
        return;
      }
      // Key and record number are taken over together, so that the next step starts from the
      // record now current.
      std::memcpy(keyBuffer_.data(), key, keyBuffer_.size());
      recordNo_ = KeyRecordNo();
      return;
    }
    // The next record number is taken, but not one beyond the count: with 10 records, 7 becomes 8
    // and 10 stays 10.
    default:
      // A result set closes the gap itself.
      if (!relation.IsQueryResult()) recordNo_ = std::min(recordNo_ + 1, count);
  }
}
