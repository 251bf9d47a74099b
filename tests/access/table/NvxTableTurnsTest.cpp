// Fair turns between processes: three writers that commit back to back and a
// reader, each in its own process, share one table. Every one of them has its
// turns: the test counts the turns each takes among all of them (a process
// locked out has none), not the time they take. A turn is a stretch of uses
// by one process between the others' uses: while nobody waits, the reader
// may read on (a writer that the machine's load holds up between two
// transactions does not wait), and those reads count once, so that the count
// measures lockout, not how fast each process runs.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "access/table/NvxTableJournalGroup.h"
#include "tests/access/TableTestSupport.h"
#include "tests/support/ForkedChild.h"

namespace {
namespace table_turns_test {

using namespace tabletest;

constexpr const char* kTable = "Zug.dat";
constexpr char kWriters[] = {'a', 'b', 'c'};
constexpr char kReader = 'r';

// One process's turns on the table, each reported as its letter on Turns.
int TakeTurns(nvxtest::ChildChannel& channel, int turns, char letter, const std::string& root,
              nvxtest::FakeRelationTables& tables) {
  for (const char digit : std::to_string(getpid())) channel.Send(digit);
  channel.Send('p');
  (void)NvxReplacePageManager(std::make_unique<TNvxPageManager>()).release();
  GetPageManager()->IncCacheLimit(4096);
  GetPageManager()->SetSyncOnFlush(false); // turns are counted, not syncs
  const auto handle = static_cast<uint16_t>(letter == kReader ? 9 : 2 + (letter - 'a'));
  Session session(root, tables, handle, static_cast<TNvxRltnIdx>(10 * handle));
  session.Services().LockingTimeout = 60000;
  TNvxTable& table = session.NewTable(kTable);
  table.SetFlags(kNvxOpenRights);
  if (table.Open(false).Failed()) return 2;
  // Turns start together once every process has its table open, so a slow
  // start is not taken for a lockout.
  channel.Send('o');
  if (channel.Receive() != 'g') return 4;
  std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
  for (int32_t n = 1;; ++n) {
    bool done = false;
    if (letter == kReader) {
      done = table.ReadLock().Ok();
      if (done) {
        done = table.GetRecordCount() >= 0;
        (void)table.ReadUnlock();
      }
    } else {
      // A transaction of one append, ended as the session ends it.
      session.Services().SetTransactionState(TNvxTransactionState::Running);
      std::fill(record.begin(), record.end(), uint8_t{0});
      table.SetIntegerField(record.data(), 1, false, n);
      TNvxResult result = table.AppendRecord(record.data(), {}).Status();
      session.Services().SetTransactionState(TNvxTransactionState::Idle);
      nvx::engine::NvxEndTransaction({&table}, result.Ok(), [&](TNvxResult step) {
        if (result.Ok()) result = step;
      });
      done = result.Ok();
    }
    if (done && write(turns, &letter, 1) != 1) return 3;
  }
}

class TableTurnsTest : public TableTest {};

TEST_F(TableTurnsTest, ThreeWritersAndAReaderInOtherProcessesAllHaveTheirTurns) {
  // Turns are counted, not timed: the run ends once every process has had
  // kTurnsEach turns or all of them together kMostTurns (a process locked
  // out has none of those); kHangGuard only ends a run that hangs. Each
  // process reports every use; uses in a row make one turn.
  constexpr int32_t kTurnsEach = 10;
  constexpr size_t kMostTurns = 2000;
  constexpr auto kHangGuard = std::chrono::seconds(120);
  {
    TNvxTable& t = S().CreateTable(kTable, 5, {{"Nr", ctLongInt}});
    ASSERT_EQ(t.Close(), TNvxResult::Success());
    EndSession();
  }
  std::array<int, 2> turns{};
  ASSERT_EQ(pipe(turns.data()), 0);
  const std::string root = dir.Path().string();
  std::vector<std::unique_ptr<nvxtest::ForkedChild>> children;
  std::vector<pid_t> pids;
  for (const char letter : {kWriters[0], kWriters[1], kWriters[2], kReader}) {
    children.push_back(std::make_unique<nvxtest::ForkedChild>(
        [&](nvxtest::ChildChannel& channel) { return TakeTurns(channel, turns[1], letter, root, tables_); }));
    ASSERT_TRUE(children.back()->Started());
    std::string pid;
    for (char c = children.back()->Receive(); c != 'p' && c != 0; c = children.back()->Receive()) pid += c;
    ASSERT_FALSE(pid.empty());
    pids.push_back(static_cast<pid_t>(std::stol(pid)));
  }
  close(turns[1]);
  for (auto& child : children) ASSERT_EQ(child->Receive(), 'o') << "a process could not open the table";
  for (auto& child : children) child->Send('g');

  // The order of the turns as they come.
  std::string order;
  int32_t uses = 0;
  const auto everyoneHadTurns = [&] {
    for (const char letter : {kWriters[0], kWriters[1], kWriters[2], kReader})
      if (std::count(order.begin(), order.end(), letter) < kTurnsEach) return false;
    return true;
  };
  const auto end = std::chrono::steady_clock::now() + kHangGuard;
  while (order.size() < kMostTurns && !everyoneHadTurns() && std::chrono::steady_clock::now() < end) {
    pollfd ready{turns[0], POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char letters[256];
    const ssize_t got = read(turns[0], letters, sizeof letters);
    if (got <= 0) break;
    uses += static_cast<int32_t>(got);
    for (ssize_t i = 0; i < got; ++i)
      if (order.empty() || order.back() != letters[i]) order += letters[i];
  }
  for (const pid_t pid : pids) kill(pid, SIGKILL);
  for (auto& child : children) child->Wait();
  close(turns[0]);

  std::map<char, int32_t> taken, mostBetween, between;
  for (const char letter : {kWriters[0], kWriters[1], kWriters[2], kReader}) between[letter] = 0;
  for (const char turn : order) {
    for (auto& [letter, count] : between) ++count;
    ++taken[turn];
    mostBetween[turn] = std::max(mostBetween[turn], between[turn]);
    between[turn] = 0;
  }
  for (const char letter : {kWriters[0], kWriters[1], kWriters[2], kReader}) {
    SCOPED_TRACE(std::string("process ") + letter);
    EXPECT_GE(taken[letter], kTurnsEach) << "locked out among " << order.size() << " turns of " << uses << " uses";
    RecordProperty(std::string("Turns_") + letter, taken[letter]);
    RecordProperty(std::string("MostTurnsBetween_") + letter, std::max(mostBetween[letter], between[letter]));
  }
}

// A lock-file lock kept past its last level is given up at the holder's next
// unlock once a session of another process waits for the table: the holder's
// clock stands still, so a look at the waiters once a tick would come too late.
TEST_F(TableTurnsTest, AWriterWaitingInAnotherProcessGetsInAtTheHoldersNextUnlock) {
  struct Case {
    const char* Level;
    std::function<bool(TNvxTable&, uint8_t* Record)> Use; // one outermost level
    uint8_t Kept;
  };
  const std::vector<Case> cases{
      {"read level", [](TNvxTable& t, uint8_t*) { return t.ReadLock().Ok() && t.ReadUnlock().Ok(); },
       TNvxTable::kReadLock},
      {"single read", [](TNvxTable& t, uint8_t* record) { return static_cast<TNvxRelation&>(t).ReadSingleRecord(1, record).Ok(); },
       TNvxTable::kReadLock},
      {"write level", [](TNvxTable& t, uint8_t*) { return t.WriteLock().Ok() && t.WriteUnlock().Ok(); },
       TNvxTable::kWriteLock},
  };
  {
    TNvxTable& t = S().CreateTable(kTable, 5, {{"Nr", ctLongInt}});
    Bytes record = NewRecord(t);
    ASSERT_EQ(t.AppendRecord(record.data(), {}).Status(), TNvxResult::Success());
    ASSERT_EQ(t.Close(), TNvxResult::Success());
  }
  TNvxTable& holder = S().NewTable(kTable, clock.Timing()); // the clock stands, no chance release
  holder.SetFlags(kNvxOpenRights);
  ASSERT_EQ(holder.Open(false), TNvxResult::Success());
  Bytes record = NewRecord(holder);
  const std::string root = dir.Path().string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Level);
    // The writer opens the table ('o'), marks its wait when told ('m', then
    // 'w'), and, when told ('t'), tries the write lock once and leaves the
    // table: 'g' granted, 'r' refused.
    nvxtest::ForkedChild writer([&](nvxtest::ChildChannel& channel) {
      (void)NvxReplacePageManager(std::make_unique<TNvxPageManager>()).release();
      Session session(root, tables_, 7, 70);
      TNvxTable& t = session.NewTable(kTable);
      t.SetFlags(kNvxOpenRights);
      if (t.Open(false).Failed()) return 2;
      channel.Send('o');
      if (channel.Receive() != 'm') return 3;
      t.LockFile()->BeginWaiting(TNvxTable::kNoLock, TNvxTable::kWriteLock);
      channel.Send('w');
      if (channel.Receive() != 't') return 4;
      const bool granted = t.TryWriteLock().Ok();
      if (granted) (void)t.WriteUnlock();
      t.LockFile()->EndWaiting();
      if (t.Close().Failed()) return 5;
      channel.Send(granted ? 'g' : 'r');
      return 0;
    });
    ASSERT_TRUE(writer.Started());
    ASSERT_EQ(writer.Receive(), 'o');
    ASSERT_TRUE(c.Use(holder, record.data()));
    ASSERT_TRUE(c.Use(holder, record.data()));
    EXPECT_EQ(holder.HeldLock(), c.Kept) << "alone, the lock is kept past the level";
    writer.Send('m');
    ASSERT_EQ(writer.Receive(), 'w');
    ASSERT_TRUE(c.Use(holder, record.data()));
    EXPECT_EQ(holder.HeldLock(), TNvxTable::kNoLock) << "given up at the first unlock after the wait began";
    writer.Send('t');
    EXPECT_EQ(writer.Receive(), 'g') << "the waiting writer gets in before the holder's next level";
    EXPECT_EQ(writer.Wait(), 0);
  }
}

} // namespace table_turns_test
} // namespace
