#pragma once
// The dispatch every function of the interface follows: check the handle
// with its kind function (a bad one answers its type's code before anything
// else happens), route a remote handle to the remote session (none can exist
// yet: -106), run the body on the local object inside the catch-all.

#include <cstdint>

#include "access/cursor/NvxCursor.h"
#include "access/session/NvxLocSess.h"
#include "api/frame/NvxEngGuard.h"
#include "api/frame/NvxEngHandles.h"

// Whether a session function needs the session's database open; without it
// a local session answers -105 as a bad handle does.
enum class TNvxNeedsDatabase { No, Yes };

// The answer for a handle of kind 2 until the remote session lands.
constexpr int16_t NvxRemoteNotAvailable() noexcept { return NvxApiRaw(TNvxApiCode::ServerUnavailable); }

// Body(TNvxLocalSession&) for the local session of Session.
template <class TBody>
auto NvxWithSession(int16_t Session, TNvxNeedsDatabase Needs, TBody&& Body) noexcept {
  using TResult = decltype(Body(std::declval<TNvxLocalSession&>()));
  return NvxEngGuard(TNvxHandleType::Session, Session, [&]() -> TResult {
    const TResult bad = static_cast<TResult>(NvxApiRaw(TNvxApiCode::BadSessionHandle));
    const int16_t kind = NvxSessionKind(Session);
    if (kind == kNvxNoObject) return bad;
    if (kind == kNvxRemoteObject) return static_cast<TResult>(NvxRemoteNotAvailable());
    TNvxLocalSession& session = *NvxEngLocalSession(Session);
    if (Needs == TNvxNeedsDatabase::Yes && !session.IsOpen()) return bad;
    return Body(session);
  });
}

// Body(TNvxLocalSession&, TNvxRltnIdx Slot) for an open local table; a bad
// handle answers BadCode (-17, or -101 where a function is marked so).
template <class TBody>
auto NvxWithTable(int16_t Table, TNvxApiCode BadCode, TBody&& Body) noexcept {
  using TResult = decltype(Body(std::declval<TNvxLocalSession&>(), TNvxRltnIdx{}));
  return NvxEngGuard(TNvxHandleType::Table, Table, [&]() -> TResult {
    const int16_t kind = NvxTableKind(Table);
    if (kind == kNvxNoObject) return static_cast<TResult>(NvxApiRaw(BadCode));
    if (kind == kNvxRemoteObject) return static_cast<TResult>(NvxRemoteNotAvailable());
    return Body(*NvxEngLocalSession(NvxTableSessionOf(Table)), NvxTableSlotOf(Table));
  });
}

// Body(TNvxCursor&) for a local cursor.
template <class TBody>
auto NvxWithCursor(int16_t Cursor, TBody&& Body) noexcept {
  using TResult = decltype(Body(std::declval<TNvxCursor&>()));
  return NvxEngGuard(TNvxHandleType::Cursor, Cursor, [&]() -> TResult {
    const int16_t kind = NvxCursorKind(Cursor);
    if (kind == kNvxNoObject) return static_cast<TResult>(NvxApiRaw(TNvxApiCode::BadCursorHandle));
    if (kind == kNvxRemoteObject) return static_cast<TResult>(NvxRemoteNotAvailable());
    return Body(*NvxEngCursor(Cursor));
  });
}
