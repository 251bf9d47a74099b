// A transaction larger than the cache budget, stopped by a power loss at any
// change of the disk: while it spills its pages, between spills, or in its
// commit. The table has two indexes over keys that arrive in shuffled order
// and, in one variant, a memo of about 500 bytes on every 4th row. The next
// open finds the table with every committed transaction and none of the cut
// one (all of it when the loss came after its commit point), the indexes and
// the memo file sound, every memo byte for byte as written.
//
// The cut points are sampled (the first ones, an even spread, the last ones);
// NVX_FULL_CRASH_SWEEP=1 cuts at every change. The rarest of the states a
// loss leaves, a file whose header reached the disk without the part the
// file grew by, or that part without the header, are also made on purpose
// for the memo, data and index files (TableSpillLeftoverTest).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "access/table/NvxTableJournalGroup.h"
#include "tests/access/BootDatabase.h"
#include "tests/access/TableTestSupport.h"
#include "storage/NvxBlobFile.h"
#include "tests/support/FaultInjectingFileSystem.h"

namespace {
namespace table_spill_crash_test {

using namespace tabletest;
namespace fs = std::filesystem;

constexpr int32_t kBudgetKB = 32;
constexpr int16_t kNr = 1, kName = 2, kNote = 3;
constexpr const char* kTableName = "Lager.dat";

struct Row {
  int32_t Nr = 0;
  std::string Name;
  std::string Note;
  bool operator==(const Row&) const = default;
};
using Rows = std::vector<Row>; // in record order

struct Change {
  enum class TKind { Append, Modify, Delete } Kind = TKind::Append;
  int32_t RecordNo = 0;
  Row Values;
};

// The transactions of the test, drawn from a seed: appends of unique keys in
// shuffled order, changes of name and memo, deletions (the last record moves
// into the gap).
class Plan {
public:
  explicit Plan(bool withMemos) : withMemos_(withMemos), random_(7) {
    keys_.resize(20000);
    for (size_t i = 0; i < keys_.size(); ++i) keys_[i] = static_cast<int32_t>(i * 3 + 1);
    std::shuffle(keys_.begin(), keys_.end(), random_);
  }

  std::vector<Change> Next(const Rows& rows, int32_t appends, int32_t modifies, int32_t deletes) {
    std::vector<Change::TKind> kinds;
    kinds.insert(kinds.end(), static_cast<size_t>(appends), Change::TKind::Append);
    kinds.insert(kinds.end(), static_cast<size_t>(modifies), Change::TKind::Modify);
    kinds.insert(kinds.end(), static_cast<size_t>(deletes), Change::TKind::Delete);
    std::shuffle(kinds.begin(), kinds.end(), random_);
    auto count = static_cast<int32_t>(rows.size());
    std::vector<Change> changes;
    for (const Change::TKind kind : kinds) {
      Change c{kind, 0, {}};
      if (kind == Change::TKind::Append) {
        c.RecordNo = ++count;
        c.Values = NewRow(keys_[next_++]);
      } else {
        if (count < 2) continue;
        c.RecordNo = 1 + static_cast<int32_t>(random_() % static_cast<uint32_t>(count));
        if (kind == Change::TKind::Delete) --count;
        else c.Values = {0, NameOf(random_()), NoteOf(++serial_)};
      }
      changes.push_back(std::move(c));
    }
    return changes;
  }

  static void Apply(Rows& rows, const std::vector<Change>& changes) {
    for (const Change& c : changes) {
      Row& row = c.Kind == Change::TKind::Append ? rows.emplace_back() : rows[static_cast<size_t>(c.RecordNo - 1)];
      switch (c.Kind) {
        case Change::TKind::Append:
          row = c.Values;
          break;
        case Change::TKind::Modify:
          row.Name = c.Values.Name;
          row.Note = c.Values.Note;
          break;
        case Change::TKind::Delete:
          row = rows.back();
          rows.pop_back();
          break;
      }
    }
  }


private:
  // A memo on every 4th row drawn, of 380 to 620 bytes.
  std::string NoteOf(int32_t serial) {
    if (!withMemos_ || serial % 4 != 0) return {};
    std::string note = "Notiz " + std::to_string(serial) + ":";
    const size_t length = 380 + random_() % 240;
    while (note.size() < length) note += static_cast<char>('A' + (serial + note.size() * 7) % 58);
    return note;
  }

