// The page manager's budget and eviction, its registry of file systems, and
// the process-wide manager.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/NvxPageMan.h"
#include "tests/foundation/PageManTestSupport.h"

namespace pmtest {
namespace {

using PageManCacheTest = PageManTest;

// ---------------------------------------------------------------------------
// Budget

TEST_P(PageManCacheTest, LimitZeroKeepsOnlyPinnedAndModifiedPages) {
  manager.DecCacheLimit(1024);
  ASSERT_EQ(manager.CacheLimit(), 0);
  PutFile(*base, "z.dat", PatternBytes(8, 12 * kTile));
  auto client = Opened(u"z.dat");
  TNvxStorage& storage = *client->Storage();
  auto pinned = client->CreateSite();
  pinned->LoadPage(0);
  auto writer = client->CreateSite();
  writer->LoadPage(1);
  writer->WriteInteger(0, 1);
  writer->LoadPage(2); // page 1 stays modified, no site holds it
  for (int32_t page = 3; page < 12; ++page) client->Site()->LoadPage(page);

  // Held: 0 (pinned), 2 (writer), 11 (own site); modified: 1.
  EXPECT_EQ(storage.CachedPageCount(), 4);
  for (int32_t tile : {0, 1, 2, 11}) EXPECT_NE(storage.FindPage(tile), nullptr) << tile;
  EXPECT_EQ(manager.CacheSize(), 4 * kTile);
  EXPECT_EQ(manager.PooledPageCount(), 0);
  EXPECT_EQ(pinned->ReadWord(0), Pattern(8, 0) | Pattern(8, 1) << 8);

  // Written back, page 1 is clean and unheld: the next load takes its place.
  client->Flush();
  client->Site()->LoadPage(3);
  EXPECT_EQ(storage.FindPage(1), nullptr);
  EXPECT_EQ(storage.CachedPageCount(), 3);
  EXPECT_EQ(manager.CacheSize(), 3 * kTile);
}

TEST_P(PageManCacheTest, LoweringTheLimitFreesWhatIsOverIt) {
  PutFile(*base, "l.dat", PatternBytes(9, 40 * kTile));
  auto client = Opened(u"l.dat");
  auto held = client->CreateSite();
  held->LoadPage(39);
  for (int32_t page = 0; page < 39; ++page) client->Site()->LoadPage(page);
  client->Site()->Release();
  EXPECT_EQ(manager.CacheSize(), 40 * kTile);
  manager.DecCacheLimit(1024);
  EXPECT_EQ(manager.CacheSize(), kTile);
  EXPECT_EQ(client->Storage()->CachedPageCount(), 1);
  EXPECT_EQ(held->ReadWord(0), Pattern(9, 39 * kTile) | Pattern(9, 39 * kTile + 1) << 8);
}

TEST_P(PageManCacheTest, AtTheLimitTheLeastRecentlyUsedPageGoesFirst) {
  manager.DecCacheLimit(1024);
  manager.IncCacheLimit(4 * kTile / 1024); // room for four tiles
  PutFile(*base, "lru.dat", PatternBytes(10, 64 * kTile));
  auto client = Opened(u"lru.dat");
  TNvxStoragePageSite& site = *client->Site();
  const TNvxStorage& storage = *client->Storage();
  for (int32_t page : {0, 1, 2, 3}) site.LoadPage(page);
  site.LoadPage(0); // 0 is used again: 1 is now the oldest
  site.LoadPage(4);
  EXPECT_EQ(storage.FindPage(1), nullptr);
  for (int32_t tile : {0, 2, 3, 4}) EXPECT_NE(storage.FindPage(tile), nullptr) << tile;

  // A long scan stays within the budget (plus the page being loaded) and allocates nothing new.
  const int32_t pagesBefore = storage.CachedPageCount() + manager.PooledPageCount();
  for (int32_t page = 0; page < 64; ++page) {
    site.LoadPage(page);
    ASSERT_LE(manager.CacheSize(), 5 * kTile);
    ASSERT_EQ(site.ReadWord(0), Pattern(10, int64_t{page} * kTile) | Pattern(10, int64_t{page} * kTile + 1) << 8);
  }
  EXPECT_LE(storage.CachedPageCount() + manager.PooledPageCount(), pagesBefore + 1);
}

TEST_P(PageManCacheTest, EvictionPassesOverPinnedPagesAndOncePagesUsedAgain) {
  manager.DecCacheLimit(1024);
  manager.IncCacheLimit(4 * kTile / 1024); // room for four tiles
  PutFile(*base, "pin.dat", PatternBytes(12, 16 * kTile));
  auto client = Opened(u"pin.dat");
  TNvxStoragePageSite& site = *client->Site();
  const TNvxStorage& storage = *client->Storage();
  auto other = client->CreateSite();
  for (int32_t page : {0, 1, 2, 3}) site.LoadPage(page);
  other->LoadPage(0); // pinned again while it waits, oldest, for eviction
  site.LoadPage(4);
  EXPECT_NE(storage.FindPage(0), nullptr) << "a pinned page never goes";
  EXPECT_EQ(storage.FindPage(1), nullptr);
  other->LoadPage(2); // 0 is free again, used after 2 and 3
  site.LoadPage(5);
  EXPECT_EQ(storage.FindPage(3), nullptr) << "2 is pinned, and 3 was used longer ago than 0";
  for (int32_t tile : {0, 2, 4, 5}) EXPECT_NE(storage.FindPage(tile), nullptr) << tile;
  site.LoadPage(6);
  EXPECT_EQ(storage.FindPage(0), nullptr);
  EXPECT_EQ(other->ReadWord(0), Pattern(12, 2 * kTile) | Pattern(12, 2 * kTile + 1) << 8);
  // 4 waits oldest, but is used again after 2: it stays, 2 goes.
  other->LoadPage(4);
  other->LoadPage(5);
  site.LoadPage(7);
  EXPECT_EQ(storage.FindPage(2), nullptr);
  for (int32_t tile : {4, 5, 7}) EXPECT_NE(storage.FindPage(tile), nullptr) << tile;
  EXPECT_LE(manager.CacheSize(), 5 * kTile);
}

TEST_P(PageManCacheTest, ManyCachedPagesOfOneFileAreAllFound) {
  manager.IncCacheLimit(64 * 1024);
  PutFile(*base, "h.dat", PatternBytes(11, 5000 * 1024));
  auto client = Opened(u"h.dat", 1024);
  TNvxStoragePageSite& site = *client->Site();
  for (int32_t page = 0; page < 5000; page += 8) site.LoadPage(page);
  EXPECT_EQ(client->Storage()->CachedPageCount(), 625);
  fs.Reads.clear();
  for (int32_t page = 4999; page >= 0; --page) {
    site.LoadPage(page);
    ASSERT_EQ(site.ReadWord(0), Pattern(11, int64_t{page} * 1024) | Pattern(11, int64_t{page} * 1024 + 1) << 8);
  }
  EXPECT_TRUE(fs.Reads.empty());
}

// Pages leave the hash from the heads of their chains and from inside them
// (discarded changes, a cut file); every page left is still found, in its
// own buffer, and what left is read from the file again.
TEST_P(PageManCacheTest, PagesLeavingTheHashLeaveTheRestFoundInTheirBuffers) {
  manager.IncCacheLimit(16 * 1024);
  constexpr int32_t kTiles = 640, kKept = 600;
  PutFile(*base, "k.dat", PatternBytes(14, int64_t{kTiles} * kTile));
  auto client = Opened(u"k.dat");
  const TNvxStorage& storage = *client->Storage();
  TNvxStoragePageSite& site = *client->Site();
  const auto wordAt = [](int32_t tile) { return Pattern(14, int64_t{tile} * kTile) | Pattern(14, int64_t{tile} * kTile + 1) << 8; };
  for (int32_t tile = 0; tile < kTiles; ++tile) site.LoadPage(tile);
  for (int32_t tile = 0; tile < kTiles; tile += 3) {
    site.LoadPage(tile);
    site.WriteWord(0, 0xBEEF);
  }
  client->DiscardChanges();
  client->SetPageCount(kKept);

  for (int32_t tile = 0; tile < kTiles; ++tile) {
    uint8_t* data = nullptr;
    const TNvxStoragePage* page = storage.FindPage(tile, data);
    if (tile % 3 == 0 || tile >= kKept) {
      ASSERT_EQ(page, nullptr) << tile;
      continue;
    }
    ASSERT_NE(page, nullptr) << tile;
    ASSERT_EQ(page->FirstTile(), tile);
    ASSERT_EQ(data, page->Data()) << tile;
    ASSERT_EQ(data[0] | data[1] << 8, wordAt(tile)) << tile;
  }
  for (int32_t tile = 0; tile < kKept; ++tile) {
    site.LoadPage(tile);
    ASSERT_EQ(site.ReadWord(0), wordAt(tile)) << tile;
  }
  EXPECT_EQ(storage.CachedPageCount(), kKept);
}

// The lines a reader names to be fetched ahead are only a hint: a page
// loaded so reads as LoadPage reads it, cached or not, stale or not, and a
// page number out of range fails alike.
TEST_P(PageManCacheTest, LoadingWithReadAheadReadsAsLoadingWithout) {
  PutFile(*base, "r.dat", PatternBytes(15, 4 * kTile));
  auto client = Opened(u"r.dat", 4096);
  TNvxStoragePageSite& site = *client->Site();
  const std::vector<int32_t> ahead = {0, 64, 4095};
  const auto wordAt = [](int32_t page) { return Pattern(15, int64_t{page} * 4096) | Pattern(15, int64_t{page} * 4096 + 1) << 8; };
  for (const int32_t page : {3, 2, 3, 5, 0}) { // not cached, the other half of a cached tile, cached, ...
    site.LoadPage(page, ahead);
    ASSERT_EQ(site.ReadWord(0), wordAt(page)) << page;
  }
  client->Refresh(); // the held page turns stale
  site.LoadPage(0, ahead);
  EXPECT_EQ(site.ReadWord(0), wordAt(0));
  EXPECT_EQ(PageManagerError([&] { site.LoadPage(8, ahead); }), PageManagerError([&] { site.LoadPage(8); }));
  EXPECT_NE(PageManagerError([&] { site.LoadPage(-1, ahead); }), "");
}

// Asked to, a storage lets its written appended pages go once the cache is
// at its budget (their buffers serve the next new pages); within the budget
// they stay, as any page does.
TEST_P(PageManCacheTest, AppendedPagesLeaveTheCacheOnceWrittenWhenAskedAndTheCacheIsFull) {
  struct Case {
    const char* Name;
    bool Asked;
    int32_t BudgetKB; // the fixture's 1024, or less than the pages below take
    bool Released;
  };
  const Case cases[] = {{"not asked, cache full", false, 64, false},
                        {"asked, within the budget", true, 1024, false},
                        {"asked, cache full", true, 64, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool release = c.Released;
    PutFile(*base, "a.dat", PatternBytes(13, 2 * kTile));
    manager.DecCacheLimit(1024 - c.BudgetKB);
    auto client = Opened(u"a.dat");
    client->SetHeaderBytes(16);
    client->SetReleaseAppendedPages(c.Asked);
    const TNvxStorage& storage = *client->Storage();
    TNvxStoragePageSite& site = *client->Site();
    const int32_t first = client->PageCount();
    site.LoadPage(1); // read from the file, then changed: cached as before
    site.WriteInteger(0, -1);
    for (int32_t page = first; page < first + 8; ++page) {
      site.NewPage(page);
      site.WriteInteger(0, page);
    }
    auto held = client->CreateSite();
    held->LoadPage(first + 7); // a page a site holds stays
    site.LoadPage(0);
    site.WriteInteger(0, 77);
    client->Flush();

    for (int32_t page = first; page < first + 7; ++page) EXPECT_EQ(storage.FindPage(page) == nullptr, release) << page;
    for (int32_t page : {0, 1, first + 7}) EXPECT_NE(storage.FindPage(page), nullptr) << page;
    // Their buffers serve the next new pages: the cache does not grow.
    const int64_t cacheSize = manager.CacheSize();
    site.NewPage(first + 8);
    site.WriteInteger(0, first + 8);
    if (release) EXPECT_LE(manager.CacheSize(), cacheSize);
    else if (c.BudgetKB == 1024) EXPECT_GT(manager.CacheSize(), cacheSize);
    client->Flush();
    // What left the cache reads back from the file, and is cached then like any page read.
    for (int32_t page = first; page <= first + 8; ++page) {
      site.LoadPage(page);
      ASSERT_EQ(site.ReadInteger(0), page);
    }
    site.LoadPage(first);
    site.WriteInteger(4, 5);
    site.LoadPage(0);
    client->Flush();
    EXPECT_NE(storage.FindPage(first), nullptr);
    EXPECT_EQ(GetFile(*base, "a.dat").size(), size_t(first + 9) * kTile);
    held.reset();
    client->Close();
    manager.IncCacheLimit(1024 - c.BudgetKB);
  }
}

// An appended page kept after its write (the cache within its budget) is a
// page of the file like any other: changed again it is written again from
// its own bytes, with the cache full it leaves after that write, and what
// reads it then reads the second write's bytes; dropped with its changes it
// reads as the file holds it.
TEST_P(PageManCacheTest, AKeptAppendedPageIsWrittenAgainFromItsOwnBytes) {
  for (const bool discard : {false, true}) {
    SCOPED_TRACE(discard ? "changes dropped" : "flushed again");
    PutFile(*base, "k.dat", PatternBytes(17, kTile));
    auto client = Opened(u"k.dat");
    client->SetHeaderBytes(16);
    client->SetReleaseAppendedPages(true);
    TNvxStoragePageSite& site = *client->Site();
    for (int32_t page = 1; page <= 4; ++page) {
      site.NewPage(page);
      site.WriteInteger(0, page);
    }
    site.LoadPage(0);
    client->Flush();
    for (int32_t page = 1; page <= 4; ++page) ASSERT_NE(client->Storage()->FindPage(page), nullptr) << page;
    for (int32_t page = 1; page <= 4; ++page) {
      site.LoadPage(page);
      site.WriteInteger(4, -page);
    }
    site.LoadPage(0);
    manager.DecCacheLimit(1024 - 16); // full now
    if (discard) client->DiscardChanges();
    else client->Flush();
    for (int32_t page = 1; page <= 4; ++page) {
      site.LoadPage(page);
      EXPECT_EQ(site.ReadInteger(0), page) << page;
      EXPECT_EQ(site.ReadInteger(4), discard ? 0 : -page) << page;
    }
    client->Close();
    const std::vector<uint8_t> file = GetFile(*base, "k.dat");
    ASSERT_EQ(file.size(), size_t{5} * kTile);
    for (int32_t page = 1; page <= 4; ++page)
      EXPECT_EQ(ThvMemory::ReadInteger(file.data() + int64_t{page} * kTile, 4), discard ? 0 : -page) << page;
    manager.IncCacheLimit(1024 - 16);
  }
}

// A reader that noted the stale count trusts the bytes of the pages it holds
// while the count stays: whatever drops a held page (a refresh, a discard of
// its changes, a cut of the file) counts it; evicting or dropping pages no
// site holds does not.
TEST_P(PageManCacheTest, TheStaleCountRisesWhenAHeldPageIsDropped) {
  struct Case {
    const char* Name;
    void (*Drop)(TNvxClientStorage& Client);
  } const cases[] = {{"refresh", [](TNvxClientStorage& Client) { Client.Refresh(); }},
                     {"discard", [](TNvxClientStorage& Client) { Client.DiscardChanges(); }},
                     {"cut", [](TNvxClientStorage& Client) { Client.SetPageCount(2); }}};
  manager.DecCacheLimit(1024);
  manager.IncCacheLimit(4 * kTile / 1024);
  for (const Case& each : cases) {
    SCOPED_TRACE(each.Name);
    PutFile(*base, "stale.dat", PatternBytes(11, 16 * kTile));
    auto client = Opened(u"stale.dat");
    const TNvxStorage& storage = *client->Storage();
    auto held = client->CreateSite();
    held->LoadPage(3);
    held->WriteInteger(0, -1); // modified, so that a discard drops it too
    TNvxStoragePageSite& site = *client->Site();
    const uint32_t before = storage.StaleCount();
    for (int32_t page = 4; page < 16; ++page) site.LoadPage(page); // evicts unheld pages
    site.Release();
    EXPECT_EQ(storage.StaleCount(), before);
    each.Drop(*client);
    EXPECT_EQ(storage.StaleCount(), before + 1);
    held.reset();
    client->DiscardChanges();
    client->Close();
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, PageManCacheTest, ::testing::ValuesIn(FileSystemKinds()),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// Registry of file systems

// A file system that tells when it is closed and freed.
class WatchedFileSystem : public ThvOSFileSystem {
public:
  WatchedFileSystem(bool& closed, bool& freed) : closed_(closed), freed_(freed) {}
  ~WatchedFileSystem() override { freed_ = true; }
  void Close() override { closed_ = true; }

private:
  bool& closed_;
  bool& freed_;
};

TEST(PageManRegistryTest, FileSystemsLiveUntilTheirLastRelease) {
  TNvxPageManager manager;
  bool closed = false, freed = false;
  manager.RegisterFileSystem(u"Kunden", std::make_unique<WatchedFileSystem>(closed, freed));
  ThvFileSystem* fs = manager.AcquireFileSystem(u"KUNDEN");
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(manager.AcquireFileSystem(u"kunden"), fs);
  EXPECT_EQ(manager.AcquireFileSystem(u"Lager"), nullptr);
  manager.ReleaseFileSystem(fs);
  EXPECT_FALSE(closed);
  manager.ReleaseFileSystem(fs);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(freed);
  EXPECT_EQ(manager.AcquireFileSystem(u"Kunden"), nullptr);
}

TEST(PageManRegistryTest, ReleasingAnUnknownOrBusyFileSystemIsAnError) {
  nvxtest::TempDir dir;
  TNvxPageManager manager;
  ThvOSFileSystem stranger;
  stranger.SetRoot("/nowhere");
  EXPECT_EQ(PageManagerError([&] { manager.ReleaseFileSystem(&stranger); }),
            "Releasing file system: File system \"/nowhere\" not fond");

  auto owned = std::make_unique<ThvOSFileSystem>();
  owned->SetRoot(dir.Path().string());
  manager.RegisterFileSystem(u"db", std::move(owned));
  ThvFileSystem* fs = manager.AcquireFileSystem(u"db");
  PutFile(*fs, "t.dat", std::vector<uint8_t>(10, 1));
  {
    TNvxClientStorage client(&manager, 1, fs);
    client.FileName = u"t.dat";
    client.Open(true, false);
    EXPECT_NE(PageManagerError([&] { manager.ReleaseFileSystem(fs); }), "");
  }
  manager.ReleaseFileSystem(fs);
  EXPECT_EQ(manager.AcquireFileSystem(u"db"), nullptr);
}

// ---------------------------------------------------------------------------
// The process-wide manager

TEST(PageManGlobalTest, OneManagerUntilReplaced) {
  TNvxPageManager* first = GetPageManager();
  EXPECT_EQ(GetPageManager(), first);
  auto fresh = std::make_unique<TNvxPageManager>();
  TNvxPageManager* freshAddress = fresh.get();
  std::unique_ptr<TNvxPageManager> old = NvxReplacePageManager(std::move(fresh));
  EXPECT_EQ(old.get(), first);
  EXPECT_EQ(GetPageManager(), freshAddress);
  // Null: the next use makes a new one.
  NvxReplacePageManager(nullptr);
  EXPECT_NE(GetPageManager(), nullptr);
  NvxReplacePageManager(std::move(old));
  EXPECT_EQ(GetPageManager(), first);
}

} // namespace
} // namespace pmtest
