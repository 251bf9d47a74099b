/*
 * Draws pseudo-random keys into one flat buffer, drops duplicates by sorting indices, then copies
 * the remaining keys out in two shuffled orders.
 */
#include "bench/BenchKeySet.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>

namespace nvxbench {

KeySet::KeySet(int32_t KeyLength, int32_t KeyCount) : keyLength_(KeyLength) {
  // Seeded from the key length alone, so each run draws the same bits for a given length.
  std::mt19937_64 random(uint64_t(KeyLength) * 7919);
  const size_t length = size_t(KeyLength);
  std::vector<uint8_t> drawn(size_t(KeyCount) * length);
  for (size_t k = 0; k < size_t(KeyCount); ++k)
    for (size_t i = 0; i < length; i += 8) {
      // A key of 12 bytes takes two draws: 8 bytes, then the 4 that remain.
      const uint64_t bits = random();
      std::memcpy(drawn.data() + k * length + i, &bits, std::min<size_t>(8, length - i));
    }
  // Sorted and made distinct through their numbers, so that ten million keys
  // cost no allocation each.
  const auto at = [&](uint32_t K) { return drawn.data() + size_t(K) * length; };
  std::vector<uint32_t> order(static_cast<size_t>(KeyCount));
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t A, uint32_t B) { return std::memcmp(at(A), at(B), length) < 0; });
  // unique drops only adjacent equals, hence the sort before it; Count() can end up below
  // KeyCount.
  order.erase(std::unique(order.begin(), order.end(),
                          [&](uint32_t A, uint32_t B) { return std::memcmp(at(A), at(B), length) == 0; }),
              order.end());
  const auto lay = [&](std::vector<uint8_t>& Keys) {
    std::shuffle(order.begin(), order.end(), random);
    Keys.resize(order.size() * length);
    for (size_t k = 0; k < order.size(); ++k) std::memcpy(Keys.data() + k * length, at(order[k]), length);
  };
  lay(keys_);
  lay(lookups_);
}

} // namespace nvxbench