  Row NewRow(int32_t nr) { return {nr, NameOf(random_()), NoteOf(++serial_)}; }
  static std::string NameOf(uint32_t draw) {
    std::string name = "Artikel ";
    for (int i = 0; i < 6; ++i, draw /= 26) name += static_cast<char>('a' + draw % 26);
    return name;
  }

  bool withMemos_;
  std::mt19937 random_;
  std::vector<int32_t> keys_;
  size_t next_ = 0;
  int32_t serial_ = 0;
};

TNvxResult ApplyTo(TNvxTable& t, const std::vector<Change>& changes) {
  Bytes record = NewRecord(t), old = NewRecord(t);
  for (const Change& c : changes) {
    const TNvxBlobDataList note = MemoValue(kNote, c.Values.Note);
    TNvxResult result;
    switch (c.Kind) {
      case Change::TKind::Append:
        std::fill(record.begin(), record.end(), uint8_t{0});
        result = t.InitNewRecord(record.data());
        t.SetIntegerField(record.data(), kNr, false, c.Values.Nr);
        t.SetStringField(record.data(), kName, false, c.Values.Name);
        if (result.Ok())
          result = t.AppendRecord(record.data(), c.Values.Note.empty() ? TNvxBlobDataList{} : note).Status();
        break;
      case Change::TKind::Modify:
        result = t.ReadRecord(c.RecordNo, old.data());
        record = old;
        t.SetStringField(record.data(), kName, false, c.Values.Name);
        if (result.Ok()) result = t.ModifyRecord(record.data(), old.data(), c.RecordNo, note);
        break;
      case Change::TKind::Delete:
        result = t.DeleteRecord(nullptr, c.RecordNo);
        break;
    }
    if (result.Failed()) return result;
  }
  return TNvxResult::Success();
}

// One transaction: begun, applied, ended by a commit. CommitBegun tells
// whether the changes were all made and the commit started.
TNvxResult RunTransaction(TNvxTable& t, const std::vector<Change>& changes, bool* commitBegun = nullptr) {
  t.Services().SetTransactionState(TNvxTransactionState::Running);
  const TNvxResult applied = ApplyTo(t, changes);
  t.Services().SetTransactionState(TNvxTransactionState::Idle);
  if (commitBegun != nullptr) *commitBegun = applied.Ok();
  TNvxResult first = applied;
  nvx::engine::NvxEndTransaction({&t}, applied.Ok(), [&](TNvxResult step) {
    if (first.Ok() && step.Failed()) first = step;
  });
  return first;
}

// The session's tables on the machine's disk.
void OnMachine(Session& session, fstest::FaultInjectingFileSystem& machine) {
  session.Services().SetDatabaseFileSystem(&machine);
  session.Services().SetDirectoryFileSystem(&machine);
}

Rows Read(TNvxTable& t) {
  Rows rows;
  Bytes r = NewRecord(t);
  for (int32_t n = 1; n <= t.GetRecordCount(); ++n) {
    Row row;
    if (t.ReadRecord(n, r.data()).Failed()) row.Name = "<unreadable>";
    (void)t.GetIntegerField(r.data(), kNr, row.Nr);
    (void)t.GetStringField(r.data(), kName, row.Name);
    if (t.GetMemoText(r.data(), kNote, false, -1, row.Note).Failed()) row.Note = "<memo unreadable>";
    rows.push_back(std::move(row));
  }
  return rows;
}

// The changes to cut at among 1 .. Total: all of them in a full sweep, else
// the first ones, an even spread and the last ones.
std::vector<int64_t> CutPoints(int64_t total) {
  const char* full = std::getenv("NVX_FULL_CRASH_SWEEP");
  std::set<int64_t> cuts;
  const bool every = full != nullptr && std::string(full) == "1";
  constexpr int64_t kFirst = 40, kSpread = 30, kLast = 6;
  for (int64_t n = 1; n <= total; ++n)
    if (every || n <= kFirst || n > total - kLast || (n - kFirst) % std::max<int64_t>(1, total / kSpread) == 0)
      cuts.insert(n);
  return {cuts.begin(), cuts.end()};
}

// The power loss of a cut point: torn sectors of the write it stops, and the
// share of unsynced sectors that reach the disk all the same. A header that
// reached the disk without the blocks its file grew by is rare among them:
// TableSpillLeftoverTest makes that state on purpose.
struct Loss {
  int32_t TornSectors;
  double UnsyncedSurvival;
};
constexpr Loss kLosses[] = {{0, 0}, {1, 0.5}, {3, 1.0}, {0, 0.25}, {0, 0.05}};

struct Variant {
  const char* Name;
  bool WithMemos;
};
void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.Name; }

class TableSpillCrashTest : public TableTest, public ::testing::WithParamInterface<Variant> {
protected:
  // Three transactions, each larger than the budget, and the rows after each.
  TableSpillCrashTest() {
    Plan plan(GetParam().WithMemos);
    states_.assign(1, {});
    for (const auto& [appends, modifies, deletes] :
         {std::tuple{400, 0, 0}, std::tuple{200, 60, 20}, std::tuple{300, 80, 30}}) {
      transactions_.push_back(plan.Next(states_.back(), appends, modifies, deletes));
      states_.push_back(states_.back());
      Plan::Apply(states_.back(), transactions_.back());
    }
  }

