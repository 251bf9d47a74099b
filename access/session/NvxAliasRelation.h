#pragma once
// TNvxVirtualRelation: an open relation shown a second time in a session,
// under another name and in another slot (a self-join, a table linked to
// itself, a cursor linked to a master on its own table).
//
// The alias owns no storage. It keeps its own name, open state, copies of the
// base relation's column definitions and its own record buffer; every other
// operation goes to the relation it stands for, the base relation. Records,
// indexes, locks and files are the base relation's, and so are the errors:
// they name the base relation's files.
//
// The alias listens to the base relation and passes each notification on to
// its own listeners (the accessors standing on the alias), so that a change
// made on either side reaches the accessors of both. A record lock asked for
// through the alias is the base relation's: the base asks its listeners, and
// the alias answers for its own accessors.
//
// The base relation must stay open while the alias exists, and the alias must
// be freed before it. The session keeps to this: a relation an alias stands
// over is in use (CheckNotInUse) and does not close.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "storage/NvxRelation.h"

class TNvxVirtualRelation final : public TNvxRelation {
public:
  // Registers the alias as a listener of BaseRelation; the alias is closed.
  TNvxVirtualRelation(TNvxServices& Services, TNvxRelation& BaseRelation, std::string_view AliasName);
  // Unregisters the alias from the base relation.
  ~TNvxVirtualRelation() override;

  TNvxRelation& BaseRelation() const noexcept { return base_; }
  const std::string& AliasName() const noexcept { return aliasName_; }
  // The listener the alias registered with the base relation.
  IRelationListener& AsListener() noexcept { return listener_; }

  // ==== the alias's own

  // Opened: true between a successful open and a successful Close.
  bool IsOpen() override { return opened_; }
  // AliasName, also when the base relation's file has an extension.
  void GetFileName(std::string& Name) override { Name = aliasName_; }
  void GetName(std::string& Name) override { Name = aliasName_; }
  // Copies the base relation's column definitions (kept when it has them
  // already), open flags, auto-number column and index-slot bookmarks, and
  // makes a record buffer of the base relation's record size. -88 (recorded
  // with the base relation's name) when the base relation is not open.
  TNvxResult DoOpen(bool Tolerant) override;
  // The base class's Close on the alias; the base relation stays open.
  TNvxResult Close() override;

  // ==== forwarded to the base relation

  bool IsReadOnly() override { return base_.IsReadOnly(); }
  bool IsExclusive() override { return base_.IsExclusive(); }
  int16_t GetLevel() override { return base_.GetLevel(); }
  int32_t GetRecordSize() override { return base_.GetRecordSize(); }
  int32_t GetRecordCount() override { return base_.GetRecordCount(); }
  int32_t GetCheckCount() override { return base_.GetCheckCount(); }
  TNvxCheckDef* GetCheck(int32_t Index) override { return base_.GetCheck(Index); }
  int32_t GetForeignKeyCount() override { return base_.GetForeignKeyCount(); }
  TNvxForeignKeyDef* GetForeignKey(int32_t Index) override { return base_.GetForeignKey(Index); }

