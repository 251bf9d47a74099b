// The SQL engine's execution plan and result set beside SQLite on the same
// data: a table Werte of a million rows (Nr, Name, Betrag, Datum, Kunde; an
// index on Kunde only) and a table Kunden of a tenth as many (Nr, Name).
//
// Lines, each a count or a checksum both sides must agree on:
// - where_numbers: rows with Betrag > 500 AND Nr < 700000 (no index);
// - where_like:    rows with Name LIKE '%77%' (no index);
// - where_dates:   rows with Datum BETWEEN 1.1.2020 AND 30.6.2020 (no index);
// - join:          Kunden joined to Werte ON Werte.Kunde = Kunden.Nr (the
//                  index on Kunde), the rows with Werte.Betrag > 500;
// - order_limit:   the 10 rows of the highest Betrag (ORDER BY Betrag DESC
//                  with a row limit of 10); the checksum is their sum.
// Our side builds its condition trees in code (the statement parser is
// another component); SQLite prepares its statement each time. Both files use
// 4096-byte pages, write without syncing and cache up to 40 MB. Each side
// builds its tables in a child process of its own and runs every line once
// untimed and once timed. NVX_BENCH_SQL_RECORDS sets another size.
//
// Counters: "<line>_vs_sqlite", SQLite's time over ours (above 1: ours is faster).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "bench/BenchChildProcess.h"
#include "bench/BenchCompare.h"
#include "bench/BenchLocalSession.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSqlite.h"
#include "bench/BenchSummary.h"
#include "foundation/NvxCodePage.h"
#include "language/binding/NvxLanguage.h"
#include "language/binding/NvxLocSessLanguage.h"
#include "language/evaluator/NvxCoreSolverNative.h"
#include "sql/expression/NvxExpression.h"
#include "sql/expression/NvxSearchCondition.h"
#include "sql/plan/NvxQueryExecPlan.h"
#include "sql/resultset/NvxResultSet.h"

