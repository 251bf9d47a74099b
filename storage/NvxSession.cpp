#include "storage/NvxSession.h"

#include <exception>
#include <mutex>

TSessionList::~TSessionList() {
  try {
    Clear();
  } catch (...) {
    // Every session has been freed; a failing Done cannot stop the end.
  }
}

TNvxSession* TSessionList::SessionAt(int16_t Handle) const {
  if (Handle < 1 || Handle > Sessions.GetCount()) return nullptr;
  return Sessions.GetItem(Handle - 1);
}

int16_t TSessionList::Add(std::unique_ptr<TNvxSession> Session) {
  std::lock_guard guard(Lock);
  for (int32_t i = 0; i < Sessions.GetCount(); ++i) {
    if (Sessions.GetItem(i) == nullptr) {
      Sessions.SetItem(i, std::move(Session));
      return static_cast<int16_t>(i + 1);
    }
  }
  if (Sessions.GetCount() >= kMaxSessions) return -1;
  return static_cast<int16_t>(Sessions.Add(std::move(Session)) + 1);
}

void TSessionList::Remove(int16_t Handle) {
  std::lock_guard guard(Lock);
  TNvxSession* session = SessionAt(Handle);
  if (session == nullptr) return;
  NextGeneration();
  // The entry is freed even when Done fails.
  struct FreeOnExit {
    ThvTypedObjectList<TNvxSession>& sessions;
    int32_t index;
    ~FreeOnExit() { sessions.SetItem(index, nullptr); }
  } freeOnExit{Sessions, Handle - 1};
  session->Done();
}

bool TSessionList::Exists(int16_t Handle) {
  std::lock_guard guard(Lock);
  return SessionAt(Handle) != nullptr;
}

TNvxSession* TSessionList::GetSession(int16_t Handle) {
  std::lock_guard guard(Lock);
  return SessionAt(Handle);
}

bool TSessionList::IsOpen(int16_t Handle) {
  std::lock_guard guard(Lock);
  TNvxSession* session = SessionAt(Handle);
  return session != nullptr && session->IsOpen();
}

void TSessionList::Clear() {
  std::lock_guard guard(Lock);
  std::exception_ptr firstFailure;
  for (int16_t handle = 1; handle <= Sessions.GetCount(); ++handle) {
    try {
      Remove(handle);
    } catch (...) {
      if (!firstFailure) firstFailure = std::current_exception();
    }
  }
  NextGeneration();
  Sessions.Clear();
  if (firstFailure) std::rethrow_exception(firstFailure);
}

TSessionList& NvxSessionList() {
  static TSessionList list;
  return list;
}

bool NvxSessionExists(int16_t Handle) { return NvxSessionList().Exists(Handle); }

TNvxSession* NvxGetSession(int16_t Handle) { return NvxSessionList().GetSession(Handle); }

bool NvxSessionIsOpen(int16_t Handle) { return NvxSessionList().IsOpen(Handle); }
