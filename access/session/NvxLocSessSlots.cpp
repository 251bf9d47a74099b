// The session's slots: lookups, opening tables and aliases into slots,
// closing them, and binding link and relation columns to the slots of their
// tables after every change.

#include <algorithm>

#include "access/session/NvxLocSess.h"

#include "access/session/NvxLocSessLinkModel.h"
#include "access/session/NvxLocSessFiles.h"
#include "access/session/NvxLocSessLockOrder.h"
#include "access/session/NvxLocSessNames.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "platform/AsciiCase.h"
#include "platform/PathResolve.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelationList.h"

using nvx::engine::TNvxTable;
using nvx::session::TSessionSectionGuard;

namespace {

// SlotByName appends this extension when a bare name finds no table, and OpenTable marks files
// that carry it as relation tables.
constexpr std::string_view kRelationTableExtension = ".rel";
constexpr std::string_view kSystemTablePrefix = "sys_";
constexpr std::u16string_view kSessionLogSource = u"Session";
// The index part type of a link index's second part: the linked record's number.
constexpr uint8_t kLinkedRecordPartType = 25;
// Bounds the loop in NvxUniqueRelationName, which would otherwise have no fixed end.
constexpr int32_t kMaxUniqueNameDraws = 1000;

// The length test comes first, so the comparison sees a full prefix: "sys_log" qualifies, while
// "sys" is too short and does not.
bool IsSystemTableName(std::string_view Name) {
  return Name.size() >= kSystemTablePrefix.size() &&
         NvxCompareShort(Name.substr(0, kSystemTablePrefix.size()), kSystemTablePrefix) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Lookups

TNvxRelation* TNvxLocalSession::RelationBySlot(TNvxRltnIdx Slot) const noexcept {
  // Slot 0 means "none" throughout the session, so that value and every other number out of range
  // give null instead of indexing slots_. The pointer stays owned by slots_ and dies with the
  // slot.
  if (Slot < kNvxFirstSlot || Slot > kNvxLastSlot) return nullptr;
  return slots_[static_cast<size_t>(Slot)].get();
}

TNvxTable* TNvxLocalSession::EngineTableBySlot(TNvxRltnIdx Slot) const noexcept {
  TNvxRelation* relation = RelationBySlot(Slot);
  return relation != nullptr ? relation->EngineTable() : nullptr;
}

// Gives 0 both for a slot that holds no alias and for a number out of range.
TNvxRltnIdx TNvxLocalSession::AliasBaseSlot(TNvxRltnIdx Slot) const noexcept {
  return Slot >= kNvxFirstSlot && Slot <= kNvxLastSlot ? aliasBase_[static_cast<size_t>(Slot)] : 0;
}

// An occupied slot is not necessarily an open one: CloseRelation with FreeSlot false leaves a
// closed relation in place.
bool TNvxLocalSession::IsOpenSlot(TNvxRltnIdx Slot) const {
  TNvxRelation* relation = RelationBySlot(Slot);
  return relation != nullptr && relation->IsOpen();
}

TNvxRltnIdx TNvxLocalSession::FirstEmptySlot() const noexcept {
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot)
    if (!SlotInUse(slot)) return slot;
  return 0;
}

TNvxRltnIdx TNvxLocalSession::HighestSlot() const noexcept {
  for (TNvxRltnIdx slot = kNvxLastSlot; slot >= kNvxFirstSlot; --slot)
    if (SlotInUse(slot)) return slot;
  return 0;
}

int32_t TNvxLocalSession::RelationHandle(TNvxRltnIdx Slot) const noexcept {
  // The global number is a signed 16-bit value in the list's calls. Going through uint16_t keeps
  // the handle non-negative, so -2 becomes 65534, and casting the handle back to int16_t gives -2
  // again.
  return static_cast<uint16_t>(TRelationList::GlobalNumber(Handle(), Slot));
}

int32_t TNvxLocalSession::CountRegisteredRelations() const {
  int32_t count = 0;
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot)
    if (NvxRelationList().GetRelation(Handle(), slot) != nullptr) ++count;
  return count;
}