  int16_t FirstIndexSlot() override { return base_.FirstIndexSlot(); }
  int16_t LastIndexSlot() override { return base_.LastIndexSlot(); }
  TNvxIndexFile* GetIndex(uint8_t Slot) override { return base_.GetIndex(Slot); }
  TNvxResult OpenIndex(std::string_view Name) override { return base_.OpenIndex(Name); }
  void AttachIndex(uint8_t Slot, std::string_view Name) override { base_.AttachIndex(Slot, Name); }
  int16_t DetachIndex(uint8_t Slot) override { return base_.DetachIndex(Slot); }
  void GetIndexFileName(std::string_view Name, std::string& Path) override { base_.GetIndexFileName(Name, Path); }
  void StoreIndexList() override { base_.StoreIndexList(); }
  ThvFileSystem* GetFileSystem(uint8_t Kind) override { return base_.GetFileSystem(Kind); }
  TNvxNumberResult GetBlobSize(int16_t Column, int32_t FirstBlock) override {
    return base_.GetBlobSize(Column, FirstBlock);
  }
  TNvxNumberResult GetMemoSize(int16_t Column, int32_t FirstBlock) override {
    return base_.GetMemoSize(Column, FirstBlock);
  }
  TNvxResult ReadMemo(int16_t Column, int32_t FirstBlock, std::string& Text, bool SingleLine,
                      int32_t MaxLength) override {
    return base_.ReadMemo(Column, FirstBlock, Text, SingleLine, MaxLength);
  }
  int32_t GetBlobTag(int16_t Column, int32_t FirstBlock) override { return base_.GetBlobTag(Column, FirstBlock); }
  TNvxResult ReadBlob(int16_t Column, int32_t FirstBlock, std::string& Data) override {
    return base_.ReadBlob(Column, FirstBlock, Data);
  }
  TNvxResult ReadBlobWide(int16_t Column, int32_t FirstBlock, std::u16string& Text) override {
    return base_.ReadBlobWide(Column, FirstBlock, Text);
  }
  TNvxResult VerifyIndexes(TNvxRelation& Report) override { return base_.VerifyIndexes(Report); }
  bool IsQueryResult() override { return base_.IsQueryResult(); }

  TNvxNumberResult DeleteAll() override { return base_.DeleteAll(); }
  TNvxResult Flush(bool Force) override { return base_.Flush(Force); }
  void InvalidateBuffers() override { base_.InvalidateBuffers(); }
  void GetDatabasePath(std::string& Path) override { base_.GetDatabasePath(Path); }
  TNvxResult GetColumnOrigin(int16_t Column, std::string& TableName, std::string& ColumnName) override {
    return base_.GetColumnOrigin(Column, TableName, ColumnName);
  }
  int32_t GetCapacity() override { return base_.GetCapacity(); }

