// The container's layout read back as bytes: a new container, tile
// allocation and the chain table's growth, folder entries, and that no file
// ever shows bytes of another.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/hvCompoundFile.h"
#include "platform/FileAttributes.h"
#include "platform/LastError.h"
#include "tests/foundation/hvCompoundFileTestSupport.h"
#include "tests/support/FaultInjectingFileSystem.h"

using namespace nvxtest;

namespace {

// An open container on the disk, through a file system that counts its calls.
struct TCountedContainer {
  TempDir dir;
  ThvOSFileSystem os;
  fstest::FaultInjectingFileSystem fs{os};
  std::unique_ptr<ThvCompoundFileIntf> view;
  TCountedContainer() {
    os.SetRoot(dir.Path().string());
    ThvCompoundFileSettings settings = QuietSettings();
    settings.FileSystem = &fs;
    view = MakeView(dir.File("db.nvxd"), settings);
    view->CreateContainer();
    view->Open();
  }
};

TEST(CompoundFileLayout, NewContainerIsByteExact) {
  TempDir dir;
  const std::string path = dir.File("new.nvxd");
  ThvCompoundFileImpl::CreateContainerFile(path);
  const std::vector<uint8_t> bytes = ReadAllBytes(path);
  ASSERT_EQ(bytes.size(), 8301u);
  const std::vector<uint8_t> header = {0x81, 0x75, 0xE4, 0x39, 0x01, 0x00, 0x00, 0x00, 0x00, 0x20,
                                       0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x6D, 0x00, 0x00, 0x00,
                                       0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 28), header);
  for (size_t i = 28; i < 1024; ++i) ASSERT_EQ(bytes[i], 0) << i;
  for (size_t i = 1024; i < 1032; ++i) ASSERT_EQ(bytes[i], 0xFF) << i;
  for (size_t i = 1032; i < 8192 + 105; ++i) ASSERT_EQ(bytes[i], 0) << i; // zeros, then the free root entry
  EXPECT_EQ(IntAt(bytes, 8192 + 105), -1);                                 // its FirstTile
}

TEST_F(CompoundFileTest, FirstFileReusesTheFreeRootEntry) {
  PutFile(*view, "Table.dat", "");
  const std::vector<uint8_t> bytes = CloseAndRead();
  EXPECT_EQ(IntAt(bytes, kCompoundRootSizeOffset), 109);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[RootEntryOffset(0)])), "Table.dat");
}

// Writing N bytes to a new file: the tiles it gets and the chain they form.
struct AllocationCase {
  int32_t bytes;
  int32_t tileCount;
  std::vector<int32_t> chain; // the file's tiles in order
};

class CompoundFileAllocation : public CompoundFileTest, public ::testing::WithParamInterface<AllocationCase> {};

TEST_P(CompoundFileAllocation, TilesAndChain) {
  const AllocationCase& c = GetParam();
  PutFile(*view, "f", std::string(static_cast<size_t>(c.bytes), 'x'));
  const std::vector<uint8_t> bytes = CloseAndRead();
  EXPECT_EQ(IntAt(bytes, kCompoundTileCountOffset), c.tileCount);
  EXPECT_EQ(IntAt(bytes, RootEntryOffset(0) + kCompoundEntryFirstTileOffset), c.chain.front());
  for (size_t i = 0; i < c.chain.size(); ++i)
    EXPECT_EQ(ChainEntryAt(bytes, c.chain[i]), i + 1 < c.chain.size() ? c.chain[i + 1] : -1) << i;
  EXPECT_GE(bytes.size(), static_cast<size_t>(c.tileCount) * T);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompoundFileAllocation,
                         ::testing::Values(AllocationCase{1, 3, {2}}, AllocationCase{8192, 3, {2}},
                                           AllocationCase{8193, 4, {2, 3}}, AllocationCase{3 * 8192, 5, {2, 3, 4}}));

// A tile that a file gains in part waits in memory for its tile until the
// commit; one written whole at the end of the file gets its tile at once
// (its bytes then need no buffer).
TEST_F(CompoundFileTest, TilesAreAllocatedWhenTheFileIsCommittedOrWrittenWhole) {
  const ThvFileHandle h = view->CreateFile("f");
  std::string block(8192, 'x');
  ASSERT_EQ(view->Write(h, block.data(), 0, 100), 100);
  EXPECT_EQ(Impl().GetTileCount(), 2); // the tile waits in memory
  view->CloseFile(h);                  // the last handle: the lock is given back, the tile written
  EXPECT_EQ(Impl().GetTileCount(), 3);
  const ThvFileHandle g = view->CreateFile("g");
  ASSERT_EQ(view->Write(g, block.data(), 0, 8192), 8192);
  EXPECT_EQ(Impl().GetTileCount(), 4);
  view->CloseFile(g);
  EXPECT_EQ(GetFile(*view, "g"), block);
}

