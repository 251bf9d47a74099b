// The engine interface beside our accessor directly (the interface's
// overhead) and beside SQLite's C API with prepared statements, on one table
// (Nr a LongInt with a unique index, Name a string of 20, Betrag a Float),
// for three lines:
//   /0 walk:    a million records in Nr order, every column read
//               (interface: NvxCursorSetIndex, First, ReadRecord, Move;
//                accessor: its index path, First and MoveBy reading ahead,
//                the record buffer;
//                SQLite: SELECT nr, name, betrag FROM t ORDER BY nr)
//   /1 lookup:  100,000 key searches for random Nr in that million, each
//               record read
//               (interface: NvxCursorSearchKey with the key as text, ReadRecord;
//                accessor: a key from the value, SeekKey, the record buffer;
//                SQLite: SELECT nr, name, betrag FROM t WHERE nr = ?)
//   /2 insert:  100,000 records inserted into the empty indexed table in one
//               transaction, committed
//               (interface: TransOn/TransOff through NvxExecuteStatements,
//                NvxCursorInsert, ReadRecord, SetRecord, PostInsert;
//                accessor: the session's transaction, BeginInsert, the record
//                buffer, Post;
//                SQLite: BEGIN, INSERT INTO t VALUES (?, ?, ?), COMMIT)
// Our two sides write and decode the record buffer with the field codec alike,
// on a database and table made alike: the engine started, the database
// created and opened, the table created and opened through the interface's
// calls; the accessor side then works on the table with an accessor of its own.
// Alike on both engines: 8 KB pages (our page cache's tile; SQLite's page_size)
// and a cache budget of 40 MB (our session's cache; SQLite's cache_size).
// Durability: the insert line makes its commit durable on both engines (our
// flush with fdatasync, SQLite synchronous=FULL in its rollback journal mode);
// the walk and the lookups read a table whose fill is not timed; the rows to
// insert are read once untimed first. The three sides take turns in going
// first, one repetition after another. Each side builds its table in a child
// process of its own, started after a child that touched and gave back fresh
// memory, so that no side pays for memory the system must bring back after the
// one before; the walk and the lookups run once untimed, then timed; the
// inserts run once. The sides must agree on a checksum of what they read or
// inserted.
// NVX_BENCH_API_RECORDS sets another table size (for short runs);
// NVX_BENCH_API_SIDE ("interface", "accessor" or "sqlite") runs that side alone
// and reports its time only (for profiling one side: perf stat, perf record).
//
// Counters: "vs_sqlite" (SQLite's time over the interface's) and
// "vs_accessor" (the accessor's time over the interface's: 0.91 or more is
// at most 10% overhead).
//
// BM_EngineInterfaceOverhead measures the interface's own work per insert,
// and is the measure of its overhead: the lines above compare separate
// processes, each with its own table, cache and files, whose differences and
// the noise of a shared machine (a quarter of scatter under load) are as large
// as the overhead itself. This line inserts the same 100,000 rows into one
// indexed table in one child process, through one cursor and in one
// transaction, in chunks of 1,000 rows taken in turn by the interface's calls
// (NvxCursorInsert, ReadRecord, SetRecord, PostInsert) and by that cursor's
// own accessor (BeginInsert, the record buffer, Post); of each pair of chunks
// the interface goes first in one pair and second in the next. Both paths
// thus meet the same table state, the same cache and the same process; each
// chunk is timed in the thread's CPU time. The rows are read once untimed
// first; the transaction is begun and committed untimed by the insert line's
// statements (TransOn, TransOff: the commit made durable), which also give the
// session its own view of the table, kept up by the interface as there. The
// records are then read back through the interface and each path's must
// match, by checksum and count, the rows it inserted.
// Counter: "vs_accessor" (the accessor's CPU time over the interface's).

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "access/accessor/NvxAccessPaths.h"
#include "access/accessor/NvxAccessor.h"
#include "access/cursor/NvxCursor.h"
#include "access/session/NvxLocSess.h"
#include "api/cursor/NvxEngCursor.h"
#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngHandles.h"
#include "api/record/NvxEngRecord.h"
#include "api/session/NvxEngSession.h"
#include "api/statement/NvxEngStatement.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "bench/BenchChildProcess.h"
#include "bench/BenchCompare.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSqlite.h"
#include "bench/BenchSummary.h"
#include "bench/BenchValueTable.h"
#include "storage/NvxFieldCodec.h"

