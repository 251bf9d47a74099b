// Damaged memo and blob files: crafted headers, chains that loop or run out
// of the file, lengths no file could hold, free chains that lead back, and
// random damage give engine errors in bounded time, never a crash, a hang or
// a read outside a block (the test build runs under the sanitizers). Failed
// writes are reported and leave the old value where the record finds it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BlobFileTestSupport.h"
#include "tests/foundation/FaultInjectingFileSystem.h"

using nvxtest::Bytes;
using nvxtest::IntAt;
using nvxtest::PutInt;

namespace {

constexpr int16_t kReadError = TNvxBlockedBinaryFile::kReadError;
constexpr int16_t kWriteError = TNvxBlockedBinaryFile::kWriteError;
constexpr int16_t kMemoDamaged = TNvxBlockedBinaryFile::kMemoDamaged;
constexpr int16_t kBlobDamaged = TNvxBlockedBinaryFile::kBlobDamaged;
constexpr int16_t kFileTooLarge = TNvxBlockedBinaryFile::kFileTooLarge;

class NvxBlobFileDamage : public nvxtest::BlockFileTest {
protected:
  // Changes the bytes of a closed file.
  void Patch(const std::string& name, const std::function<void(Bytes&)>& change) {
    Bytes raw = ReadRaw(name);
    change(raw);
    WriteRaw(name, raw);
  }
};

// A file system whose reads fail once a number of them have succeeded.
class FailingReads : public fstest::FaultInjectingFileSystem {
public:
  using FaultInjectingFileSystem::FaultInjectingFileSystem;
  int32_t ReadsLeft = -1; // -1: never fail

  int32_t Read(ThvFileHandle handle, void* buffer, int64_t position, int32_t count) override {
    if (ReadsLeft == 0) {
      SetLastError(23); // ERROR_CRC
      return -1;
    }
    if (ReadsLeft > 0) --ReadsLeft;
    return FaultInjectingFileSystem::Read(handle, buffer, position, count);
  }
};

} // namespace

// ---------------------------------------------------------------------------
// Headers

TEST_F(NvxBlobFileDamage, HeadersThatCannotBeRightOpenTheFileAsDamaged) {
  // Whether blocks can still be read: an unusable block size leaves only the
  // header; a negative block count leaves no block in range.
  enum Blocks { kReadable, kUnusable, kNoneInRange };
  const struct {
    const char* what;
    size_t offset;
    int32_t value;
    Blocks blocks;
  } cases[] = {
      {"block size 70000", 8, 70000, kUnusable},     {"block size 65768", 8, 65768, kUnusable},
      {"block size 1000", 8, 1000, kUnusable},       {"block size 8", 8, 8, kUnusable},
      {"negative block size", 8, -512, kUnusable},   {"first free 0", 0, 0, kReadable},
      {"negative first free", 0, -5, kReadable},     {"first free past the file", 0, 17, kReadable},
      {"negative block count", 4, -1, kNoneInRange}, {"block count of 29 bits", 4, 0x0FFFFFFF, kReadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto blob = NewBlob(512);
      ASSERT_EQ(blob->WriteData(0, "value"), 1);
    }
    Patch("t.blb", [&](Bytes& raw) { PutInt(raw, c.offset, c.value); });
    auto blob = OpenFile<TNvxBlobFile>("t.blb");
    EXPECT_TRUE(blob->Damaged());
    EXPECT_EQ(blob->WriteData(0, "x"), kBlobDamaged);
    EXPECT_EQ(blob->WriteData(1, "x"), kBlobDamaged);
    EXPECT_EQ(blob->FreeChain(1), kBlobDamaged);
    std::string back;
    if (c.blocks == kReadable) {
      EXPECT_EQ(blob->ReadString(1, back), 0);
      EXPECT_EQ(back, "value");
    } else if (c.blocks == kNoneInRange) {
      EXPECT_EQ(blob->ReadString(1, back), kBlobDamaged);
    } else {
      EXPECT_EQ(blob->ReadString(1, back), kReadError);
      std::vector<TNvxBlockScanEntry> entries;
      int32_t firstFree;
      EXPECT_EQ(blob->ScanBlocks(entries, firstFree), kReadError);
      EXPECT_EQ(blob->Clear(), kWriteError);
    }
  }
}

