#pragma once
// TNvxAccessor: the record navigator. One accessor keeps one current position
// on one relation that sits in a slot of a local session: the current record
// number, its ordinal on the access path, a buffer with the current record,
// and the state of a pending edit or insert. Everything above the storage
// layer that reads or writes records goes through an accessor; any number of
// them may stand on one relation. Its shape is described in
// doc/design/session.md.
//
// Access paths: the physical record order, the accessor's list of marked
// records, or the key order of one index, each optionally bounded (a record
// number range, or a key range on the index path).
//
// Positions: RecordNo -1 is before the first record, 0 the new record of a
// pending insert, 1 to the record count a record. Position is the 1-based
// ordinal on the path, -1 when not yet computed, -2 when it cannot be given.
//
// Results: TNvxResult; navigation answers a missing record with -19 without
// recording it. Other failures are recorded in the session's services first.
//
// Notifications: the accessor is a listener of its relation, so deletions,
// changes and index removals made through other accessors of the process
// move or invalidate its position synchronously.
//
// The session is looked up by its handle and kept while the session list
// frees none; the relation is the one in the slot when the accessor was made,
// whose listener it is (while a walk's lock is lent, the lock's). An accessor
// must be freed before its relation is closed; one that outlives it finds
// the slot's relation again (RelationFreed).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "access/accessor/NvxAccessPaths.h"
#include "foundation/NvxBookmarks.h"
#include "foundation/NvxCommon.h"
#include "foundation/NvxVariant.h"
#include "storage/NvxRelation.h"
#include "storage/NvxResult.h"
#include "storage/NvxSession.h"
#include "storage/NvxServicesSlots.h"

class TNvxFulltextResult;
class TNvxIndexFile;
class TNvxLocalSession;
struct TNvxKeyRangeWalk;
class TNvxServices;
namespace nvx::engine {
class TNvxTable;
}

// Asks a move to read the record it reaches as well (TNvxAccessor::First).
enum class TNvxReadAhead { Record };

// Edit states.
inline constexpr uint8_t kNvxBrowse = 0;
inline constexpr uint8_t kNvxInsert = 1;
inline constexpr uint8_t kNvxEdit = 2;

// A column map: entry i (0 to Count - 1) copies Source[i] into Target[i].
struct TNvxColumnMap {
  static constexpr int32_t kMaxEntries = 1000;
  uint16_t Count = 0;
  std::array<uint16_t, kMaxEntries> Source{};
  std::array<uint16_t, kMaxEntries> Target{};
};

class TNvxAccessor final : public ThvObjectWithInterfaces, public IRelationListener {
public:
  // Names in use.
  static constexpr std::string_view kSessionDefault = "Session_Default";
  static constexpr int32_t kMarksCapacity = 1000;

  // On the open relation in Slot of the session with SessionHandle; before
  // the first record, physical path; registered as the relation's listener.
  TNvxAccessor(int16_t SessionHandle, TNvxRltnIdx Slot, std::string_view Name);
  // Unregisters from the relation. A pending change is not cancelled: the
  // owner cancels first.
  ~TNvxAccessor() override;
  TNvxAccessor(const TNvxAccessor&) = delete;
  TNvxAccessor& operator=(const TNvxAccessor&) = delete;

  // ==== identity and context
  int16_t SessionHandle() const noexcept { return sessionHandle_; }
  TNvxRltnIdx Slot() const noexcept { return slot_; }
  const std::string& Name() const noexcept { return name_; }
  TNvxLocalSession& Session() const {
    // The session found last serves until a session of the process is freed.
    if (session_ != nullptr && sessions_.Generation() == sessionGeneration_) [[likely]]
      return *session_;
    return FindSession();
  }
  TNvxRelation& Relation() const;
  TNvxServices& Services() const;

