// The engine interface beside our accessor directly (the interface's
// overhead) and beside SQLite's C API with prepared statements, on one table
// of a million records (Nr a LongInt with a unique index, Name a string of
// 20, Betrag a Float), for two lines:
//   /0 walk:   every record in Nr order, every column read
//              (interface: NvxCursorSetIndex, First, ReadRecord, Move;
//               accessor: its index path, First, Next, the record buffer;
//               SQLite: SELECT nr, name, betrag FROM t ORDER BY nr)
//   /1 lookup: 100,000 key searches for random Nr, each record read
//              (interface: NvxCursorSearchKey with the key as text, ReadRecord;
//               accessor: a key from the value, SeekKey, the record buffer;
//               SQLite: SELECT nr, name, betrag FROM t WHERE nr = ?)
// Our two sides decode the record buffer with the field codec alike. Each
// side builds its table in a child process of its own and runs the line once
// untimed, then timed; the sides must agree on a checksum of what they read.
// NVX_BENCH_API_RECORDS sets another table size (for short runs).
//
// Counters: "vs_sqlite" (SQLite's time over the interface's) and
// "vs_accessor" (the accessor's time over the interface's: 0.91 or more is
// at most 10% overhead).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/accessor/NvxAccessPaths.h"
#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "api/cursor/NvxEngCursor.h"
#include "api/frame/NvxEng.h"
#include "api/record/NvxEngRecord.h"
#include "api/session/NvxEngSession.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "bench/BenchChildProcess.h"
#include "bench/BenchCompare.h"
#include "bench/BenchLocalSession.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSqlite.h"
#include "bench/BenchSummary.h"
#include "language/binding/NvxLanguage.h"
#include "language/binding/NvxLocSessLanguage.h"
#include "language/evaluator/NvxCoreSolverNative.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelationColumns.h"