namespace api_bench {

using nvxbench::Check;
using nvxbench::kValueBetrag;
using nvxbench::kValueName;
using nvxbench::kValueNr;
using nvxbench::ValueChecksum;
using nvxbench::ValueRow;

constexpr int32_t kLookups = 100'000;
constexpr int32_t kInserts = 100'000;
constexpr std::string_view kIndex = "NachNr";

int32_t RecordCount() { return nvxbench::RecordCountFrom("NVX_BENCH_API_RECORDS"); }

struct Workload {
  std::vector<ValueRow> Rows; // in insertion order (shuffled numbers)
  std::vector<int32_t> Keys;  // the numbers looked up
  // The rows of the insert line: the first of Rows.
  std::span<const ValueRow> Inserted() const {
    return std::span(Rows).first(std::min<size_t>(Rows.size(), kInserts));
  }
};

enum class Line : int64_t { Walk = 0, Lookup = 1, Insert = 2 };

const Workload& TheWorkload() {
  static const Workload work = [] {
    Workload w;
    std::mt19937 random(20261213);
    w.Rows = nvxbench::ShuffledValueRows(RecordCount(), random);
    for (int32_t i = 0; i < kLookups; ++i) w.Keys.push_back(w.Rows[static_cast<size_t>(random() % w.Rows.size())].Nr);
    return w;
  }();
  return work;
}

// One row inserted through the interface's calls on Cursor, with Record as
// the caller's buffer.
void InsertThroughInterface(int16_t Cursor, std::vector<uint8_t>& Record, const nvxbench::ValuePlaces& Places,
                            const ValueRow& Values) {
  const auto size = static_cast<int32_t>(Record.size());
  Check(NvxCursorInsert(Cursor) == 0, "insert");
  Check(NvxCursorReadRecord(Cursor, Record.data(), size) == 0, "buffer");
  nvxbench::WriteValueRow(Record.data(), Places, Values);
  Check(NvxCursorSetRecord(Cursor, Record.data(), size) == 0, "set");
  Check(NvxCursorPostInsert(Cursor) == 0, "post");
}

// One row inserted through an accessor directly, into its record buffer.
void InsertThroughAccessor(TNvxAccessor& Accessor, const nvxbench::ValuePlaces& Places, const ValueRow& Values) {
  Check(Accessor.BeginInsert().Ok(), "insert");
  nvxbench::WriteValueRow(Accessor.RecordBuffer(), Places, Values);
  Check(Accessor.Post().Ok(), "post");
}

// The table's slot as text: a table handle counts 256 per session, the slot
// within.
std::u16string SlotText(int16_t Table) {
  const std::string slot = std::to_string(Table % 256);
  return std::u16string(slot.begin(), slot.end());
}

// Runs statements of the language in Session with Cursor as their cursor.
void RunStatements(int16_t Session, int16_t Cursor, const std::u16string& Statements) {
  std::array<uint8_t, 4096> code{};
  Check(NvxExecuteStatements(Session, 0, &Cursor, 1, code.data(), Statements.c_str(),
                             static_cast<int32_t>(code.size())) == 0,
        "statements");
}

// ---- the database of our two sides

// The engine started, a folder database and the empty value table, made the
// same way for both of our sides (through the interface's calls), so that the
// accessor side differs from the interface side only in the calls it times.
class ValueDatabase {
public:
  explicit ValueDatabase(const std::string& Folder) {
    Check(NvxEngStart() == 0, "start");
    session_ = NvxCreateSession("");
    Check(session_ > 0, "session");
    Check(NvxCreateDatabase(session_, kNvxDirectoryDatabase, Folder.c_str(), 0, 1, u"") == 0, "database");
    Check(NvxOpenDatabase(session_, Folder.c_str(), u"", u"", 40960, 0) == 0, "open database");
    table_ = nvxbench::CreateValueTable(session_, RecordCount());
  }
  ~ValueDatabase() { NvxEngStop(); }
  ValueDatabase(const ValueDatabase&) = delete;
  ValueDatabase& operator=(const ValueDatabase&) = delete;

