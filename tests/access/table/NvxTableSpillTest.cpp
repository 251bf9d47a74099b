// Transactions larger than the cache budget: the table writes its modified
// pages to its files before the commit (journal first), so a load in one
// transaction stays within the budget by the memory the cache reports, and
// a rollback or a reopen after the commit finds exactly what it must, in a
// folder database and in a single-file one.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "access/table/NvxTableJournalGroup.h"
#include "foundation/NvxPageMan.h"
#include "tests/access/BootDatabase.h"
#include "tests/access/TableTestSupport.h"

namespace {
namespace table_spill_test {

using namespace tabletest;
namespace fs = std::filesystem;

constexpr int32_t kBudgetKB = 256;
constexpr int16_t kNr = 1, kText = 2, kNote = 3;
constexpr const char* kTableName = "Ladung.dat";

// Row i's 40-byte text.
std::string TextOf(int32_t i) {
  std::string text = "Zeile " + std::to_string(i) + " ";
  while (text.size() < 40) text += static_cast<char>('a' + (i + static_cast<int32_t>(text.size())) % 26);
  return text;
}

// Counts the writes that reach each tile of the files whose names hold Part.
class TileWriteCounter : public ThvOSFileSystem {
public:
  explicit TileWriteCounter(std::string part) : part_(std::move(part)) {}
  std::map<int64_t, int32_t> Writes; // by tile

  ThvFileHandle CreateFile(std::string_view name) override { return Watch(ThvOSFileSystem::CreateFile(name), name); }
  ThvFileHandle OpenFile(std::string_view name, uint32_t mode) override {
    return Watch(ThvOSFileSystem::OpenFile(name, mode), name);
  }
  void CloseFile(ThvFileHandle handle) override {
    watched_.erase(handle);
    ThvOSFileSystem::CloseFile(handle);
  }
  int32_t Write(ThvFileHandle handle, const void* buffer, int64_t position, int32_t count) override {
    constexpr int64_t kTile = 8192;
    if (watched_.count(handle) != 0)
      for (int64_t tile = position / kTile; tile * kTile < position + count; ++tile) ++Writes[tile];
    return ThvOSFileSystem::Write(handle, buffer, position, count);
  }

private:
  ThvFileHandle Watch(ThvFileHandle handle, std::string_view name) {
    if (handle > 0 && name.find(part_) != std::string_view::npos) watched_.insert(handle);
    return handle;
  }
  std::string part_;
  std::set<ThvFileHandle> watched_;
};

class TableSpillTest : public TableTest, public ::testing::WithParamInterface<Place> {
protected:
  // The database of one boot: a page manager with the small budget, the
  // folder or the container, and a session on it.
  struct Boot {
    Boot(TableSpillTest& test, const std::string& root)
        : manager(true, kBudgetKB), db(test.os_, root, test.GetParam().InContainer, true),
          session(root, test.tables_, 2, 200) {
      db.Attach(session, test.os_);
    }
    BootManager manager;
    Database db;
    Session session;
  };

  TableSpillTest() { os_.SetRoot(dir.Path().string()); }

  std::unique_ptr<Boot> NewBoot() { return std::make_unique<Boot>(*this, dir.Path().string()); }

  static TNvxTable& CreateLoadTable(Session& session, nvx::engine::TNvxTableTiming timing = {}) {
    TNvxTable& t = session.NewTable(kTableName, std::move(timing));
    session.Create(t, 5, {{"Nr", ctLongInt}, {"Text", ctString, 40}, {"Notiz", ctMemo}});
    session.Open(t);
    EXPECT_TRUE(t.CreateIndex("NrIdx", "Nr", {}, 0, true).Ok()) << session.Services().GetErrorText();
    return t;
  }
  static TNvxTable& OpenLoadTable(Session& session) {
    TNvxTable& t = session.NewTable(kTableName);
    session.Open(t);
    return t;
  }

  static TNvxResult Append(TNvxTable& t, int32_t nr, const std::string& text, const std::string& note) {
    Bytes r = NewRecord(t);
    if (const TNvxResult init = t.InitNewRecord(r.data()); init.Failed()) return init;
    t.SetIntegerField(r.data(), kNr, false, nr);
    t.SetStringField(r.data(), kText, false, text);
    return t.AppendRecord(r.data(), note.empty() ? TNvxBlobDataList{} : MemoValue(kNote, note)).Status();
  }

