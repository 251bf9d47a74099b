// Numbers written into a caller's buffer carry exactly the digits that
// std::to_chars gives for them, rounded as it rounds (ties to even), over the
// whole range of values, decimals and signs, the exact ties and the values
// where a scaled integer runs out of bits included.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "foundation/NvxFormatNumber.h"

namespace {

std::string Reference(double Value, int32_t Decimals) {
  char text[kNvxFormattedNumberRoom];
  const auto result = std::to_chars(text, text + sizeof text, Value, std::chars_format::fixed, Decimals);
  return std::string(text, result.ptr);
}

std::string Formatted(double Value, int32_t Decimals) {
  char text[kNvxFormattedNumberRoom];
  return std::string(text, NvxFormatFloatInto(text, Decimals, 0, '.', Value));
}

TEST(NvxFormatNumber, EveryValueCarriesTheDigitsOfToChars) {
  const double cases[] = {0.0,
                          -0.0,
                          0.5,
                          1.5,
                          2.5,
                          0.125,
                          0.375,
                          -0.125,
                          1.005,
                          2.675,
                          -0.001,
                          0.0049999999999999999,
                          1e-3,
                          1e-12,
                          123456.785,
                          9007199254740991.0,
                          9007199254740993.0,
                          92233720368.54775807,
                          9.2233720368547758e18,
                          -9.2233720368547758e18,
                          1e19,
                          1e300,
                          std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::min(),
                          std::numeric_limits<double>::max(),
                          std::nextafter(0.5, 1.0),
                          std::nextafter(0.5, 0.0)};
  for (int32_t decimals = 0; decimals <= 11; ++decimals)
    for (const double value : cases) EXPECT_EQ(Formatted(value, decimals), Reference(value, decimals)) << value << " " << decimals;
}

TEST(NvxFormatNumber, RandomValuesAndExactTiesCarryTheDigitsOfToChars) {
  std::mt19937_64 random(37);
  for (int i = 0; i < 200000; ++i) {
    const auto decimals = static_cast<int32_t>(random() % 12);
    double value = 0;
    switch (i % 4) {
    case 0: { // any bit pattern that is a finite number
      const uint64_t bits = random();
      std::memcpy(&value, &bits, sizeof value);
      if (!std::isfinite(value)) continue;
      break;
    }
    case 1: // amounts of money and quantities
      value = static_cast<double>(static_cast<int64_t>(random() % 2000000000) - 1000000000) / 100.0;
      break;
    case 2: // exact ties: an odd number of halves of the last decimal
      value = (static_cast<double>(random() % 1000000) + 0.5) / std::pow(10.0, decimals);
      break;
    default: // around the scale where the integer runs out of bits
      value = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 140) - 120);
      break;
    }
    ASSERT_EQ(Formatted(value, decimals), Reference(value, decimals)) << value << " " << decimals;
  }
}

} // namespace
