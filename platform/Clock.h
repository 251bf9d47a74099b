#pragma once
// Tick count and sleep of the calling thread.

#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock; wraps like the 32-bit tick count it replaces.
uint32_t TickCount();
// The same clock without wrapping.
uint64_t TickCount64();
// Suspends the calling thread for at least the given number of milliseconds.
void SleepMs(uint32_t milliseconds);

} // namespace platform
