// A cursor's marks, condition markings and filters through the engine
// interface.

#include <span>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "api/cursor/NvxEngFulltextSearchRec.h"
#include "api/cursor/NvxEngCursor.h"
#include "api/cursor/NvxEngCursorProgress.h"
#include "api/frame/NvxEngBuffers.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/remote/NvxRemoteSession.h"
#include "foundation/NvxCodePage.h"
#include "storage/NvxRelation.h"

int16_t NvxCursorAddMarks(int16_t Cursor, const int32_t* RecordNumbers, int32_t Count) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    // Tested before the span is made, because a negative Count cast to size_t would become a huge
    // length. An empty list is no failure. From 5, 0, -2, 7 only 5 and 7 are added.
    if (RecordNumbers == nullptr || Count <= 0) return 0;
    for (const int32_t number : std::span(RecordNumbers, static_cast<size_t>(Count)))
      if (number > 0) cursor.Marks().Add(number);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorAddMarks(Cursor, RecordNumbers, Count); }));
}

int32_t NvxCursorGetMarks(int16_t Cursor, int32_t* RecordNumbers, int32_t Capacity) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int32_t {
    // A null buffer or a capacity of 0 or less gives an empty span, so nothing is written and the
    // call serves to ask for the number alone.
    const size_t room = RecordNumbers == nullptr || Capacity <= 0 ? 0 : static_cast<size_t>(Capacity);
    return cursor.GetShownMarks(std::span(RecordNumbers, room));
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorGetMarks(Cursor, RecordNumbers, Capacity); }));
}

int32_t NvxCursorGetMarkCount(int16_t Cursor) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int32_t { return cursor.MarkCount(); },
      NvxOnServer32(TNvxRemoteCommand::CursorGetMarkCount, Cursor));
}

int16_t NvxCursorClearMarks(int16_t Cursor) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    cursor.ClearMarks();
    return 0;
  }, NvxOnServer16(TNvxRemoteCommand::CursorClearMarks, Cursor));
}

int16_t NvxCursorToggleMark(int16_t Cursor) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    // Without a current record nothing is toggled, and the answer is 0 all the same;
    // NvxCursorIsMarked tells the state afterwards.
    if (cursor.RecordNo() > 0) cursor.Marks().Toggle(cursor.RecordNo());
    return 0;
  }, NvxOnServer16(TNvxRemoteCommand::CursorToggleMark, Cursor));
}

int16_t NvxCursorIsMarked(int16_t Cursor, int32_t RecordNumber) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    // Without a current record the number looked up is not above 0, and neither NvxCursorAddMarks
    // nor NvxCursorToggleMark puts such a number into the list.
    const int32_t number = RecordNumber > 0 ? RecordNumber : cursor.RecordNo();
    // IndexOf counts from 0, so 0 is the first mark and only a negative index means unmarked.
    return cursor.Marks().IndexOf(number) >= 0 ? 1 : 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorIsMarked(Cursor, RecordNumber); }));
}

int16_t NvxCursorGotoMark(int16_t Cursor, int32_t Step, uint8_t FromEnd) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    return NvxCursorResultRaw(cursor.GotoMark(Step, FromEnd != 0));
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorGotoMark(Cursor, Step, FromEnd); }));
}

int16_t NvxCursorSetMarkedOnly(int16_t Cursor, uint8_t On) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    return NvxCursorResultRaw(cursor.SetMarksFilter(On != 0));
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorSetMarkedOnly(Cursor, On); }));
}

// Raw() carries either the number of matches or the failure's code in one 32-bit value, so a
// caller must test for a negative result first. The server call takes only condition and flags;
// Progress is not passed to it.
int32_t NvxCursorMarkMatching(int16_t Cursor, const char16_t* Condition, int16_t Flags, TNvxApiProgress Progress) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int32_t {
    // The cast keeps the 16 bits as they are, so a set top bit does not turn into a sign. Flags
    // combine one action with options: 0x31 adds marks (1), ignores case (0x10) and accepts
    // partial texts (0x20).
    return cursor.MarkByConditionText(NvxArgText(Condition), NvxCursorProgressOf(Progress), static_cast<uint16_t>(Flags))
        .Raw();
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorMarkMatching(Cursor, Condition, Flags); }));
}

int16_t NvxCursorSetSqlFilter(int16_t Cursor, const char16_t* Condition, int16_t Flags) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    // The failure's own code is not returned: whatever went wrong, the caller sees
    // InvalidCondition.
    const TNvxResult filtered = cursor.SetSqlFilter(NvxArgText(Condition), static_cast<uint16_t>(Flags));
    return filtered.Ok() ? int16_t{0} : NvxApiRaw(TNvxApiCode::InvalidCondition);
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorSetSqlFilter(Cursor, Condition, Flags); }));
}

int16_t NvxCursorFulltextSearch(int16_t Cursor, const char* IndexName, const char16_t* Text, int16_t Mode) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    // Mode goes on unchecked, so its valid values are a matter for SetFulltextFilter.
    return cursor.SetFulltextFilter(NvxArgText(IndexName), NvxArgText(Text), Mode).Raw();
  }, NvxOnServer([&](TNvxRemoteSession& server) {
    return server.CursorFulltextSearch(Cursor, IndexName, Text, Mode);
  }));
}

// ServerFlag plays no part for a local cursor and is only handed to the server; Progress is not
// used on either way.
int16_t NvxCursorFulltextSearchEx(int16_t Cursor, const uint8_t* SearchRec, uint8_t ServerFlag,
                                  TNvxApiProgress /*Progress*/) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    // Must stand before the span is built. The call has no length, so the caller has to supply at
    // least kSize readable bytes.
    if (SearchRec == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
    const TNvxFulltextSearchRec search = TNvxFulltextSearchRec::ReadFrom(
        std::span<const uint8_t, TNvxFulltextSearchRec::kSize>(SearchRec, TNvxFulltextSearchRec::kSize));
    // The field has two uses: it is passed on as the index name at every level, and below level 4
    // it must also name a table open in the session, in a slot above 0.
    const std::string column = NvxWideToAnsi(search.KeywordColumn);
    // Below level 4 the keyword column's relation table bears its name.
    if (cursor.Relation().GetLevel() < 4 && cursor.Session().SlotByName(column) <= 0)
      return NvxApiRaw(TNvxApiCode::BadTableHandle);
    // Mode 1 replaces the mark list with the hits.
    return cursor.SetFulltextFilter(column, search.SearchText, 1).Raw();
  }, NvxOnServer([&](TNvxRemoteSession& server) {
    return server.CursorFulltextSearchEx(Cursor, SearchRec, ServerFlag);
  }));
}
