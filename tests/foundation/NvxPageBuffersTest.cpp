// The page cache's buffer memory: buffers cut from blocks never overlap and
// keep their alignment, a buffer given back is reused for its size only, and
// large buffers stand alone. Cut from blocks and alone, as both builds use.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/NvxPageBuffers.h"

namespace {

struct Taken {
  uint8_t* Buffer;
  size_t Bytes;
};

TEST(NvxPageBuffers, BuffersAreAlignedAndNeverOverlap) {
  for (const bool inBlocks : {true, false}) {
    SCOPED_TRACE(inBlocks);
    TNvxPageBuffers buffers(inBlocks);
    std::vector<Taken> taken;
    // More than a block's worth, in two sizes, each buffer filled with its number.
    for (size_t i = 0; i < 700; ++i) {
      const size_t bytes = i % 3 == 0 ? 16384 : 8192;
      uint8_t* buffer = buffers.Take(bytes);
      ASSERT_EQ(reinterpret_cast<uintptr_t>(buffer) % 4096, 0u);
      std::memset(buffer, int(i & 0xFF), bytes);
      taken.push_back({buffer, bytes});
    }
    std::vector<Taken> sorted = taken;
    std::sort(sorted.begin(), sorted.end(), [](const Taken& a, const Taken& b) { return a.Buffer < b.Buffer; });
    for (size_t i = 1; i < sorted.size(); ++i) EXPECT_LE(sorted[i - 1].Buffer + sorted[i - 1].Bytes, sorted[i].Buffer);
    for (size_t i = 0; i < taken.size(); ++i) {
      EXPECT_EQ(taken[i].Buffer[0], uint8_t(i & 0xFF));
      EXPECT_EQ(taken[i].Buffer[taken[i].Bytes - 1], uint8_t(i & 0xFF));
    }
    for (const Taken& t : taken) buffers.Give(t.Buffer, t.Bytes);
  }
}

TEST(NvxPageBuffers, AGivenBackPlaceServesTheNextBufferOfItsSize) {
  TNvxPageBuffers buffers(true);
  uint8_t* first = buffers.Take(8192);
  uint8_t* second = buffers.Take(8192);
  buffers.Give(first, 8192);
  uint8_t* other = buffers.Take(16384); // another size does not take the place
  EXPECT_NE(other, first);
  EXPECT_EQ(buffers.Take(8192), first);
  std::memset(first, 1, 8192); // the place is usable memory again
  EXPECT_NE(buffers.Take(8192), first);
  // A buffer larger than a quarter block stands alone and goes back whole.
  uint8_t* large = buffers.Take(size_t{1} << 20);
  std::memset(large, 2, size_t{1} << 20);
  buffers.Give(large, size_t{1} << 20);
  buffers.Give(second, 8192);
  buffers.Give(other, 16384);
}

} // namespace