  // ==== navigation (NvxAccessorNavigation.cpp)
  TNvxResult First();
  TNvxResult Next();
  TNvxResult Prior();
  TNvxResult Last();
  // Makes record N current (-1: before the first; 0: the pending new record).
  // The record need not lie on the path.
  TNvxResult GoToRecord(int32_t N);
  // GoToRecord for a record that must lie on the path: else the accessor
  // stays where it was and the result is "record not found".
  TNvxResult GoToRecordOnPath(int32_t N);
  // Moves to the N-th record of the path: its record number, or the failure.
  TNvxNumberResult GoToPosition(int32_t N);
  // Count steps with Next or Prior, stopping at the first failure; 0 only
  // checks the position.
  TNvxResult MoveBy(int32_t Count);
  // A move of a walk that reads every record: Move (First, Last, or MoveBy
  // one or more steps) and the record reached read into the buffer, both
  // under one table read lock, so that a step costs one lock, not one for the
  // index and another for the record. The move's result; a record that
  // cannot be read shows as with RecordBuffer.
  TNvxResult First(TNvxReadAhead) { return WithRecord([this] { return First(); }); }
  TNvxResult Last(TNvxReadAhead) { return WithRecord([this] { return Last(); }); }
  TNvxResult MoveBy(int32_t Count, TNvxReadAhead) { return WithRecord([this, Count] { return MoveBy(Count); }); }
  void Reset() noexcept;
  // Searches the index in IndexSlot (its key length in Key) for the first key
  // not less than Key whose record lies on the path: the record number, 0
  // when none (the position is kept), or a refused read lock. Exact true on
  // entry asks for equal key parts; false on entry returns whether they are.
  TNvxNumberResult SeekKey(uint8_t IndexSlot, std::span<const uint8_t> Key, bool& Exact);

  // ==== position and counting
  int32_t RecordNo() const noexcept { return recordNo_; }
  // The ordinal on the path, computed when unknown; -2 when it cannot be given.
  int32_t GetPosition();
  // Records on the path; counted by stepping on a ranged index path.
  TNvxNumberResult RecordCount();
  bool IsOnPath();

  // ==== access path and ranges
  uint8_t PathKind() const noexcept { return pathKind_; }
  uint8_t IndexNo() const noexcept { return indexNo_; }
  // Kind 0 physical, 1 marked list, 2 index on slot Index (254 marks, 255
  // none). The current record stays current. -95 when the index cannot be
  // opened (the path is then unchanged).
  TNvxResult SetAccessPath(uint8_t Kind, uint8_t Index);
  int16_t KeySize() const noexcept { return static_cast<int16_t>(keyBuffer_.size()); }
  std::span<uint8_t> CurrentKey() {
    EnsureKey();
    return keyBuffer_;
  }
  // Key buffer I of the path's index; none off the index path.
  uint8_t* IndexKeyBuffer(int32_t I);
  // Copies KeySize bytes of each bound given (null leaves it as it is).
  void SetKeyRange(const uint8_t* Start, const uint8_t* End);
  void ClearRange() noexcept;
  bool HasRange() const noexcept;
  std::span<const uint8_t> RangeStart() const noexcept { return rangeStart_; }
  std::span<const uint8_t> RangeEnd() const noexcept { return rangeEnd_; }
  // Bounds from texts: a key of Separator-separated parts on the index path,
  // a record number on the others; an empty text leaves its bound.
  TNvxResult SetRangeFromText(uint8_t IndexSlot, std::u16string_view StartText, char16_t Separator,
                              std::u16string_view EndText);
  // Takes the index on which a compiled condition gives the best range, and
  // that range; nothing on the marked path or with a range set.
  void ChooseIndexForCondition(std::string& Code);

  // ==== marks
  TNvxBookmarkList& Marks() noexcept { return *marks_; }
  // Takes List as the marked list (ownership passes).
  void SetMarks(std::unique_ptr<TNvxBookmarkList> List);
  // Exchanges the marked list; the previous one goes to the caller.
  std::unique_ptr<TNvxBookmarkList> SwapMarks(std::unique_ptr<TNvxBookmarkList> List);
  // Sorts the marks by a field list, or by record number for an empty text.
  TNvxResult SortMarks(std::string_view FieldText);

