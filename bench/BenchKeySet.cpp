#include "bench/BenchKeySet.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace nvxbench {

KeySet::KeySet(int32_t KeyLength, int32_t KeyCount) : keyLength_(KeyLength) {
  std::mt19937_64 random(uint64_t(KeyLength) * 7919);
  std::vector<std::string> keys(size_t(KeyCount), std::string(size_t(KeyLength), '\0'));
  for (std::string& key : keys)
    for (int32_t i = 0; i < KeyLength; i += 8) {
      const uint64_t bits = random();
      std::memcpy(key.data() + i, &bits, size_t(std::min(8, KeyLength - i)));
    }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::shuffle(keys.begin(), keys.end(), random);
  for (const std::string& key : keys) keys_.insert(keys_.end(), key.begin(), key.end());
  std::shuffle(keys.begin(), keys.end(), random);
  for (const std::string& key : keys) lookups_.insert(lookups_.end(), key.begin(), key.end());
}

} // namespace nvxbench
