/*
 * Keeps one position on a relation, with the record image, key, marks and saved state that belong
 * to it. The constructor allocates the buffers and registers as a listener; the relation's
 * notifications then correct the position or drop the image. Images are read on demand:
 * RecordBuffer gives the edit buffer while the edited record is current, and otherwise loads the
 * record if bufferLoaded_ is false. A key left pending is built from the present image, so methods
 * such as LoadRecordFrom, PushState and RecordChanged call EnsureKey before they go on.
 */
#include "access/accessor/NvxAccessor.h"

#include <cstring>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxStack.h"
#include "storage/NvxRelationKeyRules.h"
#include "storage/NvxRelationList.h"
#include "storage/NvxServices.h"

// ---------------------------------------------------------------------------
// Life

TNvxAccessor::TNvxAccessor(int16_t SessionHandle, TNvxRltnIdx Slot, std::string_view Name)
    : sessions_(NvxSessionList()), sessionHandle_(SessionHandle), slot_(Slot), name_(Name),
      marks_(std::make_unique<TNvxBookmarkList>(kMarksCapacity)) {
  // relation_ is still null here, so this call looks up the session and its slot; a slot without
  // an open relation fails the precondition.
  TNvxRelation& relation = Relation();
  recordSize_ = relation.GetRecordSize();
  const size_t size = static_cast<size_t>(std::max(recordSize_, 0));
  ownedRead_ = std::make_unique<uint8_t[]>(size);
  ownedEdit_ = std::make_unique<uint8_t[]>(size);
  readBuffer_ = ownedRead_.get();
  editBuffer_ = ownedEdit_.get();
  ResizeKeyBuffers();
  // Registered once the buffers and key vectors stand, so a notification finds them ready.
  relation.AddListener(this);
  relation_ = &relation;
}

TNvxAccessor::~TNvxAccessor() {
  // RelationFreed sets relation_ to null, so an accessor that outlives its relation does not call
  // into a destroyed object.
  if (relation_ != nullptr) relation_->RemoveListener(this);
}

TNvxLocalSession& TNvxAccessor::FindSession() const {
  // The generation is read before the look-up. If a session is freed in between, the number kept
  // is already out of date and the next Session() searches again; read afterwards, it could make a
  // stale pointer look current.
  const uint64_t generation = sessions_.Generation();
  TNvxLocalSession* session = NvxGetLocalSession(sessionHandle_);
  hvPrecondition(session != nullptr, "an accessor's session exists");
  session_ = session;
  sessionGeneration_ = generation;
  return *session;
}

TNvxRelation& TNvxAccessor::Relation() const {
  // A walk's lent lock names the relation: no lookup per record.
  if (walkLock_ != nullptr) return walkLock_->LockedRelation();
  // The relation it listens to: no look-up of the session and the slot.
  if (relation_ != nullptr) [[likely]]
    return *relation_;
  // Reached before the constructor has set relation_ or after RelationFreed has cleared it.
  TNvxRelation* relation = Session().RelationBySlot(slot_);
  if (relation == nullptr) [[unlikely]]
    hvPrecondition(false, "an accessor's slot holds an open relation");
  return *relation;
}

TNvxServices& TNvxAccessor::Services() const { return Session().Services(); }

// ---------------------------------------------------------------------------
// The record buffer

void TNvxAccessor::LendWalkLock(const TNvxRelationLock* Lock) {
  // Relation() is evaluated while an earlier loan may still stand, so the new lock is checked
  // against that loan's relation. A lock that does not qualify leaves none lent, and the index
  // file kept for the steps is forgotten in each case.
  walkLock_ = Lock != nullptr && Lock->HoldsReadOn(Relation()) ? Lock : nullptr;
  walkIndex_ = {};
  if (walkLock_ != nullptr) walkIndex_.Table = walkLock_->LockedRelation().EngineTable();
}

TNvxAccessor::TMoveLockLoan::TMoveLockLoan(TNvxAccessor& Accessor, const TNvxRelationLock& Lock)
    : accessor_(Accessor), lent_(Accessor.walkLock_ == nullptr && Lock.Held()) {
  if (!lent_) return;
  // The move took Lock on the accessor's relation just now: no look-up to check it.
  accessor_.walkLock_ = &Lock;
  accessor_.walkIndex_ = {};
  accessor_.walkIndex_.Table = Lock.LockedRelation().EngineTable();
  accessor_.moveLoan_ = true;
}

TNvxAccessor::TMoveLockLoan::~TMoveLockLoan() {
  // When a walk had already lent its lock, lent_ is false and that loan must outlast this move.
  if (!lent_) return;
  accessor_.moveLoan_ = false;
  accessor_.LendWalkLock(nullptr);
}

