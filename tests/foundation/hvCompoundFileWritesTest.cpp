// The tile writes a container holds back: what reads and writes of them give,
// in whatever order tiles were put, made fresh or dropped, and what a failed
// write leaves held.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/hvCompoundFileWrites.h"

namespace {
namespace compound_file_writes_test {

constexpr int32_t kTile = 16; // small tiles: the store does not care

std::vector<uint8_t> TileOf(uint8_t Fill) { return std::vector<uint8_t>(kTile, Fill); }

// One step on the store: put a tile with a fill byte, make it fresh, or drop it.
struct Step {
  enum class TKind { Put, Fresh, Drop } Kind;
  int32_t Tile;
  uint8_t Fill = 0;
};

// Applies the steps to the store and to a model (tile -> bytes; fresh: zeros).
std::map<int32_t, std::vector<uint8_t>> Apply(ThvCompoundTileWrites& Writes, const std::vector<Step>& Steps) {
  std::map<int32_t, std::vector<uint8_t>> model;
  for (const Step& step : Steps) {
    switch (step.Kind) {
      case Step::TKind::Put:
        Writes.Put(step.Tile, TileOf(step.Fill).data());
        model[step.Tile] = TileOf(step.Fill);
        break;
      case Step::TKind::Fresh:
        Writes.MarkFresh(step.Tile);
        model[step.Tile] = TileOf(0);
        break;
      case Step::TKind::Drop:
        Writes.Drop(step.Tile);
        model.erase(step.Tile);
        break;
    }
  }
  return model;
}

// Every tile the writer was given, by number, and the runs it was called with.
struct Written {
  std::map<int32_t, std::vector<uint8_t>> Tiles;
  std::vector<std::pair<int32_t, int32_t>> Runs; // first, count
};

ThvCompoundTileWrites::TWriter Recorder(Written& Out, int32_t FailAt = -1) {
  return [&Out, FailAt](int32_t First, int32_t Count, const uint8_t* Data) {
    if (First == FailAt) return false;
    Out.Runs.emplace_back(First, Count);
    for (int32_t i = 0; i < Count; ++i)
      Out.Tiles[First + i] = std::vector<uint8_t>(Data + i * kTile, Data + (i + 1) * kTile);
    return true;
  };
}

using P = Step::TKind;

// Tiles put in and out of order, put again, made fresh over a put (and put
// over a fresh one), dropped between neighbours, and more than one block of
// memory: every read gives the last bytes, and the write gives every tile its
// last bytes in runs of neighbours, also after memory was freed and taken again.
TEST(CompoundTileWrites, ReadsAndWritesGiveEachTileItsLastBytes) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::pair<int32_t, int32_t>> runs;
  };
  std::vector<Step> many;
  for (int32_t tile = 0; tile < 2 * kCompoundRunTiles + 5; ++tile)
    many.push_back({P::Put, 100 + tile, static_cast<uint8_t>(tile + 1)});
  const std::vector<Case> cases = {
      {"in order", {{P::Put, 5, 1}, {P::Put, 6, 2}, {P::Put, 7, 3}}, {{5, 3}}},
      {"out of order", {{P::Put, 7, 3}, {P::Put, 5, 1}, {P::Put, 6, 2}}, {{5, 3}}},
      {"put again", {{P::Put, 5, 1}, {P::Put, 6, 2}, {P::Put, 5, 9}}, {{5, 2}}},
      {"fresh over a put, put over a fresh one",
       {{P::Put, 5, 1}, {P::Fresh, 5}, {P::Fresh, 7}, {P::Put, 7, 4}, {P::Put, 6, 2}},
       {{5, 3}}},
      {"a fresh tile never put", {{P::Fresh, 3}, {P::Put, 4, 4}}, {{3, 2}}},
      {"dropped between neighbours", {{P::Put, 5, 1}, {P::Put, 6, 2}, {P::Put, 7, 3}, {P::Drop, 6}}, {{5, 1}, {7, 1}}},
      {"beyond one block", many, {{100, kCompoundRunTiles}, {100 + kCompoundRunTiles, kCompoundRunTiles}, {164, 5}}},
  };
  ThvCompoundTileWrites writes(kTile); // one store for all cases: memory is reused
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto model = Apply(writes, c.steps);
    EXPECT_EQ(writes.Count(), model.size());
    for (const auto& [tile, bytes] : model) {
      std::vector<uint8_t> read(kTile, 0xEE);
      ASSERT_TRUE(writes.ReadInto(tile, read.data()));
      EXPECT_EQ(read, bytes) << "tile " << tile;
    }
    Written out;
    ASSERT_TRUE(writes.Write(1000, Recorder(out)));
    EXPECT_EQ(out.Tiles, model);
    EXPECT_EQ(out.Runs, c.runs);
    EXPECT_TRUE(writes.Empty());
  }
}

// Fresh tiles at or past the end of the file are not written (the file
// grows with zeros) but stay held until the write that passes them; a
// failed write keeps what it did not write, with its bytes.
TEST(CompoundTileWrites, FreshTilesPastTheEndAndFailedWritesStay) {
  ThvCompoundTileWrites writes(kTile);
  Apply(writes, {{P::Put, 2, 2}, {P::Fresh, 3}, {P::Put, 9, 9}, {P::Fresh, 10}, {P::Put, 11, 11}});
  EXPECT_EQ(writes.FreshBelow(10), std::vector<int32_t>{3});

  Written failed;
  EXPECT_FALSE(writes.Write(10, Recorder(failed, 9)));
  EXPECT_EQ(failed.Runs, (std::vector<std::pair<int32_t, int32_t>>{{2, 2}}));
  EXPECT_EQ(writes.Count(), 3u) << "tiles 9, 10 and 11 stay";
  std::vector<uint8_t> read(kTile);
  ASSERT_TRUE(writes.ReadInto(9, read.data()));
  EXPECT_EQ(read, TileOf(9));

  Written rest;
  EXPECT_TRUE(writes.Write(10, Recorder(rest)));
  EXPECT_EQ(rest.Runs, (std::vector<std::pair<int32_t, int32_t>>{{9, 1}, {11, 1}}));
  EXPECT_EQ(writes.Count(), 1u) << "the fresh tile past the end";
  writes.Clear();
  EXPECT_TRUE(writes.Empty());
}

} // namespace compound_file_writes_test
} // namespace
