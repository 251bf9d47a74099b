// Where long values go: the lowest run of free blocks that holds them whole,
// else the lowest free blocks, and the file's end only once no block is free;
// the free chain stays a valid chain (every block of the file is in one value
// or on the free chain, once), a failed write gives back every block it took,
// and a free chain that an older file ends past BlockCount + 1 is kept whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/LastError.h"
#include "tests/storage/BlobFileTestSupport.h"
#include "tests/support/FaultInjectingFileSystem.h"

namespace {

using nvxtest::Bytes;
using nvxtest::IntAt;
using nvxtest::PutInt;
using nvxtest::Text;
using File = TNvxBlockedBinaryFile;

constexpr int32_t kBlock = 512;
constexpr int32_t kOneBlock = kBlock - TNvxBlobFile::kFirstDataOffset; // a blob of one block
constexpr size_t kLong = 100 * 1024;  // above kLongValueBytes
constexpr size_t kShort = 20 * 1024;  // below it
static_assert(kLong >= File::kLongValueBytes && kShort < File::kLongValueBytes);

// A chain's blocks from First along the links to the end marker.
std::vector<int32_t> ChainOf(File& file, int32_t first) {
  std::vector<int32_t> chain;
  Bytes block(static_cast<size_t>(file.BlockSize()));
  for (int32_t at = first; at != File::kEndOfChain;) {
    if (at < 1 || at > file.BlockCount() || chain.size() > static_cast<size_t>(file.BlockCount())) {
      ADD_FAILURE() << "chain at " << first << " leaves the file at " << at;
      break;
    }
    chain.push_back(at);
    EXPECT_EQ(file.ReadBlock(at, block), 0);
    at = IntAt(block, File::kLinkOffset);
  }
  return chain;
}

// The free chain as the writer follows it: to the first link outside 1..BlockCount.
std::vector<int32_t> FreeChainOf(File& file) {
  std::vector<int32_t> chain;
  Bytes block(static_cast<size_t>(file.BlockSize()));
  for (int32_t at = file.FirstFree(); at >= 1 && at <= file.BlockCount();) {
    if (chain.size() > static_cast<size_t>(file.BlockCount())) {
      ADD_FAILURE() << "the free chain runs in a loop";
      break;
    }
    chain.push_back(at);
    EXPECT_EQ(file.ReadBlock(at, block), 0);
    at = IntAt(block, File::kLinkOffset);
  }
  return chain;
}

// Places where a chain does not go on with the next block.
int32_t JumpsOf(const std::vector<int32_t>& chain) {
  int32_t jumps = 0;
  for (size_t i = 1; i < chain.size(); ++i)
    jumps += chain[i] != chain[i - 1] + 1 ? 1 : 0;
  return jumps;
}

// Blocks First, First + 1, ... Last.
std::vector<int32_t> Span(int32_t first, int32_t last) {
  std::vector<int32_t> blocks;
  for (int32_t block = first; block <= last; ++block) blocks.push_back(block);
  return blocks;
}

// The blocks a blob of this many bytes takes.
int32_t BlobBlocks(size_t bytes) {
  return int32_t((bytes + TNvxBlobFile::kLengthOffset + kBlock - 5) / (kBlock - TNvxBlobFile::kDataOffset));
}

// Every block of the file lies in exactly one of the values or on the free
// chain, and each value reads back as it was written.
void ExpectEveryBlockOnce(File& file, const std::map<int32_t, std::string>& values) {
  std::vector<int32_t> owner(static_cast<size_t>(file.BlockCount()) + 1, 0);
  auto claim = [&](const std::vector<int32_t>& blocks, int32_t by) {
    for (const int32_t block : blocks) {
      ASSERT_TRUE(block >= 1 && block <= file.BlockCount()) << block;
      EXPECT_EQ(owner[static_cast<size_t>(block)], 0) << "block " << block << " of " << by << " belongs to "
                                                      << owner[static_cast<size_t>(block)];
      owner[static_cast<size_t>(block)] = by;
    }
  };
  claim(FreeChainOf(file), -1);
  for (const auto& [first, value] : values) {
    claim(ChainOf(file, first), first);
    std::string back;
    EXPECT_EQ(file.ReadString(first, back), 0) << first;
    EXPECT_TRUE(back == value) << "value at " << first << " reads back other bytes";
  }
  for (int32_t block = 1; block <= file.BlockCount(); ++block)
    EXPECT_NE(owner[static_cast<size_t>(block)], 0) << "block " << block << " is lost";
}

class BlobFileRuns : public nvxtest::BlockFileTest {
protected:
  // Blocks 1..Count hold one-block values; every Step-th from block 1 on is
  // freed, the last first, so that the free chain runs up through them. The
  // values kept are in Kept.
  template <typename Kind>
  void FreeEvery(Kind& file, int32_t count, int32_t step) {
    for (int32_t n = 1; n <= count; ++n) {
      const std::string value = "Wert " + std::to_string(n) + Text(size_t(file.BlockSize()) - 40);
      ASSERT_EQ(file.WriteString(0, value), n);
      kept[n] = value;
    }
    for (int32_t n = (count - 1) / step * step + 1; n >= 1; n -= step) {
      ASSERT_EQ(file.FreeChain(n), 0);
      kept.erase(n);
    }
  }

