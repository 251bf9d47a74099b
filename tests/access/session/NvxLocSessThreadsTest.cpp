// Sessions in threads: four sessions of one process, each on its own thread
// and opening the database at the same time, run transactions over two tables
// (appends, edits, rollbacks) with read checks between, on a folder database
// and on a single-file database. No thread may hang (a watchdog stops the
// test), no operation may fail, and at the end both tables hold exactly the
// committed rows, each with its last committed value. Part of the
// ThreadSanitizer target (doc/design/locks.md).

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/access/IntegerRows.h"
#include "tests/access/LocalSessionTestSupport.h"

namespace {
namespace loc_sess_threads_test {

using namespace sessiontest;
namespace fs = std::filesystem;

constexpr int32_t kThreads = 4;
constexpr int32_t kTransactions = 24; // per thread; every third is rolled back
constexpr int16_t kNr = 3, kValue = 4;
constexpr std::chrono::minutes kWatchdog{5};

TNvxFieldSpecList Columns() {
  return {Column("Id", ctRecordId, 1, "Name"), Column("Name", ctString, 20), Column("Nr", ctLongInt),
          Column("Wert", ctLongInt)};
}

struct DatabaseKind {
  const char* Name;
  uint8_t Kind;
};

// What one worker committed: its rows' numbers (Nr) with their last value.
using Committed = std::map<int32_t, int32_t>;

// Ends the process when the workers do not finish in time: a hang never
// passes and never keeps the suite waiting.
class Watchdog {
public:
  explicit Watchdog(const char* What) : what_(What), thread_([this] { Watch(); }) {}
  ~Watchdog() {
    {
      const std::lock_guard guard(mutex_);
      done_ = true;
    }
    finished_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

private:
  void Watch() {
    std::unique_lock lock(mutex_);
    if (finished_.wait_for(lock, kWatchdog, [this] { return done_; })) return;
    std::fprintf(stderr, "watchdog: %s did not finish within %lld minutes: a thread hangs\n", what_,
                 static_cast<long long>(kWatchdog.count()));
    std::abort();
  }

  const char* what_;
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  std::thread thread_;
};

class SessionThreads : public SessionTest, public ::testing::WithParamInterface<DatabaseKind> {
protected:
  // The database with the two tables, made and closed by a session of its own.
  std::string MakeDatabase() {
    const std::string location = dir.File("Bank");
    TNvxLocalSession& maker = NewSession();
    EXPECT_EQ(maker.CreateDatabase(GetParam().Kind, location, {}, temDefault, true), TNvxResult::Success())
        << maker.Services().GetErrorText();
    const std::string opened = GetParam().Kind == TNvxLocalSession::kSingleFileDatabase ? location + ".nvxd" : location;
    Open(maker, opened);
    for (const char* name : {"Konten", "Buchungen"})
      EXPECT_EQ(maker.CreateTable(NewTable(name, Columns())), TNvxResult::Success()) << maker.Services().GetErrorText();
    EXPECT_EQ(maker.CloseDatabase(), TNvxResult::Success());
    return opened;
  }

  // A session that waits for locks as a program does: the system's clock,
  // real pauses, the unlock thread at its usual period.
  TNvxLocalSession& WorkerSession() {
    TNvxLocalSession& session = NewSession();
    session.TableTiming = {};
    session.UnlockOptions = {};
    session.Services().LockingTimeout = 60000;
    return session;
  }
};

// One worker: opens the database and both tables, then runs its transactions.
// Every failure is counted with its text; nothing stops the other workers.
struct Worker {
  TNvxLocalSession& Session;
  std::string Location;
  int32_t Number; // 1..kThreads: its rows' numbers are Number * 1000 + k
  Committed Rows;
  std::vector<std::string> Failures;