// Returns the slot of the open table with that name, or 0. The name is tried as given first; only
// if that fails and it has no extension is it tried with the relation extension, so "links" can
// still find "links.rel".
TNvxRltnIdx TNvxLocalSession::SlotByName(std::string_view Name) const {
  const auto search = [this](std::string_view Wanted) -> TNvxRltnIdx {
    const std::string table = NvxTableNameOfFile(Wanted);
    const std::string_view folder = platform::ExtractFilePath(Wanted);
    for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
      TNvxRelation* relation = RelationBySlot(slot);
      // Names are compared without their folder. The folder is checked afterwards, and only when
      // the caller gave one.
      if (relation == nullptr || services_->CompareShortStrings(relation->Name(), table, TNvxCollateFlags::None) != 0) continue;
      if (folder.empty()) return slot;
      // With a folder, the first table of that name decides: it must lie there.
      const TNvxTable* engineTable = relation->EngineTable();
      std::string wanted;
      // Both sides must be full paths before their folders can be compared, so the wanted name is
      // resolved first. A relation without an engine table has no file and cannot match a name
      // with a folder.
      if (engineTable == nullptr || !ResolveTableFileName(Wanted, wanted)) return 0;
      return services_->CompareShortStrings(platform::ExtractFilePath(engineTable->FileName),
                                            platform::ExtractFilePath(wanted), TNvxCollateFlags::None) == 0
                 ? slot
                 : 0;
    }
    return 0;
  };
  const TNvxRltnIdx slot = search(Name);
  if (slot > 0 || !NvxExtractExtShort(Name).empty()) return slot;
  return search(std::string(Name) + std::string(kRelationTableExtension));
}

// Only B is reduced from a file name to a table name; A is compared as it is given.
bool TNvxLocalSession::SameTableName(std::string_view A, std::string_view B) {
  return NvxSameTableName(A, NvxTableNameOfFile(B));
}

TNvxAccessor* TNvxLocalSession::DefaultAccessor(TNvxRltnIdx Slot) const noexcept {
  return defaultContext_->AccessorBySlot(Slot);
}

bool TNvxLocalSession::NvxColumnExists(int32_t Number, int16_t Column) const {
  // Undoes the widening done by RelationHandle, so handles above 32767 reach the list as the
  // negative numbers they stand for.
  const auto global = static_cast<int16_t>(Number);
  if (!NvxRelationList().IsOpen(global)) return false;
  const TNvxRelation* relation = NvxRelationList().GetItem(global);
  return Column >= 1 && Column <= relation->ColumnCount();
}

// List holds Count entries of three bytes: the slot, then the column number with its low byte
// first. The bytes 5, 2, 1 mean slot 5, column 2 + 1 * 256 = 258. With a Count of 0 the answer is
// true.
bool TNvxLocalSession::NvxAllColumnsExist(const uint8_t* List, int32_t Count) const {
  for (int32_t i = 0; i < Count; ++i) {
    const uint8_t* entry = List + 3 * i;
    const auto column = static_cast<int16_t>(entry[1] | (entry[2] << 8));
    if (!NvxColumnExists(RelationHandle(entry[0]), column)) return false;
  }
  return true;
}

// An empty set passes. openSlots_ is maintained by InstallRelation and TakeRelationOut, so it
// follows the occupation of slots.
bool TNvxLocalSession::SlotsAreOpen(const TNvxRltnSet& Set) const noexcept { return RltnSetIsSubset(Set, openSlots_); }

std::string TNvxLocalSession::NvxUniqueRelationName(std::string_view Name) {
  std::string name(Name);
  for (int32_t draw = 0; SlotByName(name) > 0 && draw < kMaxUniqueNameDraws; ++draw)
    name = std::string(Name) + std::to_string(services_->RandomBelow(0x7FFFFFFF));
  return name;
}

