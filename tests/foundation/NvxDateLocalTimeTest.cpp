// Local time against UTC by the time-zone rules in force at each date.
// Expected values come from another implementation's time-zone conversion.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "foundation/NvxDate.h"
#include "tests/foundation/DateTestSupport.h"

namespace {

using nvxtest::D;

// Milliseconds since midnight of a time of day.
int32_t TimeMs(int32_t h, int32_t n, int32_t s = 0) { return ((h * 60 + n) * 60 + s) * 1000; }

// Sets TZ for one test and puts back what was there.
class ScopedTimeZone {
public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

private:
  std::optional<std::string> old_;
};

struct Shift {
  TNvxTimeStampRec from, to;
};

} // namespace

TEST(NvxDateLocalTime, BerlinAcrossBothSwitchesOfTheYear) {
  ASSERT_TRUE(std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin"))
      << "the time-zone database (Debian package tzdata) is not installed";
  ScopedTimeZone zone(":Europe/Berlin");
  const Shift toUtc[] = {
      {{D(2024, 3, 30), TimeMs(12, 0)}, {D(2024, 3, 30), TimeMs(11, 0)}},
      {{D(2024, 3, 31), TimeMs(1, 59, 59) + 999}, {D(2024, 3, 31), TimeMs(0, 59, 59) + 999}},
      {{D(2024, 3, 31), TimeMs(2, 30)}, {D(2024, 3, 31), TimeMs(1, 30)}}, // skipped: the offset before the switch
      {{D(2024, 3, 31), TimeMs(3, 0)}, {D(2024, 3, 31), TimeMs(1, 0)}},
      {{D(2024, 7, 15), TimeMs(12, 0)}, {D(2024, 7, 15), TimeMs(10, 0)}},
      {{D(2024, 10, 27), TimeMs(1, 59)}, {D(2024, 10, 26), TimeMs(23, 59)}},
      {{D(2024, 10, 27), TimeMs(2, 30)}, {D(2024, 10, 27), TimeMs(0, 30)}}, // repeated: the first occurrence
      {{D(2024, 10, 27), TimeMs(3, 0)}, {D(2024, 10, 27), TimeMs(2, 0)}},
      {{D(2024, 1, 1), TimeMs(0, 30)}, {D(2023, 12, 31), TimeMs(23, 30)}},
      {{D(1850, 6, 1), TimeMs(12, 0)}, {D(1850, 6, 1), TimeMs(11, 6, 32)}}, // local mean time before 1893
      {{D(2024, 7, 15), kNvxMsPerDay}, {D(2024, 7, 15), TimeMs(22, 0)}}, // 24:00
  };
  for (const Shift& s : toUtc) {
    EXPECT_EQ(NvxTimeStampLocalToUtc(s.from), s.to) << NvxTimeStampToStr(s.from, TNvxTimePrecision::Milliseconds);
  }
  const Shift toLocal[] = {
      {{D(2024, 3, 31), TimeMs(0, 59, 59)}, {D(2024, 3, 31), TimeMs(1, 59, 59)}},
      {{D(2024, 3, 31), TimeMs(1, 0)}, {D(2024, 3, 31), TimeMs(3, 0)}},
      {{D(2024, 10, 27), TimeMs(0, 30)}, {D(2024, 10, 27), TimeMs(2, 30)}},
      {{D(2024, 10, 27), TimeMs(1, 0)}, {D(2024, 10, 27), TimeMs(2, 0)}},
      {{D(2024, 10, 27), TimeMs(1, 30)}, {D(2024, 10, 27), TimeMs(2, 30)}},
      {{D(2024, 7, 15), TimeMs(10, 0)}, {D(2024, 7, 15), TimeMs(12, 0)}},
      {{D(2024, 12, 31), TimeMs(23, 30)}, {D(2025, 1, 1), TimeMs(0, 30)}},
      {{D(1850, 6, 1), TimeMs(11, 6, 32)}, {D(1850, 6, 1), TimeMs(12, 0)}},
  };
  for (const Shift& s : toLocal) {
    EXPECT_EQ(NvxTimeStampUtcToLocal(s.from), s.to) << NvxTimeStampToStr(s.from, TNvxTimePrecision::Milliseconds);
  }
}

TEST(NvxDateLocalTime, RoundTripsOverAYearExceptTheSwitchHours) {
  ScopedTimeZone zone(":Europe/Berlin");
  int checked = 0;
  for (TNvxTimeStampRec utc{D(2024, 1, 1), 0}; utc.Date < D(2025, 1, 1); utc = NvxTimeStampAddMs(utc, 20 * 60'000)) {
    const TNvxTimeStampRec local = NvxTimeStampUtcToLocal(utc);
    // The second pass of the repeated hour converts back to its first.
    const bool repeated = utc.Date == D(2024, 10, 27) && utc.Time >= TimeMs(1, 0) && utc.Time < TimeMs(2, 0);
    if (!repeated) {
      ASSERT_EQ(NvxTimeStampLocalToUtc(local), utc) << NvxTimeStampToStr(utc, TNvxTimePrecision::Minutes);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 366 * 72 - 3);
}

TEST(NvxDateLocalTime, ATimeAloneShiftsAndWrapsWithinTheDay) {
  ScopedTimeZone zone("JST-9"); // nine hours east of UTC, no summer time
  EXPECT_EQ(NvxTimeStampLocalToUtc({0, TimeMs(0, 30)}), (TNvxTimeStampRec{0, TimeMs(15, 30)}));
  EXPECT_EQ(NvxTimeStampUtcToLocal({0, TimeMs(20, 0)}), (TNvxTimeStampRec{0, TimeMs(5, 0)}));
  EXPECT_EQ(NvxTimeStampUtcToLocal({-3, TimeMs(1, 0)}), (TNvxTimeStampRec{0, TimeMs(10, 0)}));
  // With a date the same zone moves the date.
  EXPECT_EQ(NvxTimeStampLocalToUtc({D(2024, 1, 1), TimeMs(0, 30)}),
            (TNvxTimeStampRec{D(2023, 12, 31), TimeMs(15, 30)}));
}
