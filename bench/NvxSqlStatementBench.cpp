// SQL statements from text, run end to end through TNvxStatement, beside the
// same texts run through SQLite's prepared statements, on the same schema and
// indexes:
//   Quelle  (Nr, Name, Betrag, Kunde, Gruppe): the source rows, loaded untimed;
//   Werte   the same columns, empty at the start; a unique index on Nr and an
//           index on Kunde;
//   Kunden  (Nr, Name, Land): a tenth as many rows; a unique index on Nr and
//           an index on Land;
//   Laender (Nr, Name): 100 rows; a unique index on Nr.
//
// Lines, in this order, each giving a count or a checksum both sides must
// agree on:
// - insert:    INSERT INTO Werte SELECT * FROM Quelle (every row, one statement);
// - point:     up to 100,000 lookups of Werte by Nr through the unique index,
//              each its own text with the key as a literal, parsed, prepared
//              and run on both sides (sum of Betrag);
// - point_bound: the first 100 of those keys through one prepared statement
//              whose key is a bound variable (":nr") on both sides;
// - range:     a tenth of Werte by a range of Nr (sum of Betrag);
// - join:      Laender, Kunden and Werte joined through their indexes, the
//              rows of a tenth of the Laender (count);
// - group:     COUNT, SUM and MAX of Betrag over Werte by 100 Gruppen;
// - order_top: the 10 rows of the highest Betrag (sum of Betrag);
// - update:    Betrag of a tenth of Werte, found by a range of Nr (count).
// The data changes run once, timed; the queries once untimed, then timed.
// Both sides use 4096-byte pages, write without syncing and cache up to
// 40 MB; each builds its tables in a child process of its own.
// NVX_BENCH_SQL_RECORDS sets the size of Quelle (default 1,000,000).
//
// Counters: "<line>_vs_sqlite", SQLite's time over ours (above 1: ours is faster).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxAliasRelation.h"
#include "access/session/NvxLocSess.h"
#include "bench/BenchChildProcess.h"
#include "bench/BenchCompare.h"
#include "bench/BenchLocalSession.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSqlite.h"
#include "bench/BenchSummary.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "language/binding/NvxLanguage.h"
#include "language/binding/NvxLocSessLanguage.h"
#include "language/evaluator/NvxCoreSolverNative.h"
#include "sql/command/NvxStatement.h"
#include "sql/expression/NvxSqlVariables.h"

