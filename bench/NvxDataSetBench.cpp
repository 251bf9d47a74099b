// The data set (api/dataset) beside the engine interface it stands on and
// beside SQLite's C API, on one table of a million records (Nr a LongInt with
// a unique index, Name a string of 20, Betrag a Float): every record in Nr
// order, every field read.
//   data set:  TNvxDataSet over a cursor in the index's order: First, Next
//              until Eof, each field's AsInteger, AsString, AsFloat
//   interface: NvxCursorSetIndex, First, ReadRecord, Move, the field codec
//   SQLite:    SELECT nr, name, betrag FROM t ORDER BY nr (prepared)
// Same durability (no syncs), page size (4096) and cache budget (40 MB) on
// every side. Each side builds its table in a child process of its own and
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
#include "platform/dataset/Field.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelationColumns.h"

namespace {

constexpr int16_t kNr = 1, kName = 2, kBetrag = 3;
constexpr const char* kIndex = "NachNr";
constexpr int32_t kCacheKb = 40960;

int32_t RecordCount() {
  const char* text = std::getenv("NVX_BENCH_DATASET_RECORDS");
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

// The rows in insertion order (shuffled numbers), the same for every side.
const std::vector<Row>& TheRows() {
  static const std::vector<Row> rows = [] {
    std::vector<int32_t> numbers(static_cast<size_t>(RecordCount()));
    std::iota(numbers.begin(), numbers.end(), 1);
    std::mt19937 random(20261213);
    std::shuffle(numbers.begin(), numbers.end(), random);
    std::vector<Row> made;
    made.reserve(numbers.size());
    for (const int32_t n : numbers)
      made.push_back({n, "Name " + std::to_string(n), static_cast<double>(random() % 100'000) / 100.0});
    return made;
  }();
  return rows;
}

// What a side read, folded into one number all sides must agree on.
struct Checksum {
  double Sum = 0;
  void Add(int32_t Nr, std::string_view Name, double Betrag) { Sum += Nr + static_cast<double>(Name.size()) + Betrag; }
};

// The table of the engine's sides, made through the interface in Folder.
class EngineTable {
public:
  explicit EngineTable(const std::string& Folder) {
    Check(NvxEngStart() == 0, "start");
    session_ = NvxCreateSession("");
    Check(session_ > 0, "session");
    Check(NvxCreateDatabase(session_, kNvxDirectoryDatabase, Folder.c_str(), 0, 1, u"") == 0, "database");
    Check(NvxOpenDatabase(session_, Folder.c_str(), u"", u"", kCacheKb, 0) == 0, "open database");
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
    Check(NvxCreateTable(session_, specBlock.data(), u"", 3, columnBlocks.data(), 0, nullptr, 0, nullptr, 0, nullptr) ==
              0,
          "table");
    const int16_t table = NvxOpenTable(session_, u"Werte", u"", 0x0F, 0, 0);
    Check(table > 0, "open table");
    const int16_t cursor = NvxCursorOpen(table, "Fill");
    std::vector<uint8_t> record(static_cast<size_t>(NvxCursorGetRecordSize(cursor)));
    const std::array<TNvxFieldPlace, 4> places = Places(cursor);
    for (const Row& row : TheRows()) {
      Check(NvxCursorInsert(cursor) == 0, "insert");
      Check(NvxCursorReadRecord(cursor, record.data(), static_cast<int32_t>(record.size())) == 0, "buffer");
      NvxWriteIntegerField(record.data(), places[kNr], false, row.Nr);
      NvxWriteStringField(record.data(), places[kName], false, row.Name);
      NvxWriteFloatField(record.data(), places[kBetrag], false, row.Betrag);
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

  static std::array<TNvxFieldPlace, 4> Places(int16_t Cursor) {
    std::array<TNvxFieldPlace, 4> places{};
    for (int16_t column = kNr; column <= kBetrag; ++column) {
      std::array<uint8_t, TNvxColumnInfoRec::kSize> block{};
      Check(NvxCursorGetColumnInfo(Cursor, column, block.data()) == 0, "column");
      const TNvxColumnInfoRec info = TNvxColumnInfoRec::ReadFrom(block);
      places[static_cast<size_t>(column)] =
          TNvxFieldPlace{info.Offset, info.FieldSize, NvxCursorGetTableLevel(Cursor), (info.Attributes & 0x08) != 0};
    }
    return places;
  }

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
    Checksum sum;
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
    places_ = EngineTable::Places(cursor_);
    record_.resize(static_cast<size_t>(NvxCursorGetRecordSize(cursor_)));
  }

  double Walk() {
    Checksum sum;
    int32_t nr = 0;
    double betrag = 0;
    for (int16_t step = NvxCursorFirst(cursor_); step >= 0; step = NvxCursorMove(cursor_, 1)) {
      Check(NvxCursorReadRecord(cursor_, record_.data(), static_cast<int32_t>(record_.size())) == 0, "read");
      NvxReadIntegerField(record_.data(), places_[kNr], nr);
      NvxReadStringField(record_.data(), places_[kName], name_);
      NvxReadFloatField(record_.data(), places_[kBetrag], betrag);
      sum.Add(nr, name_, betrag);
    }
    return sum.Sum;
  }

private:
  EngineTable table_;
  int16_t cursor_ = 0;
  std::array<TNvxFieldPlace, 4> places_{};
  std::vector<uint8_t> record_;
  std::string name_;
};

// ---- SQLite

class ThroughSqlite {
public:
  explicit ThroughSqlite(const std::string& Folder) : db_(Folder + ".sqlite") {
    db_.Exec("PRAGMA page_size=4096");
    db_.Exec("PRAGMA synchronous=OFF");
    db_.Exec("PRAGMA cache_size=-" + std::to_string(kCacheKb));
    db_.Exec("CREATE TABLE t(nr INTEGER, name TEXT, betrag REAL)");
    db_.Exec("BEGIN");
    {
      const Statement insert(db_, "INSERT INTO t VALUES (?, ?, ?)");
      for (const Row& row : TheRows()) {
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
    while (sqlite3_step(walk.Get()) == SQLITE_ROW) {
      const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(walk.Get(), 1));
      sum.Add(sqlite3_column_int(walk.Get(), 0), name != nullptr ? name : "", sqlite3_column_double(walk.Get(), 2));
    }
    return sum.Sum;
  }

private:
  using Statement = nvxbench::SqliteDatabase::Statement;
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

} // namespace