namespace sql_bench {

using nvxbench::Timed;

// Column numbers count from 1 in the order of the Specs list in Ours, so a column added or moved
// there has to change here too.
constexpr int16_t kNr = 1, kName = 2, kBetrag = 3, kDatum = 4, kKunde = 5;
// The position in this list is the line number that both Run methods take. Ours switches on it and
// Peer indexes its queries with it, so a new line needs its place in all three.
constexpr const char* kLines[] = {"where_numbers", "where_like", "where_dates", "join", "order_limit"};
constexpr size_t kLineCount = std::size(kLines);

// atoi gives 0 for text that is no number, so "abc", "0" and a negative size all fall back to the
// million, just as an unset variable does.
int32_t RecordCount() {
  const char* text = std::getenv("NVX_BENCH_SQL_RECORDS");
  const int32_t count = text != nullptr ? std::atoi(text) : 0;
  return count > 0 ? count : 1'000'000;
}

// Turns a failed step into an exception, so a side stops at once instead of measuring half-filled
// tables.
void Check(bool Ok, const std::string& What) {
  if (!Ok) throw std::runtime_error(What);
}

struct Row {
  int32_t Nr;
  std::string Name;
  double Betrag;
  int32_t Year, Month, Day;
  int32_t Kunde;
};

// Werte holds the rows in the order both sides insert them. Kunden is just a count, as customers
// are numbered 1 to Kunden and their names follow from the number.
struct Data {
  std::vector<Row> Werte;
  int32_t Kunden = 0;
};

// The rows for both sides, from a fixed seed. Nr is a shuffled run of 1 to Count, so each number
// occurs once but in no storage order: with the default million, Nr < 700000 holds for 699,999
// rows scattered over the table.
Data MakeData(int32_t Count) {
  Data data;
  // At least one customer, because the count is the divisor when Kunde is drawn: 5 rows would give
  // 5 / 10 = 0.
  data.Kunden = std::max(1, Count / 10);
  std::vector<int32_t> numbers(static_cast<size_t>(Count));
  std::iota(numbers.begin(), numbers.end(), 1);
  std::mt19937 random(20260126);
  std::shuffle(numbers.begin(), numbers.end(), random);
  data.Werte.reserve(numbers.size());
  for (const int32_t n : numbers) {
    Row row{n, "Name " + std::to_string(n), 0, 0, 0, 0, 0};
    // Whole cents from 0.00 to 999.99, so Betrag > 500 keeps about half of the rows.
    row.Betrag = static_cast<double>(random() % 100'000) / 100.0;
    row.Year = 2015 + static_cast<int32_t>(random() % 10);
    row.Month = 1 + static_cast<int32_t>(random() % 12);
    // Days stop at 28, which makes each drawn date valid in February as well.
    row.Day = 1 + static_cast<int32_t>(random() % 28);
    // Kunde lies within 1 to Kunden, so every row finds its customer and the join count equals the
    // number of rows with Betrag > 500.
    row.Kunde = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(data.Kunden));
    data.Werte.push_back(std::move(row));
  }
  return data;
}

// Pads to two digits, 7 to "07". The SQLite side depends on it, since it compares its dates as
// text.
std::string Two(int32_t N) { return (N < 10 ? "0" : "") + std::to_string(N); }

// ---------------------------------------------------------------------------
// Our side

std::unique_ptr<TNvxExpression> Column(std::u16string_view Name) {
  return std::make_unique<TNvxExpression>(TNvxSimpleFactor::CreateColumn(Name));
}
std::unique_ptr<TNvxExpression> Literal(std::u16string_view Text, int16_t Type) {
  return std::make_unique<TNvxExpression>(TNvxSimpleFactor::CreateLiteral(Text, Type));
}
std::unique_ptr<TNvxBooleanFactor> Compare(TNvxSqlOperator Operator, std::unique_ptr<TNvxExpression> Left,
                                           std::unique_ptr<TNvxExpression> Right) {
  auto factor = std::make_unique<TNvxBooleanFactor>();
  factor->SetOperator(Operator);
  factor->SetLeft(std::move(Left));
  factor->SetRight(std::move(Right));
  return factor;
}
// Joins the factors with AND and takes them over. The list must not be empty: the first factor
// starts the term, and the loop adds the rest from index 1 because index 0 has been moved from.
std::unique_ptr<TNvxSearchCondition> AllOf(std::vector<std::unique_ptr<TNvxBooleanFactor>> Factors) {
  auto term = std::make_unique<TNvxBooleanTerm>(std::move(Factors.front()));
  for (size_t i = 1; i < Factors.size(); ++i) term->AddFactor(std::move(Factors[i]));
  return std::make_unique<TNvxSearchCondition>(std::move(term));
}
// The list is filled with push_back because a braced initialiser list would have to copy the
// unique_ptr.
std::unique_ptr<TNvxSearchCondition> One(std::unique_ptr<TNvxBooleanFactor> Factor) {
  std::vector<std::unique_ptr<TNvxBooleanFactor>> factors;
  factors.push_back(std::move(Factor));
  return AllOf(std::move(factors));
}

// The engine under test: the constructor creates and fills both tables, and Run answers one line
// by building its conditions and plan afresh, so that work is part of the time measured.
class Ours {
public:
  Ours(const std::string& Folder, const Data& Rows) {
    NvxStartLanguage();
    NvxStartNativeCalculations();
    NvxRegisterSessionLanguage();
    NvxRegisterRecordAccessor();
    TNvxNewTable werte;
    werte.Name = "Werte";
    werte.Specs = {NvxColumnSpec("Nr", ctLongInt), NvxColumnSpec("Name", ctString, 20),
                   NvxColumnSpec("Betrag", ctFloat, 2), NvxColumnSpec("Datum", ctDate), NvxColumnSpec("Kunde", ctLongInt)};
    werte.Capacity = static_cast<int32_t>(Rows.Werte.size());
    session_ = std::make_unique<nvxbench::BenchLocalSession>(Folder, werte);
    TNvxLocalSession& session = session_->Session();
    werte_ = session_->TableSlot();
    TNvxNewTable kunden;
    kunden.Name = "Kunden";
    kunden.Specs = {NvxColumnSpec("Nr", ctLongInt), NvxColumnSpec("Name", ctString, 20)};
    kunden.Capacity = Rows.Kunden;
    Check(session.CreateTable(kunden).Ok(), "Kunden");
    const TNvxResult opened = session.OpenTable("Kunden", {}, false, false, false, kNvxOpenRights);
    Check(opened.Ok(), "open Kunden");
    kunden_ = static_cast<TNvxRltnIdx>(opened.Value());
    {
      // The inner scope ends this accessor before the index on the table is created.
      TNvxAccessor writer(session_->Handle(), werte_, "Bench");
      TNvxVariant value;
      for (const Row& row : Rows.Werte) {
        Check(writer.InitRecordBuffer(false).Ok(), "record");
        value.SetInteger(row.Nr);
        Check(writer.SetColumnValue(kNr, value).Ok(), "Nr");
        Check(writer.SetColumnFromText(kName, row.Name, false).Ok(), "Name");
        value.SetReal(row.Betrag);
        Check(writer.SetColumnValue(kBetrag, value).Ok(), "Betrag");
        // Day first with dots, such as "05.03.2020", the same form as the date literals in Run.
        const std::string date = Two(row.Day) + "." + Two(row.Month) + "." + std::to_string(row.Year);
        Check(writer.SetColumnFromText(kDatum, date, false).Ok(), "Datum");
        value.SetInteger(row.Kunde);
        Check(writer.SetColumnValue(kKunde, value).Ok(), "Kunde");
        Check(writer.PostInsert().Ok(), "append");
      }
    }
    {
      TNvxAccessor writer(session_->Handle(), kunden_, "Bench");
      TNvxVariant value;
      for (int32_t k = 1; k <= Rows.Kunden; ++k) {
        Check(writer.InitRecordBuffer(false).Ok(), "record");
        value.SetInteger(k);
        Check(writer.SetColumnValue(1, value).Ok(), "Nr");
        Check(writer.SetColumnFromText(2, "Kunde " + std::to_string(k), false).Ok(), "Name");
        Check(writer.PostInsert().Ok(), "append");
      }
    }
    // The index is built once all rows are in, in the same order of work as on the SQLite side.
    TNvxRelation& table = *session.RelationBySlot(werte_);
    Check(table.CreateIndexFromText("NachKunde", "Kunde", {}, 0, false).Ok(), "index");
    // The join's plan names the index by its slot, so it is looked up once here and kept.
    const TNvxResult index = table.FindIndex("NachKunde");
    Check(index.Ok(), "index slot");
    kundeIndex_ = static_cast<uint8_t>(index.Value());
  }

