// A cursor's condition filter beside SQLite on one table of a million records
// (a number, a text, a Float, a date) without an index on the columns the
// conditions name, for three conditions written alike on both sides:
//   /0 numeric:    "Betrag > 500 and Nr < 700000"
//   /1 LIKE-style: "Name like 'Name 12*'"            (SQLite: LIKE 'Name 12%')
//   /2 date range: "Datum from D'1.3.2024' upto D'31.5.2024'" (SQLite: BETWEEN on ISO dates)
// The cursor compiles the condition and counts the records that satisfy it
// (MarkByConditionText with action 0: no marks are built); SQLite counts
// the same rows with "SELECT count(*) FROM t WHERE ...".
// Both sides use 8 KB pages (our page cache's tile; SQLite's page_size),
// write without syncing and cache up to 40 MB; both sides must find the
// same number of rows. Each side builds its table and filters it in a child
// process of its own, once untimed and once timed. NVX_BENCH_CURSOR_RECORDS
// sets another size (for short runs).
//
// Counter: "vs_sqlite", SQLite's time over ours (above 1: ours is faster).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/accessor/NvxAccessor.h"
#include "access/cursor/NvxCursor.h"
#include "access/session/NvxLocSess.h"
#include "bench/BenchChildProcess.h"
#include "bench/BenchCompare.h"
#include "bench/BenchLocalSession.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSqlite.h"
#include "bench/BenchSummary.h"
#include "language/evaluator/NvxCoreSolverNative.h"
#include "language/binding/NvxLanguage.h"
#include "language/binding/NvxLocSessLanguage.h"