TEST_F(CompoundFileTest, CuttingTheLastFileToZeroTrimsTheContainer) {
  PutFile(*view, "a", std::string(100, 'a'));
  PutFile(*view, "b", std::string(3 * 8192, 'b')); // tiles 3, 4, 5 at the end
  ASSERT_EQ(Impl().GetTileCount(), 6);
  const ThvFileHandle h = view->OpenFile("b", 0x42);
  view->SetFileSize(h, 0);
  view->CloseFile(h);
  EXPECT_EQ(Impl().GetTileCount(), 3);
  EXPECT_EQ(Impl().GetFreeHead(), kCompoundNoTile);
  const std::vector<uint8_t> bytes = CloseAndRead();
  EXPECT_EQ(bytes.size(), 3u * T);
  EXPECT_EQ(IntAt(bytes, kCompoundTileCountOffset), 3);
}

TEST_F(CompoundFileTest, FreedTilesInTheMiddleAreReusedFirst) {
  PutFile(*view, "a", std::string(2 * 8192, 'a')); // tiles 2, 3
  PutFile(*view, "b", std::string(100, 'b'));      // tile 4
  ASSERT_TRUE(view->DeleteFile("a"));
  EXPECT_EQ(Impl().GetFreeHead(), 2);
  PutFile(*view, "c", std::string(8193, 'c'));
  EXPECT_EQ(Impl().GetTileCount(), 5);
  const std::vector<uint8_t> bytes = CloseAndRead();
  EXPECT_EQ(IntAt(bytes, kCompoundFreeHeadOffset), kCompoundNoTile);
  EXPECT_EQ(ChainEntryAt(bytes, 2), 3);
  EXPECT_EQ(ChainEntryAt(bytes, 3), -1);
}

// A container of 1791 tiles has a chain table of 8188 bytes, the whole of
// tile 0. One more tile first appends tile 1791 to the chain table, then the
// data tile 1792.
TEST(CompoundFileLayout, ChainTableGrowsAtTile1791) {
  TempDir dir;
  const std::string path = dir.File("big.nvxd");
  ThvCompoundFileImpl::CreateContainerFile(path);
  std::vector<uint8_t> bytes = ReadAllBytes(path);
  PutInt(bytes, kCompoundTileCountOffset, 1791); // tiles 2..1790 belong to no chain
  WriteAllBytes(path, bytes);
  ASSERT_EQ(truncate(path.c_str(), 1791 * int64_t{T}), 0);

  auto view = MakeView(path);
  view->Open();
  EXPECT_EQ(view->GetImpl()->GetChainTable().GetSize(), 8188);
  PutFile(*view, "f", "data");
  EXPECT_EQ(view->GetImpl()->GetChainTable().GetSize(), 8196);
  view->Close();

  bytes = ReadAllBytes(path);
  ASSERT_EQ(bytes.size(), 1793u * T);
  EXPECT_EQ(IntAt(bytes, kCompoundTileCountOffset), 1793);
  EXPECT_EQ(ChainEntryAt(bytes, 0), 1791);              // the chain table's second tile
  EXPECT_EQ(IntAt(bytes, 8188), -1);                     // entry 1791: the chain table ends
  EXPECT_EQ(IntAt(bytes, 1791 * size_t{T}), -1);         // entry 1792, first of tile 1791
  EXPECT_EQ(IntAt(bytes, RootEntryOffset(0) + kCompoundEntryFirstTileOffset), 1792);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[1792 * size_t{T}]), 4), "data");

  auto again = MakeView(path);
  again->Open();
  EXPECT_EQ(GetFile(*again, "f"), "data");
  PutFile(*again, "g", std::string(3 * 8192, 'g')); // more tiles past the grown chain table
  EXPECT_EQ(GetFile(*again, "g"), std::string(3 * 8192, 'g'));
}

// The byte at Offset of the root folder's first file, as the container file holds it.
char FirstFileByteOnDisk(const std::string& path, size_t Offset) {
  const std::vector<uint8_t> bytes = ReadAllBytes(path);
  const int32_t tile = IntAt(bytes, RootEntryOffset(0) + kCompoundEntryFirstTileOffset);
  return static_cast<char>(bytes.at(static_cast<size_t>(tile) * T + Offset));
}

TEST_F(CompoundFileTest, FlushingWritesTheTilesWhileTheWriteLockStays) {
  PutFile(*view, "f", "old");
  const ThvFileHandle h = view->OpenFile("f", 0x42);
  ASSERT_EQ(view->Write(h, "new", 0, 3), 3);
  EXPECT_EQ(FirstFileByteOnDisk(path, 0), 'o'); // still in memory
  ASSERT_TRUE(view->FlushFileBuffers(h));
  EXPECT_EQ(FirstFileByteOnDisk(path, 0), 'n');
  EXPECT_EQ(Impl().GetLockState(), ThvCompoundFileImpl::TLockState::Exclusive);
  EXPECT_FALSE(view->FlushFileBuffers(h + 1));
  EXPECT_EQ(view->GetLastError(), platform::ERROR_INVALID_HANDLE);
  view->CloseFile(h);
}