  // ==== saved state (on the services' stack; pushes and pops pair up)
  void PushState();
  void PopState();

  // ==== record buffer (NvxAccessor.cpp)
  // The edit buffer while the current record is the one edited or inserted,
  // else the record as read (loaded on demand; zeros when it cannot be read).
  uint8_t* RecordBuffer();
  int32_t RecordSize() const noexcept { return recordSize_; }
  TNvxResult LoadRecord();
  // A lock that the caller holds on the accessor's relation while it walks
  // through this accessor: the records it loads and its steps on the index
  // path meanwhile take no lock of their own, and the relation is not looked
  // up again per step (nullptr ends the loan; TNvxWalkLockLoan pairs both).
  // A lock on another relation, or one that is not held, is not taken.
  void LendWalkLock(const TNvxRelationLock* Lock);
  void Invalidate() {
    EnsureKey();
    bufferLoaded_ = false;
  }
  bool BufferLoaded() const noexcept { return bufferLoaded_; }
  void CopyRecordTo(uint8_t* Dest);
  void LoadRecordFrom(const uint8_t* Source);
  // Exchanges the current record buffer with one of the caller's; the caller
  // puts the returned one back with SetBufferPointer.
  uint8_t* SwapBuffer(uint8_t* Buffer);
  void SetBufferPointer(uint8_t* Buffer);
  TNvxResult GetKey(std::span<const uint8_t> Description, uint8_t* Key);
  // The auto-number of the current record; INT32_MIN without such a column.
  int32_t GetAutoIncValue();

  // ==== full-text result (owned)
  void SetFulltextResult(std::unique_ptr<TNvxFulltextResult> Result);
  TNvxFulltextResult* FulltextResult() const noexcept { return fulltextResult_.get(); }
  void FreeFulltextResult() noexcept;

  // Copies another accessor's record state (Mode 0), also its path, key and
  // range (1 and 2); Mode 2 copies its marks, Mode 1 takes them over.
  void CopyFrom(TNvxAccessor& Other, int32_t Mode);

  // ==== editing (NvxAccessorEditing.cpp)
  uint8_t State() const noexcept { return state_; }
  int32_t EditRecordNo() const noexcept { return editRecordNo_; }
  TNvxResult BeginInsert();
  TNvxResult InsertCopy();
  TNvxResult Edit();
  TNvxResult Post();
  // Right after an insert's Post: the record as posted (the table wrote the
  // edit buffer as it stands) becomes the current record's image, so that
  // nothing reads it back; its key on the index path is built from that
  // image when first needed. Nothing when the image is loaded already or the
  // session reads no records.
  void KeepPostedRecord();
  void Cancel();
  TNvxResult Delete();
  // Writes RecordBuffer() over record N under its record lock, or appends it
  // (N = 0), outside the edit state.
  TNvxResult StoreRecord(int32_t N);
  TNvxResult PostInsert();
  TNvxResult InitRecordBuffer(bool WithDefaults);
  TNvxResult NewRecord(uint8_t* Buffer);
  void ClearRecord(uint8_t* Buffer);
  void ClearPending();
  TNvxResult CopyColumnFrom(int16_t TargetColumn, TNvxAccessor& Source, int16_t SourceColumn);
  TNvxResult CopyColumnsFrom(TNvxAccessor& Source, const TNvxColumnMap& Map, bool WithRecordId);
  TNvxResult CopyFieldsFrom(TNvxAccessor& Source, const TNvxColumnMap& Map);