namespace sql_statement_bench {

using nvxbench::Timed;

constexpr int64_t kCacheBytes = 40LL << 20;
constexpr int32_t kLaender = 100;
constexpr int32_t kGruppen = 100;
constexpr int32_t kMaxLookups = 100'000;
constexpr size_t kBoundLookups = 100;

int32_t RecordCount() {
  const char* text = std::getenv("NVX_BENCH_SQL_RECORDS");
  const int32_t count = text != nullptr ? std::atoi(text) : 0;
  return count > 0 ? count : 1'000'000;
}

void Check(bool Ok, const std::string& What) {
  if (!Ok) throw std::runtime_error(What);
}

double Cents(double Amount) { return std::round(Amount * 100); }

struct Row {
  int32_t Nr;
  double Betrag;
  int32_t Kunde;
  int32_t Gruppe;
};

std::string NameOf(int32_t Nr) { return "Name " + std::to_string(Nr); }

struct Data {
  std::vector<Row> Quelle;         // in a shuffled order of Nr
  int32_t Kunden = 0;
  std::vector<int32_t> LookupKeys; // Nr values, in a random order
};

Data MakeData(int32_t Count) {
  Data data;
  data.Kunden = std::max(kLaender, Count / 10);
  std::vector<int32_t> numbers(static_cast<size_t>(Count));
  std::iota(numbers.begin(), numbers.end(), 1);
  std::mt19937 random(20261213);
  std::shuffle(numbers.begin(), numbers.end(), random);
  data.Quelle.reserve(numbers.size());
  for (const int32_t n : numbers)
    data.Quelle.push_back({n, static_cast<double>(random() % 100'000) / 100.0,
                           1 + static_cast<int32_t>(random() % static_cast<uint32_t>(data.Kunden)),
                           static_cast<int32_t>(random() % kGruppen)});
  std::shuffle(numbers.begin(), numbers.end(), random);
  numbers.resize(std::min<size_t>(numbers.size(), kMaxLookups));
  data.LookupKeys = std::move(numbers);
  return data;
}

// The Land of a Kunde: Laender 1 to 100 in turn.
int32_t LandOf(int32_t Kunde) { return 1 + Kunde % kLaender; }

// The texts both sides run; where the dialects differ, each side has its own.
struct Texts {
  std::string Insert = "INSERT INTO Werte SELECT * FROM Quelle";
  std::string Point = "SELECT Name, Betrag FROM Werte WHERE Nr = ";
  std::string PointBound = "SELECT Name, Betrag FROM Werte WHERE Nr = :nr";
  std::string Range;
  std::string Join = "SELECT COUNT(*) FROM Laender JOIN Kunden ON Kunden.Land = Laender.Nr "
                     "JOIN Werte ON Werte.Kunde = Kunden.Nr WHERE Laender.Nr <= 10";
  std::string Group = "SELECT Gruppe, COUNT(*), SUM(Betrag), MAX(Betrag) FROM Werte GROUP BY Gruppe";
  std::string OrderTop;
  std::string Update;

  Texts(int32_t Count, bool Ours) {
    const int32_t tenth = std::max(1, Count / 10);
    const int32_t from = Count / 2;
    Range = "SELECT Nr, Betrag FROM Werte WHERE Nr BETWEEN " + std::to_string(from) + " AND " +
            std::to_string(from + tenth - 1);
    OrderTop = Ours ? "SELECT TOP 10 Nr, Betrag FROM Werte ORDER BY Betrag DESC"
                    : "SELECT Nr, Betrag FROM Werte ORDER BY Betrag DESC LIMIT 10";
    Update = "UPDATE Werte SET Betrag = Betrag + 1 WHERE Nr <= " + std::to_string(tenth);
  }
};

// The schema's definition commands, the same text on both sides but the types.
std::vector<std::string> IndexTexts() {
  return {"CREATE UNIQUE INDEX WerteNr ON Werte (Nr)", "CREATE INDEX WerteKunde ON Werte (Kunde)",
          "CREATE UNIQUE INDEX KundenNr ON Kunden (Nr)", "CREATE INDEX KundenLand ON Kunden (Land)",
          "CREATE UNIQUE INDEX LaenderNr ON Laender (Nr)"};
}

enum Line : size_t { kInsert, kPoint, kPointBound, kRange, kJoin, kGroup, kOrderTop, kUpdate, kLineCount };
constexpr const char* kLineNames[] = {"insert", "point", "point_bound", "range", "join", "group", "order_top", "update"};
static_assert(std::size(kLineNames) == kLineCount);

bool ChangesData(size_t Line) { return Line == kInsert || Line == kUpdate; }

// The keys of the lookups through a bound variable.
std::vector<int32_t> BoundKeys(const Data& Rows) {
  return {Rows.LookupKeys.begin(), Rows.LookupKeys.begin() + static_cast<ptrdiff_t>(std::min(kBoundLookups, Rows.LookupKeys.size()))};
}

// The number of operations a line does, for the per-operation times.
double Operations(size_t Line, const Data& Rows) {
  switch (Line) {
    case kPoint: return static_cast<double>(Rows.LookupKeys.size());
    case kPointBound: return static_cast<double>(BoundKeys(Rows).size());
    case kRange:
    case kUpdate: return std::max(1.0, static_cast<double>(Rows.Quelle.size() / 10));
    default: return static_cast<double>(Rows.Quelle.size());
  }
}

// ---------------------------------------------------------------------------
// Our side

class Ours {
public:
  Ours(const std::string& Folder, const Data& Rows) : texts_(static_cast<int32_t>(Rows.Quelle.size()), true), rows_(Rows) {
    NvxStartLanguage();
    NvxStartNativeCalculations();
    NvxRegisterSessionLanguage();
    NvxRegisterRecordAccessor();
    NvxRegisterAliasRelation();
    TNvxPageManager& pages = *GetPageManager();
    pages.SetSyncOnFlush(false);
    if (pages.CacheLimit() < kCacheBytes) pages.IncCacheLimit(static_cast<int32_t>((kCacheBytes - pages.CacheLimit()) / 1024));
    else pages.DecCacheLimit(static_cast<int32_t>((pages.CacheLimit() - kCacheBytes) / 1024));

    const auto valueColumns = [] {
      return std::vector<TNvxColumnInfoRec>{NvxColumnSpec("Nr", ctLongInt), NvxColumnSpec("Name", ctString, 20),
                                            NvxColumnSpec("Betrag", ctFloat, 2), NvxColumnSpec("Kunde", ctLongInt),
                                            NvxColumnSpec("Gruppe", ctLongInt)};
    };
    TNvxNewTable quelle;
    quelle.Name = "Quelle";
    quelle.Specs = valueColumns();
    quelle.Capacity = static_cast<int32_t>(Rows.Quelle.size());
    session_ = std::make_unique<nvxbench::BenchLocalSession>(Folder, quelle);
    TNvxNewTable werte;
    werte.Name = "Werte";
    werte.Specs = valueColumns();
    (void)CreateAndOpen(werte);
    TNvxNewTable kunden;
    kunden.Name = "Kunden";
    kunden.Specs = {NvxColumnSpec("Nr", ctLongInt), NvxColumnSpec("Name", ctString, 20), NvxColumnSpec("Land", ctLongInt)};
    kunden.Capacity = Rows.Kunden;
    const TNvxRltnIdx kundenSlot = CreateAndOpen(kunden);
    TNvxNewTable laender;
    laender.Name = "Laender";
    laender.Specs = {NvxColumnSpec("Nr", ctLongInt), NvxColumnSpec("Name", ctString, 20)};
    const TNvxRltnIdx laenderSlot = CreateAndOpen(laender);

    Append(session_->TableSlot(), Rows.Quelle.size(), [&](TNvxAccessor& Writer, size_t I) {
      const Row& row = Rows.Quelle[I];
      SetNumber(Writer, 1, row.Nr);
      Check(Writer.SetColumnFromText(2, NameOf(row.Nr), false).Ok(), "Name");
      TNvxVariant betrag;
      betrag.SetReal(row.Betrag);
      Check(Writer.SetColumnValue(3, betrag).Ok(), "Betrag");
      SetNumber(Writer, 4, row.Kunde);
      SetNumber(Writer, 5, row.Gruppe);
    });
    Append(kundenSlot, static_cast<size_t>(Rows.Kunden), [](TNvxAccessor& Writer, size_t I) {
      const int32_t nr = static_cast<int32_t>(I) + 1;
      SetNumber(Writer, 1, nr);
      Check(Writer.SetColumnFromText(2, "Kunde " + std::to_string(nr), false).Ok(), "Name");
      SetNumber(Writer, 3, LandOf(nr));
    });
    Append(laenderSlot, kLaender, [](TNvxAccessor& Writer, size_t I) {
      const int32_t nr = static_cast<int32_t>(I) + 1;
      SetNumber(Writer, 1, nr);
      Check(Writer.SetColumnFromText(2, "Land " + std::to_string(nr), false).Ok(), "Name");
    });
    for (const std::string& text : IndexTexts()) Run(text);
  }

  double Run(size_t Line) {
    switch (Line) {
      case kInsert: return Run(texts_.Insert);
      case kPoint: return Lookups();
      case kPointBound: return BoundLookups();
      case kRange: return Fold(texts_.Range, 2);
      case kJoin: return Fold(texts_.Join, 1);
      case kGroup: return GroupChecksum();
      case kOrderTop: return Fold(texts_.OrderTop, 2);
      default: return Run(texts_.Update);
    }
  }

private:
  TNvxLocalSession& Session() { return session_->Session(); }

  TNvxRltnIdx CreateAndOpen(const TNvxNewTable& Table) {
    Check(Session().CreateTable(Table).Ok(), Table.Name);
    const TNvxResult opened = Session().OpenTable(Table.Name, {}, false, false, false, kNvxOpenRights);
    Check(opened.Ok(), "open " + Table.Name);
    return static_cast<TNvxRltnIdx>(opened.Value());
  }

  static void SetNumber(TNvxAccessor& Writer, int16_t Column, int32_t Number) {
    TNvxVariant value;
    value.SetInteger(Number);
    Check(Writer.SetColumnValue(Column, value).Ok(), "column " + std::to_string(Column));
  }

  void Append(TNvxRltnIdx Slot, size_t Count, const std::function<void(TNvxAccessor&, size_t)>& Fill) {
    TNvxAccessor writer(session_->Handle(), Slot, "Bench");
    for (size_t i = 0; i < Count; ++i) {
      Check(writer.InitRecordBuffer(false).Ok(), "record");
      Fill(writer, i);
      Check(writer.PostInsert().Ok(), "append");
    }
  }

  std::string Failure(const std::string& Text, int32_t Code) {
    return Text + ": " + std::to_string(Code) + " " + Session().Services().GetErrorText();
  }

  void Prepare(TNvxStatement& Statement, const std::string& Text) {
    const int32_t parsed = Statement.Parse(NvxUtf8ToUtf16(Text));
    Check(parsed == 0, Failure(Text, parsed));
    const int32_t prepared = Statement.Prepare();
    Check(prepared >= 0, Failure(Text, prepared));
  }

  // The count of the records the statement affected.
  int32_t Execute(TNvxStatement& Statement, const std::string& Text) {
    const int32_t affected = Statement.Execute();
    Check(affected >= 0, Failure(Text, affected));
    return affected;
  }

  // A text that gives no rows: the count of the records it affected.
  double Run(const std::string& Text) {
    TNvxStatement statement(Session());
    Prepare(statement, Text);
    return Execute(statement, Text);
  }

  // Calls Visit with every row of the statement's last result.
  void ForEachRow(TNvxStatement& Statement, const std::function<void(TNvxRelation&, const uint8_t*)>& Visit) {
    TNvxRelation& result = *Session().RelationBySlot(Statement.ResultSlot());
    record_.resize(static_cast<size_t>(result.GetRecordSize()));
    const int32_t rows = result.GetRecordCount();
    for (int32_t row = 1; row <= rows; ++row) {
      Check(result.ReadRecord(row, record_.data()).Ok(), "row");
      Visit(result, record_.data());
    }
  }

  static double Number(TNvxRelation& Result, const uint8_t* Record, int16_t Column) {
    TNvxVariant value;
    Result.GetFieldAsVariant(Record, Column, value);
    return value.IsNull() ? 0 : static_cast<double>(value.ToFloat());
  }

  // A query's sum over the given column, in cents for Betrag.
  double Fold(const std::string& Text, int16_t Column) {
    TNvxStatement statement(Session());
    Prepare(statement, Text);
    (void)Execute(statement, Text);
    double sum = 0;
    ForEachRow(statement, [&](TNvxRelation& Result, const uint8_t* Record) {
      const double value = Number(Result, Record, Column);
      sum += Column == 2 ? Cents(value) : value;
    });
    return sum;
  }

  double Lookups() {
    double cents = 0;
    for (const int32_t nr : rows_.LookupKeys) {
      const std::string text = texts_.Point + std::to_string(nr);
      TNvxStatement statement(Session());
      Prepare(statement, text);
      (void)Execute(statement, text);
      ForEachRow(statement, [&](TNvxRelation& Result, const uint8_t* Record) { cents += Cents(Number(Result, Record, 2)); });
    }
    return cents;
  }

  double BoundLookups() {
    TNvxStatement statement(Session());
    Prepare(statement, texts_.PointBound);
    TNvxSqlVariable* key = statement.Variables().Find("nr");
    Check(key != nullptr, "no variable nr");
    double cents = 0;
    for (const int32_t nr : BoundKeys(rows_)) {
      key->Value.SetInteger(nr);
      (void)Execute(statement, texts_.PointBound);
      ForEachRow(statement, [&](TNvxRelation& Result, const uint8_t* Record) { cents += Cents(Number(Result, Record, 2)); });
    }
    return cents;
  }

  double GroupChecksum() {
    TNvxStatement statement(Session());
    Prepare(statement, texts_.Group);
    (void)Execute(statement, texts_.Group);
    double checksum = 0;
    ForEachRow(statement, [&](TNvxRelation& Result, const uint8_t* Record) {
      checksum += (Number(Result, Record, 1) + 1) * Number(Result, Record, 2) + Cents(Number(Result, Record, 3)) +
                  Cents(Number(Result, Record, 4));
    });
    return checksum;
  }

  Texts texts_;
  const Data& rows_;
  std::unique_ptr<nvxbench::BenchLocalSession> session_;
  std::vector<uint8_t> record_;
};

// ---------------------------------------------------------------------------
// SQLite

class Peer {
public:
  Peer(const std::string& File, const Data& Rows) : texts_(static_cast<int32_t>(Rows.Quelle.size()), false), rows_(Rows), db_(File) {
    db_.Exec("PRAGMA page_size=4096");
    db_.Exec("PRAGMA synchronous=OFF");
    db_.Exec("PRAGMA cache_size=-40960");
    const char* valueColumns = "(Nr INTEGER, Name TEXT, Betrag REAL, Kunde INTEGER, Gruppe INTEGER)";
    db_.Exec(std::string("CREATE TABLE Quelle") + valueColumns);
    db_.Exec(std::string("CREATE TABLE Werte") + valueColumns);
    db_.Exec("CREATE TABLE Kunden(Nr INTEGER, Name TEXT, Land INTEGER)");
    db_.Exec("CREATE TABLE Laender(Nr INTEGER, Name TEXT)");
    db_.Exec("BEGIN");
    {
      const Statement insert(db_, "INSERT INTO Quelle VALUES (?, ?, ?, ?, ?)");
      for (const Row& row : Rows.Quelle) {
        const std::string name = NameOf(row.Nr);
        sqlite3_bind_int(insert.Get(), 1, row.Nr);
        sqlite3_bind_text(insert.Get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert.Get(), 3, row.Betrag);
        sqlite3_bind_int(insert.Get(), 4, row.Kunde);
        sqlite3_bind_int(insert.Get(), 5, row.Gruppe);
        Step(insert);
      }
      const Statement kunde(db_, "INSERT INTO Kunden VALUES (?, ?, ?)");
      for (int32_t k = 1; k <= Rows.Kunden; ++k) {
        const std::string name = "Kunde " + std::to_string(k);
        sqlite3_bind_int(kunde.Get(), 1, k);
        sqlite3_bind_text(kunde.Get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(kunde.Get(), 3, LandOf(k));
        Step(kunde);
      }
      const Statement land(db_, "INSERT INTO Laender VALUES (?, ?)");
      for (int32_t l = 1; l <= kLaender; ++l) {
        const std::string name = "Land " + std::to_string(l);
        sqlite3_bind_int(land.Get(), 1, l);
        sqlite3_bind_text(land.Get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
        Step(land);
      }
    }
    db_.Exec("COMMIT");
    for (const std::string& text : IndexTexts()) db_.Exec(text);
  }

  double Run(size_t Line) {
    switch (Line) {
      case kInsert: return Change(texts_.Insert);
      case kPoint: return Lookups();
      case kPointBound: return BoundLookups();
      case kRange: return Fold(texts_.Range, 1);
      case kJoin: return Fold(texts_.Join, 0);
      case kGroup: return GroupChecksum();
      case kOrderTop: return Fold(texts_.OrderTop, 1);
      default: return Change(texts_.Update);
    }
  }

private:
  using Statement = nvxbench::SqliteDatabase::Statement;

  void Step(const Statement& S) {
    Check(sqlite3_step(S.Get()) == SQLITE_DONE, sqlite3_errmsg(db_.Get()));
    sqlite3_reset(S.Get());
  }

  double Change(const std::string& Text) {
    const Statement statement(db_, Text.c_str());
    Check(sqlite3_step(statement.Get()) == SQLITE_DONE, sqlite3_errmsg(db_.Get()));
    return static_cast<double>(sqlite3_changes(db_.Get()));
  }

  // A query's sum over the given column (0-based), in cents for Betrag.
  double Fold(const std::string& Text, int Column) {
    const Statement query(db_, Text.c_str());
    double sum = 0;
    while (sqlite3_step(query.Get()) == SQLITE_ROW) {
      const double value = sqlite3_column_double(query.Get(), Column);
      sum += Column == 1 ? Cents(value) : value;
    }
    return sum;
  }

  double Lookups() {
    double cents = 0;
    for (const int32_t nr : rows_.LookupKeys) {
      const std::string text = texts_.Point + std::to_string(nr);
      const Statement query(db_, text.c_str());
      while (sqlite3_step(query.Get()) == SQLITE_ROW) cents += Cents(sqlite3_column_double(query.Get(), 1));
    }
    return cents;
  }

  double BoundLookups() {
    const Statement query(db_, texts_.PointBound.c_str());
    double cents = 0;
    for (const int32_t nr : BoundKeys(rows_)) {
      sqlite3_bind_int(query.Get(), 1, nr);
      while (sqlite3_step(query.Get()) == SQLITE_ROW) cents += Cents(sqlite3_column_double(query.Get(), 1));
      sqlite3_reset(query.Get());
    }
    return cents;
  }

  double GroupChecksum() {
    const Statement query(db_, texts_.Group.c_str());
    double checksum = 0;
    while (sqlite3_step(query.Get()) == SQLITE_ROW) {
      const auto number = [&](int Column) { return sqlite3_column_double(query.Get(), Column); };
      checksum += (number(0) + 1) * number(1) + Cents(number(2)) + Cents(number(3));
    }
    return checksum;
  }

  Texts texts_;
  const Data& rows_;
  nvxbench::SqliteDatabase db_;
};

// ---------------------------------------------------------------------------
// The comparison

// Builds a side's tables in a child process of its own and runs the lines in
// order: {seconds, answer} per line. A query runs once untimed first; a data
// change runs once.
template <class Side>
std::vector<double> MeasureInChild(const Data& Rows) {
  return nvxbench::RunInChildProcess([&] {
    nvxbench::ScratchFolder folder;
    Side side(folder.Folder() + "/side", Rows);
    std::vector<double> measured;
    for (size_t line = 0; line < kLineCount; ++line) {
      if (!ChangesData(line)) (void)side.Run(line);
      double answer = 0;
      measured.push_back(Timed([&] { answer = side.Run(line); }));
      measured.push_back(answer);
    }
    return measured;
  });
}

void BM_SqlStatements(benchmark::State& state) {
  static const Data data = MakeData(RecordCount());
  static int round = 0; // which side goes first in this repetition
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
    std::string disagreements;
    for (size_t line = 0; line < kLineCount; ++line) {
      if (ours.at(2 * line + 1) != peer.at(2 * line + 1)) {
        disagreements += std::string(disagreements.empty() ? "" : ", ") + kLineNames[line] + " (ours " +
                         std::to_string(ours.at(2 * line + 1)) + ", sqlite " + std::to_string(peer.at(2 * line + 1)) + ")";
        continue;
      }
      nvxbench::ReportComparison(state, "sqlite", ours.at(2 * line), peer.at(2 * line), Operations(line, data),
                                 kLineNames[line]);
    }
    if (!disagreements.empty()) return state.SkipWithError(("the two sides disagree on " + disagreements).c_str());
  }
}
BENCHMARK(BM_SqlStatements)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool summarised = nvxbench::AddToSummary({
    {"BM_SqlStatements", "insert_vs_sqlite", "SQLite", "SQL text: INSERT ... SELECT of 1M rows, two indexes"},
    {"BM_SqlStatements", "point_vs_sqlite", "SQLite", "SQL text: 100k point lookups by a unique index"},
    {"BM_SqlStatements", "point_bound_vs_sqlite", "SQLite", "SQL text: 100 point lookups, key a bound variable"},
    {"BM_SqlStatements", "range_vs_sqlite", "SQLite", "SQL text: range scan of a tenth of 1M rows, indexed"},
    {"BM_SqlStatements", "join_vs_sqlite", "SQLite", "SQL text: three-table join through indexes"},
    {"BM_SqlStatements", "group_vs_sqlite", "SQLite", "SQL text: GROUP BY with aggregates over 1M rows"},
    {"BM_SqlStatements", "order_top_vs_sqlite", "SQLite", "SQL text: ORDER BY with TOP 10 over 1M rows"},
    {"BM_SqlStatements", "update_vs_sqlite", "SQLite", "SQL text: UPDATE of a tenth of 1M rows by an index range"},
});

} // namespace sql_statement_bench