TEST_F(CompoundFileTest, ReadingPastTheEndStopsAtTheEnd) {
  PutFile(*view, "six", "123456");
  const ThvFileHandle h = view->OpenFile("six", 0x40);
  char buffer[10];
  EXPECT_EQ(view->Read(h, buffer, 4, 10), 2);
  EXPECT_EQ(std::string(buffer, 2), "56");
  EXPECT_EQ(view->Read(h, buffer, 6, 10), 0);
  EXPECT_EQ(view->Read(h, buffer, -1, 10), 0);
  EXPECT_TRUE(view->IsEof(h, 6));
  EXPECT_FALSE(view->IsEof(h, 5));
}

TEST_F(CompoundFileTest, FilesSpanningTilesReadBackWhole) {
  std::string text;
  for (int i = 0; i < 30000; ++i) text.push_back(static_cast<char>('a' + i % 26));
  PutFile(*view, "long", text);
  EXPECT_EQ(GetFile(*view, "long"), text);
  // A write across a tile boundary in the middle.
  const ThvFileHandle h = view->OpenFile("long", 0x42);
  ASSERT_EQ(view->Write(h, "XYZ", 8191, 3), 3);
  view->CloseFile(h);
  text.replace(8191, 3, "XYZ");
  view->Close();
  view->Open();
  EXPECT_EQ(GetFile(*view, "long"), text);
}

// Writes over a committed file of three tiles: a tile written whole takes the
// new bytes alone, a tile written in part keeps the bytes around them.
TEST_F(CompoundFileTest, OverwritesOfWholeAndPartTilesKeepTheBytesAroundThem) {
  struct Case {
    int64_t position;
    int32_t length;
  };
  const Case cases[] = {
      {0, T},              // one tile whole
      {T, 2 * T},          // two tiles whole, up to the end
      {100, T},            // a tile's length, in part of two tiles
      {0, T + 100},        // a whole tile, then part of the next
      {T - 1, T + 2},      // the last byte of one, a whole one, the first of the next
      {2 * T + 5, T},      // part of the last tile, growing the file
      {3 * T, T},          // a whole tile appended at the end
  };
  std::string original;
  for (int i = 0; i < 3 * T; ++i) original.push_back(static_cast<char>('a' + i % 23));
  for (const Case& c : cases) {
    PutFile(*view, "f", original);
    view->Close(); // nothing of the file stays in memory
    view->Open();
    const std::string bytes(static_cast<size_t>(c.length), '#');
    const ThvFileHandle h = view->OpenFile("f", 0x42);
    ASSERT_EQ(view->Write(h, bytes.data(), c.position, c.length), c.length);
    view->CloseFile(h);
    std::string expected = original;
    if (expected.size() < c.position + bytes.size()) expected.resize(c.position + bytes.size());
    expected.replace(static_cast<size_t>(c.position), bytes.size(), bytes);
    EXPECT_EQ(GetFile(*view, "f"), expected) << "before the commit, " << c.position << "+" << c.length;
    view->Close();
    view->Open();
    EXPECT_EQ(GetFile(*view, "f"), expected) << "after the commit, " << c.position << "+" << c.length;
    ASSERT_TRUE(view->DeleteFile("f"));
  }
}

// A committed file overwritten by whole tiles: each tile is read once, for
// the rollback file, and never to be merged with the new bytes.
TEST(CompoundFileReads, TilesWrittenWholeAreNotReadFirst) {
  constexpr int32_t kTiles = 24;
  TCountedContainer container;
  auto& fs = container.fs;
  auto& view = container.view;
  PutFile(*view, "f", std::string(static_cast<size_t>(kTiles) * T, 'a'));
  view->Close();
  view->Open();
  const ThvFileHandle h = view->OpenFile("f", 0x42);
  ASSERT_EQ(view->LockRegion(h, true, 0, 1), 1); // the header and the folder are read here
  const int64_t readsBefore = fs.Calls(fstest::FsCall::Read);
  const std::string tile(T, 'b');
  for (int32_t i = 0; i < kTiles; ++i) ASSERT_EQ(view->Write(h, tile.data(), int64_t{i} * T, T), T);
  view->UnlockRegion(h, true, 0, 1);
  view->CloseFile(h);
  // Once for the rollback file (and a few of the folder's), not twice.
  EXPECT_LT(fs.Calls(fstest::FsCall::Read) - readsBefore, kTiles + kTiles / 2);
  EXPECT_EQ(GetFile(*view, "f"), std::string(static_cast<size_t>(kTiles) * T, 'b'));
  view->Close();
}

