#pragma once
// Recursive critical section: the thread that holds it may enter again and must
// leave as often. Usable with std::lock_guard and std::unique_lock.
//
// A section of the engine carries its level in the lock hierarchy
// (platform/LockOrder.h); the test build checks every wait against the locks
// the thread holds.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/LockOrder.h"

namespace platform {

class CriticalSection {
public:
  CriticalSection() = default;
  explicit CriticalSection(TLockLevel Level) noexcept : level_(Level) {}
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() {
#ifdef NVX_CHECK_INVARIANTS
    lockorder::BeforeWait(this, level_);
#endif
    mutex_.lock();
#ifdef NVX_CHECK_INVARIANTS
    lockorder::Entered(this, level_);
#endif
  }
  void Leave() {
#ifdef NVX_CHECK_INVARIANTS
    lockorder::Left(this, level_);
#endif
    mutex_.unlock();
  }
  // True when entered without waiting.
  bool TryEnter() {
    if (!mutex_.try_lock()) return false;
#ifdef NVX_CHECK_INVARIANTS
    lockorder::Entered(this, level_);
#endif
    return true;
  }

  TLockLevel Level() const noexcept { return level_; }

  // Holds for a turn of work of no known length (a session's table levels,
  // which a transaction keeps to its end), as against the brief holds of
  // helper threads and of reads and writes: a try that finds the section
  // held may wait for a brief holder, and gives up only for a turn. The
  // holder counts its turn while it holds the section.
  void BeginTurn() noexcept { turns_.fetch_add(1, std::memory_order_relaxed); }
  void EndTurn() noexcept { turns_.fetch_sub(1, std::memory_order_relaxed); }
  bool HeldForTurn() const noexcept { return turns_.load(std::memory_order_relaxed) > 0; }

  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

private:
  std::recursive_mutex mutex_;
  std::atomic<int32_t> turns_{0};
  TLockLevel level_ = TLockLevel::Unranked;
};

} // namespace platform
