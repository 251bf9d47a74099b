// Transactions of one table: a rollback undoes appends, changes and
// deletions to the byte (records, auto-number counter, memo and blob values,
// every index), a commit keeps them and removes the journal, changes made
// before the transaction started stay, and DeleteAll inside a transaction is
// undone like any deletion.

#include <gtest/gtest.h>

#include "tests/access/TableTestSupport.h"
#include "tests/support/FileContent.h"

namespace {
namespace table_transaction_test {

using namespace tabletest;

// Each test starts from the ten records of Items, changes them between Begin and End, and compares
// what Contents reads before and after. Begin only sets the session's transaction state, and the
// journal turns to that transaction with the next change to the table. End sets the state back to
// Idle before it commits or rolls back. The field numbers here are 1-based positions in the column
// list of Items, where Id is 1.
constexpr int16_t kNr = 2, kText = 3, kBild = 4;

class TableTransactionTest : public TableTest {
protected:
  // Record n gets the Nr n * 10 and a memo of 5 + n * 40 bytes, so 45 bytes for record 1 and 405
  // for record 10. The flush at the end matters to tests that read Posten.dat directly.
  TNvxTable& Items() {
    TNvxTable& t = S().CreateTable("Posten.dat", 5, {{"Id", ctRecordId, 1}, {"Nr", ctLongInt}, {"Text", ctMemo},
                                                      {"Bild", ctBlob}});
    EXPECT_TRUE(t.CreateIndex("Nummer2", "Nr", {}, 0, false).Ok()) << S().Services().GetErrorText();
    for (int32_t n = 1; n <= 10; ++n) Append(t, n * 10, "Memo " + std::string(static_cast<size_t>(n * 40), 'a'));
    EXPECT_EQ(t.Flush(false), TNvxResult::Success());
    return t;
  }
  // Returns the number of the new record. The checks are EXPECT, since gtest's ASSERT macros need
  // a function that returns void. The blob value is passed along even when it is empty.
  int32_t Append(TNvxTable& t, int32_t nr, const std::string& memo, const std::string& blob = "") {
    Bytes r = NewRecord(t);
    EXPECT_EQ(t.InitNewRecord(r.data()), TNvxResult::Success());
    t.SetIntegerField(r.data(), kNr, false, nr);
    TNvxBlobDataList values = MemoValue(kText, memo);
    values.push_back({kBild, blob, {}});
    const TNvxNumberResult appended = t.AppendRecord(r.data(), values);
    EXPECT_TRUE(appended.Ok()) << S().Services().GetErrorText();
    return appended.Value();
  }
  // ModifyRecord takes the old image besides the new one, so the stored record is read first and
  // the new one starts as its copy: only Nr and the given values differ. A failed ASSERT leaves
  // this helper, not the calling test.
  void Modify(TNvxTable& t, int32_t n, int32_t nr, const TNvxBlobDataList& values) {
    Bytes old = NewRecord(t);
    ASSERT_EQ(t.ReadRecord(n, old.data()), TNvxResult::Success());
    Bytes r = old;
    t.SetIntegerField(r.data(), kNr, false, nr);
    ASSERT_EQ(t.ModifyRecord(r.data(), old.data(), n, values), TNvxResult::Success()) << S().Services().GetErrorText();
  }
  // Every record with its memo and blob values, and the index order.
  std::vector<std::string> Contents(TNvxTable& t) {
    std::vector<std::string> rows;
    Bytes r = NewRecord(t);
    for (int32_t n = 1; n <= t.GetRecordCount(); ++n) {
      EXPECT_EQ(t.ReadRecord(n, r.data()), TNvxResult::Success());
      std::string memo, blob;
      int32_t nr = 0, id = 0;
      (void)t.GetIntegerField(r.data(), 1, id);
      (void)t.GetIntegerField(r.data(), kNr, nr);
      EXPECT_EQ(t.GetMemoText(r.data(), kText, false, -1, memo), TNvxResult::Success());
      EXPECT_EQ(t.GetBlobData(r.data(), kBild, blob), TNvxResult::Success());
      // Record 3 of Items gives "3/30/Memo aaa.../", with nothing after the last slash because its
      // blob is empty.
      rows.push_back(std::to_string(id) + "/" + std::to_string(nr) + "/" + memo + "/" + blob);
    }
    const int16_t slot = t.IndexSlotByName("Nummer2");
    std::vector<uint8_t> key(static_cast<size_t>(t.GetIndex(static_cast<uint8_t>(slot))->KeyLength()));
    std::string order = "order";
    // Walks the index from its first key to its last and notes the number at the start of each
    // key. The walk catches an index that no longer fits the records even when every record reads
    // back correctly. An empty index leaves the bare word "order".
    for (TNvxKeyResult step = t.IndexFirst(static_cast<uint8_t>(slot), key.data()); step.IsFound();
         step = t.IndexNext(static_cast<uint8_t>(slot), key.data()))
      order += " " + std::to_string(ThvMemory::ReadInteger(key.data(), 0));
    rows.push_back(order);
    return rows;
  }
  std::string JournalPath() { return dir.File("Posten.tra"); }
  void Begin() { S().Services().SetTransactionState(TNvxTransactionState::Running); }
  // The state goes back to Idle before the table is committed or rolled back. The loop then drops
  // write levels that are still counted, so a test ends without a lock whether or not it took one
  // itself.
  TNvxResult End(TNvxTable& t, bool commit) {
    S().Services().SetTransactionState(TNvxTransactionState::Idle);
    const TNvxResult result = commit ? t.CommitTransaction() : t.RollbackTransaction();
    while (t.WriteLockCount() > 0) (void)t.WriteUnlock();
    return result;
  }
};

TEST_F(TableTransactionTest, ARollbackLeavesTheDataFileAndTheValuesAsTheyWere) {
  TNvxTable& t = Items();
  const std::vector<std::string> before = Contents(t);
  const std::vector<uint8_t> dataBefore = nvxtest::ReadAllBytes(dir.File("Posten.dat"));

  ASSERT_EQ(t.WriteLock(), TNvxResult::Success());
  Begin();
  // Nr 5 sorts before the existing 10 to 100 and the next one, 500, after them, so both ends of
  // the index change.
  EXPECT_EQ(Append(t, 5, "neu elf", "blob elf"), 11);
  EXPECT_EQ(Append(t, 500, "neu zwoelf"), 12);
  Modify(t, 4, 45, MemoValue(kText, "geaendert"));
  ASSERT_EQ(t.DeleteRecord(nullptr, 3), TNvxResult::Success()); // record 12 moves to 3
  // Record 7 had Nr 70 and an empty blob. It now gets the lowest key of all and a blob of 3000
  // bytes.
  Modify(t, 7, 1, {{kBild, std::string(3000, 'b'), {}}});
  // After the first deletion 11 records are left, so this removes record 11, the one appended with
  // Nr 5. As the last record it leaves no gap for another to fill.
  ASSERT_EQ(t.DeleteRecord(nullptr, t.GetRecordCount()), TNvxResult::Success());
  // Record 3 is by now the former record 12, so a record that was both added and moved inside the
  // transaction is changed as well, and its memo is emptied.
  Modify(t, 3, 77, MemoValue(kText, ""));
  ASSERT_TRUE(std::filesystem::exists(JournalPath()));
  (void)t.WriteUnlock();
  ASSERT_EQ(End(t, false), TNvxResult::Success());

  EXPECT_EQ(Contents(t), before);
  EXPECT_FALSE(std::filesystem::exists(JournalPath()));
  // The file is compared byte by byte, so whatever the rollback left in memory has to be written
  // first.
  ASSERT_EQ(t.Flush(false), TNvxResult::Success());
  const std::vector<uint8_t> dataAfter = nvxtest::ReadAllBytes(dir.File("Posten.dat"));
  // The sizes must match before the comparison goes on: std::equal and std::mismatch get no end
  // for the second range and would read past a shorter one.
  ASSERT_EQ(dataAfter.size(), dataBefore.size());
  EXPECT_TRUE(std::equal(dataAfter.begin(), dataAfter.end(), dataBefore.begin()))
      << "first difference at byte " << std::mismatch(dataAfter.begin(), dataAfter.end(), dataBefore.begin()).first - dataAfter.begin();
  ExpectSound(S(), t);
}

TEST_F(TableTransactionTest, ACommitKeepsTheChangesAndRemovesTheJournal) {
  TNvxTable& t = Items();
  Begin();
  Append(t, 5, "elf");
  ASSERT_EQ(t.DeleteRecord(nullptr, 2), TNvxResult::Success());
  EXPECT_TRUE(std::filesystem::exists(JournalPath()));
  ASSERT_EQ(End(t, true), TNvxResult::Success());
  EXPECT_FALSE(std::filesystem::exists(JournalPath()));
  ASSERT_EQ(t.RollbackTransaction(), TNvxResult::Success()); // nothing left to undo
  // Ten records, one appended and one deleted, make 10 again. A rollback that still had something
  // to undo would also give 10, so the soundness check follows.
  EXPECT_EQ(t.GetRecordCount(), 10);
  ExpectSound(S(), t);
}

TEST_F(TableTransactionTest, ChangesOfBeforeTheTransactionAreNoPartOfIt) {
  TNvxTable& t = Items();
  ASSERT_EQ(t.WriteLock(), TNvxResult::Success());
  // Appended under the write lock but before Begin, so this record 11 has to survive the rollback.
  Append(t, 1, "vorher");
  Begin();
  Append(t, 2, "waehrend");
  // Changes the record from before the transaction. The rollback has to bring back its Nr 1 and
  // its memo "vorher", not remove the record.
  Modify(t, 11, 3, MemoValue(kText, "auch waehrend"));
  (void)t.WriteUnlock();
  ASSERT_EQ(End(t, false), TNvxResult::Success());
  const std::vector<std::string> rows = Contents(t);
  ASSERT_EQ(t.GetRecordCount(), 11);
  // Rows count from 0, so rows[10] is record 11. The index order follows it as rows[11].
  EXPECT_EQ(rows[10], "11/1/vorher/");
  ExpectSound(S(), t);
}

TEST_F(TableTransactionTest, TheJournalFollowsChangesFlushesAndTheTransaction) {
  TNvxTable& t = Items();
  EXPECT_EQ(t.JournalState(), TNvxJournalState::None);
  ASSERT_EQ(t.WriteLock(), TNvxResult::Success());
  Append(t, 1, "vorher");
  EXPECT_EQ(t.JournalState(), TNvxJournalState::Changes);
  Begin();
  Append(t, 2, "waehrend");
  EXPECT_EQ(t.JournalState(), TNvxJournalState::Transaction) << "the changes of before were flushed first";
  (void)t.WriteUnlock();
  ASSERT_EQ(End(t, true), TNvxResult::Success());
  EXPECT_EQ(t.JournalState(), TNvxJournalState::None);
  EXPECT_FALSE(std::filesystem::exists(JournalPath()));

  // The second transaction runs without an outer write lock, and its append alone brings the
  // journal to the Transaction state.
  Begin();
  Append(t, 3, "verworfen");
  EXPECT_EQ(t.JournalState(), TNvxJournalState::Transaction);
  ASSERT_EQ(End(t, false), TNvxResult::Success());
  EXPECT_EQ(t.JournalState(), TNvxJournalState::None);
  // The two records appended before, one ahead of the first transaction and one inside it, stay:
  // 10 + 2 = 12. The third is undone.
  EXPECT_EQ(t.GetRecordCount(), 12);
}

TEST_F(TableTransactionTest, DeleteAllInsideATransactionIsUndoneByTheRollback) {
  TNvxTable& t = Items();
  const std::vector<std::string> before = Contents(t);
  Begin();
  // DeleteAll returns the number of records it deleted, and the table already counts 0 inside the
  // transaction.
  EXPECT_EQ(t.DeleteAll(), TNvxNumberResult::Value(10));
  EXPECT_EQ(t.GetRecordCount(), 0);
  ASSERT_EQ(End(t, false), TNvxResult::Success());
  EXPECT_EQ(Contents(t), before);
  ExpectSound(S(), t);
}

TEST_F(TableTransactionTest, DeleteAllEmptiesEveryIndexAlsoWithoutTheIndexRight) {
  ASSERT_EQ(Items().Close(), TNvxResult::Success());
  TNvxTable& t = S().NewTable("Posten.dat");
  // The table is opened again with the rights to insert, modify and delete only, so emptying the
  // index must not depend on a further right.
  S().Open(t, kNvxOpenInsert | kNvxOpenModify | kNvxOpenDelete);
  EXPECT_EQ(t.DeleteAll(), TNvxNumberResult::Value(10));
  // No record rows and no keys after "order": both the records and the index are empty.
  EXPECT_EQ(Contents(t), std::vector<std::string>{"order"});
  EXPECT_EQ(t.MemoFile()->BlockCount(), 0);
  // An append after DeleteAll shows that the emptied data, memo and index files can be filled
  // again.
  Append(t, 3, "wieder");
  ExpectSound(S(), t);
}

} // namespace table_transaction_test
} // namespace