  // The answer is a double so that counts and the cent sum share one type. Both are whole numbers
  // far below 2^53 and so are held exactly.
  double Run(size_t Line) {
    switch (Line) {
      case 0: {
        std::vector<std::unique_ptr<TNvxBooleanFactor>> both;
        both.push_back(Compare(TNvxSqlOperator::Greater, Column(u"Betrag"), Literal(u"500", ctHugeInt)));
        both.push_back(Compare(TNvxSqlOperator::Less, Column(u"Nr"), Literal(u"700000", ctHugeInt)));
        return CountWhere(AllOf(std::move(both)));
      }
      case 1: return CountWhere(One(Compare(TNvxSqlOperator::Like, Column(u"Name"), Literal(u"%77%", ctWideString))));
      case 2: {
        // A BETWEEN factor has three operands: the column on the left, the lower bound in its own
        // place and the upper bound on the right. Both end dates belong to the range, as in
        // SQLite's BETWEEN.
        auto between = std::make_unique<TNvxBooleanFactor>();
        between->SetOperator(TNvxSqlOperator::Between);
        between->SetLeft(Column(u"Datum"));
        between->SetLowerBound(Literal(u"01.01.2020", ctDate));
        between->SetRight(Literal(u"30.06.2020", ctDate));
        return CountWhere(One(std::move(between)));
      }
      case 3: return CountJoin();
      default: return TopTen();
    }
  }

private:
  // A query's own context, with an accessor on each of its tables (a plan
  // sets the order of its context to its own slots).
  std::unique_ptr<TNvxDbContext> ContextOf(std::initializer_list<TNvxRltnIdx> Slots) {
    // Callers keep the returned context in a local declared before the plan, so it is destroyed
    // after the plan that refers to it.
    auto context = std::make_unique<TNvxDbContext>(session_->Session(), 0);
    for (const TNvxRltnIdx slot : Slots) context->AddAccessor(NvxCreatePositionedAccessor(session_->Session(), slot, "Bench"));
    return context;
  }