uint8_t* TNvxAccessor::RecordBuffer() {
  EnsureKey();
  if (EditedIsCurrent()) return editBuffer_;
  if (!bufferLoaded_) (void)LoadRecord();
  return readBuffer_;
}

TNvxResult TNvxAccessor::LoadRecord() {
  if (recordNo_ < 1) {
    // The empty record counts as read: a record image put in stays until the
    // accessor moves.
    std::memset(readBuffer_, 0, static_cast<size_t>(recordSize_));
    bufferLoaded_ = true;
    return TNvxResult::Success();
  }
  TNvxRelation& relation = Relation();
  const TNvxResult read = walkLock_ != nullptr ? relation.ReadRecordHeld(recordNo_, readBuffer_, *walkLock_)
                                               : relation.ReadSingleRecord(recordNo_, readBuffer_);
  if (read.Failed()) {
    // A record that cannot be read shows as empty, never as another record's bytes.
    std::memset(readBuffer_, 0, static_cast<size_t>(recordSize_));
    bufferLoaded_ = false;
    return read;
  }
  bufferLoaded_ = true;
  // The key of a record reached by a step stays as the step found it: a key
  // that another session changed meanwhile must not move the scan.
  if (pathKind_ == kNvxIndexPath && (keyPending_ || KeyRecordNo() != recordNo_))
    (void)relation.BuildKey(readBuffer_, IndexDescription(), keyBuffer_.data(), recordNo_);
  keyPending_ = false;
  return TNvxResult::Success();
}

void TNvxAccessor::CopyRecordTo(uint8_t* Dest) {
  std::memcpy(Dest, RecordBuffer(), static_cast<size_t>(recordSize_));
}

void TNvxAccessor::LoadRecordFrom(const uint8_t* Source) {
  // A pending key belongs to the image about to be overwritten, so it is built first.
  EnsureKey();
  // The copy is the current record: nothing is read first.
  const bool edited = EditedIsCurrent();
  uint8_t* buffer = edited ? editBuffer_ : readBuffer_;
  // memmove allows a source that overlaps the buffer; a source that is the buffer itself needs no
  // copy.
  if (buffer != Source) std::memmove(buffer, Source, static_cast<size_t>(recordSize_));
  if (!edited) bufferLoaded_ = true;
}

uint8_t* TNvxAccessor::SwapBuffer(uint8_t* Buffer) {
  EnsureKey();
  if (recordNo_ > 0 && recordNo_ == editRecordNo_) return std::exchange(editBuffer_, Buffer);
  // The caller's bytes count as the current record from here on, so RecordBuffer returns them
  // without reading.
  bufferLoaded_ = true;
  return std::exchange(readBuffer_, Buffer);
}

void TNvxAccessor::SetBufferPointer(uint8_t* Buffer) {
  EnsureKey();
  if (recordNo_ > 0 && recordNo_ == editRecordNo_) {
    editBuffer_ = Buffer;
  } else if (Buffer != readBuffer_) {
    readBuffer_ = Buffer;
    // Another buffer does not hold the current record yet, so the next access reads into it.
    // Setting the same pointer again keeps the loaded image.
    bufferLoaded_ = false;
  }
}

TNvxResult TNvxAccessor::GetKey(std::span<const uint8_t> Description, uint8_t* Key) {
  return Relation().BuildKey(RecordBuffer(), Description, Key, recordNo_);
}

int32_t TNvxAccessor::GetAutoIncValue() {
  int32_t id = INT32_MIN;
  (void)Relation().GetRecordId(RecordBuffer(), id);
  return id;
}

// ---------------------------------------------------------------------------
// Full-text result and marks

void TNvxAccessor::SetFulltextResult(std::unique_ptr<TNvxFulltextResult> Result) {
  fulltextResult_ = std::move(Result);
}

void TNvxAccessor::FreeFulltextResult() noexcept { fulltextResult_.reset(); }

void TNvxAccessor::SetMarks(std::unique_ptr<TNvxBookmarkList> List) {
  // marks_ is dereferenced without a test by SortMarks, CopyFrom and the notifications, so it must
  // not become null.
  hvPrecondition(List != nullptr, "a marked list is given");
  marks_ = std::move(List);
}

std::unique_ptr<TNvxBookmarkList> TNvxAccessor::SwapMarks(std::unique_ptr<TNvxBookmarkList> List) {
  hvPrecondition(List != nullptr, "a marked list is given");
  return std::exchange(marks_, std::move(List));
}

TNvxResult TNvxAccessor::SortMarks(std::string_view FieldText) {
  TNvxResult result = TNvxResult::Success();
  if (FieldText.empty())
    marks_->Sort();
  else
    result = Relation().SortBookmarks(FieldText, *marks_);
  // Sorting changes the ordinals but not the current record; -1 has the position computed again
  // when asked for.
  if (pathKind_ == kNvxMarkedPath) position_ = -1;
  return result;
}