  // ==== pending long values and their transfer (NvxAccessorValues.cpp)
  const TNvxBlobDataList& PendingLongValues() const noexcept { return pending_; }
  int32_t FindPending(int16_t Column) const noexcept;
  int32_t PendingSlot(int16_t Column);
  bool HasPendingValue(int16_t Column) const noexcept;
  // Opens a long value for reading: its size in bytes (a blob's without its
  // tag, which goes to Tag), or the failure. A stored record's value of
  // kLargeValueBytes or more in an engine table is only measured here and
  // stays in its file; a read of it from its start goes from the file
  // straight into the reader's buffer.
  TNvxNumberResult OpenLongValue(int16_t Column, uint16_t& Tag);
  // Copies Count bytes of the open value from byte Offset. Offset and Count
  // outside the value, or Dest too small, are refused (error 81). A large
  // value whose file changed since it was opened is read as its record holds
  // it then (error 19 when the record was deleted).
  TNvxResult ReadChunk(int64_t Offset, int32_t Count, std::span<uint8_t> Dest);
  static constexpr int64_t kLargeValueBytes = 64 * 1024;
  void EndTransfer() noexcept;
  // Starts writing a value of Size bytes (a blob's tag included).
  TNvxResult PrepareLongValue(int16_t Column, int32_t Size);
  // Copies Source into the prepared value at byte Offset; refused (error 81)
  // outside the prepared size.
  TNvxResult WriteChunk(int64_t Offset, std::span<const uint8_t> Source);
  // Sets a long value whole (a blob's tag included) with one copy; a wide
  // memo's bytes must be whole UTF-16 units (error 81).
  TNvxResult SetLongValue(int16_t Column, std::span<const uint8_t> Bytes);
  void CloseTransfer() noexcept { transferColumn_ = 0; }
  int16_t TransferColumn() const noexcept { return transferColumn_; }
  TNvxNumberResult LongValueSize(int16_t Column);
  TNvxNumberResult GetBlobTag(int16_t Column);

  // ==== column values
  // MaxLength below 0 reads all.
  TNvxResult ReadMemo(int16_t Column, std::string& Text, int32_t MaxLength);
  TNvxResult ReadBlob(int16_t Column, std::string& Data, int32_t MaxLength);
  TNvxResult ReadWideMemo(int16_t Column, std::u16string& Text, int32_t MaxChars);
  // Long columns: Value(1) when not empty, Value(0) when empty; others: the
  // relation's presence as Value(1) or Value(0).
  TNvxResult GetColumnText(int16_t Column, std::string& Text);
  TNvxResult GetColumnWideText(int16_t Column, std::u16string& Text);
  TNvxResult GetColumnValue(int16_t Column, TNvxVariant& Value);
  // Value(1) when the record had to be read (Mode not 3).
  TNvxResult GetFieldValue(uint8_t Mode, int16_t Column, TNvxVariant& Value);
  // The column in a representation, into an output sized to the column.
  TNvxResult FormatColumn(int16_t Column, TNvxFieldMode Mode, std::vector<uint8_t>& Out, bool& Present);
  // The column's data bytes without its null-flag byte, Out sized to the column.
  TNvxResult GetRawColumn(int16_t Column, std::vector<uint8_t>& Out, bool& Present);

  TNvxResult SetMemoText(int16_t Column, std::string_view Text);
  TNvxResult SetBlobText(int16_t Column, std::string_view Data) { return SetMemoText(Column, Data); }
  TNvxResult SetWideMemoText(int16_t Column, std::u16string_view Text);
  TNvxResult SetColumnFromText(int16_t Column, std::string_view Text, bool IsNull);
  TNvxResult SetColumnText(int16_t Column, std::u16string_view Text, bool IsNull);
  TNvxResult SetLongFromVariant(int16_t Column, const TNvxVariant& Value);
  // With conversion (a link from its ID or display text, an enumeration text).
  TNvxResult SetFieldValue(int16_t Column, const TNvxVariant& Value);
  // As it is, or not at all: a value the column cannot hold is recorded and
  // refused, the column unchanged: 81 for an integer out of the column's
  // range and for a text longer than the column or with a character its code
  // page lacks (nothing is cut or turned into "?"), 44 for a value of another
  // kind.
  TNvxResult SetColumnValue(int16_t Column, const TNvxVariant& Value);
  TNvxResult SetColumnFrom(int16_t Column, const void* Source, TNvxFieldMode Mode, bool IsNull);
  TNvxResult SetRawColumn(int16_t Column, const void* Source, bool IsNull) {
    return SetColumnFrom(Column, Source, fmStored, IsNull);
  }
  void SetAutoIncValue(int32_t Value);

