// Processes on one database: two or three processes, each with a session of
// its own, commit transfers between accounts, each with its ledger row and
// memo, in one transaction over two tables, on a folder database and on a
// single-file database. In some runs one process is killed again and again
// at random moments and started anew (its successor undoes what it left).
// Every process that is not killed makes all its commits and none fails; at
// the end the ledger explains every balance (no transfer is half there) and
// no money is lost. Each run is bounded by its work (a number of
// transactions per process and of kills); the deadline only stops a run that
// hangs.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/access/IntegerRows.h"
#include "tests/access/LocalSessionTestSupport.h"
#include "tests/support/ForkedChild.h"

namespace {
namespace loc_sess_processes_test {

using namespace sessiontest;
using Clock = std::chrono::steady_clock;

constexpr int32_t kAccounts = 8;
constexpr int32_t kOpeningBalance = 1000;
constexpr int16_t kAccountNr = 1, kAccountBalance = 2;
constexpr int16_t kLedgerNr = 1, kLedgerFrom = 2, kLedgerTo = 3, kLedgerAmount = 4, kLedgerNote = 5;
constexpr const char* kAccountTable = "Konten";
constexpr const char* kLedgerTable = "Buchungen";
// Only stops a run that hangs; a run is bounded by its transactions and kills.
constexpr auto kDeadline = std::chrono::minutes(4);
// The workers' locking timeout, and the longest time a process may go without
// a commit: far below it, so that a wait that only a timeout ends shows.
constexpr int32_t kLockingTimeoutMs = 60000;
constexpr double kLongestWaitMs = kLockingTimeoutMs / 4.0;

TNvxFieldSpecList AccountColumns() { return {Column("Nr", ctLongInt), Column("Saldo", ctLongInt)}; }
TNvxFieldSpecList LedgerColumns() {
  return {Column("Nr", ctLongInt), Column("Von", ctLongInt), Column("Nach", ctLongInt), Column("Betrag", ctLongInt),
          Column("Text", ctMemo)};
}

// Transfer k of process Letter: its number, its accounts, its amount and memo.
struct Transfer {
  int32_t Nr, From, To, Amount;
};
Transfer TransferOf(char Letter, int32_t K) {
  const int32_t nr = (Letter - 'a' + 1) * 100000 + K;
  const int32_t from = (nr * 7) % kAccounts;
  return {nr, from, (from + 1 + nr % (kAccounts - 1)) % kAccounts, 1 + nr % 37};
}
std::string NoteOf(int32_t Nr) { return "Buchung " + std::to_string(Nr) + std::string(static_cast<size_t>(Nr % 5) * 30, '.'); }

// A session of this process (a worker's or the check's), in the session list.
TNvxLocalSession* NewProcessSession(int32_t LockingTimeout) {
  auto made = std::make_unique<TNvxLocalSession>();
  TNvxLocalSession* session = made.get();
  const int16_t handle = NvxSessionList().Add(std::move(made));
  if (handle < 1 || session->Init(handle) != 0) return nullptr;
  session->Services().LockingTimeout = LockingTimeout;
  return session;
}

// A worker process: opens the database and both tables, says 'o', waits for
// 'g', then commits Transactions transfers and reports each commit as its
// letter on Commits. A failure is printed and ends the process with 10 + step.
int Work(nvxtest::ChildChannel& Channel, const std::string& Location, char Letter, int32_t First,
         int32_t Transactions, int Commits) {
  for (const char digit : std::to_string(getpid())) Channel.Send(digit);
  Channel.Send('p');
  TNvxLocalSession* session = NewProcessSession(kLockingTimeoutMs);
  if (session == nullptr) return 2;
  const auto failed = [&](const char* What, int32_t Code, int Exit) {
    std::fprintf(stderr, "process %c (%d): %s failed with %d: %s\n", Letter, static_cast<int>(getpid()), What,
                 static_cast<int>(Code), session->Services().GetErrorText().c_str());
    return Exit;
  };
  session->SetLocation(Location);
  if (const TNvxResult opened = session->OpenDatabase(); opened.Failed()) return failed("OpenDatabase", opened.Raw(), 3);
  const TNvxResult accountSlot = session->OpenTable(kAccountTable, {}, false, false, true, kNvxOpenRights);
  if (accountSlot.Failed()) return failed("OpenTable Konten", accountSlot.Raw(), 4);
  const TNvxResult ledgerSlot = session->OpenTable(kLedgerTable, {}, false, false, true, kNvxOpenRights);
  if (ledgerSlot.Failed()) return failed("OpenTable Buchungen", ledgerSlot.Raw(), 5);
  TNvxRelation& accounts = *session->RelationBySlot(static_cast<TNvxRltnIdx>(accountSlot.Value()));
  TNvxRelation& ledger = *session->RelationBySlot(static_cast<TNvxRltnIdx>(ledgerSlot.Value()));
  Channel.Send('o');
  if (Channel.Receive() != 'g') return 6;

  std::vector<uint8_t> old = introws::NewRecord(accounts), changed = old, row = introws::NewRecord(ledger);
  for (int32_t k = First; k < First + Transactions; ++k) {
    const Transfer t = TransferOf(Letter, k);
    if (const TNvxResult started = session->StartTransaction(); started.Failed())
      return failed("StartTransaction", started.Raw(), 10);
    // The balances are read and written under the accounts' write lock, so
    // that no other process changes them in between.
    if (const TNvxResult locked = accounts.WriteLock(); locked.Failed()) return failed("WriteLock", locked.Raw(), 18);
    for (const auto& [account, delta] : {std::pair{t.From, -t.Amount}, std::pair{t.To, t.Amount}}) {
      if (const TNvxResult read = accounts.ReadRecord(account + 1, old.data()); read.Failed())
        return failed("ReadRecord", read.Raw(), 11);
      int32_t balance = 0;
      (void)accounts.GetIntegerField(old.data(), kAccountBalance, balance);
      changed = old;
      accounts.SetIntegerField(changed.data(), kAccountBalance, false, balance + delta);
      if (const TNvxResult modified = accounts.ModifyRecord(changed.data(), old.data(), account + 1, {});
          modified.Failed())
        return failed("ModifyRecord", modified.Raw(), 12);
    }
    if (const TNvxResult unlocked = accounts.WriteUnlock(); unlocked.Failed())
      return failed("WriteUnlock", unlocked.Raw(), 19);
    std::fill(row.begin(), row.end(), uint8_t{0});
    if (const TNvxResult initialised = ledger.InitNewRecord(row.data()); initialised.Failed())
      return failed("InitNewRecord", initialised.Raw(), 13);
    for (const auto& [column, value] :
         {std::pair{kLedgerNr, t.Nr}, std::pair{kLedgerFrom, t.From}, std::pair{kLedgerTo, t.To},
          std::pair{kLedgerAmount, t.Amount}})
      ledger.SetIntegerField(row.data(), column, false, value);
    TNvxBlobDataList note(1);
    note[0].ColumnNo = kLedgerNote;
    note[0].Text = NoteOf(t.Nr);
    if (const TNvxNumberResult appended = ledger.AppendRecord(row.data(), note); appended.Failed())
      return failed("AppendRecord", static_cast<int32_t>(appended.Raw()), 14);
    if (const TNvxResult committed = session->EndTransaction(true); committed.Failed())
      return failed("EndTransaction", committed.Raw(), 15);
    if (write(Commits, &Letter, 1) != 1) return 16;
  }
  if (const TNvxResult closed = session->CloseDatabase(); closed.Failed()) return failed("CloseDatabase", closed.Raw(), 17);
  return 0;
}

// One run: where the database lies, how many processes work, and how often
// the first of them is killed.
struct ProcessRun {
  const char* Name;
  bool SingleFile;
  int32_t Processes;
  int32_t Kills;
};
void PrintTo(const ProcessRun& Case, std::ostream* Out) { *Out << Case.Name; }

// A worker as the test sees it: its process, its letter and what it did.
struct Worker {
  std::unique_ptr<nvxtest::ForkedChild> Child;
  pid_t Pid = 0;
  char Letter = 0;
  int32_t Commits = 0;          // by this process
  Clock::time_point LastCommit; // or its start
};

class ProcessesTest : public SessionTest, public ::testing::WithParamInterface<ProcessRun> {
protected:
  // Forks the worker Letter, which starts with transfer First; it has opened
  // both tables when this returns.
  void Start(Worker& W, char Letter, int32_t First, int32_t Transactions) {
    W.Letter = Letter;
    W.Commits = 0;
    const Clock::time_point forked = Clock::now();
    W.Child = std::make_unique<nvxtest::ForkedChild>([&, Letter, First, Transactions](nvxtest::ChildChannel& Channel) {
      close(commits_[0]);
      const int code = Work(Channel, location_, Letter, First, Transactions, commits_[1]);
      const char failure = static_cast<char>(Letter - 'a' + 'A');
      if (code != 0) (void)!write(commits_[1], &failure, 1);
      return code;
    });
    ASSERT_TRUE(W.Child->Started());
    std::string pid;
    for (char c = W.Child->Receive(); c != 'p' && c != 0; c = W.Child->Receive()) pid += c;
    ASSERT_FALSE(pid.empty());
    W.Pid = static_cast<pid_t>(std::stol(pid));
    ASSERT_EQ(W.Child->Receive(), 'o') << "process " << Letter << " could not open the tables";
    // The others, open and idle meanwhile, keep no lock that an open waits for.
    const double openMs = std::chrono::duration<double, std::milli>(Clock::now() - forked).count();
    EXPECT_LT(openMs, kLongestWaitMs) << "process " << Letter << " waited that long to open the database";
    longestOpenMs_ = std::max(longestOpenMs_, openMs);
  }

