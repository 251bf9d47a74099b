// The engine table's records: reading, appending, changing and deleting them
// with their checks, keys, memo and blob values and full-text words, the
// auto-number counter and calculated columns.
//
// A record change either stands whole or not at all: memo and blob values are
// written as new chains and the old ones freed only once the record is
// written; keys that went in are taken out again when a later step fails.

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "access/table/NvxTable.h"
#include "access/table/NvxTableScope.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxRelationKeyRules.h"
#include "storage/NvxRelationList.h"
#include "storage/NvxServices.h"
#include "storage/NvxVariables.h"

namespace nvx::engine {

namespace {

using TRecordCopy = std::vector<uint8_t>;

// The English name of a value kind, for type-mismatch texts.
std::string_view ValueKindName(uint16_t Kind) {
  switch (Kind) {
    case kNvxVarInteger:
      return "Integer";
    case kNvxVarReal:
      return "Real";
    case kNvxVarString:
      return "String";
    case kNvxVarTime:
      return "Time";
    case kNvxVarDate:
      return "Date";
    case kNvxVarTimeStamp:
      return "TimeStamp";
    case kNvxVarBytes:
      return "Bytes";
    case kNvxVarNull:
      return "NULL";
    default:
      return "Object";
  }
}

// The stored bytes of a long value: the text, or a wide memo's UTF-16 units.
std::string_view LongValueBytes(const TNvxBlobData& Value, int16_t ColumnType) {
  if (ColumnType == ctWideMemo && (!Value.WideText.empty() || Value.Text.empty()))
    return {reinterpret_cast<const char*>(Value.WideText.data()), Value.WideText.size() * sizeof(char16_t)};
  return Value.Text;
}

} // namespace

// Long values written for a record change: each new chain, and the chain it
// replaces, which is freed only when the change stands.
struct TNvxTable::TStagedValues {
  struct TValue {
    int16_t Column;
    int32_t OldFirst;
    int32_t NewFirst;
  };
  std::vector<TValue> Values;
};

// ---------------------------------------------------------------------------
// Reading

TNvxResult TNvxTable::ReadRecord(int32_t RecordNo, uint8_t* Record) {
  if (RecordNo == 0 || Services().ReadEnabled == 0) {
    std::memset(Record, 0, static_cast<size_t>(GetRecordSize()));
    return TNvxResult::Success();
  }
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return lock.Result();
  return ReadLockedRecord(RecordNo, Record);
}

TNvxResult TNvxTable::ReadRecordHeld(int32_t RecordNo, uint8_t* Record, const TNvxRelationLock& Held) {
  // The walk's own lock stands for the one a single read would take (a
  // nested level would only count up and down in the table's section), while
  // the table still counts it.
  if (!Held.HoldsReadOn(*this) || !HoldsTableLevel() || RecordNo == 0 || Services().ReadEnabled == 0)
    return ReadRecord(RecordNo, Record);
  return ReadLockedRecord(RecordNo, Record);
}

int32_t TNvxTable::ReadRecordRunHeld(int32_t First, int32_t Count, uint8_t* Records, const TNvxRelationLock& Held) {
  // Physical order is record number order here; reads switched off give zeros, one by one.
  if (!Held.HoldsReadOn(*this) || !HoldsTableLevel() || Services().ReadEnabled == 0 || !dataFile_ || First < 1)
    return 0;
  const int32_t count = std::min(Count, GetRecordCount() - First + 1);
  if (count < 1 || dataFile_->ReadRecords(First, count, Records) < 0) return 0;
  return count;
}

TNvxResult TNvxTable::ReadLockedRecord(int32_t RecordNo, uint8_t* Record) {
  if (RecordNo < 1 || RecordNo > GetRecordCount()) return TNvxResult::Error(NvxErr::RecordNotFound);
  return TNvxResult::FromRaw(dataFile_->ReadRecord(RecordNo, Record));
}

TNvxResult TNvxTable::InitNewRecord(uint8_t* Record) {
  constexpr int32_t kFirstDay = 545; // packed date of 1 January of year 1
  for (int16_t column = 1; column <= ColumnCount(); ++column) {
    const TNvxColumnDef& def = *GetColumnDef(column);
    // A buffer reused from another record would hand that record's chains on:
    // two records would share a memo or blob, and deleting one frees the other's.
    if (IsLongValueType(def.ColumnType)) SetBlockRef(Record, column, 0);
    if (def.IsNullable()) continue;
    if (def.ColumnType == ctDate) SetIntegerField(Record, column, false, kFirstDay);
    else if (def.ColumnType == ctTimeStamp) SetTimeStampField(Record, column, false, TNvxTimeStampRec{kFirstDay, 0});
  }
  return HasRecordIdColumn() ? AssignRecordId(Record) : TNvxResult::Success();
}

// ---------------------------------------------------------------------------
// Auto-numbers

TNvxResult TNvxTable::AssignRecordId(uint8_t* Record) {
  if (!HasRecordIdColumn()) return TNvxResult::Error(NvxErr::NoAutoNumberColumn);
  if ((OpenFlags() & kNvxOpenInsert) == 0) return Fail(NvxErr::NoWriteRightForTable, FileName);
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Write);
  if (!lock.Held()) return lock.Result();
  // The journal starts before the counter moves: a rollback gives the number back.
  if (const TNvxResult journal = PrepareJournal(); journal.Failed()) return journal;
  dirty_ = true;
  return TNvxResult::FromRaw(dataFile_->AssignRecordId(Record));
}

TNvxResult TNvxTable::NoteRecordId(const uint8_t* Record) {
  if (!HasRecordIdColumn()) return TNvxResult::Error(NvxErr::NoAutoNumberColumn);
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Write);
  if (!lock.Held()) return lock.Result();
  dirty_ = true;
  return TNvxResult::FromRaw(dataFile_->NoteRecordId(Record));
}

void TNvxTable::ReleaseRecordId(int32_t Id) {
  if (!HasRecordIdColumn()) return;
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Write);
  if (!lock.Held()) return;
  dirty_ = true;
  (void)dataFile_->ReleaseRecordId(Id);
}

TNvxResult TNvxTable::SetLastRecordId(int32_t Counter) {
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Write);
  if (!lock.Held()) return lock.Result();
  dirty_ = true;
  return TNvxResult::FromRaw(dataFile_->SetLastId(Counter));
}

TNvxResult TNvxTable::ResetRecordIdCounter() {
  if (recordIdIndexSlot_ == kNvxNoIndexSlot) return TNvxResult::Success();
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Write);
  if (!lock.Held()) return lock.Result();
  TNvxIndexFile* index = GetIndex(recordIdIndexSlot_);
  if (index == nullptr || !EnsureIndexOpen(recordIdIndexSlot_)) return TNvxResult::Error(NvxErr::IndexDamaged);
  std::vector<uint8_t> key(static_cast<size_t>(index->KeyLength()));
  const TNvxKeyResult last = IndexLast(recordIdIndexSlot_, key.data());
  if (last.Failed()) return last.Status();
  const int32_t highest = last.IsFound() ? ThvMemory::ReadInteger(key.data(), 4) : 0;
  dirty_ = true;
  return TNvxResult::FromRaw(dataFile_->SetLastId(highest + 1));
}

TNvxResult TNvxTable::GetIdDisplayText(int32_t Id, std::u16string& Text) {
  Text.clear();
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return lock.Result();
  const TNvxNumberResult recordNo = RecordNoOfId(Id);
  if (recordNo.Failed()) return recordNo.Status();
  // No record has the number: the display index cannot give its text.
  if (recordNo.Value() == 0) return TNvxResult::Error(NvxErr::BadIndexDefinition);
  if (const TNvxResult read = ReadRecord(recordNo.Value(), RecordBuffer()); read.Failed()) return read;
  GetIndexKeyText(RecordBuffer(), IdDisplayIndexSlot(), Text);
  return TNvxResult::Success();
}

