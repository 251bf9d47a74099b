// TNvxResultSet as a relation: row navigation, reading rows, long values of
// the origin columns, locks, names and the operations a result set refuses.

#include <algorithm>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxString.h"
#include "sql/plan/NvxQueryExecPlan.h"
#include "sql/resultset/NvxResultSet.h"
#include "storage/NvxServices.h"

namespace {

// ColumnNumberOf returns it negated, so an answer below 1 means that no column was found.
constexpr int16_t kNoColumn = 10; // the column number answer for a name that names none

// Call on the relation and column a stored result column is read from; Failure
// for a calculated column.
template <class TResult, class TCall>
TResult WithOrigin(const TNvxResultSet& Result, int16_t Column, TResult Failure, TCall Call) {
  // Call receives the origin's own column number, since result column 2 may be column 7 of its
  // table. A slot without a relation in the session gives Failure too.
  TNvxRltnIdx slot = 0;
  int16_t origin = 0;
  TNvxRelation* relation = Result.OriginRelation(Column);
  if (relation == nullptr || !Result.OriginOf(Column, slot, origin)) return Failure;
  return Call(*relation, origin);
}

} // namespace

// Goes through Services().Fail with the result's name as detail, unlike the plain
// TNvxResult::Error that other methods here return.
TNvxResult TNvxResultSet::NotSupported() {
  return Services().Fail(NvxErr::NotSupportedAtLevel, name_);
}

// ---------------------------------------------------------------------------
// Opening and closing

TNvxResult TNvxResultSet::DoOpen(bool) {
  // Opening runs no plan: the result shows whatever rows_ holds, which is nothing until a Refresh
  // has succeeded.
  AllocateRecordBuffer();
  open_ = true;
  return TNvxResult::Success();
}

TNvxResult TNvxResultSet::CloseStorage() {
  if (open_) {
    // The temporary indexes of the tables read go through the table itself
    // (not an alias over it), which then lists its indexes without them: a
    // listed index whose file is gone is damaged for every later write.
    for (const TNvxRltnIdx slot : slots_) {
      // A base above 0 means that the slot is an alias; otherwise the slot's own relation is used.
      const TNvxRltnIdx base = session_.AliasBaseSlot(slot);
      if (TNvxRelation* relation = session_.RelationBySlot(base > 0 ? base : slot)) (void)relation->DropUnusedIndexes();
    }
  }
  // Only the rows go. plan_ and context_ are kept here, so a later Refresh can fill the list
  // again.
  rows_.clear();
  open_ = false;
  return TNvxRelation::CloseStorage();
}

// ---------------------------------------------------------------------------
// Rows as records

TNvxNumberResult TNvxResultSet::FirstRecord() {
  // To the outside, record numbers are row numbers from 1 to RowCount(), not record numbers of the
  // tables beneath.
  return RowCount() > 0 ? TNvxNumberResult::Value(1) : TNvxNumberResult::FromRaw(-NvxErr::RecordNotFound);
}

TNvxNumberResult TNvxResultSet::NextRecord(int32_t RecordNo) {
  // With 3 rows, 0 gives 1, 2 gives 3, and 3 gives RecordNotFound. Comparing before adding also
  // keeps RecordNo + 1 from overflowing.
  return RecordNo < RowCount() ? TNvxNumberResult::Value(std::max(RecordNo + 1, 1))
                               : TNvxNumberResult::FromRaw(-NvxErr::RecordNotFound);
}

TNvxNumberResult TNvxResultSet::PriorRecord(int32_t RecordNo) {
  // One past the end is a valid start, so that a reader can step back from there: with 3 rows, 4
  // gives 3, while 1 and 5 give RecordNotFound.
  return RecordNo >= 2 && RecordNo <= RowCount() + 1 ? TNvxNumberResult::Value(RecordNo - 1)
                                                     : TNvxNumberResult::FromRaw(-NvxErr::RecordNotFound);
}