  int16_t Session() const { return session_; }
  int16_t Table() const { return table_; }
  TNvxLocalSession& LocalSession() const { return *NvxEngLocalSession(session_); }
  TNvxRltnIdx Slot() const { return NvxTableSlotOf(table_); }

private:
  int16_t session_ = 0, table_ = 0;
};

// ---- our side through the engine interface

class ThroughInterface {
public:
  explicit ThroughInterface(const std::string& Folder)
      : database_(Folder), session_(database_.Session()), table_(database_.Table()) {
    cursor_ = NvxCursorOpen(table_, "Bench");
    Check(cursor_ > 0, "cursor");
    places_ = nvxbench::ValuePlacesOf(cursor_);
    record_.resize(static_cast<size_t>(NvxCursorGetRecordSize(cursor_)));
  }

  void Fill() {
    for (const ValueRow& row : TheWorkload().Rows) InsertRow(row);
    CreateIndex();
  }
  void CreateIndex() {
    Check(NvxTableCreateIndex(table_, std::string(kIndex).c_str(), "Nr", 1, 0, nullptr) == 0, "index");
    Check(NvxCursorSetIndex(cursor_, std::string(kIndex).c_str(), 0) == 0, "order");
  }

  double Walk() {
    ValueChecksum sum;
    for (int16_t step = NvxCursorFirst(cursor_); step >= 0; step = NvxCursorMove(cursor_, 1)) {
      Check(NvxCursorReadRecord(cursor_, record_.data(), static_cast<int32_t>(record_.size())) == 0, "read");
      nvxbench::AddValueRecord(record_.data(), places_, name_, sum);
    }
    return sum.Sum;
  }
  double Lookup() {
    ValueChecksum sum;
    const std::string index(kIndex);
    std::u16string key;
    for (const int32_t nr : TheWorkload().Keys) {
      const std::string text = std::to_string(nr);
      key.assign(text.begin(), text.end());
      uint8_t exact = 1;
      Check(NvxCursorSearchKey(cursor_, index.c_str(), key.c_str(), &exact) > 0, "search");
      Check(NvxCursorReadRecord(cursor_, record_.data(), static_cast<int32_t>(record_.size())) == 0, "read");
      nvxbench::AddValueRecord(record_.data(), places_, name_, sum);
    }
    return sum.Sum;
  }

  // The inserted rows in one transaction of the session, begun and committed
  // by statements of the language: the records the table then holds.
  double Insert() {
    Run(u"TransOn(" + Slot() + u")");
    for (const ValueRow& row : TheWorkload().Inserted()) InsertRow(row);
    Run(u"TransOff(" + Slot() + u")");
    return NvxCursorGetRecordCount(cursor_);
  }

private:
  void InsertRow(const ValueRow& Values) { InsertThroughInterface(cursor_, record_, places_, Values); }
  std::u16string Slot() const { return SlotText(table_); }
  void Run(const std::u16string& Statements) { RunStatements(session_, cursor_, Statements); }

  ValueDatabase database_;
  int16_t session_ = 0, table_ = 0, cursor_ = 0;
  nvxbench::ValuePlaces places_{};
  std::vector<uint8_t> record_;
  std::string name_;
};

// ---- our side through the accessor directly

class ThroughAccessor {
public:
  explicit ThroughAccessor(const std::string& Folder) : database_(Folder) {
    TNvxRelation& relation = Relation();
    accessor_ = std::make_unique<TNvxAccessor>(database_.Session(), database_.Slot(), "Bench");
    for (int16_t column = kValueNr; column <= kValueBetrag; ++column) {
      TNvxColumnInfoRec info;
      Check(relation.GetColumnInfo(column, info), "column");
      places_[static_cast<size_t>(column)] =
          TNvxFieldPlace{info.Offset, info.FieldSize, relation.GetLevel(), (info.Attributes & 0x08) != 0};
    }
  }
  ~ThroughAccessor() { accessor_.reset(); }