// ---------------------------------------------------------------------------
// Keys

TNvxResult TNvxTable::KeyUpkeepFailed(uint8_t Slot, int16_t Code) {
  const TNvxIndexFile* index = GetIndex(Slot);
  return Fail(Code, index != nullptr ? NvxWideToAnsi(index->Name()) : Name());
}

TNvxResult TNvxTable::CheckUniqueKeys(const uint8_t* Record, int32_t RecordNo, const uint8_t* OldRecord) {
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot) {
    const auto s = static_cast<uint8_t>(slot);
    TNvxIndexFile* index = GetIndex(s);
    if (index == nullptr) continue;
    if (!index->IsOpen() && !EnsureIndexOpen(s)) return KeyUpkeepFailed(s, NvxErr::IndexDamaged);
    if (!index->IsUnique()) continue;
    if (OldRecord != nullptr && KeyStaysTheSame(s, Record, OldRecord, RecordNo)) continue;
    const TNvxNumberResult conflict =
        RecordNo > GetRecordCount() ? AppendedKeyConflict(Record, s, RecordNo) : FindKeyConflict(Record, s, RecordNo);
    if (conflict.Failed()) return conflict.Status();
    if (conflict.Value() == 0) continue;
    std::string text;
    GetIndexDescText(s, true, text, 1, false);
    return Fail(NvxErr::RecordsMustBeUnique, text);
  }
  return TNvxResult::Success();
}

bool TNvxTable::KeyStaysTheSame(uint8_t Slot, const uint8_t* Record, const uint8_t* OldRecord, int32_t RecordNo) {
  TNvxIndexFile& index = *GetIndex(Slot);
  // A variable's value, an expression or a linked record's number may have
  // changed since the stored key was built: only columns are taken as read.
  bool columnsAlone = true;
  NvxForEachKeyPart(index.Description(), [&](int32_t, const TNvxKeyPart& Part, int32_t) {
    columnsAlone = Part.Kind == TNvxKeyPart::TKind::Column && Part.Type != kNvxLinkedRecordType;
    return columnsAlone;
  });
  if (!columnsAlone) return false;
  uint8_t* key = index.GetKeyBuffer(0);
  uint8_t* oldKey = index.GetKeyBuffer(1);
  return BuildIndexKey(index, Record, key, RecordNo).Ok() &&
         BuildIndexKey(index, OldRecord, oldKey, RecordNo).Ok() &&
         std::memcmp(key, oldKey, static_cast<size_t>(index.KeyLength())) == 0;
}

TNvxNumberResult TNvxTable::AppendedKeyConflict(const uint8_t* Record, uint8_t Slot, int32_t RecordNo) {
  // Keys of equal parts order by record number, and a new record's number is
  // above every other's: only the key just before its own can be its equal.
  // The look-up notes where the key goes, so that inserting it (the same key
  // bytes, built again) does not search the tree a second time.
  TNvxIndexFile& index = *GetIndex(Slot);
  uint8_t* own = index.GetKeyBuffer(0);
  uint8_t* before = index.GetKeyBuffer(1);
  if (const TNvxResult built = BuildIndexKey(index, Record, own, RecordNo); built.Failed())
    return TNvxNumberResult::From(built);
  const int16_t step = index.FindInsertPlace(own, before);
  if (step < 0) return TNvxNumberResult::FromRaw(step);
  uint8_t distinct = 1;
  if (step == 0) (void)CompareKeysOf(index, before, own, distinct);
  return TNvxNumberResult::Value(distinct == 0 ? std::max(NvxKeyRecordNo(before), 0) : 0);
}

TNvxResult TNvxTable::ChangeKey(uint8_t Slot, const uint8_t* Record, int32_t RecordNo, bool Insert) {
  TNvxIndexFile* opened = GetIndex(Slot);
  if (opened == nullptr || (!opened->IsOpen() && !EnsureIndexOpen(Slot)))
    return KeyUpkeepFailed(Slot, NvxErr::IndexDamaged);
  TNvxIndexFile& index = *opened;
  uint8_t* key = index.GetKeyBuffer(0);
  if (const TNvxResult built = BuildIndexKey(index, Record, key, RecordNo); built.Failed()) return built;
  if (Insert)
    return index.InsertKey(key) == 0 ? TNvxResult::Success() : KeyUpkeepFailed(Slot, NvxErr::CannotInsertIntoIndex);
  return index.DeleteKey(key) == 0 ? TNvxResult::Success() : KeyUpkeepFailed(Slot, NvxErr::CannotDeleteFromIndex);
}

TNvxResult TNvxTable::ChangeKeys(const uint8_t* Record, int32_t RecordNo, int16_t EndSlot, bool Insert) {
  for (int16_t slot = FirstIndexSlot(); slot < EndSlot && slot <= LastIndexSlot(); ++slot) {
    const auto s = static_cast<uint8_t>(slot);
    if (GetIndex(s) == nullptr) continue;
    if (const TNvxResult changed = ChangeKey(s, Record, RecordNo, Insert); changed.Failed()) {
      // The slots before go back as they were; the failed one kept its state.
      if (Insert) (void)DeleteKeys(Record, RecordNo, slot);
      else (void)ChangeKeys(Record, RecordNo, slot, true);
      return changed;
    }
  }
  return TNvxResult::Success();
}

TNvxResult TNvxTable::InsertKeys(const uint8_t* Record, int32_t RecordNo) {
  return ChangeKeys(Record, RecordNo, static_cast<int16_t>(LastIndexSlot() + 1), true);
}

TNvxResult TNvxTable::RemoveKeys(const uint8_t* Record, int32_t RecordNo) {
  return ChangeKeys(Record, RecordNo, static_cast<int16_t>(LastIndexSlot() + 1), false);
}

TNvxResult TNvxTable::DeleteKeys(const uint8_t* Record, int32_t RecordNo, int16_t EndSlot) {
  TNvxResult result = TNvxResult::Success();
  for (int16_t slot = FirstIndexSlot(); slot < EndSlot && slot <= LastIndexSlot(); ++slot) {
    const auto s = static_cast<uint8_t>(slot);
    if (!EnsureIndexOpen(s)) continue;
    if (const TNvxResult deleted = ChangeKey(s, Record, RecordNo, false); deleted.Failed() && result.Ok())
      result = deleted;
  }
  return result;
}

TNvxResult TNvxTable::UpdateKeys(const uint8_t* NewRecord, const uint8_t* OldRecord, int32_t RecordNo) {
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot) {
    const auto s = static_cast<uint8_t>(slot);
    if (GetIndex(s) == nullptr) continue;
    if (!EnsureIndexOpen(s)) return KeyUpkeepFailed(s, NvxErr::IndexDamaged);
    TNvxIndexFile& index = *GetIndex(s);
    uint8_t* newKey = index.GetKeyBuffer(0);
    uint8_t* oldKey = index.GetKeyBuffer(1);
    if (const TNvxResult built = BuildIndexKey(index, NewRecord, newKey, RecordNo); built.Failed())
      return built;
    if (const TNvxResult built = BuildIndexKey(index, OldRecord, oldKey, RecordNo); built.Failed())
      return built;
    if (std::memcmp(newKey, oldKey, static_cast<size_t>(index.KeyLength())) == 0) continue;
    if (index.DeleteKey(oldKey) != 0) return KeyUpkeepFailed(s, NvxErr::CannotDeleteFromIndex);
    if (index.InsertKey(newKey) != 0) {
      (void)index.InsertKey(oldKey);
      return KeyUpkeepFailed(s, NvxErr::CannotInsertIntoIndex);
    }
  }
  return TNvxResult::Success();
}