TNvxNumberResult TNvxResultSet::LastRecord() {
  return RowCount() > 0 ? TNvxNumberResult::Value(RowCount()) : TNvxNumberResult::FromRaw(-NvxErr::RecordNotFound);
}

TNvxResult TNvxResultSet::ReadRecord(int32_t RecordNo, uint8_t* Record) {
  // Record 0 is the empty record: all columns NULL, and no accessor is moved.
  if (RecordNo == 0) {
    std::fill(Record, Record + GetRecordSize(), uint8_t{0});
    return TNvxResult::Success();
  }
  const int32_t* row = Row(RecordNo);
  if (row == nullptr) return TNvxResult::Error(NvxErr::RecordNotFound);
  // Reading moves the accessors of all slots, so whatever else uses this context finds them on the
  // row read last.
  for (size_t position = 0; position < slots_.size(); ++position) {
    TNvxAccessor& accessor = *context_->AccessorBySlot(slots_[position]);
    if (row[position] <= 0) {
      // The missing side of an outer join. Without the reset the accessor would still stand on an
      // earlier row's record, and BuildRow would copy its values.
      accessor.Reset();
    } else if (const TNvxResult shown = accessor.GoToRecord(row[position]); shown.Failed()) {
      // Leaves Record unwritten and the accessors of earlier slots already moved.
      return shown;
    }
  }
  return BuildRow(Record);
}

// Every slot gets a fresh record buffer, and the first failure ends the call. The result of
// BuildRow is dropped on purpose: a calculated column that fails on a new record stays NULL and
// does not prevent the record.
TNvxResult TNvxResultSet::InitNewRecord(uint8_t* Record) {
  for (const TNvxRltnIdx slot : slots_)
    if (const TNvxResult made = context_->AccessorBySlot(slot)->InitRecordBuffer(true); made.Failed()) return made;
  (void)BuildRow(Record);
  return TNvxResult::Success();
}

// ---------------------------------------------------------------------------
// Columns and their origins

const TNvxColumnOrigin* TNvxResultSet::ColumnOrigin(int16_t Column) const {
  // Columns count from 1, the list from 0. Callers that skip the null test must have checked the
  // column number themselves.
  return Column >= 1 && Column <= ColumnCount() ? origins_[static_cast<size_t>(Column - 1)].get() : nullptr;
}

// Use Slot and OriginColumn only after true: they stay untouched for a calculated or unknown
// column, but are already written when the slot turns out to be 0.
bool TNvxResultSet::OriginOf(int16_t Column, TNvxRltnIdx& Slot, int16_t& OriginColumn) const {
  const TNvxColumnOrigin* origin = ColumnOrigin(Column);
  if (origin == nullptr || origin->IsCalculated()) return false;
  const TNvxColumnDef& def = *GetColumnDef(Column);
  Slot = static_cast<TNvxRltnIdx>(def.SourceSlot);
  OriginColumn = static_cast<int16_t>(def.SourceColumn);
  return Slot > 0;
}

TNvxRelation* TNvxResultSet::OriginRelation(int16_t Column) const {
  TNvxRltnIdx slot = 0;
  int16_t column = 0;
  // Null has three causes: a column number out of range, a calculated column, or a slot with no
  // relation in the session.
  return OriginOf(Column, slot, column) ? session_.RelationBySlot(slot) : nullptr;
}

TNvxResult TNvxResultSet::GetColumnOrigin(int16_t Column, std::string& TableName, std::string& ColumnName) {
  TableName.clear();
  ColumnName.clear();
  // Only a number out of range is an error. A calculated column succeeds with both names empty,
  // which is how a caller recognises it.
  if (Column < 1 || Column > ColumnCount()) return TNvxResult::Error(kNoColumn);
  TNvxRltnIdx slot = 0;
  int16_t column = 0;
  if (!OriginOf(Column, slot, column)) return TNvxResult::Success();
  TNvxRelation* relation = session_.RelationBySlot(slot);
  // The origin relation is asked in turn, so a result set that reads another result set still
  // names the table at the bottom.
  return relation != nullptr ? relation->GetColumnOrigin(column, TableName, ColumnName) : TNvxResult::Success();
}