// ---------------------------------------------------------------------------
// Saved state

void TNvxAccessor::PushState() {
  // PopState takes these off in exactly the reverse order, so a change here needs the same change
  // there. Path kind and index number lie above the key blocks because the key size depends on
  // them. Edit state, pending values, marks and the record's bytes are not saved.
  EnsureKey();
  TNvxStack& stack = Services().Stack();
  stack.Push(rangeEnd_.data(), static_cast<uint32_t>(rangeEnd_.size()));
  stack.Push(rangeStart_.data(), static_cast<uint32_t>(rangeStart_.size()));
  stack.Push(keyBuffer_.data(), static_cast<uint32_t>(keyBuffer_.size()));
  stack.Push(&indexNo_, 1);
  stack.Push(&pathKind_, 1);
  const uint8_t loaded = bufferLoaded_ ? 1 : 0;
  stack.Push(&loaded, 1);
  stack.Push(&position_, 4);
  stack.Push(&recordNo_, 4);
}

void TNvxAccessor::PopState() {
  TNvxStack& stack = Services().Stack();
  stack.Pop(&recordNo_, 4);
  stack.Pop(&position_, 4);
  // The flag is popped only to reach the values below it. The bytes were not saved, so
  // bufferLoaded_ ends as false and the record is read again on demand.
  uint8_t loaded = 0;
  stack.Pop(&loaded, 1);
  stack.Pop(&pathKind_, 1);
  stack.Pop(&indexNo_, 1);
  // Must follow the two pops above: the key vectors need the restored path's size before the
  // blocks are copied into them.
  ResizeKeyBuffers();
  // The blocks were pushed at this path's key size; a smaller block (the
  // index went meanwhile) fills only its part.
  const auto popKey = [&stack](std::vector<uint8_t>& Key) {
    const uint32_t size = std::min<uint32_t>(stack.TopSize(), static_cast<uint32_t>(Key.size()));
    stack.Pop(Key.data(), size);
  };
  popKey(keyBuffer_);
  popKey(rangeStart_);
  popKey(rangeEnd_);
  keyPending_ = false;
  bufferLoaded_ = false;
}

// ---------------------------------------------------------------------------
// Copying another accessor's state

void TNvxAccessor::CopyFrom(TNvxAccessor& Other, int32_t Mode) {
  EnsureKey();
  if (Mode != 0) Other.EnsureKey();
  // If this read fails, the buffer holds zeros and the flag stays false; both are copied, so this
  // accessor tries its own read later.
  if (!Other.bufferLoaded_) (void)Other.LoadRecord();
  recordNo_ = Other.recordNo_;
  position_ = Other.position_;
  bufferLoaded_ = Other.bufferLoaded_;
  // Both copies use this accessor's record size, so the two accessors must stand on relations with
  // equal record sizes.
  std::memcpy(readBuffer_, Other.readBuffer_, static_cast<size_t>(recordSize_));
  pending_ = Other.pending_;
  editRecordNo_ = Other.editRecordNo_;
  std::memcpy(editBuffer_, Other.editBuffer_, static_cast<size_t>(recordSize_));
  state_ = Other.state_;
  if (Mode == 0) return;
  pathKind_ = Other.pathKind_;
  indexNo_ = Other.indexNo_;
  keyBuffer_ = Other.keyBuffer_;
  rangeStart_ = Other.rangeStart_;
  rangeEnd_ = Other.rangeEnd_;
  if (Mode == 2) {
    marks_->Assign(*Other.marks_);
  } else {
    // Other receives a new empty list in exchange, since an accessor must hold one.
    SetMarks(Other.SwapMarks(std::make_unique<TNvxBookmarkList>(kMarksCapacity)));
  }
}

// ---------------------------------------------------------------------------
// Notifications of the relation

void TNvxAccessor::RecordMoved(int32_t A, int32_t B) {
  // A is the record deleted and B, when above 0, the one that took its number. With A = 3 and B =
  // 10, an accessor on 10 goes to 3. One on 3 is repositioned first, and should it land on 10, the
  // test that follows brings it back to 3.
  EnsureKey();
  if (recordNo_ == A) RepositionAfterDelete(A);
  if (B > 0 && B != A) {
    if (recordNo_ == B) {
      recordNo_ = A;
      bufferLoaded_ = false;
    }
    // A pending edit follows its record to the new number, or Post would address the old one.
    if (editRecordNo_ == B) editRecordNo_ = A;
  }
  // A measured long value follows its record; a deleted one is gone.
  if (transferRecordNo_ == A) transferRecordNo_ = 0;
  else if (B > 0 && transferRecordNo_ == B) transferRecordNo_ = A;
  marks_->RecordMoved(A, B);
  if (OnRecordMoved) OnRecordMoved(*this, A, B);
}