TEST_F(NvxBlobFileDamage, ClearMakesADamagedFileSoundAgain) {
  {
    auto blob = NewBlob(512);
    ASSERT_EQ(blob->WriteData(0, "value"), 1);
  }
  Patch("t.blb", [](Bytes& raw) { PutInt(raw, 0, 0); });
  auto blob = OpenFile<TNvxBlobFile>("t.blb");
  ASSERT_TRUE(blob->Damaged());
  ASSERT_EQ(blob->Clear(), 0);
  EXPECT_FALSE(blob->Damaged());
  EXPECT_EQ(blob->WriteData(0, "new"), 1);
}

TEST_F(NvxBlobFileDamage, FilesTooShortForAHeaderDoNotOpen) {
  for (const size_t size : {size_t{0}, size_t{5}}) {
    WriteRaw("short.blb", Bytes(size, 0));
    int16_t result = 0;
    auto blob = OpenFile<TNvxBlobFile>("short.blb", nullptr, &result);
    if (size == 0) {
      EXPECT_EQ(result, kReadError);
      EXPECT_FALSE(blob->IsOpen());
    } else {
      // Bytes past the end read as zeros: a first free block of 0.
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(blob->Damaged());
    }
  }
  int16_t result = 0;
  auto missing = OpenFile<TNvxMemoFile>("missing.mmo", nullptr, &result);
  EXPECT_EQ(result, kReadError);
}

// ---------------------------------------------------------------------------
// Chains