// A committed file overwritten whole in each of three commits: its tiles move
// (the rollback file saves none of them, only the chain table's and the
// root's), and the container never grows by more than the file: a commit
// appends as many tiles as the file has or takes those the one before freed
// (and then cuts the freed tiles at its end).
TEST_F(CompoundFileTest, OverwrittenTilesMoveAndTheNextCommitReusesThem) {
  constexpr int32_t kTiles = 8;
  PutFile(*view, "f", std::string(static_cast<size_t>(kTiles) * T, 'a'));
  const int32_t tilesBefore = IntAt(CloseAndRead(), kCompoundTileCountOffset);
  view->Open();
  for (const char letter : {'b', 'c', 'd'}) {
    const std::string content(static_cast<size_t>(kTiles) * T, letter);
    const ThvFileHandle h = view->OpenFile("f", 0x42);
    ASSERT_EQ(view->Write(h, content.data(), 0, static_cast<int32_t>(content.size())),
              static_cast<int32_t>(content.size()));
    view->CloseFile(h); // the commit
    EXPECT_LE(std::filesystem::file_size(path + "-rollback"), size_t{512} + 2 * (16 + size_t{T})) << letter;
    const std::vector<uint8_t> bytes = CloseAndRead();
    EXPECT_LE(IntAt(bytes, kCompoundTileCountOffset), tilesBefore + kTiles) << letter;
    EXPECT_EQ(bytes.size() % T, 0u);
    view->Open();
    EXPECT_EQ(GetFile(*view, "f"), content) << letter;
  }
}

// An overwrite announced for a whole file: its tiles move at once and read
// as before until written; what is written in part keeps the bytes around
// it, and a tile not written at all keeps its bytes through the commit.
TEST_F(CompoundFileTest, AnnouncedTilesReadAsBeforeAndKeepWhatIsNotWritten) {
  std::string original;
  for (int i = 0; i < 4 * T; ++i) original.push_back(static_cast<char>('a' + i % 23));
  PutFile(*view, "f", original);
  view->Close();
  view->Open();
  const ThvFileHandle h = view->OpenFile("f", 0x42);
  ASSERT_EQ(view->LockRegion(h, true, 0, 1), 1);
  ASSERT_TRUE(view->AnnounceOverwrites(h, {{0, 4 * T}}));
  std::string seen(original.size(), '\0');
  ASSERT_EQ(view->Read(h, seen.data(), 0, static_cast<int32_t>(seen.size())), static_cast<int32_t>(seen.size()));
  EXPECT_TRUE(seen == original) << "announced tiles read as before";
  std::string expected = original;
  const std::string part(10, '#'), whole(T, 'z');
  ASSERT_EQ(view->Write(h, part.data(), T + 5, 10), 10);             // tile 1 in part
  ASSERT_EQ(view->Write(h, whole.data(), 3 * T, T), T);              // tile 3 whole; tiles 0 and 2 untouched
  expected.replace(T + 5, part.size(), part);
  expected.replace(3 * T, whole.size(), whole);
  ASSERT_EQ(view->Read(h, seen.data(), 0, static_cast<int32_t>(seen.size())), static_cast<int32_t>(seen.size()));
  EXPECT_TRUE(seen == expected) << "before the commit";
  view->UnlockRegion(h, true, 0, 1);
  view->CloseFile(h);
  EXPECT_TRUE(GetFile(*view, "f") == expected) << "after the commit";
  view->Close();
  view->Open();
  EXPECT_TRUE(GetFile(*view, "f") == expected) << "reopened";
}

// A file whose first tile moves under writes that need no buffer, closed
// while another handle keeps the write transaction open: its object may go
// before the commit, and its folder entry names the moved chain already.
TEST_F(CompoundFileTest, AMovedFileClosedBeforeTheCommitKeepsItsNewTiles) {
  PutFile(*view, "a", std::string(2 * T, 'a'));
  PutFile(*view, "b", "b");
  view->Close();
  view->Open();
  const ThvFileHandle keeper = view->OpenFile("b", 0x42);
  ASSERT_EQ(view->LockRegion(keeper, true, 0, 1), 1); // the transaction stays open
  const std::string content(2 * T, 'z');
  const ThvFileHandle h = view->OpenFile("a", 0x42);
  ASSERT_TRUE(view->AnnounceOverwrites(h, {{0, 2 * T}}));
  ASSERT_EQ(view->Write(h, content.data(), 0, 2 * T), 2 * T);
  view->CloseFile(h);
  EXPECT_TRUE(GetFile(*view, "a") == content) << "before the commit";
  view->UnlockRegion(keeper, true, 0, 1);
  view->CloseFile(keeper);
  view->Close();
  view->Open();
  EXPECT_TRUE(GetFile(*view, "a") == content) << "after the commit";
  EXPECT_EQ(GetFile(*view, "b"), "b");
}