  // Every record's fields and the index order.
  static std::vector<std::string> Contents(TNvxTable& t) {
    std::vector<std::string> rows;
    Bytes r = NewRecord(t);
    for (int32_t n = 1; n <= t.GetRecordCount(); ++n) {
      EXPECT_EQ(t.ReadRecord(n, r.data()), TNvxResult::Success());
      int32_t nr = 0;
      std::string text, note;
      (void)t.GetIntegerField(r.data(), kNr, nr);
      (void)t.GetStringField(r.data(), kText, text);
      EXPECT_EQ(t.GetMemoText(r.data(), kNote, false, -1, note), TNvxResult::Success());
      rows.push_back(std::to_string(nr) + "/" + text + "/" + note);
    }
    rows.push_back(IndexOrder(t));
    return rows;
  }
  static std::string IndexOrder(TNvxTable& t) {
    const auto slot = static_cast<uint8_t>(t.IndexSlotByName("NrIdx"));
    std::vector<uint8_t> key(static_cast<size_t>(t.GetIndex(slot)->KeyLength()));
    std::string order = "order";
    for (TNvxKeyResult step = t.IndexFirst(slot, key.data()); step.IsFound(); step = t.IndexNext(slot, key.data()))
      order += " " + std::to_string(ThvMemory::ReadInteger(key.data(), 0));
    return order;
  }

  static TNvxResult EndTransaction(TNvxTable& t, bool commit) {
    t.Services().SetTransactionState(TNvxTransactionState::Idle);
    TNvxResult first = TNvxResult::Success();
    nvx::engine::NvxEndTransaction({&t}, commit, [&](TNvxResult step) {
      if (first.Ok() && step.Failed()) first = step;
    });
    return first;
  }

