// The rows of relation tables (the n:m tables behind relation columns)
// through the engine interface: a cursor on one record's rows, and adding,
// changing and deleting a pair.
//
// A relation table's record is two link columns: the owning record's id
// (column 1) and the partner's (column 2).

#include <memory>
#include <string>
#include <vector>

#include "access/accessor/NvxAccessor.h"
#include "access/cursor/NvxCursor.h"
#include "api/frame/NvxEngBuffers.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/remote/NvxRemoteSession.h"
#include "api/record/NvxEngRecord.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationColumns.h"

namespace {

constexpr int16_t kOwnerColumn = 1;
constexpr int16_t kPartnerColumn = 2;
constexpr std::string_view kRelationCursorName = "RelTable_Access";

struct TPair {
  int32_t Own = 0;
  int32_t Partner = 0;
};

TPair PairOf(TNvxRelation& Pairs, const uint8_t* Row) {
  TPair pair;
  (void)Pairs.GetLinkField(Row, kOwnerColumn, pair.Own);
  (void)Pairs.GetLinkField(Row, kPartnerColumn, pair.Partner);
  return pair;
}

// The record numbers of the rows that Keep accepts, in record-number order;
// a failed read ends the walk with its result.
template <class TKeep>
TNvxResult RowsWhere(TNvxRelation& Pairs, TKeep&& Keep, std::vector<int32_t>& Rows) {
  // The read lock covers the whole walk and is released on return, so callers can go on to edit or
  // delete a row they found.
  const TNvxRelationLock lock(Pairs, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return lock.Result();
  std::vector<uint8_t> row(static_cast<size_t>(Pairs.GetRecordSize()));
  // Record numbers start at 1 and the last one equals the record count. One row buffer is reused
  // for each read, so Keep gets a decoded pair and not a pointer into the row.
  for (int32_t n = 1; n <= Pairs.GetRecordCount(); ++n) {
    // Rows may already hold earlier matches at this point; callers must drop the list when the
    // walk fails.
    if (const TNvxResult read = Pairs.ReadRecord(n, row.data()); read.Failed()) return read;
    if (Keep(PairOf(Pairs, row.data()))) Rows.push_back(n);
  }
  return TNvxResult::Success();
}

bool IsRelationTable(const TNvxRelation& Relation) {
  // The count is tested before the types, so column 2 is known to exist when its type is asked
  // for.
  return Relation.IsRelationTable && Relation.ColumnCount() >= kPartnerColumn &&
         Relation.GetColumnType(kOwnerColumn) == ctLink && Relation.GetColumnType(kPartnerColumn) == ctLink;
}

// Writes the pending insert or edit of the cursor with Partner as the pair's
// second id (and Own as its first): the cursor's code.
TNvxCursorResult WritePair(TNvxCursor& Cursor, int32_t Own, int32_t Partner, bool Inserting) {
  // An insert or edit must already have been begun: the ids go into the accessor's record buffer,
  // and the post at the end stores that buffer. For an edit, Own is the value the row was found
  // by, so its first column stays the same.
  TNvxRelation& pairs = Cursor.Relation();
  uint8_t* row = Cursor.Accessor().RecordBuffer();
  pairs.SetLinkField(row, kOwnerColumn, false, Own);
  pairs.SetLinkField(row, kPartnerColumn, false, Partner);
  return Inserting ? Cursor.PostInsert() : Cursor.PostEdit();
}

} // namespace

int16_t NvxCursorOpenRelationTable(int16_t Cursor, const uint8_t* Record, const char* Column) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    TNvxRelation& relation = cursor.Relation();
    if (!relation.HasRecordIdColumn()) return NvxApiRaw(TNvxApiCode::NoRecordIdColumn);
    const int16_t column = relation.ColumnIndexOfName(NvxArgText(Column));
    const TNvxAdlColumnDef* def =
        column >= 1 && relation.GetColumnType(column) == ctRelation ? relation.GetAdlColumnDef(column) : nullptr;
    if (def == nullptr || def->TargetSlot == 0) return NvxApiRaw(TNvxApiCode::UnknownColumn);
    int32_t id = 0;
    (void)relation.GetRecordId(Record != nullptr ? Record : cursor.Accessor().RecordBuffer(), id);

