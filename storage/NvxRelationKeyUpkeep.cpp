// Keeping the indexes in step with a record that is appended, rewritten,
// moved or deleted, and the duplicate check of unique indexes. The caller
// holds the relation's write lock; an index that no longer matches the
// records is reported, never passed over in silence.

#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationKeyRules.h"

namespace {

// FailedSlots is optional, so a null pointer means the caller wants only the result. UpdateKeys
// can add the same slot twice, once for the delete and once for the insert.
void NoteFailed(std::vector<uint8_t>* FailedSlots, uint8_t Slot) {
  if (FailedSlots != nullptr) FailedSlots->push_back(Slot);
}

// Called only for a Step other than 0. A negative Step carries its own error code and is passed
// on; a positive one has no code, so Error stands in. With Step 1 the caller sees
// CannotInsertIntoIndex, for example.
TNvxResult IndexStepFailure(int16_t Step, int16_t Error) {
  return Step < 0 ? TNvxResult::FromRaw(Step) : TNvxResult::Error(Error);
}

} // namespace

// The key lies in one of the index's own buffers and lasts until the next build into the same
// Buffer. Code that needs two keys of one index at once must use different numbers, as UpdateKeys
// and MoveKeys do with 0 and 1. The index must exist, because GetIndex is dereferenced without a
// test.
TNvxResult TNvxRelation::BuildIndexKey(uint8_t Slot, const uint8_t* Record, int32_t RecordNo, int32_t Buffer,
                                       uint8_t*& Key) {
  TNvxIndexFile& index = *GetIndex(Slot);
  Key = index.GetKeyBuffer(Buffer);
  return BuildIndexKey(index, Record, Key, RecordNo);
}

// Stops at the first index that fails and undoes the earlier ones, so a failed append leaves no
// keys behind unless the undo itself fails. A slot whose key could not be built is not noted,
// since its index was never touched.
TNvxResult TNvxRelation::InsertKeys(const uint8_t* Record, int32_t RecordNo, std::vector<uint8_t>* FailedSlots) {
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot) {
    const auto s = static_cast<uint8_t>(slot);
    if (!EnsureIndexOpen(s)) continue;
    uint8_t* key = nullptr;
    TNvxResult result = BuildIndexKey(s, Record, RecordNo, 0, key);
    if (result.Ok()) {
      const int16_t inserted = GetIndex(s)->InsertKey(key);
      if (inserted == 0) continue;
      SetError(NvxErr::CannotInsertIntoIndex, NvxWideToAnsi(GetIndex(s)->Name()));
      NoteFailed(FailedSlots, s);
      result = IndexStepFailure(inserted, NvxErr::CannotInsertIntoIndex);
    }
    // The keys that went in before are taken out again.
    for (int16_t done = FirstIndexSlot(); done < slot; ++done) {
      const auto d = static_cast<uint8_t>(done);
      // The key is built again for each index, because key still points into the buffer of another
      // one. If slot 3 failed, the slots before it are cleared here, and one that cannot be
      // cleared is noted as still holding the key.
      if (!EnsureIndexOpen(d, false) || BuildIndexKey(d, Record, RecordNo, 0, key).Failed() ||
          GetIndex(d)->DeleteKey(key) != 0)
        NoteFailed(FailedSlots, d);
    }
    // The caller gets the failure that stopped the insertion; trouble during the undo shows only
    // in FailedSlots.
    return result;
  }
  return TNvxResult::Success();
}

// Stops at the first failure and does not put back keys already deleted, so the slots before the
// failing one have lost the record's key while later slots still have it.
TNvxResult TNvxRelation::DeleteKeys(const uint8_t* Record, int32_t RecordNo, std::vector<uint8_t>* FailedSlots) {
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot) {
    const auto s = static_cast<uint8_t>(slot);
    if (!EnsureIndexOpen(s)) continue;
    uint8_t* key = nullptr;
    if (const TNvxResult built = BuildIndexKey(s, Record, RecordNo, 0, key); built.Failed()) return built;
    if (const int16_t deleted = GetIndex(s)->DeleteKey(key); deleted != 0) {
      SetError(NvxErr::CannotDeleteFromIndex, NvxWideToAnsi(GetIndex(s)->Name()));
      NoteFailed(FailedSlots, s);
      return IndexStepFailure(deleted, NvxErr::CannotDeleteFromIndex);
    }
  }
  return TNvxResult::Success();
}