// Finds a column by "table.column" or by its bare name, looking only at slots in Set. Column and
// Slot are written on success only, so a caller's values survive a false return.
bool TNvxLocalSession::ResolveColumnName(std::string_view Text, const TNvxRltnSet& Set, int16_t& Column,
                                         TNvxRltnIdx& Slot) const {
  // The first dot separates the parts: "orders.rel.id" asks for column "rel.id" of table "orders".
  if (const size_t dot = Text.find('.'); dot != std::string_view::npos) {
    const TNvxRltnIdx slot = SlotByName(Text.substr(0, dot));
    if (slot <= 0 || !RltnSetContains(Set, slot)) return false;
    const int16_t column = RelationBySlot(slot)->ColumnIndexOfName(Text.substr(dot + 1));
    if (column <= 0) return false;
    Column = column;
    Slot = slot;
    return true;
  }
  // A bare name may occur in several tables of the set; the lowest slot that has it wins.
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
    if (!RltnSetContains(Set, slot) || !IsOpenSlot(slot)) continue;
    if (const int16_t column = RelationBySlot(slot)->ColumnIndexOfName(Text); column > 0) {
      Column = column;
      Slot = slot;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Installing and freeing

void TNvxLocalSession::InstallRelation(TNvxRltnIdx Slot, std::unique_ptr<TNvxRelation> Relation) {
  // The reference is taken before the move below empties the parameter; the list registration
  // still needs the object's address.
  TNvxRelation& relation = *Relation;
  // Number, slot, sets and list entry change together under the section, so a thread that takes
  // the same lock does not find a half-installed relation.
  const TSessionSectionGuard guard(*this, lock_);
  relation.SetRelationNumber(static_cast<uint16_t>(Slot));
  slots_[static_cast<size_t>(Slot)] = std::move(Relation);
  // A hold left for this slot number must not pass to the new occupant, or CloseHeldTables would
  // close it unasked.
  RltnSetExclude(heldForTransaction_, Slot);
  RltnSetInclude(openSlots_, Slot);
  NvxRelationList().SetItem(static_cast<int16_t>(RelationHandle(Slot)), &relation);
}

void TNvxLocalSession::FreeSlot(TNvxRltnIdx Slot) {
  if (!SlotInUse(Slot)) return;
  // Freed outside the section: the unlock thread no longer sees the slot.
  TakeRelationOut(Slot).reset();
  linkModel_->RemoveSlotLinks(Slot);
}

// Detaches the relation from the session and hands its ownership to the caller. The list keeps
// only a plain pointer, so its entry has to be cleared before the object can be destroyed.
std::unique_ptr<TNvxRelation> TNvxLocalSession::TakeRelationOut(TNvxRltnIdx Slot) {
  const TSessionSectionGuard guard(*this, lock_);
  // The accessor leaves first: it finds its relation through the slot.
  defaultContext_->RemoveSlot(Slot);
  NvxRelationList().Clear(static_cast<int16_t>(RelationHandle(Slot)));
  RltnSetExclude(openSlots_, Slot);
  RltnSetExclude(heldForTransaction_, Slot);
  aliasBase_[static_cast<size_t>(Slot)] = 0;
  // Moving the pointer out leaves null in slots_, which is what marks the slot as empty to
  // RelationBySlot.
  return std::move(slots_[static_cast<size_t>(Slot)]);
}

// Finds a free slot, closing relations if none is left. With TemporaryFirst, temporary relations
// are given up before ordinary ones. CloseRelations spares system tables, relations in use and
// those with changes of the running transaction. A result of 0 means that nothing could be freed,
// and the error is already set.
TNvxRltnIdx TNvxLocalSession::TakeEmptySlot(bool TemporaryFirst) {
  TNvxRltnIdx slot = FirstEmptySlot();
  if (slot == 0 && TemporaryFirst) {
    CloseRelations(true, false);
    slot = FirstEmptySlot();
  }
  if (slot == 0) {
    CloseRelations(false, false);
    slot = FirstEmptySlot();
  }
  if (slot == 0) services_->SetError(NvxErr::TooManyOpenTables, "");
  return slot;
}

void TNvxLocalSession::CreateDefaultAccessor(TNvxRltnIdx Slot) {
  // When no accessor comes back, the slot simply stays without a default one.
  if (TNvxAccessorPtr accessor = NvxCreatePositionedAccessor(*this, Slot, kDefaultAccessorName))
    defaultContext_->AddAccessor(std::move(accessor));
}

// ---------------------------------------------------------------------------
// Opening

std::unique_ptr<TNvxTable> TNvxLocalSession::NewTable() {
  auto table = std::make_unique<TNvxTable>(*services_);
  table->Timing = TableTiming;
  table->Timing.Aborted = [this] { return UserAborted(); };
  table->OpenTableHook = [this](std::string_view TableName, uint16_t Flags) -> TNvxRltnIdx {
    // The engine passes complete flags, so the session's options are ignored here, while linked
    // relation tables are opened too. The hook can only return a slot, so a failure becomes 0.
    const TNvxResult opened = OpenTable(TableName, {}, true, false, true, Flags);
    return opened.Ok() ? opened.Value() : 0;
  };
  table->ReadLockSetHook = [this](const TNvxRltnSet& Slots) { return ReadLockSet(Slots); };
  table->ReadUnlockSetHook = [this](const TNvxRltnSet& Slots) { (void)ReadUnlockSet(Slots); };
  InstallIntegrityHooks(*table);
  table->HasDeleteRulesHook = [this](TNvxRelation& Table) { return HasChildTables(Table); };
  table->TransactionPartLostHook = [this](const TNvxRelation& Table) {
    // Error 3 names the file that could not keep its part.
    const TNvxTable* lost = Table.EngineTable();
    // Only the first loss within a transaction is kept; later ones do not replace the name to be
    // reported.
    if (TransactionRuns() && transactionPartLost_.empty())
      transactionPartLost_ = lost != nullptr ? lost->FileName : Table.Name();
  };
  table->LockIdleHook = [this] {
    if (unlockThread_ != nullptr) unlockThread_->NoteIdleLock();
  };
  return table;
}

// Merges the session's options into the flags a caller asks for. ReadOnly has to be applied before
// the lock file test, because opening without a lock file is allowed only when no rights remain. A
// caller's own no-lock-file flag is cleared whenever that condition does not hold.
uint16_t TNvxLocalSession::EffectiveFlags(uint16_t Flags, bool IgnoreOptions) const {
  if (IgnoreOptions) return Flags;
  if (Exclusive) Flags |= kNvxOpenExclusive;
  if (ReadOnly) Flags &= static_cast<uint16_t>(~kNvxOpenRights);
  if (UnlockedReadOnly && (Flags & kNvxOpenRights) == 0) Flags |= kNvxOpenNoLockFile;
  else Flags &= static_cast<uint16_t>(~kNvxOpenNoLockFile);
  return Flags;
}

TNvxResult TNvxLocalSession::OpenTable(std::string_view Name, std::u16string_view Key, bool IgnoreOptions,
                                       bool Tolerant, bool OpenLinked, uint16_t Flags) {
  const TNvxRltnSet openBefore = openSlots_;
  std::string fileName;
  if (const TNvxResult resolved = TableFileName(Name, fileName); resolved.Failed()) return resolved;
  // Runs before the table is opened, so that files left by a restructure are dealt with first; if
  // that fails, no slot is taken.
  if (const TNvxResult recovered = RecoverRestructure(fileName); recovered.Failed()) return recovered;
  const TNvxRltnIdx slot = TakeEmptySlot(false);
  if (slot == 0) return TNvxResult::Error(NvxErr::TooManyOpenTables);
  const std::string tableName = NvxTableNameOfFile(fileName);
  // Names must be unique in the session, since SlotByName lets the first table of a name decide. A
  // second table called "orders" is refused even if its file lies in another folder.
  if (SlotByName(tableName) > 0) return services_->Fail(NvxErr::TableNameAlreadyOpen, tableName);

  std::unique_ptr<TNvxTable> created = NewTable();
  TNvxTable& table = *created;
  Flags = EffectiveFlags(Flags, IgnoreOptions);
  table.SetFlags(Flags);
  table.FileName = fileName;
  table.IsRelationTable =
      platform::SameTextIgnoringAsciiCase(NvxExtractExtShort(fileName), kRelationTableExtension);
  table.Password = Key.empty() ? DefaultKey() : std::u16string(Key);
  // The table goes into its slot before Open, so it already has its number and list entry while
  // opening. The slot owns it from here on, which is why a failed Open has to end in FreeSlot.
  InstallRelation(slot, std::move(created));

  TNvxResult opened = TNvxResult::Success();
  try {
    opened = table.Open(Tolerant);
    // Without write access to the file, the table is tried once more with its rights removed, so
    // it may open read-only although the caller asked for more. Callers that need to write have to
    // look at the table's flags.
    if (opened == TNvxResult::Error(NvxErr::NoWriteAccessToFile) && (Flags & kNvxOpenRights) != 0) {
      table.SetFlags(static_cast<uint16_t>(Flags & ~kNvxOpenRights));
      opened = table.Open(Tolerant);
    }
  } catch (const std::exception& e) {
    // An exception is turned into a result so that it takes the same path as any failure and the
    // slot is freed.
    opened = services_->Fail(NvxErr::UnknownError, e.what());
  }
  if (opened.Failed()) {
    FreeSlot(slot);
    return opened;
  }
  if (OpenLinked) {
    // The table's own flags are handed on, not the local Flags, which still contain the rights
    // that the second attempt dropped. A tolerant open keeps the table even if a relation table is
    // missing.
    if (const TNvxResult linked = OpenRelationTables(table, table.OpenFlags()); linked.Failed() && !Tolerant) {
      TNvxRltnSet openedHere = openSlots_;
      RltnSetSubtract(openedHere, openBefore);
      CloseSlotSet(openedHere);
      return linked;
    }
  }
  CreateDefaultAccessor(slot);
  // All slots are bound again, not just this one, because tables opened earlier may link to the
  // name that has now appeared.
  ResolveLinkColumns();
  BindChecks(table, slot);
  return TNvxResult::Value(slot);
}

// Opens the relation table of each Relation column from the folder of the table itself. It stops
// at the first failure and leaves those already opened as they are; undoing that is up to
// OpenTable.
TNvxResult TNvxLocalSession::OpenRelationTables(TNvxTable& Table, uint16_t Flags) {
  const std::string folder(platform::ExtractFilePath(Table.FileName));
  for (int16_t column = 1; column <= Table.ColumnCount(); ++column) {
    if (Table.GetColumnType(column) != ctRelation) continue;
    std::string name;
    Table.GetColumnName(column, name);
    const std::string relationTable = folder + Table.GetRelationTableName(name);
    if (SlotByName(relationTable) > 0) continue;
    // OpenLinked is false, so the relation tables of a relation table are not followed and the
    // calls go no deeper than one level.
    if (const TNvxResult opened = OpenTable(relationTable, {}, false, false, false, Flags); opened.Failed())
      return opened;
  }
  return TNvxResult::Success();
}

void TNvxLocalSession::BindChecks(TNvxRelation& Relation, TNvxRltnIdx Slot) {
  for (int32_t i = 0; i < Relation.GetCheckCount(); ++i) {
    TNvxCheckDef& check = *Relation.GetCheck(i);
    try {
      // The condition is compiled against the slot, so it can only be prepared once the table is
      // installed and open.
      check.Condition().Prepare(Slot);
    } catch (const std::exception& e) {
      // The table still opens; every write it refuses names the check.
      try {
        services_->WriteLogLine(1, kSessionLogSource,
                                NvxAnsiToWide("Check \"" + check.Name() + "\" of table \"" + Relation.Name() +
                                              "\" does not compile: " + e.what()));
      } catch (const std::exception&) {
        // A log line that cannot be written is dropped.
      }
    }
  }
}

// A table that is already open is returned as it is: Key, Flags and DemandWrite then have no
// effect. Otherwise up to two attempts are made, the second without rights and only if the caller
// does not demand write access, before a password is asked for.
TNvxResult TNvxLocalSession::OpenTableWithRetry(std::string_view Name, std::u16string_view Key, bool DemandWrite,
                                                bool OpenLinked, uint16_t Flags) {
  if (const TNvxRltnIdx slot = SlotByName(Name); slot > 0) {
    (void)TakeOverReleased(slot);
    // Taking the slot over first cancels a pending release; otherwise the table would be closed
    // under its new user when held tables are closed.
    return TNvxResult::Value(slot);
  }
  if (SecureFlush) Flags |= kNvxOpenWriteThrough;
  TNvxResult opened = OpenTable(Name, Key, false, false, OpenLinked, Flags);
  if (opened == TNvxResult::Error(NvxErr::FileNotFoundOrAccessDenied) && !DemandWrite) {
    Flags &= static_cast<uint16_t>(~kNvxOpenRights);
    opened = OpenTable(Name, Key, false, false, OpenLinked, Flags);
  }
  // Flags carry what the attempts above decided, so the prompt does not bring back rights that
  // were given up.
  if (opened == TNvxResult::Error(NvxErr::InvalidCredentials)) opened = AskForPassword(Name, Flags, OpenLinked);
  return opened;
}

TNvxResult TNvxLocalSession::AskForPassword(std::string_view Name, uint16_t Flags, bool OpenLinked) {
  TNvxResult opened = TNvxResult::Error(NvxErr::InvalidCredentials);
  TNvxPasswordCallback callback = services_->PasswordCallback;
  if (callback == nullptr) return opened;
  const std::string tableName = NvxTableNameOfFile(Name);
  std::array<char16_t, 256> buffer{};
  // Only wrong credentials lead to another prompt. Success or any other error ends the loop at
  // once and is returned.
  for (int32_t prompt = 0; prompt < kMaxPasswordPrompts && opened == TNvxResult::Error(NvxErr::InvalidCredentials);
       ++prompt) {
    buffer.fill(u'\x5858');
    buffer.back() = 0;
    // A result other than 0 cancels the prompt, and the caller gets the last credentials error.
    if (callback(Handle(), tableName.c_str(), buffer.data()) != 0) break;
    // The key ends at the first zero the callback wrote: "abc" and a zero give three characters.
    // The zero set in the last place limits a key to 255 characters if the callback leaves it
    // alone.
    const auto end = std::find(buffer.begin(), buffer.end(), u'\0');
    const std::u16string key(buffer.begin(), end);
    std::fill(buffer.begin(), buffer.end(), u'\0');
    opened = OpenTable(Name, key, false, false, OpenLinked, Flags);
  }
  return opened;
}

TNvxResult TNvxLocalSession::OpenAlias(std::string_view AliasName, TNvxRelation& Relation) {
  const TNvxRltnIdx base = static_cast<TNvxRltnIdx>(Relation.RelationNumber());
  // The base must sit in one of this session's slots: only there does the
  // session keep it open until the alias has gone.
  if (RelationBySlot(base) != &Relation) return services_->Fail(NvxErr::InvalidTableNameOrNumber, Relation.Name());
  std::unique_ptr<TNvxRelation> alias = NvxCreateAliasRelation(*services_, AliasName, Relation);
  if (alias == nullptr) return services_->Fail(NvxErr::InvalidTableNameOrNumber, std::string(AliasName));
  // TakeEmptySlot is not used here, because it could make room by closing the very base this alias
  // is to stand on.
  const TNvxRltnIdx slot = FirstEmptySlot();
  if (slot == 0) return services_->Fail(NvxErr::TooManyOpenTables, "");
  // The alias opens before it is installed, so a failure needs no clean-up: the local pointer
  // destroys it and no slot was touched.
  if (const TNvxResult opened = alias->Open(false); opened.Failed()) return opened;
  InstallRelation(slot, std::move(alias));
  // This entry makes CheckNotInUse refuse to close the base. TakeRelationOut resets it to 0 when
  // the alias goes.
  aliasBase_[static_cast<size_t>(slot)] = base;
  CreateDefaultAccessor(slot);
  ResolveLinkColumns();
  return TNvxResult::Value(slot);
}

// Takes over an existing relation. If no slot can be found, it is destroyed on return, so the
// caller must not keep using a pointer to it.
TNvxResult TNvxLocalSession::AddRelation(std::unique_ptr<TNvxRelation> Relation) {
  const TNvxRltnIdx slot = TakeEmptySlot(true);
  if (slot == 0) return TNvxResult::Error(NvxErr::TooManyOpenTables);
  InstallRelation(slot, std::move(Relation));
  ResolveLinkColumns();
  CreateDefaultAccessor(slot);
  return TNvxResult::Value(slot);
}

// ---------------------------------------------------------------------------
// Closing

TNvxResult TNvxLocalSession::CheckNotInUse(TNvxRltnIdx Slot) const {
  const TNvxResult inUse = TNvxResult::Error(NvxErr::TableInUseBySession);
  TNvxRelation* relation = RelationBySlot(Slot);
  if (relation == nullptr) return TNvxResult::Success();
  // The default accessor is the one listener every open relation has.
  if (relation->ListenerCount() > 1) return inUse;
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
    if (aliasBase_[static_cast<size_t>(slot)] == Slot && slot != Slot) return inUse;
    TNvxRelation* other = RelationBySlot(slot);
    if (other == nullptr || slot == Slot || !other->IsOpen()) continue;
    for (int16_t column = 1; column <= other->ColumnCount(); ++column) {
      const TNvxAdlColumnDef* link = other->GetAdlColumnDef(column);
      // Only Relation columns hold their target open. A plain link column does not;
      // ResolveLinkColumns sets its target to 0 once the table has gone.
      if (link != nullptr && link->ColumnType == ctRelation && link->TargetSlot == static_cast<uint16_t>(Slot))
        return inUse;
    }
  }
  return TNvxResult::Success();
}

TNvxResult TNvxLocalSession::CloseRelation(TNvxRltnIdx Slot, bool CloseLinked, bool FreeSlot) {
  TNvxRelation* relation = RelationBySlot(Slot);
  if (relation == nullptr) return TNvxResult::Success();
  if (CheckNotInUse(Slot).Failed()) {
    // Temporary relations that are not in use may be what holds it.
    CloseRelations(true, false);
    if (CheckNotInUse(Slot).Failed()) return services_->Fail(NvxErr::TableInUseBySession, relation->Name());
  }
  RltnSetExclude(heldForTransaction_, Slot);
  // Temporary engine tables leave here: their files are deleted with them, and CloseLinked and
  // FreeSlot are not considered.
  if (TNvxTable* table = relation->EngineTable(); relation->IsTemporary && table != nullptr) {
    const TNvxResult deleted = CloseTemporaryTable(Slot, *table);
    ResolveLinkColumns();
    return deleted;
  }
  // The relation tables of its Relation columns, noted before the columns go.
  std::vector<TNvxRltnIdx> linked;
  if (CloseLinked)
    for (int16_t column = 1; column <= relation->ColumnCount(); ++column)
      if (const TNvxAdlColumnDef* def = relation->GetAdlColumnDef(column);
          def != nullptr && def->ColumnType == ctRelation && def->TargetSlot > 0)
        linked.push_back(static_cast<TNvxRltnIdx>(def->TargetSlot));
  // If closing fails, the relation keeps its slot and its linked tables stay open.
  if (const TNvxResult closed = relation->Close(); closed.Failed()) return closed;
  // The owner is closed by now, so its columns no longer count as a use. A relation table shared
  // with another open table still fails the check and stays open.
  for (const TNvxRltnIdx target : linked)
    if (CheckNotInUse(target).Ok()) (void)CloseRelation(target, true, true);
  // The parameter FreeSlot hides the method of the same name, so the call needs the explicit this.
  if (FreeSlot) this->FreeSlot(Slot);
  ResolveLinkColumns();
  return TNvxResult::Success();
}

// Gives up a table on behalf of its user. With changes of the running transaction it is only
// marked as held; TakeOverReleased can cancel that if the table is wanted again, and
// CloseHeldTables closes it later.
TNvxResult TNvxLocalSession::ReleaseRelation(TNvxRltnIdx Slot) {
  if (RelationBySlot(Slot) == nullptr) return TNvxResult::Success();
  if (HoldsTransactionChanges(Slot)) {
    RltnSetInclude(heldForTransaction_, Slot);
    return TNvxResult::Success();
  }
  const TNvxResult closed = CloseRelation(Slot, true, true);
  // A table released earlier may have waited for this user.
  if (!TransactionRuns() && !RltnSetIsEmpty(heldForTransaction_)) CloseHeldTables();
  return closed;
}

bool TNvxLocalSession::TakeOverReleased(TNvxRltnIdx Slot) {
  if (!RltnSetContains(heldForTransaction_, Slot)) return false;
  RltnSetExclude(heldForTransaction_, Slot);
  return true;
}

TNvxResult TNvxLocalSession::CheckNoTransactionChanges(TNvxRltnIdx Slot) {
  if (!HoldsTransactionChanges(Slot)) return TNvxResult::Success();
  return services_->Fail(NvxErr::TableInUseBySession, RelationBySlot(Slot)->Name());
}

// True only while a transaction runs and the slot's open engine table has its journal in that
// transaction. Relations without an engine table never hold changes.
bool TNvxLocalSession::HoldsTransactionChanges(TNvxRltnIdx Slot) {
  TNvxTable* table = EngineTableBySlot(Slot);
  return TransactionRuns() && table != nullptr && table->IsOpen() &&
         table->JournalState() == nvx::engine::TNvxJournalState::Transaction;
}

void TNvxLocalSession::CloseHeldTables() {
  // Closing one may free another (a relation table it used): rounds until
  // none closes.
  for (bool closed = true; closed;) {
    closed = false;
    for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
      if (!RltnSetContains(heldForTransaction_, slot) || CheckNotInUse(slot).Failed()) continue;
      // The mark goes before the close and whatever its result, so each table is tried once and
      // the rounds come to an end.
      RltnSetExclude(heldForTransaction_, slot);
      (void)CloseRelation(slot, true, true);
      closed = true;
    }
  }
}

