// The transaction journal: entries as laid out, read back in reverse order with
// their memo and blob values, held exclusively by its writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/NvxCrypt.h"
#include "foundation/hvCompoundFile.h"
#include "foundation/hvFileSystem.h"
#include "platform/LastError.h"
#include "storage/NvxLocks.h"
#include "tests/foundation/FaultInjectingFileSystem.h"
#include "tests/storage/LockTestSupport.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TempDir.h"

namespace locktest {
namespace {

constexpr int32_t kRecordSize = 12;

// A record image of kRecordSize bytes that starts with the text.
Bytes Record(const std::string& text) {
  Bytes record(kRecordSize, '-');
  std::copy(text.begin(), text.end(), record.begin());
  return record;
}

TNvxBlobDataList Values(std::initializer_list<TNvxBlobData> values) { return TNvxBlobDataList(values); }

struct ReadEntry {
  int16_t Result;
  uint8_t Kind;
  int32_t Number;
  Bytes Image;
  TNvxBlobDataList Values;
};

ReadEntry Previous(TNvxRedoLog& log) {
  ReadEntry entry{log.ReadPrevious(), log.GetKind(), log.GetNumber(), {}, log.GetBlobDataList()};
  entry.Image.assign(log.GetRecordBuffer(), log.GetRecordBuffer() + log.GetRecordSize());
  return entry;
}

class RedoLogTest : public ::testing::Test {
protected:
  void SetUp() override { fs.SetRoot(dir.Path().string()); }

  std::unique_ptr<TNvxRedoLog> Journal(TNvxEncryption* encryption = nullptr) {
    return std::make_unique<TNvxRedoLog>(fs, kRecordSize, false, "kunden.dat", encryption);
  }
  Bytes JournalBytes() const { return ReadAllBytes(dir.File("kunden.tra")); }

  // A new container in the test's folder, open.
  std::unique_ptr<ThvCompoundFileIntf> Container() {
    auto view = std::make_unique<ThvCompoundFileIntf>();
    view->SetFileName(dir.File("db.nvxd"));
    ThvCompoundFileSettings settings;
    settings.LockThreadIntervalMs = 0; // no lock thread
    view->SetSettings(settings);
    view->CreateContainer();
    view->Open();
    return view;
  }
  // Rolls the container's open write transaction back, as an abandoned flush does.
  static void RollBack(ThvCompoundFileIntf& view) {
    const auto hold = view.HoldWriteTransaction();
    ASSERT_NE(hold, nullptr);
    hold->Abandon();
  }
  // A file inside the container.
  static Bytes FileBytes(ThvCompoundFileIntf& view, const std::string& name) {
    const ThvFileHandle file = view.OpenFile(name, 0);
    EXPECT_GE(file, 0);
    Bytes bytes(static_cast<size_t>(view.GetFileSize(file)));
    EXPECT_EQ(view.Read(file, bytes.data(), 0, static_cast<int32_t>(bytes.size())), int32_t(bytes.size()));
    view.CloseFile(file);
    return bytes;
  }

  nvxtest::TempDir dir;
  ThvOSFileSystem fs;
};

TEST_F(RedoLogTest, AnEmptyTransactionLeavesTheTwelveByteStartAndReadsNothing) {
  auto log = Journal();
  ASSERT_EQ(log->CreateFile(), 0);
  const Bytes bytes = JournalBytes();
  ASSERT_EQ(bytes.size(), 12u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0xB1, 0xC0, 0xD0, 0xE0}));
  EXPECT_EQ(Int32At(bytes, 8), 0) << "stops the backward reading";
  EXPECT_EQ(log->ReadPrevious(), kNvxRedoAtStart);
  EXPECT_EQ(log->Discard(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("kunden.tra")));

  // Every journal has a salt of its own.
  ASSERT_EQ(log->CreateFile(), 0);
  EXPECT_NE(Int32At(JournalBytes(), 4), Int32At(bytes, 4));
}

