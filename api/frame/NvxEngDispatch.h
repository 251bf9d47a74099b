#pragma once
// The dispatch every function of the interface follows: check the handle
// with its kind function (a bad one answers its type's code before anything
// else happens), run the body on the local object, or hand a remote handle's
// owning session handle to the remote body; all inside the catch-all.
//
// The remote body is the family's seam to the remote session: the families
// pass NvxOnServer(...) (api/remote/NvxRemoteSession.h); a function the
// protocol does not carry leaves it out and answers -107. A local handle pays
// nothing for it: the kind is looked up once either way.

#include <cstdint>

#include "access/cursor/NvxCursor.h"
#include "access/session/NvxLocSess.h"
#include "api/frame/NvxEngGuard.h"
#include "api/frame/NvxEngHandles.h"

// Whether a session function needs the session's database open; without it
// a local session answers -105 as a bad handle does.
enum class TNvxNeedsDatabase { No, Yes };

// The remote body of a function the protocol does not carry: -107, nothing sent.
struct TNvxNotOnServer {
  int16_t operator()(int16_t /*Session*/) const noexcept { return NvxApiRaw(TNvxApiCode::NotOnServer); }
};

// Body(TNvxLocalSession&) for the local session of Session; Remote(Session)
// for a remote one.
template <class TBody, class TRemote = TNvxNotOnServer>
auto NvxWithSession(int16_t Session, TNvxNeedsDatabase Needs, TBody&& Body, TRemote&& Remote = {}) noexcept {
  using TResult = decltype(Body(std::declval<TNvxLocalSession&>()));
  return NvxEngGuard(TNvxHandleType::Session, Session, [&]() -> TResult {
    const TResult bad = static_cast<TResult>(NvxApiRaw(TNvxApiCode::BadSessionHandle));
    const int16_t kind = NvxSessionKind(Session);
    if (kind == kNvxNoObject) return bad;
    if (kind == kNvxRemoteObject) return static_cast<TResult>(Remote(Session));
    TNvxLocalSession& session = *NvxEngLocalSession(Session);
    if (Needs == TNvxNeedsDatabase::Yes && !session.IsOpen()) return bad;
    return Body(session);
  });
}

// Body(TNvxLocalSession&, TNvxRltnIdx Slot) for an open local table; a bad
// handle answers BadCode (-17, or -101 where a function is marked so);
// Remote(owning session) for a table of a remote session.
template <class TBody, class TRemote = TNvxNotOnServer>
auto NvxWithTable(int16_t Table, TNvxApiCode BadCode, TBody&& Body, TRemote&& Remote = {}) noexcept {
  using TResult = decltype(Body(std::declval<TNvxLocalSession&>(), TNvxRltnIdx{}));
  return NvxEngGuard(TNvxHandleType::Table, Table, [&]() -> TResult {
    const int16_t kind = NvxTableKind(Table);
    if (kind == kNvxNoObject) return static_cast<TResult>(NvxApiRaw(BadCode));
    if (kind == kNvxRemoteObject) return static_cast<TResult>(Remote(NvxTableSessionOf(Table)));
    return Body(*NvxEngLocalSession(NvxTableSessionOf(Table)), NvxTableSlotOf(Table));
  });
}

// Body(TNvxCursor&) for a local cursor; Remote(owning session) for a remote one.
template <class TBody, class TRemote = TNvxNotOnServer>
auto NvxWithCursor(int16_t Cursor, TBody&& Body, TRemote&& Remote = {}) noexcept {
  using TResult = decltype(Body(std::declval<TNvxCursor&>()));
  return NvxEngGuard(TNvxHandleType::Cursor, Cursor, [&]() -> TResult {
    // A local handle's entry is its kind: one look into the cursor table.
    if (TNvxCursor* local = NvxEngCursor(Cursor)) return Body(*local);
    if (NvxCursorKind(Cursor) != kNvxRemoteObject) return static_cast<TResult>(NvxApiRaw(TNvxApiCode::BadCursorHandle));
    return static_cast<TResult>(Remote(NvxCursorSession(Cursor)));
  });
}

// Body() for a local statement (Statement names an entry of the statement
// table); Remote(owning session) for one of a remote session.
template <class TBody, class TRemote = TNvxNotOnServer>
auto NvxWithStatement(int16_t Statement, TBody&& Body, TRemote&& Remote = {}) noexcept {
  using TResult = decltype(Body());
  return NvxEngGuard(TNvxHandleType::Statement, Statement, [&]() -> TResult {
    const int16_t kind = NvxStatementKind(Statement);
    if (kind == kNvxNoObject) return static_cast<TResult>(NvxApiRaw(TNvxApiCode::BadStatementHandle));
    if (kind == kNvxRemoteObject) return static_cast<TResult>(Remote(NvxStatementSession(Statement)));
    return Body();
  });
}