TNvxResult TNvxLocalSession::CloseTemporaryTable(TNvxRltnIdx Slot, TNvxTable& Table) {
  ThvFileSystem* files = Table.GetFileSystem(0);
  // Copied because FreeSlot destroys the table, and its name with it, before the files are
  // deleted.
  const std::string fileName = Table.FileName;
  const TNvxResult closed = Table.Close();
  // The slot is freed and the files are deleted even if closing failed; the caller still receives
  // the failure.
  FreeSlot(Slot);
  if (files != nullptr) nvx::session::DeleteTableFiles(*files, fileName);
  return closed;
}

void TNvxLocalSession::CloseRelations(bool TemporaryOnly, bool IncludeSystem) {
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
    // Fetched anew for each slot, since closing one relation can also close its relation tables in
    // higher slots.
    TNvxRelation* relation = RelationBySlot(slot);
    if (relation == nullptr || (TemporaryOnly && !relation->IsTemporary)) continue;
    if (!IncludeSystem && IsSystemTableName(relation->Name())) continue;
    // A table with changes of the running transaction stays until its end.
    if (CheckNotInUse(slot).Ok() && !HoldsTransactionChanges(slot)) (void)CloseRelation(slot, true, true);
  }
}

void TNvxLocalSession::CloseAliases() {
  // An alias that another alias stands over goes in a later round.
  const auto standsUnder = [this](TNvxRltnIdx Slot) {
    // A slot stands under an alias if any entry of aliasBase_ names it. With alias 2 on table 1
    // and alias 3 on alias 2, the first round closes 3 and the second closes 2.
    return std::find(aliasBase_.begin(), aliasBase_.end(), Slot) != aliasBase_.end();
  };
  for (bool closed = true; closed;) {
    closed = false;
    for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
      if (aliasBase_[static_cast<size_t>(slot)] == 0 || standsUnder(slot)) continue;
      (void)RelationBySlot(slot)->Close();
      FreeSlot(slot);
      closed = true;
    }
  }
}