  void Fill() {
    for (const ValueRow& row : TheWorkload().Rows) InsertRow(row);
    CreateIndex();
  }
  void CreateIndex() {
    TNvxRelation& relation = Relation();
    const TNvxResult index = relation.CreateIndexFromText(std::string(kIndex), "Nr", {}, 0, true);
    Check(index.Ok(), "index");
    slot_ = static_cast<uint8_t>(index.Value());
    Check(accessor_->SetAccessPath(kNvxIndexPath, slot_).Ok(), "order");
    key_.resize(static_cast<size_t>(relation.GetIndex(slot_)->KeyLength()) + 8);
  }
  double Insert() {
    TNvxLocalSession& session = database_.LocalSession();
    Check(session.StartTransaction().Ok(), "transaction");
    for (const ValueRow& row : TheWorkload().Inserted()) InsertRow(row);
    Check(session.EndTransaction(true).Ok(), "commit");
    return Relation().GetRecordCount();
  }

  double Walk() {
    ValueChecksum sum;
    for (TNvxResult step = accessor_->First(TNvxReadAhead::Record); step.Ok();
         step = accessor_->MoveBy(1, TNvxReadAhead::Record))
      nvxbench::AddValueRecord(accessor_->RecordBuffer(), places_, name_, sum);
    return sum.Sum;
  }
  double Lookup() {
    ValueChecksum sum;
    TNvxRelation& relation = Relation();
    std::array<TNvxVariant, 1> values;
    for (const int32_t nr : TheWorkload().Keys) {
      values[0].SetInteger(nr);
      Check(relation.BuildKeyFromValues(slot_, values, key_.data(), 1).Ok(), "key");
      bool exact = true;
      Check(accessor_->SeekKey(slot_, key_, exact).Value() > 0, "seek");
      nvxbench::AddValueRecord(accessor_->RecordBuffer(), places_, name_, sum);
    }
    return sum.Sum;
  }

private:
  TNvxRelation& Relation() { return *database_.LocalSession().RelationBySlot(database_.Slot()); }
  void InsertRow(const ValueRow& Values) { InsertThroughAccessor(*accessor_, places_, Values); }

  ValueDatabase database_;
  std::unique_ptr<TNvxAccessor> accessor_;
  uint8_t slot_ = 0;
  nvxbench::ValuePlaces places_{};
  std::string name_;
  std::vector<uint8_t> key_;
};

// ---- SQLite with prepared statements

class ThroughSqlite {
public:
  explicit ThroughSqlite(const std::string& Folder) : db_(Folder + ".sqlite") {
    db_.Exec("PRAGMA page_size=8192");
    db_.Exec("PRAGMA synchronous=FULL");
    db_.Exec("PRAGMA cache_size=-40960");
    nvxbench::CreateSqliteValueTable(db_);
  }

  void Fill() {
    db_.Exec("BEGIN");
    nvxbench::InsertSqliteValueRows(db_, TheWorkload().Rows);
    db_.Exec("COMMIT");
    CreateIndex();
  }
  void CreateIndex() { db_.Exec("CREATE UNIQUE INDEX t_nr ON t(nr)"); }
  double Insert() {
    db_.Exec("BEGIN");
    nvxbench::InsertSqliteValueRows(db_, TheWorkload().Inserted());
    db_.Exec("COMMIT");
    const Statement count(db_, "SELECT count(*) FROM t");
    Check(sqlite3_step(count.Get()) == SQLITE_ROW, "count");
    return sqlite3_column_int(count.Get(), 0);
  }

