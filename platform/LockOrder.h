#pragma once
// The engine's lock hierarchy and the check that a thread keeps to it
// (doc/design/locks.md gives each level's reason).
//
// Every engine lock is a CriticalSection of one level. A thread waits for a
// lock only where MayWait allows it; a try-enter never waits and is always
// allowed, and entering a lock the thread already holds is no wait. The test
// build (NVX_CHECK_INVARIANTS) keeps a small stack of the locks each thread
// holds and stops the process at the first wait that breaks the rule, naming
// both levels; the release build keeps nothing.

#include <cstdint>
#include <span>

namespace platform {

// Highest first: a thread holding a lock waits only for locks further down.
enum class TLockLevel : uint8_t {
  Unranked = 0,      // outside the hierarchy: neither checked nor recorded
  Session = 1,       // a session's slot list
  Table = 2,         // an engine table's lock counts and lock-file calls
  ContainerList = 3, // the process's list of open containers
  Container = 4,     // one container: its client locks and its write transaction
  PageManager = 5,   // the page cache
  SessionList = 6,   // the process's session list: nothing is called under it
};

// The name of a level for messages ("page manager").
const char* LockLevelName(TLockLevel Level) noexcept;

// Session and table sections are private to one session: only its own thread
// and its unlock thread take them.
constexpr bool IsSessionPrivate(TLockLevel Level) noexcept {
  return Level == TLockLevel::Session || Level == TLockLevel::Table;
}

// Leaves: their holders wait for no other lock of the hierarchy, so a wait
// for one always ends.
constexpr bool IsLeaf(TLockLevel Level) noexcept { return Level >= TLockLevel::PageManager; }

// The rule. A thread that holds locks of the levels Held may wait for a lock
// of level Wanted when:
// - it is a no-wait thread (an unlock thread): only for a leaf;
// - Wanted is session-private: while it holds no leaf (the other thread of
//   the session never waits for anything but a leaf, so a private lock is
//   always given back);
// - otherwise: when Wanted lies below every level it holds.
bool MayWait(std::span<const TLockLevel> Held, TLockLevel Wanted, bool NoWaitThread) noexcept;

// Marks the calling thread, for the scope's life, as one that never waits for
// a lock above the leaves (it tries them instead).
class TNoWaitThreadScope {
public:
  TNoWaitThreadScope() noexcept;
  ~TNoWaitThreadScope();
  TNoWaitThreadScope(const TNoWaitThreadScope&) = delete;
  TNoWaitThreadScope& operator=(const TNoWaitThreadScope&) = delete;
};

// The per-thread record that CriticalSection keeps in the test build.
namespace lockorder {
// Before a waiting entry: stops the process when the wait breaks the rule.
void BeforeWait(const void* Lock, TLockLevel Level) noexcept;
// After an entry, waited for or tried.
void Entered(const void* Lock, TLockLevel Level) noexcept;
// After leaving once.
void Left(const void* Lock, TLockLevel Level) noexcept;
// The levels the calling thread holds now, outermost first (for tests).
int32_t HeldCount() noexcept;
} // namespace lockorder

} // namespace platform
