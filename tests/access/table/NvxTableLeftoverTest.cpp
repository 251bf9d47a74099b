// Files a crash or a power loss leaves beside a closed table: journals, lock
// files and change files of zeros, short, torn, or valid but of a session
// that died. Every case opens without a manual step and shows the table as
// it was before the unfinished change; a journal that is valid but cannot be
// applied gives an error that names the table and what to do, and keeps it.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/access/TableTestSupport.h"
#include "tests/access/TableWorkload.h"
#include "tests/support/FaultInjectingFileSystem.h"
#include "tests/support/FileContent.h"

namespace {
namespace table_leftover_test {

using namespace tabletest;
namespace fs = std::filesystem;

// The table's files of one moment.
using Snapshot = std::vector<std::pair<std::string, Bytes>>;

class TableLeftoverTest : public TableTest {
protected:
  TableLeftoverTest() {
    TNvxTable& t = S().CreateTable(kEntryTable, 5, {{"Id", ctRecordId, 1}, {"Betrag", ctLongInt}, {"Notiz", ctMemo}});
    EXPECT_TRUE(t.CreateIndex("Betrag", "Betrag", {}, 0, false).Ok());
    Workload workload(5);
    for (int32_t k = 0; k < 3; ++k)
      EXPECT_EQ(Workload::Commit(t, workload.NextTransaction(t.GetRecordCount()), [] {}), TNvxResult::Success());
    before_ = Workload::Read(t);
    deadJournal_ = DeadSessionFiles(t);
    EXPECT_EQ(t.Close(), TNvxResult::Success());
    EndSession();
  }

  // The files as a session that died inside a flushed transaction left them
  // (its journal and what it wrote); the table then rolls back for real.
  Snapshot DeadSessionFiles(TNvxTable& t) {
    t.Services().SetTransactionState(TNvxTransactionState::Running);
    Workload workload(77);
    EXPECT_EQ(Workload::Apply(t, workload.NextTransaction(t.GetRecordCount()), [] {}), TNvxResult::Success());
    EXPECT_EQ(t.Flush(false), TNvxResult::Success());
    Snapshot files;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
      if (entry.path().stem() == "Kasse" && entry.path().extension() != ".net" && entry.path().extension() != ".mov")
        files.emplace_back(entry.path().filename().string(), nvxtest::ReadAllBytes(entry.path().string()));
    t.Services().SetTransactionState(TNvxTransactionState::Idle);
    EXPECT_EQ(t.RollbackTransaction(), TNvxResult::Success());
    while (t.WriteLockCount() > 0) (void)t.WriteUnlock();
    return files;
  }

  void Restore(const Snapshot& files) {
    for (const auto& [name, bytes] : files) nvxtest::WriteAllBytes(dir.File(name), bytes);
  }

  // Opens the table in a new session: the open's result and the table.
  TNvxResult OpenAgain(TNvxTable*& table) {
    table = &S().NewTable(kEntryTable);
    table->SetFlags(kNvxOpenRights);
    return table->Open(false);
  }

