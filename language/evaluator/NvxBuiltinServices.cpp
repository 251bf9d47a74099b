/*
 * Adapts the system date and time to the clock interface and draws uniform random integers from a
 * seeded engine.
 */
#include "language/evaluator/NvxBuiltinServices.h"

#include "foundation/NvxDate.h"

int32_t TNvxSystemClock::Today() { return NvxToday(); }

int64_t TNvxSystemClock::TimeOfDayTicks() { return NvxCurrentTimeTicks(); }

TNvxRandom::TNvxRandom() : engine_(std::random_device{}()) {}

int64_t TNvxRandom::Below(int64_t High) {
  if (High <= 0) return 0;
  return std::uniform_int_distribution<int64_t>(0, High - 1)(engine_);
}
