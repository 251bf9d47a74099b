// Lock sets, transactions and the abort test of a local session: a lock set
// that one table refuses gives back what it took; a transaction ends only
// without leftover locks, commits or undoes every table (also past a table
// that fails), leaves no journal, and is undone when the database closes;
// the abort key is taken only when it is Ctrl+U and stops a long copy.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "platform/Keyboard.h"
#include "tests/access/IntegerRows.h"
#include "tests/access/LocalSessionTestSupport.h"
#include "tests/support/FaultInjectingFileSystem.h"

namespace {
namespace loc_sess_transaction_test {

using namespace sessiontest;
namespace fs = std::filesystem;

// The tests drive one or two sessions over the same database folder. OpenTables puts T1, T2 and so
// on into the slots of the same number, so slot n is table Tn and entry n - 1 of LockCounts. The
// calls under test are the session's lock sets, StartTransaction, EndTransaction and
// CloseDatabase. Their effect is read from lock counts, journals and, after closing and reopening,
// the rows on disk. The last two tests swap in a key queue as the keyboard to see when the abort
// key is taken.
constexpr uint16_t kAllRights = kNvxOpenRights;
// Column number of the integer field that the appended rows set and that Numbers reads back.
constexpr int16_t kNr = 3;

// A sorted set makes two listings comparable whatever order the directory is walked in. It holds
// names only; Bytes compares contents.
std::set<std::string> FilesIn(const std::string& Folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(Folder)) names.insert(entry.path().filename().string());
  return names;
}

std::string Bytes(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Unused entries are -1, not 0, because the array lock calls stop at the first negative entry but
// skip zeros. ArrayOf({4, 5, 200}) therefore reads as 4, 5, 200, end. The entries must fit the
// array, as the copy does not check.
TNvxRltnArray ArrayOf(std::initializer_list<TNvxRltnIdx> Entries) {
  TNvxRltnArray array{};
  array.fill(-1);
  std::copy(Entries.begin(), Entries.end(), array.begin());
  return array;
}

TNvxRltnSet SetOf(std::initializer_list<TNvxRltnIdx> Members) {
  TNvxRltnSet set{};
  for (const TNvxRltnIdx slot : Members) RltnSetInclude(set, slot);
  return set;
}

class TransactionTest : public SessionTest {
protected:
  TransactionTest() { fs::create_directories(Folder()); }
  ~TransactionTest() override { EndSessions(); }

  std::string Folder() { return dir.File("db"); }
  static std::string Name(int32_t I) { return "T" + std::to_string(I); }

  // Tables T1..TCount in Session, each open in the slot of its number.
  void OpenTables(TNvxLocalSession& Session, int32_t Count) {
    // Needs a session whose slots are still free from 1 upwards, since the slot returned for Ti
    // must be i. Existing table files are reused, which lets a second session or a reopened
    // database call this again. A failed ASSERT leaves only this helper, not the test that called
    // it.
    for (int32_t i = 1; i <= Count; ++i) {
      if (!Session.TableFileExists(Name(i))) {
        ASSERT_EQ(Session.CreateTable(NewTable(Name(i))), TNvxResult::Success());
      }
      const TNvxResult slot = Session.OpenTable(Name(i), {}, false, false, true, kAllRights);
      ASSERT_EQ(slot, TNvxResult::Value(static_cast<int16_t>(i))) << Session.Services().GetErrorText();
    }
  }
  // Another session of the same database, its tables in the same slots.
  TNvxLocalSession& Other(int32_t Count) {
    TNvxLocalSession& other = NewSession();
    Open(other, Folder());
    OpenTables(other, Count);
    return other;
  }
  TNvxRelation& T(TNvxLocalSession& Session, TNvxRltnIdx Slot) { return *Session.RelationBySlot(Slot); }
  // Covers the slots from 1 to the highest one in use. There must be no gap among them, because T
  // dereferences what RelationBySlot returns.
  std::vector<int32_t> LockCounts(TNvxLocalSession& Session, bool Write) {
    std::vector<int32_t> counts;
    for (TNvxRltnIdx slot = 1; slot <= Session.HighestSlot(); ++slot)
      counts.push_back(Write ? T(Session, slot).WriteLockCount() : T(Session, slot).ReadLockCount());
    return counts;
  }
  std::vector<introws::Row> Numbers(TNvxLocalSession& Session, TNvxRltnIdx Slot) {
    return introws::Rows(T(Session, Slot), {kNr});
  }
};

// ---------------------------------------------------------------------------
// Lock sets

TEST_F(TransactionTest, ALockSetThatOneTableRefusesGivesBackWhatItTook) {
  Open(S(), Folder());
  OpenTables(S(), 9);
  TNvxLocalSession& other = Other(9);
  // With this count at 1 before the refused call, the test can tell restoring the counts from
  // simply releasing everything in the set.
  ASSERT_EQ(T(S(), 3).ReadLock(), TNvxResult::Success()); // held before: stays held

  ASSERT_EQ(T(other, 9).WriteLock(), TNvxResult::Success());
  std::vector<int32_t> before = LockCounts(S(), false);
  // The other session's write lock on 9 refuses the set. Afterwards slot 5 must be back at 0,
  // while slot 3 must be back at 1 and not at 0.
  EXPECT_EQ(S().ReadLockSet(SetOf({3, 5, 9})), TNvxResult::Error(NvxErr::TableLockedByOtherSession));
  EXPECT_EQ(LockCounts(S(), false), before);
  ASSERT_EQ(T(other, 9).WriteUnlock(), TNvxResult::Success());

  ASSERT_EQ(T(other, 6).ReadLock(), TNvxResult::Success());
  struct Case {
    const char* Name;
    TNvxResult (TNvxLocalSession::*Lock)(const TNvxRltnArray&);
    bool Write;
  };
  for (const Case& c : {Case{"read", &TNvxLocalSession::ReadLockArray, false},
                        Case{"write", &TNvxLocalSession::WriteLockArray, true}}) {
    SCOPED_TRACE(c.Name);
    before = LockCounts(S(), c.Write);
    // A read lock of the other session refuses only the write lock.
    const TNvxResult locked = (S().*c.Lock)(ArrayOf({4, 0, 6, -1, 7}));
    // For the write lock, 4 could be had but 6 is refused, so 4 must be given back as well. For
    // the read lock the same array succeeds, and the unlock has to get the same array so that it
    // touches just 4 and 6.
    if (c.Write) {
      EXPECT_EQ(locked, TNvxResult::Error(NvxErr::TableLockedByOtherSession));
      EXPECT_EQ(LockCounts(S(), true), before);
    } else {
      EXPECT_EQ(locked, TNvxResult::Success());
      EXPECT_EQ(NvxReadUnlockArray(S().Handle(), ArrayOf({4, 0, 6, -1, 7})), 0);
    }
  }
  ASSERT_EQ(T(other, 6).ReadUnlock(), TNvxResult::Success());

  // A slot without a relation refuses like a locked table.
  before = LockCounts(S(), true);
  // Only nine slots are open, so 200 names nothing. Slots 4 and 5 are free to lock and must still
  // end with their earlier counts.
  EXPECT_EQ(S().WriteLockArray(ArrayOf({4, 5, 200})), TNvxResult::Error(58));
  EXPECT_EQ(LockCounts(S(), true), before);
  EXPECT_EQ(T(S(), 3).ReadUnlock(), TNvxResult::Success());
}

TEST_F(TransactionTest, AnArrayLocksItsEntriesUpToTheFirstNegativeOneAndSkipsZeros) {
  Open(S(), Folder());
  OpenTables(S(), 7);
  ASSERT_EQ(S().WriteLockArray(ArrayOf({4, 0, 6, -1, 7})), TNvxResult::Success());
  // Slots 4 and 6 are locked, which are positions 3 and 5 here. Slot 7 stays at 0 because it
  // stands behind the -1.
  EXPECT_EQ(LockCounts(S(), true), (std::vector<int32_t>{0, 0, 0, 1, 0, 1, 0}));
  EXPECT_EQ(NvxWriteUnlockArray(S().Handle(), ArrayOf({4, 0, 6, -1, 7})), 0);
  EXPECT_EQ(LockCounts(S(), true), std::vector<int32_t>(7, 0));

  ASSERT_EQ(S().ReadLockSet(SetOf({2, 5})), TNvxResult::Success());
  EXPECT_EQ(LockCounts(S(), false), (std::vector<int32_t>{0, 1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(S().ReadUnlockSet(SetOf({2, 5})), TNvxResult::Success());
  EXPECT_EQ(LockCounts(S(), false), std::vector<int32_t>(7, 0));
}

// ---------------------------------------------------------------------------
// Transactions

TEST_F(TransactionTest, OneTransactionAtATimeAndEndingNoneIsNothing) {
  Open(S(), Folder());
  // Ending without a running transaction succeeds, so a caller need not ask TransactionRuns first.
  EXPECT_EQ(S().EndTransaction(true), TNvxResult::Success());
  ASSERT_EQ(S().StartTransaction(), TNvxResult::Success());
  // The refused second start must not disturb the first transaction, which the next check finds
  // still running.
  EXPECT_EQ(S().StartTransaction(), TNvxResult::Error(183));
  EXPECT_TRUE(S().TransactionRuns());
  EXPECT_EQ(S().EndTransaction(false), TNvxResult::Success());
  EXPECT_FALSE(S().TransactionRuns());
}

TEST_F(TransactionTest, ALockLeftOverKeepsTheTransactionRunningUntilItIsGivenBack) {
  Open(S(), Folder());
  OpenTables(S(), 2);
  ASSERT_EQ(S().StartTransaction(), TNvxResult::Success());
  ASSERT_TRUE(introws::Append(T(S(), 2), {{kNr, 7}}).Ok());
  EXPECT_EQ(T(S(), 2).WriteLockCount(), 1) << "the transaction keeps its write lock";
  // This is the leftover lock: it comes on top of the write lock that the transaction itself holds
  // and would release at its end.
  ASSERT_EQ(T(S(), 2).ReadLock(), TNvxResult::Success());

  // The refusal names the table at fault and comes before anything is written, so the caller can
  // release the lock and end the transaction again. The second call below does that and commits
  // the 7.
  EXPECT_EQ(S().EndTransaction(true), TNvxResult::Error(170));
  EXPECT_EQ(S().Services().ErrorArg(), "T2");
  EXPECT_TRUE(S().TransactionRuns());
  EXPECT_TRUE(T(S(), 2).EngineTable()->HasJournal()) << "nothing was committed";

  ASSERT_EQ(T(S(), 2).ReadUnlock(), TNvxResult::Success());
  EXPECT_EQ(S().EndTransaction(true), TNvxResult::Success());
  EXPECT_FALSE(S().TransactionRuns());
  EXPECT_EQ(T(S(), 2).WriteLockCount(), 0);
  EXPECT_FALSE(T(S(), 2).EngineTable()->HasJournal());
  EXPECT_EQ(Numbers(S(), 2), (std::vector<introws::Row>{{7}}));
}

TEST_F(TransactionTest, CommitAndRollbackReachEveryTableAndLeaveNoJournal) {
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    Open(S(), Folder());
    OpenTables(S(), 3);
    // The second pass finds the rows the commit pass left behind, for example 10 in T1. The tables
    // must start empty because the changes below address records 1 and 2 by number.
    for (TNvxRltnIdx slot = 1; slot <= 3; ++slot) (void)T(S(), slot).DeleteAll();
    ASSERT_TRUE(introws::Append(T(S(), 1), {{kNr, 1}}).Ok());
    ASSERT_TRUE(introws::Append(T(S(), 1), {{kNr, 2}}).Ok());
    ASSERT_TRUE(introws::Append(T(S(), 3), {{kNr, 30}}).Ok());
    // The files must hold the starting rows before they are copied below; otherwise the byte
    // comparison after a rollback would measure unflushed data instead of the undo.
    for (TNvxRltnIdx slot = 1; slot <= 3; ++slot) ASSERT_EQ(T(S(), slot).Flush(false), TNvxResult::Success());
    const std::set<std::string> files = FilesIn(Folder());
    std::vector<std::string> tableBytes;
    for (int32_t i = 1; i <= 3; ++i) tableBytes.push_back(Bytes(Folder() + "/" + Name(i) + ".dat"));

    ASSERT_EQ(S().StartTransaction(), TNvxResult::Success());
    // The three tables get different work: a change and a deletion in T1, an append to the empty
    // T2, and an append behind an existing row in T3.
    ASSERT_EQ(introws::Modify(T(S(), 1), 1, {{kNr, 10}}), TNvxResult::Success());
    ASSERT_EQ(T(S(), 1).DeleteRecord(nullptr, 2), TNvxResult::Success());
    ASSERT_TRUE(introws::Append(T(S(), 2), {{kNr, 20}}).Ok());
    ASSERT_TRUE(introws::Append(T(S(), 3), {{kNr, 31}}).Ok());
    EXPECT_EQ(S().EndTransaction(commit), TNvxResult::Success());
    for (TNvxRltnIdx slot = 1; slot <= 3; ++slot) {
      EXPECT_EQ(T(S(), slot).WriteLockCount(), 0);
      EXPECT_FALSE(T(S(), slot).EngineTable()->HasJournal());
    }
    EXPECT_EQ(FilesIn(Folder()), files) << "no journal stays on disk";

    // What the files hold, read by a session that opens them afresh.
    ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success());
    if (!commit) {
      for (int32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(Bytes(Folder() + "/" + Name(i) + ".dat"), tableBytes[static_cast<size_t>(i - 1)]) << Name(i);
    }
    Open(S(), Folder());
    OpenTables(S(), 3);
    using Rows = std::vector<introws::Row>;
    // Commit leaves T1 with 10 alone, since record 1 became 10 and record 2 was deleted. Rollback
    // brings back both 1 and 2.
    EXPECT_EQ(Numbers(S(), 1), (commit ? Rows{{10}} : Rows{{1}, {2}}));
    EXPECT_EQ(Numbers(S(), 2), (commit ? Rows{{20}} : Rows{}));
    EXPECT_EQ(Numbers(S(), 3), (commit ? Rows{{30}, {31}} : Rows{{30}}));
    ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success());
  }
}

TEST_F(TransactionTest, ATransactionLeftRunningIsUndoneWhenTheDatabaseCloses) {
  Open(S(), Folder());
  OpenTables(S(), 2);
  ASSERT_TRUE(introws::Append(T(S(), 1), {{kNr, 1}}).Ok());
  ASSERT_EQ(S().StartTransaction(), TNvxResult::Success());
  ASSERT_EQ(introws::Modify(T(S(), 1), 1, {{kNr, 100}}), TNvxResult::Success());
  ASSERT_TRUE(introws::Append(T(S(), 2), {{kNr, 2}}).Ok());
  // Closing succeeds although EndTransaction was never called. The change from 1 to 100 and the
  // row added to T2 must both be gone after reopening.
  ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success());
  EXPECT_FALSE(S().TransactionRuns());

  Open(S(), Folder());
  OpenTables(S(), 2);
  EXPECT_EQ(Numbers(S(), 1), (std::vector<introws::Row>{{1}}));
  EXPECT_EQ(Numbers(S(), 2), std::vector<introws::Row>{});
  // Writes after the reopen are no part of any transaction.
  ASSERT_TRUE(introws::Append(T(S(), 2), {{kNr, 3}}).Ok());
  // Inside a transaction an append would leave this count at 1, so 0 shows that the append stood
  // on its own.
  EXPECT_EQ(T(S(), 2).WriteLockCount(), 0);
}

class FailingDiskTransactionTest : public TransactionTest {
protected:
  // Ends the sessions while disk_ still exists, because the base destructor runs only after this
  // class's members are destroyed. EndSessions is then called a second time there and must accept
  // finding nothing left to do.
  ~FailingDiskTransactionTest() override { EndSessions(); }
  fstest::FaultInjectingFileSystem& OpenWithFaults() {
    disk_.SetRoot(Folder());
    auto faults = std::make_unique<fstest::FaultInjectingFileSystem>(disk_);
    // The reference is taken before ownership moves to the page manager, and is usable only while
    // the page manager keeps the object.
    fstest::FaultInjectingFileSystem& injected = *faults;
    // Registration has to precede Open so that the database's files are opened through the wrapper
    // that can fail.
    GetPageManager()->RegisterFileSystem(NvxAnsiToWide(Folder()), std::move(faults));
    Open(S(), Folder());
    return injected;
  }
  ThvOSFileSystem disk_;
};

TEST_F(FailingDiskTransactionTest, ACommitThatFailsInOneTableIsUndoneInEveryTable) {
  fstest::FaultInjectingFileSystem& faults = OpenWithFaults();
  OpenTables(S(), 2);
  ASSERT_TRUE(introws::Append(T(S(), 1), {{kNr, 1}}).Ok());
  ASSERT_TRUE(introws::Append(T(S(), 2), {{kNr, 2}}).Ok());
  // Both tables are flushed so that the starting rows 1 and 2 are on disk before the transaction
  // and the injected fault.
  ASSERT_EQ(T(S(), 1).Flush(false), TNvxResult::Success());
  ASSERT_EQ(T(S(), 2).Flush(false), TNvxResult::Success());
  ASSERT_EQ(S().StartTransaction(), TNvxResult::Success());
  ASSERT_EQ(introws::Modify(T(S(), 1), 1, {{kNr, 10}}), TNvxResult::Success());
  ASSERT_EQ(introws::Modify(T(S(), 2), 1, {{kNr, 20}}), TNvxResult::Success());

  // The first write of the commit (the commit record) fails once.
  faults.Inject({.Call = fstest::FsCall::Write, .After = 0, .Times = 1});
  const TNvxResult ended = S().EndTransaction(true);
  // Closing and reopening below must run on a working disk, or their own failures would hide what
  // the undo left behind.
  faults.ClearFaults();
  EXPECT_TRUE(ended.Failed());
  // A commit that fails while writing still ends the transaction, unlike one refused for a
  // leftover lock, which keeps it running.
  EXPECT_FALSE(S().TransactionRuns());
  for (TNvxRltnIdx slot = 1; slot <= 2; ++slot) {
    EXPECT_EQ(T(S(), slot).WriteLockCount(), 0);
    EXPECT_FALSE(T(S(), slot).EngineTable()->HasJournal());
  }
  ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success());
  Open(S(), Folder());
  OpenTables(S(), 2);
  EXPECT_EQ(Numbers(S(), 1), (std::vector<introws::Row>{{1}})) << "the failed table keeps none of it";
  EXPECT_EQ(Numbers(S(), 2), (std::vector<introws::Row>{{2}})) << "nor does any other: one transaction";
}

// ---------------------------------------------------------------------------
// Abort

TEST_F(TransactionTest, OnlyCtrlUIsTakenFromTheKeyboardAsTheAbortKey) {
  platform::KeyQueue keys;
  // Declared after the queue, so it is destroyed first and the installation never outlasts the
  // queue it was given.
  const platform::KeyboardInstallation installed(keys);
  constexpr uint16_t kU = 'U';
  struct Case {
    const char* Name;
    // Messages in queue order; only the front one counts, as the case with Ctrl+U behind another
    // key shows.
    std::vector<platform::KeyMessage> Waiting;
    bool CtrlDown;
    bool Cancel;
    uint8_t KeyEnabled;
    bool Aborted;
    size_t Taken; // messages taken out of the queue
  };
  const Case cases[] = {
      {"Ctrl+U", {{platform::WM_KEYDOWN, kU}}, true, false, 1, true, 1},
      {"Ctrl+U released", {{platform::WM_KEYUP, kU}}, true, false, 1, true, 1},
      {"U without Ctrl", {{platform::WM_KEYDOWN, kU}}, false, false, 1, false, 0},
      {"another key with Ctrl", {{platform::WM_KEYDOWN, 'A'}}, true, false, 1, false, 0},
      {"Ctrl+U behind another key", {{platform::WM_KEYDOWN, 'A'}, {platform::WM_KEYDOWN, kU}}, true, false, 1, false, 0},
      {"Ctrl+U while the key is off", {{platform::WM_KEYDOWN, kU}}, true, false, 0, false, 0},
      {"Cancel asks no key", {{platform::WM_KEYDOWN, kU}}, true, true, 1, true, 0},
      {"nothing waits", {}, true, false, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    keys.Clear();
    for (const platform::KeyMessage& message : c.Waiting) keys.Post(message);
    keys.SetKeyDown(platform::VK_CONTROL, c.CtrlDown);
    // Set anew for each case, because a case that takes the abort key leaves Cancel true and would
    // make the next one abort without any key.
    S().Cancel = c.Cancel;
    S().AbortKeyEnabled = c.KeyEnabled;
    EXPECT_EQ(S().UserAborted(), c.Aborted);
    EXPECT_EQ(S().Cancel.load(), c.Aborted) << "the abort key sets Cancel";
    // Empties the queue to count what UserAborted left: 1 - 1 = 0 for Ctrl+U, but 2 - 0 = 2 when
    // it waits behind another key.
    size_t left = 0;
    while (keys.PeekKey() && keys.TakeKey(*keys.PeekKey())) ++left;
    EXPECT_EQ(left, c.Waiting.size() - c.Taken);
  }
  S().Cancel = false;
}

TEST_F(TransactionTest, TheAbortKeyStopsALongCopy) {
  platform::KeyQueue keys;
  const platform::KeyboardInstallation installed(keys);
  Open(S(), Folder());
  OpenTables(S(), 2);
  // With 300 rows the copy is far from finished when the key arrives after the 50th.
  for (int32_t i = 1; i <= 300; ++i) ASSERT_TRUE(introws::Append(T(S(), 1), {{kNr, i}}).Ok());
  TNvxColumnPairs pairs;
  S().MatchingColumns(2, 1, false, pairs);
  int32_t copied = 0;
  S().RestructureHook = [&](TNvxRestructureStage Stage) {
    // The count rises only for the RecordCopied stage, since the test for other stages returns
    // before the increment. Comparing with exactly 50 posts the key once, so an empty queue at the
    // end proves it was taken.
    if (Stage != TNvxRestructureStage::RecordCopied || ++copied != 50) return;
    keys.SetKeyDown(platform::VK_CONTROL, true);
    keys.Post({platform::WM_KEYDOWN, 'U'});
  };
  TNvxCopyCount count;
  EXPECT_EQ(S().CopyRecords(1, 2, {}, u"", pairs, count), TNvxResult::Error(NvxErr::OperationAborted));
  // The abort is noticed before a 51st record is written, and the count still reports the records
  // written until then.
  EXPECT_EQ(count.Written, 50);
  EXPECT_FALSE(keys.PeekKey()) << "the abort key was taken";
}

} // namespace loc_sess_transaction_test
} // namespace