TNvxResult TNvxTable::MoveKeys(const uint8_t* Record, int32_t From, int32_t To) {
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot) {
    const auto s = static_cast<uint8_t>(slot);
    if (GetIndex(s) == nullptr) continue;
    if (!EnsureIndexOpen(s)) return KeyUpkeepFailed(s, NvxErr::IndexDamaged);
    TNvxIndexFile& index = *GetIndex(s);
    uint8_t* key = index.GetKeyBuffer(0);
    uint8_t* moved = index.GetKeyBuffer(1);
    if (const TNvxResult built = BuildIndexKey(index, Record, key, From); built.Failed()) return built;
    NvxCopyKey(moved, key, index.KeyLength());
    ThvMemory::WriteInteger(moved, 0, To);
    // Mostly the entry keeps its place and only its record number changes.
    if (const int16_t replaced = index.ReplaceKey(key, moved); replaced != 0)
      return KeyUpkeepFailed(s, replaced == 1 ? NvxErr::CannotDeleteFromIndex : NvxErr::CannotInsertIntoIndex);
  }
  return TNvxResult::Success();
}

// ---------------------------------------------------------------------------
// Checks

TNvxResult TNvxTable::CheckConstraints(const uint8_t* Record) {
  if (!uncheckable_.empty()) return Fail(NvxErr::ValidityCheckViolated, NvxWideToAnsi(uncheckable_.front()));
  const auto slot = static_cast<TNvxRltnIdx>(RelationNumber());
  for (int32_t i = 0; i < checks_.GetCount(); ++i) {
    TNvxCondition& condition = static_cast<TNvxCheckDef*>(checks_.GetItem(i))->Condition();
    try {
      if (condition.PreparedSlot != slot) condition.Prepare(slot);
      if (condition.TestRecord(slot, Record)) continue;
    } catch (const ENvxEngine& e) {
      return Fail(e.Code(), NvxWideToAnsi(e.Description()));
    }
    return Fail(NvxErr::ValidityCheckViolated, NvxWideToAnsi(condition.Text));
  }
  return TNvxResult::Success();
}

TNvxResult TNvxTable::CheckForeignKeys(const uint8_t* Record) {
  if (!ForeignKeyHook) return TNvxResult::Success();
  for (int32_t i = 0; i < GetForeignKeyCount(); ++i)
    if (const TNvxResult result = ForeignKeyHook(*this, *GetForeignKey(i), Record); result.Failed()) return result;
  return TNvxResult::Success();
}

// ---------------------------------------------------------------------------
// Memo and blob values

bool TNvxTable::IsLongValueType(int16_t ColumnType) noexcept {
  return ColumnType == ctMemo || ColumnType == ctBlob || ColumnType == ctWideMemo;
}

TNvxBlockedBinaryFile* TNvxTable::LongValueFile(int16_t ColumnType) const {
  if (ColumnType == ctMemo) return memoFile_ != nullptr && memoFile_->IsOpen() ? memoFile_.get() : nullptr;
  if (ColumnType == ctBlob || ColumnType == ctWideMemo)
    return blobFile_ != nullptr && blobFile_->IsOpen() ? blobFile_.get() : nullptr;
  return nullptr;
}

TNvxResult TNvxTable::WriteLongValue(uint8_t* Record, int16_t Column, std::string_view Bytes, int16_t Kind) {
  if (GetColumnType(Column) != Kind && !(Kind == ctBlob && GetColumnType(Column) == ctWideMemo)) {
    std::string name;
    GetColumnName(Column, name);
    return Fail(NvxErr::TypeMismatch, name);
  }
  TNvxBlockedBinaryFile* file = LongValueFile(Kind);
  if (file == nullptr) return Fail(NvxErr::ErrorWritingFile, Name());
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Write);
  if (!lock.Held()) return lock.Result();
  if (const TNvxResult journal = PrepareJournal(); journal.Failed()) return journal;
  const int32_t first = file->WriteString(GetBlockRef(Record, Column), Bytes);
  if (first < 0) return Fail(static_cast<int16_t>(-first), Name());
  dirty_ = true;
  SetBlockRef(Record, Column, first);
  return TNvxResult::Success();
}

TNvxResult TNvxTable::WriteMemo(uint8_t* Record, int16_t Column, std::string_view Text) {
  return WriteLongValue(Record, Column, Text, ctMemo);
}

TNvxResult TNvxTable::WriteBlob(uint8_t* Record, int16_t Column, std::string_view Data) {
  return WriteLongValue(Record, Column, Data, ctBlob);
}

TNvxResult TNvxTable::WriteBlobWide(uint8_t* Record, int16_t Column, std::u16string_view Text) {
  return WriteLongValue(Record, Column,
                        std::string_view(reinterpret_cast<const char*>(Text.data()), Text.size() * sizeof(char16_t)),
                        ctBlob);
}

namespace {

// A long-value file's negative result recorded with the relation's name.
TNvxNumberResult LongValueResult(TNvxRelation& Relation, int32_t Result) {
  if (Result >= 0) return TNvxNumberResult::Value(Result);
  return TNvxNumberResult::From(Relation.Fail(static_cast<int16_t>(-Result), Relation.Name()));
}

} // namespace

TNvxNumberResult TNvxTable::GetBlobSize(int16_t /*Column*/, int32_t FirstBlock) {
  if (FirstBlock == 0) return TNvxNumberResult::Value(0);
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return TNvxNumberResult::From(lock.Result());
  if (!blobFile_ || !blobFile_->IsOpen()) return TNvxNumberResult::Error(NvxErr::CannotOpenBlobFile);
  return LongValueResult(*this, blobFile_->GetSize(FirstBlock));
}

TNvxNumberResult TNvxTable::GetMemoSize(int16_t /*Column*/, int32_t FirstBlock) {
  if (FirstBlock == 0) return TNvxNumberResult::Value(0);
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return TNvxNumberResult::From(lock.Result());
  if (!memoFile_ || !memoFile_->IsOpen()) return TNvxNumberResult::Error(NvxErr::CannotOpenMemoFile);
  return LongValueResult(*this, memoFile_->GetTextLength(FirstBlock));
}

int32_t TNvxTable::GetBlobTag(int16_t /*Column*/, int32_t FirstBlock) {
  if (FirstBlock == 0) return 0;
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return lock.Result().Raw();
  if (!blobFile_ || !blobFile_->IsOpen()) return -NvxErr::CannotOpenBlobFile;
  return LongValueResult(*this, blobFile_->GetTag(FirstBlock)).Raw();
}

TNvxResult TNvxTable::ReadMemo(int16_t /*Column*/, int32_t FirstBlock, std::string& Text, bool SingleLine,
                               int32_t MaxLength) {
  Text.clear();
  if (FirstBlock == 0) return TNvxResult::Success();
  if (!memoFile_ || !memoFile_->IsOpen()) return TNvxResult::Error(NvxErr::CannotOpenMemoFile);
  return LongValueResult(*this, memoFile_->ReadText(FirstBlock, Text, SingleLine, MaxLength)).Status();
}

TNvxResult TNvxTable::ReadBlob(int16_t /*Column*/, int32_t FirstBlock, std::string& Data) {
  Data.clear();
  if (FirstBlock == 0) return TNvxResult::Success();
  if (!blobFile_ || !blobFile_->IsOpen()) return TNvxResult::Error(NvxErr::CannotOpenBlobFile);
  return LongValueResult(*this, blobFile_->ReadString(FirstBlock, Data)).Status();
}

TNvxResult TNvxTable::ReadBlobWide(int16_t Column, int32_t FirstBlock, std::u16string& Text) {
  std::string bytes;
  Text.clear();
  const TNvxResult read = ReadBlob(Column, FirstBlock, bytes);
  if (read.Failed()) return read;
  Text.resize(bytes.size() / 2);
  std::memcpy(Text.data(), bytes.data(), Text.size() * sizeof(char16_t));
  return TNvxResult::Success();
}