TEST_F(RedoLogTest, ChangesReadBackInReverseOrderEachWithItsOwnValues) {
  auto log = Journal();
  ASSERT_EQ(log->CreateFile(), 0);
  ASSERT_EQ(log->LogAppend(11), 0);
  ASSERT_EQ(log->LogModify(4, Record("vier").data(), Values({{2, "alter Text", u""}, {0, "ohne Spalte", u""}, {3, "", u"äöü"}})), 0);
  ASSERT_EQ(log->LogModify(5, Record("fuenf").data(), Values({{6, "Bild", u""}})), 0);
  ASSERT_EQ(log->LogDelete(7, Record("sieben").data(), Values({{2, "", u""}})), 0);

  ReadEntry entry = Previous(*log);
  ASSERT_EQ(entry.Result, kNvxRedoEntryRead);
  EXPECT_EQ(entry.Kind, kNvxRedoDelete);
  EXPECT_EQ(entry.Number, 7);
  EXPECT_EQ(entry.Image, Record("sieben"));
  ASSERT_GE(entry.Values.size(), 2u);
  EXPECT_EQ(entry.Values[1].ColumnNo, 2);
  EXPECT_EQ(entry.Values[1].Text, "") << "an empty value comes back empty";
  EXPECT_EQ(entry.Values[0].ColumnNo, 0);

  entry = Previous(*log);
  ASSERT_EQ(entry.Result, kNvxRedoEntryRead);
  EXPECT_EQ(entry.Kind, kNvxRedoModify);
  EXPECT_EQ(entry.Number, 5);
  EXPECT_EQ(entry.Image, Record("fuenf"));
  ASSERT_GE(entry.Values.size(), 6u);
  EXPECT_EQ(entry.Values[5].ColumnNo, 6);
  EXPECT_EQ(entry.Values[5].Text, "Bild");
  EXPECT_EQ(entry.Values[1].ColumnNo, 0) << "nothing of the later change's values";

  entry = Previous(*log);
  ASSERT_EQ(entry.Result, kNvxRedoEntryRead);
  EXPECT_EQ(entry.Kind, kNvxRedoModify);
  EXPECT_EQ(entry.Number, 4);
  EXPECT_EQ(entry.Image, Record("vier"));
  EXPECT_EQ(entry.Values[1].Text, "alter Text");
  EXPECT_EQ(entry.Values[2].ColumnNo, 3);
  EXPECT_EQ(entry.Values[2].WideText, u"äöü");
  EXPECT_EQ(entry.Values[5].ColumnNo, 0);

  entry = Previous(*log);
  ASSERT_EQ(entry.Result, kNvxRedoEntryRead);
  EXPECT_EQ(entry.Kind, kNvxRedoAppend);
  EXPECT_EQ(entry.Number, 11);
  EXPECT_EQ(log->ReadPrevious(), kNvxRedoAtStart);
  EXPECT_EQ(log->ReadPrevious(), kNvxRedoAtStart);
}

// CRC-32C, bit by bit, as the journal's format note defines its checksum.
uint32_t Crc32c(const Bytes& bytes) {
  uint32_t crc = ~0u;
  for (uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0x82F63B78u : 0);
  }
  return ~crc;
}

// Checks the entry at At (kind, number, payload, count of values) as the
// format lays it out, its checksum included; returns where the next starts.
size_t ExpectEntry(const Bytes& bytes, size_t at, uint8_t kind, int32_t number, const Bytes& payload, int16_t values) {
  const int32_t length = 5 + int32_t(payload.size());
  EXPECT_EQ(Int32At(bytes, at), length) << "the length before";
  EXPECT_EQ(bytes.at(at + 4), kind);
  EXPECT_EQ(Int32At(bytes, at + 5), number);
  EXPECT_EQ(Bytes(bytes.begin() + long(at + 9), bytes.begin() + long(at + 9 + payload.size())), payload);
  const size_t tail = at + 4 + size_t(length);
  EXPECT_EQ(Int16At(bytes, tail), values);
  Bytes checked(bytes.begin() + 4, bytes.begin() + 8); // the journal's salt,
  for (int i = 0; i < 8; ++i) checked.push_back(uint8_t(uint64_t(at) >> (8 * i))); // the entry's place,
  checked.insert(checked.end(), bytes.begin() + long(at), bytes.begin() + long(tail + 2)); // its bytes
  EXPECT_EQ(uint32_t(Int32At(bytes, tail + 2)), Crc32c(checked)) << "the checksum";
  EXPECT_EQ(Int32At(bytes, tail + 6), length) << "the length behind";
  return tail + 10;
}

TEST_F(RedoLogTest, EntriesCarryTheirLengthAtBothEndsAndAChecksum) {
  auto log = Journal();
  ASSERT_EQ(log->CreateFile(), 0);
  ASSERT_EQ(log->LogAppend(0x0102), 0);
  ASSERT_EQ(log->LogModify(4, Record("x").data(), Values({{2, "", u""}, {0, "none", u""}, {3, "", u"abc"}})), 0);
  EXPECT_EQ(JournalBytes().size(), 12u) << "the entries wait for the flush";
  ASSERT_EQ(log->Flush(), 0);
  const Bytes bytes = JournalBytes();
  size_t at = ExpectEntry(bytes, 12, kNvxRedoAppend, 0x0102, {}, 0);
  EXPECT_EQ(at, 12u + 19u);
  at = ExpectEntry(bytes, at, kNvxRedoModify, 4, Record("x"), 2);
  at = ExpectEntry(bytes, at, kNvxRedoBlobBytes, 2, {}, 0);          // an empty memo: no payload
  at = ExpectEntry(bytes, at, kNvxRedoBlobWide, 3, {'a', 0, 'b', 0, 'c', 0}, 0);
  EXPECT_EQ(at, bytes.size());
}