  void Run() {
    Session.SetLocation(Location);
    if (!Check(Session.OpenDatabase(), "open")) return;
    const TNvxResult first = Session.OpenTable("Konten", {}, false, false, true, kNvxOpenRights);
    const TNvxResult second = Session.OpenTable("Buchungen", {}, false, false, true, kNvxOpenRights);
    if (!Check(first, "open Konten") || !Check(second, "open Buchungen")) return;
    TNvxRelation& accounts = *Session.RelationBySlot(static_cast<TNvxRltnIdx>(first.Value()));
    TNvxRelation& bookings = *Session.RelationBySlot(static_cast<TNvxRltnIdx>(second.Value()));
    std::map<int32_t, std::pair<int32_t, int32_t>> records; // Nr -> record numbers in both tables
    for (int32_t k = 1; k <= kTransactions; ++k) {
      if (!Check(Session.StartTransaction(), "start")) return;
      const int32_t nr = Number * 1000 + k;
      const TNvxNumberResult a = introws::Append(accounts, {{kNr, nr}, {kValue, k}});
      const TNvxNumberResult b = introws::Append(bookings, {{kNr, nr}, {kValue, k}});
      bool done = Check(a, "append Konten") && Check(b, "append Buchungen");
      // An edit of the row committed last, in both tables.
      const auto last = records.empty() ? records.end() : std::prev(records.end());
      if (last != records.end())
        done = Check(introws::Modify(accounts, last->second.first, {{kValue, -k}}), "edit Konten") &&
               Check(introws::Modify(bookings, last->second.second, {{kValue, -k}}), "edit Buchungen") && done;
      // Every third transaction, and one that failed, is rolled back.
      const bool commit = done && k % 3 != 0;
      if (!Check(Session.EndTransaction(commit), commit ? "commit" : "rollback")) return;
      if (!commit) continue;
      records[nr] = {a.Value(), b.Value()};
      Rows[nr] = k;
      if (last != records.end()) Rows[last->first] = -k;
      // Read checks: what this session committed reads back from both tables.
      for (const auto& [row, numbers] : records) {
        ReadBack(accounts, numbers.first, row);
        ReadBack(bookings, numbers.second, row);
      }
    }
    Check(Session.CloseDatabase(), "close");
  }

  void ReadBack(TNvxRelation& Table, int32_t RecordNo, int32_t Nr) {
    std::vector<uint8_t> record = introws::NewRecord(Table);
    if (!Check(Table.ReadRecord(RecordNo, record.data()), "read")) return;
    int32_t nr = 0, value = 0;
    (void)Table.GetIntegerField(record.data(), kNr, nr);
    (void)Table.GetIntegerField(record.data(), kValue, value);
    if (nr != Nr || value != Rows[Nr])
      Failures.push_back(Table.Name() + " record " + std::to_string(RecordNo) + " reads " + std::to_string(nr) + "/" +
                         std::to_string(value) + ", not " + std::to_string(Nr) + "/" + std::to_string(Rows[Nr]));
  }

  bool Check(TNvxNumberResult Result, const char* What) {
    return Check(Result.Ok() ? TNvxResult::Success() : TNvxResult::FromRaw(static_cast<int16_t>(Result.Raw())), What);
  }
  bool Check(TNvxResult Result, const char* What) {
    if (Result.Ok()) return true;
    Failures.push_back(std::string(What) + ": " + std::to_string(Result.Raw()) + " " +
                       Session.Services().GetErrorText());
    return false;
  }
};

TEST_P(SessionThreads, FourSessionsInThreadsCommitAndRollBackWithoutHangOrLoss) {
  const std::string location = MakeDatabase();
  std::vector<std::unique_ptr<Worker>> workers;
  for (int32_t i = 1; i <= kThreads; ++i)
    workers.push_back(std::make_unique<Worker>(Worker{WorkerSession(), location, i, {}, {}}));
  {
    const Watchdog watchdog(GetParam().Name);
    std::vector<std::thread> threads;
    for (auto& worker : workers) threads.emplace_back([&w = *worker] { w.Run(); });
    for (std::thread& thread : threads) thread.join();
  }
  Committed expected;
  for (const auto& worker : workers) {
    EXPECT_EQ(worker->Failures, std::vector<std::string>{}) << "worker " << worker->Number;
    expected.insert(worker->Rows.begin(), worker->Rows.end());
  }

  // Both tables hold exactly the committed rows, each with its last value.
  TNvxLocalSession& reader = NewSession();
  Open(reader, location);
  for (const char* name : {"Konten", "Buchungen"}) {
    SCOPED_TRACE(name);
    const TNvxResult slot = reader.OpenTable(name, {}, false, false, true, kNvxOpenRights);
    ASSERT_TRUE(slot.Ok()) << reader.Services().GetErrorText();
    Committed stored;
    for (const introws::Row& row : introws::Rows(*reader.RelationBySlot(static_cast<TNvxRltnIdx>(slot.Value())), {kNr, kValue}))
      EXPECT_TRUE(stored.emplace(row[0], row[1]).second) << "row " << row[0] << " twice";
    EXPECT_EQ(stored, expected);
  }
  EXPECT_EQ(expected.size(), static_cast<size_t>(kThreads * (kTransactions - kTransactions / 3)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SessionThreads,
                         ::testing::Values(DatabaseKind{"Folder", TNvxLocalSession::kDirectoryDatabase},
                                           DatabaseKind{"Container", TNvxLocalSession::kSingleFileDatabase}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace loc_sess_threads_test
} // namespace
