#pragma once
// The four kinds of handle of the engine interface and the lookups from a
// handle to its object (doc/design/engine-interface.md, "Handles").
//
// The kind functions answer -1 (the handle names nothing), 1 (a local object)
// or 2 (an object behind a remote session). A function checks its handle with
// them before anything else and answers the bad-handle code of the handle's
// type: -105 session, -17 table, -101 cursor, -104 statement.

#include <cstdint>

#include "api/frame/NvxEngCodes.h"
#include "api/frame/NvxEngine.h"
#include "storage/NvxServicesSlots.h"

class TNvxCursor;
class TNvxLocalSession;
class TNvxRelation;
class TNvxServices;

enum class TNvxHandleType { Session, Table, Cursor, Statement };

inline constexpr int16_t kNvxNoObject = -1;
inline constexpr int16_t kNvxLocalObject = 1;
inline constexpr int16_t kNvxRemoteObject = 2;

int16_t NvxSessionKind(int16_t Session);
int16_t NvxTableKind(int16_t Table);
int16_t NvxCursorKind(int16_t Cursor);
int16_t NvxStatementKind(int16_t Statement);

// The bad-handle code of a handle type.
TNvxApiCode NvxBadHandleCode(TNvxHandleType Type) noexcept;

// A table handle from a session handle and a slot, and back.
constexpr int16_t NvxTableHandle(int16_t Session, TNvxRltnIdx Slot) noexcept {
  return static_cast<int16_t>((Session - 1) * 256 + Slot);
}
constexpr int16_t NvxTableSessionOf(int16_t Table) noexcept { return static_cast<int16_t>(Table / 256 + 1); }
constexpr TNvxRltnIdx NvxTableSlotOf(int16_t Table) noexcept { return static_cast<TNvxRltnIdx>(Table % 256); }

// The session a handle belongs to: its session handle, 0 when it names none.
int16_t NvxCursorSession(int16_t Cursor);
int16_t NvxStatementSession(int16_t Statement);
int16_t NvxHandleSession(TNvxHandleType Type, int16_t Handle);

// The local objects of handles of kind 1; null for any other handle.
TNvxLocalSession* NvxEngLocalSession(int16_t Session);
TNvxRelation* NvxEngTableRelation(int16_t Table);
TNvxCursor* NvxEngCursor(int16_t Cursor);
// The services of a local session; null for any other handle.
TNvxServices* NvxEngServices(int16_t Session);