  // The database with its accounts, made by a process of its own, so that
  // this one starts no thread before it forks.
  void MakeDatabase() {
    location_ = GetParam().SingleFile ? dir.File("Bank.nvxd") : dir.File("Bank");
    const std::string created = dir.File("Bank");
    nvxtest::ForkedChild maker([&](nvxtest::ChildChannel&) {
      TNvxLocalSession* session = NewProcessSession(1000);
      if (session == nullptr) return 2;
      const uint8_t kind =
          GetParam().SingleFile ? TNvxLocalSession::kSingleFileDatabase : TNvxLocalSession::kDirectoryDatabase;
      if (session->CreateDatabase(kind, created, {}, temDefault, true).Failed()) return 3;
      session->SetLocation(location_);
      if (session->OpenDatabase().Failed()) return 4;
      if (session->CreateTable(NewTable(kAccountTable, AccountColumns())).Failed() ||
          session->CreateTable(NewTable(kLedgerTable, LedgerColumns())).Failed())
        return 5;
      const TNvxResult slot = session->OpenTable(kAccountTable, {}, false, false, true, kNvxOpenRights);
      if (slot.Failed()) return 6;
      TNvxRelation& accounts = *session->RelationBySlot(static_cast<TNvxRltnIdx>(slot.Value()));
      for (int32_t a = 0; a < kAccounts; ++a)
        if (introws::Append(accounts, {{kAccountNr, a}, {kAccountBalance, kOpeningBalance}}).Failed()) return 7;
      return session->CloseDatabase().Ok() ? 0 : 8;
    });
    ASSERT_TRUE(maker.Started());
    ASSERT_EQ(maker.Wait(), 0) << "the database could not be made";
  }

