#pragma once

#include <cstdint>

namespace nvx::engine {

// The one unlock in Odds that gives up the lock-file lock, without a random
// number at every unlock: how many unlocks until the next one is drawn once
// (geometrically, so each unlock still has the chance 1 in Odds) and counted
// down. Callers hold the table's section.
class TNvxUnlockChance {
public:
  // Whether a draw must come before the next Tick for these odds.
  bool NeedsDraw(uint32_t Odds) const noexcept { return left_ == 0 || odds_ != Odds; }
  // Counts down from a number of unlocks drawn from Uniform, a number below
  // 2^32 - 1 drawn evenly (Odds above 0).
  void Draw(uint32_t Odds, uint32_t Uniform) noexcept;
  // One unlock: whether it is the one drawn.
  bool Tick() noexcept { return left_ > 0 && --left_ == 0; }

  // The unlocks until the chance comes for Uniform: the inverse of the
  // geometric distribution of the odds (at least 1).
  static uint32_t UnlocksUntilChance(uint32_t Odds, uint32_t Uniform) noexcept;

private:
  uint32_t odds_ = 0;
  uint32_t left_ = 0;
};

} // namespace nvx::engine