  // ==== an object of a higher layer that serves this accessor (the
  // evaluator's view of it): owned by the accessor and freed with it.
  class TAttachment {
  public:
    virtual ~TAttachment() = default;
  };
  TAttachment* Attachment() const noexcept { return attachment_.get(); }
  void SetAttachment(std::unique_ptr<TAttachment> Attachment) noexcept { attachment_ = std::move(Attachment); }

  // ==== events (called after the accessor has adjusted itself)
  std::function<void(TNvxAccessor&, int32_t, int32_t)> OnRecordMoved;
  std::function<void()> OnChanged;
  std::function<void()> OnCleared;

  // ==== IRelationListener
  void GetName(std::string& Text) override { Text = name_; }
  void RecordMoved(int32_t A, int32_t B) override;
  void RecordChanged(int32_t N) override;
  void Changed() override;
  void Cleared() override;
  void CanRemoveIndex(uint8_t IndexSlot, bool& Allowed) override;
  void IndexRemoved(uint8_t IndexSlot) override;
  bool IsRecordInUse(int32_t N) override { return state_ == kNvxEdit && recordNo_ == N; }
  void RelationFreed() noexcept override { relation_ = nullptr; }

private:
  // Runs Move and loads the record reached under one table read lock, which
  // the index steps and the load then take no level of their own under.
  template <class TMove>
  TNvxResult WithRecord(TMove&& Move) {
    const TNvxRelationLock lock(Relation(), TNvxRelationLock::TKind::Read);
    if (!lock.Held()) return lock.Result();
    const TMoveLockLoan loan(*this, lock);
    const TNvxResult moved = Move();
    if (moved.Ok() && !bufferLoaded_ && !EditedIsCurrent()) (void)LoadRecord();
    return moved;
  }
  // Lends a move's lock to the accessor for the move, as a walk's lent lock
  // (nothing when a walk's lock is lent already). Unlike a walk, a move still
  // ends at a step that failed, as it does without the loan.
  class TMoveLockLoan {
  public:
    TMoveLockLoan(TNvxAccessor& Accessor, const TNvxRelationLock& Lock);
    ~TMoveLockLoan();
    TMoveLockLoan(const TMoveLockLoan&) = delete;
    TMoveLockLoan& operator=(const TMoveLockLoan&) = delete;

  private:
    TNvxAccessor& accessor_;
    bool lent_;
  };

  // ---- keys and paths (NvxAccessorNavigation.cpp)
  // Builds the key KeepPostedRecord left to be built, before anything reads
  // or changes the key, the image or the position.
  void EnsureKey() {
    if (keyPending_) BuildPendingKey();
  }
  void BuildPendingKey();
  void ResizeKeyBuffers();
  std::span<const uint8_t> IndexDescription();
  int32_t KeyRecordNo() const noexcept;
  static int32_t BoundRecordNo(const std::vector<uint8_t>& Bound) noexcept;
  bool OutsideRange(const uint8_t* Key);
  // IsOnPath for a record number already held to the table's record count.
  bool LiesOnPath();
  TNvxResult RebuildKey();
  TNvxResult FirstOnIndex();
  TNvxResult LastOnIndex();
  TNvxResult StepOnIndex(bool Forward);
  // Whether KeyA orders before KeyB in the path's index.
  bool KeyBefore(TNvxRelation& Relation, const uint8_t* KeyA, const uint8_t* KeyB);
  // A step on the index path under the walk's lent lock.
  TNvxKeyResult StepHeld(TNvxRelation& Relation, bool Forward);
  // The index file the walk steps on, kept across steps; null when the walk
  // has no engine table or the table no longer counts the walk's level.
  TNvxIndexFile* WalkIndex(TNvxRelation& Relation);
  TNvxResult StepOnMarks(bool Forward);
  int32_t MarkSlotOfCurrent() const;
  int32_t ComputePosition();
  TNvxNumberResult CountByStepping();
  void ArriveAt(int32_t N);
  void RepositionAfterDelete(int32_t A);