  // Runs the plan under read locks of its tables, as a statement and the
  // result set's Refresh do, and counts its rows.
  double Count(TNvxQueryExecutionPlan& Plan) {
    TNvxLocalSession& session = session_->Session();
    TNvxRltnSet tables{};
    for (const TNvxRltnIdx slot : Plan.Slots()) RltnSetInclude(tables, slot);
    Check(session.ReadLockSet(tables).Ok(), "lock");
    // Releases the locks on every way out, also when the check after the loop throws. It is
    // created after the lock succeeded, so a refused lock is not unlocked.
    struct TUnlock {
      TNvxLocalSession& Session;
      TNvxRltnSet Tables;
      ~TUnlock() { (void)Session.ReadUnlockSet(Tables); }
    } unlock{session, tables};
    int64_t rows = 0;
    // First must leave the plan ahead of its first row, because the loop counts a row for each
    // successful Next.
    Plan.First();
    while (Plan.Next()) ++rows;
    // Next also ends the loop when a step fails. Without this check an aborted scan would pass as
    // a smaller count.
    Check(Plan.LastResult().Ok(), "plan: " + session_->Session().Services().GetErrorText());
    return static_cast<double>(rows);
  }

  // The plan gets a bare pointer to the condition. The parameter keeps ownership and outlives the
  // local plan.
  double CountWhere(std::unique_ptr<TNvxSearchCondition> Where) {
    const auto context = ContextOf({werte_});
    // The tree is tied to the context before the plan evaluates it, since its columns are given by
    // name alone.
    Where->WalkNodes({*context, 0});
    TNvxQueryExecutionPlan plan(session_->Session());
    plan.BuildForSlot(*context, werte_);
    plan.SetWhere(Where.get());
    return Count(plan);
  }

  // Goes through Kunden first and, for each customer, reads the matching Werte rows through the
  // index on Kunde instead of scanning the whole table. The ON and WHERE trees stay owned here and
  // are declared before the plan, so they outlive it.
  double CountJoin() {
    const auto context = ContextOf({kunden_, werte_});
    const TNvxSqlBinding binding{*context, 0};
    auto on = One(Compare(TNvxSqlOperator::Equal, Column(u"Werte.Kunde"), Column(u"Kunden.Nr")));
    on->WalkNodes(binding);
    auto where = One(Compare(TNvxSqlOperator::Greater, Column(u"Werte.Betrag"), Literal(u"500", ctHugeInt)));
    where->WalkNodes(binding);
    // The lower and the upper end of the index range, both Kunden.Nr: while the plan stands on
    // customer 17, the range in Werte is 17 to 17. These expressions are outside the condition
    // trees and so need their own Bind.
    std::vector<std::unique_ptr<TNvxExpression>> bounds;
    for (int i = 0; i < 2; ++i) {
      bounds.push_back(Column(u"Kunden.Nr"));
      bounds.back()->Bind(binding);
    }
    TNvxQueryExecutionPlan plan(session_->Session());
    plan.SetContext(*context);
    plan.AddRelation(kunden_);
    plan.AddRelation(werte_);
    plan.AddConditionJoin(TNvxJoinKind::Inner, on.get());
    plan.Open();
    plan.SetSlotRange(werte_, kundeIndex_, std::move(bounds));
    plan.SetWhere(where.get());
    return Count(plan);
  }