  ThvOSFileSystem os_;
};

TEST_P(TableSpillTest, ALoadInOneTransactionStaysWithinTheBudgetCommitsAndReopensWithEveryRow) {
  constexpr int32_t kRows = 20000;
  int64_t peak = 0;
  {
    auto boot = NewBoot();
    TNvxTable& t = CreateLoadTable(boot->session);
    if (HasFatalFailure()) return;
    const TNvxPageManager& cache = *GetPageManager();
    t.Services().SetTransactionState(TNvxTransactionState::Running);
    for (int32_t i = 1; i <= kRows; ++i) {
      // Descending keys: every insertion lands in the index's first leaf.
      ASSERT_EQ(Append(t, kRows + 1 - i, TextOf(i), ""), TNvxResult::Success()) << t.Services().GetErrorText();
      peak = std::max(peak, cache.CacheSize());
    }
    EXPECT_GT(t.SpillCount(), 0);
    ASSERT_EQ(EndTransaction(t, true), TNvxResult::Success()) << t.Services().GetErrorText();
    // The rows hold several times the budget; the cache never held more than
    // the budget and a change's pages.
    EXPECT_GT(t.DataFile()->Storage().FileSize(), 3 * kBudgetKB * 1024);
  }
  EXPECT_LE(peak, (kBudgetKB + 64) * 1024) << "peak of the cache";
  RecordProperty("PeakCacheKB", static_cast<int>(peak / 1024));

  auto boot = NewBoot();
  TNvxTable& t = OpenLoadTable(boot->session);
  ASSERT_EQ(t.GetRecordCount(), kRows);
  Bytes r = NewRecord(t);
  for (int32_t n = 1; n <= kRows; ++n) {
    ASSERT_EQ(t.ReadRecord(n, r.data()), TNvxResult::Success());
    int32_t nr = 0;
    std::string text;
    (void)t.GetIntegerField(r.data(), kNr, nr);
    (void)t.GetStringField(r.data(), kText, text);
    ASSERT_EQ(nr, kRows + 1 - n);
    ASSERT_EQ(text, TextOf(n));
  }
  ExpectSound(boot->session, t);
}

TEST_P(TableSpillTest, ARollbackOfASpilledTransactionRestoresEveryRecord) {
  constexpr int32_t kCommitted = 1500, kAppended = 12000;
  std::vector<std::string> before;
  {
    auto boot = NewBoot();
    TNvxTable& t = CreateLoadTable(boot->session);
    if (HasFatalFailure()) return;
    for (int32_t i = 1; i <= kCommitted; ++i)
      ASSERT_EQ(Append(t, i * 2, TextOf(i), i % 3 == 0 ? "Notiz " + TextOf(i) : ""), TNvxResult::Success());
    ASSERT_EQ(t.Flush(false), TNvxResult::Success());
    before = Contents(t);

    t.Services().SetTransactionState(TNvxTransactionState::Running);
    Bytes old = NewRecord(t);
    for (int32_t n = 1; n <= kCommitted; n += 7) {
      ASSERT_EQ(t.ReadRecord(n, old.data()), TNvxResult::Success());
      Bytes changed = old;
      t.SetIntegerField(changed.data(), kNr, false, -n);
      t.SetStringField(changed.data(), kText, false, "geaendert");
      ASSERT_EQ(t.ModifyRecord(changed.data(), old.data(), n, MemoValue(kNote, std::string(300, 'x'))),
                TNvxResult::Success())
          << t.Services().GetErrorText();
    }
    for (int32_t n : {kCommitted, 700, 3, 1})
      ASSERT_EQ(t.DeleteRecord(nullptr, n), TNvxResult::Success()) << t.Services().GetErrorText();
    for (int32_t i = 1; i <= kAppended; ++i)
      ASSERT_EQ(Append(t, 100000 + i, TextOf(i), i % 5 == 0 ? "neu " + TextOf(i) : ""), TNvxResult::Success())
          << t.Services().GetErrorText();
    EXPECT_GT(t.SpillCount(), 0);
    ASSERT_EQ(EndTransaction(t, false), TNvxResult::Success()) << t.Services().GetErrorText();

    EXPECT_EQ(Contents(t), before);
    ExpectSound(boot->session, t);
  }
  // The files hold the same.
  auto boot = NewBoot();
  TNvxTable& t = OpenLoadTable(boot->session);
  EXPECT_EQ(Contents(t), before);
}

TEST_P(TableSpillTest, ASpillOutsideATransactionEndsItsJournalAndTheNextChangeStartsOne) {
  auto boot = NewBoot();
  // The test's clock: no random release of the lock flushes meanwhile.
  TNvxTable& t = CreateLoadTable(boot->session, clock.Timing());
  if (HasFatalFailure()) return;
  ASSERT_EQ(t.WriteLock(), TNvxResult::Success());
  for (int32_t i = 1; t.SpillCount() < 2; ++i) {
    ASSERT_LT(i, 100000) << "no spill";
    ASSERT_EQ(Append(t, i, TextOf(i), ""), TNvxResult::Success()) << t.Services().GetErrorText();
    // Every change, the first after a spill too, has its journal.
    ASSERT_EQ(t.JournalState(), TNvxJournalState::Changes);
    ASSERT_TRUE(t.HasJournal());
  }
  (void)t.WriteUnlock();
  ASSERT_EQ(t.Flush(false), TNvxResult::Success());
  EXPECT_EQ(t.JournalState(), TNvxJournalState::None);
  ExpectSound(boot->session, t);
}

// The spills of a transaction write of an index only the pages not used of
// late: with descending keys every insertion lands in the first leaf, and its
// path stays in the cache, modified, through every spill; the pages that
// splits leave behind are written once (counted in a folder). A killed
// process leaves such an index file, and a rollback undoes such a transaction.
TEST_P(TableSpillTest, ASpillWritesTheIndexPagesNotUsedOfLateOnceAndKeepsTheHotOnesModified) {
  constexpr int32_t kCommitted = 500;
  const bool counted = !GetParam().InContainer;
  TileWriteCounter disk("NrIdx");
  disk.SetRoot(dir.Path().string());
  nvxtest::TempDir left;
  std::vector<std::string> before;
  {
    const BootManager manager(true, kBudgetKB);
    Database db(disk, dir.Path().string(), GetParam().InContainer, true);
    Session session(dir.Path().string(), tables_, 2, 200);
    db.Attach(session, disk);
    TNvxTable& t = CreateLoadTable(session);
    if (HasFatalFailure()) return;
    for (int32_t i = 1; i <= kCommitted; ++i)
      ASSERT_EQ(Append(t, 1000000 + i, TextOf(i), ""), TNvxResult::Success()) << t.Services().GetErrorText();
    ASSERT_EQ(t.Flush(false), TNvxResult::Success());
    before = Contents(t);

    disk.Writes.clear();
    t.Services().SetTransactionState(TNvxTransactionState::Running);
    // The index grows past the pages the cache keeps modified.
    for (int32_t i = 1; i <= 20000 || t.SpillCount() < 6; ++i) {
      ASSERT_LT(i, 200000) << "no spill";
      ASSERT_EQ(Append(t, 900000 - i, TextOf(i), i % 4 == 0 ? "Notiz " + TextOf(i) : ""), TNvxResult::Success())
          << t.Services().GetErrorText();
    }
    // Past the header (its flush mark is written at each spill), no tile was
    // written twice: the hot ones not at all.
    disk.Writes.erase(0);
    if (counted) {
      EXPECT_FALSE(disk.Writes.empty()) << "the spills wrote pages of the index";
      for (const auto& [tile, writes] : disk.Writes) EXPECT_EQ(writes, 1) << "tile " << tile;
    }
    fs::copy(dir.Path(), left.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);

    ASSERT_EQ(EndTransaction(t, false), TNvxResult::Success()) << t.Services().GetErrorText();
    EXPECT_EQ(Contents(t), before);
    ExpectSound(session, t);
  }
  // The files as the spills left them, the journal with them: the opener
  // undoes the transaction.
  os_.SetRoot(left.Path().string());
  const BootManager manager(true, kBudgetKB);
  Database db(os_, left.Path().string(), GetParam().InContainer, true);
  Session reader(left.Path().string(), tables_, 3, 300);
  db.Attach(reader, os_);
  TNvxTable& t = OpenLoadTable(reader);
  EXPECT_EQ(Contents(t), before);
  ExpectSound(reader, t);
}

INSTANTIATE_TEST_SUITE_P(Places, TableSpillTest,
                         ::testing::Values(Place{"Folder", false}, Place{"Container", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace table_spill_test
} // namespace