void TNvxResultSet::GetQualifiedColumnName(int16_t Column, std::string& Name) {
  Name.clear();
  const TNvxColumnDef* def = GetColumnDef(Column);
  // The definition is tested first because ColumnOrigin gives null for a number out of range and
  // is dereferenced here. Unknown and calculated columns leave Name empty.
  if (def == nullptr || ColumnOrigin(Column)->IsCalculated()) return;
  TNvxRelation* origin = OriginRelation(Column);
  // A stored column whose slot has no relation falls back to its plain name in the result.
  if (origin == nullptr) {
    Name = def->Name;
    return;
  }
  std::string column;
  // Takes the column's name in its own table, which may differ from the name the result shows.
  origin->GetColumnName(static_cast<int16_t>(def->SourceColumn), column);
  Name = origin->Name() + "." + column;
}

// Accepts a number ("3" or "$3"), a plain name, or a name qualified by its table.
int16_t TNvxResultSet::ColumnNumberOf(std::string_view Name) {
  if (Name.empty()) return -kNoColumn;
  if (Name.front() == '$') Name.remove_prefix(1);
  if (!Name.empty() && std::all_of(Name.begin(), Name.end(), [](char Ch) { return Ch >= '0' && Ch <= '9'; })) {
    // More than five digits count as no column, which keeps stoi in range; "000003" is thus
    // refused as well. The range test comes before the cast to int16_t, so "99999" cannot wrap
    // into a valid number.
    const int number = Name.size() > 5 ? 0 : std::stoi(std::string(Name));
    return number >= 1 && number <= ColumnCount() ? static_cast<int16_t>(number) : int16_t{-kNoColumn};
  }
  std::string table;
  std::string_view column = Name;
  if (const size_t dot = Name.find('.'); dot != std::string_view::npos) {
    // The first dot separates the parts. The table part is compared as a file name: "Orders.Name"
    // looks for columns whose origin file is "Orders.dat".
    table = std::string(Name.substr(0, dot)) + ".dat";
    column = Name.substr(dot + 1);
  }
  for (int16_t i = 1; i <= ColumnCount(); ++i) {
    const TNvxColumnDef& def = *GetColumnDef(i);
    if (!table.empty()) {
      TNvxRelation* origin = OriginRelation(i);
      // Calculated columns have no origin relation, so a qualified name never finds them; a plain
      // name does.
      if (origin == nullptr) continue;
      std::string file;
      origin->GetFileName(file);
      if (NvxCompareStr(file, table) != 0) continue;
    }
    // Compares the name within the result. When several columns share a name, the first one wins.
    if (NvxCompareStr(def.Name, column) == 0) return i;
  }
  return -kNoColumn;
}

// An empty description is a valid answer here, not a refusal.
TNvxResult TNvxResultSet::GetIdDisplayDesc(TNvxIndexFieldList& Desc) {
  ClearIndexFields(Desc);
  return TNvxResult::Success();
}

// This and the following long value readers translate only the column number; FirstBlock is passed
// on as it came. A calculated column has no origin to read from and gets error 117.
TNvxNumberResult TNvxResultSet::GetBlobSize(int16_t Column, int32_t FirstBlock) {
  return WithOrigin(*this, Column, TNvxNumberResult::Error(NvxErr::NotSupportedAtLevel),
                    [&](TNvxRelation& Origin, int16_t OriginColumn) { return Origin.GetBlobSize(OriginColumn, FirstBlock); });
}

TNvxNumberResult TNvxResultSet::GetMemoSize(int16_t Column, int32_t FirstBlock) {
  return WithOrigin(*this, Column, TNvxNumberResult::Error(NvxErr::NotSupportedAtLevel),
                    [&](TNvxRelation& Origin, int16_t OriginColumn) { return Origin.GetMemoSize(OriginColumn, FirstBlock); });
}