TNvxResult TNvxTable::CollectBlobData(const uint8_t* Record, bool FulltextOnly, TNvxBlobDataList& List,
                                      const TNvxBlobDataList& Pending, bool UsePending) {
  List.assign(static_cast<size_t>(ColumnCount()), TNvxBlobData{});
  for (int16_t column = 1; column <= ColumnCount(); ++column) {
    const int16_t type = GetColumnType(column);
    if (!IsLongValueType(type)) continue;
    if (UsePending && std::none_of(Pending.begin(), Pending.end(),
                                   [column](const TNvxBlobData& v) { return v.ColumnNo == column; }))
      continue;
    if (FulltextOnly && std::none_of(fulltextIndexes_.begin(), fulltextIndexes_.end(), [column](const auto& f) {
          return f != nullptr && f->HasColumn(column);
        }))
      continue;
    TNvxBlobData& entry = List[static_cast<size_t>(column - 1)];
    TNvxResult read;
    if (type == ctMemo) read = GetMemoText(Record, column, false, -1, entry.Text);
    else if (type == ctBlob) read = GetBlobData(Record, column, entry.Text);
    else read = GetBlobWideText(Record, column, entry.WideText);
    if (read.Failed()) return read;
    entry.ColumnNo = column;
  }
  return TNvxResult::Success();
}

TNvxResult TNvxTable::StageLongValues(uint8_t* Record, const TNvxBlobDataList& Values, bool Append,
                                      TStagedValues& Staged) {
  for (const TNvxBlobData& value : Values) {
    const int16_t column = static_cast<int16_t>(value.ColumnNo);
    if (column <= 0) continue;
    const int16_t type = GetColumnType(column);
    TNvxBlockedBinaryFile* file = LongValueFile(type);
    if (!IsLongValueType(type) || file == nullptr) {
      DropStagedValues(Record, Staged);
      return Fail(NvxErr::TypeMismatch, Name());
    }
    // A new record owns no chain yet, whatever its buffer holds.
    int32_t oldFirst = Append ? 0 : GetBlockRef(Record, column);
    const auto same = std::find_if(Staged.Values.begin(), Staged.Values.end(),
                                   [column](const auto& v) { return v.Column == column; });
    if (same != Staged.Values.end()) {
      oldFirst = same->OldFirst;
      if (same->NewFirst > 0) (void)file->FreeChain(same->NewFirst);
      Staged.Values.erase(same);
    }
    const int32_t first = file->WriteString(0, LongValueBytes(value, type));
    if (first < 0) {
      SetBlockRef(Record, column, oldFirst);
      DropStagedValues(Record, Staged);
      return Fail(static_cast<int16_t>(-first), Name());
    }
    dirty_ = true;
    Staged.Values.push_back({column, oldFirst, first});
    SetBlockRef(Record, column, first);
  }
  return TNvxResult::Success();
}

TNvxResult TNvxTable::AddHandedLongValues(const uint8_t* Record, const TNvxBlobDataList& Given,
                                          TNvxBlobDataList& Added, std::vector<std::pair<int16_t, int32_t>>& Handed) {
  for (int16_t column = 1; column <= ColumnCount(); ++column) {
    const int16_t type = GetColumnType(column);
    if (!IsLongValueType(type) || GetBlockRef(Record, column) <= 0 ||
        std::any_of(Given.begin(), Given.end(), [column](const TNvxBlobData& v) { return v.ColumnNo == column; }))
      continue;
    TNvxBlobData copy;
    copy.ColumnNo = column;
    TNvxResult read;
    if (type == ctMemo) read = GetMemoText(Record, column, false, -1, copy.Text);
    else if (type == ctBlob) read = GetBlobData(Record, column, copy.Text);
    else read = GetBlobWideText(Record, column, copy.WideText);
    if (read.Failed()) return read;
    Added.push_back(std::move(copy));
    Handed.emplace_back(column, GetBlockRef(Record, column));
  }
  return TNvxResult::Success();
}

void TNvxTable::DropStagedValues(uint8_t* Record, TStagedValues& Staged) {
  for (const auto& value : Staged.Values) {
    TNvxBlockedBinaryFile* file = LongValueFile(GetColumnType(value.Column));
    if (file != nullptr && value.NewFirst > 0) (void)file->FreeChain(value.NewFirst);
    SetBlockRef(Record, value.Column, value.OldFirst);
  }
  Staged.Values.clear();
}

void TNvxTable::CommitStagedValues(TStagedValues& Staged) {
  // The record names the new chains now; a damaged old chain stays behind
  // as lost space (the consistency check reports it).
  for (const auto& value : Staged.Values) {
    TNvxBlockedBinaryFile* file = LongValueFile(GetColumnType(value.Column));
    if (file != nullptr && value.OldFirst > 0) (void)file->FreeChain(value.OldFirst);
  }
  Staged.Values.clear();
}

TNvxResult TNvxTable::FreeLongValues(uint8_t* Record, bool PassDamage) {
  for (int16_t column = 1; column <= ColumnCount(); ++column) {
    const int16_t type = GetColumnType(column);
    const int32_t first = IsLongValueType(type) ? GetBlockRef(Record, column) : 0;
    if (first <= 0) continue;
    TNvxBlockedBinaryFile* file = LongValueFile(type);
    const int16_t freed = file != nullptr ? file->FreeChain(first) : int16_t{-NvxErr::ErrorWritingFile};
    if (freed < 0 && !(PassDamage && (freed == -NvxErr::MemoDamaged || freed == -NvxErr::BlobDamaged)))
      return Fail(static_cast<int16_t>(-freed), "");
    SetBlockRef(Record, column, 0);
  }
  return TNvxResult::Success();
}

// ---------------------------------------------------------------------------
// Full-text upkeep (over the table's full-text indexes)

void TNvxTable::CollectFulltextTexts(const uint8_t* Record, TNvxBlobDataList& Texts) {
  Texts.clear();
  for (int16_t column = 1; column <= ColumnCount(); ++column) {
    if (std::none_of(fulltextIndexes_.begin(), fulltextIndexes_.end(),
                     [column](const auto& f) { return f != nullptr && f->HasColumn(column); }))
      continue;
    TNvxBlobData entry;
    entry.ColumnNo = column;
    const int16_t type = GetColumnType(column);
    if (type == ctWideString) (void)GetWideStringField(Record, column, entry.WideText);
    else if (!IsLongValueType(type)) (void)GetFieldAsString(Record, column, entry.Text);
    Texts.push_back(std::move(entry));
  }
}

void TNvxTable::FulltextAddWords(const uint8_t* Record, const TNvxBlobDataList& Values, int32_t RecordNo) {
  if (!HasFulltextIndexes()) return;
  TNvxBlobDataList texts;
  CollectFulltextTexts(Record, texts);
  for (auto& index : fulltextIndexes_) {
    if (index == nullptr || !index->IsOpen()) continue;
    index->UpdateRecordWords(texts, RecordNo);
    index->UpdateRecordWords(Values, RecordNo);
  }
}

void TNvxTable::FulltextRemoveWords(const uint8_t* Record, const TNvxBlobDataList& Values, int32_t RecordNo) {
  if (!HasFulltextIndexes()) return;
  TNvxBlobDataList texts;
  CollectFulltextTexts(Record, texts);
  for (auto& index : fulltextIndexes_) {
    if (index == nullptr || !index->IsOpen()) continue;
    index->RemoveRecordWords(texts, RecordNo);
    index->RemoveRecordWords(Values, RecordNo);
  }
}

void TNvxTable::FulltextSetRecordNo(int32_t RecordNo) {
  for (auto& index : fulltextIndexes_)
    if (index != nullptr && index->IsOpen()) index->SetRecordNo(RecordNo);
}

void TNvxTable::FlushFulltextBuffers() {
  for (auto& index : fulltextIndexes_)
    if (index != nullptr && index->IsOpen()) index->FlushKeywordBuffer();
}

