/*
 * Reads monotonic time in milliseconds and suspends the calling thread.
 */
#include "platform/Clock.h"

#include <time.h>

#include <chrono>
#include <thread>

namespace platform {

uint64_t TickCount64() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The cast keeps the low 32 bits, so the count returns to 0 after about 49.7 days.
uint32_t TickCount() { return static_cast<uint32_t>(TickCount64()); }

uint32_t CoarseTickCount() {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) return TickCount();
  // 5 s and 250000000 ns give 5250.
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void SleepMs(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

} // namespace platform
