#pragma once
// The handle checks of the import and export functions: they work on local
// sessions and cursors only. A bad handle answers its type's code, a remote
// one -107 (the server offers none of them); the body runs inside the
// interface's catch-all.

#include <cstdint>

#include "access/cursor/NvxCursor.h"
#include "access/session/NvxLocSess.h"
#include "api/frame/NvxEngCodes.h"
#include "api/frame/NvxEngGuard.h"
#include "api/frame/NvxEngHandles.h"

namespace nvx::external {

// Body(TNvxCursor&) for a local cursor: -101 for a bad handle.
template <class TBody>
int32_t WithLocalCursor(int16_t Cursor, TBody&& Body) noexcept {
  return NvxEngGuard(TNvxHandleType::Cursor, Cursor, [&]() -> int32_t {
    const int16_t kind = NvxCursorKind(Cursor);
    if (kind == kNvxNoObject) return NvxApiRaw(TNvxApiCode::BadCursorHandle);
    if (kind == kNvxRemoteObject) return NvxApiRaw(TNvxApiCode::NotOnServer);
    return Body(*NvxEngCursor(Cursor));
  });
}

// Body(TNvxServices&) for a local session with its database open: -105 for
// a bad handle or a session without a database.
template <class TBody>
int32_t WithLocalSession(int16_t Session, TBody&& Body) noexcept {
  return NvxEngGuard(TNvxHandleType::Session, Session, [&]() -> int32_t {
    const int16_t kind = NvxSessionKind(Session);
    if (kind == kNvxRemoteObject) return NvxApiRaw(TNvxApiCode::NotOnServer);
    TNvxLocalSession* session = kind == kNvxNoObject ? nullptr : NvxEngLocalSession(Session);
    if (session == nullptr || !session->IsOpen()) return NvxApiRaw(TNvxApiCode::BadSessionHandle);
    return Body(session->Services());
  });
}

} // namespace nvx::external
