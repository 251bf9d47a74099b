#pragma once
// Recursive critical section: the thread that holds it may enter again and must
// leave as often. Usable with std::lock_guard and std::unique_lock.
//
// A section of the engine carries its level in the lock hierarchy
// (platform/LockOrder.h); the test build checks every wait against the locks
// the thread holds.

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

  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

private:
  std::recursive_mutex mutex_;
  TLockLevel level_ = TLockLevel::Unranked;
};

} // namespace platform
