// A grouped report over 1,000,000 sales records (BM_JobGroupedReport): the
// report job of tests/runtime/compiler/jobs/umsatz.job sums quantity and
// amount per customer within a district and per district, and writes the
// sums and a grand total to a text file; beside it SQLite computes the same
// groups and sums with GROUP BY and formats them with printf into the same
// text ("vs_sqlite3"). Both files must agree byte for byte before the timed
// rounds.
//
// The records are 20 districts of 2,500 customers of 20 sales each, stored
// in key order; both sides have an index on (district, customer) and the
// report walks it (setaccess). NVX_BENCH_JOB_RECORDS sets another count for
// short runs.
//
// Same budget on both sides: each keeps its database open across the rounds
// with a 40 MB page cache (our session's default; SQLite's cache_size), and
// neither syncs the file it writes. Our round compiles and runs the job (the
// data loop, the group checks, the aggregates, the print-out's text path);
// SQLite's round prepares the query, steps it and writes its rows.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "access/accessor/NvxAccessor.h"
#include "access/table/NvxTable.h"
#include "bench/BenchCompare.h"
#include "bench/BenchLocalSession.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSqlite.h"
#include "bench/BenchSummary.h"
#include "language/binding/NvxLanguage.h"
#include "language/binding/NvxLocSessLanguage.h"
#include "language/evaluator/NvxCoreSolverNative.h"
#include "runtime/compiler/NvxJobRunner.h"
#include "runtime/printout/NvxPrintOutCallbacks.h"
#include "storage/NvxLanguageCore.h"