TEST_F(RedoLogTest, AnEncryptedTableGetsAnEncryptedJournal) {
  TNvxRijndaelEncryption cipher(u"geheim");
  auto log = Journal(&cipher);
  ASSERT_EQ(log->CreateFile(), 0);
  ASSERT_EQ(log->LogDelete(3, Record("Geheimnis").data(), Values({{2, "Vertraulicher Vermerk", u""}, {4, "", u"Kennwort"}})), 0);
  ASSERT_EQ(log->Flush(), 0);
  const Bytes bytes = JournalBytes();
  ASSERT_GT(bytes.size(), 12u + kRecordSize);
  const auto contains = [&](const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
  };
  EXPECT_FALSE(contains("Geheimnis"));
  EXPECT_FALSE(contains("Vertraulich"));
  EXPECT_FALSE(contains(std::string("K\0e\0n\0n", 7)));

  ReadEntry entry = Previous(*log);
  ASSERT_EQ(entry.Result, kNvxRedoEntryRead);
  EXPECT_EQ(entry.Image, Record("Geheimnis"));
  EXPECT_EQ(entry.Values[1].Text, "Vertraulicher Vermerk");
  EXPECT_EQ(entry.Values[3].WideText, u"Kennwort");
}

TEST_F(RedoLogTest, RelationTablesJournalInTheirOwnFile) {
  TNvxRedoLog log(fs, kRecordSize, true, "verweis", nullptr);
  EXPECT_EQ(log.GetFileName(), "verweis.rtr");
  ASSERT_EQ(log.CreateFile(), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.File("verweis.rtr")));
}

// A file system whose writes stop after a given number of bytes, as on a full disk.
class ShortWriteFileSystem : public fstest::FaultInjectingFileSystem {
public:
  using FaultInjectingFileSystem::FaultInjectingFileSystem;
  int32_t WriteLimit = -1; // bytes that a write still transfers; -1: all
  int32_t Write(ThvFileHandle handle, const void* buffer, int64_t position, int32_t count) override {
    if (WriteLimit < 0 || count <= WriteLimit) return FaultInjectingFileSystem::Write(handle, buffer, position, count);
    FaultInjectingFileSystem::Write(handle, buffer, position, WriteLimit);
    SetLastError(platform::ERROR_DISK_FULL);
    return WriteLimit;
  }
};

// A write that fails is cut off the file again, and the entries it carried
// go on waiting: at the flush, and at the write of a change that reaches
// the limit (that change fails and is taken back).
TEST_F(RedoLogTest, AFailedWriteIsCutOffAndItsEntriesWaitForTheNext) {
  ShortWriteFileSystem faulty(fs);
  TNvxRedoLog log(faulty, kRecordSize, false, "kunden", nullptr);
  ASSERT_EQ(log.CreateFile(), 0);
  ASSERT_EQ(log.LogAppend(1), 0);
  ASSERT_EQ(log.LogModify(2, Record("zwei").data(), Values({{2, "Text", u""}})), 0);
  faulty.WriteLimit = 20;
  EXPECT_EQ(log.Flush(), -3);
  EXPECT_EQ(JournalBytes().size(), 12u) << "the part that reached the file is cut off";
  EXPECT_EQ(Journal()->OpenFile(), -1) << "the failure did not let the journal go";
  const int64_t waiting = log.PendingSize();
  EXPECT_GT(waiting, 0);
  EXPECT_EQ(log.LogModify(3, Record("drei").data(), Values({{2, std::string(kNvxRedoPendingLimit, 'x'), u""}})), -3);
  EXPECT_EQ(JournalBytes().size(), 12u);
  EXPECT_EQ(log.PendingSize(), waiting) << "the change that failed is taken back";
  faulty.WriteLimit = -1;
  ASSERT_EQ(log.LogAppend(4), 0);
  ASSERT_EQ(log.Flush(), 0);
  EXPECT_EQ(log.PendingSize(), 0);
  EXPECT_EQ(int64_t(JournalBytes().size()), log.GetPosition());
  EXPECT_EQ(Previous(log).Number, 4);
  EXPECT_EQ(Previous(log).Number, 2);
  EXPECT_EQ(Previous(log).Number, 1);
  EXPECT_EQ(log.ReadPrevious(), kNvxRedoAtStart);
}

