/*
 * Classifies handles and finds the session or object behind them. Table handles carry session and
 * slot, while cursor and statement handles below 256 index local tables and larger ones carry a
 * remote session in the high byte. The kind checks come before an object is used, and the session
 * lookups let an escaped exception be recorded with the right services.
 */
#include "api/frame/NvxEngHandles.h"

#include "access/cursor/NvxCursor.h"
#include "access/session/NvxLocSess.h"
#include "api/frame/NvxEngStatements.h"
#include "storage/NvxSession.h"

int16_t NvxSessionKind(int16_t Session) {
  TNvxSession* session = NvxGetSession(Session);
  if (session == nullptr) return kNvxNoObject;
  // Every session object that is not a TNvxLocalSession counts as remote.
  return dynamic_cast<TNvxLocalSession*>(session) != nullptr ? kNvxLocalObject : kNvxRemoteObject;
}

int16_t NvxTableKind(int16_t Table) {
  if (Table <= 0) return kNvxNoObject;
  // Handle 515 gives session 515 / 256 + 1 = 3 and slot 515 % 256 = 3.
  const int16_t session = NvxTableSessionOf(Table);
  if (!NvxSessionIsOpen(session)) return kNvxNoObject;
  TNvxLocalSession* local = NvxFindSessionAs<TNvxLocalSession>(session);
  // The session is known to be open here, so a failed cast means remote. The slot of a remote
  // table is not checked on this side.
  if (local == nullptr) return kNvxRemoteObject;
  const TNvxRltnIdx slot = NvxTableSlotOf(Table);
  if (slot < kNvxFirstSlot || slot > kNvxLastSlot) return kNvxNoObject;
  return local->IsOpenSlot(slot) ? kNvxLocalObject : kNvxNoObject;
}

int16_t NvxCursorKind(int16_t Cursor) {
  if (Cursor <= 0) return kNvxNoObject;
  if (Cursor < 256) return NvxCursorTable().Get(Cursor) != nullptr ? kNvxLocalObject : kNvxNoObject;
  // Handle 770 names session 3. If that session is local, the handle is bad, because local cursors
  // stay below 256.
  return NvxSessionKind(static_cast<int16_t>(Cursor / 256)) == kNvxRemoteObject ? kNvxRemoteObject : kNvxNoObject;
}

int16_t NvxStatementKind(int16_t Statement) {
  if (Statement <= 0) return kNvxNoObject;
  if (Statement >= 256)
    return NvxSessionKind(static_cast<int16_t>(Statement / 256)) == kNvxRemoteObject ? kNvxRemoteObject : kNvxNoObject;
  return NvxStatementTable().Get(Statement) != nullptr ? kNvxLocalObject : kNvxNoObject;
}

TNvxApiCode NvxBadHandleCode(TNvxHandleType Type) noexcept {
  switch (Type) {
  case TNvxHandleType::Session: return TNvxApiCode::BadSessionHandle;
  case TNvxHandleType::Table: return TNvxApiCode::BadTableHandle;
  case TNvxHandleType::Cursor: return TNvxApiCode::BadCursorHandle;
  case TNvxHandleType::Statement: return TNvxApiCode::BadStatementHandle;
  }
  // Reached only by a value outside the four enumerators.
  return TNvxApiCode::Unspecified;
}

int16_t NvxCursorSession(int16_t Cursor) {
  if (Cursor >= 256) return static_cast<int16_t>(Cursor / 256);
  TNvxCursor* cursor = NvxEngCursor(Cursor);
  return cursor == nullptr ? int16_t{0} : cursor->Session().Handle();
}

int16_t NvxStatementSession(int16_t Statement) {
  if (Statement >= 256) return static_cast<int16_t>(Statement / 256);
  TNvxEngStatement* statement = NvxStatementTable().Get(Statement);
  return statement == nullptr ? int16_t{0} : statement->SessionHandle();
}

int16_t NvxHandleSession(TNvxHandleType Type, int16_t Handle) {
  switch (Type) {
  case TNvxHandleType::Session: return Handle;
  // Without the test, 0 and small negative handles would divide to 0 and be taken for session 1.
  case TNvxHandleType::Table: return Handle > 0 ? NvxTableSessionOf(Handle) : int16_t{0};
  case TNvxHandleType::Cursor: return NvxCursorSession(Handle);
  case TNvxHandleType::Statement: return NvxStatementSession(Handle);
  }
  return 0;
}

TNvxLocalSession* NvxEngLocalSession(int16_t Session) { return NvxFindSessionAs<TNvxLocalSession>(Session); }

TNvxRelation* NvxEngTableRelation(int16_t Table) {
  // The kind check guarantees a local session and an open slot, so the next line can dereference
  // the session.
  if (NvxTableKind(Table) != kNvxLocalObject) return nullptr;
  return NvxEngLocalSession(NvxTableSessionOf(Table))->RelationBySlot(NvxTableSlotOf(Table));
}

TNvxCursor* NvxEngCursor(int16_t Cursor) { return Cursor > 0 && Cursor < 256 ? NvxCursorTable().Get(Cursor) : nullptr; }

// Null for a remote session too, so NvxEngRecordException stores no message for one.
TNvxServices* NvxEngServices(int16_t Session) {
  TNvxLocalSession* session = NvxEngLocalSession(Session);
  return session == nullptr ? nullptr : &session->Services();
}
