// The cursor's life, its twelve virtual operations, its result codes and the
// process's cursor table.

#include "access/cursor/NvxCursor.h"

#include <vector>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxSession.h"

// ---------------------------------------------------------------------------
// Result codes

std::string_view NvxCursorResultText(TNvxCursorResult Result) noexcept {
  // The texts are literals, so the returned view stays valid for the whole run. A code without a
  // case gives an empty view.
  switch (Result) {
  case TNvxCursorResult::Ok: return "Kein Fehler";
  case TNvxCursorResult::InvalidExpression: return "Ungültiger Ausdruck";
  case TNvxCursorResult::UnknownColumn: return "Unbekannte Tabellenspalte";
  case TNvxCursorResult::NoRecord: return "Datensatz existiert nicht";
  case TNvxCursorResult::InvalidAccess: return "Ungültiger Zugriff";
  case TNvxCursorResult::NoIndex: return "Der Index existiert nicht";
  case TNvxCursorResult::NotInThisContext: return "Die Funktion kann in diesem Kontext nicht aufgerufen werden";
  case TNvxCursorResult::CannotDelete: return "Kann Datensatz nicht löschen";
  case TNvxCursorResult::CannotWrite: return "Kann Datensatz nicht in die Tabelle schreiben";
  case TNvxCursorResult::TableBusy: return "Auf die Tabelle kann im Moment nicht zugegriffen werden";
  case TNvxCursorResult::InvalidCondition: return "Ungültige Suchbedingung";
  case TNvxCursorResult::TableLocked: return "Die Datenbank-Tabelle ist gesperrt";
  case TNvxCursorResult::NotEditing: return "Datensatz ist nicht im Editiermodus";
  case TNvxCursorResult::CannotExecute: return "Das SQL-Kommando kann nicht ausgeführt werden";
  case TNvxCursorResult::ReadFailed: return "Fehler beim Lesen aus Tabelle";
  case TNvxCursorResult::Unspecified: return "Unspezifizierter Fehler";
  default: return {};
  }
}

// Values and failures share one integer, told apart by sign, and the preconditions of the two
// makers keep the ranges from mixing. Value(0) is therefore a valid count of nothing and not an
// error.
TNvxCursorNumber TNvxCursorNumber::Value(int32_t Value) {
  hvPrecondition(Value >= 0, "a cursor's count or record number is 0 or more");
  return TNvxCursorNumber(Value);
}

TNvxCursorNumber TNvxCursorNumber::Failure(TNvxCursorResult Code) {
  hvPrecondition(NvxCursorFailed(Code), "a cursor failure has a negative code");
  return TNvxCursorNumber(NvxCursorResultRaw(Code));
}

// The case bit is inverted on the way: Flags of 0 compare case-sensitively, kIgnoreCase alone
// gives None, and kIgnoreCase with kPrefixMatch gives Prefix alone.
TNvxCollateFlags NvxConditionCompareFlags(uint16_t Flags) noexcept {
  TNvxCollateFlags flags = TNvxCollateFlags::None;
  if ((Flags & TNvxCursor::kIgnoreCase) == 0) flags = flags | TNvxCollateFlags::CaseSensitive;
  if ((Flags & TNvxCursor::kPrefixMatch) != 0) flags = flags | TNvxCollateFlags::Prefix;
  return flags;
}

// ---------------------------------------------------------------------------
// Life

TNvxCursor::TNvxCursor(uint16_t Handle, TNvxLocalSession& Session, TNvxRltnIdx Slot, std::string_view Name)
    : handle_(Handle),
      session_(Session),
      slot_(Slot),
      relationHandle_(Session.RelationHandle(Slot)),
      accessor_(std::make_unique<TNvxAccessor>(Session.Handle(), Slot, Name)),
      savedMarks_(std::make_unique<TNvxBookmarkList>(kMarksCapacity)),
      marks_(std::make_unique<TNvxBookmarkList>(kMarksCapacity)) {
  // The callbacks hold the cursor's address, so the cursor must not move while its accessor lives.
  // Clearing the accessor empties marks_ and leaves savedMarks_ untouched.
  accessor_->OnRecordMoved = [this](TNvxAccessor&, int32_t A, int32_t B) { OnRecordMoved(A, B); };
  accessor_->OnChanged = [this] { dirty_ = true; };
  accessor_->OnCleared = [this] { marks_->Clear(); };
}