// Tiles written at a file's end in a transaction that stays open keep the
// order of their positions (a tile written in halves first among them), and
// the file's size and entry survive its close before the commit, also when
// they take tiles that a cut in the same transaction freed.
TEST_F(CompoundFileTest, TilesAppendedInAnOpenTransactionKeepTheirOrderAndTheEntry) {
  struct Case {
    const char* what;
    int32_t committedTiles; // the file's tiles before the transaction
    int32_t cutTo;          // tiles left by a cut in the transaction, or -1
    bool halvesFirst;       // the first new tile written in two halves (a buffer)
  };
  const Case cases[] = {
      {"to an empty file", 0, -1, false},
      {"after a tile written in halves", 0, -1, true},
      {"to a committed file", 2, -1, false},
      {"after a cut, onto the freed tiles", 3, 1, false},
  };
  std::string pattern;
  for (int i = 0; i < 8 * T; ++i) pattern.push_back(static_cast<char>('A' + i % 29));
  for (const Case& c : cases) {
    PutFile(*view, "keep", "k");
    PutFile(*view, "f", pattern.substr(0, static_cast<size_t>(c.committedTiles) * T));
    view->Close();
    view->Open();
    const ThvFileHandle keeper = view->OpenFile("keep", 0x42);
    ASSERT_EQ(view->LockRegion(keeper, true, 0, 1), 1); // one transaction for all that follows
    const ThvFileHandle h = view->OpenFile("f", 0x42);
    std::string expected = pattern.substr(0, static_cast<size_t>(c.committedTiles) * T);
    if (c.cutTo >= 0) {
      view->SetFileSize(h, int64_t{c.cutTo} * T);
      expected.resize(static_cast<size_t>(c.cutTo) * T);
    }
    auto at = static_cast<int64_t>(expected.size());
    if (c.halvesFirst) {
      ASSERT_EQ(view->Write(h, pattern.data() + at, at, T / 2), T / 2);
      ASSERT_EQ(view->Write(h, pattern.data() + at + T / 2, at + T / 2, T / 2), T / 2);
      at += T;
    }
    ASSERT_EQ(view->Write(h, pattern.data() + at, at, 3 * T), 3 * T);
    expected = pattern.substr(0, static_cast<size_t>(at) + 3 * T);
    view->CloseFile(h);
    EXPECT_TRUE(GetFile(*view, "f") == expected) << c.what << ", before the commit";
    view->UnlockRegion(keeper, true, 0, 1);
    view->CloseFile(keeper);
    view->Close();
    view->Open();
    EXPECT_TRUE(GetFile(*view, "f") == expected) << c.what << ", after the commit";
    ASSERT_TRUE(view->DeleteFile("f"));
    ASSERT_TRUE(view->DeleteFile("keep"));
  }
}

// A tile moves once in a transaction: announced again after writes in part,
// the tiles that took the old ones' places are not moved again, so the file
// keeps every write and the container grows by the file's tiles only once.
TEST_F(CompoundFileTest, TilesAnnouncedTwiceMoveOnce) {
  constexpr int32_t kTiles = 4;
  std::string expected;
  for (int i = 0; i < kTiles * T; ++i) expected.push_back(static_cast<char>('a' + i % 19));
  PutFile(*view, "f", expected);
  const int32_t tilesBefore = IntAt(CloseAndRead(), kCompoundTileCountOffset);
  view->Open();
  const ThvFileHandle h = view->OpenFile("f", 0x42);
  ASSERT_EQ(view->LockRegion(h, true, 0, 1), 1);
  const std::string first(7, '1'), second(9, '2');
  ASSERT_TRUE(view->AnnounceOverwrites(h, {{0, kTiles * T}}));
  ASSERT_EQ(view->Write(h, first.data(), T - 3, 7), 7); // across tiles 0 and 1
  ASSERT_TRUE(view->AnnounceOverwrites(h, {{0, kTiles * T}}));
  ASSERT_EQ(view->Write(h, second.data(), 2 * T + 100, 9), 9);
  expected.replace(T - 3, first.size(), first);
  expected.replace(2 * T + 100, second.size(), second);
  view->UnlockRegion(h, true, 0, 1);
  view->CloseFile(h);
  const std::vector<uint8_t> bytes = CloseAndRead();
  EXPECT_LE(IntAt(bytes, kCompoundTileCountOffset), tilesBefore + kTiles);
  view->Open();
  EXPECT_TRUE(GetFile(*view, "f") == expected);
}

