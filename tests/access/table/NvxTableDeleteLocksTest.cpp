// Deleting a record while this session holds another one (a form edits
// record 4 while a deletion by condition runs): the lock file is asked about
// the deleted record without giving up the held one. While another session
// writes the table the question waits for it as a reader does; whatever the
// answer, the held record stays named, and no wait holds the lock file's
// header or a table level it took.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "tests/access/TableTestSupport.h"

namespace {
namespace table_delete_locks_test {

using namespace tabletest;

class TableDeleteLocksTest : public TableTest {
protected:
  TableDeleteLocksTest() {
    TNvxTable& t = S().CreateTable("Kunden.dat", 5, {{"Nr", ctLongInt}, {"Text", ctMemo}});
    EXPECT_TRUE(t.CreateIndex("Nr", "Nr", {}, 0, false).Ok());
    for (int32_t n = 1; n <= 10; ++n) {
      Bytes r = NewRecord(t);
      t.SetIntegerField(r.data(), 1, false, n);
      EXPECT_TRUE(t.AppendRecord(r.data(), MemoValue(2, "Kunde " + std::to_string(n))).Ok());
    }
    EXPECT_EQ(t.Close(), TNvxResult::Success());
    other_ = OtherSession(2);
    a_ = &Open(S());
    b_ = &Open(*other_);
    // b edits record 4 all along; every pause of b runs Pause.
    EXPECT_EQ(b_->LockRecord(4, nullptr), TNvxResult::Success());
    IdleRelease(*b_);
    b_->Timing.Sleep = [this](uint32_t ms) {
      clock.Now += ms;
      ++clock.Sleeps;
      if (b_->LockFile()->GetHeaderLockDepth() > 0) ++sleepsHoldingTheHeader_;
      if (Pause) std::exchange(Pause, nullptr)();
    };
  }
  ~TableDeleteLocksTest() override { other_.reset(); }

  TNvxTable& Open(Session& session) {
    TNvxTable& t = session.NewTable("Kunden.dat", clock.Timing());
    session.Open(t);
    return t;
  }
  // b is left as it was before the deletion: no table level, no wait, no
  // header lock, and record 4 still its own in the lock file.
  void ExpectBHoldsOnlyRecordFour() {
    TNvxTable& b = *b_;
    EXPECT_EQ(b.ReadLockCount(), 0);
    EXPECT_EQ(b.WriteLockCount(), 0);
    EXPECT_FALSE(b.LockFile()->IsWaiting());
    EXPECT_EQ(b.LockFile()->GetHeaderLockDepth(), 0);
    EXPECT_EQ(sleepsHoldingTheHeader_, 0) << "no pause with the header lock held";
    EXPECT_EQ(b.LockFile()->GetRecordLock(), 4);
    IdleRelease(b);
    EXPECT_EQ(a_->LockRecord(4, nullptr).ErrorNumber(), 105) << "record 4 stays b's";
  }
  void IdleRelease(TNvxTable& t) { t.ReleaseIdleLock(clock.Now + 10); }
  // The record numbers of the table in record order.
  std::string Numbers(TNvxTable& t) {
    std::string numbers;
    Bytes r = NewRecord(t);
    for (int32_t n = 1; n <= t.GetRecordCount(); ++n) {
      EXPECT_EQ(t.ReadRecord(n, r.data()), TNvxResult::Success());
      int32_t nr = 0;
      (void)t.GetIntegerField(r.data(), 1, nr);
      numbers += (numbers.empty() ? "" : " ") + std::to_string(nr);
    }
    return numbers;
  }