  double Walk() {
    ValueChecksum sum;
    const Statement walk(db_, "SELECT nr, name, betrag FROM t ORDER BY nr");
    while (sqlite3_step(walk.Get()) == SQLITE_ROW) nvxbench::AddSqliteValueRow(walk.Get(), sum);
    return sum.Sum;
  }
  double Lookup() {
    ValueChecksum sum;
    const Statement find(db_, "SELECT nr, name, betrag FROM t WHERE nr = ?");
    for (const int32_t nr : TheWorkload().Keys) {
      sqlite3_bind_int(find.Get(), 1, nr);
      Check(sqlite3_step(find.Get()) == SQLITE_ROW, "lookup");
      nvxbench::AddSqliteValueRow(find.Get(), sum);
      sqlite3_reset(find.Get());
    }
    return sum.Sum;
  }

private:
  using Statement = nvxbench::SqliteDatabase::Statement;
  nvxbench::SqliteDatabase db_;
};

template <typename Work>
std::vector<double> Timed(Work&& W) {
  const auto start = std::chrono::steady_clock::now();
  const double checksum = W();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), checksum};
}

// Touches fresh memory the way the page cache does (2 MB blocks meant for
// huge pages) in a child of its own, and gives it back. The system then has
// such memory ready, whichever side ran before: without this, the first side
// after SQLite's child paid for the system bringing huge pages back (measured:
// that side's first touches of its cache blocks took several times as long,
// with the order of the sides swapped the cost moved with it).
void PrepareFreshMemory() {
  constexpr size_t kBytes = size_t{16} << 20;
  (void)nvxbench::RunInChildProcess([] {
    void* memory = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    Check(memory != MAP_FAILED, "memory");
    (void)madvise(memory, kBytes, MADV_HUGEPAGE);
    std::memset(memory, 1, kBytes);
    (void)munmap(memory, kBytes);
    return std::vector<double>{0};
  });
}

// Reads the rows the insert line writes, untimed: a child's first reads of
// the memory it shares with the parent cost a varying amount (up to a fifth
// of a side's insert time in profiles), work of neither engine that fell on
// whichever side's clock.
void TouchInsertedRows() {
  ValueChecksum sum;
  for (const ValueRow& row : TheWorkload().Inserted()) sum.Add(row.Nr, row.Name, row.Betrag);
  Check(sum.Sum > 0, "rows");
}

// Builds a side in a child process and times the line: {seconds, checksum}.
// The walk and the lookups run once untimed first; the inserts go into the
// empty indexed table once. Every side starts after PrepareFreshMemory.
template <class Side>
std::vector<double> MeasureInChild(Line Measured) {
  PrepareFreshMemory();
  return nvxbench::RunInChildProcess([Measured] {
    nvxbench::ScratchFolder folder;
    Side side(folder.Folder() + "/side");
    if (Measured == Line::Insert) {
      side.CreateIndex();
      TouchInsertedRows();
      return Timed([&] { return side.Insert(); });
    }
    side.Fill();
    const auto run = [&] { return Measured == Line::Walk ? side.Walk() : side.Lookup(); };
    (void)run();
    return Timed(run);
  });
}

double Operations(Line Measured) {
  switch (Measured) {
    case Line::Walk: return RecordCount();
    case Line::Lookup: return kLookups;
    case Line::Insert: return static_cast<double>(TheWorkload().Inserted().size());
  }
  return 0;
}

// The number of repetitions of a line run so far in this process.
int64_t NextRepetition(Line Measured) {
  static std::array<int64_t, 3> done{};
  return done.at(static_cast<size_t>(Measured))++;
}

// The side NVX_BENCH_API_SIDE names (0 interface, 1 accessor, 2 SQLite), or
// -1 when it names none and every side runs.
int SideAlone() {
  const char* name = std::getenv("NVX_BENCH_API_SIDE");
  if (name == nullptr) return -1;
  constexpr std::array<std::string_view, 3> kNames{"interface", "accessor", "sqlite"};
  const auto found = std::find(kNames.begin(), kNames.end(), std::string_view(name));
  return found == kNames.end() ? -1 : static_cast<int>(found - kNames.begin());
}