// Set is a copy that shrinks as slots are found empty. A successful close is noticed in the next
// round, when the slot is no longer in use. A round without progress ends the work, so relations
// still in use from outside the set stay open.
void TNvxLocalSession::CloseSlotSet(TNvxRltnSet Set) {
  // A relation another member still uses closes in a later round.
  for (int32_t round = 0; round < kNvxLastSlot && !RltnSetIsEmpty(Set); ++round) {
    bool progress = false;
    for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
      if (!RltnSetContains(Set, slot)) continue;
      if (!SlotInUse(slot)) {
        RltnSetExclude(Set, slot);
        progress = true;
      } else if (CloseRelation(slot, false, true).Ok()) {
        progress = true;
      }
    }
    if (!progress) break;
  }
  linkModel_->DropStaleLinks();
}

// ---------------------------------------------------------------------------
// Link and relation columns

void TNvxLocalSession::ResolveLinkColumns(TNvxRltnIdx First) {
  // Bindings are slot numbers that go stale when a table opens or closes, so they are rebuilt from
  // the names for every open relation from First upwards.
  for (TNvxRltnIdx slot = std::max(First, kNvxFirstSlot); slot <= kNvxLastSlot; ++slot) {
    TNvxRelation* relation = RelationBySlot(slot);
    if (relation == nullptr || !relation->IsOpen()) continue;
    bool hasLinks = false;
    RltnSetClear(relation->LinkedSlots);
    for (int16_t column = 1; column <= relation->ColumnCount(); ++column) {
      TNvxAdlColumnDef* def = relation->GetAdlColumnDef(column);
      if (def == nullptr) continue;
      if (def->ColumnType == ctRelation) {
        // The call stands left of the "or" on purpose: the other way round, columns after the
        // first bound one would be skipped and keep old slots.
        hasLinks = ResolveRelationColumn(*relation, *def) || hasLinks;
      } else if (def->ColumnType == ctLink) {
        ResolveLinkColumn(*relation, slot, column, *def);
        hasLinks = true;
      }
    }
    relation->HasLinks = hasLinks;
  }
}