  // The accounts and the ledger as a new session reads them: every balance
  // must be what the ledger's transfers made of the opening balances.
  void ExpectLedgerExplainsAccounts(const std::map<char, int32_t>& Reported) {
    TNvxLocalSession& reader = NewSession();
    Open(reader, location_);
    const TNvxResult accountSlot = reader.OpenTable(kAccountTable, {}, false, false, true, kNvxOpenRights);
    const TNvxResult ledgerSlot = reader.OpenTable(kLedgerTable, {}, false, false, true, kNvxOpenRights);
    ASSERT_TRUE(accountSlot.Ok() && ledgerSlot.Ok()) << reader.Services().GetErrorText();
    TNvxRelation& accounts = *reader.RelationBySlot(static_cast<TNvxRltnIdx>(accountSlot.Value()));
    TNvxRelation& ledger = *reader.RelationBySlot(static_cast<TNvxRltnIdx>(ledgerSlot.Value()));

    std::vector<int32_t> expected(kAccounts, kOpeningBalance);
    std::map<char, int32_t> rowsOf;
    std::vector<uint8_t> row = introws::NewRecord(ledger);
    for (int32_t n = 1; n <= ledger.GetRecordCount(); ++n) {
      ASSERT_EQ(ledger.ReadRecord(n, row.data()), TNvxResult::Success()) << "ledger row " << n;
      int32_t nr = 0, from = 0, to = 0, amount = 0;
      std::string note;
      (void)ledger.GetIntegerField(row.data(), kLedgerNr, nr);
      (void)ledger.GetIntegerField(row.data(), kLedgerFrom, from);
      (void)ledger.GetIntegerField(row.data(), kLedgerTo, to);
      (void)ledger.GetIntegerField(row.data(), kLedgerAmount, amount);
      (void)ledger.GetMemoText(row.data(), kLedgerNote, false, -1, note);
      const char letter = static_cast<char>('a' + nr / 100000 - 1);
      const Transfer t = TransferOf(letter, nr % 100000);
      ASSERT_TRUE(t.From == from && t.To == to && t.Amount == amount && note == NoteOf(nr)) << "ledger row " << n;
      expected[static_cast<size_t>(from)] -= amount;
      expected[static_cast<size_t>(to)] += amount;
      ++rowsOf[letter];
    }
    for (const auto& [letter, reported] : Reported)
      EXPECT_GE(rowsOf[letter], reported) << "process " << letter << ": a reported commit is missing";
    EXPECT_EQ(introws::Rows(accounts, {kAccountBalance}).size(), static_cast<size_t>(kAccounts));
    std::vector<int32_t> balances;
    for (const introws::Row& r : introws::Rows(accounts, {kAccountBalance})) balances.push_back(r[0]);
    EXPECT_EQ(balances, expected) << "the ledger does not explain the balances: a transfer is half there";
    ASSERT_EQ(reader.CloseDatabase(), TNvxResult::Success());
  }