TNvxResult TNvxResultSet::ReadMemo(int16_t Column, int32_t FirstBlock, std::string& Text, bool SingleLine,
                                   int32_t MaxLength) {
  return WithOrigin(*this, Column, TNvxResult::Error(NvxErr::NotSupportedAtLevel), [&](TNvxRelation& Origin, int16_t OriginColumn) {
    return Origin.ReadMemo(OriginColumn, FirstBlock, Text, SingleLine, MaxLength);
  });
}

int32_t TNvxResultSet::GetBlobTag(int16_t Column, int32_t FirstBlock) {
  // The tag is a plain number that carries no error, so a calculated column answers 0.
  return WithOrigin(*this, Column, 0,
                    [&](TNvxRelation& Origin, int16_t OriginColumn) { return Origin.GetBlobTag(OriginColumn, FirstBlock); });
}

TNvxResult TNvxResultSet::ReadBlob(int16_t Column, int32_t FirstBlock, std::string& Data) {
  return WithOrigin(*this, Column, TNvxResult::Error(NvxErr::NotSupportedAtLevel), [&](TNvxRelation& Origin, int16_t OriginColumn) {
    return Origin.ReadBlob(OriginColumn, FirstBlock, Data);
  });
}

TNvxResult TNvxResultSet::ReadBlobWide(int16_t Column, int32_t FirstBlock, std::u16string& Text) {
  return WithOrigin(*this, Column, TNvxResult::Error(NvxErr::NotSupportedAtLevel), [&](TNvxRelation& Origin, int16_t OriginColumn) {
    return Origin.ReadBlobWide(OriginColumn, FirstBlock, Text);
  });
}

void TNvxResultSet::GetDatabasePath(std::string& Path) {
  Path.clear();
  if (TNvxRelation* primary = PrimaryRelation()) primary->GetDatabasePath(Path);
}

// ---------------------------------------------------------------------------
// What the primary relation answers

int32_t TNvxResultSet::GetCheckCount() {
  // Checks come from the primary relation even when the result spans several slots; those of the
  // other tables are not listed.
  TNvxRelation* primary = PrimaryRelation();
  return primary != nullptr ? primary->GetCheckCount() : 0;
}

TNvxCheckDef* TNvxResultSet::GetCheck(int32_t Index) {
  TNvxRelation* primary = PrimaryRelation();
  return primary != nullptr ? primary->GetCheck(Index) : nullptr;
}

// Reaches only the primary relation. Without one there is nothing to write, and that counts as
// success.
TNvxResult TNvxResultSet::Flush(bool Force) {
  TNvxRelation* primary = PrimaryRelation();
  return primary != nullptr ? primary->Flush(Force) : TNvxResult::Success();
}

void TNvxResultSet::ReleaseRecordId(int32_t Id) {
  if (TNvxRelation* primary = PrimaryRelation()) primary->ReleaseRecordId(Id);
}

int16_t TNvxResultSet::ReadLockCount() {
  TNvxRelation* primary = PrimaryRelation();
  // Only a result over one slot passes on its table's count; over several slots the answer is 0,
  // even while locks are held.
  return slots_.size() == 1 && primary != nullptr ? primary->ReadLockCount() : int16_t{0};
}

int16_t TNvxResultSet::WriteLockCount() {
  TNvxRelation* primary = PrimaryRelation();
  return slots_.size() == 1 && primary != nullptr ? primary->WriteLockCount() : int16_t{0};
}

bool TNvxResultSet::CheckForChanges() {
  bool changed = false;
  // The call stands left of the ||, so each relation is asked even after one has reported a
  // change. The other way round, the slots after the first change would be skipped.
  for (const TNvxRltnIdx slot : slots_)
    if (TNvxRelation* relation = session_.RelationBySlot(slot)) changed = relation->CheckForChanges() || changed;
  return changed;
}

// Write and exclusive locks concern the primary relation alone, unlike read locks, which cover all
// slots.
TNvxResult TNvxResultSet::TryWriteLock() {
  TNvxRelation* primary = PrimaryRelation();
  return primary != nullptr ? primary->TryWriteLock() : NotSupported();
}