void BM_EngineInterface(benchmark::State& state) {
  (void)TheWorkload();
  const auto line = static_cast<Line>(state.range(0));
  // The sides run in an order that rotates from one repetition to the next
  // (BenchCompare.h), so that no side always runs right after the same
  // other side's child, with whatever of its files and memory the system is
  // still dealing with.
  using Measure = std::vector<double> (*)(Line);
  constexpr std::array<Measure, 3> kSides{&MeasureInChild<ThroughInterface>, &MeasureInChild<ThroughAccessor>,
                                          &MeasureInChild<ThroughSqlite>};
  if (const int alone = SideAlone(); alone >= 0) {
    for (auto _ : state) {
      try {
        const std::vector<double> result = kSides.at(static_cast<size_t>(alone))(line);
        state.counters["side_ns"] = result.at(0) * 1e9 / Operations(line);
      } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
      }
    }
    return;
  }
  for (auto _ : state) {
    std::array<std::vector<double>, kSides.size()> results;
    try {
      const int64_t first = NextRepetition(line);
      for (size_t k = 0; k < kSides.size(); ++k) {
        const size_t side = (static_cast<size_t>(first) + k) % kSides.size();
        results.at(side) = kSides.at(side)(line);
      }
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
    const std::vector<double>& ours = results[0];
    const std::vector<double>& accessor = results[1];
    const std::vector<double>& sqlite = results[2];
    if (ours.at(1) != accessor.at(1) || ours.at(1) != sqlite.at(1))
      return state.SkipWithError("the sides read different records");
    const double operations = Operations(line);
    nvxbench::ReportComparison(state, "accessor", ours.at(0), accessor.at(0), operations);
    nvxbench::ReportComparison(state, "sqlite", ours.at(0), sqlite.at(0), operations);
  }
}
BENCHMARK(BM_EngineInterface)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

// ---- the interface's own overhead: both paths in one table

