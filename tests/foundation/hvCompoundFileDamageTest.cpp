// Damaged containers: bad bytes written into a closed container must give a
// clear error, never a crash, a hang or bytes of another file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/hvCompoundFile.h"
#include "platform/LastError.h"
#include "tests/foundation/hvCompoundFileExercise.h"
#include "tests/foundation/hvCompoundFileTestSupport.h"

using namespace nvxtest;

namespace {

// A container with a file "f" of three tiles (2, 3, 4) and a file "g" of one
// (tile 5), closed.
class DamagedContainer : public ::testing::Test {
protected:
  // The layout follows from writing order: "f" fills exactly three tiles with 3 * T bytes, and the
  // 100 bytes of "g" still take a whole one. The raw bytes are read after Close, so each test
  // starts from the closed container.
  void SetUp() override {
    path = dir.File("damaged.nvxd");
    auto view = MakeView(path);
    view->CreateContainer();
    view->Open();
    PutFile(*view, "f", std::string(3 * T, 'f'));
    PutFile(*view, "g", std::string(100, 'g'));
    view->Close();
    bytes = ReadAllBytes(path);
    // The tests patch fixed tile numbers, so the layout is checked first: tile 2 links to 3, and
    // -1 ends the chain at 4. A fatal failure here keeps the test body from running.
    ASSERT_EQ(ChainEntryAt(bytes, 2), 3);
    ASSERT_EQ(ChainEntryAt(bytes, 4), -1);
  }

  // Edits to the bytes touch memory only; the container on disk changes when this rewrites it.
  void Save() { WriteAllBytes(path, bytes); }

  // The message of what reading "f" whole raises ("" when nothing).
  std::string ReadError(const std::string& name = "f") {
    // Both opening and reading are inside the try, because some damage is noticed by Open and some
    // only when a chain is followed. Exceptions of other types escape and fail the test.
    auto view = MakeView(path);
    try {
      view->Open();
      GetFile(*view, name);
    } catch (const platform::Exception& e) {
      return e.what();
    }
    // With no error raised, the empty text makes the callers' searches return npos, so damage that
    // goes unnoticed fails the test.
    return "";
  }