  int16_t ColumnNumberOf(std::string_view Name) override { return base_.ColumnNumberOf(Name); }
  TNvxResult GetIdDisplayDesc(TNvxIndexFieldList& Desc) override { return base_.GetIdDisplayDesc(Desc); }
  TNvxKeyResult IndexFirst(uint8_t Slot, uint8_t* Key) override { return base_.IndexFirst(Slot, Key); }
  TNvxKeyResult IndexNext(uint8_t Slot, uint8_t* Key) override { return base_.IndexNext(Slot, Key); }
  TNvxKeyResult IndexLast(uint8_t Slot, uint8_t* Key) override { return base_.IndexLast(Slot, Key); }
  TNvxKeyResult IndexPrior(uint8_t Slot, uint8_t* Key) override { return base_.IndexPrior(Slot, Key); }
  TNvxNumberResult FirstRecord() override { return base_.FirstRecord(); }
  TNvxNumberResult NextRecord(int32_t RecordNo) override { return base_.NextRecord(RecordNo); }
  TNvxNumberResult PriorRecord(int32_t RecordNo) override { return base_.PriorRecord(RecordNo); }
  TNvxNumberResult LastRecord() override { return base_.LastRecord(); }
  TNvxResult AssignRecordId(uint8_t* Record) override { return base_.AssignRecordId(Record); }
  TNvxResult NoteRecordId(const uint8_t* Record) override { return base_.NoteRecordId(Record); }
  void ReleaseRecordId(int32_t Id) override { base_.ReleaseRecordId(Id); }
  TNvxResult ReadRecord(int32_t RecordNo, uint8_t* Record) override { return base_.ReadRecord(RecordNo, Record); }
  TNvxResult InitNewRecord(uint8_t* Record) override { return base_.InitNewRecord(Record); }
  TNvxNumberResult AppendRecord(uint8_t* Record, const TNvxBlobDataList& BlobData) override {
    return base_.AppendRecord(Record, BlobData);
  }
  TNvxResult ModifyRecord(uint8_t* NewRecord, const uint8_t* OldRecord, int32_t RecordNo,
                          const TNvxBlobDataList& BlobData) override {
    return base_.ModifyRecord(NewRecord, OldRecord, RecordNo, BlobData);
  }
  TNvxResult DeleteRecord(const uint8_t* Record, int32_t RecordNo) override {
    return base_.DeleteRecord(Record, RecordNo);
  }
  TNvxResult ComputeColumns(uint8_t* Record, uint8_t KindMask) override {
    return base_.ComputeColumns(Record, KindMask);
  }
  int32_t GetLastRecordId() override { return base_.GetLastRecordId(); }
  TNvxResult WriteMemo(uint8_t* Record, int16_t Column, std::string_view Text) override {
    return base_.WriteMemo(Record, Column, Text);
  }
  TNvxResult WriteBlob(uint8_t* Record, int16_t Column, std::string_view Data) override {
    return base_.WriteBlob(Record, Column, Data);
  }
  TNvxResult WriteBlobWide(uint8_t* Record, int16_t Column, std::u16string_view Text) override {
    return base_.WriteBlobWide(Record, Column, Text);
  }
  // The text is emptied first, so that a failure leaves none.
  TNvxResult GetIdDisplayText(int32_t Id, std::u16string& Text) override;
  int16_t FulltextIndexOf(std::string_view Name) override { return base_.FulltextIndexOf(Name); }
  TNvxResult FulltextSearch(std::string_view IndexName, std::u16string_view SearchText, int16_t Mode,
                            TNvxFulltextResult& Result) override {
    return base_.FulltextSearch(IndexName, SearchText, Mode, Result);
  }
  int16_t GetSessionCount() override { return base_.GetSessionCount(); }
  int16_t ReadLockCount() override { return base_.ReadLockCount(); }
  int16_t WriteLockCount() override { return base_.WriteLockCount(); }
  bool CheckForChanges() override { return base_.CheckForChanges(); }
  TNvxResult TryReadLock() override { return base_.TryReadLock(); }
  TNvxResult TryWriteLock() override { return base_.TryWriteLock(); }
  TNvxResult LockExclusive() override { return base_.LockExclusive(); }
  TNvxResult ReadLock() override { return base_.ReadLock(); }
  TNvxResult WriteLock() override { return base_.WriteLock(); }
  TNvxResult ReadUnlock() override { return base_.ReadUnlock(); }
  TNvxResult WriteUnlock() override { return base_.WriteUnlock(); }
  TNvxResult UnlockExclusive() override { return base_.UnlockExclusive(); }
  // The base relation's record lock. While it asks its listeners, the alias
  // does not ask Requester (as the base relation does not ask it either).
  TNvxResult LockRecord(int32_t RecordNo, IRelationListener* Requester) override;
  TNvxResult RecordMoved(int32_t From, int32_t To) override { return base_.RecordMoved(From, To); }
  TNvxResult UnlockRecord(int32_t RecordNo) override { return base_.UnlockRecord(RecordNo); }
  void Synchronize(int16_t IndexCount, int64_t ChangeCounter) override {
    base_.Synchronize(IndexCount, ChangeCounter);
  }

private:
  // The alias's side as a listener of the base relation: every notification
  // goes on to the alias's own listeners.
  class TListener final : public IRelationListener {
  public:
    explicit TListener(TNvxVirtualRelation& Alias) : alias_(Alias) {}
    // "VirtualRelation_" and the alias's name.
    void GetName(std::string& Name) override;
    void RecordMoved(int32_t A, int32_t B) override;
    void RecordChanged(int32_t RecordNo) override;
    void Changed() override;
    void Cleared() override;
    void CanRemoveIndex(uint8_t Slot, bool& Allowed) override;
    void IndexRemoved(uint8_t Slot) override;
    // True as soon as one listener of the alias (other than the one asking
    // for the lock through the alias) answers true.
    bool IsRecordInUse(int32_t RecordNo) override;

  private:
    TNvxVirtualRelation& alias_;
  };

  // The base relation's index-slot bookmarks and calculation kinds, which the
  // base class's own operations read on the alias.
  void CopyBaseBookmarks() noexcept;

  bool opened_ = false;
  std::string aliasName_;
  TNvxRelation& base_;
  TListener listener_{*this};
  // The listener asking for a record lock through the alias, while it asks.
  IRelationListener* lockRequester_ = nullptr;
};

// Makes the session able to open aliases (OpenAlias): registers the alias
// relation's creation with it. Process-wide; call once at start-up, while no
// session exists. Needs no record accessor.
void NvxRegisterAliasRelation();