namespace job_groups_bench {

constexpr int32_t kSalesPerCustomer = 20;
constexpr int32_t kCustomersPerDistrict = 2'500;

int32_t RecordCount() {
  const char* count = std::getenv("NVX_BENCH_JOB_RECORDS");
  return count != nullptr && std::atoi(count) > 0 ? std::atoi(count) : 1'000'000;
}

struct Sale {
  int32_t Bezirk;
  int32_t Kunde;
  int32_t Menge;
  double Betrag;
};

Sale SaleOf(int32_t I) {
  const int32_t customer = I / kSalesPerCustomer;
  return {1 + customer / kCustomersPerDistrict, 1 + customer % kCustomersPerDistrict, 1 + (I * 7) % 50,
          static_cast<double>((I * 37) % 100'000) / 100.0};
}

void Check(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(std::string("grouped report bench: ") + What);
}

std::string FileBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sales in a session of ours, and the report over them.
class Ours {
public:
  Ours(const std::string& Folder, int32_t Records) : job_(FileBytes(NVX_JOB_BENCH_REPORT)) {
    Check(!job_.empty(), "the report job cannot be read");
    NvxStartLanguage();
    NvxStartNativeCalculations();
    NvxRegisterSessionLanguage();
    NvxRegisterRecordAccessor();
    NvxResetPrintOutCallbacks();
    TNvxNewTable table;
    table.Name = "Umsatz";
    table.Specs = {NvxColumnSpec("Bezirk", ctLongInt), NvxColumnSpec("Kunde", ctLongInt),
                   NvxColumnSpec("Menge", ctLongInt), NvxColumnSpec("Betrag", ctFloat, 2)};
    table.Capacity = Records;
    session_ = std::make_unique<nvxbench::BenchLocalSession>(Folder, table);
    TNvxAccessor writer(session_->Handle(), session_->TableSlot(), "Bench");
    TNvxVariant value;
    for (int32_t i = 0; i < Records; ++i) {
      const Sale sale = SaleOf(i);
      Check(writer.InitRecordBuffer(false).Ok(), "record");
      for (const auto& [column, number] : {std::pair{1, sale.Bezirk}, {2, sale.Kunde}, {3, sale.Menge}}) {
        value.SetInteger(number);
        Check(writer.SetColumnValue(static_cast<int16_t>(column), value).Ok(), "key");
      }
      value.SetReal(sale.Betrag);
      Check(writer.SetColumnValue(4, value).Ok(), "Betrag");
      Check(writer.PostInsert().Ok(), "append");
    }
    nvx::engine::TNvxTable* engineTable = session_->Session().EngineTableBySlot(session_->TableSlot());
    Check(engineTable != nullptr &&
              engineTable->CreateIndexFromText("BezirkKunde", "Bezirk, Kunde", {}, 0, false).Ok(),
          "index");
  }
  ~Ours() {
    session_.reset();
    NvxResetPrintOutCallbacks();
  }

  // Compiles and runs the report into Path: 0, or the error.
  int16_t Run(const std::string& Path) {
    TNvxJobRunner runner(session_->Session(), session_->TableSlot());
    if (const int16_t compiled = runner.Compile(job_, NVX_JOB_BENCH_REPORT)) return compiled;
    return runner.Run(Path, 1);
  }

private:
  std::string job_;
  std::unique_ptr<nvxbench::BenchLocalSession> session_;
};

// One pass over the customers' groups, the districts summed from them, every
// line formatted as the report prints it (a decimal comma), in report order.
constexpr const char* kReportQuery = R"(
WITH kunden AS MATERIALIZED (
  SELECT bezirk, kunde, SUM(menge) AS menge, SUM(betrag) AS betrag FROM umsatz GROUP BY bezirk, kunde),
bezirke AS MATERIALIZED (
  SELECT bezirk, SUM(menge) AS menge, SUM(betrag) AS betrag FROM kunden GROUP BY bezirk)
SELECT line FROM (
  SELECT 0 AS b, 0 AS part, 0 AS k, 'Umsatz nach Bezirk und Kunde' AS line
  UNION ALL
  SELECT bezirk, 1, 0, printf('Bezirk %3d', bezirk) FROM bezirke
  UNION ALL
  SELECT bezirk, 2, kunde, printf('  Kunde %6d%10d', kunde, menge) || replace(printf('%14.2f', betrag), '.', ',')
  FROM kunden
  UNION ALL
  SELECT bezirk, 3, 0, printf('Summe Bezirk %3d%10d', bezirk, menge) || replace(printf('%14.2f', betrag), '.', ',')
  FROM bezirke
  UNION ALL
  SELECT 2147483647, 4, 0,
         printf('Gesamt%20d', coalesce(SUM(menge), 0)) || replace(printf('%14.2f', coalesce(SUM(betrag), 0.0)), '.', ',')
  FROM bezirke)
ORDER BY b, part, k)";

// The same sales in SQLite, kept open like our session.
class Peer {
public:
  Peer(const std::string& File, int32_t Records) : db_(File) {
    db_.Exec("PRAGMA synchronous=OFF; PRAGMA cache_size=-40960");
    db_.Exec("CREATE TABLE umsatz(bezirk INTEGER, kunde INTEGER, menge INTEGER, betrag REAL)");
    db_.Exec("BEGIN");
    {
      const nvxbench::SqliteDatabase::Statement insert(db_, "INSERT INTO umsatz VALUES (?, ?, ?, ?)");
      for (int32_t i = 0; i < Records; ++i) {
        const Sale sale = SaleOf(i);
        sqlite3_bind_int(insert.Get(), 1, sale.Bezirk);
        sqlite3_bind_int(insert.Get(), 2, sale.Kunde);
        sqlite3_bind_int(insert.Get(), 3, sale.Menge);
        sqlite3_bind_double(insert.Get(), 4, sale.Betrag);
        Check(sqlite3_step(insert.Get()) == SQLITE_DONE, "insert");
        sqlite3_reset(insert.Get());
      }
    }
    db_.Exec("CREATE INDEX bezirk_kunde ON umsatz(bezirk, kunde)");
    db_.Exec("COMMIT");
    db_.Exec("ANALYZE");
  }

  // Runs the query into Path, a line per row.
  void Run(const std::string& Path) {
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> out(std::fopen(Path.c_str(), "wb"), std::fclose);
    Check(out != nullptr, "the peer's file cannot be created");
    const nvxbench::SqliteDatabase::Statement query(db_, kReportQuery);
    int stepped = SQLITE_ROW;
    while ((stepped = sqlite3_step(query.Get())) == SQLITE_ROW) {
      std::fwrite(sqlite3_column_text(query.Get(), 0), 1, static_cast<size_t>(sqlite3_column_bytes(query.Get(), 0)),
                  out.get());
      std::fwrite("\r\n", 1, 2, out.get());
    }
    Check(stepped == SQLITE_DONE, "query");
  }

private:
  nvxbench::SqliteDatabase db_;
};

// The first line where A and B part, for the message of a failed check.
std::string FirstDifference(const std::string& A, const std::string& B) {
  size_t at = 0;
  while (at < A.size() && at < B.size() && A[at] == B[at]) ++at;
  const size_t lineStart = A.rfind('\n', at) == std::string::npos ? 0 : A.rfind('\n', at) + 1;
  return "ours \"" + A.substr(lineStart, 60) + "\", sqlite3 \"" + B.substr(lineStart, 60) + "\"";
}

void BM_JobGroupedReport(benchmark::State& State) {
  const int32_t records = RecordCount();
  nvxbench::ScratchFolder scratch;
  const std::string ours = scratch.Folder() + "/ours.txt";
  const std::string theirs = scratch.Folder() + "/sqlite.txt";
  Peer peer(scratch.Folder() + "/umsatz.sqlite", records);
  Ours job(scratch.Folder() + "/db", records);
  if (job.Run(ours) != 0) {
    State.SkipWithError("the report did not run");
    return;
  }
  peer.Run(theirs);
  if (const std::string a = FileBytes(ours), b = FileBytes(theirs); a != b) {
    State.SkipWithError(("the two files differ: " + FirstDifference(a, b)).c_str());
    return;
  }
  using Clock = std::chrono::steady_clock;
  double oursSeconds = 0;
  double peerSeconds = 0;
  int64_t iteration = 0;
  for (auto _ : State) {
    for (int side = 0; side < 2; ++side) {
      const bool oursTurn = (iteration + side) % 2 == 0;
      const auto start = Clock::now();
      if (oursTurn) benchmark::DoNotOptimize(job.Run(ours));
      else peer.Run(theirs);
      (oursTurn ? oursSeconds : peerSeconds) += std::chrono::duration<double>(Clock::now() - start).count();
    }
    ++iteration;
  }
  nvxbench::ReportComparison(State, "sqlite3", oursSeconds, peerSeconds, double(records) * double(iteration));
}

BENCHMARK(BM_JobGroupedReport)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool summarised = nvxbench::AddToSummary(
    {{"BM_JobGroupedReport", "vs_sqlite3", "sqlite3",
      "a report of two group levels with sums over 1,000,000 records to a text file"}});

} // namespace job_groups_bench