  std::string location_;
  std::array<int, 2> commits_{};
  double longestOpenMs_ = 0;
};

TEST_P(ProcessesTest, EveryProcessCommitsAndNoneFails) {
  const ProcessRun run = GetParam();
  constexpr int32_t kTransactions = 30;       // per process that is not killed
  constexpr int32_t kMostCommitsBeforeKill = 4; // a victim is killed after 1..4 commits, at a random moment
  MakeDatabase();
  if (HasFatalFailure()) return;
  ASSERT_EQ(pipe(commits_.data()), 0);

  std::vector<Worker> workers(static_cast<size_t>(run.Processes));
  for (int32_t i = 0; i < run.Processes; ++i) {
    Start(workers[static_cast<size_t>(i)], static_cast<char>('a' + i), 0, kTransactions);
    if (HasFatalFailure()) return;
  }
  const Clock::time_point begin = Clock::now();
  for (Worker& w : workers) {
    w.LastCommit = begin;
    w.Child->Send('g');
  }

  // The victim ('a' when there are kills) starts anew after each kill with
  // the next transfer numbers; the commits reported before a kill stand.
  std::mt19937 random(static_cast<uint32_t>(run.Processes * 31 + run.Kills + (run.SingleFile ? 7 : 0)));
  std::map<char, int32_t> reported;
  std::map<char, double> longestWaitMs;
  int32_t kills = 0, victimFirst = 0, killAfter = 1 + static_cast<int32_t>(random() % kMostCommitsBeforeKill);
  const auto done = [&] {
    for (const Worker& w : workers)
      if (w.Commits < kTransactions) return false;
    return true;
  };
  const Clock::time_point deadline = begin + kDeadline;
  bool failed = false;
  // Takes the reports that are there (waiting up to WaitMs for the first).
  const auto takeReports = [&](int WaitMs) {
    pollfd ready{commits_[0], POLLIN, 0};
    if (poll(&ready, 1, WaitMs) <= 0) return false;
    char letters[64];
    const ssize_t got = read(commits_[0], letters, sizeof letters);
    if (got <= 0) return false;
    const Clock::time_point now = Clock::now();
    for (ssize_t i = 0; i < got; ++i) {
      // A capital letter: that process failed (its message is on the standard error).
      failed = failed || (letters[i] >= 'A' && letters[i] <= 'Z');
      if (letters[i] < 'a') continue;
      Worker& w = workers[static_cast<size_t>(letters[i] - 'a')];
      ++w.Commits;
      ++reported[w.Letter];
      longestWaitMs[w.Letter] =
          std::max(longestWaitMs[w.Letter], std::chrono::duration<double, std::milli>(now - w.LastCommit).count());
      w.LastCommit = now;
    }
    return true;
  };
  while (!done() && !failed && Clock::now() < deadline) {
    if (!takeReports(100)) continue;
    Worker& victim = workers[0];
    if (kills == run.Kills || victim.Commits < killAfter) continue;
    for (uint32_t spin = random() % 2000000; spin > 0; --spin) asm volatile("" ::: "memory"); // a random moment
    kill(victim.Pid, SIGKILL);
    victim.Child->Wait();
    while (takeReports(0)) {
      // the commits it reported before it died stand
    }
    ++kills;
    victimFirst += kTransactions;
    Start(victim, 'a', victimFirst, kTransactions);
    if (HasFatalFailure()) break;
    victim.LastCommit = Clock::now();
    victim.Child->Send('g');
    killAfter = 1 + static_cast<int32_t>(random() % kMostCommitsBeforeKill);
  }
  const bool finished = done();
  for (Worker& w : workers) {
    if (!finished) kill(w.Pid, SIGKILL);
    const int code = w.Child->Wait();
    EXPECT_EQ(code, 0) << "process " << w.Letter << " failed (its message is above)";
    EXPECT_EQ(w.Commits, kTransactions) << "process " << w.Letter;
  }
  close(commits_[0]);
  close(commits_[1]);
  EXPECT_TRUE(finished) << "the run did not end by its work within the deadline: a process hangs";
  EXPECT_EQ(kills, run.Kills);
  for (const auto& [letter, ms] : longestWaitMs) {
    EXPECT_LT(ms, kLongestWaitMs) << "process " << letter << " waited that long for a commit";
    RecordProperty(std::string("Commits_") + letter, reported[letter]);
    RecordProperty(std::string("LongestWaitMs_") + letter, static_cast<int>(ms));
  }
  RecordProperty("LongestOpenMs", static_cast<int>(longestOpenMs_));
  RecordProperty("Seconds", static_cast<int>(std::chrono::duration<double>(Clock::now() - begin).count()));
  ExpectLedgerExplainsAccounts(reported);
}

INSTANTIATE_TEST_SUITE_P(Runs, ProcessesTest,
                         ::testing::Values(ProcessRun{"TwoOnASingleFile", true, 2, 0}, ProcessRun{"ThreeOnASingleFile", true, 3, 0},
                                           ProcessRun{"ThreeOnASingleFileOneKilled", true, 3, 8},
                                           ProcessRun{"ThreeInAFolder", false, 3, 0},
                                           ProcessRun{"ThreeInAFolderOneKilled", false, 3, 8}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace loc_sess_processes_test
} // namespace