// A pending edit or insert gives its record lock back; after the session or
// the relation went (the end of the process) there is nothing to give back.
TNvxCursor::~TNvxCursor() {
  if (RelationOpen()) accessor_->Cancel();
}

// The session is looked up by handle again because the stored reference cannot tell whether its
// session still exists. An exception during the lookup counts as not open, which lets the
// destructor ask without risk of throwing.
bool TNvxCursor::RelationOpen() const noexcept {
  try {
    const TNvxLocalSession* session = NvxGetLocalSession(accessor_->SessionHandle());
    return session != nullptr && session->RelationBySlot(slot_) != nullptr;
  } catch (const std::exception&) {
    return false;
  }
}

TNvxRelation& TNvxCursor::Relation() const { return accessor_->Relation(); }

// A relation that cannot count its records (a query's result) is walked on
// its display index.
bool TNvxCursor::CountUnknown() const { return Relation().GetRecordCount() < 0; }

TNvxCursor* TNvxCursor::CursorOf(uint16_t Handle) { return NvxCursorTable().Get(Handle); }

// ---------------------------------------------------------------------------
// The virtual operations

TNvxCursorResult TNvxCursor::Open() {
  TNvxRelation& relation = Relation();
  ownSlots_ = RltnSetOf(slot_);
  // The cursor's own slot is added to the linked ones, so it is watched even when the relation has
  // no links.
  watchedSlots_ = relation.LinkedSlots;
  RltnSetInclude(watchedSlots_, slot_);
  marksFilter_ = false;
  if (CountUnknown())
    (void)accessor_->SetAccessPath(kNvxIndexPath, relation.IdDisplayIndexSlot());
  else
    (void)accessor_->SetAccessPath(kNvxPhysicalPath, kNvxNoIndexSlot);
  // The access path must be set by now, as the query runs on it. The number returned on success is
  // dropped; only a failure code is passed on.
  const TNvxCursorNumber requeried = Requery();
  return requeried.Failed() ? requeried.Code() : TNvxCursorResult::Ok;
}

// Free calls this and then destroys the cursor, whose destructor cancels once more, so Cancel must
// accept having nothing pending. The mark lists are emptied even when the relation has gone.
void TNvxCursor::Close() {
  if (RelationOpen()) accessor_->Cancel();
  marks_->Clear();
  savedMarks_->Clear();
}

// Only a raw result of 0 passes as success; a positive result counts as a refusal too, whereas
// PostIn asks for Failed().
TNvxCursorResult TNvxCursor::FailForInsert(TNvxResult Result) {
  return Result.Raw() != 0 ? TNvxCursorResult::CannotWrite : TNvxCursorResult::Ok;
}

TNvxCursorResult TNvxCursor::BeginInsert() { return FailForInsert(accessor_->BeginInsert()); }

TNvxCursorResult TNvxCursor::BeginInsertCopy() { return FailForInsert(accessor_->InsertCopy()); }

TNvxCursorResult TNvxCursor::BeginInsertWithKey(std::u16string_view KeyText) {
  TNvxRelation& relation = Relation();
  const uint8_t index = relation.IdDisplayIndexSlot();
  // The index is tested before the insert begins, so this return leaves nothing to cancel.
  if (index == kNvxNoIndexSlot || !relation.EnsureIndexOpen(index)) return TNvxCursorResult::NoIndex;
  if (accessor_->BeginInsert().Raw() != 0) return TNvxCursorResult::CannotWrite;
  std::vector<uint8_t> key(static_cast<size_t>(relation.GetIndex(index)->KeyLength()));
  if (relation.TextToKey(index, KeyText, key.data(), u',', 1).Failed()) {
    // Without this the accessor would stay in its insert state although the caller was told that
    // the insert failed.
    accessor_->Cancel();
    return TNvxCursorResult::CannotWrite;
  }
  // The key's values go into the record before the computed columns are worked out, so those can
  // draw on them. The insert then stays open until PostInsert or CancelInsert.
  relation.KeyToRecord(index, key.data(), accessor_->RecordBuffer());
  (void)NvxComputeRecordColumns(session_, slot_, accessor_->RecordBuffer(), kNvxCalcOnPost | kNvxCalcOnWrite);
  return TNvxCursorResult::Ok;
}

