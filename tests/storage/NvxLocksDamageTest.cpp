// Damaged lock files and journals: truncated files, other magics, absurd
// counts and random bit flips give engine errors (or are mended), never a
// crash, a hang or a read outside a buffer. Seeded, so every run is the same.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "foundation/NvxCrypt.h"
#include "foundation/hvFileSystem.h"
#include "storage/NvxLocks.h"
#include "tests/storage/LockTestSupport.h"
#include "tests/support/TempDir.h"

namespace locktest {
namespace {

constexpr int kIterations = 250;

// One random damage of a file's bytes.
Bytes Mutate(Bytes bytes, std::mt19937& random) {
  auto pick = [&](size_t bound) { return bound == 0 ? size_t{0} : static_cast<size_t>(random() % bound); };
  static const int32_t kExtremes[] = {0, 1, -1, 2, 4, 5, 26, 56, 32767, -32768, 65535, std::numeric_limits<int32_t>::max(),
                                      std::numeric_limits<int32_t>::min()};
  switch (random() % 5) {
  case 0: // cut short
    bytes.resize(pick(bytes.size()));
    break;
  case 1: // flip a few bits
    for (size_t n = 1 + pick(8); n > 0 && !bytes.empty(); --n) bytes[pick(bytes.size())] ^= static_cast<uint8_t>(1u << pick(8));
    break;
  case 2: { // an absurd 16- or 32-bit value at an even place
    if (bytes.size() < 4) break;
    const size_t at = pick(bytes.size() - 3) & ~size_t{1};
    const int32_t value = kExtremes[pick(std::size(kExtremes))];
    const Bytes encoded = random() % 2 ? Int32Bytes(value) : Int16Bytes(static_cast<int16_t>(value));
    std::copy(encoded.begin(), encoded.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    break;
  }
  case 3: // random bytes over a stretch
    for (size_t at = pick(bytes.size()), n = pick(60); n > 0 && at < bytes.size(); --n, ++at)
      bytes[at] = static_cast<uint8_t>(random());
    break;
  default: // garbage appended
    for (size_t n = 1 + pick(100); n > 0; --n) bytes.push_back(static_cast<uint8_t>(random()));
  }
  return bytes;
}

class LocksDamageTest : public ::testing::Test {
protected:
  void SetUp() override { fs.SetRoot(dir.Path().string()); }

  std::unique_ptr<TNvxLockFile> Session(uint32_t id, const std::string& name) {
    auto session = std::make_unique<TNvxLockFile>(fs, clock.Timing(2, 2));
    session->SetIdentity(id);
    session->SetSessionName(name);
    session->Attach("kunden", false);
    return session;
  }

  // Everything a table does with its lock file; engine errors are expected.
  void Exercise(TNvxLockFile& session, std::mt19937& random) {
    int32_t moved = 0, deleted = 0;
    const auto steps = {
        std::function<void()>([&] { session.ScanSessions(); }),
        std::function<void()>([&] {
          const auto kind = static_cast<uint8_t>(1 + random() % 2);
          session.RequestTableLock(0, kind, random() % 2);
        }),
        std::function<void()>([&] { session.LockRecord(3); }),
        std::function<void()>([&] { session.MoveRecordLocks(3, 5); }),
        std::function<void()>([&] { session.GetLockInfo(*info); }),
        std::function<void()>([&] { session.HasChanged(); }),
        std::function<void()>([&] { session.ReleaseTableLockLocked(session.GetHeldKind(), 0); }),
        std::function<void()>([&] { session.TryExclusive() ? session.UnlockHeader() : void(); }),
        std::function<void()>([&] { session.AppendChange(4, 2); }),
        std::function<void()>([&] { while (session.ReadChange(moved, deleted)) {} }),
        std::function<void()>([&] { session.Close(); }),
    };
    for (const auto& step : steps) {
      try {
        step();
      } catch (const ENvxEngine&) {
      }
      ASSERT_EQ(session.GetHeaderLockDepth(), 0);
    }
  }

  void RemoveFiles() {
    std::filesystem::remove(dir.File("kunden.net"));
    std::filesystem::remove(dir.File("kunden.mov"));
  }

  nvxtest::TempDir dir;
  ThvOSFileSystem fs;
  FakeClock clock;
  std::unique_ptr<TNvxLockInfoRec> info = std::make_unique<TNvxLockInfoRec>();
};

TEST_F(LocksDamageTest, DamagedLockFilesGiveEngineErrorsNeverACrash) {
  // A file with three slots in use, locks and a record lock: the original.
  Bytes original;
  {
    auto a = Session(1, "Anna");
    auto b = Session(2, "Bert");
    auto c = Session(3, std::string(45, 'c'));
    ASSERT_TRUE(a->RequestTableLock(0, 1, true));
    ASSERT_TRUE(b->RequestTableLock(0, 1, true));
    ASSERT_TRUE(c->LockRecord(3));
    original = ReadAllBytes(dir.File("kunden.net")); // its slots' owners are gone below: dead sessions
  }
  RemoveFiles();

  std::mt19937 random(20240611);
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    SCOPED_TRACE("iteration " + std::to_string(iteration));
    WriteAllBytes(dir.File("kunden.net"), Mutate(original, random));
    TNvxLockFile fresh(fs, clock.Timing(2, 2));
    fresh.SetIdentity(7);
    try {
      fresh.Attach("kunden", false);
    } catch (const ENvxEngine&) {
      ASSERT_FALSE(fresh.IsAttached());
      RemoveFiles();
      continue;
    }
    // A second session beside it, then both do their work.
    std::unique_ptr<TNvxLockFile> second;
    try {
      second = Session(8, "Zweite");
    } catch (const ENvxEngine&) {
    }
    Exercise(fresh, random);
    if (second) Exercise(*second, random);
    RemoveFiles();
  }
}

TEST_F(LocksDamageTest, ALockFileDamagedBeneathLiveSessionsGivesEngineErrorsNeverACrash) {
  std::mt19937 random(77);
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    SCOPED_TRACE("iteration " + std::to_string(iteration));
    auto a = Session(1, "Anna");
    auto b = Session(2, "Bert");
    ASSERT_TRUE(a->RequestTableLock(0, 1, true));
    ASSERT_TRUE(b->LockRecord(3));
    a->AppendChange(9, 4);
    // Damage in place: the sessions keep their handles and locks.
    const Bytes damaged = Mutate(ReadAllBytes(dir.File("kunden.net")), random);
    std::filesystem::resize_file(dir.File("kunden.net"), 0);
    PatchBytes(dir.File("kunden.net"), 0, damaged);
    PatchBytes(dir.File("kunden.mov"), 0, Mutate(ReadAllBytes(dir.File("kunden.mov")), random));
    Exercise(*b, random);
    Exercise(*a, random);
    a.reset();
    b.reset();
    RemoveFiles();
  }
}

// A damaged journal is checked at opening: it ends before the first change
// whose checksum, lengths or count of values are wrong, so that the changes it
// hands out are always whole changes the writer wrote, the earliest ones, in
// reverse order, never a changed value. A damage the opening does not see
// (the header) reads as an error. The reading ends in bounded time.
TEST_F(LocksDamageTest, DamagedJournalsNeverHandOutAChangedEntry) {
  TNvxRijndaelEncryption cipher(u"geheim");
  constexpr int32_t kRecordSize = 10;
  struct Change {
    uint8_t Kind;
    int32_t Number;
    TNvxBlobDataList Values;
  };
  const Bytes record(kRecordSize, 'r');
  const std::vector<Change> changes = {
      {kNvxRedoAppend, 11, {}},
      {kNvxRedoModify, 4, {{2, "alter Text", u""}, {3, "", u"breit"}, {5, "", u""}}},
      {kNvxRedoDelete, 7, {{2, std::string(300, 'm'), u""}}},
      {kNvxRedoAppend, 12, {}},
  };
  Bytes original[2];
  for (int encrypted = 0; encrypted < 2; ++encrypted) {
    TNvxRedoLog log(fs, kRecordSize, false, "kunden", encrypted ? &cipher : nullptr);
    ASSERT_EQ(log.CreateFile(), 0);
    for (const Change& c : changes) {
      const int16_t logged = c.Kind == kNvxRedoAppend   ? log.LogAppend(c.Number)
                             : c.Kind == kNvxRedoModify ? log.LogModify(c.Number, record.data(), c.Values)
                                                        : log.LogDelete(c.Number, record.data(), c.Values);
      ASSERT_EQ(logged, 0);
    }
    ASSERT_EQ(log.Flush(), 0);
    original[encrypted] = ReadAllBytes(dir.File("kunden.tra"));
    ASSERT_EQ(log.Discard(), 0);
  }

  std::mt19937 random(4711);
  int opened = 0, cutShort = 0;
  for (int iteration = 0; iteration < kIterations; ++iteration) {
    SCOPED_TRACE("iteration " + std::to_string(iteration));
    const bool encrypted = iteration % 2 == 1;
    const Bytes damaged = Mutate(original[encrypted], random);
    WriteAllBytes(dir.File("kunden.tra"), damaged);
    TNvxRedoLog log(fs, kRecordSize, false, "kunden", encrypted ? &cipher : nullptr);
    if (log.OpenFile() != 0) continue;
    ++opened;
    int16_t result;
    size_t next = changes.size(); // reading backwards: the change expected next is one before it
    bool first = true;
    while ((result = log.ReadPrevious()) == kNvxRedoEntryRead) {
      if (first) {
        // The journal ends with some whole change: find which.
        while (next > 0 && changes[next - 1].Number != log.GetNumber()) --next;
        first = false;
      }
      ASSERT_GT(next, 0u) << "more changes than were written";
      const Change& expected = changes[--next];
      ASSERT_EQ(log.GetKind(), expected.Kind);
      ASSERT_EQ(log.GetNumber(), expected.Number);
      if (expected.Kind != kNvxRedoAppend) {
        ASSERT_EQ(Bytes(log.GetRecordBuffer(), log.GetRecordBuffer() + kRecordSize), record);
      }
      for (const TNvxBlobData& value : expected.Values) {
        ASSERT_GT(log.GetBlobDataList().size(), size_t(value.ColumnNo - 1));
        const TNvxBlobData& got = log.GetBlobDataList()[size_t(value.ColumnNo - 1)];
        EXPECT_EQ(got.Text, value.Text);
        EXPECT_EQ(got.WideText, value.WideText);
      }
    }
    EXPECT_TRUE(result == kNvxRedoAtStart || result == -2) << result;
    if (result == kNvxRedoAtStart && !first) {
      EXPECT_EQ(next, 0u) << "the earliest changes are all there";
    }
    if (first || next > 0 || ReadAllBytes(dir.File("kunden.tra")).size() < original[encrypted].size()) ++cutShort;
    EXPECT_EQ(log.Discard(), 0);
  }
  EXPECT_GT(opened, kIterations / 2) << "the mutations must reach the reader";
  EXPECT_GT(cutShort, kIterations / 4);
}

} // namespace
} // namespace locktest