void TNvxAccessor::RecordChanged(int32_t N) {
  // Comes before the image is dropped, because a pending key can be built only from it.
  EnsureKey();
  if (N == recordNo_) bufferLoaded_ = false;
  if (OnChanged) OnChanged();
}

void TNvxAccessor::Changed() {
  EnsureKey();
  bufferLoaded_ = false;
  if (OnChanged) OnChanged();
}

void TNvxAccessor::Cleared() {
  Reset();
  transferRecordNo_ = 0;
  marks_->Clear();
  fulltextResult_.reset();
  if (OnCleared) OnCleared();
}

void TNvxAccessor::CanRemoveIndex(uint8_t IndexSlot, bool& Allowed) {
  if (pathKind_ != kNvxIndexPath || indexNo_ != IndexSlot) return;
  if (Session().DefaultAccessor(slot_) == this) return;
  // Allowed is only ever lowered here, so an objection from another listener stands. The session's
  // default accessor does not object; IndexRemoved puts it on the physical path instead.
  Allowed = false;
}

void TNvxAccessor::IndexRemoved(uint8_t IndexSlot) {
  if (pathKind_ == kNvxIndexPath && indexNo_ == IndexSlot) {
    // The path's index went: the records stay, in physical order.
    pathKind_ = kNvxPhysicalPath;
    indexNo_ = kNvxNoIndexSlot;
    ResizeKeyBuffers();
    // In physical order the record number itself serves as the ordinal.
    position_ = recordNo_;
    return;
  }
  // The slots above the removed one move down: after slot 1 goes, an accessor on slot 3 continues
  // on slot 2. The value for no index is kept out of this.
  if (indexNo_ != kNvxNoIndexSlot && IndexSlot < indexNo_) --indexNo_;
}

// ---------------------------------------------------------------------------
// Computing calculated columns

TNvxResult NvxComputeRecordColumns(int16_t SessionHandle, TNvxRltnIdx Slot, uint8_t* Buffer, uint8_t Mask) {
  TNvxLocalSession* session = NvxGetLocalSession(SessionHandle);
  hvPrecondition(session != nullptr, "a session computes the columns");
  return NvxComputeRecordColumns(*session, Slot, Buffer, Mask);
}

TNvxResult NvxComputeRecordColumns(TNvxLocalSession& Session, TNvxRltnIdx Slot, uint8_t* Buffer, uint8_t Mask) {
  TNvxRelation* relation = Session.RelationBySlot(Slot);
  hvPrecondition(relation != nullptr, "the slot holds a relation");
  // Formulas read columns through the default accessor, so it must show this record before
  // ComputeColumns runs. The copy is skipped when Buffer is already its record buffer, or when the
  // slot has no default accessor.
  if (TNvxAccessor* shown = Session.DefaultAccessor(Slot); shown != nullptr && shown->RecordBuffer() != Buffer)
    shown->LoadRecordFrom(Buffer);
  return relation->ComputeColumns(Buffer, Mask);
}

// ---------------------------------------------------------------------------
// Registration with the session

void NvxRegisterRecordAccessor() {
  // Starts from the hooks registered so far, so that entries not set below keep their values.
  TNvxAccessHooks hooks = NvxRegisteredAccessHooks();
  hooks.CreateAccessor = [](TNvxLocalSession& Session, TNvxRltnIdx Slot, std::string_view Name) {
    // The session receives a bare pointer and has to give it back through FreeAccessor, which
    // deletes it.
    return new TNvxAccessor(Session.Handle(), Slot, Name);
  };
  hooks.FreeAccessor = [](TNvxAccessor* Accessor) { delete Accessor; };
  hooks.SlotOf = [](const TNvxAccessor& Accessor) { return Accessor.Slot(); };
  hooks.First = [](TNvxAccessor& Accessor) { return Accessor.First().Raw(); };
  hooks.PushState = [](TNvxAccessor& Accessor) { Accessor.PushState(); };
  hooks.PopState = [](TNvxAccessor& Accessor) { Accessor.PopState(); };
  hooks.SwapBuffer = [](TNvxAccessor& Accessor, uint8_t* Buffer) { return Accessor.SwapBuffer(Buffer); };
  hooks.SetBufferPointer = [](TNvxAccessor& Accessor, uint8_t* Buffer) { Accessor.SetBufferPointer(Buffer); };
  hooks.WalkKeyRange = NvxWalkKeyRange;
  NvxRegisterAccessHooks(hooks);
}