TNvxResult TNvxResultSet::LockExclusive() {
  TNvxRelation* primary = PrimaryRelation();
  return primary != nullptr ? primary->LockExclusive() : NotSupported();
}

// Locks the same set as Refresh. ReadUnlock releases whatever lockSet_ then holds, so SetPlan must
// not come between the two.
TNvxResult TNvxResultSet::ReadLock() { return session_.ReadLockSet(lockSet_); }

TNvxResult TNvxResultSet::ReadUnlock() { return session_.ReadUnlockSet(lockSet_); }

TNvxResult TNvxResultSet::WriteLock() {
  TNvxRelation* primary = PrimaryRelation();
  return primary != nullptr ? primary->WriteLock() : NotSupported();
}

TNvxResult TNvxResultSet::WriteUnlock() {
  TNvxRelation* primary = PrimaryRelation();
  return primary != nullptr ? primary->WriteUnlock() : NotSupported();
}

TNvxResult TNvxResultSet::UnlockExclusive() {
  TNvxRelation* primary = PrimaryRelation();
  return primary != nullptr ? primary->UnlockExclusive() : NotSupported();
}

// RecordNo is a row number and is translated into the primary table's record. The test below 1
// catches both -1 (no such row) and 0 (a row without a primary record).
TNvxResult TNvxResultSet::LockRecord(int32_t RecordNo, IRelationListener* Requester) {
  TNvxRelation* primary = PrimaryRelation();
  const int32_t record = RecordNumberOfRow(RecordNo);
  if (primary == nullptr || record < 1) return TNvxResult::Error(NvxErr::RecordNotFound);
  return primary->LockRecord(record, Requester);
}

// The row is looked up again, so it must still name the record that LockRecord locked: the row
// list may not change in between.
TNvxResult TNvxResultSet::UnlockRecord(int32_t RecordNo) {
  TNvxRelation* primary = PrimaryRelation();
  const int32_t record = RecordNumberOfRow(RecordNo);
  if (primary == nullptr || record < 1) return TNvxResult::Error(NvxErr::RecordNotFound);
  return primary->UnlockRecord(record);
}

TNvxResult TNvxResultSet::RecordMoved(int32_t From, int32_t To) {
  TNvxRelation* primary = PrimaryRelation();
  if (primary == nullptr) return NotSupported();
  // Both row numbers become table records; a row that does not exist is passed on as 0, not as -1.
  return primary->RecordMoved(std::max(RecordNumberOfRow(From), 0), std::max(RecordNumberOfRow(To), 0));
}

// ---------------------------------------------------------------------------
// What a result set does not offer

void TNvxResultSet::AttachIndex(uint8_t, std::string_view) { (void)NotSupported(); }
// The raw refusal is returned where a number is expected, as in GetSessionCount below; it is
// neither a slot nor a count.
int16_t TNvxResultSet::DetachIndex(uint8_t) { return NotSupported().Raw(); }
void TNvxResultSet::InvalidateBuffers() {}
TNvxResult TNvxResultSet::AssignRecordId(uint8_t*) { return NotSupported(); }
TNvxResult TNvxResultSet::NoteRecordId(const uint8_t*) { return NotSupported(); }
TNvxResult TNvxResultSet::GetIdDisplayText(int32_t, std::u16string& Text) {
  // Cleared first, so that a caller who ignores the refusal does not read an old text.
  Text.clear();
  return NotSupported();
}
TNvxResult TNvxResultSet::FulltextSearch(std::string_view, std::u16string_view, int16_t, TNvxFulltextResult&) {
  return NotSupported();
}
int16_t TNvxResultSet::GetSessionCount() { return NotSupported().Raw(); }
// Only the plain ReadLock is offered over the slots; there is no trying form for the whole set.
TNvxResult TNvxResultSet::TryReadLock() { return NotSupported(); }
void TNvxResultSet::Synchronize(int16_t, int64_t) { (void)NotSupported(); }