// In a container the journal writes into the open write transaction. Once a
// transaction that took some of its entries is rolled back, the journal
// accepts no change and writes nothing more (written behind the lost entries,
// a change would stand after a gap that ends every reading of the journal,
// and never be undone); the journal the container holds is its last commit's,
// whole. A rollback of a transaction the journal did not write in loses
// nothing of it.
TEST_F(RedoLogTest, EntriesLostWithARolledBackContainerTransactionStopTheJournal) {
  const auto view = Container();
  const auto rollBack = [&] { RollBack(*view); };
  {
    TNvxRedoLog log(*view, kRecordSize, false, "kunden.dat");
    ASSERT_EQ(log.CreateFile(), 0);
    ASSERT_EQ(log.LogModify(1, Record("eins").data(), {}), 0);
    ASSERT_EQ(log.WritePending(), 0);
    ASSERT_TRUE(view->SyncDirectory("")); // whatever commits the container
    rollBack();
    ASSERT_EQ(log.LogModify(2, Record("zwei").data(), {}), 0) << "nothing of the journal was lost";
    ASSERT_EQ(log.WritePending(), 0);
    rollBack();
    EXPECT_LT(log.LogModify(3, Record("drei").data(), {}), 0);
    EXPECT_LT(log.WritePending(), 0);
    EXPECT_LT(log.Flush(), 0);
    EXPECT_TRUE(log.LostWrites());
    ASSERT_TRUE(view->SyncDirectory(""));
  }
  const auto size = static_cast<int64_t>(FileBytes(*view, "kunden.tra").size());
  TNvxRedoLog stored(*view, kRecordSize, false, "kunden.dat");
  ASSERT_EQ(stored.OpenFile(), 0);
  EXPECT_EQ(stored.GetPosition(), size) << "no gap, nothing behind it";
  const ReadEntry first = Previous(stored);
  EXPECT_EQ(first.Result, kNvxRedoEntryRead);
  EXPECT_EQ(first.Number, 1);
  EXPECT_EQ(stored.ReadPrevious(), kNvxRedoAtStart);
  EXPECT_FALSE(stored.LostWrites());
}

// A journal that lost entries starts afresh in its file when asked: a new
// salt, none of its entries, and it takes changes again.
TEST_F(RedoLogTest, AJournalThatLostEntriesStartsAfreshAndTakesChangesAgain) {
  const auto view = Container();
  {
    TNvxRedoLog log(*view, kRecordSize, false, "kunden.dat");
    ASSERT_EQ(log.CreateFile(), 0);
    EXPECT_LT(log.StartAfresh(), 0) << "nothing lost";
    ASSERT_EQ(log.LogModify(1, Record("eins").data(), {}), 0);
    ASSERT_EQ(log.Flush(), 0);
    const uint32_t salt = Int32At(FileBytes(*view, "kunden.tra"), 4);
    ASSERT_EQ(log.LogModify(2, Record("zwei").data(), {}), 0);
    ASSERT_EQ(log.WritePending(), 0);
    RollBack(*view);
    ASSERT_EQ(log.LogModify(3, Record("drei").data(), {}), -3);
    ASSERT_EQ(log.StartAfresh(), 0);
    EXPECT_FALSE(log.LostWrites());
    EXPECT_EQ(log.GetPosition(), 12);
    ASSERT_EQ(log.LogModify(4, Record("vier").data(), {}), 0);
    ASSERT_EQ(log.Flush(), 0);
    const Bytes bytes = FileBytes(*view, "kunden.tra");
    EXPECT_EQ(int64_t(bytes.size()), log.GetPosition());
    EXPECT_NE(static_cast<uint32_t>(Int32At(bytes, 4)), salt);
  }
  TNvxRedoLog stored(*view, kRecordSize, false, "kunden.dat");
  ASSERT_EQ(stored.OpenFile(), 0);
  const ReadEntry only = Previous(stored);
  EXPECT_EQ(only.Result, kNvxRedoEntryRead);
  EXPECT_EQ(only.Number, 4);
  EXPECT_EQ(only.Image, Record("vier"));
  EXPECT_EQ(stored.ReadPrevious(), kNvxRedoAtStart);
}