  std::vector<Entry> before_;
  Snapshot deadJournal_;
};

// A file of the given bytes.
struct Leftover {
  const char* Name;
  const char* Extension;
  Bytes Content;
};

Bytes Zeros(size_t n) { return Bytes(n, 0); }

Bytes JournalStart() { return {0xB1, 0xC0, 0xD0, 0xE0, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0}; }

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes LockHeaderThen(size_t slotBytes) {
  Bytes header = {0x55, 0xCF, 0x4B, 0x83, 5, 0};
  header.resize(26, 0);
  header[22] = 1; // one slot
  header[24] = 1; // one session
  Bytes slot(slotBytes, 0x41);
  return Concat(header, slot);
}

TEST_F(TableLeftoverTest, EveryLeftoverFileOfACrashOpensWithoutAManualStep) {
  const std::vector<Leftover> cases = {
      {"journal of 12 zeros", ".tra", Zeros(12)},
      {"journal of 66 zeros", ".tra", Zeros(66)},
      {"journal cut inside its start", ".tra", {0xB1, 0xC0, 0xD0}},
      {"journal of old bytes", ".tra", Bytes(100, 0x5A)},
      {"journal with a torn first change", ".tra", Concat(JournalStart(), Bytes(30, 0x33))},
      {"journal of its start alone", ".tra", JournalStart()},
      {"lock file of 26 zeros", ".net", Zeros(26)},
      {"lock file of 82 zeros", ".net", Zeros(82)},
      {"lock file of 4096 zeros", ".net", Zeros(4096)},
      {"lock file cut inside its header", ".net", {0x55, 0xCF, 0x4B}},
      {"lock file of old bytes", ".net", Bytes(300, 0xA5)},
      {"lock file with a torn slot", ".net", LockHeaderThen(20)},
      {"lock file with a dead session's slot", ".net", LockHeaderThen(56)},
      {"change file of zeros", ".mov", Zeros(24)},
      {"change file with a torn entry", ".mov", Bytes(13, 0x07)},
  };
  for (const Leftover& c : cases) {
    SCOPED_TRACE(c.Name);
    nvxtest::WriteAllBytes(dir.File(std::string("Kasse") + c.Extension), c.Content);
    TNvxTable* table = nullptr;
    ASSERT_EQ(OpenAgain(table), TNvxResult::Success()) << S().Services().GetErrorText();
    EXPECT_EQ(Workload::Read(*table), before_);
    EXPECT_FALSE(fs::exists(dir.Path() / "Kasse.tra"));
    ExpectSound(S(), *table);
    // The table takes changes again.
    EXPECT_EQ(Workload::Commit(*table, Workload(9).NextTransaction(table->GetRecordCount()), [] {}).Ok(), true);
    before_ = Workload::Read(*table);
    EndSession();
    // The next session makes its own report table.
    for (const auto& entry : fs::directory_iterator(dir.Path()))
      if (entry.path().stem() == "Befund") fs::remove(entry.path());
  }
}

TEST_F(TableLeftoverTest, AValidJournalOfADeadSessionIsUndoneAtTheOpen) {
  Restore(deadJournal_);
  ASSERT_TRUE(fs::exists(dir.Path() / "Kasse.tra"));
  TNvxTable* table = nullptr;
  ASSERT_EQ(OpenAgain(table), TNvxResult::Success()) << S().Services().GetErrorText();
  EXPECT_EQ(Workload::Read(*table), before_);
  EXPECT_FALSE(fs::exists(dir.Path() / "Kasse.tra"));
  ExpectSound(S(), *table);
}

TEST_F(TableLeftoverTest, AValidJournalThatCannotBeAppliedNamesTheTableAndWhatToDoAndStays) {
  Restore(deadJournal_);
  ThvOSFileSystem os;
  os.SetRoot(dir.Path().string());
  fstest::FaultInjectingFileSystem disk(os);
  S().Services().SetDatabaseFileSystem(&disk);
  S().Services().SetDirectoryFileSystem(&disk);
  disk.Inject({.Call = fstest::FsCall::Write, .After = 0, .Times = -1, .Error = platform::ERROR_DISK_FULL});
  TNvxTable* table = nullptr;
  EXPECT_TRUE(OpenAgain(table).Failed());
  const std::string text = NvxAnsiToUtf8(S().Services().GetErrorText());
  EXPECT_NE(text.find("Kasse.tra"), std::string::npos) << text;
  EXPECT_NE(text.find("Tabelle Kasse"), std::string::npos) << text;
  EXPECT_NE(text.find("nicht löschen"), std::string::npos) << text;
  EXPECT_TRUE(fs::exists(dir.Path() / "Kasse.tra")) << "the journal stays";
  EndSession();

  // Once the disk takes writes again the journal is undone.
  disk.ClearFaults();
  S().Services().SetDatabaseFileSystem(&disk);
  S().Services().SetDirectoryFileSystem(&disk);
  ASSERT_EQ(OpenAgain(table), TNvxResult::Success()) << S().Services().GetErrorText();
  EXPECT_EQ(Workload::Read(*table), before_);
  EXPECT_FALSE(fs::exists(dir.Path() / "Kasse.tra"));
  EndSession();
}

TEST_F(TableLeftoverTest, ALockFileWithAnInvalidHeaderThatALiveSessionUsesIsRefusedAndLeftAlone) {
  TNvxTable& live = S().NewTable(kEntryTable);
  S().Open(live);
  auto other = OtherSession(2);
  // The header zeroed beneath the live session, its slot kept.
  Bytes lockFile = nvxtest::ReadAllBytes(dir.File("Kasse.net"));
  std::fill(lockFile.begin(), lockFile.begin() + 26, uint8_t{0});
  nvxtest::WriteAllBytes(dir.File("Kasse.net"), lockFile);
  const Bytes damaged = nvxtest::ReadAllBytes(dir.File("Kasse.net"));
  TNvxTable& t = other->NewTable(kEntryTable);
  t.SetFlags(kNvxOpenRights);
  EXPECT_EQ(t.Open(false), TNvxResult::Error(NvxErr::InvalidLockFile));
  EXPECT_EQ(nvxtest::ReadAllBytes(dir.File("Kasse.net")), damaged) << "a file a live session uses is not touched";
}

} // namespace table_leftover_test
} // namespace