  // ---- editing
  bool HasRight(uint16_t Right) const;
  TNvxResult RecordError(TNvxResult Failure);
  TNvxResult UpdateRecord();
  TNvxResult CopyPass(TNvxAccessor& Source, const TNvxColumnMap& Map, bool FlaggedOnly, bool Links);
  TNvxResult CopyEntry(TNvxAccessor& Source, uint16_t SourceColumn, uint16_t TargetColumn);

  // ---- values
  TNvxResult ChunkOutsideValue(std::string_view What);
  // Error 14 for a number that names no column.
  TNvxResult CheckColumn(int16_t Column);
  // The value of the open transfer; none when no transfer is open or its
  // pending entry went meanwhile.
  TNvxBlobData* TransferEntry() noexcept;
  // The whole long value as stored (a blob's tag included, a wide memo's
  // UTF-16 units); empty when a transfer would find nothing to read. A value
  // read from the table for this call is moved out; the edited record's
  // pending value is copied and stays.
  TNvxResult ReadWholeValue(int16_t Column, std::string& Whole, uint16_t& Tag);
  // OpenLongValue; Measured allows a large value to stay in its file.
  TNvxNumberResult OpenTransfer(int16_t Column, uint16_t& Tag, bool Measured);
  // The value of Column in Record read whole into Value, under the caller's read lock.
  TNvxResult ReadStoredValue(const uint8_t* Record, int16_t Column, int16_t Type, TNvxBlobData& Value);
  // Opens the value of Column in the stored Record as a measured transfer
  // when it is large and lies in an engine table's file: its size, 0 when it
  // is not such a value, or the failure. Called under a read lock.
  TNvxNumberResult OpenMeasuredValue(const uint8_t* Record, int16_t Column, int16_t Type, uint16_t& Tag);
  // Reads the measured value straight into Dest when its file is unchanged
  // since the open; Done tells whether it did.
  TNvxResult ReadMeasuredInto(std::span<uint8_t> Dest, bool& Done);
  // Reads the measured value whole into transferValue_, which then serves
  // the transfer: from its chain when its file is unchanged, else as its
  // record holds it now.
  TNvxResult LoadMeasuredValue();
  std::string ColumnName(int16_t Column) const;
  bool EditedIsCurrent() const noexcept { return recordNo_ >= 0 && recordNo_ == editRecordNo_; }
  // Looks the session up by handle (under the session list's lock) and keeps it.
  TNvxLocalSession& FindSession() const;