// Changes wait in memory up to the limit; the change that reaches it takes
// every waiting entry to the file in one write.
TEST_F(RedoLogTest, WaitingEntriesReachTheFileInOneWriteAtTheLimit) {
  fstest::FaultInjectingFileSystem counted(fs);
  TNvxRedoLog log(counted, kRecordSize, false, "kunden", nullptr);
  ASSERT_EQ(log.CreateFile(), 0);
  const int64_t writes = counted.Calls(fstest::FsCall::Write);
  const std::string memo(kNvxRedoPendingLimit / 4, 'm');
  int32_t n = 0;
  while (log.PendingSize() + int64_t(memo.size()) < int64_t(kNvxRedoPendingLimit))
    ASSERT_EQ(log.LogModify(++n, Record("alt").data(), Values({{2, memo, u""}})), 0);
  EXPECT_EQ(counted.Calls(fstest::FsCall::Write), writes) << "nothing written below the limit";
  EXPECT_EQ(JournalBytes().size(), 12u);
  ASSERT_EQ(log.LogModify(++n, Record("alt").data(), Values({{2, memo, u""}})), 0);
  EXPECT_EQ(counted.Calls(fstest::FsCall::Write), writes + 1);
  EXPECT_EQ(log.PendingSize(), 0);
  EXPECT_EQ(int64_t(JournalBytes().size()), log.GetPosition());
}

// A backward reading meets the same changes whether they still wait in
// memory, reached the file, or lie on both sides of the file's end.
TEST_F(RedoLogTest, EntriesReadBackAlikeFromTheFileAndFromMemory) {
  const auto logChanges = [](TNvxRedoLog& log, bool flushBetween) {
    ASSERT_EQ(log.CreateFile(), 0);
    ASSERT_EQ(log.LogAppend(11), 0);
    ASSERT_EQ(log.LogModify(4, Record("vier").data(), Values({{2, "alter Text", u""}, {3, "", u"äöü"}})), 0);
    if (flushBetween) ASSERT_EQ(log.Flush(), 0);
    ASSERT_EQ(log.LogDelete(7, Record("sieben").data(), Values({{2, "weg", u""}})), 0);
    ASSERT_EQ(log.LogModify(5, Record("fuenf").data(), {}), 0);
  };
  const auto readAll = [](TNvxRedoLog& log) {
    std::vector<ReadEntry> entries;
    for (ReadEntry entry = Previous(log); entry.Result == kNvxRedoEntryRead; entry = Previous(log))
      entries.push_back(entry);
    return entries;
  };
  const auto same = [](const ReadEntry& a, const ReadEntry& b) {
    if (a.Kind != b.Kind || a.Number != b.Number || a.Image != b.Image || a.Values.size() != b.Values.size())
      return false;
    for (size_t i = 0; i < a.Values.size(); ++i)
      if (a.Values[i].ColumnNo != b.Values[i].ColumnNo || a.Values[i].Text != b.Values[i].Text ||
          a.Values[i].WideText != b.Values[i].WideText)
        return false;
    return true;
  };
  TNvxRijndaelEncryption cipher(u"geheim");
  for (TNvxEncryption* encryption : {static_cast<TNvxEncryption*>(nullptr), static_cast<TNvxEncryption*>(&cipher)}) {
    SCOPED_TRACE(encryption != nullptr ? "encrypted" : "plain");
    TNvxRedoLog inMemory(fs, kRecordSize, false, "speicher", encryption);
    logChanges(inMemory, false);
    TNvxRedoLog split(fs, kRecordSize, false, "geteilt", encryption);
    logChanges(split, true);
    {
      TNvxRedoLog writer(fs, kRecordSize, false, "datei", encryption);
      logChanges(writer, false);
      ASSERT_EQ(writer.Flush(), 0);
    }
    TNvxRedoLog inFile(fs, kRecordSize, false, "datei", encryption);
    ASSERT_EQ(inFile.OpenFile(), 0);

    const std::vector<ReadEntry> expected = readAll(inFile);
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(expected[1].Number, 7);
    EXPECT_EQ(expected[1].Values.at(1).Text, "weg");
    for (TNvxRedoLog* log : {&inMemory, &split}) {
      const std::vector<ReadEntry> read = readAll(*log);
      ASSERT_EQ(read.size(), expected.size());
      for (size_t i = 0; i < read.size(); ++i) EXPECT_TRUE(same(read[i], expected[i])) << "change " << i;
      EXPECT_EQ(log->Discard(), 0);
    }
    EXPECT_EQ(inFile.Discard(), 0);
  }
}

