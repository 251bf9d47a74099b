/*
 * Turns one evenly drawn number into a count of unlocks and keeps it with its odds, for Tick to
 * count down.
 */
#include "access/table/NvxUnlockChance.h"

#include <cmath>
#include <limits>

namespace nvx::engine {

void TNvxUnlockChance::Draw(uint32_t Odds, uint32_t Uniform) noexcept {
  odds_ = Odds;
  left_ = UnlocksUntilChance(Odds, Uniform);
}

uint32_t TNvxUnlockChance::UnlocksUntilChance(uint32_t Odds, uint32_t Uniform) noexcept {
  if (Odds <= 1) return 1;
  // U in (0, 1); the unlocks until the chance exceed k with (1 - 1/Odds)^k.
  const double u = (static_cast<double>(Uniform) + 1.0) / 4294967296.0;
  const double unlocks = std::ceil(std::log(u) / std::log1p(-1.0 / static_cast<double>(Odds)));
  if (!(unlocks >= 1.0)) return 1;
  // Odds near 2^32 with a tiny u go past 32 bits, where the cast would be undefined.
  if (unlocks >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(unlocks);
}

} // namespace nvx::engine
