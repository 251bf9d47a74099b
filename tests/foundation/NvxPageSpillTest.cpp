// When a writer spills: by the modified pages of the whole cache against the
// budget, and not again for pages over the mark that are another writer's.

#include <gtest/gtest.h>

#include "foundation/NvxPageMan.h"
#include "foundation/NvxPageSpill.h"
#include "tests/foundation/PageManTestSupport.h"

namespace pmtest {
namespace {

using PageSpillTest = PageManTest;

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

INSTANTIATE_TEST_SUITE_P(FileSystems, PageSpillTest, ::testing::ValuesIn(FileSystemKinds()),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace pmtest