  std::function<void()> Pause; // runs at b's next pause
  int32_t sleepsHoldingTheHeader_ = 0;
  std::unique_ptr<Session> other_;
  TNvxTable* a_ = nullptr;
  TNvxTable* b_ = nullptr;
};

// While a writes, whether another session names record 6 cannot be told: b
// waits for the table in turn, and deletes once a's level has ended.
TEST_F(TableDeleteLocksTest, ADeletionBesideAWriterWaitsForTheTableAndKeepsTheHeldRecord) {
  TNvxTable& a = *a_;
  TNvxTable& b = *b_;
  ASSERT_EQ(a.WriteLock(), TNvxResult::Success());
  ASSERT_EQ(a.DeleteRecord(nullptr, 2), TNvxResult::Success()); // 10 moves into 2
  bool writerDone = false;
  Pause = [&] {
    writerDone = true;
    (void)a.WriteUnlock();
  };
  EXPECT_EQ(b.DeleteRecord(nullptr, 6), TNvxResult::Success()); // 9 moves into 6
  EXPECT_TRUE(writerDone) << "b waited for the writer";
  EXPECT_EQ(Numbers(b), "1 10 3 4 5 9 7 8");
  ExpectBHoldsOnlyRecordFour();
}

// A writer that keeps the table for longer than b's LockingTimeout: the
// deletion is refused, and b keeps nothing of its wait.
TEST_F(TableDeleteLocksTest, ADeletionBesideAWriterThatStaysIsRefusedAfterTheTimeout) {
  TNvxTable& a = *a_;
  TNvxTable& b = *b_;
  ASSERT_EQ(a.WriteLock(), TNvxResult::Success());
  ASSERT_EQ(a.DeleteRecord(nullptr, 2), TNvxResult::Success());
  const uint32_t start = clock.Now;
  EXPECT_TRUE(b.DeleteRecord(nullptr, 6).Failed());
  EXPECT_GE(clock.Now - start, static_cast<uint32_t>(other_->Services().LockingTimeout)) << "b waited";
  ASSERT_EQ(a.WriteUnlock(), TNvxResult::Success());
  IdleRelease(a);
  EXPECT_EQ(a.GetRecordCount(), 9) << "only a's deletion";
  ExpectBHoldsOnlyRecordFour();
}

// A record that another session edits is not deleted; asking about it
// neither pauses with the header lock held nor gives up b's own record.
TEST_F(TableDeleteLocksTest, ARecordAnotherSessionEditsIsRefusedAndTheHeldOneStays) {
  TNvxTable& a = *a_;
  TNvxTable& b = *b_;
  ASSERT_EQ(a.LockRecord(6, nullptr), TNvxResult::Success());
  IdleRelease(a);
  EXPECT_EQ(b.DeleteRecord(nullptr, 6).ErrorNumber(), 105);
  EXPECT_EQ(b.GetRecordCount(), 10);
  IdleRelease(b);
  EXPECT_EQ(b.LockFile()->GetRecordLock(), 4);
  ASSERT_EQ(a.UnlockRecord(6), TNvxResult::Success());
  EXPECT_EQ(b.DeleteRecord(nullptr, 6), TNvxResult::Success());
  ExpectBHoldsOnlyRecordFour();
}

// b's question goes before its write lock, which waits for a's read level:
// a takes record 6 meanwhile. Asked again under the write lock, the record
// is a's and stays.
TEST_F(TableDeleteLocksTest, ARecordTakenWhileTheDeletionWaitsForTheTableIsRefused) {
  TNvxTable& a = *a_;
  TNvxTable& b = *b_;
  ASSERT_EQ(a.ReadLock(), TNvxResult::Success());
  bool taken = false;
  Pause = [&] {
    taken = a.LockRecord(6, nullptr).Ok();
    (void)a.ReadUnlock();
    IdleRelease(a);
  };
  EXPECT_EQ(b.DeleteRecord(nullptr, 6).ErrorNumber(), 105);
  EXPECT_TRUE(taken) << "a took record 6 while b waited";
  EXPECT_EQ(b.GetRecordCount(), 10);
  EXPECT_EQ(Numbers(b), "1 2 3 4 5 6 7 8 9 10");
  ASSERT_EQ(a.UnlockRecord(6), TNvxResult::Success());
  IdleRelease(a);
  ExpectBHoldsOnlyRecordFour();
}

} // namespace table_delete_locks_test
} // namespace
