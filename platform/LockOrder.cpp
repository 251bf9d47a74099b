/*
 * Decides whether a thread may wait for a lock and records, per thread, the locks it holds. A lock
 * calls BeforeWait ahead of a blocking entry, Entered once it has the lock and Left after each
 * leave. MayWait holds the rule itself and uses only its arguments, so it can be asked without the
 * record.
 */
#include "platform/LockOrder.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/Invariant.h"

namespace platform {

namespace {

// The locks a thread holds, one entry per entry (a re-entry repeats it).
struct THeldLocks {
  struct TEntry {
    const void* Lock;
    TLockLevel Level;
  };
  static constexpr size_t kCapacity = 64;
  std::array<TEntry, kCapacity> Entries{};
  size_t Count = 0;
  bool NoWait = false;

  bool Holds(const void* Lock) const noexcept {
    return std::any_of(Entries.begin(), Entries.begin() + static_cast<std::ptrdiff_t>(Count),
                       [Lock](const TEntry& e) { return e.Lock == Lock; });
  }
};

thread_local THeldLocks held;

} // namespace

const char* LockLevelName(TLockLevel Level) noexcept {
  switch (Level) {
    case TLockLevel::Unranked: return "unranked";
    case TLockLevel::Session: return "session";
    case TLockLevel::Table: return "table";
    case TLockLevel::ContainerList: return "container list";
    case TLockLevel::Container: return "container";
    case TLockLevel::PageManager: return "page manager";
    case TLockLevel::SessionList: return "session list";
  }
  return "?";
}

bool MayWait(std::span<const TLockLevel> Held, TLockLevel Wanted, bool NoWaitThread) noexcept {
  if (Wanted == TLockLevel::Unranked) return true;
  if (NoWaitThread && !IsLeaf(Wanted)) return false;
  // Compares no levels between private locks: a thread holding Table (2) may still wait for
  // Session (1), but not while it holds PageManager (5).
  if (IsSessionPrivate(Wanted)) return std::none_of(Held.begin(), Held.end(), IsLeaf);
  // Strictly lower, so two different locks of one level never nest by waiting: holding one
  // Container refuses a second. With nothing held the answer is true.
  return std::all_of(Held.begin(), Held.end(), [Wanted](TLockLevel level) { return level < Wanted; });
}

// The mark is a flag, not a count: the end of an inner scope would clear it for the outer one too.
TNoWaitThreadScope::TNoWaitThreadScope() noexcept { held.NoWait = true; }

TNoWaitThreadScope::~TNoWaitThreadScope() { held.NoWait = false; }

namespace lockorder {

void BeforeWait(const void* Lock, TLockLevel Level) noexcept {
  // A lock already held is a re-entry and cannot block, so it passes whatever was taken since.
  if (Level == TLockLevel::Unranked || held.Holds(Lock)) return;
  std::array<TLockLevel, THeldLocks::kCapacity> levels{};
  for (size_t i = 0; i < held.Count; ++i) levels[i] = held.Entries[i].Level;
  const std::span<const TLockLevel> holding(levels.data(), held.Count);
  if (MayWait(holding, Level, held.NoWait)) return;
  std::fprintf(stderr, "lock order: a %sthread waits for a %s lock while it holds:", held.NoWait ? "no-wait " : "",
               LockLevelName(Level));
  for (const TLockLevel level : holding) std::fprintf(stderr, " %s", LockLevelName(level));
  std::fprintf(stderr, "\n");
  InvariantFailed("the thread waits only for locks below those it holds", __FILE__, __LINE__);
}

void Entered(const void* Lock, TLockLevel Level) noexcept {
  if (Level == TLockLevel::Unranked) return;
  NVX_INVARIANT(held.Count < THeldLocks::kCapacity);
  // Re-entries are stored as well, so each Entered needs its own Left.
  held.Entries[held.Count++] = {Lock, Level};
}

void Left(const void* Lock, TLockLevel Level) noexcept {
  if (Level == TLockLevel::Unranked) return;
  // Usually the last entry; a lock given back out of turn is found further in.
  for (size_t i = held.Count; i-- > 0;) {
    // Searching from the end removes the newest entry of a re-entered lock; the older ones keep it
    // counted as held.
    if (held.Entries[i].Lock != Lock) continue;
    std::copy(held.Entries.begin() + static_cast<std::ptrdiff_t>(i + 1),
              held.Entries.begin() + static_cast<std::ptrdiff_t>(held.Count),
              held.Entries.begin() + static_cast<std::ptrdiff_t>(i));
    --held.Count;
    return;
  }
}

int32_t HeldCount() noexcept { return static_cast<int32_t>(held.Count); }

} // namespace lockorder

} // namespace platform