namespace cursor_bench {

using nvxbench::Timed;

constexpr int16_t kNr = 1, kName = 2, kBetrag = 3, kDatum = 4;

struct FilterCase {
  std::u16string_view Condition;
  const char* PeerQuery;
};
constexpr FilterCase kCases[] = {
    {u"Betrag > 500 and Nr < 700000", "SELECT count(*) FROM t WHERE betrag > 500 AND nr < 700000"},
    {u"Name like 'Name 12*'", "SELECT count(*) FROM t WHERE name LIKE 'Name 12%'"},
    {u"Datum from D'1.3.2024' upto D'31.5.2024'", "SELECT count(*) FROM t WHERE datum BETWEEN '2024-03-01' AND '2024-05-31'"},
};

int32_t RecordCount() {
  const char* text = std::getenv("NVX_BENCH_CURSOR_RECORDS");
  const int32_t count = text != nullptr ? std::atoi(text) : 0;
  return count > 0 ? count : 1'000'000;
}

void Check(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(What);
}

struct Row {
  int32_t Nr;
  std::string Name;
  double Betrag;
  int32_t Year, Month, Day;
};

// The day Offset days after 1 January 2023.
Row WithDate(Row R, int32_t Offset) {
  const int32_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  R.Year = 2023;
  R.Month = 1;
  for (;;) {
    const bool leap = R.Year % 4 == 0;
    const int32_t inMonth = days[R.Month - 1] + (R.Month == 2 && leap ? 1 : 0);
    if (Offset < inMonth) break;
    Offset -= inMonth;
    if (++R.Month > 12) {
      R.Month = 1;
      ++R.Year;
    }
  }
  R.Day = Offset + 1;
  return R;
}

std::vector<Row> MakeRows(int32_t Count) {
  std::vector<int32_t> numbers(static_cast<size_t>(Count));
  std::iota(numbers.begin(), numbers.end(), 1);
  std::mt19937 random(20261213);
  std::shuffle(numbers.begin(), numbers.end(), random);
  std::vector<Row> rows;
  rows.reserve(numbers.size());
  for (const int32_t n : numbers)
    rows.push_back(WithDate({n, "Name " + std::to_string(n), static_cast<double>(random() % 100'000) / 100.0, 0, 0, 0},
                            static_cast<int32_t>(random() % 731)));
  return rows;
}

// The table in a session of ours, with a cursor on it.
class Ours {
public:
  Ours(const std::string& Folder, const std::vector<Row>& Rows, const FilterCase& Case) : case_(Case) {
    NvxStartLanguage();
    NvxStartNativeCalculations();
    NvxRegisterSessionLanguage();
    NvxRegisterRecordAccessor();
    TNvxNewTable table;
    table.Name = "Werte";
    table.Specs = {NvxColumnSpec("Nr", ctLongInt), NvxColumnSpec("Name", ctString, 20), NvxColumnSpec("Betrag", ctFloat, 2),
                   NvxColumnSpec("Datum", ctDate)};
    table.Capacity = static_cast<int32_t>(Rows.size());
    session_ = std::make_unique<nvxbench::BenchLocalSession>(Folder, table);
    const TNvxRltnIdx tableSlot = session_->TableSlot();
    {
      TNvxAccessor writer(session_->Handle(), tableSlot, "Bench");
      TNvxVariant value;
      for (const Row& row : Rows) {
        Check(writer.InitRecordBuffer(false).Ok(), "record");
        value.SetInteger(row.Nr);
        Check(writer.SetColumnValue(kNr, value).Ok(), "Nr");
        Check(writer.SetColumnFromText(kName, row.Name, false).Ok(), "Name");
        value.SetReal(row.Betrag);
        Check(writer.SetColumnValue(kBetrag, value).Ok(), "Betrag");
        Check(writer.SetColumnFromText(kDatum, std::to_string(row.Day) + "." + std::to_string(row.Month) + "." +
                                                   std::to_string(row.Year), false).Ok(), "Datum");
        Check(writer.PostInsert().Ok(), "append");
      }
    }
    cursor_ = std::make_unique<TNvxCursor>(1, session_->Session(), tableSlot, "Bench");
    Check(cursor_->Open() == TNvxCursorResult::Ok, "cursor");
  }
  ~Ours() {
    cursor_.reset();
    session_.reset();
  }

  // The rows that satisfy the condition.
  int64_t Filter() {
    constexpr uint16_t countOnly = 0; // the action that marks nothing
    const TNvxCursorNumber counted = cursor_->MarkByConditionText(case_.Condition, {}, countOnly);
    if (counted.Failed()) throw std::runtime_error("filter: " + session_->Session().Services().GetErrorText());
    return counted.Value();
  }

private:
  const FilterCase& case_;
  std::unique_ptr<nvxbench::BenchLocalSession> session_;
  std::unique_ptr<TNvxCursor> cursor_;
};

// The same rows in SQLite.
class Peer {
public:
  Peer(const std::string& File, const std::vector<Row>& Rows, const FilterCase& Case) : case_(Case), db_(File) {
    db_.Exec("PRAGMA page_size=8192");
    db_.Exec("PRAGMA synchronous=OFF");
    db_.Exec("PRAGMA cache_size=-40960");
    db_.Exec("CREATE TABLE t(nr INTEGER, name TEXT, betrag REAL, datum TEXT)");
    db_.Exec("BEGIN");
    {
      const Statement insert(db_, "INSERT INTO t VALUES (?, ?, ?, ?)");
      for (const Row& row : Rows) {
        sqlite3_bind_int(insert.Get(), 1, row.Nr);
        sqlite3_bind_text(insert.Get(), 2, row.Name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert.Get(), 3, row.Betrag);
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", row.Year, row.Month, row.Day);
        sqlite3_bind_text(insert.Get(), 4, date, -1, SQLITE_TRANSIENT);
        Check(sqlite3_step(insert.Get()) == SQLITE_DONE, "insert");
        sqlite3_reset(insert.Get());
      }
    }
    db_.Exec("COMMIT");
  }

  // Prepared anew each time, as our side compiles its condition each time.
  int64_t Filter() {
    const Statement count(db_, case_.PeerQuery);
    Check(sqlite3_step(count.Get()) == SQLITE_ROW, "count");
    return sqlite3_column_int64(count.Get(), 0);
  }

private:
  using Statement = nvxbench::SqliteDatabase::Statement;
  const FilterCase& case_;
  nvxbench::SqliteDatabase db_;
};

// Builds a side's table in a child process of its own and filters it once
// untimed (both caches warm), then timed: {seconds, rows found}.
template <class Side>
std::vector<double> MeasureInChild(const std::vector<Row>& Rows, const FilterCase& Case) {
  return nvxbench::RunInChildProcess([&] {
    nvxbench::ScratchFolder folder;
    Side side(folder.Folder() + "/side", Rows, Case);
    (void)side.Filter();
    int64_t found = 0;
    const double seconds = Timed([&] { found = side.Filter(); });
    return std::vector<double>{seconds, static_cast<double>(found)};
  });
}

void BM_CursorFilter(benchmark::State& state) {
  static const std::vector<Row> rows = MakeRows(RecordCount());
  static int round = 0; // which side goes first in this repetition
  const bool oursFirst = round++ % 2 == 0;
  const FilterCase& filter = kCases[state.range(0)];
  for (auto _ : state) {
    std::vector<double> ours, peer;
    try {
      if (oursFirst) ours = MeasureInChild<Ours>(rows, filter);
      peer = MeasureInChild<Peer>(rows, filter);
      if (!oursFirst) ours = MeasureInChild<Ours>(rows, filter);
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
    if (ours.at(1) != peer.at(1)) return state.SkipWithError("the two sides found different rows");
    nvxbench::ReportComparison(state, "sqlite", ours.at(0), peer.at(0), double(rows.size()));
  }
}
BENCHMARK(BM_CursorFilter)
    ->DenseRange(0, static_cast<int64_t>(std::size(kCases)) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Apply(nvxbench::Comparison);

const bool summarised = nvxbench::AddToSummary(
    {{"BM_CursorFilter/0", "vs_sqlite", "SQLite", "cursor: numeric condition filter over 1M records"},
     {"BM_CursorFilter/1", "vs_sqlite", "SQLite", "cursor: LIKE-style condition filter over 1M records"},
     {"BM_CursorFilter/2", "vs_sqlite", "SQLite", "cursor: date range filter over 1M records"}});

} // namespace cursor_bench
