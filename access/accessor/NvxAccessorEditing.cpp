// The accessor's editing: new records, edits under a record lock, posting,
// cancelling, deleting, writing a buffer over a record, and copying values
// from another accessor.

#include <cstring>
#include <optional>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxServices.h"

namespace {

// Kinds of calculated columns evaluated for a new record, and before an append.
constexpr uint8_t kNewRecordKinds = 7;
constexpr uint8_t kAppendKinds = 6;

// A column whose value the source keeps over what the calculations wrote.
constexpr uint16_t kKeepSourceFlag = 0x1;

// Names of value kinds for messages.
std::string_view ValueKindName(uint16_t Kind) noexcept {
  switch (Kind) {
    case kNvxVarInteger: return "Integer";
    case kNvxVarReal: return "Real";
    case kNvxVarString: return "String";
    case kNvxVarTime: return "Time";
    case kNvxVarDate: return "Date";
    case kNvxVarTimeStamp: return "TimeStamp";
    case kNvxVarBytes: return "Blob";
    case kNvxVarNull: return "Null";
    default: return "Object";
  }
}

} // namespace

// ---------------------------------------------------------------------------
// Rights and errors

bool TNvxAccessor::HasRight(uint16_t Right) const { return (Relation().OpenFlags() & Right) != 0; }

TNvxResult TNvxAccessor::RecordError(TNvxResult Failure) {
  return Services().Fail(Failure.ErrorNumber(), Relation().Name());
}

// ---------------------------------------------------------------------------
// Preparing records

void TNvxAccessor::ClearPending() {
  NvxClearBlobDataList(pending_);
  editRecordNo_ = -1;
}

void TNvxAccessor::ClearRecord(uint8_t* Buffer) {
  NvxClearBlobDataList(pending_);
  std::memset(Buffer, 0, static_cast<size_t>(recordSize_));
  bufferLoaded_ = true;
}

TNvxResult TNvxAccessor::NewRecord(uint8_t* Buffer) {
  recordNo_ = 0;
  // Loaded from here on: the computation reads the record through the
  // session's default accessor, which may be this one, and must not reload
  // (and so wipe) the buffer it computes.
  ClearRecord(Buffer);
  TNvxResult result = Relation().InitNewRecord(Buffer);
  if (result.Ok()) result = NvxComputeRecordColumns(Session(), slot_, Buffer, kNewRecordKinds);
  if (result.Failed()) bufferLoaded_ = false;
  return result;
}

TNvxResult TNvxAccessor::InitRecordBuffer(bool WithDefaults) {
  if (WithDefaults) return NewRecord(readBuffer_);
  ClearRecord(readBuffer_);
  recordNo_ = 0;
  return TNvxResult::Success();
}

// ---------------------------------------------------------------------------
// Inserting

TNvxResult TNvxAccessor::BeginInsert() {
  if (!HasRight(kNvxOpenInsert)) return Services().Fail(NvxErr::NoPermission, {});
  Cancel();
  // A key left to be built is given up with the record: the new record has
  // none, and a cancel builds the key of the record it returns to. Only a
  // ranged path asks whether the new record lies on it by that key.
  if (HasRange()) EnsureKey();
  keyPending_ = false;
  savedRecordNo_ = recordNo_;
  bufferLoaded_ = false;
  // The new record is current while it is made, so that computing its
  // columns through the default accessor (this one, maybe) sees it in place.
  editRecordNo_ = 0;
  if (const TNvxResult made = NewRecord(editBuffer_); made.Failed()) {
    editRecordNo_ = -1;
    recordNo_ = savedRecordNo_;
    bufferLoaded_ = false;
    return made;
  }
  state_ = kNvxInsert;
  return TNvxResult::Success();
}