// A crash while a change is written leaves it torn at the end of the
// journal: cut anywhere, or with its last bytes never written (zeros) or
// written as garbage, the journal opens with exactly the changes that were
// whole, cut off the file, and they roll back in reverse order.
TEST_F(RedoLogTest, ATornTailIsCutOffAndTheWholeChangesBeforeItRollBack) {
  std::vector<int64_t> ends; // where each change ends
  {
    auto log = Journal();
    ASSERT_EQ(log->CreateFile(), 0);
    ends.push_back(log->GetPosition());
    ASSERT_EQ(log->LogAppend(1), 0);
    ends.push_back(log->GetPosition());
    ASSERT_EQ(log->LogModify(2, Record("zwei").data(), Values({{2, "Memo", u""}, {3, "", u"breit"}})), 0);
    ends.push_back(log->GetPosition());
    ASSERT_EQ(log->LogDelete(3, Record("drei").data(), Values({{2, std::string(100, 'd'), u""}})), 0);
    ends.push_back(log->GetPosition());
    ASSERT_EQ(log->Flush(), 0);
  }
  const Bytes whole = JournalBytes();
  ASSERT_EQ(int64_t(whole.size()), ends.back());
  std::mt19937 random(5);
  for (size_t cut = 12; cut <= whole.size(); ++cut) {
    for (const char* tail : {"cut", "zeros", "garbage"}) {
      SCOPED_TRACE(std::string(tail) + " from " + std::to_string(cut));
      Bytes bytes(whole.begin(), whole.begin() + long(cut));
      if (std::string(tail) == "zeros") bytes.resize(whole.size(), 0);
      if (std::string(tail) == "garbage")
        while (bytes.size() < whole.size()) bytes.push_back(uint8_t(random()));
      WriteAllBytes(dir.File("kunden.tra"), bytes);
      // The changes whose bytes are all there (a zero that was zero anyway counts).
      size_t wholeChanges = 0;
      while (wholeChanges + 1 < ends.size() && ends[wholeChanges + 1] <= int64_t(bytes.size()) &&
             std::equal(whole.begin(), whole.begin() + ends[wholeChanges + 1], bytes.begin()))
        ++wholeChanges;
      auto log = Journal();
      ASSERT_EQ(log->OpenFile(), 0);
      EXPECT_EQ(JournalBytes().size(), size_t(ends[wholeChanges])) << "the torn tail is cut off";
      for (size_t change = wholeChanges; change > 0; --change) {
        const ReadEntry entry = Previous(*log);
        ASSERT_EQ(entry.Result, kNvxRedoEntryRead);
        ASSERT_EQ(entry.Number, int32_t(change));
        if (change == 2) {
          EXPECT_EQ(entry.Image, Record("zwei"));
          EXPECT_EQ(entry.Values[1].Text, "Memo");
          EXPECT_EQ(entry.Values[2].WideText, u"breit");
        }
      }
      EXPECT_EQ(log->ReadPrevious(), kNvxRedoAtStart);
      ASSERT_EQ(log->Discard(), 0);
    }
  }
}

// A journal of the earlier form (magic B0 C0 D0 E0, entries without checksums,
// lengths or counts before them) left by an older program's session is rolled
// back all the same; nothing is added to it.
TEST_F(RedoLogTest, AJournalOfTheEarlierFormIsReadBackwards) {
  Bytes bytes{0xB0, 0xC0, 0xD0, 0xE0, 0, 0, 0, 0};
  const auto add = [&](const Bytes& entry) { bytes.insert(bytes.end(), entry.begin(), entry.end()); };
  add({kNvxRedoAppend, 9, 0, 0, 0, 5, 0, 0, 0});
  Bytes modify{kNvxRedoModify, 4, 0, 0, 0};
  const Bytes image = Record("alt");
  modify.insert(modify.end(), image.begin(), image.end());
  modify.insert(modify.end(), {5 + kRecordSize, 0, 0, 0});
  add(modify);
  add({kNvxRedoBlobBytes, 2, 0, 0, 0, 'a', 'b', 'c', 8, 0, 0, 0});
  WriteAllBytes(dir.File("kunden.tra"), bytes);

  auto log = Journal();
  ASSERT_EQ(log->OpenFile(), 0);
  ReadEntry entry = Previous(*log);
  ASSERT_EQ(entry.Result, kNvxRedoEntryRead);
  EXPECT_EQ(entry.Kind, kNvxRedoModify);
  EXPECT_EQ(entry.Number, 4);
  EXPECT_EQ(entry.Image, image);
  EXPECT_EQ(entry.Values[1].Text, "abc");
  EXPECT_EQ(Previous(*log).Number, 9);
  EXPECT_EQ(log->ReadPrevious(), kNvxRedoAtStart);
  EXPECT_LT(log->LogAppend(10), 0);
  EXPECT_EQ(log->Discard(), 0);
}

