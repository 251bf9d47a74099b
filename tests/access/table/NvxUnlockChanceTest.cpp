// The unlock that gives up the lock-file lock by chance: its distance is drawn
// once per chance and counted down, and each unlock still has the chance 1 in
// its odds.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "access/table/NvxUnlockChance.h"

namespace {
namespace unlock_chance_test {

using nvx::engine::TNvxUnlockChance;

constexpr uint32_t kMaxUniform = std::numeric_limits<uint32_t>::max() - 1;

// The unlocks from one chance to the next, for Chances chances drawn from a seeded source.
std::vector<uint32_t> Gaps(uint32_t Odds, size_t Chances, uint32_t Seed) {
  std::mt19937 source(Seed);
  std::uniform_int_distribution<uint32_t> uniform(0, kMaxUniform);
  TNvxUnlockChance chance;
  std::vector<uint32_t> gaps;
  uint32_t unlocks = 0;
  while (gaps.size() < Chances) {
    if (chance.NeedsDraw(Odds)) chance.Draw(Odds, uniform(source));
    ++unlocks;
    if (chance.Tick()) {
      gaps.push_back(unlocks);
      unlocks = 0;
    }
  }
  return gaps;
}

TEST(UnlockChanceTest, TheChanceComesOnceInItsOddsOfUnlocksAndAtNoFixedPeriod) {
  constexpr size_t kChances = 2000;
  for (const uint32_t odds : {2u, 10u, 3000u}) {
    SCOPED_TRACE(odds);
    const std::vector<uint32_t> gaps = Gaps(odds, kChances, 4711 + odds);
    double sum = 0;
    size_t within = 0;
    for (const uint32_t gap : gaps) {
      sum += gap;
      if (gap <= odds) ++within;
    }
    EXPECT_NEAR(sum / kChances, odds, 0.1 * odds) << "one chance in the odds of unlocks";
    // As with a draw at every unlock, the share of gaps up to the odds is
    // 1 - (1 - 1/odds)^odds (about 0.63): a fixed period would give all.
    const double expected = 1.0 - std::pow(1.0 - 1.0 / odds, odds);
    EXPECT_NEAR(static_cast<double>(within) / kChances, expected, 0.05);
  }
}

TEST(UnlockChanceTest, TheDrawnDistanceCoversTheExtremesOfTheSource) {
  struct Case {
    uint32_t Odds;
    uint32_t Uniform;
    uint32_t AtLeast;
    uint32_t AtMost;
  };
  const uint32_t max = std::numeric_limits<uint32_t>::max();
  for (const Case& c : {
           Case{1, 0, 1, 1},                   // every unlock
           Case{1, kMaxUniform, 1, 1},
           Case{3000, kMaxUniform, 1, 1},      // the likeliest: the next unlock
           Case{3000, 0, 60000, 70000},        // the least likely: ln(2^32) * 3000 unlocks
           Case{max, 0, max, max},             // beyond the counter: as far as it goes
       }) {
    SCOPED_TRACE(testing::Message() << c.Odds << " " << c.Uniform);
    const uint32_t unlocks = TNvxUnlockChance::UnlocksUntilChance(c.Odds, c.Uniform);
    EXPECT_GE(unlocks, c.AtLeast);
    EXPECT_LE(unlocks, c.AtMost);
  }
}

TEST(UnlockChanceTest, TheCountdownIsDrawnAgainAfterItsChanceAndForOtherOdds) {
  TNvxUnlockChance chance;
  EXPECT_TRUE(chance.NeedsDraw(3000));
  EXPECT_FALSE(chance.Tick()) << "nothing drawn: no chance";
  chance.Draw(3000, kMaxUniform); // the next unlock
  EXPECT_FALSE(chance.NeedsDraw(3000));
  EXPECT_TRUE(chance.NeedsDraw(10)) << "other odds draw anew";
  EXPECT_TRUE(chance.Tick());
  EXPECT_TRUE(chance.NeedsDraw(3000)) << "a chance that came draws the next";
  EXPECT_FALSE(chance.Tick());
}

} // namespace unlock_chance_test
} // namespace