TNvxResult TNvxAccessor::InsertCopy() {
  if (!HasRight(kNvxOpenInsert)) return Services().Fail(NvxErr::NoPermission, {});
  if (!bufferLoaded_) {
    if (const TNvxResult read = LoadRecord(); read.Failed()) return read;
  }
  // A copy of the current record: making the new one may reuse the read buffer.
  const std::vector<uint8_t> current(readBuffer_, readBuffer_ + recordSize_);
  const uint8_t* source = current.data();
  if (const TNvxResult begun = BeginInsert(); begun.Failed()) return begun;
  TNvxRelation& relation = Relation();
  std::optional<TNvxRelationLock> lock;
  const int16_t level = relation.GetLevel();
  for (int16_t column = 1; column <= relation.ColumnCount(); ++column) {
    const TNvxColumnDef& def = *relation.GetColumnDef(column);
    if (def.ColumnType == ctRecordId) continue;
    if (NvxTypeFacts(def.ColumnType).IsLong) {
      if (!lock) {
        lock.emplace(relation, TNvxRelationLock::TKind::Read);
        if (!lock->Held()) return lock->Result();
      }
      std::string bytes;
      const TNvxResult read = def.ColumnType == ctMemo ? relation.GetMemoText(source, column, false, -1, bytes)
                                                       : relation.GetBlobData(source, column, bytes);
      if (read.Failed()) return read;
      (void)SetMemoText(column, bytes);
      // A wide memo's stored bytes are its UTF-16 text.
      if (def.ColumnType == ctWideMemo) {
        TNvxBlobData& entry = pending_[static_cast<size_t>(PendingSlot(column))];
        entry.WideText.assign(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
        entry.Text.clear();
      }
      continue;
    }
    TNvxVariant value;
    NvxFieldToVariant(source, def.ColumnType, def.Offset, value, level, def.HasNullFlag(), def.Size);
    (void)NvxFieldFromVariant(editBuffer_, def.ColumnType, def.Offset, value, level, def.HasNullFlag(), def.Size);
  }
  return TNvxResult::Success();
}

TNvxResult TNvxAccessor::PostInsert() {
  if (!HasRight(kNvxOpenInsert)) return Services().Fail(NvxErr::NoPermission, {});
  uint8_t* record = RecordBuffer();
  if (const TNvxResult computed = NvxComputeRecordColumns(Session(), slot_, record, kAppendKinds);
      computed.Failed())
    return computed;
  const TNvxNumberResult appended = Relation().AppendRecord(record, pending_);
  if (appended.Failed()) return appended.Status();
  if (appended.Value() == 0) return TNvxResult::Error(NvxErr::RecordNotFound);
  recordNo_ = appended.Value();
  position_ = -1;
  bufferLoaded_ = false;
  return TNvxResult::Success();
}

// ---------------------------------------------------------------------------
// Editing

TNvxResult TNvxAccessor::Edit() {
  TNvxRelation& relation = Relation();
  if (!HasRight(kNvxOpenModify)) return Services().Fail(NvxErr::NoWriteRightForTable, relation.Name());
  Cancel();
  // Before the first record or on the new record there is nothing to lock.
  if (recordNo_ < 1 || recordNo_ > relation.GetRecordCount())
    return Services().Fail(NvxErr::RecordNotFound, relation.Name());
  const int32_t locked = recordNo_;
  if (const TNvxResult granted = relation.LockRecord(locked, this); granted.Failed()) return RecordError(granted);
  if (recordNo_ != locked) {
    // Taking the lock brought another session's deletion, which moved this
    // accessor: the lock belongs to a record it no longer stands on.
    (void)relation.UnlockRecord(locked);
    return Services().Fail(NvxErr::RecordNotFound, relation.Name());
  }
  bufferLoaded_ = false;
  if (const TNvxResult read = LoadRecord(); read.Failed()) {
    // Nothing will post or cancel this edit: the lock goes back at once.
    (void)relation.UnlockRecord(locked);
    return RecordError(read);
  }
  std::memcpy(editBuffer_, readBuffer_, static_cast<size_t>(recordSize_));
  editRecordNo_ = recordNo_;
  state_ = kNvxEdit;
  return TNvxResult::Success();
}

TNvxResult TNvxAccessor::UpdateRecord() {
  TNvxRelation& relation = Relation();
  const TNvxRelationLock lock(relation, TNvxRelationLock::TKind::Write);
  if (!lock.Held()) return lock.Result();
  return relation.ModifyRecord(editBuffer_, readBuffer_, recordNo_, pending_);
}

TNvxResult TNvxAccessor::Post() {
  switch (state_) {
    case kNvxEdit: {
      TNvxRelation& relation = Relation();
      if (editRecordNo_ < 1 || editRecordNo_ > relation.GetRecordCount() || editRecordNo_ != recordNo_)
        return Services().Fail(NvxErr::RecordNotFound, relation.Name());
      // Another accessor's change made the before image stale: read it again.
      if (!bufferLoaded_) {
        if (const TNvxResult read = LoadRecord(); read.Failed()) return read;
      }
      if (const TNvxResult written = UpdateRecord(); written.Failed()) return written;
      (void)relation.UnlockRecord(editRecordNo_);
      ClearPending();
      state_ = kNvxBrowse;
      bufferLoaded_ = false;
      // The record may have a new key: the path goes on from there.
      if (pathKind_ == kNvxIndexPath) (void)RebuildKey();
      return TNvxResult::Success();
    }
    case kNvxInsert: {
      if (const TNvxResult appended = PostInsert(); appended.Failed()) return appended;
      ClearPending();
      state_ = kNvxBrowse;
      bufferLoaded_ = false;
      // The path goes on from the new record's key, built once it is needed.
      if (pathKind_ == kNvxIndexPath) keyPending_ = true;
      return TNvxResult::Success();
    }
    default:
      return TNvxResult::Error(NvxErr::RecordNotFound);
  }
}

void TNvxAccessor::KeepPostedRecord() {
  if (state_ != kNvxBrowse || bufferLoaded_ || recordNo_ < 1 || Services().ReadEnabled == 0) return;
  std::memcpy(readBuffer_, editBuffer_, static_cast<size_t>(recordSize_));
  bufferLoaded_ = true;
  // The key as a read would build it (LoadRecord), once it is needed: a
  // caller that inserts on has no use for it.
  if (pathKind_ == kNvxIndexPath && KeyRecordNo() != recordNo_) keyPending_ = true;
}

void TNvxAccessor::Cancel() {
  if (state_ == kNvxEdit) {
    (void)Relation().UnlockRecord(editRecordNo_);
    ClearPending();
  } else if (state_ == kNvxInsert) {
    TNvxRelation& relation = Relation();
    if (relation.HasRecordIdColumn()) {
      int32_t id = INT32_MIN;
      if (relation.GetRecordId(editBuffer_, id) && id > 0) relation.ReleaseRecordId(id);
    }
    recordNo_ = savedRecordNo_;
    position_ = -1;
    ClearPending();
    bufferLoaded_ = false;
    if (pathKind_ == kNvxIndexPath && recordNo_ > 0) (void)RebuildKey();
  }
  state_ = kNvxBrowse;
}

// ---------------------------------------------------------------------------
// Deleting and storing

TNvxResult TNvxAccessor::Delete() {
  TNvxRelation& relation = Relation();
  const TNvxRelationLock lock(relation, TNvxRelationLock::TKind::Write);
  if (!lock.Held()) return lock.Result();
  savedRecordNo_ = recordNo_;
  // The before image goes into a scratch copy: the edit buffer may hold a
  // pending change of this accessor.
  std::vector<uint8_t> image(RecordBuffer(), RecordBuffer() + recordSize_);
  const TNvxResult deleted = relation.DeleteRecord(image.data(), savedRecordNo_);
  if (deleted.Failed()) (void)GoToRecord(savedRecordNo_);
  return deleted;
}

TNvxResult TNvxAccessor::StoreRecord(int32_t N) {
  TNvxRelation& relation = Relation();
  if (N < 0 || N > relation.GetRecordCount()) return TNvxResult::Error(NvxErr::RecordNotFound);
  if (N == 0) {
    const TNvxResult appended = PostInsert();
    NvxClearBlobDataList(pending_);
    return appended;
  }
  // The record lock keeps another accessor's or session's edit of record N
  // from being overwritten; this accessor's own edit of N holds it already.
  const bool ownLock = state_ == kNvxEdit && editRecordNo_ == N;
  if (!ownLock) {
    if (const TNvxResult locked = relation.LockRecord(N, this); locked.Failed()) return RecordError(locked);
  }
  std::vector<uint8_t> stored(static_cast<size_t>(recordSize_));
  TNvxResult result = relation.ReadRecord(N, stored.data());
  if (result.Ok()) result = relation.ModifyRecord(RecordBuffer(), stored.data(), N, pending_);
  if (!ownLock) (void)relation.UnlockRecord(N);
  NvxClearBlobDataList(pending_);
  return result;
}

// ---------------------------------------------------------------------------
// Copying values from another accessor

TNvxResult TNvxAccessor::CopyColumnFrom(int16_t TargetColumn, TNvxAccessor& Source, int16_t SourceColumn) {
  TNvxRelation& relation = Relation();
  const int16_t type = relation.GetColumnType(TargetColumn);
  if (type == ctMemo || type == ctBlob) {
    std::string text;
    if (const TNvxResult read = Source.GetColumnText(SourceColumn, text); read.Failed()) return read;
    return SetColumnFromText(TargetColumn, text, false);
  }
  if (type == ctWideMemo) {
    std::u16string text;
    if (const TNvxResult read = Source.GetColumnWideText(SourceColumn, text); read.Failed()) return read;
    return SetColumnText(TargetColumn, text, false);
  }
  TNvxVariant value;
  if (const TNvxResult read = Source.GetColumnValue(SourceColumn, value); read.Failed()) return read;
  if (!value.IsNull() && !relation.IsTypeCompatible(type, value.Kind())) {
    std::string argument(ValueKindName(value.Kind()));
    argument += "->";
    argument += NvxColumnTypeName(type);
    return Services().Fail(NvxErr::TypeMismatch, argument);
  }
  return SetColumnValue(TargetColumn, value);
}

TNvxResult TNvxAccessor::CopyColumnsFrom(TNvxAccessor& Source, const TNvxColumnMap& Map, bool WithRecordId) {
  TNvxRelation& relation = Relation();
  for (int32_t i = 0; i < Map.Count && i < TNvxColumnMap::kMaxEntries; ++i) {
    const auto target = static_cast<int16_t>(Map.Target[static_cast<size_t>(i)]);
    if (!WithRecordId && relation.GetColumnType(target) == ctRecordId) continue;
    const TNvxResult copied = CopyColumnFrom(target, Source, static_cast<int16_t>(Map.Source[static_cast<size_t>(i)]));
    if (copied.Failed()) return copied;
  }
  return TNvxResult::Success();
}

TNvxResult TNvxAccessor::CopyEntry(TNvxAccessor& Source, uint16_t SourceColumn, uint16_t TargetColumn) {
  TNvxRelation& source = Source.Relation();
  TNvxRelation& target = Relation();
  const auto from = static_cast<int16_t>(SourceColumn);
  const auto to = static_cast<int16_t>(TargetColumn);
  if (source.GetColumnType(from) == ctFloat && target.GetColumnType(to) == ctFloat) {
    TNvxVariant value;
    if (const TNvxResult read = Source.GetColumnValue(from, value); read.Failed()) return read;
    return SetColumnValue(to, value);
  }
  if (NvxTypeFacts(source.GetColumnType(from)).IsWide) {
    std::u16string text;
    const TNvxResult read = Source.GetColumnWideText(from, text);
    if (read.Failed()) return read;
    return SetColumnText(to, text, read.Value() == 0 && text.empty());
  }
  std::string text;
  const TNvxResult read = Source.GetColumnText(from, text);
  if (read.Failed()) return read;
  return SetColumnFromText(to, text, read.Value() == 0 && text.empty());
}

TNvxResult TNvxAccessor::CopyPass(TNvxAccessor& Source, const TNvxColumnMap& Map, bool FlaggedOnly, bool Links) {
  TNvxRelation& source = Source.Relation();
  TNvxRelation& target = Relation();
  TNvxResult result = TNvxResult::Success();
  for (int32_t i = 0; i < Map.Count && i < TNvxColumnMap::kMaxEntries; ++i) {
    const uint16_t from = Map.Source[static_cast<size_t>(i)];
    const uint16_t to = Map.Target[static_cast<size_t>(i)];
    const int16_t targetType = target.GetColumnType(static_cast<int16_t>(to));
    const bool link = NvxIsLinkType(targetType) &&
                      NvxColumnValueKind(source.GetColumnType(static_cast<int16_t>(from))) == kNvxVarString;
    TNvxResult copied = TNvxResult::Success();
    if (link) {
      if (!Links) continue;
      // A link from its display text, resolved by the relation.
      std::u16string text;
      copied = Source.GetColumnWideText(static_cast<int16_t>(from), text);
      if (copied.Ok()) {
        TNvxVariant value;
        value.SetString(text, text.empty());
        copied = SetFieldValue(static_cast<int16_t>(to), value);
      }
    } else {
      if (FlaggedOnly && !target.ColumnHasFlag(static_cast<int16_t>(to), kKeepSourceFlag)) continue;
      copied = CopyEntry(Source, from, to);
    }
    // The first failure stands; later entries are still copied.
    if (copied.Failed() && result.Ok()) result = copied;
  }
  return result;
}

TNvxResult TNvxAccessor::CopyFieldsFrom(TNvxAccessor& Source, const TNvxColumnMap& Map) {
  if (Map.Count == 0) return TNvxResult::Success();
  if (const TNvxResult first = CopyPass(Source, Map, false, false); first.Failed()) return first;
  if (const TNvxResult computed = NvxComputeRecordColumns(Session(), slot_, RecordBuffer(), kAppendKinds);
      computed.Failed())
    return computed;
  if (const TNvxResult second = CopyPass(Source, Map, true, false); second.Failed()) return second;
  return CopyPass(Source, Map, true, true);
}