// State must match exactly: PostInsert during an edit returns NotEditing and posts nothing. After
// a failed post the marks and the position are left as they were.
TNvxCursorResult TNvxCursor::PostIn(uint8_t State) {
  if (accessor_->State() != State) return TNvxCursorResult::NotEditing;
  if (accessor_->Post().Failed()) return TNvxCursorResult::CannotWrite;
  UpdateMarksAfterPost(State == kNvxEdit);
  KeepPosition();
  return TNvxCursorResult::Ok;
}

TNvxCursorResult TNvxCursor::PostInsert() { return PostIn(kNvxInsert); }

TNvxCursorResult TNvxCursor::CancelInsert() {
  if (accessor_->State() != kNvxInsert) return TNvxCursorResult::NotEditing;
  accessor_->Cancel();
  return TNvxCursorResult::Ok;
}

TNvxCursorResult TNvxCursor::Edit() {
  return accessor_->Edit().Raw() != 0 ? TNvxCursorResult::TableBusy : TNvxCursorResult::Ok;
}

TNvxCursorResult TNvxCursor::PostEdit() { return PostIn(kNvxEdit); }

// Unlike CancelInsert this does not test the state, so it returns Ok with nothing pending as well.
TNvxCursorResult TNvxCursor::CancelEdit() {
  accessor_->Cancel();
  return TNvxCursorResult::Ok;
}

TNvxCursorResult TNvxCursor::Delete() {
  return accessor_->Delete().Raw() != 0 ? TNvxCursorResult::CannotDelete : TNvxCursorResult::Ok;
}

// ---------------------------------------------------------------------------
// The cursor table

TNvxCursorTable::~TNvxCursorTable() {
  // Handles start at 1 because 0 means that there is no cursor. The counter is 16 bits wide, so
  // kSize must stay below 65535 or the loop would never end.
  for (uint16_t handle = 1; handle <= kSize; ++handle) Free(handle);
}

// Hands out the lowest free handle: with 1 and 3 in use the next is 2. Make runs under the lock,
// so two callers cannot fill the same slot. A maker that returns null ends the search with 0, as
// does a full table.
uint16_t TNvxCursorTable::Store(const TMaker& Make) {
  const std::lock_guard guard(openLock_);
  for (uint16_t handle = 1; handle <= kSize; ++handle) {
    if (entries_[handle] != nullptr) continue;
    entries_[handle] = Make(handle);
    return entries_[handle] != nullptr ? handle : 0;
  }
  return 0;
}

void TNvxCursorTable::Free(int32_t Handle) {
  if (Get(Handle) == nullptr) return;
  // The entry is emptied before Close runs, so the handle no longer leads to a cursor that is
  // being taken down, and a nested Free of it does nothing. The cursor is destroyed when this
  // function returns.
  std::unique_ptr<TNvxCursor> cursor = std::move(entries_[static_cast<size_t>(Handle)]);
  cursor->Close();
}

void TNvxCursorTable::FreeSession(const TNvxLocalSession& Session) {
  // Sessions are compared by address. Free only empties the slot and shifts nothing, so the loop
  // can go on by handle.
  for (uint16_t handle = 1; handle <= kSize; ++handle)
    if (entries_[handle] != nullptr && &entries_[handle]->Session() == &Session) Free(handle);
}

TNvxCursorTable& NvxCursorTable() {
  // Every call of the interface asks for the table: one guarded static.
  static struct TProcessTable {
    // The session list is made first so that it outlives the table: cursors
    // left at the end are closed while their sessions can still be looked up.
    bool SessionsFirst = (static_cast<void>(NvxSessionList()), true);
    // Members are initialised in the order they are declared, so this one must stay below
    // SessionsFirst.
    TNvxCursorTable Table;
    // While the table exists, a database that closes frees its cursors first.
    TProcessTable() {
      // The hook gets to the table through NvxCursorTable(), so it must not run until this
      // constructor has finished; re-entering a static's initialisation is undefined.
      NvxRegisterDatabaseClosingHook([](TNvxLocalSession& Session) { NvxCursorTable().FreeSession(Session); });
    }
    // A destructor's body runs before its members are destroyed, so the hook is gone by the time
    // the table frees its remaining cursors.
    ~TProcessTable() { NvxRegisterDatabaseClosingHook(nullptr); }
  } process;
  return process.Table;
}

bool NvxCursorHandleValid(int32_t Handle) noexcept { return NvxCursorTable().Get(Handle) != nullptr; }
