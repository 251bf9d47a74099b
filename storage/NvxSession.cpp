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
  if (Handle < 1 || Handle > static_cast<int32_t>(Sessions.size())) return nullptr;
  return Sessions[static_cast<size_t>(Handle - 1)].get();
}

int16_t TSessionList::Add(std::unique_ptr<TNvxSession> Session) {
  std::lock_guard guard(Lock);
  for (size_t i = 0; i < Sessions.size(); ++i) {
    if (Sessions[i] == nullptr) {
      Sessions[i] = std::move(Session);
      return static_cast<int16_t>(i + 1);
    }
  }
  if (Sessions.size() >= static_cast<size_t>(kMaxSessions)) return -1;
  Sessions.push_back(std::move(Session));
  return static_cast<int16_t>(Sessions.size());
}

void TSessionList::Remove(int16_t Handle) {
  TNvxSession* session;
  {
    std::lock_guard guard(Lock);
    session = SessionAt(Handle);
    if (session == nullptr || closing_.test(static_cast<size_t>(Handle))) return;
    closing_.set(static_cast<size_t>(Handle));
    NextGeneration();
  }
  // Done runs outside the list's lock (what it closes looks sessions up); the
  // entry stays taken until it ends, so that the handle still finds the session
  // meanwhile and is not given out again. The entry is freed even when Done
  // fails, and the object outside the lock too.
  struct FreeOnExit {
    TSessionList& list;
    int16_t handle;
    ~FreeOnExit() {
      std::unique_ptr<TNvxSession> freed; // goes after the lock is left
      std::lock_guard guard(list.Lock);
      freed = std::move(list.Sessions[static_cast<size_t>(handle - 1)]);
      list.closing_.reset(static_cast<size_t>(handle));
    }
  } freeOnExit{*this, Handle};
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
  std::exception_ptr firstFailure;
  size_t count;
  {
    std::lock_guard guard(Lock);
    count = Sessions.size();
  }
  for (size_t handle = 1; handle <= count; ++handle) {
    try {
      Remove(static_cast<int16_t>(handle));
    } catch (...) {
      if (!firstFailure) firstFailure = std::current_exception();
    }
  }
  std::vector<std::unique_ptr<TNvxSession>> left;
  {
    std::lock_guard guard(Lock);
    NextGeneration();
    left.swap(Sessions);
  }
  left.clear();
  if (firstFailure) std::rethrow_exception(firstFailure);
}

TSessionList& NvxSessionList() {
  static TSessionList list;
  return list;
}

bool NvxSessionExists(int16_t Handle) { return NvxSessionList().Exists(Handle); }

TNvxSession* NvxGetSession(int16_t Handle) { return NvxSessionList().GetSession(Handle); }

bool NvxSessionIsOpen(int16_t Handle) { return NvxSessionList().IsOpen(Handle); }