namespace {

constexpr int16_t kNr = 1, kName = 2, kBetrag = 3;
constexpr int32_t kLookups = 100'000;
constexpr std::string_view kIndex = "NachNr";

int32_t RecordCount() {
  const char* text = std::getenv("NVX_BENCH_API_RECORDS");
  const int32_t count = text != nullptr ? std::atoi(text) : 0;
  return count > 0 ? count : 1'000'000;
}

void Check(bool Ok, const std::string& What) {
  if (!Ok) throw std::runtime_error(What);
}

struct Row {
  int32_t Nr;
  std::string Name;
  double Betrag;
};

struct Workload {
  std::vector<Row> Rows;   // in insertion order (shuffled numbers)
  std::vector<int32_t> Keys; // the numbers looked up
};

const Workload& TheWorkload() {
  static const Workload work = [] {
    Workload w;
    std::vector<int32_t> numbers(static_cast<size_t>(RecordCount()));
    std::iota(numbers.begin(), numbers.end(), 1);
    std::mt19937 random(20261213);
    std::shuffle(numbers.begin(), numbers.end(), random);
    for (const int32_t n : numbers)
      w.Rows.push_back({n, "Name " + std::to_string(n), static_cast<double>(random() % 100'000) / 100.0});
    for (int32_t i = 0; i < kLookups; ++i) w.Keys.push_back(numbers[static_cast<size_t>(random() % numbers.size())]);
    return w;
  }();
  return work;
}

// What a side read, folded into one number both sides must agree on.
struct Checksum {
  double Sum = 0;
  void Add(int32_t Nr, std::string_view Name, double Betrag) {
    Sum += Nr + static_cast<double>(Name.size()) + Betrag;
  }
};

// The columns of a record buffer, decoded with the field codec.
class Decoder {
public:
  void Place(int16_t Column, const TNvxColumnInfoRec& Info, int16_t Level) {
    places_[static_cast<size_t>(Column)] = TNvxFieldPlace{Info.Offset, Info.FieldSize, Level, (Info.Attributes & 0x08) != 0};
  }
  void Read(const uint8_t* Record, Checksum& Sum) {
    int32_t nr = 0;
    double betrag = 0;
    NvxReadIntegerField(Record, places_[kNr], nr);
    NvxReadStringField(Record, places_[kName], name_);
    NvxReadFloatField(Record, places_[kBetrag], betrag);
    Sum.Add(nr, name_, betrag);
  }

private:
  std::array<TNvxFieldPlace, 4> places_{};
  std::string name_;
};

// ---- our side through the engine interface

class ThroughInterface {
public:
  explicit ThroughInterface(const std::string& Folder) {
    Check(NvxEngStart() == 0, "start");
    session_ = NvxCreateSession("");
    Check(session_ > 0, "session");
    Check(NvxCreateDatabase(session_, kNvxDirectoryDatabase, Folder.c_str(), 0, 1, u"") == 0, "database");
    Check(NvxOpenDatabase(session_, Folder.c_str(), u"", u"", 40960, 0) == 0, "open database");
    TNvxTableSpec spec;
    spec.Name = "Werte";
    spec.Capacity = RecordCount();
    std::vector<TNvxColumnInfoRec> columns(3);
    columns[0].Name = "Nr", columns[0].Type = ctLongInt;
    columns[1].Name = "Name", columns[1].Type = ctString, columns[1].Size = 20;
    columns[2].Name = "Betrag", columns[2].Type = ctFloat;
    std::array<uint8_t, TNvxTableSpec::kSize> specBlock{};
    spec.WriteTo(specBlock);
    std::vector<uint8_t> columnBlocks(columns.size() * TNvxColumnInfoRec::kSize);
    for (size_t i = 0; i < columns.size(); ++i)
      columns[i].WriteTo(std::span<uint8_t, TNvxColumnInfoRec::kSize>(columnBlocks.data() + i * TNvxColumnInfoRec::kSize,
                                                                        TNvxColumnInfoRec::kSize));
    Check(NvxCreateTable(session_, specBlock.data(), u"", 3, columnBlocks.data(), 0, nullptr, 0, nullptr, 0, nullptr) == 0,
          "table");
    table_ = NvxOpenTable(session_, u"Werte", u"", 0x0F, 0, 0);
    Check(table_ > 0, "open table");
    cursor_ = NvxCursorOpen(table_, "Bench");
    Check(cursor_ > 0, "cursor");
    const int16_t level = NvxCursorGetTableLevel(cursor_);
    for (int16_t column = kNr; column <= kBetrag; ++column) {
      std::array<uint8_t, TNvxColumnInfoRec::kSize> info{};
      Check(NvxCursorGetColumnInfo(cursor_, column, info.data()) == 0, "column");
      decoder_.Place(column, TNvxColumnInfoRec::ReadFrom(info), level);
    }
    record_.resize(static_cast<size_t>(NvxCursorGetRecordSize(cursor_)));
    Fill();
    Check(NvxTableCreateIndex(table_, std::string(kIndex).c_str(), "Nr", 1, 0, nullptr) == 0, "index");
    Check(NvxCursorSetIndex(cursor_, std::string(kIndex).c_str(), 0) == 0, "order");
  }
  ~ThroughInterface() { NvxEngStop(); }

  double Walk() {
    Checksum sum;
    for (int16_t step = NvxCursorFirst(cursor_); step >= 0; step = NvxCursorMove(cursor_, 1)) {
      Check(NvxCursorReadRecord(cursor_, record_.data(), static_cast<int32_t>(record_.size())) == 0, "read");
      decoder_.Read(record_.data(), sum);
    }
    return sum.Sum;
  }
  double Lookup() {
    Checksum sum;
    const std::string index(kIndex);
    std::u16string key;
    for (const int32_t nr : TheWorkload().Keys) {
      const std::string text = std::to_string(nr);
      key.assign(text.begin(), text.end());
      uint8_t exact = 1;
      Check(NvxCursorSearchKey(cursor_, index.c_str(), key.c_str(), &exact) > 0, "search");
      Check(NvxCursorReadRecord(cursor_, record_.data(), static_cast<int32_t>(record_.size())) == 0, "read");
      decoder_.Read(record_.data(), sum);
    }
    return sum.Sum;
  }

private:
  void Fill() {
    for (const Row& row : TheWorkload().Rows) {
      Check(NvxCursorInsert(cursor_) == 0, "insert");
      Check(NvxCursorReadRecord(cursor_, record_.data(), static_cast<int32_t>(record_.size())) == 0, "buffer");
      NvxWriteIntegerField(record_.data(), Place(kNr), false, row.Nr);
      NvxWriteStringField(record_.data(), Place(kName), false, row.Name);
      NvxWriteFloatField(record_.data(), Place(kBetrag), false, row.Betrag);
      Check(NvxCursorSetRecord(cursor_, record_.data(), static_cast<int32_t>(record_.size())) == 0, "set");
      Check(NvxCursorPostInsert(cursor_) == 0, "post");
    }
  }
  TNvxFieldPlace Place(int16_t Column) {
    std::array<uint8_t, TNvxColumnInfoRec::kSize> block{};
    (void)NvxCursorGetColumnInfo(cursor_, Column, block.data());
    const TNvxColumnInfoRec info = TNvxColumnInfoRec::ReadFrom(block);
    return TNvxFieldPlace{info.Offset, info.FieldSize, NvxCursorGetTableLevel(cursor_), (info.Attributes & 0x08) != 0};
  }

  int16_t session_ = 0, table_ = 0, cursor_ = 0;
  Decoder decoder_;
  std::vector<uint8_t> record_;
};

// ---- our side through the accessor directly

class ThroughAccessor {
public:
  explicit ThroughAccessor(const std::string& Folder) {
    NvxStartLanguage();
    NvxStartNativeCalculations();
    NvxRegisterSessionLanguage();
    NvxRegisterRecordAccessor();
    TNvxNewTable table;
    table.Name = "Werte";
    table.Specs = {NvxColumnSpec("Nr", ctLongInt), NvxColumnSpec("Name", ctString, 20), NvxColumnSpec("Betrag", ctFloat)};
    table.Capacity = RecordCount();
    session_ = std::make_unique<nvxbench::BenchLocalSession>(Folder, table);
    TNvxRelation& relation = *session_->Session().RelationBySlot(session_->TableSlot());
    accessor_ = std::make_unique<TNvxAccessor>(session_->Handle(), session_->TableSlot(), "Bench");
    TNvxVariant value;
    for (const Row& row : TheWorkload().Rows) {
      Check(accessor_->InitRecordBuffer(false).Ok(), "record");
      value.SetInteger(row.Nr);
      Check(accessor_->SetColumnValue(kNr, value).Ok(), "Nr");
      Check(accessor_->SetColumnFromText(kName, row.Name, false).Ok(), "Name");
      value.SetReal(row.Betrag);
      Check(accessor_->SetColumnValue(kBetrag, value).Ok(), "Betrag");
      Check(accessor_->PostInsert().Ok(), "append");
    }
    const TNvxResult index = relation.CreateIndexFromText(std::string(kIndex), "Nr", {}, 0, true);
    Check(index.Ok(), "index");
    slot_ = static_cast<uint8_t>(index.Value());
    Check(accessor_->SetAccessPath(kNvxIndexPath, slot_).Ok(), "order");
    for (int16_t column = kNr; column <= kBetrag; ++column) {
      TNvxColumnInfoRec info;
      Check(relation.GetColumnInfo(column, info), "column");
      decoder_.Place(column, info, relation.GetLevel());
    }
    key_.resize(static_cast<size_t>(relation.GetIndex(slot_)->KeyLength()) + 8);
  }
  ~ThroughAccessor() {
    accessor_.reset();
    session_.reset();
  }

  double Walk() {
    Checksum sum;
    for (TNvxResult step = accessor_->First(); step.Ok(); step = accessor_->Next())
      decoder_.Read(accessor_->RecordBuffer(), sum);
    return sum.Sum;
  }
  double Lookup() {
    Checksum sum;
    TNvxRelation& relation = *session_->Session().RelationBySlot(session_->TableSlot());
    std::array<TNvxVariant, 1> values;
    for (const int32_t nr : TheWorkload().Keys) {
      values[0].SetInteger(nr);
      Check(relation.BuildKeyFromValues(slot_, values, key_.data(), 1).Ok(), "key");
      bool exact = true;
      Check(accessor_->SeekKey(slot_, key_, exact).Value() > 0, "seek");
      decoder_.Read(accessor_->RecordBuffer(), sum);
    }
    return sum.Sum;
  }

private:
  std::unique_ptr<nvxbench::BenchLocalSession> session_;
  std::unique_ptr<TNvxAccessor> accessor_;
  uint8_t slot_ = 0;
  Decoder decoder_;
  std::vector<uint8_t> key_;
};

// ---- SQLite with prepared statements

class ThroughSqlite {
public:
  explicit ThroughSqlite(const std::string& Folder) : db_(Folder + ".sqlite") {
    db_.Exec("PRAGMA page_size=4096");
    db_.Exec("PRAGMA synchronous=OFF");
    db_.Exec("PRAGMA cache_size=-40960");
    db_.Exec("CREATE TABLE t(nr INTEGER, name TEXT, betrag REAL)");
    db_.Exec("BEGIN");
    {
      const Statement insert(db_, "INSERT INTO t VALUES (?, ?, ?)");
      for (const Row& row : TheWorkload().Rows) {
        sqlite3_bind_int(insert.Get(), 1, row.Nr);
        sqlite3_bind_text(insert.Get(), 2, row.Name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert.Get(), 3, row.Betrag);
        Check(sqlite3_step(insert.Get()) == SQLITE_DONE, "insert");
        sqlite3_reset(insert.Get());
      }
    }
    db_.Exec("COMMIT");
    db_.Exec("CREATE UNIQUE INDEX t_nr ON t(nr)");
  }

  double Walk() {
    Checksum sum;
    const Statement walk(db_, "SELECT nr, name, betrag FROM t ORDER BY nr");
    while (sqlite3_step(walk.Get()) == SQLITE_ROW) Add(walk.Get(), sum);
    return sum.Sum;
  }
  double Lookup() {
    Checksum sum;
    const Statement find(db_, "SELECT nr, name, betrag FROM t WHERE nr = ?");
    for (const int32_t nr : TheWorkload().Keys) {
      sqlite3_bind_int(find.Get(), 1, nr);
      Check(sqlite3_step(find.Get()) == SQLITE_ROW, "lookup");
      Add(find.Get(), sum);
      sqlite3_reset(find.Get());
    }
    return sum.Sum;
  }

private:
  using Statement = nvxbench::SqliteDatabase::Statement;
  static void Add(sqlite3_stmt* Row, Checksum& Sum) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(Row, 1));
    Sum.Add(sqlite3_column_int(Row, 0), name != nullptr ? name : "", sqlite3_column_double(Row, 2));
  }
  nvxbench::SqliteDatabase db_;
};

template <typename Work>
std::vector<double> Timed(Work&& W) {
  const auto start = std::chrono::steady_clock::now();
  const double checksum = W();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), checksum};
}

