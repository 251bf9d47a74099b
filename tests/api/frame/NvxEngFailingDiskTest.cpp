// The catch-all's last leg: every family of the interface driven while the
// disk under the database fails (every read, write, flush, size change and
// open, and size changes that raise). Each call answers a code, none lets an
// exception out (the functions are noexcept: one would end the program), and
// the session closes cleanly once the disk works again. An index whose
// batched keys cannot go in tells so in its information record.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/cursor/NvxEngFulltextSearchRec.h"
#include "api/record/NvxEngRecord.h"
#include "api/statement/NvxEngStatement.h"
#include "access/session/NvxLocSess.h"
#include "access/table/NvxTable.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/table/NvxEngTable.h"
#include "storage/NvxIndexFile.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/RecordCodec.h"
#include "tests/api/TableDefinitions.h"
#include "tests/support/FaultInjectingFileSystem.h"

namespace failing_disk_test {

namespace {

using apitest::ColumnSpec;
using apitest::TTableDefinition;
using fstest::FsCall;

// One definition serves to create the table, to alter it and to create a second one under another
// name. Columns are addressed by their position from 1: Name is 2, Menge 3 and Notiz 4, the
// numbers that the record and blob calls use.
TTableDefinition Kunden(const std::string& Name) {
  TTableDefinition table;
  table.Spec.Name = Name;
  table.Columns = {ColumnSpec("Nr", ctRecordId, 1), ColumnSpec("Name", ctString, 20), ColumnSpec("Menge", ctLongInt),
                   ColumnSpec("Notiz", ctMemo)};
  table.Keys = {TNvxKeySpec{false, "NachName", "Name"}};
  return table;
}

// The real disk stays underneath and the fault layer stands between it and the engine, so a test
// can let all file calls fail and later have them work on intact files.
class EngineFailingDisk : public apitest::ApiTest {
protected:
  // The order matters: the database is created on the plain disk first, then the fault layer is
  // registered for its folder, and only then is the database opened, so that its files are opened
  // through the layer.
  void SetUp() override {
    session_ = NewSession();
    const std::string location = dir.File("db");
    ASSERT_EQ(NvxCreateDatabase(session_, kNvxDirectoryDatabase, location.c_str(), 1, 1, u""), 0);
    disk_.SetRoot(location);
    auto faults = std::make_unique<fstest::FaultInjectingFileSystem>(disk_);
    // The page manager takes ownership two lines below. This plain pointer is kept to switch
    // faults on and off and must not be deleted here.
    faults_ = faults.get();
    GetPageManager()->RegisterFileSystem(NvxAnsiToWide(location), std::move(faults));
    ASSERT_EQ(NvxOpenDatabase(session_, location.c_str(), u"", u"", 4096, 0), 0) << LastError(session_);
    ASSERT_EQ(Kunden("Kunden").Create(session_), 0) << LastError(session_);
    table_ = NvxOpenTable(session_, u"Kunden", u"", 0x0F, 0, 0);
    ASSERT_GT(table_, 0) << LastError(session_);
    cursor_ = NvxCursorOpen(table_, "Kunden");
    // Menge runs from 0 to 19 and the names from Kunde0 to Kunde19, so conditions such as Menge >
    // 3 and the search for Kunde5 have something to find.
    for (int i = 0; i < 20; ++i) {
      ASSERT_EQ(NvxCursorInsert(cursor_), 0);
      apitest::RecordBuffer record(cursor_);
      // The new record is read into the buffer before two columns are set, because Write hands
      // back the whole record and not just the changed columns.
      ASSERT_EQ(record.Read(), 0);
      record.SetText(2, "Kunde" + std::to_string(i));
      record.SetInteger(3, i);
      ASSERT_EQ(record.Write(), 0);
      ASSERT_EQ(NvxCursorPostInsert(cursor_), 0);
    }
  }
  // Nothing is let through first and the number of failures has no limit, so the faults last until
  // Heal. Raising on a size change is a separate switch, since it throws where the other faults
  // answer an error.
  void FailEverything() {
    for (const FsCall call : {FsCall::Create, FsCall::Open, FsCall::Read, FsCall::Write, FsCall::GetSize,
                              FsCall::SetSize, FsCall::Flush, FsCall::Lock, FsCall::Delete, FsCall::Rename})
      faults_->Inject({.Call = call, .After = 0, .Times = -1});
    faults_->SetFileSizeRaises = true;
  }
  // Undoes both parts of FailEverything; the session cannot be expected to close cleanly while
  // either is still on.
  void Heal() {
    faults_->ClearFaults();
    faults_->SetFileSizeRaises = false;
  }

