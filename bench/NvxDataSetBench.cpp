// The data set (api/dataset) beside the engine interface it stands on and
// beside SQLite's C API, on one table of a million records (Nr a LongInt with
// a unique index, Name a string of 20, Betrag a Float): every record in Nr
// order, every field read.
//   data set:  TNvxDataSet over a cursor in the index's order: First, Next
//              until Eof, each field's AsInteger, AsString, AsFloat
//   interface: NvxCursorSetIndex, First, ReadRecord, Move, the field codec
//   SQLite:    SELECT nr, name, betrag FROM t ORDER BY nr (prepared)
// Alike on both engines: 8 KB pages (our page cache's tile; SQLite's
// page_size) and a cache budget of 40 MB; the walk reads a table whose fill
// is not timed, so no side syncs while it is timed. Each side builds its table in a child process of its own and
// walks once untimed, then timed; the sides must agree on a checksum of what
// they read. NVX_BENCH_DATASET_RECORDS sets another table size.
//
// Counters: "vs_sqlite" (SQLite's time over the data set's) and
// "vs_interface" (the interface's time over the data set's: 0.67 or more is
// at most 1.5 times the interface's walk).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxDatabase.h"
#include "api/frame/NvxEng.h"
#include "api/record/NvxEngRecord.h"
#include "api/session/NvxEngSession.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "bench/BenchChildProcess.h"
#include "bench/BenchCompare.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSqlite.h"
#include "bench/BenchSummary.h"
#include "bench/BenchValueTable.h"
#include "platform/dataset/Field.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelationColumns.h"

namespace dataset_bench {

using nvxbench::Check;
using nvxbench::ValueChecksum;
using nvxbench::ValueRow;

constexpr const char* kIndex = "NachNr";
constexpr int32_t kCacheKb = 40960;

int32_t RecordCount() { return nvxbench::RecordCountFrom("NVX_BENCH_DATASET_RECORDS"); }

// The rows in insertion order (shuffled numbers), the same for every side.
const std::vector<ValueRow>& TheRows() {
  static const std::vector<ValueRow> rows = [] {
    std::mt19937 random(20261213);
    return nvxbench::ShuffledValueRows(RecordCount(), random);
  }();
  return rows;
}

// The table of the engine's sides, made through the interface in Folder.
class EngineTable {
public:
  explicit EngineTable(const std::string& Folder) {
    Check(NvxEngStart() == 0, "start");
    session_ = NvxCreateSession("");
    Check(session_ > 0, "session");
    Check(NvxCreateDatabase(session_, kNvxDirectoryDatabase, Folder.c_str(), 0, 1, u"") == 0, "database");
    Check(NvxOpenDatabase(session_, Folder.c_str(), u"", u"", kCacheKb, 0) == 0, "open database");
    const int16_t table = nvxbench::CreateValueTable(session_, RecordCount());
    const int16_t cursor = NvxCursorOpen(table, "Fill");
    std::vector<uint8_t> record(static_cast<size_t>(NvxCursorGetRecordSize(cursor)));
    const nvxbench::ValuePlaces places = nvxbench::ValuePlacesOf(cursor);
    for (const ValueRow& row : TheRows()) {
      Check(NvxCursorInsert(cursor) == 0, "insert");
      Check(NvxCursorReadRecord(cursor, record.data(), static_cast<int32_t>(record.size())) == 0, "buffer");
      nvxbench::WriteValueRow(record.data(), places, row);
      Check(NvxCursorSetRecord(cursor, record.data(), static_cast<int32_t>(record.size())) == 0, "set");
      Check(NvxCursorPostInsert(cursor) == 0, "post");
    }
    Check(NvxTableCreateIndex(table, kIndex, "Nr", 1, 0, nullptr) == 0, "index");
    Check(NvxCursorClose(cursor) == 0, "close");
  }
  ~EngineTable() { NvxEngStop(); }
  EngineTable(const EngineTable&) = delete;
  EngineTable& operator=(const EngineTable&) = delete;

  int16_t Session() const noexcept { return session_; }

private:
  int16_t session_ = 0;
};

// ---- the data set

// The smallest table component: its table in the index's order.
class IndexedTable : public nvx::dataset::TNvxDataSet {
protected:
  void OpenEngineCursor() override {
    const int16_t table = GetDatabase().OpenTable(u"Werte", u"", nvx::dataset::TNvxFlushMode::tfmDefault, 0, false);
    const int16_t cursor = NvxCursorOpen(table, "VCLTable_Werte");
    Check(NvxCursorSetIndex(cursor, kIndex, 0) == 0, "order");
    SetCursorHandle(cursor);
  }
};

class ThroughDataSet {
public:
  explicit ThroughDataSet(const std::string& Folder) : table_(Folder) {
    database_.SetDatabaseName("Bench");
    database_.SetLocation(Folder);
    database_.SetPrivateDir(Folder + "-private");
    dataSet_.SetDatabaseName("Bench");
    dataSet_.Open();
  }
  ~ThroughDataSet() {
    dataSet_.Close();
    database_.Close();
  }