  // The sum of Betrag over the 10 rows of the highest Betrag, in cents.
  double TopTen() {
    TNvxLocalSession& session = session_->Session();
    // The result set runs the plan itself in Refresh, so this line does without Count and its
    // locks.
    auto result = std::make_unique<TNvxResultSet>(session, "SimpleResultSet");
    auto context = ContextOf({werte_});
    std::vector<std::unique_ptr<TNvxColumnDef>> defs;
    std::vector<std::unique_ptr<TNvxColumnOrigin>> origins;
    // The list sets the result's own numbering: Betrag is its third column, which the sort order
    // and the field read below rely on. Each definition is a clone, so noting its source leaves
    // the table's definition unchanged.
    for (const int16_t column : {kNr, kName, kBetrag}) {
      auto def = session.RelationBySlot(werte_)->GetColumnDef(column)->Clone();
      def->SourceSlot = werte_;
      def->SourceColumn = static_cast<uint16_t>(column);
      defs.push_back(std::move(def));
      origins.push_back(TNvxColumnOrigin::Stored());
    }
    auto plan = std::make_unique<TNvxQueryExecutionPlan>(session);
    // The plan is built before the context moves into the result set. The move hands over the
    // pointer and leaves the object where it is, so the plan's view of it stays valid.
    plan->BuildForSlot(*context, werte_);
    result->SetColumns(std::move(defs), std::move(origins));
    result->SetContext(std::move(context));
    result->SetPlan(std::move(plan));
    Check(result->Open(false).Ok(), "result");
    // The low bits name result column 3, Betrag, and the top bit asks for descending order. Order
    // and row limit are both set before Refresh, which applies them.
    result->SetOrderColumns({static_cast<int16_t>(3 | 0x8000)});
    result->SetMaxRows(10);
    Check(result->Refresh().Ok(), "refresh: " + session.Services().GetErrorText());
    std::vector<uint8_t> record(static_cast<size_t>(result->GetRecordSize()));
    double cents = 0;
    // Rows count from 1, and a table of fewer than ten rows simply gives a shorter loop.
    for (int32_t row = 1; row <= result->GetRecordCount(); ++row) {
      Check(result->ReadRecord(row, record.data()).Ok(), "row");
      TNvxVariant value;
      result->GetFieldAsVariant(record.data(), 3, value);
      // Rounding to whole cents removes binary fractions, so the sums can be compared for
      // equality: 999.99 becomes 99,999. Ties at the tenth place do no harm, as tied rows add the
      // same amount whichever is picked.
      cents += std::round(value.Real() * 100);
    }
    return cents;
  }

