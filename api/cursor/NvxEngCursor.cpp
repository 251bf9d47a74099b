// Opening, closing and describing cursors through the engine interface.

#include "api/cursor/NvxEngCursor.h"

#include <memory>

#include "access/accessor/NvxAccessor.h"
#include "api/frame/NvxEngBuffers.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/remote/NvxRemoteSession.h"

// The cursor needs its handle when it is built, so it enters the table first and is opened
// afterwards.
int16_t NvxCursorOpen(int16_t Table, const char* Name) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    const std::string name(NvxArgText(Name));
    const uint16_t handle = NvxCursorTable().Store(
        [&](uint16_t Handle) { return std::make_unique<TNvxCursor>(Handle, session, slot, name); });
    // Handle 0 is no entry: the table of cursors is full.
    if (handle == 0) return NvxApiRaw(TNvxApiCode::OutOfMemory);
    TNvxCursor& cursor = *NvxCursorTable().Get(handle);
    if (const TNvxCursorResult opened = cursor.Open(); NvxCursorFailed(opened)) {
      // A cursor that failed to open must give its entry back, or the handle would stay in use
      // with no caller knowing it. The reference to the cursor is dead from here on; the result
      // was copied before.
      NvxCursorTable().Free(handle);
      return NvxCursorResultRaw(opened);
    }
    return static_cast<int16_t>(handle);
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorOpen(Table, Name); }));
}

int16_t NvxCursorClose(int16_t Cursor) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    TNvxLocalSession& session = cursor.Session();
    // Read before Free, which destroys the cursor and its way to the relation. The session is not
    // owned by the cursor and stays usable.
    const bool temporary = cursor.Relation().IsTemporary;
    NvxCursorTable().Free(Cursor);
    // Comes after Free so that this cursor no longer counts as a user of its temporary table.
    if (temporary) session.CloseRelations(true, false);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorClose(Cursor); }));
}

int16_t NvxCursorRefresh(int16_t Cursor, uint8_t CheckOthers) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t { return cursor.Refresh(CheckOthers != 0); },
      NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorRefresh(Cursor, CheckOthers); }));
}

// The table handle is put together again from session and slot.
int16_t NvxCursorGetTable(int16_t Cursor) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    return NvxTableHandle(cursor.Session().Handle(), cursor.Slot());
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorGetTable(Cursor); }));
}

int16_t NvxCursorGetTableLevel(int16_t Cursor) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t { return cursor.Relation().GetLevel(); },
      NvxOnServer16(TNvxRemoteCommand::CursorGetTableLevel, Cursor));
}

int16_t NvxCursorCanModify(int16_t Cursor) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t { return cursor.CanModify() ? 1 : 0; },
      NvxOnServer16(TNvxRemoteCommand::CursorCanModify, Cursor));
}

int16_t NvxCursorIsValid(int16_t Cursor) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t { return cursor.IsCursor(); },
      NvxOnServer16(TNvxRemoteCommand::CursorIsValid, Cursor));
}