// Unlike InsertKeys, this carries on after a failure, so one bad index does not keep the others
// from following the rewritten record.
TNvxResult TNvxRelation::UpdateKeys(const uint8_t* NewRecord, const uint8_t* OldRecord, int32_t RecordNo,
                                    std::vector<uint8_t>* FailedSlots) {
  TNvxResult insertion = TNvxResult::Success();
  TNvxResult deletion = TNvxResult::Success();
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot) {
    const auto s = static_cast<uint8_t>(slot);
    if (!EnsureIndexOpen(s)) continue;
    TNvxIndexFile& index = *GetIndex(s);
    uint8_t* newKey = nullptr;
    uint8_t* oldKey = nullptr;
    if (const TNvxResult built = BuildIndexKey(s, NewRecord, RecordNo, 0, newKey); built.Failed()) {
      if (insertion.Ok()) insertion = built;
      continue;
    }
    if (const TNvxResult built = BuildIndexKey(s, OldRecord, RecordNo, 1, oldKey); built.Failed()) {
      if (deletion.Ok()) deletion = built;
      continue;
    }
    // Both keys carry the same RecordNo, so equal parts mean the entry stays valid and the index
    // needs no write.
    if (CompareKeyPartsOf(index, newKey, oldKey) == 0) continue;
    const std::string name = NvxWideToAnsi(index.Name());
    if (const int16_t deleted = index.DeleteKey(oldKey); deleted != 0) {
      SetError(NvxErr::CannotDeleteFromIndex, name);
      NoteFailed(FailedSlots, s);
      if (deletion.Ok()) deletion = IndexStepFailure(deleted, NvxErr::CannotDeleteFromIndex);
    }
    // The insert is tried even when the delete failed, so that the record can still be found under
    // its new key.
    if (const int16_t inserted = index.InsertKey(newKey); inserted != 0) {
      SetError(NvxErr::CannotInsertIntoIndex, name);
      NoteFailed(FailedSlots, s);
      if (insertion.Ok()) insertion = IndexStepFailure(inserted, NvxErr::CannotInsertIntoIndex);
    }
  }
  // A failed insertion outranks a failed deletion, whichever index came first.
  return insertion.Failed() ? insertion : deletion;
}

// The record's contents stay the same and only its number changes, so there is no comparison of
// parts as in UpdateKeys: every open index must exchange its entry.
TNvxResult TNvxRelation::MoveKeys(const uint8_t* Record, int32_t From, int32_t To, std::vector<uint8_t>* FailedSlots) {
  TNvxResult result = TNvxResult::Success();
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot) {
    const auto s = static_cast<uint8_t>(slot);
    if (!EnsureIndexOpen(s)) continue;
    TNvxIndexFile& index = *GetIndex(s);
    uint8_t* oldKey = nullptr;
    uint8_t* newKey = nullptr;
    TNvxResult moved = BuildIndexKey(s, Record, From, 0, oldKey);
    // Both keys are ready before the index is touched, so a failed build leaves the old entry in
    // place.
    if (moved.Ok()) moved = BuildIndexKey(s, Record, To, 1, newKey);
    if (moved.Ok()) {
      if (const int16_t deleted = index.DeleteKey(oldKey); deleted != 0) {
        SetError(NvxErr::CannotDeleteFromIndex, NvxWideToAnsi(index.Name()));
        moved = IndexStepFailure(deleted, NvxErr::CannotDeleteFromIndex);
      } else if (const int16_t inserted = index.InsertKey(newKey); inserted != 0) {
        SetError(NvxErr::CannotInsertIntoIndex, NvxWideToAnsi(index.Name()));
        moved = IndexStepFailure(inserted, NvxErr::CannotInsertIntoIndex);
      }
    }
    // Build failures are noted here too, because the index then still refers to the old record
    // number.
    if (moved.Failed()) {
      NoteFailed(FailedSlots, s);
      if (result.Ok()) result = moved;
    }
  }
  return result;
}

// Only looks for conflicts and changes no index. The first conflict ends the search, and its error
// text describes the index concerned.
TNvxResult TNvxRelation::CheckUniqueKeys(const uint8_t* Record, int32_t RecordNo) {
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot) {
    const auto s = static_cast<uint8_t>(slot);
    const TNvxIndexFile* index = GetIndex(s);
    if (index == nullptr) continue;
    // A missing index is skipped, but one that exists and cannot be opened fails the check, since
    // a duplicate in it could not be ruled out.
    if (!EnsureIndexOpen(s)) return Fail(NvxErr::IndexDamaged, NvxWideToAnsi(index->Name()));
    if (!index->IsUnique()) continue;
    const TNvxNumberResult other = FindKeyConflict(Record, s, RecordNo);
    if (other.Failed()) return other.Status();
    // A value of 0 means that no other record has this key.
    if (other.Value() == 0) continue;
    std::string text;
    GetIndexDescText(s, true, text, 1, false);
    return Fail(NvxErr::RecordsMustBeUnique, text);
  }
  return TNvxResult::Success();
}