  TempDir dir;
  std::string path;
  std::vector<uint8_t> bytes;
};

TEST_F(DamagedContainer, AnotherMagicIsNoContainer) {
  PutInt(bytes, kCompoundMagicOffset, 0x12345678);
  Save();
  EXPECT_EQ(ReadError(), "File " + path + " is not a valid Halvern Compound file.");
  EXPECT_FALSE(ThvCompoundFileIntf::IsContainerFile(path));
}

TEST_F(DamagedContainer, ANewerVersionIsRefused) {
  PutInt(bytes, kCompoundVersionOffset, 2);
  Save();
  EXPECT_EQ(ReadError(), "Do not support Halvern Compound file version 2 (" + path + ").");
}

TEST_F(DamagedContainer, AFileShorterThanTheHeaderIsNoContainer) {
  // The 20 bytes left are genuine, so it is the length alone that leads to the same message as a
  // wrong magic.
  bytes.resize(20);
  Save();
  EXPECT_EQ(ReadError(), "File " + path + " is not a valid Halvern Compound file.");
}

TEST(CompoundFileFiles, IsContainerFileLooksAtTheMagic) {
  TempDir dir;
  WriteAllBytes(dir.File("table.dat"), std::vector<uint8_t>(100, 1));
  WriteAllBytes(dir.File("short"), {0x81, 0x75});
  ThvCompoundFileImpl::CreateContainerFile(dir.File("c.nvxd"));
  EXPECT_FALSE(ThvCompoundFileIntf::IsContainerFile(dir.File("table.dat")));
  EXPECT_FALSE(ThvCompoundFileIntf::IsContainerFile(dir.File("short")));
  EXPECT_TRUE(ThvCompoundFileIntf::IsContainerFile(dir.File("c.nvxd")));
  EXPECT_TRUE(ThvCompoundFileIntf::IsContainerFile(dir.File("missing.nvxd"))); // opening will tell why
}

TEST_F(DamagedContainer, ATruncatedContainerIsReportedWhenOpened) {
  // Six tiles of 8192 bytes make 49152; the cut leaves 40860, while the header still counts 6
  // tiles.
  bytes.resize(bytes.size() - T - 100); // tile 5 and part of tile 4 are gone
  Save();
  EXPECT_NE(ReadError().find("is damaged: it has 6 tiles but the file ends"), std::string::npos);
}

TEST_F(DamagedContainer, ATileCountBeyondTheFormatIsRefused) {
  // One above the limit of 262144 tiles, the smallest count that must be refused.
  PutInt(bytes, kCompoundTileCountOffset, kCompoundMaxTiles + 1);
  Save();
  EXPECT_NE(ReadError().find("is damaged: its tile count is 262145"), std::string::npos);
}

// Chains that damage turned into something else, read through file "f".
struct ChainDamage {
  // Serves both as the test's name and as the text shown on failure.
  const char* what;
  // The tile whose chain entry is overwritten, not the tile it will point to.
  int32_t tile;
  // The new link: a tile number, or -1 to end the chain.
  int32_t value;
  // The part of the error expected right after "is damaged: ".
  const char* message;
};

// Every case gets a fresh container from the base's SetUp, so one case's damage never reaches the
// next.
class DamagedChain : public DamagedContainer, public ::testing::WithParamInterface<ChainDamage> {};

TEST_P(DamagedChain, ReadingTheFileGivesAClearError) {
  const ChainDamage& d = GetParam();
  // Chain entries are 4 bytes each, indexed by tile. The sound chain is 2, 3, 4, end. Setting
  // entry 3 to 2 makes the walk 2, 3, 2, a loop; setting entry 2 to -1 leaves one tile, so the
  // data stops at byte 8192 of 24576.
  PutInt(bytes, kCompoundChainStart + 4 * static_cast<size_t>(d.tile), d.value);
  Save();
  const std::string error = ReadError();
  EXPECT_NE(error.find(std::string("Compound file ") + path + " is damaged: " + d.message), std::string::npos)
      << d.what << ": " << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedChain,
    ::testing::Values(ChainDamage{"loop to itself", 3, 3, "the chain starting at tile 2 comes back to tile 3"},
                      ChainDamage{"loop to the start", 3, 2, "the chain starting at tile 2 comes back to tile 2"},
                      ChainDamage{"ends early", 2, -1, "the chain starting at tile 2 ends before byte 8192"},
                      ChainDamage{"into the header", 2, 0, "tile 2 links to tile 0"},
                      ChainDamage{"into the root", 3, 1, "tile 3 links to tile 1"},
                      ChainDamage{"beyond the end", 3, 600, "tile 3 links to tile 600"}),
    [](const auto& info) {
      // Test names may not contain spaces, so "loop to itself" becomes "loop_to_itself". The names
      // must also stay distinct within the suite.
      std::string name = info.param.what;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

TEST_F(DamagedContainer, AnEntryPointingOutsideIsRefused) {
  // Root entries stand in creation order: 0 is "f", 1 is "g".
  PutInt(bytes, RootEntryOffset(0) + kCompoundEntryFirstTileOffset, 77777);
  Save();
  EXPECT_NE(ReadError().find("the entry \"f\" starts at tile 77777"), std::string::npos);
}

TEST_F(DamagedContainer, AHugeSizeIsRefused) {
  int64_t size = int64_t{1} << 40;
  // The size field is 8 bytes wide, so it is copied whole rather than through PutInt.
  std::memcpy(&bytes[RootEntryOffset(1) + kCompoundEntrySizeOffset], &size, 8);
  Save();
  EXPECT_NE(ReadError("g").find("the entry \"g\" has the size 1099511627776"), std::string::npos);
}

TEST_F(DamagedContainer, ALoopInTheFreeChainIsFoundWhenAllocating) {
  auto view = MakeView(path);
  view->Open();
  ASSERT_TRUE(view->DeleteFile("f")); // tiles 2, 3, 4 become free: 2 -> 3 -> 4 -> end
  view->Close();
  bytes = ReadAllBytes(path);
  PutInt(bytes, kCompoundChainStart + 4 * 4, 2); // 4 -> 2: the free chain loops
  Save();
  // Reopening the same view makes it work on the damaged bytes just saved.
  view->Open();
  const ThvFileHandle h = view->CreateFile("h");
  // Allocation takes 2, 3 and 4, then follows the bad link back to 2, which "h" already holds. A
  // file of three tiles or fewer would not need that link.
  std::string big(5 * T, 'h'); // the fourth tile comes round to tile 2 again
  try {
    view->Write(h, big.data(), 0, static_cast<int32_t>(big.size()));
    FAIL() << "no error";
  } catch (const EhvCompoundFileDamaged& e) {
    EXPECT_NE(std::string(e.what()).find("the free chain reaches tile 2"), std::string::npos) << e.what();
  }
}

TEST_F(DamagedContainer, AnUnreadableHeaderOnReloadMakesTheContainerRefuseWork) {
  auto view = MakeView(path);
  view->Open();
  ASSERT_EQ(GetFile(*view, "g"), std::string(100, 'g'));
  // Another process wrote (the counter moved), but the header is now damaged.
  bytes = ReadAllBytes(path);
  // The view is still open, and the changed counter is what makes it reload the header on its next
  // use. Without it the bad tile count could go unnoticed.
  PutInt(bytes, kCompoundChangeCounterOffset, 99);
  PutInt(bytes, kCompoundTileCountOffset, 1);
  Save();
  EXPECT_THROW(GetFile(*view, "g"), EhvCompoundFileDamaged);
  EXPECT_THROW(GetFile(*view, "g"), EhvCompoundFileDamaged); // still, not a crash
  // Closing must work even after a failed reload, so that the caller can let go of the container.
  EXPECT_NO_THROW(view->Close());
}

TEST(CompoundFileFull, GrowingBeyond2GBIsAClearError) {
  TempDir dir;
  const std::string path = dir.File("full.nvxd");
  ThvCompoundFileImpl::CreateContainerFile(path);
  std::vector<uint8_t> bytes = ReadAllBytes(path);
  PutInt(bytes, kCompoundTileCountOffset, kCompoundMaxTiles - 2);
  WriteAllBytes(path, bytes);
  ASSERT_EQ(truncate(path.c_str(), int64_t{kCompoundMaxTiles - 2} * T), 0); // sparse
  auto view = MakeView(path);
  view->Open();
  const ThvFileHandle h = view->CreateFile("f");
  ASSERT_GE(h, 0);
  // Write reports a full container by returning -1 and setting the last error, whereas SetFileSize
  // below raises an exception.
  EXPECT_EQ(view->Write(h, "x", 0, 1), -1);
  EXPECT_EQ(view->GetLastError(), platform::ERROR_DISK_FULL);
  EXPECT_THROW(view->SetFileSize(h, int64_t{3} << 30), EhvCompoundFileFull);
  // Neither failed call may leave a partly grown file behind.
  EXPECT_EQ(view->GetFileSize(h), 0);
}

// ---------------------------------------------------------------------------
// Random byte changes: whatever they hit, the container answers with its
// errors. Seeded, so that a failure repeats.

TEST(CompoundFileMutation, RandomByteChangesNeverCrashOrHang) {
  TempDir dir;
  const std::string clean = dir.File("clean.nvxd");
  {
    auto view = MakeView(clean);
    view->CreateContainer();
    view->Open();
    ASSERT_TRUE(view->CreateDirectory("sub"));
    PutFile(*view, "a.dat", std::string(2 * T + 300, 'a'));
    PutFile(*view, "sub\\b.dat", std::string(T, 'b'));
    PutFile(*view, "c.dat", "c");
    for (int i = 0; i < 70; ++i) PutFile(*view, "sub\\n" + std::to_string(i), std::to_string(i));
    // Deleted last, so its tile stays in the free chain and the changes can hit that too; freed
    // earlier, it could be reused by a later file.
    ASSERT_TRUE(view->DeleteFile("c.dat"));
    view->Close();
  }
  const std::vector<uint8_t> original = ReadAllBytes(clean);
  const std::string path = dir.File("mutated.nvxd");
  ThvCompoundFileSettings settings = QuietSettings();
  settings.SyncOnDowngrade = false;
  // One sequence runs through all iterations, so a failing one can only be repeated by running
  // those before it as well.
  std::mt19937 random(20240611);
  // Aim at the bytes that steer: the header, the chain table, the folders.
  const size_t hot = static_cast<size_t>(2 * T + 1000);
  for (int iteration = 0; iteration < 300; ++iteration) {
    std::vector<uint8_t> bytes = original;
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int c = 0; c < changes; ++c) {
      // Three changes in four fall in the steering area, the rest anywhere in the file.
      const bool steer = random() % 4 != 0;
      const size_t at = random() % (steer ? std::min(hot, bytes.size()) : bytes.size());
      switch (random() % 3) {
      case 0: bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
      case 1: bytes[at] = static_cast<uint8_t>(random()); break;
      // Writes a small number from -2 to 61 at a 4-byte boundary, so that it can pass for a link:
      // -1 ends a chain, and the others mostly name existing tiles. Position 4099 is rounded down
      // to 4096.
      default: if (at + 4 <= bytes.size()) PutInt(bytes, at & ~size_t{3}, static_cast<int32_t>(random() % 64) - 2);
      }
    }
    // About one container in ten is also cut short, possibly to nothing. This has to follow the
    // byte changes, since picking a position in an empty vector would divide by zero.
    if (random() % 10 == 0) bytes.resize(random() % bytes.size());
    WriteAllBytes(path, bytes);
    SCOPED_TRACE(iteration);
    ExerciseContainer(path, settings);
  }
}

} // namespace