// A file created, written and closed under the view's write hold joins the
// open write transaction: nothing is committed (synced) until the hold ends
// and something commits; without the hold, the close commits at once.
TEST(CompoundFileWriteHold, FilesClosedUnderTheHoldWaitForTheCommit) {
  TCountedContainer container;
  EXPECT_EQ(container.os.HoldWriteTransaction(), nullptr) << "the operating system's files have no transaction";
  auto& fs = container.fs;
  auto& view = container.view;
  PutFile(*view, "before", "b");
  const int64_t syncs = fs.Calls(fstest::FsCall::Flush);
  {
    const auto hold = view->HoldWriteTransaction();
    ASSERT_NE(hold, nullptr);
    const ThvFileHandle h = view->CreateFile("held");
    ASSERT_GE(h, 0);
    ASSERT_EQ(view->Write(h, "held", 0, 4), 4);
    view->CloseFile(h);
    EXPECT_EQ(fs.Calls(fstest::FsCall::Flush), syncs) << "nothing committed under the hold";
  }
  EXPECT_EQ(GetFile(*view, "held"), "held");
  const ThvFileHandle h = view->CreateFile("free");
  view->CloseFile(h);
  EXPECT_GT(fs.Calls(fstest::FsCall::Flush), syncs) << "a close without the hold commits";
  view->Close();
  view->Open();
  EXPECT_EQ(GetFile(*view, "held"), "held");
  view->Close();
}

// A flush syncs what the container wrote since its last sync and nothing
// else: a commit that wrote nothing, and a flush without the write lock
// after commits that synced, reach no sync; a flush after a write does.
TEST(CompoundFileCommits, FlushesThatFindNothingWrittenSyncNothing) {
  TCountedContainer container;
  auto& fs = container.fs;
  auto& view = container.view;
  PutFile(*view, "f", "old");
  const ThvFileHandle h = view->OpenFile("f", 0x42);
  ASSERT_GE(h, 0);
  const auto syncsOf = [&](const auto& step) {
    const int64_t before = fs.Calls(fstest::FsCall::Flush);
    step();
    return fs.Calls(fstest::FsCall::Flush) - before;
  };
  EXPECT_GT(syncsOf([&] {
              ASSERT_EQ(view->Write(h, "new", 0, 3), 3);
              ASSERT_TRUE(view->FlushFileBuffers(h));
            }),
            0)
      << "a flush after a write";
  EXPECT_EQ(syncsOf([&] { ASSERT_TRUE(view->FlushFileBuffers(h)); }), 0) << "a commit that wrote nothing";
  EXPECT_EQ(syncsOf([&] { view->ReleaseIdleLock(); }), 0) << "the idle lock's commit";
  ASSERT_EQ(container.view->GetImpl()->GetLockState(), ThvCompoundFileImpl::TLockState::None);
  EXPECT_EQ(syncsOf([&] { ASSERT_TRUE(view->SyncDirectory("\\")); }), 0) << "a flush without the write lock";
  view->CloseFile(h);
  view->Close();
  view->Open();
  EXPECT_EQ(GetFile(*view, "f"), "new");
}

// ---------------------------------------------------------------------------
// No bytes of one file in another

TEST_F(CompoundFileTest, ReusedTilesReadAsZerosWhenAFileGrows) {
  PutFile(*view, "secret", std::string(2 * 8192, 'S'));
  ASSERT_TRUE(view->DeleteFile("secret")); // tiles 2 and 3 are free, still holding 'S'
  const ThvFileHandle h = view->CreateFile("new");
  view->SetFileSize(h, 2 * 8192);
  std::string content(2 * 8192, '?');
  ASSERT_EQ(view->Read(h, content.data(), 0, 2 * 8192), 2 * 8192);
  EXPECT_EQ(content, std::string(2 * 8192, '\0'));
  view->CloseFile(h);
}

TEST_F(CompoundFileTest, TheRestOfATileReadsAsZerosAfterGrowing) {
  PutFile(*view, "f", std::string(8192, 'A'));
  const ThvFileHandle h = view->OpenFile("f", 0x42);
  view->SetFileSize(h, 10); // the tile keeps its 'A's behind byte 10 ...
  view->SetFileSize(h, 8192);
  std::string content(8192, '?');
  ASSERT_EQ(view->Read(h, content.data(), 0, 8192), 8192);
  EXPECT_EQ(content, std::string(10, 'A') + std::string(8182, '\0')); // ... but they read as zeros
  view->CloseFile(h);
}

TEST_F(CompoundFileTest, AWritePastTheEndFillsTheGapWithZeros) {
  PutFile(*view, "f", "ab");
  const ThvFileHandle h = view->OpenFile("f", 0x42);
  ASSERT_EQ(view->Write(h, "z", 10000, 1), 1);
  EXPECT_EQ(view->GetFileSize(h), 10001);
  view->CloseFile(h);
  EXPECT_EQ(GetFile(*view, "f"), "ab" + std::string(9998, '\0') + "z");
}

// ---------------------------------------------------------------------------
// Folder entries and names