  ThvOSFileSystem disk_;
  fstest::FaultInjectingFileSystem* faults_ = nullptr;
  int16_t session_ = 0, table_ = 0, cursor_ = 0;
};

TEST_F(EngineFailingDisk, EveryFamilyAnswersACodeAndTheSessionClosesAfterwards) {
  const int16_t s = session_, t = table_, c = cursor_;
  // One large buffer serves as the output of several unrelated calls and as the code buffer of the
  // statements; nothing in it is read back by the test.
  std::array<uint8_t, 300000> block{};
  // The record size is asked while the disk still works, so the buffer has its proper length when
  // the reads begin to fail.
  std::vector<uint8_t> record(static_cast<size_t>(NvxCursorGetRecordSize(c)));
  char text[256];
  char16_t wide[256];
  uint8_t exact = 0;
  int16_t tag = 0;
  const uint8_t memo[] = {'a', 'b', 'c'};
  TNvxFulltextSearchRec search;
  search.KeywordColumn = u"Volltext";
  search.SearchText = u"x";
  std::array<uint8_t, TNvxFulltextSearchRec::kSize> searchBlock{};
  search.WriteTo(searchBlock);
  struct TCall {
    const char* Name;
    std::function<int32_t()> Run;
  };
  // The list runs from top to bottom, and its order follows ordinary use: create, open, rename and
  // delete a table, edit before post, insert before its post. An earlier failure changes the state
  // the later calls meet, which is intended. CursorDeleteAll stands near the end so that the calls
  // before it still have records to work on.
  const std::vector<TCall> calls{
      {"GetTableList", [&] { return NvxGetTableList(s, text, 255); }},
      {"TableExists", [&] { return NvxTableExists(s, "Kunden"); }},
      {"CreateTable", [&] { return Kunden("Neu").Create(s); }},
      {"OpenTable", [&] { return NvxOpenTable(s, u"Neu", u"", 0x0F, 0, 0); }},
      {"RenameTable", [&] { return NvxRenameTable(s, u"Neu", u"Neuer", u""); }},
      {"DeleteTable", [&] { return NvxDeleteTable(s, u"Neuer", u""); }},
      {"CloseUnusedTables", [&] { return NvxCloseUnusedTables(s); }},
      {"TableGetInfo", [&] { return NvxTableGetInfo(t, block.data()); }},
      {"TableGetProperties", [&] { return NvxTableGetProperties(t, block.data()); }},
      {"TableGetRecordCount", [&] { return NvxTableGetRecordCount(t); }},
      {"TableCreateIndex", [&] { return NvxTableCreateIndex(t, "NachMenge", "Menge", 0, 0, nullptr); }},
      {"TableRebuildIndexes", [&] { return NvxTableRebuildIndexes(t, nullptr, nullptr); }},
      {"GetIndexDefinition", [&] { return NvxGetIndexDefinition(t, "NachName", text, 255, 1, 0); }},
      {"TableGetIndexInfo", [&] { return NvxTableGetIndexInfo(t, "NachName", block.data()); }},
      {"TableDropIndex", [&] { return NvxTableDropIndex(t, "NachName"); }},
      {"TableResetAutoInc", [&] { return NvxTableResetAutoInc(t); }},
      {"TableCreateFulltextIndex", [&] { return NvxTableCreateFulltextIndex(t, "Volltext", "Name", "Kunden", nullptr); }},
      {"AlterTable", [&] { return Kunden("Kunden").Alter(t); }},
      {"CursorRefresh", [&] { return NvxCursorRefresh(c, 1); }},
      {"CursorFirst", [&] { return NvxCursorFirst(c); }},
      {"CursorLast", [&] { return NvxCursorLast(c); }},
      {"CursorMove", [&] { return NvxCursorMove(c, -3); }},
      {"CursorGotoRecordNumber", [&] { return NvxCursorGotoRecordNumber(c, 7); }},
      {"CursorGetRecordCount", [&] { return NvxCursorGetRecordCount(c); }},
      {"CursorSetIndex", [&] { return NvxCursorSetIndex(c, "NachName", 0); }},
      {"CursorSearchKey", [&] { return NvxCursorSearchKey(c, "NachName", u"Kunde5", &exact); }},
      {"CursorMarkMatching", [&] { return NvxCursorMarkMatching(c, u"Menge > 3", 1, nullptr); }},
      {"CursorMarkDuplicates", [&] { return NvxCursorMarkDuplicates(c, nullptr); }},
      {"CursorSetSqlFilter", [&] { return NvxCursorSetSqlFilter(c, u"Menge > 3", 1); }},
      {"CursorFulltextSearchEx", [&] { return NvxCursorFulltextSearchEx(c, searchBlock.data(), 0, nullptr); }},
      {"CursorReadRecord", [&] { return NvxCursorReadRecord(c, record.data(), static_cast<int32_t>(record.size())); }},
      {"CursorGetKeyText", [&] { return NvxCursorGetKeyText(c, wide, 255); }},
      {"CursorEdit", [&] { return NvxCursorEdit(c); }},
      {"CursorWriteBlob", [&] { return NvxCursorWriteBlob(c, 4, memo, 3); }},
      {"CursorPost", [&] { return NvxCursorPost(c); }},
      {"CursorInsert", [&] { return NvxCursorInsert(c); }},
      {"CursorPostInsert", [&] { return NvxCursorPostInsert(c); }},
      {"CursorCancel", [&] { return NvxCursorCancel(c); }},
      {"CursorGetBlobSize", [&] { return NvxCursorGetBlobSize(c, 4, 0, &tag); }},
      {"CursorAssign", [&] { return NvxCursorAssign(c, "Menge = Menge + 1"); }},
      {"CursorReplace", [&] { return NvxCursorReplace(c, "Menge > 0", "Menge = 1", nullptr, 0); }},
      {"CursorDelete", [&] { return NvxCursorDelete(c); }},
      {"CursorDeleteMarked", [&] { return NvxCursorDeleteMarked(c, nullptr, 0); }},
      {"CursorGetLockInfo", [&] { return NvxCursorGetLockInfo(c, block.data(), static_cast<int32_t>(block.size())); }},
      {"CursorOpen", [&] { return NvxCursorOpen(t, "Zweiter"); }},
      {"ExecuteStatements", [&] { return NvxExecuteStatements(s, 0, &c, 1, block.data(), u"Menge = 2", 1000); }},
      {"CompileCondition", [&] { return NvxCompileCondition(s, &c, 1, 0, block.data(), u"Menge > 1", 1000); }},
      {"CursorDeleteAll", [&] { return NvxCursorDeleteAll(c); }},
      {"SetTableLinks", [&] { return NvxSetTableLinks(s, u""); }},
  };
  // Faults start after the list is built. The entries are just functions at this point, so none
  // has run on a working disk.
  FailEverything();
  int32_t failed = 0;
  for (const TCall& call : calls) {
    const int32_t answer = call.Run();
    // Zero and positive answers are valid too, such as counts and handles, so they are not counted
    // as failures.
    if (answer < 0) ++failed;
    EXPECT_GE(answer, -205) << call.Name << ": a code of the interface";
  }
  // Without this the test could pass with all calls answered from memory and no fault ever met.
  EXPECT_GT(failed, 10) << "the failing disk reached the engine";
  // The disk must work again before closing, since closing a database may still have to write.
  Heal();
  (void)NvxCursorCancel(c);
  EXPECT_EQ(NvxCloseDatabase(s), 0) << LastError(s);
  EXPECT_EQ(NvxDeleteSession(s), 0);
}

// An index whose batched keys cannot go into its tree (a transaction past
// the cache budget batches the keys of an index that checks none; the leaves
// they go to cannot be read) answers -1 keys in its information record, never
// a count; once the disk works again it counts every key.
TEST_F(EngineFailingDisk, AnIndexWhoseBatchCannotGoInAnswersMinusOneKeys) {
  TNvxPageManager& cache = *GetPageManager();
  // The limit is held in bytes and changed in KB by a difference. A budget of 4096 KB is lowered
  // by 3840 to reach 256; one at or below 256 is left alone.
  const auto budgetKB = static_cast<int32_t>(cache.CacheLimit() / 1024);
  constexpr int32_t kSmallKB = 256;
  if (budgetKB > kSmallKB) cache.DecCacheLimit(budgetKB - kSmallKB);
  struct TBudgetBack {
    TNvxPageManager& Cache;
    int32_t KB;
    // The page manager is shared by the whole program, so the old budget has to come back even
    // when an ASSERT ends the test early. The difference is taken from the limit at that moment,
    // not from 256.
    ~TBudgetBack() {
      const auto now = static_cast<int32_t>(Cache.CacheLimit() / 1024);
      if (KB > now) Cache.IncCacheLimit(KB - now);
    }
  } budgetBack{cache, budgetKB};

  // Completes the statement text: for a table handle whose remainder is 3, "TransOn(" becomes
  // "TransOn(3)".
  const std::u16string slot = NvxAnsiToWide(std::to_string(table_ % 256)) + u")";
  std::array<uint8_t, 1024> code{};
  // The text is taken by value because the slot and the closing bracket are appended to it.
  const auto run = [&](std::u16string Text) {
    Text += slot;
    return NvxExecuteStatements(session_, 0, &cursor_, 1, code.data(), Text.c_str(), static_cast<int32_t>(code.size()));
  };
  // The index is made before the transaction and without a check for uniqueness; keys that had to
  // be checked could not wait in a batch.
  ASSERT_EQ(NvxTableCreateIndex(table_, "NachMenge", "Menge", 0, 0, nullptr), 0) << LastError(session_);
  ASSERT_EQ(run(u"TransOn("), 0) << LastError(session_);
  constexpr int32_t kRows = 30000;
  for (int32_t i = 0; i < kRows; ++i) {
    ASSERT_EQ(NvxCursorInsert(cursor_), 0);
    apitest::RecordBuffer record(cursor_);
    ASSERT_EQ(record.Read(), 0);
    record.SetText(2, "Neu" + std::to_string(i));
    // The multiplication scatters the keys over the index: i = 1 gives 4738, i = 2 gives 9476. It
    // needs 64 bits, as 29999 * 104729 is over three thousand million, beyond a 32-bit integer.
    record.SetInteger(3, static_cast<int32_t>((int64_t{i} * 104729) % 99991));
    ASSERT_EQ(record.Write(), 0);
    ASSERT_EQ(NvxCursorPostInsert(cursor_), 0) << LastError(session_);
  }
  // The number of waiting keys is not asked through the interface, so the test goes to the
  // engine's own table by its slot.
  nvx::engine::TNvxTable* engine = NvxEngLocalSession(session_)->EngineTableBySlot(NvxTableSlotOf(table_));
  ASSERT_NE(engine, nullptr);
  TNvxIndexFile& index = *engine->GetIndex(static_cast<uint8_t>(engine->IndexSlotByName("NachMenge")));
  // Secures the premise: if the keys had already gone into the tree, the failing reads below would
  // prove nothing about batches.
  ASSERT_GT(index.BatchedKeys(), 0) << "the keys wait in a batch";
  std::array<uint8_t, TNvxIndexInfoRec::kSize> block{};
  // Failing reads are enough here, because a key cannot go into a leaf that cannot be loaded.
  faults_->Inject({.Call = FsCall::Read, .After = 0, .Times = -1});
  // The answer is kept and checked after Heal, so the faults are gone before anything is reported.
  const int16_t asked = NvxTableGetIndexInfo(table_, "NachMenge", block.data());
  Heal();
  // The call itself succeeds; the trouble shows in the key figure alone, so a caller has to look
  // at both.
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(TNvxIndexInfoRec::ReadFrom(block).Figure3, -1) << "no count of keys that wait";

  ASSERT_EQ(NvxTableGetIndexInfo(table_, "NachMenge", block.data()), 0);
  // The 20 rows from SetUp and the 30000 new ones make 30020, so the failed attempt lost no key
  // and counted none twice.
  EXPECT_EQ(TNvxIndexInfoRec::ReadFrom(block).Figure3, 20 + kRows);
  // The transaction is ended before the database is closed, while the disk works and the small
  // budget still holds.
  ASSERT_EQ(run(u"TransOff("), 0) << LastError(session_);
  EXPECT_EQ(NvxCloseDatabase(session_), 0) << LastError(session_);
}

} // namespace

} // namespace failing_disk_test
