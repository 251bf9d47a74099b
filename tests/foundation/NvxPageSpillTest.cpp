// When a writer spills: by the modified pages of the whole cache against the
// budget, and not again for pages over the mark that are another writer's;
// what a spill flush of a file leaves modified: the pages used of late.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "foundation/NvxPageMan.h"
#include "foundation/NvxPageSpill.h"
#include "foundation/hvMemory.h"
#include "tests/foundation/PageManTestSupport.h"

namespace pmtest {
namespace {

class PageSpillTest : public PageManTest {
protected:
  // A file of one header tile with a flush mark, as an index has.
  std::unique_ptr<TNvxClientStorage> MarkedFile(const std::u16string& name) {
    auto client = Client(name);
    client->CreateStorage();
    client->SetHeaderBytes(kTile);
    client->SetFlushMark(2, {0xFF, 0xFF});
    return client;
  }
};

// The write of a flush mark (two bytes at 2).
constexpr Transfer kMarkWrite{2, 2};

// Modifies Count new tiles of the client's file from tile First on.
void Modify(TNvxClientStorage& client, int32_t First, int32_t Count) {
  for (int32_t tile = First; tile < First + Count; ++tile) {
    client.Site()->NewPage(tile);
    client.Site()->WriteInteger(0, tile);
  }
  client.Site()->Release();
}

TEST_P(PageSpillTest, ASpillIsDueOnceModifiedPagesPassSevenEighthsOfTheBudget) {
  struct Case {
    int32_t BudgetKB;
    int32_t ModifiedTiles;
    bool Due;
  };
  const Case cases[] = {
      {0, 40, false},   // no budget: never
      {1024, 112, false}, // exactly seven eighths
      {1024, 113, true},
      {128, 14, false},
      {128, 15, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.BudgetKB) + " KB, " + std::to_string(c.ModifiedTiles) + " tiles");
    manager.DecCacheLimit(static_cast<int32_t>(manager.CacheLimit() / 1024));
    manager.IncCacheLimit(c.BudgetKB);
    auto client = Client(u"s.dat");
    client->CreateStorage();
    Modify(*client, 0, c.ModifiedTiles);
    EXPECT_EQ(manager.ModifiedBytes(), int64_t{c.ModifiedTiles} * kTile);
    TNvxPageSpill spill;
    EXPECT_EQ(spill.Due(manager), c.Due);
    client->Flush();
    EXPECT_EQ(manager.ModifiedBytes(), 0);
    EXPECT_FALSE(spill.Due(manager));
  }
}

TEST_P(PageSpillTest, AWriterDoesNotSpillAgainForAnotherWritersPages) {
  // 1 MB: due above 112 modified tiles, after a growth of 32 since the last spill.
  auto other = Client(u"a.dat");
  other->CreateStorage();
  auto own = Client(u"b.dat", 0, 2);
  own->CreateStorage();
  TNvxPageSpill spill;

  Modify(*other, 0, 105);
  Modify(*own, 0, 10);
  ASSERT_TRUE(spill.Due(manager));
  own->Flush();
  spill.Spilled(manager);
  EXPECT_EQ(spill.Count(), 1);

  Modify(*own, 10, 10); // 115 tiles modified, 10 of them grown since the spill
  EXPECT_FALSE(spill.Due(manager));
  Modify(*own, 20, 23); // 33 grown
  EXPECT_TRUE(spill.Due(manager));

  // The other writer's flush lowers the count the growth is measured from
  // (33 tiles, all own): due again once past the mark, which is more than 32
  // above it, though only 8 above what the last spill left.
  other->Flush();
  EXPECT_FALSE(spill.Due(manager));
  Modify(*own, 43, 79);
  EXPECT_FALSE(spill.Due(manager));
  Modify(*own, 122, 1);
  EXPECT_TRUE(spill.Due(manager));
}

// The tiles that the writes since Clear cover, but for the flush mark's.
std::set<int64_t> WrittenTiles(const std::vector<Transfer>& writes) {
  std::set<int64_t> tiles;
  for (const Transfer& write : writes)
    if (write != kMarkWrite)
      for (int64_t tile = write.Position / kTile; tile * kTile < write.Position + write.Count; ++tile) tiles.insert(tile);
  return tiles;
}

std::set<int64_t> TileRange(int64_t first, int64_t last) {
  std::set<int64_t> tiles;
  for (int64_t tile = first; tile <= last; ++tile) tiles.insert(tile);
  return tiles;
}

TEST_P(PageSpillTest, ASpillFlushWritesThePagesNotUsedOfLateAndLeavesTheRestWithTheHeaderAndItsMark) {
  // 1 MB: the 96 tiles used last stay modified.
  auto client = MarkedFile(u"i.dat");
  Modify(*client, 1, 120);
  Modify(*client, 0, 1);  // the header
  for (int32_t tile = 1; tile <= 10; ++tile) client->Site()->LoadPage(tile); // used again
  client->Site()->Release();
  fs.Writes.clear();
  client->Flush(TNvxFlushSync::Spill);
  // Kept: tiles 1 to 10, the header, and the 85 used last (36 to 120).
  EXPECT_EQ(WrittenTiles(fs.Writes), TileRange(11, 35));
  ASSERT_FALSE(fs.Writes.empty());
  EXPECT_EQ(fs.Writes.front(), kMarkWrite) << "the mark goes first, and stays";
  EXPECT_EQ(manager.ModifiedBytes(), int64_t{96} * kTile);

  // A spill again: of the pages kept, those used least recently go now.
  Modify(*client, 121, 80);
  fs.Writes.clear();
  client->Flush(TNvxFlushSync::Spill);
  EXPECT_EQ(WrittenTiles(fs.Writes), TileRange(36, 115));
  EXPECT_EQ(manager.ModifiedBytes(), int64_t{96} * kTile);

  // A whole flush writes the rest, the header last.
  fs.Writes.clear();
  client->Flush();
  std::set<int64_t> written = TileRange(0, 10);
  written.merge(TileRange(116, 200));
  EXPECT_EQ(WrittenTiles(fs.Writes), written);
  ASSERT_FALSE(fs.Writes.empty());
  EXPECT_EQ(fs.Writes.back().Position, 0);
  EXPECT_EQ(manager.ModifiedBytes(), 0);
  client->Close();
  const std::vector<uint8_t> bytes = GetFile(fs, "i.dat");
  ASSERT_EQ(bytes.size(), size_t{201} * kTile);
  for (int32_t tile = 0; tile <= 200; ++tile)
    ASSERT_EQ(ThvMemory::ReadInteger(bytes.data(), tile * kTile), tile) << "tile " << tile;
}

TEST_P(PageSpillTest, TheFilesOfOneSpillKeepThePagesThatWereRecentWhenItBegan) {
  // 1 MB: 96 tiles stay. Used in turn: a's 1 to 10, b's 1 to 60, a's 11 to 50;
  // the 14 used first go (a's 1 to 10, b's 1 to 4).
  auto a = MarkedFile(u"a.idx");
  auto b = MarkedFile(u"b.idx");
  Modify(*a, 1, 10);
  Modify(*b, 1, 60);
  Modify(*a, 11, 40);
  fs.Writes.clear();
  a->Flush(TNvxFlushSync::Spill);
  EXPECT_EQ(WrittenTiles(fs.Writes), TileRange(1, 10));
  // a's header, modified by that flush to hold its mark, is no use of b's
  // pages: b's flush in the same spill keeps b's 5th tile.
  fs.Writes.clear();
  b->Flush(TNvxFlushSync::Spill);
  EXPECT_EQ(WrittenTiles(fs.Writes), TileRange(1, 4));
  EXPECT_EQ(a->Storage()->ModifiedPageCount(), 41);
  EXPECT_EQ(b->Storage()->ModifiedPageCount(), 57);
}

TEST_P(PageSpillTest, PagesOfTwoSizesStayByTheirBytes) {
  // 1 MB: 96 tiles stay. Used in turn: a's 1 to 40, b's 30 pages of two
  // tiles, a's 41 to 60; a's 25 to 60 and all of b's are the 96 tiles used last.
  auto a = MarkedFile(u"a.idx");
  auto b = Client(u"b.idx", 2 * kTile, 2);
  b->CreateStorage();
  Modify(*a, 1, 40);
  Modify(*b, 1, 30);
  Modify(*a, 41, 20);
  fs.Writes.clear();
  a->Flush(TNvxFlushSync::Spill);
  EXPECT_EQ(WrittenTiles(fs.Writes), TileRange(1, 24));
}

TEST_P(PageSpillTest, ASpillFlushThatWouldKeepNoPageIsAWholeFlush) {
  auto own = MarkedFile(u"i.dat");
  Modify(*own, 0, 21);
  auto other = Client(u"o.dat", 0, 2);
  other->CreateStorage();
  Modify(*other, 0, 100); // the 96 tiles used last are the other file's
  fs.Writes.clear();
  own->Flush(TNvxFlushSync::Spill);
  EXPECT_EQ(WrittenTiles(fs.Writes), TileRange(0, 20));
  ASSERT_FALSE(fs.Writes.empty());
  EXPECT_EQ(fs.Writes.back().Position, 0) << "the header, which takes the mark away";
  EXPECT_EQ(own->Storage()->ModifiedPageCount(), 0);
  EXPECT_EQ(manager.ModifiedBytes(), int64_t{100} * kTile);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, PageSpillTest, ::testing::ValuesIn(FileSystemKinds()),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace pmtest
