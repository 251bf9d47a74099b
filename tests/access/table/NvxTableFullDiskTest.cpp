// The disk fills while two writers rewrite records with a memo and a blob and
// a reader reads, in a folder database and in a single-file one. The writers'
// process dies (at varied points, or after its last change), and another
// opens the database while the disk is still full: it reads, or (a
// single-file database whose journal needs space for its undo) finds the
// table shut; whatever it does leaves no record beside a long value of
// another version. Once space is freed, every acknowledged change is there
// with its memo and its blob.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "access/table/NvxTableJournalGroup.h"
#include "platform/Clock.h"
#include "tests/access/BootDatabase.h"
#include "tests/access/TableTestSupport.h"
#include "tests/support/FaultInjectingFileSystem.h"

namespace {
namespace table_full_disk_test {

using namespace tabletest;

constexpr const char* kNoteTable = "Notiz.dat";
constexpr int16_t kNr = 1, kVersion = 2, kText = 3, kPicture = 4;
constexpr int32_t kRows = 4;
constexpr int32_t kSteps = 40;
// A cache budget that a transaction of two rows outgrows: it spills.
constexpr int32_t kBudgetKB = 32;

// A version's memo and blob: their lengths vary from a few bytes to several
// blocks, their bytes name the row and the version.
std::string TextOf(int32_t row, int32_t version) {
  const std::string head = "Zeile " + std::to_string(row) + " Fassung " + std::to_string(version) + " ";
  return head + std::string(static_cast<size_t>((version * 2659) % 9000), static_cast<char>('a' + version % 26));
}

std::string PictureOf(int32_t row, int32_t version) {
  std::string bytes(static_cast<size_t>(16 + (version * 4241) % 30000), '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 31 + row * 7 + version) & 0xFF);
  return bytes;
}

TNvxBlobDataList LongValuesOf(int32_t row, int32_t version) {
  TNvxBlobDataList values(2);
  values[0].ColumnNo = kText;
  values[0].Text = TextOf(row, version);
  values[1].ColumnNo = kPicture;
  values[1].Text = PictureOf(row, version);
  return values;
}

// The versions a row may show: the last acknowledged one, and those whose
// change failed since (a failure may come after the change was made durable).
struct Model {
  std::map<int32_t, int32_t> Acknowledged;
  std::map<int32_t, std::set<int32_t>> Unsure;

  bool Allows(int32_t row, int32_t version) const {
    const auto unsure = Unsure.find(row);
    return Acknowledged.at(row) == version || (unsure != Unsure.end() && unsure->second.count(version) > 0);
  }
  void Done(int32_t row, int32_t version, bool acknowledged) {
    if (!acknowledged) {
      Unsure[row].insert(version);
      return;
    }
    Acknowledged[row] = version;
    Unsure[row].clear();
  }
};

// What a reader saw: a record beside a long value of another version, or a
// version that is neither acknowledged nor unsure (Mismatch, never allowed),
// or an error instead of the records (Refusal).
struct TRead {
  std::string Mismatch;
  std::string Refusal;
};

TRead ReadAll(TNvxTable& table, const Model& model) {
  if (table.GetRecordCount() != kRows) return {"record count " + std::to_string(table.GetRecordCount()), {}};
  Bytes record = NewRecord(table);
  for (int32_t n = 1; n <= kRows; ++n) {
    if (const TNvxResult read = table.ReadRecord(n, record.data()); read.Failed())
      return {{}, "record " + std::to_string(n) + ": " + table.Services().GetErrorText()};
    int32_t row = 0, version = -1;
    (void)table.GetIntegerField(record.data(), kNr, row);
    (void)table.GetIntegerField(record.data(), kVersion, version);
    std::string text, picture;
    const TNvxResult textRead = table.GetMemoText(record.data(), kText, false, -1, text);
    const TNvxResult pictureRead = table.GetBlobData(record.data(), kPicture, picture);
    const std::string where = "row " + std::to_string(row) + " version " + std::to_string(version);
    if (row != n) return {"record " + std::to_string(n) + " holds " + where, {}};
    if (!model.Allows(row, version)) return {where + ", acknowledged " + std::to_string(model.Acknowledged.at(row)), {}};
    if (textRead.Failed() || pictureRead.Failed()) return {{}, where + ": " + table.Services().GetErrorText()};
    if (text != TextOf(row, version)) return {where + ": its memo holds " + std::to_string(text.size()) + " bytes", {}};
    if (picture != PictureOf(row, version))
      return {where + ": its blob holds " + std::to_string(picture.size()) + " bytes", {}};
  }
  return {};
}

class TableFullDiskTest : public TableTest, public ::testing::WithParamInterface<Place> {
protected:
  void CreateNotes(Session& session, Model& model) {
    TNvxTable& table = session.NewTable(kNoteTable);
    session.Create(table, 5, {{"Nr", ctLongInt}, {"Fassung", ctLongInt}, {"Text", ctMemo}, {"Bild", ctBlob}});
    session.Open(table);
    for (int32_t row = 1; row <= kRows; ++row) {
      Bytes record = NewRecord(table);
      ASSERT_EQ(table.InitNewRecord(record.data()), TNvxResult::Success());
      table.SetIntegerField(record.data(), kNr, false, row);
      table.SetIntegerField(record.data(), kVersion, false, row);
      ASSERT_TRUE(table.AppendRecord(record.data(), LongValuesOf(row, row)).Ok()) << session.Services().GetErrorText();
      model.Done(row, row, true);
    }
    ASSERT_EQ(table.Flush(false), TNvxResult::Success()) << session.Services().GetErrorText();
  }

  // Writes a new version of two rows in a transaction of the session; True
  // when its commit was acknowledged. Between the two another process asks
  // for the container: the writer hands it over, committing the container
  // with the transaction's journal and what it spilled so far.
  static bool Rewrite(TNvxTable& table, const std::vector<int32_t>& rows, int32_t version) {
    TNvxServices& services = table.Services();
    services.SetTransactionState(TNvxTransactionState::Running);
    TNvxResult changed = TNvxResult::Success();
    for (const int32_t row : rows) {
      Bytes old = NewRecord(table);
      changed = table.ReadRecord(row, old.data());
      if (changed.Failed()) break;
      Bytes record = old;
      table.SetIntegerField(record.data(), kVersion, false, version);
      changed = table.ModifyRecord(record.data(), old.data(), row, LongValuesOf(row, version));
      if (changed.Failed()) break;
      if (ThvCompoundFileIntf* container = table.JournalFileSystem().AsContainer()) {
        try {
          container->YieldProcessLock();
        } catch (const std::exception&) {
          // Rolled back: the transaction learns of it at its next write.
        }
      }
    }
    services.SetTransactionState(TNvxTransactionState::Idle);
    bool committed = changed.Ok();
    nvx::engine::NvxEndTransaction({&table}, changed.Ok(), [&](TNvxResult step) { committed = committed && step.Ok(); });
    return committed;
  }

  static void OpenFor(Session& session, TNvxTable& table, uint16_t flags) {
    table.SetFlags(flags);
    ASSERT_EQ(table.Open(false), TNvxResult::Success()) << session.Services().GetErrorText();
  }

  // Two writers and a reader while the disk has Space bytes left; the process
  // dies at the DeathAt-th change of the disk after that, or after the last
  // step. Returns the number of changes that failed.
  int32_t FillTheDisk(fstest::FaultInjectingFileSystem& machine, const std::string& root, int64_t space,
                      int64_t deathAt, Model& model) {
    Database db(machine, root, GetParam().InContainer, true);
    {
      Session creator(root, tables_, 2, 200);
      db.Attach(creator, machine);
      CreateNotes(creator, model);
      if (HasFatalFailure()) return 0;
    }
    Session first(root, tables_, 3, 300), second(root, tables_, 4, 400), reader(root, tables_, 5, 500);
    for (Session* s : {&first, &second, &reader}) db.Attach(*s, machine);
    TNvxTable& a = first.NewTable(kNoteTable);
    TNvxTable& b = second.NewTable(kNoteTable);
    TNvxTable& r = reader.NewTable(kNoteTable);
    OpenFor(first, a, kNvxOpenRights);
    OpenFor(second, b, kNvxOpenRights);
    OpenFor(reader, r, 0);
    if (HasFatalFailure()) return 0;
    machine.SetSpaceLeft(space);
    const int64_t death = machine.Changes() + deathAt;
    machine.BeforeChange = [&machine, death](int64_t change) {
      if (change == death) machine.ProcessDeath();
    };
    int32_t failures = 0;
    for (int32_t step = 0; step < kSteps && !machine.IsDown(); ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const int32_t row = 1 + (step * 3) % kRows;
      const std::vector<int32_t> rows = {row, 1 + row % kRows};
      const int32_t version = 100 + step;
      const bool acknowledged = Rewrite(step % 2 == 0 ? a : b, rows, version);
      for (const int32_t changed : rows) model.Done(changed, version, acknowledged);
      if (machine.IsDown()) break;
      if (!acknowledged) ++failures;
      // What the session's unlock thread does: locks idle since go.
      for (TNvxTable* t : {&a, &b}) (void)t->ReleaseIdleLock(platform::TickCount() + 1000);
      const TRead read = ReadAll(r, model);
      (void)r.ReleaseIdleLock(platform::TickCount() + 1000);
      EXPECT_EQ(read.Mismatch, "") << "the reader saw a record and a long value that do not belong together";
      if (!read.Mismatch.empty()) break;
      if (!read.Refusal.empty()) ++refusedReads_;
      if (!GetParam().InContainer) EXPECT_EQ(read.Refusal, "");
    }
    machine.ProcessDeath(); // the writers' process dies: what it wrote stays
    machine.BeforeChange = nullptr;
    return failures;
  }

  // Reads refused while a writer's journal waited for space, and opens on the
  // full disk that found the table shut for it (single-file only).
  int32_t refusedReads_ = 0;
  int32_t shutOpens_ = 0;
};

TEST_P(TableFullDiskTest, AFullDiskLosesNoAcknowledgedChangeAndShowsNoRecordBesideAnotherVersionsValue) {
  struct Round {
    int64_t Space;
    int64_t DeathAt; // 0: after the last step
  };
  std::vector<Round> rounds;
  for (const int64_t space : {0, 6000, 20000, 50000, 90000})
    for (const int64_t deathAt : {0, 7, 19, 43, 71, 113})
      rounds.push_back({space, deathAt});
  for (const auto [space, deathAt] : rounds) {
    SCOPED_TRACE("space " + std::to_string(space) + ", death at change " + std::to_string(deathAt));
    nvxtest::TempDir folder;
    const std::string root = folder.Path().string();
    ThvOSFileSystem os;
    os.SetRoot(root);
    fstest::FaultInjectingFileSystem machine(os);
    machine.SyncsReachTheDisk = false;
    Model model;
    int32_t failures = 0;
    {
      const BootManager boot(true, kBudgetKB);
      failures = FillTheDisk(machine, root, space, deathAt, model);
      if (HasFailure()) return;
    }
    if (deathAt == 0) EXPECT_GT(failures, 0) << "the disk never filled";
    machine.Restart();
    // Another process, on the still full disk, opens the table as every
    // session does (with its rights): it undoes the dead writer's journal
    // whole, or leaves it for later with the table shut; never in part.
    machine.SetSpaceLeft(0);
    {
      const BootManager boot(true);
      Database db(machine, root, GetParam().InContainer, true);
      Session reader(root, tables_, 6, 600);
      db.Attach(reader, machine);
      TNvxTable& r = reader.NewTable(kNoteTable);
      r.SetFlags(kNvxOpenRights);
      if (r.Open(false).Ok()) {
        const TRead read = ReadAll(r, model);
        EXPECT_EQ(read.Mismatch, "") << "read on the full disk";
        EXPECT_EQ(read.Refusal, "") << "read on the full disk";
      } else {
        ++shutOpens_;
        EXPECT_TRUE(GetParam().InContainer) << reader.Services().GetErrorText();
        EXPECT_NE(reader.Services().GetErrorText().find("Journal"), std::string::npos)
            << reader.Services().GetErrorText();
      }
      if (HasFailure()) return;
    }
    machine.SetSpaceLeft(-1);
    const BootManager boot(true);
    Database db(machine, root, GetParam().InContainer, true);
    Session after(root, tables_, 8, 800);
    db.Attach(after, machine);
    TNvxTable& table = after.NewTable(kNoteTable);
    OpenFor(after, table, kNvxOpenRights);
    if (HasFatalFailure()) return;
    const TRead read = ReadAll(table, model);
    EXPECT_EQ(read.Mismatch, "") << "after space was freed";
    EXPECT_EQ(read.Refusal, "") << "after space was freed";
    ExpectSound(after, table);
    if (HasFailure()) return;
  }
  // A single-file database whose hand-over committed a transaction's journal
  // needs space to undo it: until then its reads may be refused and its
  // table stays shut (the undo is never made in part).
  RecordProperty("RefusedReads", refusedReads_);
  RecordProperty("ShutOpens", shutOpens_);
}

// A transaction whose journal cannot even take its start (no space at all)
// leaves no journal behind: another session opens the table read-only. (In a
// container the journal's start waits for the commit.)
TEST_F(TableFullDiskTest, AJournalThatCouldNotStartInAFolderLeavesNoFileBehind) {
  const std::string root = dir.Path().string();
  ThvOSFileSystem os;
  os.SetRoot(root);
  fstest::FaultInjectingFileSystem disk(os);
  const BootManager boot(true);
  Database db(disk, root, false, true);
  Model model;
  {
    Session creator(root, tables_, 2, 200);
    db.Attach(creator, disk);
    CreateNotes(creator, model);
    if (HasFatalFailure()) return;
  }
  Session writer(root, tables_, 4, 400);
  db.Attach(writer, disk);
  TNvxTable& w = writer.NewTable(kNoteTable);
  OpenFor(writer, w, kNvxOpenRights);
  disk.SetSpaceLeft(0);
  EXPECT_FALSE(Rewrite(w, {1}, 100));
  model.Done(1, 100, false);
  (void)w.ReleaseIdleLock(platform::TickCount() + 1000);
  Session reader(root, tables_, 3, 300);
  db.Attach(reader, disk);
  TNvxTable& r = reader.NewTable(kNoteTable);
  OpenFor(reader, r, 0);
  if (HasFatalFailure()) return;
  const TRead read = ReadAll(r, model);
  EXPECT_EQ(read.Mismatch, "");
  EXPECT_EQ(read.Refusal, "");
}

INSTANTIATE_TEST_SUITE_P(Places, TableFullDiskTest,
                         ::testing::Values(Place{"Folder", false}, Place{"Container", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace table_full_disk_test
} // namespace