// Crafted memo chains: every walk ends at the first repeated or impossible
// block, however the chain is laid.
TEST_F(NvxBlobFileDamage, LoopedOrBrokenMemoChainsAreReportedAtOnce) {
  const struct {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> links; // block, new link
  } cases[] = {
      {"last block back to the first", {{3, 1}}},
      {"block links to itself", {{2, 2}}},
      {"link past the block count", {{1, 40}}},
      {"link to the header", {{2, 0}}},
      {"link of the end marker", {{3, -1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto memo = NewMemo();
      ASSERT_EQ(memo->WriteText(0, nvxtest::Text(700)), 1); // blocks 1-3
      ASSERT_EQ(memo->WriteText(0, "other"), 4);
    }
    Patch("t.mmo", [&](Bytes& raw) {
      Bytes::iterator third = raw.begin() + 3 * 256 + 4;
      std::fill(third, third + 252, 'x'); // no end in block 3
      for (const auto& [block, link] : c.links) PutInt(raw, static_cast<size_t>(block) * 256, link);
    });
    auto memo = OpenFile<TNvxMemoFile>("t.mmo");
    ASSERT_FALSE(memo->Damaged());
    std::string back;
    EXPECT_EQ(memo->ReadText(1, back, false, -1), kMemoDamaged);
    EXPECT_EQ(back, "");
    EXPECT_TRUE(memo->Damaged());
    EXPECT_EQ(memo->GetTextLength(1), kMemoDamaged);
    EXPECT_EQ(memo->WriteText(4, "y"), kBlobDamaged); // a damaged file writes nothing
    auto direct = OpenFile<TNvxMemoFile>("t.mmo");
    std::string room(1000, '#');
    EXPECT_EQ(direct->ReadTextInto(1, room), kMemoDamaged);
    EXPECT_TRUE(direct->Damaged());
    // Another table on the file, not yet marked: freeing finds the damage too.
    auto other = OpenFile<TNvxMemoFile>("t.mmo");
    EXPECT_EQ(other->FreeChain(1), kMemoDamaged);
    EXPECT_TRUE(other->Damaged());
    // A limit that ends the text early does not walk into the damage.
    auto third = OpenFile<TNvxMemoFile>("t.mmo");
    EXPECT_EQ(third->ReadText(1, back, false, 10), 0);
    EXPECT_EQ(back, nvxtest::Text(10));
    // The other text is whole.
    EXPECT_EQ(third->ReadText(4, back, false, -1), 0);
    EXPECT_EQ(back, "other");
  }
}

TEST_F(NvxBlobFileDamage, LoopedBlobChainsAndImpossibleLengthsAreReported) {
  const struct {
    const char* what;
    std::function<void(Bytes&)> damage;
    int16_t read;
    int16_t free;
  } cases[] = {
      {"chain back to its first block", [](Bytes& raw) { PutInt(raw, 2 * 512, 1); }, kBlobDamaged, kMemoDamaged},
      {"link past the block count", [](Bytes& raw) { PutInt(raw, 1 * 512, 99); }, kBlobDamaged, kMemoDamaged},
      {"link to the header", [](Bytes& raw) { PutInt(raw, 1 * 512, 0); }, kBlobDamaged, kMemoDamaged},
      {"length larger than the file", [](Bytes& raw) { PutInt(raw, 512 + 4, 0x7FFFFFFF); }, kBlobDamaged, kBlobDamaged},
      {"length one past what the blocks hold", [](Bytes& raw) { PutInt(raw, 512 + 4, 504 + 508 * 3 + 1); },
       kBlobDamaged, kBlobDamaged},
      {"negative length", [](Bytes& raw) { PutInt(raw, 512 + 4, -1); }, kBlobDamaged, kBlobDamaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto blob = NewBlob(512);
      ASSERT_EQ(blob->WriteData(0, std::string(1500, 'b')), 1); // blocks 1-3
      ASSERT_EQ(blob->WriteData(0, "other"), 4);
    }
    Patch("t.blb", c.damage);
    auto blob = OpenFile<TNvxBlobFile>("t.blb");
    std::string back;
    EXPECT_EQ(blob->ReadString(1, back), c.read);
    EXPECT_EQ(back, "");
    EXPECT_TRUE(blob->Damaged());
    EXPECT_EQ(blob->WriteData(0, "y"), kBlobDamaged);
    auto direct = OpenFile<TNvxBlobFile>("t.blb");
    std::vector<uint8_t> room(1500);
    EXPECT_EQ(direct->ReadDataInto(1, 2, room), c.read);
    EXPECT_TRUE(direct->Damaged());
    auto other = OpenFile<TNvxBlobFile>("t.blb");
    EXPECT_EQ(other->FreeChain(1), c.free);
    EXPECT_TRUE(other->Damaged());
    EXPECT_EQ(other->ReadString(4, back), 0);
    EXPECT_EQ(back, "other");
  }
}

TEST_F(NvxBlobFileDamage, FirstBlocksOutsideTheFileAreRefusedWithoutMarkingIt) {
  auto memo = NewMemo();
  auto blob = NewBlob();
  ASSERT_EQ(memo->WriteText(0, "m"), 1);
  ASSERT_EQ(blob->WriteData(0, "b"), 1);
  std::string back;
  for (const int32_t first : {2, 1000, -1, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(memo->ReadText(first, back, false, -1), kMemoDamaged) << first;
    EXPECT_EQ(memo->GetTextLength(first), kMemoDamaged);
    EXPECT_EQ(blob->ReadString(first, back), kBlobDamaged);
    EXPECT_EQ(blob->GetSize(first), kBlobDamaged);
    EXPECT_EQ(blob->GetTag(first), kBlobDamaged);
    std::string room(8, '#');
    EXPECT_EQ(memo->ReadTextInto(first, room), kMemoDamaged);
    EXPECT_EQ(blob->ReadDataInto(first, 0, {reinterpret_cast<uint8_t*>(room.data()), room.size()}), kBlobDamaged);
  }
  EXPECT_EQ(memo->FreeChain(7), kMemoDamaged);
  EXPECT_EQ(blob->WriteData(7, "x"), kBlobDamaged);
  EXPECT_FALSE(memo->Damaged());
  EXPECT_FALSE(blob->Damaged());
}

// ---------------------------------------------------------------------------
// The free chain

TEST_F(NvxBlobFileDamage, AFreeChainThatLoopsNeverHandsOutABlockTwice) {
  {
    auto blob = NewBlob(512);
    for (const char* value : {"1", "2", "3", "4"}) ASSERT_GT(blob->WriteData(0, value), 0);
    for (const int32_t first : {1, 2, 3}) ASSERT_EQ(blob->FreeChain(first), 0);
    ASSERT_EQ(blob->FirstFree(), 3); // 3 -> 2 -> 1 -> 5
  }
  Patch("t.blb", [](Bytes& raw) { PutInt(raw, 1 * 512, 3); }); // 1 -> 3: a loop
  auto blob = OpenFile<TNvxBlobFile>("t.blb");
  EXPECT_EQ(blob->CheckChains(), 0); // the blob file's check finds nothing by design
  const std::string three(504 + 508 + 1, 't');
  EXPECT_EQ(blob->WriteData(0, three), 3); // blocks 3, 2, 1; the chain leads on to 3
  EXPECT_EQ(blob->FirstFree(), 3);
  // Block 3 now starts that value and links on within it, like a free block.
  EXPECT_EQ(blob->WriteData(0, std::string(600, 'd')), kBlobDamaged);
  EXPECT_TRUE(blob->Damaged());
  std::string back;
  ASSERT_EQ(blob->ReadString(3, back), 0);
  EXPECT_EQ(back, three);
}

TEST_F(NvxBlobFileDamage, MemoCheckFindsAFreeChainLoop) {
  {
    auto memo = NewMemo();
    for (const char* value : {"1", "2", "3"}) ASSERT_GT(memo->WriteText(0, value), 0);
    for (const int32_t first : {1, 2}) ASSERT_EQ(memo->FreeChain(first), 0);
    EXPECT_EQ(memo->CheckChains(), 0);
  }
  Patch("t.mmo", [](Bytes& raw) { PutInt(raw, 1 * 256, 2); });
  auto memo = OpenFile<TNvxMemoFile>("t.mmo");
  EXPECT_EQ(memo->CheckChains(), kMemoDamaged);
  EXPECT_FALSE(memo->Damaged()); // the check changes nothing
}

// A free block whose link names no block of the file (as a crash leaves one
// when a new chain was written through the free blocks) ends the free chain:
// the block is taken, the next one is appended, nothing is marked damaged,
// and the chain written links to the appended block.
TEST_F(NvxBlobFileDamage, FreeBlocksWithImpossibleLinksEndTheFreeChain) {
  for (const int32_t link : {0, -1, -7, INT32_MIN, 0x40000000}) {
    SCOPED_TRACE(link);
    {
      auto blob = NewBlob(512);
      ASSERT_EQ(blob->WriteData(0, "1"), 1);
      ASSERT_EQ(blob->WriteData(0, "2"), 2);
      ASSERT_EQ(blob->FreeChain(1), 0);
    }
    Patch("t.blb", [&](Bytes& raw) { PutInt(raw, 1 * 512, link); });
    auto blob = OpenFile<TNvxBlobFile>("t.blb");
    EXPECT_EQ(blob->WriteData(0, std::string(600, 'l')), 1);
    EXPECT_FALSE(blob->Damaged());
    EXPECT_EQ(blob->BlockCount(), 3);
    EXPECT_EQ(blob->FirstFree(), blob->BlockCount() + 1);
    std::string back;
    ASSERT_EQ(blob->ReadString(1, back), 0);
    EXPECT_EQ(back, std::string(600, 'l'));
    ASSERT_EQ(blob->ReadString(2, back), 0);
    EXPECT_EQ(back, "2") << "the value in use is untouched";
  }
}

// A free chain that leads into the value being replaced would overwrite it:
// the write stops before it does.
TEST_F(NvxBlobFileDamage, TheFreeChainNeverLeadsIntoTheValueBeingReplaced) {
  const std::string kept(600, 'k'); // blocks 1 -> 2
  {
    auto blob = NewBlob(512);
    ASSERT_EQ(blob->WriteData(0, kept), 1);
    ASSERT_EQ(blob->WriteData(0, "3"), 3);
    ASSERT_EQ(blob->FreeChain(3), 0);
  }
  Patch("t.blb", [](Bytes& raw) { PutInt(raw, 3 * 512, 1); }); // free 3 -> 1 (in use)
  auto blob = OpenFile<TNvxBlobFile>("t.blb");
  EXPECT_EQ(blob->WriteData(1, std::string(1500, 'n')), kBlobDamaged);
  EXPECT_TRUE(blob->Damaged());
  std::string back;
  ASSERT_EQ(blob->ReadString(1, back), 0);
  EXPECT_EQ(back, kept);
}

// ---------------------------------------------------------------------------
// Size limit

// Block numbers have 28 bits; the file refuses the block whose successor
// would not fit. The file is sparse: 2^28 blocks of 16 bytes.
TEST_F(NvxBlobFileDamage, TheLastBlockNumberIs0x0FFFFFFE) {
  { auto blob = NewBlob(16); }
  Patch("t.blb", [](Bytes& raw) {
    PutInt(raw, 0, 0x0FFFFFFE);
    PutInt(raw, 4, 0x0FFFFFFD);
  });
  std::filesystem::resize_file(PathOf("t.blb"), uintmax_t{0x10000000} * 16);
  auto blob = OpenFile<TNvxBlobFile>("t.blb");
  ASSERT_FALSE(blob->Damaged());
  EXPECT_EQ(blob->WriteData(0, "last"), 0x0FFFFFFE);
  EXPECT_EQ(blob->WriteData(0, "one more"), kFileTooLarge);
  EXPECT_EQ(blob->BlockCount(), 0x0FFFFFFE);
  // A value that needs two blocks where one is left takes nothing.
  ASSERT_EQ(blob->FreeChain(0x0FFFFFFE), 0);
  EXPECT_EQ(blob->WriteData(0, std::string(20, 'z')), kFileTooLarge);
  EXPECT_EQ(blob->FirstFree(), 0x0FFFFFFE);
  EXPECT_EQ(blob->WriteData(0, "fits"), 0x0FFFFFFE);
  std::string back;
  ASSERT_EQ(blob->ReadString(0x0FFFFFFE, back), 0);
  EXPECT_EQ(back, "fits");
  ASSERT_EQ(blob->Close(), 0);
}

// ---------------------------------------------------------------------------
// Failed input and output

TEST_F(NvxBlobFileDamage, FailedBlockWritesAndFlushesAreReported) {
  fstest::FaultInjectingFileSystem faulty(fileSystem);
  {
    auto blob = NewBlob(8192); // block 1 in a cache buffer of its own
    ASSERT_EQ(blob->WriteData(0, "v"), 1);
  }
  auto blob = OpenFile<TNvxBlobFile>("t.blb", nullptr, nullptr, &faulty);
  ASSERT_EQ(blob->Refresh(), 0);
  std::vector<uint8_t> block(8192, 0);
  faulty.ReadFault = fstest::FaultInjectingFileSystem::TransferFault{-1, 23};
  EXPECT_EQ(blob->WriteBlock(1, block), kWriteError); // the block's page cannot be read
  std::string back;
  EXPECT_EQ(blob->ReadString(1, back), kReadError);
  EXPECT_EQ(blob->WriteData(1, "w"), kReadError);
  faulty.ReadFault.reset();

  ASSERT_EQ(blob->WriteData(0, "w"), 2);
  faulty.WriteFault = fstest::FaultInjectingFileSystem::TransferFault{-1, 112};
  EXPECT_EQ(blob->Flush(), kWriteError);
  faulty.WriteFault.reset();
  EXPECT_EQ(blob->Flush(), 0);
}

// A write that fails half-way leaves the record's old value whole and takes
// back the blocks it had taken; the same write then succeeds with them.
TEST_F(NvxBlobFileDamage, AFailedWriteLeavesTheOldValueAndTakesBackItsBlocks) {
  FailingReads faulty(fileSystem);
  const std::string oldValue(8192 - 8 + 100, 'o'); // blocks 1, 2
  const std::string newValue(3 * 8188 - 100, 'n');  // three blocks
  {
    auto blob = NewBlob(8192); // one block per cache buffer
    ASSERT_EQ(blob->WriteData(0, oldValue), 1);
    ASSERT_EQ(blob->WriteData(0, std::string(3 * 8188 - 4, 'f')), 3); // blocks 3-5
    ASSERT_EQ(blob->FreeChain(3), 0);
  }
  auto blob = OpenFile<TNvxBlobFile>("t.blb", nullptr, nullptr, &faulty);
  ASSERT_EQ(blob->FirstFree(), 3);
  ASSERT_EQ(blob->Refresh(), 0);
  faulty.ReadsLeft = 3; // old blocks 1 and 2, free block 3; free block 4 fails
  EXPECT_EQ(blob->WriteData(1, newValue), kReadError);
  faulty.ReadsLeft = -1;
  EXPECT_FALSE(blob->Damaged());
  EXPECT_EQ(blob->FirstFree(), 3);
  EXPECT_EQ(blob->BlockCount(), 5);
  std::string back;
  ASSERT_EQ(blob->ReadString(1, back), 0);
  EXPECT_EQ(back, oldValue);

  EXPECT_EQ(blob->WriteData(1, newValue), 3);
  EXPECT_EQ(blob->BlockCount(), 5);
  EXPECT_EQ(blob->FirstFree(), 1);
  ASSERT_EQ(blob->ReadString(3, back), 0);
  EXPECT_EQ(back, newValue);
}

TEST_F(NvxBlobFileDamage, AFailedMemoWriteLeavesTheOldText) {
  FailingReads faulty(fileSystem);
  {
    auto memo = NewMemo();
    ASSERT_EQ(memo->WriteText(0, "old text"), 1);
    // 40 blocks that a freed text leaves, so that they lie in two cache buffers.
    ASSERT_EQ(memo->WriteText(0, nvxtest::Text(40 * 252 - 1)), 2);
    ASSERT_EQ(memo->FreeChain(2), 0);
  }
  auto memo = OpenFile<TNvxMemoFile>("t.mmo", nullptr, nullptr, &faulty);
  ASSERT_EQ(memo->Refresh(), 0);
  // Free blocks 2-31 share the cached buffer of the header; block 32 lies in
  // the next buffer, which cannot be read.
  faulty.ReadsLeft = 0;
  EXPECT_EQ(memo->WriteText(1, nvxtest::Text(35 * 252)), kReadError);
  faulty.ReadsLeft = -1;
  EXPECT_EQ(memo->FirstFree(), 2);
  std::string back;
  ASSERT_EQ(memo->ReadText(1, back, false, -1), 0);
  EXPECT_EQ(back, "old text");
  EXPECT_EQ(memo->WriteText(1, nvxtest::Text(35 * 252)), 2);
  EXPECT_EQ(memo->CheckChains(), 0);
}

// ---------------------------------------------------------------------------
// Random damage

// Seeded random damage of closed files of both kinds, plain and encrypted:
// every operation ends with success or one of the files' engine errors. The
// loop runs a fixed number of rounds, so it finds the same things every time.
TEST_F(NvxBlobFileDamage, RandomByteFlipsGiveEngineErrors) {
  const std::set<int32_t> engineErrors = {kReadError,   kWriteError,  TNvxBlockedBinaryFile::kOutOfMemory,
                                          kMemoDamaged, kBlobDamaged, kFileTooLarge};
  TNvxRijndaelEncryption rijndael(u"pw");
  TNvxFastEncryption fast(NvxPasswordKey32(u"pw"));
  struct Sample {
    bool memo;
    int32_t blockSize;
    TNvxEncryption* encryption;
  } samples[] = {{true, 256, &plain}, {true, 256, &rijndael}, {false, 64, &plain}, {false, 512, &fast}};
  constexpr int kRounds = 250; // per sample
  std::mt19937 random(20250117);
  int succeeded = 0, refused = 0;
  auto check = [&](int32_t result, const char* what, int round) {
    if (result >= 0) {
      ++succeeded;
    } else {
      ++refused;
      EXPECT_TRUE(engineErrors.count(result)) << what << " gave " << result << " in round " << round;
    }
  };

  for (const Sample& sample : samples) {
    const std::string name = sample.memo ? "f.mmo" : "f.blb";
    std::vector<int32_t> firsts;
    {
      std::unique_ptr<TNvxBlockedBinaryFile> file;
      if (sample.memo)
        file = NewMemo(name, 5, sample.encryption);
      else
        file = NewBlob(sample.blockSize, name, sample.encryption);
      for (const size_t length : {1, 7, 200, 251, 252, 600, 1500, 40, 3000})
        firsts.push_back(file->WriteString(0, nvxtest::Text(length) + "\r\n" + nvxtest::Text(length / 3)));
      ASSERT_EQ(file->FreeChain(firsts[2]), 0);
      ASSERT_EQ(file->FreeChain(firsts[5]), 0);
      firsts.push_back(file->WriteString(0, nvxtest::Text(90)));
    }
    const Bytes sound = ReadRaw(name);
    const int32_t b = sample.blockSize;
    const auto blocks = static_cast<int32_t>(sound.size() / static_cast<size_t>(b));
    for (int round = 0; round < kRounds; ++round) {
      Bytes raw = sound;
      const int mutations = 1 + static_cast<int>(random() % 4);
      for (int m = 0; m < mutations; ++m) {
        // Most damage falls on links, lengths and the header, where the structure is.
        const size_t block = random() % static_cast<size_t>(std::min(blocks, 64));
        const size_t at = random() % 2 ? block * b + random() % 12 : random() % raw.size();
        switch (random() % 4) {
          case 0:
            raw[at] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
          case 1:
            raw[at] = static_cast<uint8_t>(random());
            break;
          case 2: // a block number that exists, or one just past the end
            if (at + 4 <= raw.size()) PutInt(raw, at, static_cast<int32_t>(random() % (blocks + 2)));
            break;
          default:
            if (at + 4 <= raw.size()) PutInt(raw, at, random() % 2 ? INT32_MAX : -1);
            break;
        }
      }
      WriteRaw(name, raw);

      int16_t opened = 0;
      std::unique_ptr<TNvxBlockedBinaryFile> file;
      if (sample.memo)
        file = OpenFile<TNvxMemoFile>(name, sample.encryption, &opened);
      else
        file = OpenFile<TNvxBlobFile>(name, sample.encryption, &opened);
      check(opened, "Open", round);
      if (opened < 0) continue;
      std::string back;
      for (const int32_t first : firsts) {
        check(file->ReadString(first, back), "ReadString", round);
        if (auto* memo = dynamic_cast<TNvxMemoFile*>(file.get())) {
          check(memo->GetTextLength(first), "GetTextLength", round);
          check(memo->ReadText(first, back, true, 300), "ReadText", round);
          std::string room(300, '#');
          check(static_cast<int32_t>(memo->ReadTextInto(first, room)), "ReadTextInto", round);
        } else {
          auto* blob = static_cast<TNvxBlobFile*>(file.get());
          check(blob->GetSize(first), "GetSize", round);
          check(blob->GetTag(first), "GetTag", round);
          std::vector<uint8_t> room(300);
          check(static_cast<int32_t>(blob->ReadDataInto(first, 2, room)), "ReadDataInto", round);
        }
      }
      std::vector<TNvxBlockScanEntry> entries;
      int32_t firstFree;
      check(file->ScanBlocks(entries, firstFree), "ScanBlocks", round);
      check(file->CheckChains(), "CheckChains", round);
      check(file->WriteString(firsts[0], nvxtest::Text(700)), "WriteString", round);
      check(file->FreeChain(firsts[3]), "FreeChain", round);
      check(file->WriteString(0, nvxtest::Text(2000)), "WriteString", round);
      check(file->WriteString(static_cast<int32_t>(random() % (blocks + 2)), "x"), "WriteString", round);
      check(file->Close(), "Close", round);
    }
  }
  // Both outcomes occur: the loop exercises the chains, not only the header.
  EXPECT_GT(succeeded, 0);
  EXPECT_GT(refused, 0);
}