  double Walk() {
    ValueChecksum sum;
    const platform::dataset::TField& nr = dataSet_.FieldByName("Nr");
    const platform::dataset::TField& name = dataSet_.FieldByName("Name");
    const platform::dataset::TField& betrag = dataSet_.FieldByName("Betrag");
    for (dataSet_.First(); !dataSet_.Eof(); dataSet_.Next()) sum.Add(nr.AsInteger(), name.AsString(), betrag.AsFloat());
    return sum.Sum;
  }

private:
  EngineTable table_;
  nvx::dataset::TNvxDatabase database_;
  IndexedTable dataSet_;
};

// ---- the engine interface

class ThroughInterface {
public:
  explicit ThroughInterface(const std::string& Folder) : table_(Folder) {
    cursor_ = NvxCursorOpen(NvxFindTable(table_.Session(), u"Werte"), "Bench");
    Check(cursor_ > 0, "cursor");
    Check(NvxCursorSetIndex(cursor_, kIndex, 0) == 0, "order");
    places_ = nvxbench::ValuePlacesOf(cursor_);
    record_.resize(static_cast<size_t>(NvxCursorGetRecordSize(cursor_)));
  }

  double Walk() {
    ValueChecksum sum;
    for (int16_t step = NvxCursorFirst(cursor_); step >= 0; step = NvxCursorMove(cursor_, 1)) {
      Check(NvxCursorReadRecord(cursor_, record_.data(), static_cast<int32_t>(record_.size())) == 0, "read");
      nvxbench::AddValueRecord(record_.data(), places_, name_, sum);
    }
    return sum.Sum;
  }

private:
  EngineTable table_;
  int16_t cursor_ = 0;
  nvxbench::ValuePlaces places_{};
  std::vector<uint8_t> record_;
  std::string name_;
};

// ---- SQLite

class ThroughSqlite {
public:
  explicit ThroughSqlite(const std::string& Folder) : db_(Folder + ".sqlite") {
    db_.Exec("PRAGMA page_size=8192");
    db_.Exec("PRAGMA synchronous=OFF");
    db_.Exec("PRAGMA cache_size=-" + std::to_string(kCacheKb));
    nvxbench::CreateSqliteValueTable(db_);
    db_.Exec("BEGIN");
    nvxbench::InsertSqliteValueRows(db_, TheRows());
    db_.Exec("COMMIT");
    db_.Exec("CREATE UNIQUE INDEX t_nr ON t(nr)");
  }

  double Walk() {
    ValueChecksum sum;
    const nvxbench::SqliteDatabase::Statement walk(db_, "SELECT nr, name, betrag FROM t ORDER BY nr");
    while (sqlite3_step(walk.Get()) == SQLITE_ROW) nvxbench::AddSqliteValueRow(walk.Get(), sum);
    return sum.Sum;
  }

private:
  nvxbench::SqliteDatabase db_;
};

// Builds a side in a child process, walks once untimed, then timed:
// {seconds, checksum}.
template <class Side>
std::vector<double> MeasureInChild() {
  return nvxbench::RunInChildProcess([] {
    nvxbench::ScratchFolder folder;
    Side side(folder.Folder() + "/side");
    (void)side.Walk();
    const auto start = std::chrono::steady_clock::now();
    const double checksum = side.Walk();
    return std::vector<double>{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                               checksum};
  });
}

void BM_DataSetWalk1M(benchmark::State& state) {
  (void)TheRows();
  for (auto _ : state) {
    std::vector<double> ours, interface, sqlite;
    try {
      ours = MeasureInChild<ThroughDataSet>();
      interface = MeasureInChild<ThroughInterface>();
      sqlite = MeasureInChild<ThroughSqlite>();
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
    if (ours.at(1) != interface.at(1) || ours.at(1) != sqlite.at(1))
      return state.SkipWithError("the sides read different records");
    nvxbench::ReportComparison(state, "interface", ours.at(0), interface.at(0), double(RecordCount()));
    nvxbench::ReportComparison(state, "sqlite", ours.at(0), sqlite.at(0), double(RecordCount()));
  }
}
BENCHMARK(BM_DataSetWalk1M)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool summarised = nvxbench::AddToSummary(
    {{"BM_DataSetWalk1M", "vs_sqlite", "SQLite", "data set: walk of 1M records in index order, every field read"},
     {"BM_DataSetWalk1M", "vs_interface", "interface", "data set: walk, its time against the interface's walk"}});

} // namespace dataset_bench
