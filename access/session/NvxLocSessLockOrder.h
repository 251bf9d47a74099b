#pragma once
// The guards that take a local session's critical section, and the marks of
// its unlock thread. Internal to the session unit. The engine's whole lock
// order, with the reasons, is on doc/design/locks.md; every section carries its
// level there and the test build checks each wait (platform/LockOrder.h).
//
// What concerns the session:
// - The session's section (the slot list) and its tables' sections are
//   private to the session: only its own thread and its unlock thread take
//   them.
// - The unlock thread never waits for a lock above the leaves (the page
//   manager, the session list). It tries the session's section (a busy session
//   skips one walk), the container of a single-file database, and, inside
//   ReleaseIdleLock, each table's section.
// - So the session's thread may wait for the session's section while inside a
//   table's section (a table that opens the parent table of a foreign key), and
//   for a table's section while a transaction holds the container: the only
//   other thread that takes those never waits while it holds one.
// - A thread holds the section of one session at a time.
// The test build (NVX_CHECK_INVARIANTS) asserts the last rule on every entry
// through these guards; the level check covers the others.

#include "platform/CriticalSection.h"

class TNvxLocalSession;

namespace nvx::session {

// Marks the calling thread as an unlock thread for its lifetime: a thread that
// waits for no lock above the leaves.
class TUnlockThreadMark {
public:
  TUnlockThreadMark();
  ~TUnlockThreadMark();
  TUnlockThreadMark(const TUnlockThreadMark&) = delete;
  TUnlockThreadMark& operator=(const TUnlockThreadMark&) = delete;

private:
  platform::TNoWaitThreadScope noWait_;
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
