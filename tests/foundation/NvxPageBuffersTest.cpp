// The page cache's buffer memory: buffers cut from blocks never overlap and
// keep their alignment, a buffer given back is reused for its size only, and
// large buffers stand alone. Cut from blocks and alone, as both builds use.
// Memory given back goes to the system in runs of adjacent places, never the
// memory of a place taken again.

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

TEST(NvxPageBuffers, OnlyBlockMemoryNeverHandedOutIsReportedAsZeros) {
  // A new page skips clearing a buffer reported as zeros: a wrong report
  // would put another page's bytes into a file.
  TNvxPageBuffers buffers(true);
  std::vector<Taken> taken;
  for (int i = 0; i < 600; ++i) { // three blocks' worth
    bool zeroed = false;
    uint8_t* buffer = buffers.Take(8192, &zeroed);
    ASSERT_TRUE(zeroed) << i;
    ASSERT_TRUE(std::all_of(buffer, buffer + 8192, [](uint8_t b) { return b == 0; })) << i;
    std::memset(buffer, 0xA5, 8192);
    taken.push_back({buffer, 8192});
  }
  bool zeroed = true;
  buffers.Give(taken[10].Buffer, 8192);
  EXPECT_EQ(buffers.Take(8192, &zeroed), taken[10].Buffer);
  EXPECT_FALSE(zeroed) << "a place given back holds what its last buffer held";
  zeroed = true;
  uint8_t* large = buffers.Take(size_t{1} << 20, &zeroed);
  EXPECT_FALSE(zeroed) << "a buffer standing alone is not known to be zeros";
  buffers.Give(large, size_t{1} << 20);
  TNvxPageBuffers alone(false);
  zeroed = true;
  uint8_t* single = alone.Take(8192, &zeroed);
  EXPECT_FALSE(zeroed);
  alone.Give(single, 8192);
  for (const Taken& t : taken) buffers.Give(t.Buffer, t.Bytes);
}

// The runs a buffers object hands to the system, noted instead of returned.
std::vector<Taken> returnedRuns;
void NoteRun(uint8_t* Start, size_t Bytes) { returnedRuns.push_back({Start, Bytes}); }

TEST(NvxPageBuffers, GivenPlacesGoBackInRunsOfNeighboursButNotOnceTakenAgain) {
  returnedRuns.clear();
  TNvxPageBuffers buffers(true, &NoteRun);
  std::vector<uint8_t*> taken;
  for (int i = 0; i < 300; ++i) taken.push_back(buffers.Take(8192)); // two blocks' worth
  std::vector<uint8_t*> given = taken;
  std::reverse(given.begin(), given.end());
  std::swap(given[10], given[200]); // not in address order
  for (uint8_t* buffer : given) buffers.Give(buffer, 8192);
  EXPECT_TRUE(returnedRuns.empty()) << "a batch waits for its bytes";
  uint8_t* again = buffers.Take(8192); // the last place given back
  buffers.ReturnGiven();

  // One run per block at most, together exactly the places not taken again.
  EXPECT_LE(returnedRuns.size(), 2u);
  size_t bytes = 0;
  for (const Taken& run : returnedRuns) {
    bytes += run.Bytes;
    EXPECT_FALSE(again >= run.Buffer && again < run.Buffer + run.Bytes) << "a place in use went back";
  }
  EXPECT_EQ(bytes, 299u * 8192);

  // Enough given back at once returns without being asked.
  returnedRuns.clear();
  std::vector<uint8_t*> more;
  for (size_t i = 0; i < 2 * TNvxPageBuffers::kReturnBatchBytes / 8192; ++i) more.push_back(buffers.Take(8192));
  for (uint8_t* buffer : more) buffers.Give(buffer, 8192);
  EXPECT_FALSE(returnedRuns.empty());
  EXPECT_LT(returnedRuns.size(), more.size() / 16);
  buffers.Give(again, 8192);
}

TEST(NvxPageBuffers, PlacesGivenBackTogetherReturnAsOneRunPerBlock) {
  // A cache trimmed at once (a database closing) gives back its buffers in
  // no useful order; held together they still go back a run per block.
  returnedRuns.clear();
  TNvxPageBuffers buffers(true, &NoteRun);
  constexpr size_t kPlaces = 3 * 256; // three blocks of 8 KB places
  std::vector<uint8_t*> taken;
  for (size_t i = 0; i < kPlaces; ++i) taken.push_back(buffers.Take(8192));
  {
    const TNvxPageBuffers::TReturnTogether together(buffers);
    for (size_t i = 0; i < kPlaces; ++i) buffers.Give(taken[i * 7 % kPlaces], 8192);
    EXPECT_TRUE(returnedRuns.empty()) << "past a batch's bytes, the places still wait";
  }
  EXPECT_LE(returnedRuns.size(), 3u);
  size_t bytes = 0;
  for (const Taken& run : returnedRuns) bytes += run.Bytes;
  EXPECT_EQ(bytes, kPlaces * 8192);
}

} // namespace
