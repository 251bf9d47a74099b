#pragma once
// The allocation count of a test program, for any file of it to read: the
// program counts through tests/support/CountingAllocator.h, included from
// exactly one of its files.

#include <atomic>
#include <cstdint>

namespace nvxtest {

// Allocations are counted while counting is on.
inline std::atomic<bool> counting{false};
inline std::atomic<int64_t> allocations{0};

inline void CountAllocation() noexcept {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

// False when nothing is counted (the sanitizer refused its hooks).
extern const bool allocationsCounted;

// The allocations that Do makes.
template <typename F>
int64_t AllocationsOf(F&& Do) {
  allocations = 0;
  counting = true;
  Do();
  counting = false;
  return allocations.load();
}

} // namespace nvxtest