// Binds a Relation column to its relation table and to the partner behind it. Everything is reset
// first, so a false return, meaning that the relation table is not open, leaves no old slot
// behind.
bool TNvxLocalSession::ResolveRelationColumn(TNvxRelation& Relation, TNvxAdlColumnDef& Column) {
  Column.TargetSlot = 0;
  Column.PartnerSlot = 0;
  Column.LinkIndexSlot = kNvxNoIndexSlot;
  const TNvxRltnIdx pairs = SlotByName(Relation.GetRelationTableName(Column.Name));
  if (pairs <= 0) return false;
  TNvxRelation& relationTable = *RelationBySlot(pairs);
  Column.TargetSlot = static_cast<uint16_t>(pairs);
  // Column 2 of the relation table links to the partner ("@": the table itself).
  if (const TNvxAdlColumnDef* partner = relationTable.GetAdlColumnDef(2)) {
    const TNvxRltnIdx partnerSlot = partner->TargetName == "@" ? pairs : SlotByName(partner->TargetName);
    Column.PartnerSlot = std::max<TNvxRltnIdx>(partnerSlot, 0);
  }
  Column.LinkIndexSlot = static_cast<uint8_t>(relationTable.IndexSlotOfNumber(1));
  // The column takes the partner's name only while that table is open; otherwise it keeps the name
  // it had.
  if (Column.PartnerSlot > 0) Column.TargetName = RelationBySlot(Column.PartnerSlot)->Name();
  return true;
}