void TNvxTable::FulltextDiscard() {
  for (auto& index : fulltextIndexes_)
    if (index != nullptr && index->IsOpen()) index->ClearKeywordBuffer();
}

// ---------------------------------------------------------------------------
// Appending

TNvxNumberResult TNvxTable::AppendRecord(uint8_t* Record, const TNvxBlobDataList& BlobData) {
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Write);
  if (!lock.Held()) return TNvxNumberResult::From(lock.Result());
  // The write lock covers the key look-ups and insertions below.
  const TIndexReadCover cover(*this, lock);
  if (!dataFile_->CanAppend()) return TNvxNumberResult::From(Fail(NvxErr::CapacityReached, FileName));
  const int32_t recordNo = GetRecordCount() + 1;
  if (!replaying_) {
    TNvxResult checked = CheckUniqueKeys(Record, recordNo);
    if (checked.Ok()) checked = CheckConstraints(Record);
    if (checked.Ok()) checked = CheckForeignKeys(Record);
    if (checked.Failed()) return TNvxNumberResult::From(checked);
  }
  // An undo puts a record back with the chains it owned; every other append
  // writes copies of the chains its buffer names.
  TNvxBlobDataList added;
  std::vector<std::pair<int16_t, int32_t>> handed;
  if (!replaying_)
    if (const TNvxResult copied = AddHandedLongValues(Record, BlobData, added, handed); copied.Failed())
      return TNvxNumberResult::From(copied);
  // The caller's values are read where they are (an 8 MB memo is not
  // copied) unless copies of handed chains join them.
  TNvxBlobDataList joined;
  if (!added.empty()) {
    joined = BlobData;
    std::move(added.begin(), added.end(), std::back_inserter(joined));
  }
  const TNvxBlobDataList& values = added.empty() ? BlobData : joined;
  const auto failed = [&](TNvxResult Result) {
    for (const auto& [column, first] : handed) SetBlockRef(Record, column, first);
    return TNvxNumberResult::From(Result);
  };
  if (const TNvxResult journaled = LogAppend(recordNo); journaled.Failed()) return TNvxNumberResult::From(journaled);

  TStagedValues staged;
  if (const TNvxResult written = StageLongValues(Record, values, true, staged); written.Failed())
    return failed(written);
  if (const TNvxResult keyed = InsertKeys(Record, recordNo); keyed.Failed()) {
    DropStagedValues(Record, staged);
    return failed(keyed);
  }
  FulltextSetRecordNo(recordNo);
  FulltextAddWords(Record, values, recordNo);
  dirty_ = true;
  const int32_t appended = dataFile_->AppendRecord(Record);
  if (appended < 0) {
    FulltextDiscard();
    (void)DeleteKeys(Record, recordNo, static_cast<int16_t>(LastIndexSlot() + 1));
    DropStagedValues(Record, staged);
    return failed(TNvxResult::FromRaw(static_cast<int16_t>(appended)));
  }
  staged.Values.clear();
  FlushFulltextBuffers();
  NotifyChanged();
  return TNvxNumberResult::Value(appended);
}

// ---------------------------------------------------------------------------
// Changing

TNvxResult TNvxTable::ModifyRecord(uint8_t* NewRecord, const uint8_t* OldRecord, int32_t RecordNo,
                                   const TNvxBlobDataList& BlobData) {
  if ((OpenFlags() & kNvxOpenModify) == 0) return Fail(NvxErr::NoWriteRightForTable, FileName);
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Write);
  if (!lock.Held()) return lock.Result();
  return ModifyRecordLocked(NewRecord, OldRecord, RecordNo, BlobData);
}

TNvxResult TNvxTable::ModifyRecordLocked(uint8_t* NewRecord, const uint8_t* OldRecord, int32_t RecordNo,
                                         const TNvxBlobDataList& BlobData) {
  if (RecordNo < 1 || RecordNo > GetRecordCount()) return TNvxResult::Error(NvxErr::RecordNotFound);
  // Asked once for both runs of the rules: a table no other refers to has none.
  const bool rulesApply = !replaying_ && UpdateRulesApply();
  if (!replaying_) {
    TNvxResult checked = ComputeColumns(NewRecord, kNvxCalcOnWrite);
    if (checked.Ok()) checked = CheckUniqueKeys(NewRecord, RecordNo, OldRecord);
    if (checked.Ok()) checked = CheckConstraints(NewRecord);
    if (checked.Ok()) checked = CheckForeignKeys(NewRecord);
    if (checked.Ok() && rulesApply) checked = UpdateIntegrityHook(*this, NewRecord, true, OldRecord);
    if (checked.Failed()) return checked;
  }
  TNvxBlobDataList oldValues;
  if (const TNvxResult collected = CollectBlobData(OldRecord, false, oldValues, BlobData, true); collected.Failed())
    return collected;
  if (const TNvxResult journaled = LogModify(RecordNo, OldRecord, oldValues); journaled.Failed()) return journaled;

  if (HasFulltextIndexes()) {
    FulltextSetRecordNo(RecordNo);
    FulltextRemoveWords(OldRecord, oldValues, RecordNo);
    FulltextAddWords(NewRecord, BlobData, RecordNo);
  }
  TStagedValues staged;
  TNvxResult result = StageLongValues(NewRecord, BlobData, false, staged);
  if (result.Ok()) {
    dirty_ = true;
    result = TNvxResult::FromRaw(dataFile_->WriteRecord(RecordNo, NewRecord));
    if (result.Ok()) {
      result = UpdateKeys(NewRecord, OldRecord, RecordNo);
      // Keys that could not follow the change: the record goes back as it
      // was, so that the index and the record agree again.
      if (result.Failed()) {
        (void)UpdateKeys(OldRecord, NewRecord, RecordNo);
        (void)dataFile_->WriteRecord(RecordNo, OldRecord);
      }
    }
    if (result.Failed()) DropStagedValues(NewRecord, staged);
  }
  if (result.Failed()) {
    FulltextDiscard();
    return result;
  }
  CommitStagedValues(staged);
  FlushFulltextBuffers();
  NotifyRecordChanged(RecordNo);
  if (rulesApply) return UpdateIntegrityHook(*this, NewRecord, false, OldRecord);
  return TNvxResult::Success();
}

// ---------------------------------------------------------------------------
// Delete runs

namespace {
// Pending changes beyond this many are made before the run goes on.
constexpr size_t kMaxPendingKeys = size_t{1} << 16;
// Changes made between two chances to spill.
constexpr size_t kKeysPerSpillCheck = 64;
} // namespace

void TNvxTable::BeginDeleteRun() {
  if (deleteRuns_++ > 0) return;
  deleteRunSorts_ = IndexesOutgrowCache();
  deleteRunRules_ = DeleteRulesApply();
}

void TNvxTable::ResumeDeleteRun() {
  if (deleteRuns_ > 0) deleteRunRules_ = DeleteRulesApply();
}

bool TNvxTable::IndexesOutgrowCache() {
  const int32_t divisor = Timing.DeleteRunSortDivisor;
  if (divisor <= 0) return true;
  const TNvxPageManager* cache = GetPageManager();
  const int64_t limit = cache != nullptr ? cache->CacheLimit() : 0;
  if (limit <= 0) return false; // a cache without a budget keeps every page
  int64_t bytes = 0;
  for (const auto& index : indexes_)
    if (index != nullptr && index->IsOpen()) bytes += index->StoredTree().FileSize();
  return bytes > limit / divisor;
}

TNvxResult TNvxTable::EndDeleteRun() {
  if (deleteRuns_ > 0) --deleteRuns_;
  if (deleteRuns_ > 0) return TNvxResult::Success();
  deleteRunRules_.reset();
  // The indexes were rebuilt after that failure; the run still fails with it.
  const std::optional<TNvxResult> failedBefore = std::exchange(keysFailure_, std::nullopt);
  if (pendingKeys_.Empty()) return failedBefore.value_or(TNvxResult::Success());
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Write);
  if (!lock.Held()) return Fail(lock.Result().ErrorNumber(), FileName);
  const TNvxResult made = ApplyPendingKeys();
  return failedBefore && made.Ok() ? *failedBefore : made;
}