TEST_F(RedoLogTest, FlushMakesTheEntriesDurableThroughTheFileSystem) {
  fstest::FaultInjectingFileSystem faulty(fs);
  TNvxRedoLog log(faulty, kRecordSize, false, "kunden", nullptr);
  ASSERT_EQ(log.CreateFile(), 0);
  ASSERT_EQ(log.LogAppend(1), 0);
  EXPECT_EQ(log.Flush(), 0);
  EXPECT_EQ(faulty.FlushCalls, 1);
  faulty.FlushFails = true;
  ASSERT_EQ(log.LogAppend(2), 0);
  EXPECT_EQ(log.Flush(), -3) << "a failed flush is no success";
}

// A flush syncs only what the last sync did not cover: a transaction that
// spills many times after its one append entry syncs its journal once. A
// sync that failed is tried again by the next flush.
TEST_F(RedoLogTest, AFlushSyncsOnlyWhatTheLastSyncDidNotCover) {
  fstest::FaultInjectingFileSystem faulty(fs);
  TNvxRedoLog log(faulty, kRecordSize, false, "kunden", nullptr);
  ASSERT_EQ(log.CreateFile(), 0);
  ASSERT_EQ(log.LogAppend(1), 0);
  ASSERT_EQ(log.Flush(), 0);
  ASSERT_EQ(log.Flush(), 0);
  EXPECT_EQ(faulty.FlushCalls, 1) << "nothing written since the sync";
  ASSERT_EQ(log.LogModify(1, Record("eins").data(), Values({})), 0);
  ASSERT_EQ(log.WritePending(), 0);
  ASSERT_EQ(log.Flush(), 0);
  EXPECT_EQ(faulty.FlushCalls, 2) << "entries written without a sync are synced";
  faulty.FlushFails = true;
  ASSERT_EQ(log.LogAppend(2), 0);
  EXPECT_EQ(log.Flush(), -3);
  faulty.FlushFails = false;
  const int32_t before = faulty.FlushCalls;
  EXPECT_EQ(log.Flush(), 0);
  EXPECT_EQ(faulty.FlushCalls, before + 1) << "the failed sync is tried again";
  ASSERT_EQ(log.Flush(), 0);
  EXPECT_EQ(faulty.FlushCalls, before + 1);
}

// A journal protects the data pages written after its Flush: a power loss
// right after finds it in its folder with every entry written before.
TEST_F(RedoLogTest, AFlushedJournalSurvivesAPowerLoss) {
  fstest::FaultInjectingFileSystem machine(fs);
  machine.SyncsReachTheDisk = false;
  {
    TNvxRedoLog log(machine, kRecordSize, false, "kunden", nullptr);
    ASSERT_EQ(log.CreateFile(), 0);
    ASSERT_EQ(log.LogModify(4, Record("vier").data(), Values({{2, "Memo", u""}})), 0);
    ASSERT_EQ(log.LogAppend(5), 0);
    ASSERT_EQ(log.Flush(), 0);
    machine.PowerLoss();
  }
  machine.Restart();
  TNvxRedoLog log(machine, kRecordSize, false, "kunden", nullptr);
  ASSERT_EQ(log.OpenFile(), 0);
  EXPECT_EQ(Previous(log).Number, 5);
  const ReadEntry entry = Previous(log);
  EXPECT_EQ(entry.Number, 4);
  EXPECT_EQ(entry.Image, Record("vier"));
  EXPECT_EQ(entry.Values[1].Text, "Memo");
  EXPECT_EQ(log.ReadPrevious(), kNvxRedoAtStart);
}

// A sync of the journal fails, and the system forgets the writes it did not
// make durable (the file still reads them). The next flush that reports
// success has made them durable all the same: after a power loss the journal
// holds every change it flushed, with no hole where the failed sync was.
TEST_F(RedoLogTest, WritesOfAFailedSyncAreDurableAfterTheNextFlush) {
  fstest::FaultInjectingFileSystem machine(fs);
  machine.SyncsReachTheDisk = false;
  machine.FailedSyncForgetsWrites = true;
  {
    TNvxRedoLog log(machine, kRecordSize, false, "kunden", nullptr);
    ASSERT_EQ(log.CreateFile(), 0);
    ASSERT_EQ(log.LogModify(1, Record("eins").data(), {}), 0);
    ASSERT_EQ(log.Flush(), 0);
    ASSERT_EQ(log.LogModify(2, Record("zwei").data(), {}), 0);
    machine.Inject({.Call = fstest::FsCall::Flush, .After = 0, .Times = 1});
    EXPECT_LT(log.Flush(), 0);
    ASSERT_EQ(log.LogModify(3, Record("drei").data(), {}), 0);
    ASSERT_EQ(log.Flush(), 0);
    machine.PowerLoss();
  }
  machine.Restart();
  TNvxRedoLog log(machine, kRecordSize, false, "kunden", nullptr);
  ASSERT_EQ(log.OpenFile(), 0);
  for (const int32_t number : {3, 2, 1}) {
    const ReadEntry entry = Previous(log);
    ASSERT_EQ(entry.Result, kNvxRedoEntryRead) << number;
    EXPECT_EQ(entry.Number, number);
  }
  EXPECT_EQ(log.ReadPrevious(), kNvxRedoAtStart);
}