double ThreadCpuSeconds() {
  timespec now{};
  Check(clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0, "clock");
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A sum over rows that does not depend on their order (the rows go in
// shuffled and come back in Nr order): every column counts, the name by its
// hash, Betrag in hundredths.
struct OrderFreeSum {
  uint64_t Sum = 0;
  size_t Rows = 0;
  void Add(int32_t Nr, std::string_view Name, double Betrag) {
    Sum += static_cast<uint64_t>(Nr) * 1'000'003u + std::hash<std::string_view>{}(Name) +
           static_cast<uint64_t>(std::llround(Betrag * 100));
    ++Rows;
  }
  bool operator==(const OrderFreeSum&) const = default;
};

// The inserted rows in one table through one cursor, chunk by chunk through
// the interface's calls and through that cursor's accessor (see the opening
// comment), then read back.
class InterleavedInserts {
public:
  enum Path : size_t { Interface = 0, Accessor = 1 };
  static constexpr size_t kChunkRows = 1000;

  explicit InterleavedInserts(const std::string& Folder) : database_(Folder) {
    Check(NvxTableCreateIndex(database_.Table(), std::string(kIndex).c_str(), "Nr", 1, 0, nullptr) == 0, "index");
    cursor_ = NvxCursorOpen(database_.Table(), "Bench");
    Check(cursor_ > 0, "cursor");
    Check(NvxCursorSetIndex(cursor_, std::string(kIndex).c_str(), 0) == 0, "order");
    places_ = nvxbench::ValuePlacesOf(cursor_);
    record_.resize(static_cast<size_t>(NvxCursorGetRecordSize(cursor_)));
  }

  // {the interface's CPU seconds per row, the accessor's, 1 if every path's
  // records read back match the rows it inserted}. The paths insert as many
  // rows each unless a short run ends on an odd chunk.
  std::vector<double> Measure() {
    TNvxAccessor& accessor = NvxEngCursor(cursor_)->Accessor();
    const std::span<const ValueRow> rows = TheWorkload().Inserted();
    std::vector<int8_t> pathOf(static_cast<size_t>(RecordCount()) + 1, -1);
    std::array<OrderFreeSum, 2> expected;
    std::array<double, 2> seconds{};
    const std::u16string slot = SlotText(database_.Table());
    RunStatements(database_.Session(), cursor_, u"TransOn(" + slot + u")");
    for (size_t chunk = 0; chunk * kChunkRows < rows.size(); ++chunk) {
      const Path path = PathOfChunk(chunk);
      const std::span<const ValueRow> part =
          rows.subspan(chunk * kChunkRows, std::min(kChunkRows, rows.size() - chunk * kChunkRows));
      const double start = ThreadCpuSeconds();
      if (path == Interface)
        for (const ValueRow& row : part) InsertThroughInterface(cursor_, record_, places_, row);
      else
        for (const ValueRow& row : part) InsertThroughAccessor(accessor, places_, row);
      seconds[path] += ThreadCpuSeconds() - start;
      for (const ValueRow& row : part) {
        pathOf.at(static_cast<size_t>(row.Nr)) = static_cast<int8_t>(path);
        expected[path].Add(row.Nr, row.Name, row.Betrag);
      }
    }
    RunStatements(database_.Session(), cursor_, u"TransOff(" + slot + u")");
    const auto perRow = [&](Path Of) {
      return seconds[Of] / static_cast<double>(std::max<size_t>(expected[Of].Rows, 1));
    };
    return {perRow(Interface), perRow(Accessor), ReadBack(pathOf) == expected ? 1.0 : 0.0};
  }

private:
  // Pairs of chunks: the interface first in even pairs, second in odd ones.
  static Path PathOfChunk(size_t Chunk) {
    const bool interfaceFirst = (Chunk / 2) % 2 == 0;
    return (Chunk % 2 == 0) == interfaceFirst ? Interface : Accessor;
  }

  // The sums of the table's records by the path that inserted them; a record
  // no path inserted fails.
  std::array<OrderFreeSum, 2> ReadBack(const std::vector<int8_t>& PathOf) {
    std::array<OrderFreeSum, 2> read;
    std::string name;
    for (int16_t step = NvxCursorFirst(cursor_); step >= 0; step = NvxCursorMove(cursor_, 1)) {
      Check(NvxCursorReadRecord(cursor_, record_.data(), static_cast<int32_t>(record_.size())) == 0, "read");
      int32_t nr = 0;
      double betrag = 0;
      Check(NvxReadIntegerField(record_.data(), places_[kValueNr], nr) &&
                NvxReadStringField(record_.data(), places_[kValueName], name) &&
                NvxReadFloatField(record_.data(), places_[kValueBetrag], betrag),
            "fields");
      Check(nr > 0 && static_cast<size_t>(nr) < PathOf.size() && PathOf[static_cast<size_t>(nr)] >= 0, "stray record");
      read.at(static_cast<size_t>(PathOf[static_cast<size_t>(nr)])).Add(nr, name, betrag);
    }
    return read;
  }

  ValueDatabase database_;
  int16_t cursor_ = 0;
  nvxbench::ValuePlaces places_{};
  std::vector<uint8_t> record_;
};

void BM_EngineInterfaceOverhead(benchmark::State& state) {
  (void)TheWorkload();
  for (auto _ : state) {
    std::vector<double> result;
    try {
      PrepareFreshMemory();
      result = nvxbench::RunInChildProcess([] {
        nvxbench::ScratchFolder folder;
        InterleavedInserts inserts(folder.Folder() + "/side");
        TouchInsertedRows();
        return inserts.Measure();
      });
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
    if (result.at(2) != 1.0) return state.SkipWithError("the records read back differ from the rows inserted");
    nvxbench::ReportComparison(state, "accessor", result.at(0), result.at(1), 1);
  }
}
BENCHMARK(BM_EngineInterfaceOverhead)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool summarised = nvxbench::AddToSummary(
    {{"BM_EngineInterface/0", "vs_sqlite", "SQLite", "engine interface: walk in index order over 1M records"},
     {"BM_EngineInterface/0", "vs_accessor", "accessor", "engine interface: walk, its overhead over the accessor"},
     {"BM_EngineInterface/1", "vs_sqlite", "SQLite", "engine interface: 100k key searches"},
     {"BM_EngineInterface/1", "vs_accessor", "accessor", "engine interface: key searches, overhead over the accessor"},
     {"BM_EngineInterface/2", "vs_sqlite", "SQLite", "engine interface: 100k inserts in one transaction"},
     {"BM_EngineInterface/2", "vs_accessor", "accessor", "engine interface: inserts, overhead over the accessor"},
     {"BM_EngineInterfaceOverhead", "vs_accessor", "accessor",
      "engine interface: its own work per insert, over the accessor in one table"}});

} // namespace api_bench
