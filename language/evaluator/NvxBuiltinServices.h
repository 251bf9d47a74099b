#pragma once
// What the built-in functions take from outside the code they run: the clock
// (today's date and the time of day) and the random generator. Each evaluator
// holds one of each, so tests can set the clock and seed the generator.

#include <cstdint>
#include <random>

// The local date and time of day.
class INvxClock {
public:
  virtual ~INvxClock() = default;
  // Today's local date, packed (year shl 9 or month shl 5 or day).
  virtual int32_t Today() = 0;
  // The local time of day in 100-ns ticks.
  virtual int64_t TimeOfDayTicks() = 0;
};

// The system's clock.
class TNvxSystemClock final : public INvxClock {
public:
  int32_t Today() override;
  int64_t TimeOfDayTicks() override;
};

// A clock that shows a set date and time, for tests.
class TNvxFixedClock final : public INvxClock {
public:
  TNvxFixedClock(int32_t PackedDate, int64_t Ticks) : date_(PackedDate), ticks_(Ticks) {}
  int32_t Today() override { return date_; }
  int64_t TimeOfDayTicks() override { return ticks_; }

private:
  int32_t date_;
  int64_t ticks_;
};

// Uniform random numbers; seeded from the system at construction.
class TNvxRandom {
public:
  TNvxRandom();
  void Seed(uint64_t Value) { engine_.seed(Value); }
  // A number from 0 to High - 1; 0 when High is 0 or below.
  int64_t Below(int64_t High);

private:
  std::mt19937_64 engine_;
};
