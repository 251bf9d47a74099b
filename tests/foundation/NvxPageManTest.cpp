// The page manager over each kind of file system: sharing, page mapping,
// refresh, zero-filled ends, write-back, errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "tests/support/TempDir.h"
#include "tests/foundation/PageManTestSupport.h"

namespace pmtest {
namespace {

// ---------------------------------------------------------------------------
// Sharing

TEST_P(PageManTest, TwoClientsShareOneStorageUntilBothClose) {
  PutFile(*base, "shared.dat", PatternBytes(1, 3 * kTile));
  auto a = Opened(u"shared.dat", 0, 1);
  // The name differs only in case and must still reach the storage that is already open. A second
  // cache of the same file would not see changes that the first one has yet to write.
  auto b = Opened(u"SHARED.DAT", 0, 2);
  // Without this check two ids of zero would compare equal, and the next expectation would pass
  // with no shared storage behind it.
  ASSERT_NE(a->StorageId(), 0);
  EXPECT_EQ(a->StorageId(), b->StorageId());
  EXPECT_EQ(a->Storage()->UseCount, 2);

  // A change of one client is what the other reads, before any flush.
  a->Site()->NewPage(1);
  // The integer is stored low byte first, so its 0x78 lands at byte 100 of page 1. The file check
  // after the last close looks for exactly that byte, at kTile + 100.
  a->Site()->WriteInteger(100, 0x12345678);
  b->Site()->LoadPage(1);
  EXPECT_EQ(b->Site()->ReadInteger(100), 0x12345678);
  EXPECT_EQ(a->Site()->Page(), b->Site()->Page());

  a->Close();
  EXPECT_FALSE(a->IsOpen());
  // The storage outlives the first close because the other client still counts as a user. Its site
  // keeps the page and goes on reading from the same buffer.
  EXPECT_EQ(manager.StorageCount(), 1);
  EXPECT_EQ(b->Site()->ReadInteger(100), 0x12345678);
  b->Close();
  EXPECT_EQ(manager.StorageCount(), 0);
  // The last close wrote the change.
  EXPECT_EQ(GetFile(*base, "shared.dat")[kTile + 100], 0x78);
}

// ---------------------------------------------------------------------------
// Page sizes below and above the tile

struct MappingCase {
  // One client page and the buffer it has to land in. A tile is 8192 bytes, and a buffer is one
  // tile or, for larger pages, as many tiles as the page takes. Page 33 of 256 bytes starts at
  // byte 8448, which is 256 bytes into tile 1; page 3 of 16384 bytes starts at 49152, which is
  // tile 6, offset 0.
  int32_t PageSize;
  int32_t PageNo;
  int32_t FirstTile;  // of the buffer that holds the page
  int32_t Offset;     // of the page in the buffer
  int32_t BufferSize;
};

TEST_P(PageManTest, ClientPagesMapOntoTileBuffers) {
  const std::vector<uint8_t> content = PatternBytes(3, 8 * kTile);
  PutFile(*base, "map.dat", content);
  const MappingCase cases[] = {
      {4096, 0, 0, 0, kTile},          {4096, 1, 0, 4096, kTile},   {4096, 2, 1, 0, kTile},
      {256, 33, 1, 256, kTile},        {8192, 5, 5, 0, kTile},      {16384, 0, 0, 0, 2 * kTile},
      {16384, 1, 2, 0, 2 * kTile},     {16384, 3, 6, 0, 2 * kTile}, {32768, 1, 4, 0, 4 * kTile},
  };
  for (const MappingCase& c : cases) {
    SCOPED_TRACE("page size " + std::to_string(c.PageSize) + ", page " + std::to_string(c.PageNo));
    // The client lives for one case only. Its end closes the storage, so the next case starts
    // without cached tiles and its load has to reach the file, as the check of the recorded reads
    // needs.
    auto client = Opened(u"map.dat", c.PageSize);
    // Cleared after opening, so that only the transfers made by the load below are compared.
    fs.Reads.clear();
    TNvxStoragePageSite& site = *client->Site();
    site.LoadPage(c.PageNo);
    EXPECT_EQ(site.Page()->FirstTile(), c.FirstTile);
    EXPECT_EQ(site.Page()->Size(), c.BufferSize);
    EXPECT_EQ(site.Offset(), c.Offset);
    // The file is read a whole buffer at a time.
    EXPECT_EQ(fs.Reads, (std::vector<Transfer>{{int64_t{c.FirstTile} * kTile, c.BufferSize}}));
    std::vector<uint8_t> page(static_cast<size_t>(c.PageSize));
    site.ReadBytes(0, page.data(), c.PageSize, 0);
    const auto begin = content.begin() + int64_t{c.PageNo} * c.PageSize;
    EXPECT_TRUE(std::equal(page.begin(), page.end(), begin));
  }
}

TEST_P(PageManTest, PagesOfHalfATileShareOneBuffer) {
  PutFile(*base, "half.dat", PatternBytes(4, 2 * kTile));
  auto client = Opened(u"half.dat", 4096);
  // A site stands on one page at a time, so a second site of the same client is needed to hold
  // both halves of the tile at once.
  auto other = client->CreateSite();
  client->Site()->LoadPage(0);
  other->LoadPage(1);
  EXPECT_EQ(client->Site()->Page(), other->Page());
  EXPECT_EQ(other->Offset(), 4096);
  // Comparing addresses shows that the second page is a view into the shared buffer and not a copy
  // of it.
  EXPECT_EQ(other->PageData(), client->Site()->PageData() + 4096);
  EXPECT_EQ(client->PageCount(), 4);
}

TEST_P(PageManTest, PagesOfTwoTilesAreWrittenWhole) {
  auto client = Client(u"big.dat", 16384);
  client->CreateStorage();
  TNvxStoragePageSite& site = *client->Site();
  site.NewPage(0);
  // 16380 is the last place in a page of 16384 bytes where a four-byte integer fits. The write
  // therefore touches the second tile of the buffer, which would be lost if only the first were
  // written.
  site.WriteInteger(16380, 7);
  site.NewPage(1);
  site.WriteInteger(0, 8);
  EXPECT_EQ(client->PageCount(), 2);
  client->Flush();
  EXPECT_EQ(fs.Writes, (std::vector<Transfer>{{0, 32768}})); // adjacent: one run
  client->Close();
  const std::vector<uint8_t> file = GetFile(*base, "big.dat");
  ASSERT_EQ(file.size(), 32768u);
  EXPECT_EQ(file[16380], 7);
  EXPECT_EQ(file[16384], 8);
}

TEST_P(PageManTest, PageSizesThatStraddleTilesAreRefused) {
  auto client = Client(u"odd.dat");
  // A page must not cross from one tile into the next: with 1000 bytes, page 8 would cover bytes
  // 8000 to 8999 and run over the tile end at 8192. The size is checked before any file is opened.
  for (int32_t size : {-1, 1000, 12288 + 1, 3000}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(PageManagerError([&] { client->SetPageSize(size); }),
              "Setting page size: Invalid page size " + std::to_string(size));
  }
  // An empty text means that nothing was thrown. 512 divides the tile evenly, so it is accepted on
  // the same client that has just refused the others.
  EXPECT_EQ(PageManagerError([&] { client->SetPageSize(512); }), "");
}

TEST_P(PageManTest, ClientsOfOneStorageMayUseSmallerPagesButNotLarger) {
  PutFile(*base, "mix.dat", PatternBytes(12, 4 * kTile));
  auto small = Opened(u"mix.dat", 4096);
  auto big = Opened(u"mix.dat", 16384);
  EXPECT_EQ(big->PageSize(), 4096); // a joining client takes the storage's size
  big->SetPageSize(16384);          // the storage's buffers grow; smaller pages live in them
  EXPECT_EQ(small->PageSize(), 4096);
  // Page 5 of 4096 bytes starts at byte 20480. Page 1 of 16384 bytes covers 16384 to 32767, so
  // both clients meet in one buffer, the small page 20480 - 16384 = 4096 bytes into it.
  small->Site()->LoadPage(5);
  big->Site()->LoadPage(1);
  EXPECT_EQ(small->Site()->Page(), big->Site()->Page());
  EXPECT_EQ(small->Site()->Offset(), 4096);

  small->SetPageSize(8192); // buffers of one tile now: the larger pages no longer fit
  // The other client's size change raises no error for this client at that moment. The misfit
  // shows at its next access, because the read has to load the page again and finds buffers of one
  // tile where it needs two.
  EXPECT_EQ(PageManagerError([&] { big->Site()->ReadInteger(0); }),
            "Loading page: Page size does not fit the storage's buffers");
  small->Site()->LoadPage(3);
  // A word is read low byte first, so the expected value is the pattern byte at the page's start
  // plus the following one shifted up by eight bits. Page 3 of 8192 bytes starts at 3 * kTile.
  EXPECT_EQ(small->Site()->ReadWord(0), Pattern(12, 3 * kTile) | Pattern(12, 3 * kTile + 1) << 8);
}

// ---------------------------------------------------------------------------
// Refresh: what another process wrote

TEST_P(PageManTest, RefreshedPageRereadsWhatAnotherClientWrote) {
  PutFile(*base, "t.dat", PatternBytes(5, 2 * kTile));
  auto mine = Opened(u"t.dat");
  TNvxStoragePageSite& site = *mine->Site();
  site.LoadPage(0);
  const int32_t before = site.ReadInteger(0);

  // Another process: a manager and a file system of its own on the same file.
  std::unique_ptr<ThvFileSystem> otherFs = GetParam().Make(dir);
  // The second manager has a cache of its own, so the two sides have only the file in common.
  // Through the fixture's manager both clients would share one storage, and there would be nothing
  // to refresh.
  TNvxPageManager otherManager;
  {
    // The inner block ends this client before its manager goes away, and leaves its changes in the
    // file before the first client looks again.
    TNvxClientStorage theirs(&otherManager, 2, otherFs.get());
    theirs.FileName = u"t.dat";
    theirs.Open(false, false)->NewPage(0);
    theirs.Site()->WriteInteger(0, before + 1);
    theirs.Site()->NewPage(2); // the file grows by a tile
    theirs.Site()->WriteInteger(0, 99);
    theirs.Flush();
  }
  EXPECT_EQ(site.ReadInteger(0), before); // still the cached page

  // My own change of page 1 must survive the refresh.
  auto writer = mine->CreateSite();
  // A site of its own makes this change, so that the first site stays on page 0, whose staleness
  // is checked below. The release leaves the modified page to the cache alone, and the refresh
  // must still not drop it.
  writer->NewPage(1);
  writer->WriteInteger(4, 4242);
  writer->Release();

  mine->Refresh();
  // Refresh only marks the cached page; the new bytes arrive with the next access through the
  // site. The page count follows the grown file, from two tiles to three.
  EXPECT_EQ(site.Page()->State(), TNvxPageState::Stale);
  EXPECT_EQ(site.ReadInteger(0), before + 1);
  EXPECT_EQ(mine->PageCount(), 3);
  site.LoadPage(1);
  EXPECT_EQ(site.ReadInteger(4), 4242);
  site.LoadPage(2);
  EXPECT_EQ(site.ReadInteger(0), 99);
}

// ---------------------------------------------------------------------------
// Zeros past the end

TEST_P(PageManTest, ShortFinalTileReadsAsZerosEvenFromAUsedBuffer) {
  PutFile(*base, "full.dat", std::vector<uint8_t>(kTile, 0xAA));
  PutFile(*base, "short.dat", std::vector<uint8_t>(100, 0x11));
  for (int32_t pageSize : {4096, 8192}) {
    SCOPED_TRACE(pageSize);
    // Kept only to compare addresses after the buffer has gone back to the pool. It is not read
    // through.
    const uint8_t* used = nullptr;
    {
      auto full = Opened(u"full.dat", pageSize);
      full->Site()->LoadPage(0);
      used = full->Site()->Page()->Data();
    } // closing the storage leaves its buffer in the pool
    // With exactly one buffer in the pool, the next load has to take this one, still full of 0xAA.
    // Otherwise zeros in the tail could come from fresh memory and prove nothing.
    ASSERT_EQ(manager.PooledPageCount(), 1);

    auto client = Opened(u"short.dat", pageSize);
    // The length counts in whole tiles: a file of 100 bytes reports 8192.
    EXPECT_EQ(client->FileSize(), kTile);
    TNvxStoragePageSite& site = *client->Site();
    site.LoadPage(0);
    EXPECT_EQ(site.Page()->Data(), used); // the same buffer, reused
    std::vector<uint8_t> page(static_cast<size_t>(pageSize));
    site.ReadBytes(0, page.data(), pageSize, 0);
    for (int32_t i = 0; i < pageSize; ++i) ASSERT_EQ(page[static_cast<size_t>(i)], i < 100 ? 0x11 : 0) << i;
    // With pages of 4096 bytes the second half of the tile is a page of its own. It lies wholly
    // past the 100 bytes of the file, so it must be zeros throughout.
    if (pageSize == 4096) {
      site.LoadPage(1);
      site.ReadBytes(0, page.data(), pageSize, 0);
      EXPECT_EQ(page, std::vector<uint8_t>(4096, 0));
    }
  }
}

// A read that ends before the bytes the file is known to hold met a failing
// disk or a file cut under us: it fails and caches nothing, never zeros in
// place of the file's bytes (a B-tree took such a page for an empty one).
TEST_P(PageManTest, AReadShortOfTheKnownLengthFails) {
  using Fault = fstest::FaultInjectingFileSystem::TransferFault;
  // Break runs once the storage is open and knows the file's length, 2 * kTile + 100 bytes. Tiles
  // 0 and 1 are then known to be full and tile 2 to hold 100 bytes, so each fault delivers less
  // than the storage has reason to expect.
  struct Case {
    const char* Name;
    int32_t PageNo;
    std::function<void(TNvxClientStorage&)> Break;
  };
  const std::vector<Case> cases = {
      {"nothing read", 1, [&](TNvxClientStorage&) { fs.ReadFault = Fault{0, platform::ERROR_IO_DEVICE}; }},
      {"part of a whole tile", 0, [&](TNvxClientStorage&) { fs.ReadFault = Fault{100, platform::ERROR_IO_DEVICE}; }},
      {"part of the short last tile", 2,
       [&](TNvxClientStorage&) { fs.ReadFault = Fault{50, platform::ERROR_IO_DEVICE}; }},
      {"the file cut under the storage", 1,
       [&](TNvxClientStorage&) {
         // The cut goes through a handle of its own, so the open storage does not learn of it and
         // still counts on a full tile 1. Only 10 bytes of that tile are left in the file.
         const ThvFileHandle other = base->OpenFile("k.dat", platform::fmOpenReadWrite | platform::fmShareDenyNone);
         ASSERT_GE(other, 0);
         base->SetFileSize(other, kTile + 10);
         base->CloseFile(other);
       }},
      {"a tile the storage wrote itself", 3,
       [&](TNvxClientStorage& client) {
         // Page 3 lies past the file as it was opened, so only the storage's own write makes its
         // bytes known. The page must then leave the cache, or the load would be served from
         // memory and never meet the fault; the release, the lowered limit and the flush together
         // bring that about.
         client.SetReleaseAppendedPages(true);
         client.Site()->NewPage(3);
         client.Site()->WriteInteger(0, 7);
         client.Site()->Release();
         manager.DecCacheLimit(1024); // a full cache lets the written page go
         client.Flush();
         manager.IncCacheLimit(1024);
         ASSERT_EQ(client.Storage()->FindPage(3), nullptr);
         fs.ReadFault = Fault{0, platform::ERROR_IO_DEVICE};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PutFile(*base, "k.dat", PatternBytes(8, 2 * kTile + 100));
    auto client = Opened(u"k.dat");
    c.Break(*client);
    EXPECT_EQ(PageManagerError([&] { client->Site()->LoadPage(c.PageNo); }),
              "Loading tile: Cannot read tile from storage");
    // No page may stay behind after the failure, since a later load would find it in the cache and
    // take it for the file's content.
    EXPECT_EQ(client->Storage()->FindPage(c.PageNo), nullptr);
    fs.ReadFault.reset();
    client->Close();
  }
}

// Past the bytes the file is known to hold it may end: a tile counted by a
// longer page count but not yet written reads as zeros.
TEST_P(PageManTest, TilesPastTheKnownLengthReadAsZeros) {
  PutFile(*base, "g.dat", PatternBytes(9, 100));
  auto client = Opened(u"g.dat");
  // The count rises to three tiles while the file holds 100 bytes. Pages 1 and 2 therefore exist
  // for the client with nothing behind them in the file.
  client->SetPageCount(3);
  TNvxStoragePageSite& site = *client->Site();
  std::vector<uint8_t> page(kTile);
  for (const int32_t pageNo : {1, 2}) {
    site.LoadPage(pageNo);
    site.ReadBytes(0, page.data(), kTile, 0);
    EXPECT_EQ(page, std::vector<uint8_t>(kTile, 0)) << pageNo;
  }
  site.LoadPage(0);
  // Bytes 98 and 99 are the last two of the file, and the word at 100 is the first past them. The
  // pair pins the border between file content and zero fill to the byte.
  EXPECT_EQ(site.ReadWord(98), Pattern(9, 98) | Pattern(9, 99) << 8);
  EXPECT_EQ(site.ReadWord(100), 0);
}

// A count cut and raised again before a flush takes the tiles past the cut
// in as zeros, not as the bytes the file still holds there: read at once, read
// after the flush (from the cache or the file) and in the file itself. The
// count rises by SetPageCount or by a new page past the end.
TEST_P(PageManTest, TilesCutAndTakenInAgainReadAsZeros) {
  for (const bool byNewPage : {false, true}) {
    SCOPED_TRACE(byNewPage ? "raised by a new page" : "raised by the page count");
    PutFile(*base, "cut.dat", PatternBytes(21, 4 * kTile));
    auto client = Opened(u"cut.dat");
    TNvxStoragePageSite& site = *client->Site();
    site.LoadPage(2); // a cached page is dropped by the cut too
    client->SetPageCount(1);
    if (byNewPage) {
      // Making page 3 raises the count to four and so takes in tiles 1 and 2 as well, though no
      // call names them. Their old bytes are still in the file at this point and must not show.
      site.NewPage(3);
    } else {
      client->SetPageCount(4);
    }
    std::vector<uint8_t> page(kTile);
    const auto expectZeros = [&](const char* when) {
      for (const int32_t pageNo : {1, 2, 3}) {
        site.LoadPage(pageNo);
        site.ReadBytes(0, page.data(), kTile, 0);
        EXPECT_EQ(std::count(page.begin(), page.end(), 0), kTile) << when << ", page " << pageNo;
      }
    };
    expectZeros("before the flush");
    client->Flush();
    expectZeros("after the flush");
    client->Close();
    const std::vector<uint8_t> file = GetFile(*base, "cut.dat");
    ASSERT_EQ(file.size(), 4u * kTile);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + kTile), PatternBytes(21, kTile));
    EXPECT_EQ(std::count(file.begin() + kTile, file.end(), 0), 3 * kTile);
    // The assignment ends the first client, and the earlier site reference goes with it. The
    // lambda above holds that reference, so the check is written out again here on the new
    // client's site.
    client = Opened(u"cut.dat");
    TNvxStoragePageSite& again = *client->Site();
    for (const int32_t pageNo : {1, 2, 3}) {
      again.LoadPage(pageNo);
      again.ReadBytes(0, page.data(), kTile, 0);
      EXPECT_EQ(std::count(page.begin(), page.end(), 0), kTile) << "reopened, page " << pageNo;
    }
    client->Close();
  }
}

// The same where the file's length is no whole number of buffers (a last
// tile in part, buffers of two tiles): the pages kept by the cut keep their
// bytes, and what the cut took reads as zeros when taken in again, with the
// kept page cached or read from the file.
TEST_P(PageManTest, ACutOfAFileOfNoWholeNumberOfBuffersKeepsItsLivePages) {
  // Length is in bytes; CutTo and RaiseTo count client pages, not tiles. With two-tile pages and
  // three tiles, a cut to one page keeps 16384 of 24576 bytes, and raising to two pages must give
  // zeros from there on, although the file still held tile 2 at the cut.
  struct Case {
    const char* Name;
    int64_t Length;
    int32_t PageSize;
    int32_t CutTo, RaiseTo;
  };
  for (const Case& c : {Case{"last tile in part", 2 * kTile + 100, kTile, 1, 3},
                        Case{"two-tile pages, three tiles", 3 * kTile, 2 * kTile, 1, 2},
                        Case{"two-tile pages, last tile in part", 3 * kTile + 100, 2 * kTile, 1, 2},
                        Case{"cut within the last tile", 2 * kTile + 100, kTile, 2, 3}}) {
    for (const bool cached : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (cached ? ", kept page cached" : ", kept page read"));
      PutFile(*base, "odd.dat", PatternBytes(5, static_cast<size_t>(c.Length)));
      auto client = Opened(u"odd.dat", c.PageSize);
      // The single site walks over the pages and leaves them cached behind it. The cut then meets
      // pages in memory; in the other round it has only the file to go by.
      if (cached)
        for (int32_t pageNo = 0; pageNo < client->PageCount(); ++pageNo) client->Site()->LoadPage(pageNo);
      client->SetPageCount(c.CutTo);
      client->SetPageCount(c.RaiseTo);
      // Bytes below this border must keep the pattern, and bytes from it up to the raised end must
      // be zero. For the first case it is 8192, although the file was 16484 bytes long.
      const int64_t kept = std::min<int64_t>(int64_t{c.CutTo} * c.PageSize, c.Length);
      const std::vector<uint8_t> pattern = PatternBytes(5, static_cast<size_t>(c.Length));
      const auto expectBytes = [&](const char* when) {
        // The site is fetched anew on each call, so the same lambda serves the client that is
        // opened again further down.
        TNvxStoragePageSite& site = *client->Site();
        std::vector<uint8_t> page(static_cast<size_t>(c.PageSize));
        for (int32_t pageNo = 0; pageNo < c.RaiseTo; ++pageNo) {
          if (const std::string error = PageManagerError([&] { site.LoadPage(pageNo); }); !error.empty()) {
            ADD_FAILURE() << when << ", page " << pageNo << ": " << error << " of " << client->PageCount();
            // ADD_FAILURE does not leave the function, so the return stops at the first wrong page
            // or byte instead of reporting thousands of them.
            return;
          }
          site.ReadBytes(0, page.data(), c.PageSize, 0);
          for (int64_t i = 0; i < c.PageSize; ++i) {
            const int64_t at = int64_t{pageNo} * c.PageSize + i;
            const uint8_t want = at < kept ? pattern[static_cast<size_t>(at)] : 0;
            if (page[static_cast<size_t>(i)] != want) {
              ADD_FAILURE() << when << ": byte " << at;
              return;
            }
          }
        }
      };
      expectBytes("before the flush");
      client->Flush();
      expectBytes("after the flush");
      client->Close();
      client = Opened(u"odd.dat", c.PageSize);
      expectBytes("reopened");
      client->Close();
    }
  }
}

TEST_P(PageManTest, NewPageBeyondTheEndStartsAsZeros) {
  // Fills two buffers with 0xEE and gives them back to the pool at the end of the block. The new
  // page below would show those bytes if it took a used buffer as it is.
  PutFile(*base, "dirty.dat", std::vector<uint8_t>(2 * kTile, 0xEE));
  {
    auto dirty = Opened(u"dirty.dat");
    dirty->Site()->LoadPage(0);
    auto second = dirty->CreateSite();
    second->LoadPage(1);
  }
  auto client = Client(u"new.dat");
  client->CreateStorage();
  TNvxStoragePageSite& site = *client->Site();
  // Page 3 of an empty storage brings in pages 0 to 2 too. They are never touched here, yet the
  // file must come out four tiles long with zeros in their place.
  site.NewPage(3);
  EXPECT_EQ(client->PageCount(), 4);
  site.WriteInteger(0, 1);
  std::vector<uint8_t> page(kTile);
  site.ReadBytes(0, page.data(), kTile, 0);
  EXPECT_EQ(std::count(page.begin() + 4, page.end(), 0), kTile - 4);
  client->Close();
  const std::vector<uint8_t> file = GetFile(*base, "new.dat");
  ASSERT_EQ(file.size(), 4u * kTile);
  // The integer 1 has a single byte that is not zero, so of the 32768 bytes in the file all but
  // one are zero.
  EXPECT_EQ(std::count(file.begin(), file.end(), 0), 4 * kTile - 1);
}

// ---------------------------------------------------------------------------
// Write-back

TEST_P(PageManTest, AdjacentModifiedPagesGoOutInOneWritePerRun) {
  // The most tiles that one write may carry. Sixteen tiles more than that are put in the file, so
  // that the modified pages from 8 to the end, kRunTiles + 8 of them, overflow one run and leave 8
  // tiles for a second.
  constexpr int32_t kRunTiles = static_cast<int32_t>(TNvxPageManager::kFlushRunBytes / kTile);
  PutFile(*base, "r.dat", PatternBytes(5, size_t(kRunTiles + 16) * kTile));
  auto client = Opened(u"r.dat");
  TNvxStoragePageSite& site = *client->Site();
  std::vector<int32_t> changed = {5, 1, 2, 3}; // out of order, 4 left alone
  for (int32_t page = 8; page < kRunTiles + 16; ++page) changed.push_back(page);
  for (int32_t page : changed) {
    site.LoadPage(page);
    site.WriteInteger(4, page);
  }
  client->Flush();
  // Runs go out in file order, whatever the order of the changes. Page 4 is unmodified and splits
  // 1 to 3 from 5, and the long stretch from page 8 is split only by the size limit.
  EXPECT_EQ(fs.Writes, (std::vector<Transfer>{{kTile, 3 * kTile},
                                              {5 * kTile, kTile},
                                              {8 * kTile, kRunTiles * kTile},
                                              {int64_t{8 + kRunTiles} * kTile, 8 * kTile}}));
  client->Close();
  const std::vector<uint8_t> file = GetFile(*base, "r.dat");
  ASSERT_EQ(file.size(), size_t(kRunTiles + 16) * kTile);
  for (int32_t page = 0; page < kRunTiles + 16; ++page) {
    const bool wasChanged = std::find(changed.begin(), changed.end(), page) != changed.end();
    const size_t at = size_t(page) * kTile;
    // Only the low byte of the page number is compared, as the integer is stored low byte first.
    // The last byte of the tile is checked as well, to show that the rest of a changed page kept
    // its content.
    ASSERT_EQ(file[at + 4], wasChanged ? uint8_t(page) : Pattern(5, int64_t(at) + 4)) << page;
    ASSERT_EQ(file[at + kTile - 1], Pattern(5, int64_t(at) + kTile - 1)) << page;
  }
}

TEST_P(PageManTest, FlushWritesEveryClientsModifiedPages) {
  PutFile(*base, "w.dat", std::vector<uint8_t>(4 * kTile, 0));
  auto a = Opened(u"w.dat", 0, 1);
  auto b = Opened(u"w.dat", 0, 2);
  a->Site()->LoadPage(0);
  a->Site()->WriteInteger(8, 111);
  b->Site()->LoadPage(3);
  b->Site()->WriteInteger(8, 333);
  EXPECT_EQ(a->Site()->Page()->State(), TNvxPageState::Modified);
  EXPECT_EQ(a->Site()->Page()->ModifiedBy(), 1);
  EXPECT_EQ(b->Site()->Page()->ModifiedBy(), 2);
  EXPECT_EQ(a->Storage()->ModifiedPageCount(), 2);

  fs.FlushCalls = 0;
  a->Flush();
  // One client's flush writes the other's page too, since the modified pages belong to the shared
  // storage. Pages 0 and 3 are not adjacent and take two writes, but a single call makes both
  // durable.
  EXPECT_EQ(fs.Writes, (std::vector<Transfer>{{0, kTile}, {3 * kTile, kTile}}));
  EXPECT_EQ(fs.FlushCalls, 1);
  EXPECT_EQ(a->Storage()->ModifiedPageCount(), 0);
  EXPECT_EQ(b->Site()->Page()->State(), TNvxPageState::Clean);
  EXPECT_EQ(b->Site()->Page()->ModifiedBy(), 0);
  const std::vector<uint8_t> file = GetFile(*base, "w.dat");
  EXPECT_EQ(file[8], 111);
  // 333 does not fit in a byte; its low byte is 333 - 256 = 77.
  EXPECT_EQ(file[3 * kTile + 8], 333 & 0xFF);

  // Nothing modified: nothing written, nothing to make durable.
  fs.Writes.clear();
  b->Flush();
  EXPECT_TRUE(fs.Writes.empty());
  EXPECT_EQ(fs.FlushCalls, 1);
}

TEST_P(PageManTest, FlushMakesDataDurableUnlessTurnedOff) {
  PutFile(*base, "d.dat", {});
  auto client = Opened(u"d.dat");
  client->Site()->NewPage(0);
  client->Site()->WriteInteger(0, 1);
  manager.SetSyncOnFlush(false);
  fs.FlushCalls = 0;
  client->Flush();
  EXPECT_EQ(fs.FlushCalls, 0);
  // Turning the sync off leaves out only the step that makes the data durable. The page itself has
  // still been written, as the file's length shows.
  EXPECT_EQ(GetFile(*base, "d.dat").size(), size_t{kTile});

  manager.SetSyncOnFlush(true);
  client->Site()->WriteInteger(0, 2);
  fs.FlushFails = true;
  EXPECT_EQ(PageManagerError([&] { client->Flush(); }), "Saving tile: Cannot write storage to disk");
  // Cleared before the client goes out of scope, so that its closing does not run into the same
  // fault.
  fs.FlushFails = false;
}

TEST_P(PageManTest, FailedWriteKeepsThePagesModified) {
  PutFile(*base, "f.dat", std::vector<uint8_t>(2 * kTile, 0));
  auto client = Opened(u"f.dat");
  client->Site()->LoadPage(1);
  client->Site()->WriteInteger(0, 5);
  fs.WriteFault = fstest::FaultInjectingFileSystem::TransferFault{-1, platform::ERROR_DISK_FULL};
  EXPECT_EQ(PageManagerError([&] { client->Flush(); }), "Saving tile: Cannot write tile to storage");
  // The page keeps its modified state after the failed write, which is what lets the second flush
  // write it with no new change by the client.
  EXPECT_EQ(client->Storage()->ModifiedPageCount(), 1);
  fs.WriteFault.reset();
  client->Flush();
  EXPECT_EQ(GetFile(*base, "f.dat")[kTile], 5);

  // The last close reports what it could not write, and closes all the same.
  client->Site()->WriteInteger(0, 6);
  fs.WriteFault = fstest::FaultInjectingFileSystem::TransferFault{-1, platform::ERROR_DISK_FULL};
  EXPECT_EQ(PageManagerError([&] { client->Close(); }), "Saving tile: Cannot write tile to storage");
  EXPECT_FALSE(client->IsOpen());
  EXPECT_EQ(manager.StorageCount(), 0);
  fs.WriteFault.reset();
}

TEST_P(PageManTest, DiscardedChangesAreNotWritten) {
  PutFile(*base, "x.dat", std::vector<uint8_t>(kTile, 3));
  auto client = Opened(u"x.dat");
  TNvxStoragePageSite& site = *client->Site();
  site.LoadPage(0);
  site.WriteInteger(0, 0);
  // Raises the count from one page to six. Discarding must take back this growth as well as the
  // changed bytes, or the next flush would lengthen the file.
  site.NewPage(5);
  site.WriteInteger(0, 1);
  client->DiscardChanges();
  EXPECT_EQ(client->PageCount(), 1);
  client->Flush();
  EXPECT_TRUE(fs.Writes.empty());
  EXPECT_EQ(GetFile(*base, "x.dat"), std::vector<uint8_t>(kTile, 3));
  site.LoadPage(0);
  // The read returns the file's bytes, not the zero written before, so the changed page was not
  // kept in the cache.
  EXPECT_EQ(site.ReadInteger(0), 0x03030303);
}

TEST_P(PageManTest, ChangingTheBufferSizeFlushesFirst) {
  PutFile(*base, "p.dat", std::vector<uint8_t>(4 * kTile, 0));
  auto client = Opened(u"p.dat", 8192);
  client->Site()->LoadPage(3);
  client->Site()->WriteInteger(0, 77);
  client->SetPageSize(16384);
  // Buffers of one tile cannot serve pages of two, so the site loses its page. The change has to
  // be in the file by then, because the old buffer no longer backs it.
  EXPECT_EQ(client->Site()->Page(), nullptr);
  EXPECT_EQ(GetFile(*base, "p.dat")[3 * kTile], 77);
  client->Site()->LoadPage(1);
  // Old page 3 began at byte 24576. New page 1 begins at 16384, so the value is found 8192 bytes,
  // one tile, into it.
  EXPECT_EQ(client->Site()->ReadInteger(kTile), 77);
}

// ---------------------------------------------------------------------------
// File length

TEST_P(PageManTest, PageCountRules) {
  PutFile(*base, "n.dat", std::vector<uint8_t>(3 * kTile, 9));
  auto client = Opened(u"n.dat");
  TNvxStoragePageSite& site = *client->Site();
  EXPECT_EQ(client->PageCount(), 3);
  EXPECT_EQ(PageManagerError([&] { site.LoadPage(3); }), "Loading page: Invalid page no");
  EXPECT_EQ(PageManagerError([&] { site.LoadPage(-1); }), "Loading page: Invalid page no");
  site.NewPage(3);
  EXPECT_EQ(client->PageCount(), 4);
  // Pages smaller than a tile: the last one readable starts before the end.
  PutFile(*base, "q.dat", std::vector<uint8_t>(2 * kTile, 9));
  // Pages of 2048 bytes: two tiles hold eight of them, so 7 is the last valid number and 8 is
  // refused.
  auto quarters = Opened(u"q.dat", kTile / 4);
  quarters->Site()->LoadPage(7);
  EXPECT_EQ(quarters->Site()->ReadInteger(0), 0x09090909);
  EXPECT_EQ(PageManagerError([&] { quarters->Site()->LoadPage(8); }), "Loading page: Invalid page no");
  quarters->Close();

  // Cutting: pages beyond the new end go, changes included; the file follows at the flush.
  auto holder = client->CreateSite();
  holder->LoadPage(2);
  holder->WriteInteger(0, 1);
  // A count of zero still leaves one tile, so the storage never falls below a single page here.
  client->SetPageCount(0);
  EXPECT_EQ(client->Storage()->TileCount.load(), 1);
  EXPECT_EQ(client->PageCount(), 1);
  // The site keeps its page object, now marked stale. Its next read tries to load page 2 again and
  // fails, because the count ends at one.
  EXPECT_EQ(holder->Page()->State(), TNvxPageState::Stale);
  EXPECT_EQ(PageManagerError([&] { holder->ReadInteger(0); }), "Loading page: Invalid page no");
  client->Flush();
  EXPECT_EQ(GetFile(*base, "n.dat"), std::vector<uint8_t>(kTile, 9));
}

// ---------------------------------------------------------------------------
// Errors

TEST_P(PageManTest, MissingFileIsNotFound) {
  auto client = Client(u"nofile.dat");
  // Caught by its type, not through the helper that returns only the text, because callers must be
  // able to tell a missing file from other errors.
  try {
    client->Open(false, false);
    FAIL() << "no exception";
  } catch (const ENvxPMStorageNotFound& e) {
    EXPECT_STREQ(e.what(), "Storage \"nofile.dat\" not found");
  }
  EXPECT_FALSE(client->IsOpen());
}

TEST_P(PageManTest, FailedReadCachesNothing) {
  PutFile(*base, "r.dat", PatternBytes(6, kTile));
  auto client = Opened(u"r.dat");
  fs.ReadFault = fstest::FaultInjectingFileSystem::TransferFault{-1, platform::ERROR_IO_DEVICE};
  EXPECT_EQ(PageManagerError([&] { client->Site()->LoadPage(0); }), "Loading tile: Cannot read tile from storage");
  EXPECT_EQ(client->Storage()->CachedPageCount(), 0);
  EXPECT_EQ(client->Site()->Page(), nullptr);
  fs.ReadFault.reset();
  // The same site can load the page once the fault is gone; the failure left nothing behind that
  // stands in its way.
  client->Site()->LoadPage(0);
  EXPECT_EQ(client->Site()->ReadWord(0), Pattern(6, 0) | Pattern(6, 1) << 8);
}

TEST_P(PageManTest, AccessOutsideThePageIsRefused) {
  PutFile(*base, "o.dat", std::vector<uint8_t>(kTile, 0));
  auto client = Opened(u"o.dat", 4096);
  TNvxStoragePageSite& site = *client->Site();
  EXPECT_EQ(PageManagerError([&] { site.ReadInteger(0); }), "Accessing page: No page is current");
  site.LoadPage(0);
  std::vector<uint8_t> bytes(16);
  uint8_t* buffer = bytes.data();
  // An integer at 4093 would end at 4097, one byte past the page. The buffer is a full tile, so
  // that byte exists in memory but belongs to the neighbouring page; the limit is therefore the
  // page's size, not the buffer's.
  EXPECT_NE(PageManagerError([&] { site.ReadInteger(4093); }), "");
  EXPECT_NE(PageManagerError([&] { site.ReadInteger(-1); }), "");
  EXPECT_NE(PageManagerError([&] { site.WriteBytes(buffer, 0, 16, 4090); }), "");
  EXPECT_NE(PageManagerError([&] { site.ReadBytes(0, buffer, -1, 0); }), "");
  EXPECT_NE(PageManagerError([&] { site.MoveBytes(0, 4095, 2); }), "");
  // The refused write and move must not mark the page as modified, or a flush would write it for
  // nothing.
  EXPECT_EQ(client->Storage()->ModifiedPageCount(), 0);
  EXPECT_EQ(PageManagerError([&] { site.ReadInteger(4092); }), "");
}

TEST_P(PageManTest, WriterJoiningAReadOnlyStorageReopensItForWriting) {
  PutFile(*base, "ro.dat", std::vector<uint8_t>(kTile, 0));
  auto reader = Client(u"ro.dat");
  // The first argument asks for read-only access. The writer that opens the file next shares this
  // storage, which must then accept writes without a second cache coming into being.
  reader->Open(true, false);
  EXPECT_TRUE(reader->IsReadOnly());
  auto writer = Opened(u"ro.dat");
  EXPECT_EQ(writer->StorageId(), reader->StorageId());
  EXPECT_FALSE(writer->IsReadOnly());
  writer->Site()->LoadPage(0);
  writer->Site()->WriteInteger(0, 42);
  writer->Flush();
  EXPECT_EQ(GetFile(*base, "ro.dat")[0], 42);
}

// ---------------------------------------------------------------------------
// Copies within and between pages

TEST_P(PageManTest, CopiesBetweenPages) {
  PutFile(*base, "c.dat", PatternBytes(7, 2 * kTile));
  auto client = Opened(u"c.dat", 4096);
  TNvxStoragePageSite& own = *client->Site();
  own.LoadPage(1);
  // Page 1 lies in the second half of tile 0 and page 2 in the first half of tile 1, so the copy
  // crosses from one buffer to another.
  own.CopyToPage(2); // the own site moves on, the copy is of page 1
  EXPECT_EQ(own.PageNo(), 2);
  std::vector<uint8_t> copied(4096), original(4096);
  own.ReadBytes(0, copied.data(), 4096, 0);
  auto other = client->CreateSite();
  other->LoadPage(1);
  other->ReadBytes(0, original.data(), 4096, 0);
  EXPECT_EQ(copied, original);

  // Takes 4 bytes from offset 10 of the other site's page and puts them at offset 0 of this one.
  own.CopyFrom(*other, 10, 4, 0);
  EXPECT_EQ(own.ReadInteger(0), other->ReadInteger(10));
  // Moves 8 bytes from offset 0 to offset 2, so source and target overlap. A plain copy from the
  // front would overwrite bytes 2 and 3 before reading them, and the integer at 2 would come out
  // wrong.
  own.MoveBytes(0, 2, 8);
  EXPECT_EQ(own.ReadInteger(2), other->ReadInteger(10));
  client->Flush();
  // Byte 2 of page 2 was moved there from byte 0, which was copied from byte 10 of page 1, so the
  // file must show that byte at the end of the chain.
  EXPECT_EQ(GetFile(*base, "c.dat")[2 * 4096 + 2], original[10]);
}

// Runs each of the tests above once for each kind of file system. The kind's name becomes part of
// the test name, so it has to be unique and made of characters that GoogleTest allows there.
INSTANTIATE_TEST_SUITE_P(FileSystems, PageManTest, ::testing::ValuesIn(FileSystemKinds()),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace

namespace {

// Two spellings of one path on the operating system's files must reach one
// storage: two caches of one file would lose each other's changes.
TEST(PageManNames, TwoSpellingsOfOnePathShareOneStorage) {
  // Declared first and so destroyed last, after the clients, the manager and the file system have
  // let go of the files in it.
  nvxtest::TempDir dir;
  // The directory is really there, so that the path that goes into it and back out names an
  // existing file for the operating system too.
  std::filesystem::create_directory(dir.Path() / "sub");
  ThvOSFileSystem fs;
  fs.SetRoot(dir.Path().string() + "/");
  PutFile(fs, "t.dat", PatternBytes(4, 2 * 8192));
  TNvxPageManager manager;
  manager.IncCacheLimit(256);
  TNvxClientStorage plain(&manager, 1, &fs), roundabout(&manager, 2, &fs);
  plain.FileName = u"t.dat";
  // Differs from the plain name in three ways at once: a detour through a directory, backslashes
  // as separators, and upper case.
  roundabout.FileName = u"sub\\..\\T.DAT";
  plain.Open(false, false);
  roundabout.Open(false, false);
  EXPECT_EQ(plain.StorageId(), roundabout.StorageId());
  EXPECT_EQ(manager.StorageCount(), 1);
  roundabout.Close();
  plain.Close();
}

} // namespace
} // namespace pmtest
