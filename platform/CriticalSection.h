#pragma once
// Recursive critical section: the thread that holds it may enter again and must
// leave as often. Usable with std::lock_guard and std::unique_lock.

#include <mutex>

namespace platform {

class CriticalSection {
public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  // True when entered without waiting.
  bool TryEnter() { return mutex_.try_lock(); }

  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

private:
  std::recursive_mutex mutex_;
};

} // namespace platform