    TNvxLocalSession& session = cursor.Session();
    const auto slot = static_cast<TNvxRltnIdx>(def->TargetSlot);
    // The table chooses the handle and passes it to the factory, so the cursor is constructed
    // knowing its own handle.
    const uint16_t handle = NvxCursorTable().Store([&](uint16_t Handle) {
      return std::make_unique<TNvxCursor>(Handle, session, slot, kRelationCursorName);
    });
    if (handle == 0) return NvxApiRaw(TNvxApiCode::OutOfMemory);
    TNvxCursor& rows = *NvxCursorTable().Get(handle);
    if (const TNvxCursorResult opened = rows.Open(); NvxCursorFailed(opened)) {
      // The new cursor is already stored, so each failure from here on has to free its handle, or
      // the slot would stay taken.
      NvxCursorTable().Free(handle);
      return NvxCursorResultRaw(opened);
    }
    std::vector<int32_t> owned;
    // With id 7 and the rows (7,3), (8,3) and (7,9) as records 1 to 3, owned becomes 1 and 3.
    if (RowsWhere(rows.Relation(), [id](const TPair& Pair) { return Pair.Own == id; }, owned).Failed()) {
      NvxCursorTable().Free(handle);
      return NvxApiRaw(TNvxApiCode::ReadFailed);
    }
    rows.InsertMaster = static_cast<uint8_t>(cursor.Handle());
    rows.ClearMarks();
    // The marks are what limits the view to this owner. They are filled before the marked order is
    // selected, and MoveFirst comes last so that it runs in that order. An owner without rows
    // still gets a valid handle.
    for (const int32_t row : owned) rows.Marks().Add(row);
    (void)rows.SetIndexByName(TNvxCursor::kMarkedOrderName, true);
    rows.FixedRange = true;
    (void)rows.MoveFirst();
    return static_cast<int16_t>(handle);
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorOpenRelationTable(Cursor, Record, Column); }));
}

int16_t NvxCursorSetRelationPair(int16_t Cursor, int32_t Own, int32_t Old, int32_t New) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    if (!IsRelationTable(cursor.Relation())) return NvxApiRaw(TNvxApiCode::NotInThisContext);
    if (Old == New) return 0;
    // With Own 7, Old 0 and New 9 appends (7,9); Old 3 and New 9 turns (7,3) into (7,9); Old 3 and
    // New 0 deletes (7,3).
    if (Old <= 0) {
      if (const TNvxCursorResult begun = cursor.BeginInsert(); NvxCursorFailed(begun)) return NvxCursorResultRaw(begun);
      return NvxCursorResultRaw(WritePair(cursor, Own, New, true));
    }
    std::vector<int32_t> found;
    const auto isPair = [Own, Old](const TPair& Pair) { return Pair.Own == Own && Pair.Partner == Old; };
    if (RowsWhere(cursor.Relation(), isPair, found).Failed()) return NvxApiRaw(TNvxApiCode::ReadFailed);
    if (found.empty()) return NvxApiRaw(TNvxApiCode::NoRecord);
    // If the pair occurs more than once, the row with the lowest record number is taken and the
    // others stay.
    if (cursor.Accessor().GoToRecord(found.front()).Failed()) return NvxApiRaw(TNvxApiCode::NoRecord);
    if (New <= 0) return NvxCursorResultRaw(cursor.Delete());
    // The edit must succeed before WritePair touches the record buffer, as this is the step that
    // locks the row.
    if (const TNvxCursorResult edited = cursor.Edit(); NvxCursorFailed(edited)) return NvxCursorResultRaw(edited);
    return NvxCursorResultRaw(WritePair(cursor, Own, New, false));
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorSetRelationPair(Cursor, Own, Old, New); }));
}