bool TNvxTable::KeysMayWait(bool RulesApply) const {
  // Only the transaction's journal stays until the keys are made: it is
  // undone after a crash whatever the index files hold (the indexes are
  // rebuilt from the records).
  return deleteRuns_ > 0 && deleteRunSorts_ && !RulesApply && !replaying_ && journalState_ == TNvxJournalState::Transaction &&
         !HasFulltextIndexes();
}

TNvxResult TNvxTable::CollectKeys(const uint8_t* Record, int32_t RecordNo,
                                  std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& Keys) {
  struct TCollecting {
    bool& Flag;
    ~TCollecting() { Flag = false; }
  } collecting{collectingKeys_};
  collectingKeys_ = true;
  // Room for every slot at once: growing by one key moves the keys before.
  Keys.reserve(Keys.size() + static_cast<size_t>(std::max(0, LastIndexSlot() - FirstIndexSlot() + 1)));
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot) {
    const auto s = static_cast<uint8_t>(slot);
    if (indexes_[s] == nullptr) continue;
    if (!EnsureIndexOpen(s)) return KeyUpkeepFailed(s, NvxErr::IndexDamaged);
    TNvxIndexFile& index = *indexes_[s];
    std::vector<uint8_t> key(static_cast<size_t>(index.KeyLength()));
    if (const TNvxResult built = BuildIndexKey(index, Record, key.data(), RecordNo); built.Failed())
      return built;
    Keys.emplace_back(s, std::move(key));
  }
  return TNvxResult::Success();
}

namespace {

using TChangeList = TNvxPendingKeys::TChangeList;

// The changes of one index in its order, so that each key is found in or
// beside the leaf of the key before it rather than searched from the root.
struct TOrderedChanges {
  std::vector<const uint8_t*> Removed;
  std::vector<std::pair<const uint8_t*, int32_t>> Moved; // the entry, the record it names from now on
};

// Changes of at least this share of an index's keys are put in its order by
// a walk over its keys, which then costs less than sorting them: every entry
// names its record, and the changes are found by their record numbers.
constexpr int64_t kWalkShare = 8;

struct TWalkOrder {
  const TChangeList &Removals, &Moves;
  TOrderedChanges& Ordered;
  size_t Length;
  // Record number -> change + 1 (removals, then moves); all 0 between walks
  // (fresh memory costs a fault a page: the indexes share it).
  std::vector<uint32_t>& ByRecord;
  std::vector<bool> Taken;

  void Take(size_t Change) {
    Taken[Change] = true;
    if (Change < Removals.size()) Ordered.Removed.push_back(Removals[Change].Key);
    else Ordered.Moved.emplace_back(Moves[Change - Removals.size()].Key, Moves[Change - Removals.size()].NewRecordNo);
  }
  const uint8_t* KeyOf(size_t Change) const {
    return Change < Removals.size() ? Removals[Change].Key : Moves[Change - Removals.size()].Key;
  }
  static void Visit(void* Data, const uint8_t* Key) {
    auto& walk = *static_cast<TWalkOrder*>(Data);
    const int32_t recordNo = ThvMemory::ReadInteger(Key, 0);
    if (recordNo < 1 || static_cast<size_t>(recordNo) >= walk.ByRecord.size()) return;
    const uint32_t change = walk.ByRecord[static_cast<size_t>(recordNo)];
    // An entry of other bytes is left to the look-up of the change itself.
    if (change == 0 || walk.Taken[change - 1] || std::memcmp(Key, walk.KeyOf(change - 1), walk.Length) != 0) return;
    walk.Take(change - 1);
  }
};

int16_t OrderKeyChanges(TNvxIndexFile& Index, const TChangeList& Removals, const TChangeList& Moves,
                        TOrderedChanges& Ordered, std::vector<uint32_t>& ByRecord) {
  const auto length = static_cast<size_t>(Index.KeyLength());
  Ordered.Removed.clear();
  Ordered.Moved.clear();
  // A group's keys share one length.
  for (const TChangeList* group : {&Removals, &Moves})
    if (group->Mismatched() || (!group->empty() && (*group)[0].Length != length)) return -1;
  const size_t total = Removals.size() + Moves.size();
  const int32_t keys = Index.GetKeyCount();
  if (keys > 0 && static_cast<int64_t>(total) * kWalkShare >= keys) {
    TWalkOrder walk{Removals, Moves, Ordered, length, ByRecord, std::vector<bool>(total)};
    int32_t highest = 0;
    for (size_t i = 0; i < total; ++i) highest = std::max(highest, ThvMemory::ReadInteger(walk.KeyOf(i), 0));
    if (ByRecord.size() <= static_cast<size_t>(highest)) ByRecord.resize(static_cast<size_t>(highest) + 1, 0);
    for (size_t i = 0; i < total; ++i) {
      const int32_t recordNo = ThvMemory::ReadInteger(walk.KeyOf(i), 0);
      if (recordNo >= 1 && ByRecord[static_cast<size_t>(recordNo)] == 0)
        ByRecord[static_cast<size_t>(recordNo)] = static_cast<uint32_t>(i + 1);
    }
    const int16_t walked = Index.VisitKeys(&TWalkOrder::Visit, &walk);
    for (size_t i = 0; i < total; ++i) {
      const int32_t recordNo = ThvMemory::ReadInteger(walk.KeyOf(i), 0);
      if (recordNo >= 1) ByRecord[static_cast<size_t>(recordNo)] = 0;
    }
    if (walked != 0) return walked;
    // What the walk did not meet goes last: its look-up searches.
    for (size_t i = 0; i < total; ++i)
      if (!walk.Taken[i]) walk.Take(i);
    return 0;
  }
  for (size_t i = 0; i < Removals.size(); ++i) Ordered.Removed.push_back(Removals[i].Key);
  for (size_t i = 0; i < Moves.size(); ++i) Ordered.Moved.emplace_back(Moves[i].Key, Moves[i].NewRecordNo);
  if (const int16_t sorted = Index.SortKeys(Ordered.Removed); sorted != 0) return sorted;
  return Index.SortKeys(Ordered.Moved);
}

} // namespace