TEST_F(RedoLogTest, OpenFileRefusesMissingAndForeignFiles) {
  auto log = Journal();
  EXPECT_EQ(log->OpenFile(), -1) << "no journal";
  WriteAllBytes(dir.File("kunden.tra"), Bytes{1, 2, 3, 4, 0, 0, 0, 0, 9});
  EXPECT_EQ(log->OpenFile(), kNvxRedoNoHeader) << "another magic";
  WriteAllBytes(dir.File("kunden.tra"), Bytes{0xB0, 0xC0, 0xD0});
  EXPECT_EQ(log->OpenFile(), kNvxRedoNoHeader) << "too short";
}

// A file system that runs a hook just before a file is deleted.
class DeleteHookFileSystem : public fstest::FaultInjectingFileSystem {
public:
  using FaultInjectingFileSystem::FaultInjectingFileSystem;
  std::function<void()> BeforeDelete;
  bool DeleteFile(std::string_view name) override {
    if (BeforeDelete) BeforeDelete();
    return FaultInjectingFileSystem::DeleteFile(name);
  }
};

TEST_F(RedoLogTest, ASessionOpeningTheJournalAsItIsDiscardedFindsNothingToUndo) {
  DeleteHookFileSystem hooked(fs);
  TNvxRedoLog committed(hooked, kRecordSize, false, "kunden", nullptr);
  ASSERT_EQ(committed.CreateFile(), 0);
  ASSERT_EQ(committed.LogModify(4, Record("alt").data(), {}), 0);
  ASSERT_EQ(committed.Flush(), 0);

  TNvxRedoLog other(fs, kRecordSize, false, "kunden", nullptr);
  int16_t opened = -99, read = -99;
  hooked.BeforeDelete = [&] {
    opened = other.OpenFile();
    read = other.ReadPrevious();
  };
  EXPECT_LT(committed.Discard(), 0) << "the other session holds the file: the delete fails";
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(read, kNvxRedoAtStart) << "a committed change must never be undone";
  EXPECT_EQ(other.Discard(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("kunden.tra")));
}

TEST_F(RedoLogTest, ALiveJournalCannotBeOpenedElsewhereUntilItsWriterDies) {
  auto mine = Journal();
  ASSERT_EQ(mine->CreateFile(), 0);
  EXPECT_EQ(Journal()->OpenFile(), -1) << "a second session of this process";
  mine.reset();

  const std::string root = dir.Path().string();
  nvxtest::ForkedChild writer([root](nvxtest::ChildChannel& channel) {
    ThvOSFileSystem childFs;
    childFs.SetRoot(root);
    TNvxRedoLog log(childFs, kRecordSize, false, "kunden.dat", nullptr);
    // What a page write relies on is flushed first; the change after it
    // still waits in memory when the writer dies.
    if (log.CreateFile() != 0 || log.LogAppend(21) != 0 ||
        log.LogModify(8, Record("acht").data(), Values({{2, "Memo", u""}})) != 0 || log.Flush() != 0 ||
        log.LogAppend(30) != 0)
      return 1;
    channel.Send('w');
    channel.Receive();
    raise(SIGKILL);
    return 2;
  });
  ASSERT_EQ(writer.Receive(), 'w');
  auto other = Journal();
  EXPECT_EQ(other->OpenFile(), -1) << "held by its living writer";
  writer.Send('K');
  EXPECT_EQ(writer.Wait(), -1);

  ASSERT_EQ(other->OpenFile(), 0) << "the writer has died";
  ReadEntry entry = Previous(*other);
  ASSERT_EQ(entry.Result, kNvxRedoEntryRead);
  EXPECT_EQ(entry.Kind, kNvxRedoModify);
  EXPECT_EQ(entry.Number, 8);
  EXPECT_EQ(entry.Image, Record("acht"));
  EXPECT_EQ(entry.Values[1].Text, "Memo");
  EXPECT_EQ(Previous(*other).Number, 21);
  EXPECT_EQ(other->ReadPrevious(), kNvxRedoAtStart);
  EXPECT_EQ(other->Discard(), 0);
}

} // namespace
} // namespace locktest
