// The transaction journal: entries as laid out, read back in reverse order with
// their memo and blob values, held exclusively by its writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "foundation/NvxCrypt.h"
#include "foundation/hvFileSystem.h"
#include "platform/LastError.h"
#include "storage/NvxLocks.h"
#include "tests/foundation/FaultInjectingFileSystem.h"
#include "tests/storage/LockTestSupport.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TempDir.h"

using namespace locktest;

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

  nvxtest::TempDir dir;
  ThvOSFileSystem fs;
};

TEST_F(RedoLogTest, AnEmptyTransactionLeavesTheEightByteStartAndReadsNothing) {
  auto log = Journal();
  ASSERT_EQ(log->CreateFile(), 0);
  EXPECT_EQ(JournalBytes(), (Bytes{0xB0, 0xC0, 0xD0, 0xE0, 0, 0, 0, 0}));
  EXPECT_EQ(log->ReadPrevious(), kNvxRedoAtStart);
  EXPECT_EQ(log->Discard(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("kunden.tra")));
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

TEST_F(RedoLogTest, EntriesAreLaidOutWithTheirLengthBehind) {
  auto log = Journal();
  ASSERT_EQ(log->CreateFile(), 0);
  ASSERT_EQ(log->LogAppend(0x0102), 0);
  ASSERT_EQ(log->LogModify(4, Record("x").data(), Values({{2, "", u""}, {3, "", u"abc"}})), 0);
  const Bytes bytes = JournalBytes();
  const Bytes append{0, 0x02, 0x01, 0, 0, 5, 0, 0, 0};
  EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 17), append);
  size_t at = 17;
  EXPECT_EQ(bytes[at], kNvxRedoModify);
  EXPECT_EQ(Int32At(bytes, at + 1), 4);
  EXPECT_EQ(Int32At(bytes, at + 5 + kRecordSize), 5 + kRecordSize);
  at += 5 + kRecordSize + 4;
  EXPECT_EQ(Bytes(bytes.begin() + at, bytes.begin() + at + 9), (Bytes{3, 2, 0, 0, 0, 5, 0, 0, 0}))
      << "an empty memo: kind 3, length 5";
  at += 9;
  EXPECT_EQ(Bytes(bytes.begin() + at, bytes.end()), (Bytes{4, 3, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 11, 0, 0, 0}))
      << "a wide memo of 3 characters: kind 4, length 11";
}

TEST_F(RedoLogTest, AnEncryptedTableGetsAnEncryptedJournal) {
  TNvxRijndaelEncryption cipher(u"geheim");
  auto log = Journal(&cipher);
  ASSERT_EQ(log->CreateFile(), 0);
  ASSERT_EQ(log->LogDelete(3, Record("Geheimnis").data(), Values({{2, "Vertraulicher Vermerk", u""}, {4, "", u"Kennwort"}})), 0);
  const Bytes bytes = JournalBytes();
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

TEST_F(RedoLogTest, AFailedWriteIsReportedAndLeavesTheJournalAsItWas) {
  ShortWriteFileSystem faulty(fs);
  TNvxRedoLog log(faulty, kRecordSize, false, "kunden", nullptr);
  ASSERT_EQ(log.CreateFile(), 0);
  ASSERT_EQ(log.LogAppend(1), 0);
  faulty.WriteLimit = 20;
  EXPECT_EQ(log.LogModify(2, Record("zwei").data(), Values({{2, "Text", u""}})), -3);
  faulty.WriteLimit = -1;
  EXPECT_EQ(JournalBytes().size(), 17u) << "the part that reached the file is cut off";
  EXPECT_EQ(Journal()->OpenFile(), -1) << "the failure did not let the journal go";
  ASSERT_EQ(log.LogAppend(3), 0);
  EXPECT_EQ(Previous(log).Number, 3);
  EXPECT_EQ(Previous(log).Number, 1);
  EXPECT_EQ(log.ReadPrevious(), kNvxRedoAtStart);
}

TEST_F(RedoLogTest, FlushMakesTheEntriesDurableThroughTheFileSystem) {
  fstest::FaultInjectingFileSystem faulty(fs);
  TNvxRedoLog log(faulty, kRecordSize, false, "kunden", nullptr);
  ASSERT_EQ(log.CreateFile(), 0);
  ASSERT_EQ(log.LogAppend(1), 0);
  EXPECT_EQ(log.Flush(), 0);
  EXPECT_EQ(faulty.FlushCalls, 1);
  faulty.FlushFails = true;
  EXPECT_EQ(log.Flush(), -3) << "a failed flush is no success";
}

TEST_F(RedoLogTest, OpenFileRefusesMissingAndForeignFiles) {
  auto log = Journal();
  EXPECT_EQ(log->OpenFile(), -1) << "no journal";
  WriteAllBytes(dir.File("kunden.tra"), Bytes{1, 2, 3, 4, 0, 0, 0, 0, 9});
  EXPECT_EQ(log->OpenFile(), -1) << "another magic";
  WriteAllBytes(dir.File("kunden.tra"), Bytes{0xB0, 0xC0, 0xD0});
  EXPECT_EQ(log->OpenFile(), -2) << "too short";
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
    if (log.CreateFile() != 0 || log.LogAppend(21) != 0 ||
        log.LogModify(8, Record("acht").data(), Values({{2, "Memo", u""}})) != 0)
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
