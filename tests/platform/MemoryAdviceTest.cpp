#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/MemoryAdvice.h"

namespace {

uint8_t PatternAt(size_t At) { return static_cast<uint8_t>(At * 7 + At / 4096); }

// The advice is only a hint: whatever part of a buffer it covers, at whatever
// offset, every byte of the buffer keeps its value (a rounding that reached
// outside, or an advice that drops pages, would change them).
TEST(MemoryAdvice, LeavesEveryByteOfTheBufferAsItWas) {
  const size_t total = size_t{6} << 20;
  std::vector<uint8_t> buffer(total);
  for (size_t i = 0; i < total; ++i) buffer[i] = PatternAt(i);
  const struct {
    size_t Offset, Bytes;
  } cases[] = {{0, total}, {1, platform::kFillAdviceMinBytes}, {4095, (size_t{3} << 20) + 3},
               {12345, (size_t{5} << 20) + 17}, {100, platform::kFillAdviceMinBytes - 1}, {total - 1, 1}};
  for (const auto& c : cases) platform::AdviseWholeFill(buffer.data() + c.Offset, c.Bytes);
  platform::AdviseWholeFill(nullptr, total);
  for (size_t i = 0; i < total; ++i)
    if (buffer[i] != PatternAt(i)) FAIL() << "byte " << i << " changed";
}

} // namespace