TEST_F(CompoundFileTest, LongNamesAreCutAlikeWhenStoredAndLookedUp) {
  const std::string name85(85, 'n');
  PutFile(*view, name85, "x");
  ThvFindFileRec rec;
  ASSERT_TRUE(view->FindFirst("*", 0, rec));
  EXPECT_EQ(rec.Name, std::string(79, 'n'));
  EXPECT_EQ(GetFile(*view, name85), "x");
  PutFile(*view, name85, "y"); // the same file again, not a second entry
  EXPECT_FALSE(view->FindNext(rec));
  EXPECT_EQ(GetFile(*view, std::string(79, 'n')), "y");
}

TEST_F(CompoundFileTest, NamesMatchWithoutRegardToTheCaseOfAToZ) {
  PutFile(*view, "table.dat", "t");
  EXPECT_TRUE(view->FileExists("TABLE.DAT"));
  EXPECT_EQ(GetFile(*view, "Table.Dat"), "t");
  EXPECT_FALSE(view->FileExists("table.da"));
}

TEST_F(CompoundFileTest, SearchesSkipFreeEntriesAndFollowThePattern) {
  for (const char* name : {"a.dat", "b.ind", "c.dat", "d.dat"}) PutFile(*view, name, "");
  ASSERT_TRUE(view->CreateDirectory("sub.dat"));
  ASSERT_TRUE(view->DeleteFile("a.dat")); // entry 0 becomes free
  const auto list = [&](const char* pattern, uint32_t attr) {
    std::vector<std::string> names;
    ThvFindFileRec rec;
    for (bool found = view->FindFirst(pattern, attr, rec); found; found = view->FindNext(rec))
      names.push_back(rec.Name);
    view->FindClose(rec);
    return names;
  };
  EXPECT_EQ(list("*", 0), (std::vector<std::string>{"b.ind", "c.dat", "d.dat"}));
  EXPECT_EQ(list("*.dat", 0), (std::vector<std::string>{"c.dat", "d.dat"}));
  EXPECT_EQ(list("*.dat", platform::faDirectory), (std::vector<std::string>{"c.dat", "d.dat", "sub.dat"}));
  EXPECT_EQ(list("?.IND", 0), (std::vector<std::string>{"b.ind"}));
  EXPECT_FALSE(view->FileExists("sub.dat")); // a folder
  ThvFindFileRec rec;
  EXPECT_FALSE(view->FindFirst("missing\\*", 0, rec));
  EXPECT_EQ(view->GetLastError(), platform::ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(view->FindFirst("\\", platform::faDirectory, rec)); // the root itself
  EXPECT_EQ(rec.Attr, platform::faDirectory);
}

TEST_F(CompoundFileTest, EntriesStraddleTiles) {
  // 76 entries fill 8284 bytes: the root needs a second tile, entry 75 starts in the first.
  for (int i = 0; i < 80; ++i) PutFile(*view, "file" + std::to_string(i), std::to_string(i));
  view->Close();
  view->Open();
  for (int i = 0; i < 80; ++i) ASSERT_EQ(GetFile(*view, "file" + std::to_string(i)), std::to_string(i)) << i;
  EXPECT_EQ(Impl().GetRootSize(), 80 * 109);
}

TEST_F(CompoundFileTest, FoldersHoldFilesAndFolders) {
  ASSERT_TRUE(view->CreateDirectory("a"));
  ASSERT_TRUE(view->CreateDirectory("a\\b\\")); // the trailing separator is dropped
  PutFile(*view, "a/b/deep.dat", "deep");
  PutFile(*view, "\\a\\top.dat", "top");
  view->Close();
  view->Open();
  EXPECT_EQ(GetFile(*view, "A\\B\\DEEP.DAT"), "deep");
  EXPECT_EQ(GetFile(*view, "a/top.dat"), "top");
  EXPECT_EQ(view->ExpandFileName("x.dat"), "\\x.dat");
  EXPECT_EQ(view->ExpandFileName("a\\x.dat"), "a\\x.dat");
}

// The error codes of the name operations, as GetLastError reports them.
TEST_F(CompoundFileTest, NameOperationsRefuseWithTheirCodes) {
  using namespace platform;
  ASSERT_TRUE(view->CreateDirectory("dir"));
  PutFile(*view, "dir\\f", "f");
  PutFile(*view, "g", "g");

  EXPECT_FALSE(view->CreateDirectory("dir"));
  EXPECT_EQ(view->GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(view->GetLastError(), 0u); // reading clears it
  EXPECT_FALSE(view->CreateDirectory("none\\x"));
  EXPECT_EQ(view->GetLastError(), ERROR_PATH_NOT_FOUND);

  EXPECT_LT(view->CreateFile("dir"), 0); // a folder of that name
  EXPECT_EQ(view->GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_LT(view->CreateFile("none\\x"), 0);
  EXPECT_EQ(view->GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_LT(view->OpenFile("dir", 0x40), 0);
  EXPECT_EQ(view->GetLastError(), ERROR_FILE_NOT_FOUND);

  EXPECT_FALSE(view->DeleteFile("dir")); // a folder is no file
  EXPECT_EQ(view->GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFile(*view, "dir\\f"), "f");
  EXPECT_FALSE(view->DeleteFile("nothing"));
  EXPECT_EQ(view->GetLastError(), ERROR_FILE_NOT_FOUND);

  EXPECT_FALSE(view->RemoveDirectory("dir")); // not empty
  EXPECT_EQ(view->GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(view->RemoveDirectory("\\")); // the root
  EXPECT_EQ(view->GetLastError(), ERROR_FILE_NOT_FOUND);

  EXPECT_FALSE(view->RenameFile("dir\\f", "g")); // another folder
  EXPECT_EQ(view->GetLastError(), 1u);
  EXPECT_FALSE(view->RenameFile("\\a\\x", "\\b\\x"));
  EXPECT_EQ(view->GetLastError(), 1u);
  EXPECT_FALSE(view->RenameFile("g", "dir")); // onto an existing name
  EXPECT_EQ(view->GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(view->RenameFile("nothing", "x"));
  EXPECT_EQ(view->GetLastError(), ERROR_FILE_NOT_FOUND);
  const ThvFileHandle h = view->OpenFile("g", 0x40);
  EXPECT_FALSE(view->RenameFile("g", "h")); // held open
  EXPECT_EQ(view->GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(view->DeleteFile("g"));
  EXPECT_EQ(view->GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_LT(view->CreateFile("g"), 0);
  EXPECT_EQ(view->GetLastError(), ERROR_SHARING_VIOLATION);
  view->CloseFile(h);

  EXPECT_TRUE(view->RenameFile("g", "G")); // the same entry, new spelling
  EXPECT_TRUE(view->RenameFile("G", "h"));
  EXPECT_EQ(GetFile(*view, "h"), "g");
  EXPECT_TRUE(view->DeleteFile("dir\\f"));
  EXPECT_TRUE(view->RemoveDirectory("dir"));
  EXPECT_FALSE(view->FileExists("dir\\f"));

  char byte;
  EXPECT_EQ(view->Read(99, &byte, 0, 1), -1);
  EXPECT_EQ(view->GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(CompoundFileTest, ARenamedFolderKeepsItsOpenFiles) {
  ASSERT_TRUE(view->CreateDirectory("old"));
  PutFile(*view, "old\\f", "content");
  const ThvFileHandle h = view->OpenFile("old\\f", 0x42);
  ASSERT_TRUE(view->RenameFile("old", "new"));
  ASSERT_EQ(view->Write(h, "C", 0, 1), 1);
  view->CloseFile(h);
  view->Close();
  view->Open();
  EXPECT_EQ(GetFile(*view, "new\\f"), "Content");
}

TEST_F(CompoundFileTest, ClosingAFileUnderAnotherHandlesWriteLockKeepsItsChanges) {
  PutFile(*view, "locked", "L");
  PutFile(*view, "f", "old");
  const ThvFileHandle locked = view->OpenFile("locked", 0x42);
  ASSERT_EQ(view->LockRegion(locked, true, 0, 1), 1); // the write lock stays: no downgrade
  const ThvFileHandle h = view->OpenFile("f", 0x42);
  ASSERT_EQ(view->Write(h, "new", 0, 3), 3);
  view->CloseFile(h); // the object leaves the open files while the lock is held
  view->UnlockRegion(locked, true, 0, 1);
  view->CloseFile(locked);
  view->Close();
  view->Open();
  EXPECT_EQ(GetFile(*view, "f"), "new");
}

TEST_F(CompoundFileTest, ManyTilesOfOneFileStayCorrectBeyondTheBufferLimit) {
  // More tiles than a file keeps in memory, changed out of order under one lock.
  const ThvFileHandle h = view->CreateFile("big");
  const std::string block(8192, '.');
  for (int i = 0; i < 80; ++i) ASSERT_EQ(view->Write(h, block.data(), int64_t{i} * 8192, 8192), 8192);
  ASSERT_EQ(view->LockRegion(h, true, 0, 1), 1);
  for (int i = 79; i >= 0; i -= 3) {
    const std::string mark = "tile" + std::to_string(i);
    ASSERT_EQ(view->Write(h, mark.data(), int64_t{i} * 8192 + 100, static_cast<int32_t>(mark.size())),
              static_cast<int32_t>(mark.size()));
  }
  view->UnlockRegion(h, true, 0, 1);
  view->CloseFile(h);
  view->Close();
  view->Open();
  const std::string content = GetFile(*view, "big");
  ASSERT_EQ(content.size(), 80u * 8192);
  for (int i = 79; i >= 0; i -= 3) EXPECT_EQ(content.substr(size_t(i) * 8192 + 100, 4), "tile") << i;
  EXPECT_EQ(content[8192 * 2 + 100], '.'); // tile 2 was not marked
}

} // namespace