  std::map<int32_t, std::string> kept;
};

// ---------------------------------------------------------------------------
// Placement

// A long value takes the lowest run of free blocks that holds it whole
// (adjacent free blocks count as one run wherever they lie on the chain),
// else the lowest free blocks; the file grows only once no block is free. A
// short one takes the free chain's blocks from its head, in their order. The
// free chain keeps the other blocks in their order.
TEST_F(BlobFileRuns, AValueTakesFreeBlocksBeforeTheFileGrows) {
  const int32_t longBlocks = BlobBlocks(kLong);
  const auto joined = [](std::vector<std::vector<int32_t>> parts) {
    std::vector<int32_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  struct Case {
    const char* Name;
    int32_t Count;                                   // one-block values written
    std::vector<std::pair<int32_t, int32_t>> Freed;  // runs freed, in this order
    size_t Bytes;
    std::vector<int32_t> Chain;                      // the new value's blocks
  };
  const std::vector<int32_t> everyThird = [] {
    std::vector<int32_t> blocks;
    for (int32_t block = 1; block <= 700; block += 3) blocks.push_back(block);
    return blocks;
  }();
  const std::vector<int32_t> everySecond = [] {
    std::vector<int32_t> blocks;
    for (int32_t block = 1; block <= 120; block += 2) blocks.push_back(block);
    return blocks;
  }();
  std::vector<std::pair<int32_t, int32_t>> thirds, seconds;
  for (const int32_t block : everyThird) thirds.emplace_back(block, block);
  for (const int32_t block : everySecond) seconds.emplace_back(block, block);
  const Case cases[] = {
      {"long: the lowest run that holds it, not the chain's head", 700, {{300, 549}, {10, 10}, {20, 20}, {30, 30}},
       kLong, Span(300, 300 + longBlocks - 1)},
      {"long: runs apart on the chain but adjacent in the file", 700, {{210, 319}, {500, 509}, {100, 209}}, kLong,
       Span(100, 100 + longBlocks - 1)},
      {"long: no run holds it, the lowest free blocks", 700, thirds, kLong,
       std::vector<int32_t>(everyThird.begin(), everyThird.begin() + longBlocks)},
      {"long: fewer free blocks than it needs, then the file's end", 120, seconds, kLong,
       joined({everySecond, Span(121, 120 + longBlocks - 60)})},
      {"short: the chain's head in its order", 700, {{300, 549}, {10, 10}, {20, 20}, {30, 30}}, kShort,
       joined({{30, 20, 10}, Span(300, 300 + BlobBlocks(kShort) - 4)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    kept.clear();
    auto blob = NewBlob(kBlock, std::string("runs") + std::to_string(&c - cases) + ".blb");
    for (int32_t n = 1; n <= c.Count; ++n) {
      const std::string value = "Wert " + std::to_string(n);
      ASSERT_EQ(blob->WriteString(0, value), n);
      kept[n] = value;
    }
    for (const auto& [first, last] : c.Freed)
      for (int32_t n = last; n >= first; --n) {
        ASSERT_EQ(blob->FreeChain(n), 0);
        kept.erase(n);
      }
    const std::vector<int32_t> freeBefore = FreeChainOf(*blob);
    const int32_t countBefore = blob->BlockCount();

    const std::string value = Text(c.Bytes);
    const int32_t first = blob->WriteData(0, value);
    ASSERT_GT(first, 0);
    EXPECT_EQ(ChainOf(*blob, first), c.Chain);
    EXPECT_EQ(blob->BlockCount(), std::max(countBefore, c.Chain.back()));
    std::vector<int32_t> freeAfter;
    for (const int32_t block : freeBefore)
      if (std::find(c.Chain.begin(), c.Chain.end(), block) == c.Chain.end()) freeAfter.push_back(block);
    EXPECT_EQ(FreeChainOf(*blob), freeAfter);
    kept[first] = value;
    ExpectEveryBlockOnce(*blob, kept);
    ASSERT_EQ(blob->Close(), 0);
    blob = OpenFile<TNvxBlobFile>(std::string("runs") + std::to_string(&c - cases) + ".blb");
    ExpectEveryBlockOnce(*blob, kept);
    if (HasFailure()) return;
  }
}

// Long memo text lies in a run as a blob does.
TEST_F(BlobFileRuns, LongMemoTextTakesTheLowestRunThatHoldsIt) {
  auto memo = NewMemo();
  for (int32_t n = 1; n <= 900; ++n) ASSERT_EQ(memo->WriteText(0, "Zeile " + std::to_string(n)), n);
  for (int32_t n = 850; n >= 400; --n) ASSERT_EQ(memo->FreeChain(n), 0);
  for (const int32_t n : {5, 50, 100}) ASSERT_EQ(memo->FreeChain(n), 0);
  const int32_t countBefore = memo->BlockCount();
  const std::string text = Text(kLong);
  const int32_t first = memo->WriteText(0, text);
  ASSERT_EQ(first, 400);
  EXPECT_EQ(JumpsOf(ChainOf(*memo, first)), 0);
  EXPECT_EQ(memo->BlockCount(), countBefore);
  std::string back;
  ASSERT_EQ(memo->ReadString(first, back), 0);
  EXPECT_TRUE(back == text);
  EXPECT_EQ(memo->CheckChains(), 0);
}

// A long value replaced again and again takes back its own freed runs: the
// file stops growing at two values' blocks, and every chain is one run.
TEST_F(BlobFileRuns, AReplacedLongValueReusesItsFreedRuns) {
  auto blob = NewBlob(kBlock);
  ASSERT_EQ(blob->WriteData(0, "davor"), 1);
  int32_t first = blob->WriteData(0, Text(kLong));
  const int32_t valueBlocks = blob->BlockCount() - 1;
  for (int32_t round = 0; round < 4; ++round) {
    const std::string value = Text(kLong - size_t(round));
    first = blob->WriteData(first, value);
    ASSERT_GT(first, 0);
    EXPECT_EQ(JumpsOf(ChainOf(*blob, first)), 0) << round;
    EXPECT_LE(blob->BlockCount(), 1 + 2 * valueBlocks) << round;
  }
  ExpectEveryBlockOnce(*blob, {{1, "davor"}, {first, Text(kLong - 3)}});
}

// Values of 64 KB to 1 MB, every size a new one, rewritten 1,000 times over
// 10 records, in a memo file and in a blob file: each takes the blocks the
// old values freed before the file grows, so the file stays within twice its
// live values and one largest value, and every value reads back.
TEST_F(BlobFileRuns, LongValuesOfEverySizeRewrittenReuseTheFreedBlocks) {
  constexpr size_t kMin = 64 * 1024, kMax = 1024 * 1024;
  constexpr int32_t kRecords = 10, kChanges = 1000;
  manager->IncCacheLimit(64 * 1024); // the files stay in the cache
  const std::string text = Text(kMax);
  for (const bool memo : {true, false}) {
    SCOPED_TRACE(memo ? "memo file" : "blob file");
    std::unique_ptr<File> file;
    if (memo)
      file = NewMemo("wechsel.mmo");
    else
      file = NewBlob(kBlock, "wechsel.blb");
    std::mt19937 random(115);
    std::vector<int32_t> first(kRecords, 0);
    std::vector<size_t> size(kRecords, 0);
    for (int32_t change = 0; change < kChanges + kRecords; ++change) {
      const size_t record = size_t(change % kRecords);
      size[record] = kMin + random() % (kMax - kMin + 1);
      first[record] = file->WriteString(first[record], std::string_view(text).substr(0, size[record]));
      ASSERT_GT(first[record], 0) << "change " << change;
    }
    int64_t live = 0;
    std::map<int32_t, std::string> values;
    for (int32_t record = 0; record < kRecords; ++record) {
      live += int64_t(size[size_t(record)]);
      values[first[size_t(record)]] = text.substr(0, size[size_t(record)]);
    }
    EXPECT_LE(file->FileSize(), 2 * (live + int64_t(kMax))) << "live bytes " << live;
    ExpectEveryBlockOnce(*file, values);
  }
}

// Long and short values written, replaced and freed at random, over a file
// that is reopened now and then: no block is ever lost or used twice.
TEST_F(BlobFileRuns, EveryBlockStaysInOneValueOrOnTheFreeChain) {
  std::mt19937 random(20261216);
  const size_t sizes[] = {1, kOneBlock, 3000, kShort, kLong, 3 * kLong};
  auto blob = NewBlob(kBlock, "wild.blb");
  std::vector<std::pair<int32_t, std::string>> values;
  for (int32_t step = 0; step < 120; ++step) {
    const size_t pick = random() % (values.size() + 1); // values.size(): a new one
    const std::string value = Text(sizes[random() % std::size(sizes)] + random() % 700);
    if (pick < values.size() && random() % 4 == 0) {
      ASSERT_EQ(blob->FreeChain(values[pick].first), 0);
      values.erase(values.begin() + ptrdiff_t(pick));
    } else if (pick < values.size()) {
      const int32_t first = blob->WriteData(values[pick].first, value);
      ASSERT_GT(first, 0);
      values[pick] = {first, value};
    } else {
      const int32_t first = blob->WriteData(0, value);
      ASSERT_GT(first, 0);
      values.emplace_back(first, value);
    }
    if (step % 30 == 29) {
      ASSERT_EQ(blob->Close(), 0);
      blob = OpenFile<TNvxBlobFile>("wild.blb");
    }
    if (step % 10 == 9) {
      ExpectEveryBlockOnce(*blob, {values.begin(), values.end()});
      if (HasFailure()) return;
    }
  }
}

// ---------------------------------------------------------------------------
// Failures

// A read failing at any point of a long write (the walk along the free
// chain, a free block, the blocks that link past the value) leaves the free chain
// and the block count as they were, and the same write succeeds afterwards.
TEST_F(BlobFileRuns, AFailedLongWriteGivesBackEveryBlockItTook) {
  fstest::FaultInjectingFileSystem faulty(fileSystem);
  int32_t failures = 0;
  for (int32_t after = 0;; ++after) {
    SCOPED_TRACE("reads before the failure: " + std::to_string(after));
    kept.clear();
    std::filesystem::remove(PathOf("f.blb"));
    std::vector<int32_t> freeBefore;
    int32_t replaced = 0;
    {
      auto blob = std::make_unique<TNvxBlobFile>(Client("f.blb", &faulty));
      blob->SetBlockSize(kBlock);
      blob->SetEncryption(&plain);
      ASSERT_EQ(blob->CreateFile(), 0);
      ASSERT_EQ(blob->Open(false, false), 0);
      FreeEvery(*blob, 400, 7);
      replaced = kept.begin()->first;
      freeBefore = FreeChainOf(*blob);
      ASSERT_EQ(blob->Close(), 0);
    }
    // Cold: every page the write needs is read from the file.
    auto blob = OpenFile<TNvxBlobFile>("f.blb", nullptr, nullptr, &faulty);
    const int32_t firstFree = blob->FirstFree(), blockCount = blob->BlockCount();
    const int64_t readsBefore = faulty.Calls(fstest::FsCall::Read);
    faulty.Inject({.Call = fstest::FsCall::Read, .After = after, .Times = -1, .Error = platform::ERROR_IO_DEVICE});
    const std::string value = Text(2 * kLong);
    const int32_t first = blob->WriteData(replaced, value);
    const bool faultHit = faulty.Calls(fstest::FsCall::Read) - readsBefore > after;
    faulty.ClearFaults();
    if (first > 0) {
      ASSERT_FALSE(faultHit) << "a failed read was reported as success";
      kept.erase(replaced);
      kept[first] = value;
      ExpectEveryBlockOnce(*blob, kept);
      break;
    }
    ++failures;
    EXPECT_FALSE(blob->Damaged());
    EXPECT_EQ(blob->FirstFree(), firstFree);
    EXPECT_EQ(blob->BlockCount(), blockCount);
    EXPECT_EQ(FreeChainOf(*blob), freeBefore);
    ExpectEveryBlockOnce(*blob, kept);
    const int32_t again = blob->WriteData(replaced, value);
    ASSERT_GT(again, 0);
    kept.erase(replaced);
    kept[again] = value;
    ExpectEveryBlockOnce(*blob, kept);
    if (HasFailure() || after > 200) return;
  }
  EXPECT_GT(failures, 2);
}

// A long value that took every free block and then cannot grow (the file at
// its largest block number) gives the free blocks their links back, and the
// file takes values as before.
TEST_F(BlobFileRuns, AFailureAfterALongValueTookEveryFreeBlockKeepsTheChainWhole) {
  std::vector<int32_t> freeBefore;
  {
    auto blob = NewBlob(kBlock, "voll.blb");
    FreeEvery(*blob, 120, 3);
    freeBefore = FreeChainOf(*blob);
    ASSERT_EQ(blob->Close(), 0);
  }
  // Room for a few more blocks only; the free chain's last block names none.
  Bytes raw = ReadRaw("voll.blb");
  const int32_t blockCount = File::kBlockNumberMask - 1 - 20;
  PutInt(raw, File::kHeaderBlockCount, blockCount);
  PutInt(raw, size_t(freeBefore.back()) * kBlock + File::kLinkOffset, 0);
  WriteRaw("voll.blb", raw);

  auto blob = OpenFile<TNvxBlobFile>("voll.blb");
  ASSERT_FALSE(blob->Damaged());
  EXPECT_EQ(blob->WriteData(0, Text(kLong)), File::kFileTooLarge);
  EXPECT_FALSE(blob->Damaged());
  EXPECT_EQ(blob->FirstFree(), freeBefore.front());
  EXPECT_EQ(blob->BlockCount(), blockCount);
  EXPECT_EQ(FreeChainOf(*blob), freeBefore);
  for (size_t n = 0; n < 3; ++n) {
    const int32_t first = blob->WriteData(0, "klein");
    EXPECT_EQ(first, freeBefore[n]);
    std::string back;
    EXPECT_EQ(blob->ReadString(first, back), 0);
    EXPECT_EQ(back, "klein");
  }
  EXPECT_EQ(blob->DiscardChanges(), 0); // no blocks written out at the far end
}

// A block that cannot be written: the encryption every block passes on its
// way to the cache fails at the FailAt-th block written (-1: never).
class FailingBlockWrites final : public TNvxEncryption {
public:
  void Encrypt(void*, size_t) override {
    if (written_++ == failAt_)
      throw std::runtime_error("block not written");
  }
  void Decrypt(void*, size_t) override {}
  void FailAt(int32_t n) {
    failAt_ = n;
    written_ = 0;
  }
  bool Failed() const { return failAt_ >= 0 && written_ > failAt_; }

private:
  int32_t failAt_ = -1;
  int32_t written_ = 0;
};

// A value rewritten on a file whose free chain runs through every third of
// 120 blocks, the failure armed before it at the n-th point (n = 0, 1, ...
// until the write succeeds): each failed write leaves the old value reading
// back, the memo file's check passing, and every block once in a value or
// on the free chain, after a flush and a reopen too; the same write then
// succeeds.
class BlobFileRewriteFaults : public BlobFileRuns {
protected:
  struct Case {
    const char* Name;
    bool Memo;
    size_t Bytes;   // the new value
    bool Replaces;  // a value is replaced (else a new one written)
  };
  static constexpr Case kCases[] = {
      {"short blob over the free chain", false, 3000, true},
      {"long blob, a run then the file's end", false, kLong, true},
      {"new long blob", false, kLong, false},
      {"memo text", true, 3000, true},
      {"long memo text", true, kLong, true},
  };

  std::unique_ptr<File> Make(const Case& c, int32_t blockSize, TNvxEncryption* encryption, ThvFileSystem* fs) {
    std::unique_ptr<File> file;
    if (c.Memo)
      file = std::make_unique<TNvxMemoFile>(Client("f", fs));
    else
      file = std::make_unique<TNvxBlobFile>(Client("f", fs));
    file->SetBlockSize(blockSize);
    file->SetEncryption(encryption);
    EXPECT_EQ(file->CreateFile(), 0);
    EXPECT_EQ(file->Open(false, false), 0);
    return file;
  }

  // Arm(c, n, file) sets the n-th failure and returns what checks that it
  // was hit.
  void RewriteFailingAtEveryPoint(int32_t blockSize, TNvxEncryption* encryption, ThvFileSystem* fs,
                                  const std::function<std::function<bool()>(File&, int32_t)>& Arm) {
    for (const Case& c : kCases) {
      int32_t failures = 0;
      for (int32_t n = 0;; ++n) {
        SCOPED_TRACE(std::string(c.Name) + ", failure at " + std::to_string(n));
        kept.clear();
        std::filesystem::remove(PathOf("f"));
        std::unique_ptr<File> file = Make(c, blockSize, encryption, fs);
        FreeEvery(*file, 120, 3);
        const int32_t replaced = c.Replaces ? kept.begin()->first : 0;
        const std::string value = Text(c.Bytes);
        const std::function<bool()> hit = Arm(*file, n);
        const int32_t first = file->WriteString(replaced, value);
        const bool failed = hit();
        Arm(*file, -1);
        if (first >= 0) {
          ASSERT_FALSE(failed) << "a failed write was reported as success";
          kept.erase(replaced);
          kept[first] = value;
          ExpectEveryBlockOnce(*file, kept);
          EXPECT_GT(failures, 0);
          break;
        }
        ++failures;
        EXPECT_FALSE(file->Damaged());
        EXPECT_EQ(file->CheckChains(), 0);
        ExpectEveryBlockOnce(*file, kept);
        ASSERT_EQ(file->Flush(), 0);
        ASSERT_EQ(file->Close(), 0);
        ASSERT_EQ(file->Open(false, false), 0);
        ExpectEveryBlockOnce(*file, kept);
        const int32_t again = file->WriteString(replaced, value);
        ASSERT_GE(again, 0);
        kept.erase(replaced);
        kept[again] = value;
        ExpectEveryBlockOnce(*file, kept);
        if (HasFailure() || n > 1000) return;
      }
    }
  }
};

TEST_F(BlobFileRewriteFaults, ABlockWriteFailingAnywhereTakesTheNewChainBack) {
  FailingBlockWrites failing;
  RewriteFailingAtEveryPoint(kBlock, &failing, nullptr, [&](File&, int32_t n) -> std::function<bool()> {
    failing.FailAt(n);
    return [&] { return failing.Failed(); };
  });
}

// Each block in a page of its own, every page dropped by another client's
// refresh before the write: the header's page too is read again, and a read
// failing from any point on fails the write.
TEST_F(BlobFileRewriteFaults, APageReadFailingAnywhereTakesTheNewChainBack) {
  fstest::FaultInjectingFileSystem faulty(fileSystem);
  std::unique_ptr<TNvxClientStorage> other;
  RewriteFailingAtEveryPoint(8192, &plain, &faulty, [&](File&, int32_t n) -> std::function<bool()> {
    if (n < 0) {
      faulty.ClearFaults();
      other.reset();
      return {};
    }
    other = Client("f", &faulty);
    other->Open(false, false);
    other->Refresh();
    const int64_t readsBefore = faulty.Calls(fstest::FsCall::Read);
    faulty.Inject({.Call = fstest::FsCall::Read, .After = n, .Times = -1, .Error = platform::ERROR_IO_DEVICE});
    return [&faulty, readsBefore, n] { return faulty.Calls(fstest::FsCall::Read) - readsBefore > n; };
  });
}

// Two handles on one file, each with its own page cache (two processes).
// The free chain that one handle knew is forgotten when it reads
// the header again: the other handle may have taken that block into a value
// and freed others meanwhile. Long values written afterwards (placed over the
// free chain walked again) keep every block in one value or on the free
// chain, as both handles see it.
TEST_F(BlobFileRuns, AFreeChainChangedByAnotherHandleStaysWhole) {
  struct Case {
    const char* Name;
    bool TakesAllFree;           // the other handle fills every free block first
    std::vector<size_t> Frees;   // then frees its values of these indexes
  };
  const Case cases[] = {
      {"the other takes the free chain's last block and frees others", true, {2, 12, 30}},
      {"the other only frees blocks", false, {0, 5, 9}},
      {"the other empties the free chain", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    kept.clear();
    std::filesystem::remove(PathOf("zwei.blb"));
    auto mine = NewBlob(kBlock, "zwei.blb");
    FreeEvery(*mine, 120, 3);
    // A long value over the scattered free chain: the handle learns the
    // chain's last block.
    const int32_t longFirst = mine->WriteData(0, Text(kLong));
    ASSERT_GT(longFirst, 0);
    kept[longFirst] = Text(kLong);
    ASSERT_EQ(mine->Flush(), 0);

    TNvxPageManager otherCache;
    otherCache.IncCacheLimit(4096);
    auto other = std::make_unique<TNvxBlobFile>(std::make_unique<TNvxClientStorage>(&otherCache, 2, &fileSystem));
    other->Storage().FileName = u"zwei.blb";
    other->SetEncryption(&plain);
    ASSERT_EQ(other->Open(false, false), 0);
    std::vector<int32_t> theirs;
    for (size_t n = 0; n < (c.TakesAllFree ? 60u : 15u); ++n) {
      const std::string value = "fremd " + std::to_string(n) + Text(n % 3 == 0 ? 700 : 20);
      const int32_t first = other->WriteData(0, value);
      ASSERT_GT(first, 0);
      kept[first] = value;
      theirs.push_back(first);
    }
    for (const size_t n : c.Frees) {
      ASSERT_EQ(other->FreeChain(theirs[n]), 0);
      kept.erase(theirs[n]);
    }
    ASSERT_EQ(other->Flush(), 0);

    ASSERT_EQ(mine->Refresh(), 0);
    ExpectEveryBlockOnce(*mine, kept);
    for (int32_t round = 0; round < 3; ++round) {
      const std::string value = Text(kLong + size_t(round));
      const int32_t first = mine->WriteData(0, value);
      ASSERT_GT(first, 0);
      kept[first] = value;
      ExpectEveryBlockOnce(*mine, kept);
    }
    ASSERT_EQ(mine->Flush(), 0);
    ASSERT_EQ(other->Refresh(), 0);
    ExpectEveryBlockOnce(*other, kept);
    ASSERT_EQ(other->Close(), 0);
    if (HasFailure()) return;
  }
}

// ---------------------------------------------------------------------------
// Older files

// A free chain whose last block links past BlockCount + 1 (or names no block)
// keeps that end when a long value takes blocks before it, and no block it
// holds is handed out twice.
TEST_F(BlobFileRuns, AnOlderFilesFreeChainEndingFurtherOnStaysWhole) {
  constexpr int32_t kCount = 630; // 210 free blocks, a few more than the value takes
  const int32_t ends[] = {kCount + 1, kCount + 3, kCount + 150, kCount + 100000, 0, -1};
  for (const int32_t end : ends) {
    SCOPED_TRACE("free chain ends at " + std::to_string(end));
    kept.clear();
    const std::string name = "alt" + std::to_string(&end - ends) + ".blb";
    std::vector<int32_t> freeBefore;
    {
      auto blob = NewBlob(kBlock, name);
      FreeEvery(*blob, kCount, 3);
      freeBefore = FreeChainOf(*blob);
      ASSERT_EQ(blob->Close(), 0);
    }
    Bytes raw = ReadRaw(name);
    PutInt(raw, size_t(freeBefore.back()) * kBlock + File::kLinkOffset, end);
    WriteRaw(name, raw);

    auto blob = OpenFile<TNvxBlobFile>(name);
    ASSERT_FALSE(blob->Damaged());
    ASSERT_EQ(FreeChainOf(*blob), freeBefore);
    const std::string value = Text(kLong);
    const int32_t first = blob->WriteData(0, value);
    ASSERT_EQ(first, freeBefore.front());
    kept[first] = value;
    const size_t taken = size_t(BlobBlocks(kLong));
    ASSERT_LT(taken, freeBefore.size());
    EXPECT_EQ(FreeChainOf(*blob), std::vector<int32_t>(freeBefore.begin() + ptrdiff_t(taken), freeBefore.end()));
    ExpectEveryBlockOnce(*blob, kept);
    // The remaining free blocks are taken by short values, then the file grows.
    for (size_t n = taken; n < freeBefore.size() + 3; ++n) {
      const int32_t small = blob->WriteData(0, "klein " + std::to_string(n));
      ASSERT_GT(small, 0);
      if (n < freeBefore.size()) {
        EXPECT_EQ(small, freeBefore[n]);
      }
      kept[small] = "klein " + std::to_string(n);
    }
    ASSERT_EQ(blob->Close(), 0);
    blob = OpenFile<TNvxBlobFile>(name);
    ExpectEveryBlockOnce(*blob, kept);
    if (HasFailure()) return;
  }
}

} // namespace
