#include "access/session/NvxLocSessLockOrder.h"

#include "platform/Invariant.h"

namespace nvx::session {

namespace {

// What the calling thread holds of the locks above.
struct TThreadLocks {
  bool UnlockThread = false;
  const TNvxLocalSession* Session = nullptr; // the session whose section it holds
  int32_t Depth = 0;                         // entries into that section
};

thread_local TThreadLocks threadLocks;

void NoteEntered(const TNvxLocalSession& Session) {
  NVX_INVARIANT(threadLocks.Session == nullptr || threadLocks.Session == &Session);
  threadLocks.Session = &Session;
  ++threadLocks.Depth;
}

void NoteLeft() noexcept {
  if (--threadLocks.Depth <= 0) {
    threadLocks.Depth = 0;
    threadLocks.Session = nullptr;
  }
}

} // namespace

TUnlockThreadMark::TUnlockThreadMark() { threadLocks.UnlockThread = true; }

TUnlockThreadMark::~TUnlockThreadMark() { threadLocks.UnlockThread = false; }

TSessionSectionGuard::TSessionSectionGuard(const TNvxLocalSession& Session, platform::CriticalSection& Section)
    : section_(Section) {
  // The unlock thread never waits for a lock.
  NVX_INVARIANT(!threadLocks.UnlockThread);
  section_.Enter();
  NoteEntered(Session);
}

TSessionSectionGuard::~TSessionSectionGuard() {
  NoteLeft();
  section_.Leave();
}

TSessionSectionTry::TSessionSectionTry(const TNvxLocalSession& Session, platform::CriticalSection& Section)
    : section_(Section), entered_(Section.TryEnter()) {
  if (entered_) NoteEntered(Session);
}

TSessionSectionTry::~TSessionSectionTry() {
  if (!entered_) return;
  NoteLeft();
  section_.Leave();
}

} // namespace nvx::session