  // What a run of the transactions got through before the machine stopped.
  struct Run {
    int32_t Committed = 0;
    bool CommitBegun = false; // of the next transaction
    int32_t Spills = 0;
    int64_t Changes = 0;
  };

  // Makes the table in Root and runs the transactions on it, the power lost
  // at the Cut-th change of the disk after the table's making (0: never).
  Run RunTransactions(const std::string& root, fstest::FaultInjectingFileSystem& machine, int64_t cut,
                      int32_t tornSectors) {
    const BootManager boot(true, kBudgetKB);
    Session writer(root, tables_, 2, 200);
    OnMachine(writer, machine);
    TNvxTable& t = writer.NewTable(kTableName);
    writer.Create(t, 5, {{"Nr", ctLongInt}, {"Name", ctString, 30}, {"Notiz", ctMemo}});
    writer.Open(t);
    EXPECT_TRUE(t.CreateIndex("NrIdx", "Nr", {}, 0, true).Ok()) << writer.Services().GetErrorText();
    EXPECT_TRUE(t.CreateIndex("NameIdx", "Name", {}, 0, false).Ok()) << writer.Services().GetErrorText();
    const int64_t start = machine.Changes();
    if (cut > 0) machine.PowerLossAt(start + cut, tornSectors);
    Run run;
    for (const std::vector<Change>& changes : transactions_) {
      const TNvxResult result = RunTransaction(t, changes, &run.CommitBegun);
      if (machine.IsDown()) break;
      EXPECT_EQ(result, TNvxResult::Success()) << writer.Services().GetErrorText();
      ++run.Committed;
      run.CommitBegun = false;
    }
    run.Spills = t.SpillCount();
    run.Changes = machine.Changes() - start;
    return run;
  }