  const TSessionList& sessions_; // the process's
  int16_t sessionHandle_;
  // The session found by handle and the session list's generation then.
  mutable TNvxLocalSession* session_ = nullptr;
  mutable uint64_t sessionGeneration_ = 0;
  TNvxRltnIdx slot_;
  // The relation this accessor listens to; null once it was freed.
  TNvxRelation* relation_ = nullptr;
  std::string name_;
  int32_t recordSize_ = 0;
  int32_t recordNo_ = -1;
  int32_t position_ = -1;
  bool bufferLoaded_ = false;
  const TNvxRelationLock* walkLock_ = nullptr;
  // The lent lock is a move's (TMoveLockLoan), not a walk's.
  bool moveLoan_ = false;
  // What a walk's steps keep (WalkIndex): its engine table, and the index
  // file of a slot as long as the table's index slots stay as they were read.
  struct TWalkIndex {
    nvx::engine::TNvxTable* Table = nullptr;
    TNvxIndexFile* Index = nullptr;
    uint8_t Slot = 0;
    uint64_t Generation = 0;
  } walkIndex_;
  // The buffers the accessor owns, and the ones in use (a caller may lend its
  // own through SwapBuffer or SetBufferPointer).
  std::unique_ptr<uint8_t[]> ownedRead_;
  std::unique_ptr<uint8_t[]> ownedEdit_;
  uint8_t* readBuffer_ = nullptr;
  uint8_t* editBuffer_ = nullptr;
  int32_t editRecordNo_ = -1;
  TNvxBlobDataList pending_;
  int32_t savedRecordNo_ = -1;
  uint8_t state_ = kNvxBrowse;
  std::vector<uint8_t> keyBuffer_;
  // The current record's key is still to be built from its image (EnsureKey).
  bool keyPending_ = false;
  uint8_t indexNo_ = kNvxNoIndexSlot;
  uint8_t pathKind_ = kNvxPhysicalPath;
  std::unique_ptr<TNvxBookmarkList> marks_;
  std::vector<uint8_t> rangeStart_;
  std::vector<uint8_t> rangeEnd_;
  // The key before a step, put back when the step fails.
  std::vector<uint8_t> savedKey_;
  std::unique_ptr<TNvxFulltextResult> fulltextResult_;
  int16_t transferColumn_ = 0;
  bool transferWriting_ = false;
  // True while a read transfer holds a stored value of its own
  // (transferValue_); else it reads or writes pending entry transferEntry_.
  bool transferOwnsEntry_ = false;
  int32_t transferEntry_ = -1;
  TNvxBlobData transferValue_;
  // A measured transfer (OpenMeasuredValue): the value of record
  // transferRecordNo_ stays in its file, in the chain at transferFirst_ with
  // transferSize_ bytes while the file's change count is transferChanges_.
  bool transferMeasured_ = false;
  int32_t transferRecordNo_ = 0;
  int32_t transferFirst_ = 0;
  int64_t transferSize_ = 0;
  uint64_t transferChanges_ = 0;
  std::unique_ptr<TAttachment> attachment_;
};

// Lends a walk's relation lock to an accessor for the scope (the lock
// outlives the loan: declare the loan after it).
class TNvxWalkLockLoan {
public:
  TNvxWalkLockLoan(TNvxAccessor& Accessor, const TNvxRelationLock& Lock) : accessor_(Accessor) {
    accessor_.LendWalkLock(&Lock);
  }
  ~TNvxWalkLockLoan() { accessor_.LendWalkLock(nullptr); }
  TNvxWalkLockLoan(const TNvxWalkLockLoan&) = delete;
  TNvxWalkLockLoan& operator=(const TNvxWalkLockLoan&) = delete;

private:
  TNvxAccessor& accessor_;
};

// Evaluates the calculated columns of kinds in Mask on Buffer, with the
// session's default accessor of Slot showing that record (formulas read
// columns through it); it keeps showing the record afterwards.
TNvxResult NvxComputeRecordColumns(int16_t SessionHandle, TNvxRltnIdx Slot, uint8_t* Buffer, uint8_t Mask);
// The same for a caller that holds the session: no lookup of the handle (it
// takes the session list's lock), which an insert would pay twice.
TNvxResult NvxComputeRecordColumns(TNvxLocalSession& Session, TNvxRltnIdx Slot, uint8_t* Buffer, uint8_t Mask);

// Applies a foreign key's rule to the child records of a key range
// (TNvxKeyRangeWalk); the session calls it through its hooks.
TNvxResult NvxWalkKeyRange(TNvxLocalSession& Session, const TNvxKeyRangeWalk& Walk);

// Registers the record accessor with the session (its default accessors and
// the walks of its foreign-key rules), keeping an alias relation registered
// before. Call once at start-up.
void NvxRegisterRecordAccessor();