// Builds a side in a child process, runs the line once untimed, then timed:
// {seconds, checksum}.
template <class Side>
std::vector<double> MeasureInChild(int64_t Line) {
  return nvxbench::RunInChildProcess([Line] {
    nvxbench::ScratchFolder folder;
    Side side(folder.Folder() + "/side");
    const auto run = [&] { return Line == 0 ? side.Walk() : side.Lookup(); };
    (void)run();
    return Timed(run);
  });
}

void BM_EngineInterface(benchmark::State& state) {
  (void)TheWorkload();
  const int64_t line = state.range(0);
  for (auto _ : state) {
    std::vector<double> ours, accessor, sqlite;
    try {
      ours = MeasureInChild<ThroughInterface>(line);
      accessor = MeasureInChild<ThroughAccessor>(line);
      sqlite = MeasureInChild<ThroughSqlite>(line);
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
    if (ours.at(1) != accessor.at(1) || ours.at(1) != sqlite.at(1))
      return state.SkipWithError("the sides read different records");
    const double operations = line == 0 ? double(RecordCount()) : double(kLookups);
    nvxbench::ReportComparison(state, "accessor", ours.at(0), accessor.at(0), operations);
    nvxbench::ReportComparison(state, "sqlite", ours.at(0), sqlite.at(0), operations);
  }
}
BENCHMARK(BM_EngineInterface)->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool summarised = nvxbench::AddToSummary(
    {{"BM_EngineInterface/0", "vs_sqlite", "SQLite", "engine interface: walk in index order over 1M records"},
     {"BM_EngineInterface/0", "vs_accessor", "accessor", "engine interface: walk, its overhead over the accessor"},
     {"BM_EngineInterface/1", "vs_sqlite", "SQLite", "engine interface: 100k key searches"},
     {"BM_EngineInterface/1", "vs_accessor", "accessor", "engine interface: key searches, overhead over the accessor"}});

} // namespace