TNvxResult TNvxTable::ApplyPendingKeys() {
  const TNvxPendingKeys::TChanges changes = pendingKeys_.Take();
  TNvxResult spilled = TNvxResult::Success();
  // The journal holds every deletion whose keys change here: the pages may
  // be spilled between the steps.
  const auto spill = [&] {
    spilled = SpillIfDue();
    return spilled.Ok() ? int16_t{0} : int16_t{-1};
  };
  const auto failed = [&](uint8_t Slot, int16_t Done, bool Removal) {
    // The indexes follow the records again, whatever was made (one that
    // cannot be rebuilt stays marked damaged); the failure is told after the
    // rebuild, whose own failures would overwrite its text.
    (void)RebuildAllIndexes();
    if (spilled.Failed()) return Fail(spilled.ErrorNumber(), FileName);
    return KeyUpkeepFailed(Slot, Removal || Done == 1 ? NvxErr::CannotDeleteFromIndex : NvxErr::CannotInsertIntoIndex);
  };
  // The groups by slot: the removals come first, then the moves.
  const TChangeList none(0, true);
  std::array<const TChangeList*, kIndexSlots> removals{}, moves{};
  removals.fill(&none);
  moves.fill(&none);
  for (const TChangeList& group : changes.Groups) {
    // Not met (CollectKeys names open slots alone); the changes are taken
    // already, so the indexes are rebuilt as for any failure.
    if (group.Slot() >= kIndexSlots) return failed(group.Slot(), -1, group.Removal());
    (group.Removal() ? removals : moves)[group.Slot()] = &group;
  }
  std::array<TOrderedChanges, kIndexSlots> ordered;
  std::vector<uint32_t> byRecord;
  for (size_t slot = 0; slot < ordered.size(); ++slot) {
    if (removals[slot]->empty() && moves[slot]->empty() && !removals[slot]->Mismatched() &&
        !moves[slot]->Mismatched())
      continue;
    TNvxIndexFile* index = indexes_[slot].get();
    const int16_t done =
        index != nullptr ? OrderKeyChanges(*index, *removals[slot], *moves[slot], ordered[slot], byRecord) : int16_t{-1};
    if (done != 0) return failed(static_cast<uint8_t>(slot), done, !removals[slot]->empty());
  }
  // A step's keys under their new numbers, made step by step in one buffer.
  std::vector<std::pair<const uint8_t*, const uint8_t*>> stepMoves;
  std::vector<uint8_t> stepKeys;
  for (const bool removal : {true, false}) {
    for (size_t slot = 0; slot < ordered.size(); ++slot) {
      TNvxIndexFile* index = indexes_[slot].get();
      const TOrderedChanges& keys = ordered[slot];
      const size_t count = removal ? keys.Removed.size() : keys.Moved.size();
      int16_t done = 0;
      for (size_t at = 0; done == 0 && at < count; at += kKeysPerSpillCheck) {
        const size_t step = std::min(kKeysPerSpillCheck, count - at);
        size_t made = 0;
        if (removal) {
          done = index->DeleteKeys(std::span(keys.Removed).subspan(at, step), made);
        } else {
          const auto length = static_cast<size_t>(index->KeyLength());
          stepKeys.resize(step * length);
          stepMoves.clear();
          for (size_t i = 0; i < step; ++i) {
            const auto& [key, newRecordNo] = keys.Moved[at + i];
            uint8_t* newKey = stepKeys.data() + i * length;
            std::memcpy(newKey, key, length);
            ThvMemory::WriteInteger(newKey, 0, newRecordNo);
            stepMoves.emplace_back(key, newKey);
          }
          done = index->ReplaceKeys(stepMoves, made);
        }
        if (done == 0) done = spill();
      }
      if (done != 0) return failed(static_cast<uint8_t>(slot), done, removal);
    }
  }
  return TNvxResult::Success();
}

// ---------------------------------------------------------------------------
// Deleting

TNvxResult TNvxTable::HoldRecordForDelete(int32_t RecordNo, bool& Held) {
  Held = false;
  for (int32_t i = 0; i < ListenerCount(); ++i) {
    IRelationListener* listener = GetListener(i);
    if (listener != nullptr && listener->IsRecordInUse(RecordNo))
      return TNvxResult::Error(NvxErr::RecordAlreadyBeingEdited);
  }
  if (lockFile_ == nullptr) return TNvxResult::Success();
  if (recordLockCount_ == 0) {
    // The record stays locked for the whole deletion, so that no session
    // starts to edit it meanwhile.
    const TNvxResult locked = LockRecord(RecordNo, nullptr);
    Held = locked.Ok();
    return locked;
  }
  // This session holds another record, which its slot goes on naming: the
  // deletion asks the lock file about this one under its write lock
  // (DeleteRecord), where no other session can take it meanwhile.
  return TNvxResult::Success();
}

TNvxResult TNvxTable::AskRecord(int32_t RecordNo, TNvxRecordLockAnswer& Answer) {
  const TEnteredTable entered(*this);
  try {
    Answer = lockFile_->AskRecord(RecordNo);
  } catch (const ENvxEngine& e) {
    return LockRefused(e.Code());
  }
  return TNvxResult::Success();
}

TNvxResult TNvxTable::DeleteRecord(const uint8_t* /*Record*/, int32_t RecordNo) {
  bool recordHeld = false;
  if (const TNvxResult held = HoldRecordForDelete(RecordNo, recordHeld); held.Failed())
    return Fail(held.ErrorNumber(), FileName);
  const auto releaseRecord = [&] {
    if (recordHeld) (void)UnlockRecord(RecordNo);
  };
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Write);
  if (!lock.Held()) {
    releaseRecord();
    return Fail(lock.Result().ErrorNumber(), FileName);
  }
  if (lockFile_ != nullptr && !recordHeld) {
    // Asked under the write lock: beside a writer no session takes a record,
    // so the answer stands for the whole deletion.
    TNvxRecordLockAnswer answer = TNvxRecordLockAnswer::HeldByOther;
    if (const TNvxResult asked = AskRecord(RecordNo, answer); asked.Failed())
      return Fail(asked.ErrorNumber(), FileName);
    if (answer != TNvxRecordLockAnswer::Granted) return Fail(NvxErr::RecordAlreadyBeingEdited, FileName);
  }
  const TNvxResult result = DeleteRecordLocked(RecordNo);
  releaseRecord();
  return result;
}

TNvxResult TNvxTable::DeleteRecordLocked(int32_t RecordNo) {
  const int32_t count = GetRecordCount();
  if (RecordNo < 1 || RecordNo > count) return TNvxResult::Error(NvxErr::RecordNotFound);
  TRecordCopy record(static_cast<size_t>(GetRecordSize()));
  if (const TNvxResult read = ReadRecord(RecordNo, record.data()); read.Failed()) return read;
  // Asked once for both runs of the rules (once for a delete run): a table
  // no other refers to has none.
  const bool rulesApply = !replaying_ && (deleteRunRules_ ? *deleteRunRules_ : DeleteRulesApply());
  if (rulesApply)
    if (const TNvxResult refused = DeleteIntegrityHook(*this, true, record.data()); refused.Failed()) return refused;
  TNvxBlobDataList values;
  if (const TNvxResult collected = CollectBlobData(record.data(), false, values, {}, false); collected.Failed())
    return collected;
  const bool moves = RecordNo < count;
  TRecordCopy last;
  if (moves) {
    last.resize(record.size());
    if (const TNvxResult read = ReadRecord(count, last.data()); read.Failed()) return read;
    // The last record's image goes into the journal too: it is the only copy
    // of it on the disk once its place is reused.
    if (const TNvxResult journaled = LogModify(count, last.data(), {}); journaled.Failed()) return journaled;
  }
  if (const TNvxResult journaled = LogDelete(RecordNo, record.data(), values); journaled.Failed()) return journaled;

  // Keys left pending are built before anything changes: what fails here
  // fails before the deletion.
  const bool keysWait = KeysMayWait(rulesApply);
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> removed, moved;
  if (keysWait) {
    if (const TNvxResult built = CollectKeys(record.data(), RecordNo, removed); built.Failed()) return built;
    if (moves)
      if (const TNvxResult built = CollectKeys(last.data(), count, moved); built.Failed()) return built;
  } else if (const TNvxResult deleted = RemoveKeys(record.data(), RecordNo); deleted.Failed()) {
    return deleted;
  }
  FulltextSetRecordNo(RecordNo);
  FulltextRemoveWords(record.data(), values, RecordNo);
  dirty_ = true;
  TNvxResult result = TNvxResult::Success();
  if (moves) {
    if (!keysWait) result = MoveKeys(last.data(), count, RecordNo);
    if (result.Ok() && HasFulltextIndexes()) {
      TNvxBlobDataList lastValues;
      (void)CollectBlobData(last.data(), true, lastValues, {}, false);
      FulltextRemoveWords(last.data(), lastValues, count);
      FulltextAddWords(last.data(), lastValues, RecordNo);
    }
    if (result.Ok()) result = TNvxResult::FromRaw(dataFile_->WriteRecord(RecordNo, last.data()));
    if (result.Failed() && !keysWait) (void)MoveKeys(last.data(), RecordNo, count);
  }
  if (result.Ok()) {
    // The last place holds the moved record, or the deleted one itself.
    result = RemoveLastRecord(moves ? last.data() : record.data());
    if (result.Failed() && moves) {
      if (!keysWait) (void)MoveKeys(last.data(), RecordNo, count);
      (void)dataFile_->WriteRecord(RecordNo, record.data());
    }
  }
  if (result.Failed()) {
    FulltextDiscard();
    if (!keysWait) (void)InsertKeys(record.data(), RecordNo);
    return Fail(result.ErrorNumber(), FileName);
  }
  for (const auto& [slot, key] : removed) pendingKeys_.Remove(slot, key);
  for (const auto& [slot, key] : moved) pendingKeys_.Move(slot, key, RecordNo);
  // The deletion stands; a failure to make the changes is reported.
  TNvxResult keysMade = TNvxResult::Success();
  if (pendingKeys_.Count() >= kMaxPendingKeys) keysMade = ApplyPendingKeys();
  (void)FreeLongValues(record.data(), true);
  FlushFulltextBuffers();
  NotifyRecordMoved(RecordNo, moves ? count : 0);
  if (lockFile_ != nullptr) {
    if (moves) (void)RecordMoved(count, RecordNo);
    const TEnteredTable entered(*this);
    try {
      lockFile_->AppendChange(count, RecordNo);
    } catch (const ENvxEngine& e) {
      SetError(e.Code(), NvxWideToAnsi(e.Description()));
    }
  }
  // The rules run once every reader follows the deletion (they may delete
  // more records of this table); a rule that fails is reported, the record
  // stays deleted.
  if (rulesApply) return DeleteIntegrityHook(*this, false, record.data());
  return keysMade;
}

