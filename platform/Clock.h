#pragma once
// Tick count and sleep of the calling thread.

#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock; wraps like the 32-bit tick count it replaces.
uint32_t TickCount();
// The same clock without wrapping.
uint64_t TickCount64();
// The same clock read at a fraction of the cost, as exact as the kernel's
// timer tick (a few milliseconds): for idle times and waits that a few
// milliseconds do not change.
uint32_t CoarseTickCount();
// Suspends the calling thread for at least the given number of milliseconds.
void SleepMs(uint32_t milliseconds);

} // namespace platform