void TNvxLocalSession::ResolveLinkColumn(TNvxRelation& Relation, TNvxRltnIdx Slot, int16_t Number,
                                         TNvxAdlColumnDef& Column) {
  Column.PartnerSlot = 0;
  // "@" stands for the table itself, so such a link is bound to its own slot. A target that is not
  // open gives 0 and is left out of LinkedSlots.
  const TNvxRltnIdx target = Column.TargetName == "@" ? Slot : SlotByName(Column.TargetName);
  Column.TargetSlot = static_cast<uint16_t>(std::max<TNvxRltnIdx>(target, 0));
  if (Column.TargetSlot > 0) RltnSetInclude(Relation.LinkedSlots, Column.TargetSlot);
  // The link's own index: first part this column, no second part or the
  // linked record's number. Only indexes already open are looked at.
  Column.LinkIndexSlot = kNvxNoIndexSlot;
  for (int16_t index = Relation.FirstIndexSlot(); index <= Relation.LastIndexSlot(); ++index) {
    const auto slot = static_cast<uint8_t>(index);
    if (!Relation.EnsureIndexOpen(slot, false)) continue;
    const TNvxIndexDesc& desc = Relation.GetIndex(slot)->Description();
    const TNvxIndexPart first = NvxIndexDescPart(desc, 1);
    const TNvxIndexPart second = NvxIndexDescPart(desc, 2);
    if (first.Column != Number) continue;
    // For column 3, an index on 3 alone or on 3 followed by the linked record's number will do. An
    // index on 3 and an ordinary column is passed over, and the first match wins.
    if (second.Column != 0 && second.Type != kLinkedRecordPartType) continue;
    Column.LinkIndexSlot = slot;
    return;
  }
}