  std::vector<std::vector<Change>> transactions_;
  std::vector<Rows> states_; // after 0, 1, ... transactions
};

TEST_P(TableSpillCrashTest, APowerLossAtAnyChangeOfSpillingTransactionsLeavesEachWholeOrAbsent) {
  int64_t total = 0;
  {
    nvxtest::TempDir copy;
    ThvOSFileSystem os;
    os.SetRoot(copy.Path().string());
    fstest::FaultInjectingFileSystem machine(os);
    machine.SyncsReachTheDisk = false;
    const Run run = RunTransactions(copy.Path().string(), machine, 0, 0);
    ASSERT_EQ(run.Committed, static_cast<int32_t>(transactions_.size()));
    ASSERT_GT(run.Spills, 5) << "every transaction spills";
    total = run.Changes;
  }

  int32_t commitsThatMadeIt = 0;
  const std::vector<int64_t> cuts = CutPoints(total);
  for (const int64_t cut : cuts) {
    SCOPED_TRACE("power lost at change " + std::to_string(cut) + " of " + std::to_string(total));
    const Loss loss = kLosses[static_cast<size_t>(cut) % std::size(kLosses)];
    nvxtest::TempDir copy;
    const std::string root = copy.Path().string();
    ThvOSFileSystem os;
    os.SetRoot(root);
    fstest::FaultInjectingFileSystem machine(os);
    machine.SyncsReachTheDisk = false;
    machine.UnsyncedSurvival = loss.UnsyncedSurvival;
    machine.Seed = static_cast<uint32_t>(cut);
    const Run run = RunTransactions(root, machine, cut, loss.TornSectors);
    ASSERT_TRUE(machine.IsDown()) << "the run made fewer changes than at first";
    machine.Restart();

    const BootManager boot(true, kBudgetKB);
    Session reader(root, tables_, 3, 300);
    OnMachine(reader, machine);
    TNvxTable& t = reader.NewTable(kTableName);
    t.SetFlags(kNvxOpenRights);
    ASSERT_EQ(t.Open(false), TNvxResult::Success()) << reader.Services().GetErrorText();
    const Rows rows = Read(t);
    const auto committed = static_cast<size_t>(run.Committed);
    if (run.CommitBegun && rows == states_[committed + 1]) {
      ++commitsThatMadeIt;
    } else {
      EXPECT_EQ(rows.size(), states_[committed].size());
      EXPECT_TRUE(rows == states_[committed]) << "the table holds a part of transaction " << committed + 1
                                              << (run.CommitBegun ? " (its commit had begun)" : "");
    }
    ExpectSound(reader, t);
    if (HasFailure()) return;
  }
  RecordProperty("Changes", static_cast<int>(total));
  RecordProperty("CutPoints", static_cast<int>(cuts.size()));
  RecordProperty("CommitsThatMadeItBeforeTheLoss", commitsThatMadeIt);
}

INSTANTIATE_TEST_SUITE_P(Rows, TableSpillCrashTest,
                         ::testing::Values(Variant{"WithMemos", true}, Variant{"WithoutMemos", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// What reached the disk of one file's writes since the last commit (every
// other file of the table holds the spill whole): the file's header as the
// spill wrote it or not, the part the file grew by or not. All: every file
// of the table so.
enum class TLeftFile { Memo, Data, Indexes, All };
struct Survival {
  const char* Name;
  TLeftFile File;
  bool NewHeader;
  bool NewTail;
};
void PrintTo(const Survival& s, std::ostream* out) { *out << s.Name; }

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The files of the table that a case leaves in part, with the length of
// each one's header: the memo file's block 0, the data file's bytes before
// record 1, an index file's page 0 (its page size at byte 6).
std::vector<std::pair<std::string, size_t>> LeftFiles(TLeftFile file, const fs::path& dir, size_t dataHeader) {
  std::vector<std::pair<std::string, size_t>> files;
  const auto left = [file](TLeftFile one) { return file == one || file == TLeftFile::All; };
  if (left(TLeftFile::Memo)) files.emplace_back("Lager.mmo", TNvxMemoFile::kMemoBlockSize);
  if (left(TLeftFile::Data)) files.emplace_back(kTableName, dataHeader);
  if (left(TLeftFile::Indexes))
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      const std::string extension = entry.path().extension().string();
      if (extension.size() != 4 || extension.compare(0, 3, ".in") != 0) continue;
      const std::string bytes = FileBytes(entry.path());
      if (bytes.size() < 10) continue;
      uint32_t pageSize = 0;
      for (int i = 3; i >= 0; --i) pageSize = pageSize << 8 | static_cast<uint8_t>(bytes[6 + static_cast<size_t>(i)]);
      files.emplace_back(name, pageSize);
    }
  return files;
}

class TableSpillLeftoverTest : public TableTest, public ::testing::WithParamInterface<Survival> {};

TEST_P(TableSpillLeftoverTest, ASpilledTransactionWhoseFileReachedTheDiskInPartIsUndone) {
  nvxtest::TempDir before, left;
  Plan plan(true);
  Rows committed;
  size_t dataHeader = 0;
  {
    const BootManager boot(true, kBudgetKB);
    Session session(dir.Path().string(), tables_, 2, 200);
    TNvxTable& t = session.NewTable(kTableName);
    session.Create(t, 5, {{"Nr", ctLongInt}, {"Name", ctString, 30}, {"Notiz", ctMemo}});
    session.Open(t);
    ASSERT_TRUE(t.CreateIndex("NrIdx", "Nr", {}, 0, true).Ok()) << session.Services().GetErrorText();
    ASSERT_TRUE(t.CreateIndex("NameIdx", "Name", {}, 0, false).Ok()) << session.Services().GetErrorText();
    const std::vector<Change> first = plan.Next(committed, 100, 0, 0);
    ASSERT_EQ(RunTransaction(t, first), TNvxResult::Success()) << session.Services().GetErrorText();
    Plan::Apply(committed, first);
    dataHeader = static_cast<size_t>(t.DataFile()->HeaderSize());
    fs::copy(dir.Path(), before.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The next transaction's changes and its journal reach the files, and
    // the machine stops.
    t.Services().SetTransactionState(TNvxTransactionState::Running);
    ASSERT_EQ(ApplyTo(t, plan.Next(committed, 300, 40, 10)), TNvxResult::Success());
    ASSERT_EQ(t.FlushTransaction(), TNvxResult::Success());
    fs::copy(dir.Path(), left.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  const Survival& s = GetParam();
  const auto files = LeftFiles(s.File, left.Path(), dataHeader);
  ASSERT_EQ(files.size(), s.File == TLeftFile::All ? 4u : s.File == TLeftFile::Indexes ? 2u : 1u);
  for (const auto& [name, header] : files) {
    SCOPED_TRACE(name);
    const std::string old = FileBytes(before.Path() / name);
    const std::string spilled = FileBytes(left.Path() / name);
    ASSERT_GT(spilled.size(), old.size()) << "the file grew";
    ASSERT_GT(old.size(), header);
    std::string bytes = spilled.substr(0, s.NewTail ? spilled.size() : old.size());
    if (!s.NewHeader) std::copy_n(old.begin(), header, bytes.begin());
    std::ofstream(left.Path() / name, std::ios::binary | std::ios::trunc) << bytes;
  }

  const BootManager boot(true, kBudgetKB);
  Session reader(left.Path().string(), tables_, 3, 300);
  TNvxTable& t = reader.NewTable(kTableName);
  t.SetFlags(kNvxOpenRights);
  ASSERT_EQ(t.Open(false), TNvxResult::Success()) << reader.Services().GetErrorText();
  EXPECT_TRUE(Read(t) == committed);
  ExpectSound(reader, t);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TableSpillLeftoverTest,
    ::testing::Values(Survival{"MemoNewHeaderWithoutTail", TLeftFile::Memo, true, false},
                      Survival{"MemoOldHeaderWithTail", TLeftFile::Memo, false, true},
                      Survival{"MemoOldHeaderWithoutTail", TLeftFile::Memo, false, false},
                      Survival{"DataNewHeaderWithoutTail", TLeftFile::Data, true, false},
                      Survival{"DataOldHeaderWithTail", TLeftFile::Data, false, true},
                      Survival{"DataOldHeaderWithoutTail", TLeftFile::Data, false, false},
                      Survival{"IndexNewHeaderWithoutTail", TLeftFile::Indexes, true, false},
                      Survival{"IndexOldHeaderWithTail", TLeftFile::Indexes, false, true},
                      Survival{"IndexOldHeaderWithoutTail", TLeftFile::Indexes, false, false},
                      Survival{"AllNewHeaderWithoutTail", TLeftFile::All, true, false},
                      Survival{"AllOldHeaderWithTail", TLeftFile::All, false, true}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace table_spill_crash_test
} // namespace
