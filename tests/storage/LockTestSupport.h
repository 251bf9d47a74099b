#pragma once
// Helpers of the lock-file and journal tests: lock files that never sleep,
// raw file bytes, and the engine error an action raises.

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/NvxCommon.h"
#include "storage/NvxLocks.h"
#include "tests/support/FileContent.h"

namespace locktest {

using Bytes = std::vector<uint8_t>;

// Timing without real waits: every sleep is counted (and may run a hook).
struct FakeClock {
  int32_t Sleeps = 0;
  std::function<void()> OnSleep;

  TNvxLockFileTiming Timing(int32_t tableLockRetries = 3, int32_t headerLockRetries = 3) {
    TNvxLockFileTiming timing;
    timing.TableLockWaitMs = static_cast<uint32_t>(tableLockRetries) * timing.RetryBaseMs;
    timing.HeaderLockRetries = headerLockRetries;
    timing.OpenRetries = 3;
    timing.Sleep = [this](uint32_t) {
      ++Sleeps;
      if (OnSleep) OnSleep();
    };
    return timing;
  }
};

using nvxtest::ReadAllBytes;
using nvxtest::WriteAllBytes;

// Overwrites bytes in place, leaving the rest of the file as it is.
inline void PatchBytes(const std::string& path, int64_t offset, const Bytes& bytes) {
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(offset);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline int32_t Int32At(const Bytes& bytes, size_t offset) {
  return static_cast<int32_t>(bytes.at(offset) | bytes.at(offset + 1) << 8 | bytes.at(offset + 2) << 16 |
                              static_cast<uint32_t>(bytes.at(offset + 3)) << 24);
}

inline int16_t Int16At(const Bytes& bytes, size_t offset) {
  return static_cast<int16_t>(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

inline Bytes Int32Bytes(int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

inline Bytes Int16Bytes(int16_t value) {
  const auto v = static_cast<uint16_t>(value);
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

// The engine error that action raises; 0 when it raises none.
template <typename Action>
int32_t EngineError(Action&& action) {
  try {
    action();
    return 0;
  } catch (const ENvxEngine& e) {
    return e.Code();
  }
}

inline int64_t SlotOffset(int32_t index) { return kNvxLockHeaderSize + int64_t{kNvxLockSlotSize} * index; }

} // namespace locktest