TNvxResult TNvxTable::RemoveLastRecord(const uint8_t* LastImage) {
  // The place is cleared first: a deleted record's bytes do not stay behind
  // in the file's last page.
  const int32_t last = GetRecordCount();
  const auto size = static_cast<size_t>(GetRecordSize());
  TRecordCopy image;
  if (LastImage == nullptr) {
    image.resize(size);
    if (dataFile_->ReadRecord(last, image.data()) < 0) return TNvxResult::Error(NvxErr::ErrorReadingFile);
    LastImage = image.data();
  }
  const TRecordCopy zeros(size, 0);
  if (const int16_t cleared = dataFile_->WriteRecord(last, zeros.data()); cleared < 0)
    return TNvxResult::FromRaw(cleared);
  const int16_t removed = dataFile_->RemoveLastRecord();
  if (removed < 0) (void)dataFile_->WriteRecord(last, LastImage);
  return TNvxResult::FromRaw(removed);
}

TNvxNumberResult TNvxTable::DeleteAll() {
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Write);
  if (!lock.Held()) return TNvxNumberResult::From(lock.Result());
  const int32_t count = GetRecordCount();
  if (Services().TransactionRuns() || DeleteRulesApply() || replaying_) {
    // Inside a transaction every deletion is journaled (a rollback brings
    // the records back), and the delete rules see every record.
    for (int32_t recordNo = GetRecordCount(); recordNo >= 1; --recordNo)
      if (const TNvxResult deleted = DeleteRecord(nullptr, recordNo); deleted.Failed())
        return TNvxNumberResult::From(deleted);
  } else if (const TNvxResult emptied = DeleteAllRecords(); emptied.Failed()) {
    return TNvxNumberResult::From(emptied);
  }
  NotifyCleared();
  return TNvxNumberResult::Value(count);
}

bool TNvxTable::DeleteRulesApply() {
  return DeleteIntegrityHook && (!HasDeleteRulesHook || HasDeleteRulesHook(*this));
}

bool TNvxTable::UpdateRulesApply() {
  return UpdateIntegrityHook && (!HasDeleteRulesHook || HasDeleteRulesHook(*this));
}

TNvxResult TNvxTable::DeleteAllRecords() {
  // Everything before is made durable; then the emptied data file, which
  // names no block and no key any more, before its partners are emptied.
  if (const TNvxResult flushed = Flush(false); flushed.Failed()) return flushed;
  if (const int16_t truncated = dataFile_->Truncate(); truncated < 0) return TNvxResult::FromRaw(truncated);
  dirty_ = true;
  if (HasRecordIdColumn()) (void)dataFile_->SetLastId(1);
  if (dataFile_->Flush() < 0) return TNvxResult::Error(NvxErr::ErrorWritingFile);
  for (TNvxBlockedBinaryFile* file : {LongValueFile(ctMemo), LongValueFile(ctBlob)})
    if (file != nullptr && file->Clear() < 0) return TNvxResult::Error(NvxErr::ErrorWritingFile);
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot)
    if (EnsureIndexOpen(static_cast<uint8_t>(slot)) && GetIndex(static_cast<uint8_t>(slot))->Clear() != 0)
      return KeyUpkeepFailed(static_cast<uint8_t>(slot), NvxErr::CannotDeleteFromIndex);
  return Flush(false);
}

// ---------------------------------------------------------------------------
// Calculated columns

TNvxResult TNvxTable::ComputeColumns(uint8_t* Record, uint8_t KindMask) {
  if (!HasCalcKind(KindMask)) return TNvxResult::Success();
  const auto slot = static_cast<TNvxRltnIdx>(RelationNumber());
  TNvxRltnSet slots = RltnSetOf(slot);
  try {
    for (int16_t column = 1; column <= ColumnCount(); ++column) {
      TNvxColumnDef& def = *GetColumnDef(column);
      if ((def.CalcKind() & KindMask) == 0 || def.Calculation == nullptr) continue;
      def.Calculation->Prepare(slot);
      RltnSetAdd(slots, def.Calculation->UsedRelations);
    }
  } catch (const ENvxEngine& e) {
    return Fail(e.Code(), NvxWideToAnsi(e.Description()));
  }
  const bool ownLock = !ReadLockSetHook;
  const TNvxResult locked = ownLock ? ReadLock() : ReadLockSetHook(slots);
  if (locked.Failed()) return locked;
  Services().Variables().SaveVariables();
  const TNvxResult result = ComputeColumnsLocked(Record, KindMask);
  Services().Variables().RestoreVariables();
  if (ownLock) (void)ReadUnlock();
  else if (ReadUnlockSetHook) ReadUnlockSetHook(slots);
  return result;
}

TNvxResult TNvxTable::ComputeColumnsLocked(uint8_t* Record, uint8_t KindMask) {
  const auto slot = static_cast<TNvxRltnIdx>(RelationNumber());
  try {
    return ComputeUntilStable([&](bool& Changed) {
      for (int16_t column = 1; column <= ColumnCount(); ++column) {
        TNvxColumnDef& def = *GetColumnDef(column);
        if ((def.CalcKind() & KindMask) == 0 || def.Calculation == nullptr) continue;
        TNvxVariant value;
        def.Calculation->Evaluate(slot, Record, value);
        if (value.IsNull() && !def.IsNullable()) NvxRaiseEngineError(NvxErr::CannotHoldNull, NvxAnsiToWide(def.Name));
        if (!value.IsNull() && !IsTypeCompatible(def.ColumnType, value.Kind()))
          NvxRaiseEngineError(NvxErr::TypeMismatch, NvxAnsiToWide(std::string(ValueKindName(value.Kind())) + "->" +
                                                                  std::string(NvxColumnTypeName(def.ColumnType))));
        std::string before, after;
        (void)GetFieldAsString(Record, column, before);
        if (const TNvxResult stored = SetFieldFromVariant(Record, column, value); stored.Failed()) return stored;
        (void)GetFieldAsString(Record, column, after);
        Changed = Changed || before != after;
      }
      return TNvxResult::Success();
    });
  } catch (const ENvxEngine& e) {
    return Fail(e.Code(), NvxWideToAnsi(e.Description()));
  }
}

} // namespace nvx::engine
