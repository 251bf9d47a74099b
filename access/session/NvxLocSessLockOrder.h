#pragma once
// The lock order of a local session, and the guards that take its critical
// section. Internal to the session unit.
//
// Locks, in the order in which a thread may wait for them:
//   1. the session's critical section: the slot list (installing a relation,
//      freeing a slot) against the unlock thread's walk;
//   2. a table's critical section: its lock counts and every lock-file call;
//   3. the lock file's header bytes 0 to 3, between processes.
// The page manager's and each container's critical section are leaves: no
// other lock is taken while one of them is held.
//
// Rules that keep this free of deadlocks:
// - The unlock thread never waits for a lock. It tries the session's section
//   (a busy session skips one walk) and, inside ReleaseIdleLock, tries each
//   table's section. So it never holds one lock while waiting for another.
// - The session's thread is then free to enter the session's section while it
//   is inside a table's section (a table that opens the parent table of a
//   foreign key while it opens): the only other thread that takes the
//   session's section never waits for a table.
// - A thread holds the section of one session at a time.
// The test build (NVX_CHECK_INVARIANTS) asserts the first and the last rule
// on every entry through these guards.

#include "platform/CriticalSection.h"

class TNvxLocalSession;

namespace nvx::session {

// Marks the calling thread as an unlock thread for its lifetime.
class TUnlockThreadMark {
public:
  TUnlockThreadMark();
  ~TUnlockThreadMark();
  TUnlockThreadMark(const TUnlockThreadMark&) = delete;
  TUnlockThreadMark& operator=(const TUnlockThreadMark&) = delete;
};

// Enters the session's section, waiting for it (the session's own thread).
class TSessionSectionGuard {
public:
  TSessionSectionGuard(const TNvxLocalSession& Session, platform::CriticalSection& Section);
  ~TSessionSectionGuard();
  TSessionSectionGuard(const TSessionSectionGuard&) = delete;
  TSessionSectionGuard& operator=(const TSessionSectionGuard&) = delete;

private:
  platform::CriticalSection& section_;
};

// Tries the session's section without waiting (the unlock thread).
class TSessionSectionTry {
public:
  TSessionSectionTry(const TNvxLocalSession& Session, platform::CriticalSection& Section);
  ~TSessionSectionTry();
  TSessionSectionTry(const TSessionSectionTry&) = delete;
  TSessionSectionTry& operator=(const TSessionSectionTry&) = delete;

  bool Entered() const noexcept { return entered_; }

private:
  platform::CriticalSection& section_;
  bool entered_;
};

} // namespace nvx::session