  std::unique_ptr<nvxbench::BenchLocalSession> session_;
  TNvxRltnIdx werte_ = 0, kunden_ = 0;
  uint8_t kundeIndex_ = 0;
};

// ---------------------------------------------------------------------------
// SQLite

class Peer {
public:
  Peer(const std::string& File, const Data& Rows) : db_(File) {
    // The page size must come before the first table, because SQLite fixes it when the database
    // file is first written.
    db_.Exec("PRAGMA page_size=4096");
    db_.Exec("PRAGMA synchronous=OFF");
    // A negative cache size is in KiB, so 40,960 KiB are the 40 MB.
    db_.Exec("PRAGMA cache_size=-40960");
    db_.Exec("CREATE TABLE werte(nr INTEGER, name TEXT, betrag REAL, datum TEXT, kunde INTEGER)");
    db_.Exec("CREATE TABLE kunden(nr INTEGER, name TEXT)");
    // One transaction around all inserts spares a commit per row.
    db_.Exec("BEGIN");
    {
      const Statement insert(db_, "INSERT INTO werte VALUES (?, ?, ?, ?, ?)");
      for (const Row& row : Rows.Werte) {
        // Year first, such as "2020-03-05", so that comparing the text orders the dates.
        const std::string date = std::to_string(row.Year) + "-" + Two(row.Month) + "-" + Two(row.Day);
        sqlite3_bind_int(insert.Get(), 1, row.Nr);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the binding does not
        // depend on the caller's string. The date string below lives for one pass of the loop.
        sqlite3_bind_text(insert.Get(), 2, row.Name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert.Get(), 3, row.Betrag);
        sqlite3_bind_text(insert.Get(), 4, date.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert.Get(), 5, row.Kunde);
        Check(sqlite3_step(insert.Get()) == SQLITE_DONE, "insert");
        // A statement that has run must be reset before new values can be bound to it.
        sqlite3_reset(insert.Get());
      }
      const Statement customer(db_, "INSERT INTO kunden VALUES (?, ?)");
      for (int32_t k = 1; k <= Rows.Kunden; ++k) {
        const std::string name = "Kunde " + std::to_string(k);
        sqlite3_bind_int(customer.Get(), 1, k);
        sqlite3_bind_text(customer.Get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
        Check(sqlite3_step(customer.Get()) == SQLITE_DONE, "insert");
        sqlite3_reset(customer.Get());
      }
    }
    db_.Exec("COMMIT");
    db_.Exec("CREATE INDEX nachkunde ON werte(kunde)");
    // Gives SQLite's planner statistics on the tables and the index, from which it chooses the
    // join order.
    db_.Exec("ANALYZE");
  }

  double Run(size_t Line) {
    static constexpr const char* kQueries[] = {
        "SELECT count(*) FROM werte WHERE betrag > 500 AND nr < 700000",
        "SELECT count(*) FROM werte WHERE name LIKE '%77%'",
        "SELECT count(*) FROM werte WHERE datum BETWEEN '2020-01-01' AND '2020-06-30'",
        "SELECT count(*) FROM kunden JOIN werte ON werte.kunde = kunden.nr WHERE werte.betrag > 500",
        "SELECT nr, name, betrag FROM werte ORDER BY betrag DESC LIMIT 10",
    };
    const Statement query(db_, kQueries[Line]);
    // The first four queries return a single row with a count. The last returns up to ten rows,
    // summed in cents just as in TopTen; its column 2 is betrag, as SQLite counts result columns
    // from 0.
    if (Line < 4) {
      Check(sqlite3_step(query.Get()) == SQLITE_ROW, "count");
      return static_cast<double>(sqlite3_column_int64(query.Get(), 0));
    }
    double cents = 0;
    while (sqlite3_step(query.Get()) == SQLITE_ROW) cents += std::round(sqlite3_column_double(query.Get(), 2) * 100);
    return cents;
  }

private:
  using Statement = nvxbench::SqliteDatabase::Statement;
  nvxbench::SqliteDatabase db_;
};

// ---------------------------------------------------------------------------
// The comparison

// Builds a side's tables in a child process of its own and runs each line
// once untimed, then timed: {seconds, answer} per line.
template <class Side>
std::vector<double> MeasureInChild(const Data& Rows) {
  return nvxbench::RunInChildProcess([&] {
    // Declared before the side, so the side is destroyed first and the folder goes after it.
    nvxbench::ScratchFolder folder;
    Side side(folder.Folder() + "/side", Rows);
    std::vector<double> measured;
    for (size_t line = 0; line < kLineCount; ++line) {
      (void)side.Run(line);
      double answer = 0;
      measured.push_back(Timed([&] { answer = side.Run(line); }));
      measured.push_back(answer);
    }
    return measured;
  });
}

void BM_SqlEngine(benchmark::State& state) {
  // Made once and shared by all repetitions, outside the timed part, so both sides load identical
  // rows.
  static const Data data = MakeData(RecordCount());
  static int round = 0; // which side goes first in this repetition
  // Round 0 starts with our side, round 1 with SQLite, and so on, so that neither side always
  // gains from running second.
  const bool oursFirst = round++ % 2 == 0;
  for (auto _ : state) {
    std::vector<double> ours, peer;
    try {
      if (oursFirst) ours = MeasureInChild<Ours>(data);
      peer = MeasureInChild<Peer>(data);
      if (!oursFirst) ours = MeasureInChild<Ours>(data);
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
    for (size_t line = 0; line < kLineCount; ++line) {
      // Answers are compared before the times are reported: a line on which the sides disagree
      // stops the benchmark without a figure for it.
      if (ours.at(2 * line + 1) != peer.at(2 * line + 1))
        return state.SkipWithError((std::string("the two sides disagree on ") + kLines[line]).c_str());
      nvxbench::ReportComparison(state, "sqlite", ours.at(2 * line), peer.at(2 * line), double(data.Werte.size()),
                                 kLines[line]);
    }
  }
}
// One iteration already loads both databases and runs all lines, so the library is kept from
// choosing a higher count.
BENCHMARK(BM_SqlEngine)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

// The counter names are the entries of kLines with "_vs_sqlite" added and must change with them.
// The row numbers in the texts hold for the default size.
const bool summarised = nvxbench::AddToSummary({
    {"BM_SqlEngine", "where_numbers_vs_sqlite", "SQLite", "SQL: WHERE on numbers over 1M rows, no index"},
    {"BM_SqlEngine", "where_like_vs_sqlite", "SQLite", "SQL: WHERE with LIKE over 1M rows, no index"},
    {"BM_SqlEngine", "where_dates_vs_sqlite", "SQLite", "SQL: WHERE on dates over 1M rows, no index"},
    {"BM_SqlEngine", "join_vs_sqlite", "SQLite", "SQL: condition join 100k x 1M, indexed"},
    {"BM_SqlEngine", "order_limit_vs_sqlite", "SQLite", "SQL: ORDER BY with a limit of 10 rows over 1M"},
});

} // namespace sql_bench
