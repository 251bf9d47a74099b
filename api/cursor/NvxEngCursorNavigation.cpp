// Moving through a cursor's order through the engine interface.

#include "access/accessor/NvxAccessPaths.h"
#include "access/accessor/NvxAccessor.h"
#include "api/cursor/NvxEngCursor.h"
#include "api/frame/NvxEngBuffers.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/remote/NvxRemoteSession.h"
#include "storage/NvxIndexFile.h"

namespace {

// The answer of CompareRecords for two places: 0 before, 1 equal, 2 after.
int16_t Order(int64_t A, int64_t B) { return A < B ? 0 : (A == B ? 1 : 2); }

// The places of records A and B in index order, by their keys.
int16_t CompareInIndex(TNvxCursor& Cursor, uint8_t IndexSlot, int32_t A, int32_t B) {
  // Both keys are built through the cursor's own accessor, so the comparison moves the cursor from
  // its record and has to bring it back before returning.
  TNvxAccessor& accessor = Cursor.Accessor();
  TNvxRelation& relation = Cursor.Relation();
  // The index has to be open before GetIndex is dereferenced on the next line.
  if (!relation.EnsureIndexOpen(IndexSlot)) return NvxApiRaw(TNvxApiCode::NoIndex);
  TNvxIndexFile& index = *relation.GetIndex(IndexSlot);
  const std::span<const uint8_t> desc = index.Description();
  std::vector<uint8_t> keyA(static_cast<size_t>(index.KeyLength()) + 8), keyB(keyA.size());
  // The record number to return to after the visits to A and B.
  const int32_t saved = accessor.RecordNo();
  // Equal is the starting answer; it stands when neither key is found to go before the other.
  int16_t result = 1;
  // Both keys carry the same record number, so that equal keys compare equal.
  constexpr int32_t kSameRecordNo = 0;
  // BuildKey reads the accessor's record buffer, so the move to A has to succeed first, and A's
  // key is finished before the buffer is used for B. A record that can't be read or keyed counts
  // as the earlier one: A failing gives 0, B failing gives 2, and if both would fail A is tested
  // first and gives 0.
  if (accessor.GoToRecord(A).Failed() ||
      relation.BuildKey(accessor.RecordBuffer(), desc, keyA.data(), kSameRecordNo).Failed()) {
    result = 0;
  } else if (accessor.GoToRecord(B).Failed() ||
             relation.BuildKey(accessor.RecordBuffer(), desc, keyB.data(), kSameRecordNo).Failed()) {
    result = 2;
  } else {
    uint8_t distinct = 0;
    // One call only tells whether its first key goes before its second, so the keys are swapped
    // for a second call to tell "after" from "equal".
    if (relation.CompareKeysOf(index, keyA.data(), keyB.data(), distinct)) result = 0;
    else if (relation.CompareKeysOf(index, keyB.data(), keyA.data(), distinct)) result = 2;
  }
  (void)accessor.GoToRecord(saved);
  return result;
}

} // namespace

int16_t NvxCursorFirst(int16_t Cursor) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t { return NvxCursorResultRaw(cursor.MoveFirst()); },
      NvxOnServer32(TNvxRemoteCommand::CursorFirst, Cursor));
}

int16_t NvxCursorLast(int16_t Cursor) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t { return NvxCursorResultRaw(cursor.MoveLast()); },
      NvxOnServer32(TNvxRemoteCommand::CursorLast, Cursor));
}

int16_t NvxCursorMove(int16_t Cursor, int32_t Count) {
  // Count has to travel along with the handle, so the server side is a lambda here and not a bare
  // command as in NvxCursorFirst.
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t { return NvxCursorResultRaw(cursor.MoveBy(Count)); },
      NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorMove(Cursor, Count); }));
}

int32_t NvxCursorGetRecordNumber(int16_t Cursor) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int32_t { return cursor.RecordNo(); },
      NvxOnServer32(TNvxRemoteCommand::CursorGetRecordNumber, Cursor));
}

int32_t NvxCursorGotoRecordNumber(int16_t Cursor, int32_t RecordNumber) {
  return NvxWithCursor(
      Cursor, [&](TNvxCursor& cursor) -> int32_t { return cursor.GotoRecordNumber(RecordNumber).Raw(); },
      NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorGotoRecordNumber(Cursor, RecordNumber); }));
}

int32_t NvxCursorGetPosition(int16_t Cursor) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int32_t { return cursor.Position(); },
      NvxOnServer32(TNvxRemoteCommand::CursorGetPosition, Cursor));
}

int32_t NvxCursorGotoPosition(int16_t Cursor, int32_t Position) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int32_t { return cursor.GotoPosition(Position).Raw(); },
      NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorGotoPosition(Cursor, Position); }));
}

int32_t NvxCursorGetRecordCount(int16_t Cursor) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int32_t {
    // A failed count is reported as ReadFailed, whatever the cause was.
    const TNvxNumberResult count = cursor.PathRecordCount();
    return count.Ok() ? count.Value() : int32_t{NvxApiRaw(TNvxApiCode::ReadFailed)};
  }, NvxOnServer32(TNvxRemoteCommand::CursorGetRecordCount, Cursor));
}

int16_t NvxCursorCompareRecords(int16_t Cursor, const char* IndexName, int32_t RecordA, int32_t RecordB) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    // What "before" means depends on the path the cursor is on now. IndexName matters on an index
    // path only.
    switch (cursor.Accessor().PathKind()) {
    // In physical order the record numbers are the places: 12 against 40 gives 0.
    case kNvxPhysicalPath: return Order(RecordA, RecordB);
    case kNvxMarkedPath: {
      // The place in the mark list decides, not the record number: with marks 9, 3, 7, comparing 9
      // with 3 gives 0.
      const TNvxBookmarkList& marks = cursor.Accessor().Marks();
      return Order(marks.IndexOf(RecordA), marks.IndexOf(RecordB));
    }
    case kNvxIndexPath: {
      // The index is looked up by the name passed in, which need not be the index the cursor is
      // moving through.
      const TNvxResult found = cursor.Relation().FindIndex(NvxArgText(IndexName));
      if (found.Failed()) return NvxApiRaw(TNvxApiCode::NoIndex);
      return CompareInIndex(cursor, static_cast<uint8_t>(found.Value()), RecordA, RecordB);
    }
    default: return NvxApiRaw(TNvxApiCode::NoIndex);
    }
  }, NvxOnServer([&](TNvxRemoteSession& server) {
    return server.CursorCompareRecords(Cursor, IndexName, RecordA, RecordB);
  }));
}
