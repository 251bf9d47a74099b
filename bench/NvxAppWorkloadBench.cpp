// An application's everyday work through the engine interface beside the
// same work through SQLite's C API, in one run: a table of customers (Nr a
// LongInt with a unique index, Name a string of 30, Ort a string of 20 with an
// index on Ort and Name, Betrag a Float, Notiz a memo of about 100 bytes) and
// these lines, one after the other on the same database:
//   insert   100,000 rows in one transaction, committed
//            (interface: TransOn, NvxCursorInsert, ReadRecord, SetRecord,
//             WriteBlob, PostInsert, TransOff; SQLite: BEGIN, INSERT, COMMIT)
//   delete   the 10% with Nr <= 10,000, by condition, committed
//            (NvxCursorMarkMatching and NvxCursorDeleteMarked in a transaction;
//             DELETE ... WHERE nr <= 10000)
//   update   Betrag + 1 for the rows with Nr > 90,000, committed
//            (NvxCursorReplace in a transaction; UPDATE ... WHERE nr > 90000)
//   sql      the count and the sum of Betrag of the rows with Betrag > 500
//            (NvxCursorSetSqlFilter, then the marked records read;
//             SELECT count(*), sum(betrag) ... WHERE betrag > 500)
//   native   the same for Ort = 'Bonn' by a native condition
//            (NvxCursorMarkMatching; SELECT ... WHERE ort = 'Bonn')
//   walk     every row in Ort, Name order, every column but the memo read
//            (NvxCursorSetIndex, First, ReadRecord, Move; SELECT ... ORDER BY ort, name)
//   blob     one row with an 8 MB memo written and committed, then read back
//            (WriteBlob; GetBlobSize, ReadBlob; a bound blob, a selected one)
// for a folder database and a single-file one, each with a page cache of
// 4 MB and of 64 MB (SQLite's cache_size alike), 8 KB pages on both, and the
// same durability: every commit waits for the disk (our flush with
// fdatasync; SQLite synchronous=FULL in its rollback journal). Each side runs
// in a child process of its own, the sides taking turns in going first; they
// must agree on a checksum of every line.
// Arguments: single file (0 folder, 1 single file), cache in MB.
// Counters: "<line>_vs_sqlite" (SQLite's time over ours) and, for the
// insert, "insert_10k_us", "insert_last10k_us" and "insert_100k_us", our
// cost of a row over the first 10,000 rows, over the last 10,000 before the
// commit and over all 100,000 with the commit; "insert_commit_ms", the
// milliseconds of the commit alone; "insert_tx10k_us", a row's
// cost in a transaction of 10,000 rows with its commit, on a new table in a
// child of its own (a flat cost keeps it and "insert_100k_us" within 1.5
// times); "sqlite_insert_..." give the same for SQLite.
// NVX_BENCH_APP_ROWS sets another row count (for short runs);
// NVX_BENCH_APP_SIDE ("ours" or "sqlite") runs that side alone (profiling);
// NVX_BENCH_APP_INSERT_ONLY=1 ends each side's run after the insert line and
// skips the short transaction (profiling the insert; the other lines read 0).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/frame/NvxEng.h"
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
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelationColumns.h"

namespace app_bench {

using Statement = nvxbench::SqliteDatabase::Statement;

void Check(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(std::string("app workload: ") + What);
}

bool InsertOnlyRun() {
  const char* text = std::getenv("NVX_BENCH_APP_INSERT_ONLY");
  return text != nullptr && std::string_view(text) == "1";
}

int32_t RowCount() {
  const char* text = std::getenv("NVX_BENCH_APP_ROWS");
  const int32_t rows = text != nullptr ? std::atoi(text) : 0;
  return rows >= 1000 ? rows : 100'000;
}

constexpr std::array<std::string_view, 10> kTowns{"Aachen", "Berlin", "Bonn",  "Dresden", "Essen",
                                                  "Fulda",  "Hagen",  "Halle", "Kiel",    "Trier"};
constexpr int32_t kBlobBytes = 8 << 20;

struct Row {
  int32_t Nr;
  std::string Name, Ort, Notiz;
  double Betrag;
};

// The rows in insertion order: the numbers shuffled, so that a condition on Nr
// picks rows all over the table.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> made;
    const int32_t count = RowCount();
    std::vector<int32_t> numbers(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) numbers[static_cast<size_t>(i)] = i + 1;
    std::mt19937 random(20261215);
    std::shuffle(numbers.begin(), numbers.end(), random);
    for (const int32_t nr : numbers) {
      char name[32];
      std::snprintf(name, sizeof name, "Kunde %07d", static_cast<int>((nr * 7919) % 9999991));
      made.push_back({nr, name, std::string(kTowns[static_cast<size_t>(nr) % kTowns.size()]),
                      "Notiz zu Kunde " + std::to_string(nr) + ": zahlt bar, liefert frei Haus, Rabatt nach Absprache.",
                      static_cast<double>((nr * 37) % 100000) / 100.0});
    }
    return made;
  }();
  return rows;
}

const std::vector<uint8_t>& BlobBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> made(kBlobBytes);
    std::mt19937 random(8);
    for (uint8_t& byte : made) byte = static_cast<uint8_t>('a' + random() % 26);
    return made;
  }();
  return bytes;
}

// An order-dependent checksum of numbers.
struct OrderSum {
  uint64_t Hash = 0;
  void Add(int64_t Value) { Hash = Hash * 1'000'003u + static_cast<uint64_t>(Value); }
  double Value() const { return static_cast<double>(Hash % (uint64_t{1} << 50)); }
};

// Both sides' lines in order; every line gives {seconds, checksum}.
enum LineIndex : size_t { kInsert, kDelete, kUpdate, kSql, kNative, kWalk, kBlobWrite, kBlobRead, kLines };
constexpr std::array<std::string_view, kLines> kLineNames{"insert", "delete", "update",     "sql",
                                                          "native", "walk",   "blob_write", "blob_read"};

struct Results {
  std::array<double, kLines> Seconds{}, Checks{};
  double FirstTenThousand = 0; // seconds of the first 10,000 inserts
  double LastTenThousand = 0;  // seconds of the last 10,000 inserts, before the commit
  double Commit = 0;           // seconds of the insert's commit
  std::vector<double> Flat() const {
    std::vector<double> flat(Seconds.begin(), Seconds.end());
    flat.insert(flat.end(), Checks.begin(), Checks.end());
    flat.push_back(FirstTenThousand);
    flat.push_back(LastTenThousand);
    flat.push_back(Commit);
    return flat;
  }
  static Results From(const std::vector<double>& Flat) {
    if (Flat.size() != 2 * kLines + 3)
      throw std::runtime_error("a side answered " + std::to_string(Flat.size()) + " numbers");
    Results r;
    std::copy(Flat.begin(), Flat.begin() + kLines, r.Seconds.begin());
    std::copy(Flat.begin() + kLines, Flat.begin() + 2 * kLines, r.Checks.begin());
    r.FirstTenThousand = Flat.at(2 * kLines);
    r.LastTenThousand = Flat.at(2 * kLines + 1);
    r.Commit = Flat.at(2 * kLines + 2);
    return r;
  }
};

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Times the first and the last 10,000 rows of an insert loop: Before(i) is
// called before row i, Done() after the last row, Committed() after the commit.
class InsertClock {
public:
  InsertClock(Results& R, size_t Rows) : results_(R), rows_(Rows) {}
  void Before(size_t I) {
    if (I == kBlock) results_.FirstTenThousand = Now() - start_;
    if (I + kBlock == rows_) lastStart_ = Now();
  }
  void Done() {
    doneAt_ = Now();
    results_.LastTenThousand = doneAt_ - lastStart_;
  }
  void Committed() { results_.Commit = Now() - doneAt_; }

private:
  static constexpr size_t kBlock = 10'000;
  Results& results_;
  size_t rows_;
  double start_ = Now();
  double lastStart_ = start_;
  double doneAt_ = start_;
};

template <typename Work>
void TimeLine(Results& R, LineIndex Line, Work&& W) {
  const double start = Now();
  R.Checks[Line] = W();
  R.Seconds[Line] = Now() - start;
}

// ---- ours, through the engine interface

class Ours {
public:
  Ours(const std::string& Folder, bool SingleFile, int32_t CacheMb) {
    Check(NvxEngStart() == 0, "start");
    session_ = NvxCreateSession("");
    Check(session_ > 0, "session");
    const std::string location = SingleFile ? Folder + "/app.nvx" : Folder + "/app";
    if (!SingleFile) std::filesystem::create_directory(location);
    Check(NvxCreateDatabase(session_, SingleFile ? kNvxSingleFileDatabase : kNvxDirectoryDatabase, location.c_str(),
                            0, 1, u"") == 0,
          "database");
    Check(NvxOpenDatabase(session_, location.c_str(), u"", u"", CacheMb * 1024, 0) == 0, "open database");
    TNvxTableSpec spec;
    spec.Name = "Kunden";
    std::vector<TNvxColumnInfoRec> columns(5);
    const auto column = [&](size_t At, const char* Name, int16_t Type, int32_t Size) {
      columns[At].Name = Name;
      columns[At].Type = Type;
      columns[At].Size = Size;
    };
    column(0, "Nr", ctLongInt, 0);
    column(1, "Name", ctString, 30);
    column(2, "Ort", ctString, 20);
    column(3, "Betrag", ctFloat, 2);
    column(4, "Notiz", ctMemo, 0);
    const std::vector<uint8_t> specBlock = NvxRecordBlocks(std::vector<TNvxTableSpec>{spec});
    const std::vector<uint8_t> columnBlocks = NvxRecordBlocks(columns);
    const std::vector<uint8_t> keyBlocks = NvxRecordBlocks(std::vector<TNvxKeySpec>{{false, "NachNr", "Nr"}});
    Check(NvxCreateTable(session_, specBlock.data(), u"", 5, columnBlocks.data(), 1, keyBlocks.data(), 0, nullptr, 0,
                         nullptr) == 0,
          "table");
    table_ = NvxOpenTable(session_, u"Kunden", u"", 0x0F, 0, 0);
    Check(table_ > 0, "open table");
    Check(NvxTableCreateIndex(table_, "NachOrt", "Ort, Name", 0, 0, nullptr) == 0, "index");
    cursor_ = NvxCursorOpen(table_, "App");
    Check(cursor_ > 0, "cursor");
    record_.resize(static_cast<size_t>(NvxCursorGetRecordSize(cursor_)));
    for (int16_t c = 1; c <= 4; ++c) places_[static_cast<size_t>(c)] = Place(c);
  }
  ~Ours() { NvxEngStop(); }

  // Seconds of a transaction that inserts the first Count rows, with its commit.
  double InsertOnly(size_t Count) {
    const std::vector<Row>& rows = Rows();
    const double start = Now();
    Transaction([&] {
      for (size_t i = 0; i < Count; ++i)
        Insert(rows[i], reinterpret_cast<const uint8_t*>(rows[i].Notiz.data()),
               static_cast<int32_t>(rows[i].Notiz.size()));
    });
    return Now() - start;
  }

  Results Run() {
    Results r;
    const std::vector<Row>& rows = Rows();
    TimeLine(r, kInsert, [&] {
      InsertClock clock(r, rows.size());
      Transaction([&] {
        for (size_t i = 0; i < rows.size(); ++i) {
          clock.Before(i);
          Insert(rows[i], reinterpret_cast<const uint8_t*>(rows[i].Notiz.data()),
                 static_cast<int32_t>(rows[i].Notiz.size()));
        }
        clock.Done();
      });
      clock.Committed();
      return static_cast<double>(NvxTableGetRecordCount(table_));
    });
    if (InsertOnlyRun()) return r;
    const int32_t cut = static_cast<int32_t>(rows.size() / 10);
    TimeLine(r, kDelete, [&] {
      Transaction([&] {
        Check(NvxCursorMarkMatching(cursor_, Condition(u"Nr <= ", cut).c_str(), 1, nullptr) >= 0, "mark");
        Check(NvxCursorDeleteMarked(cursor_, nullptr, 0) == 0, "delete marked");
        Check(NvxCursorClearMarks(cursor_) == 0, "clear");
      });
      return static_cast<double>(NvxTableGetRecordCount(table_));
    });
    TimeLine(r, kUpdate, [&] {
      int32_t changed = 0;
      const std::string condition = "Nr > " + std::to_string(rows.size() - static_cast<size_t>(cut));
      Transaction([&] { changed = NvxCursorReplace(cursor_, condition.c_str(), "Betrag = Betrag + 1", nullptr, 0); });
      Check(changed >= 0, "replace");
      return static_cast<double>(changed);
    });
    TimeLine(r, kSql, [&] {
      Check(NvxCursorSetSqlFilter(cursor_, u"Betrag > 500", 1) == 0, "sql filter");
      return MarkedCountAndSum();
    });
    TimeLine(r, kNative, [&] {
      Check(NvxCursorMarkMatching(cursor_, u"Ort = 'Bonn'", 1, nullptr) >= 0, "native");
      return MarkedCountAndSum();
    });
    TimeLine(r, kWalk, [&] {
      OrderSum sum;
      Check(NvxCursorSetIndex(cursor_, "NachOrt", 0) == 0, "order");
      for (int16_t at = NvxCursorFirst(cursor_); at >= 0; at = NvxCursorMove(cursor_, 1)) {
        ReadRecord();
        sum.Add(Integer(1));
        sum.Add(std::llround(Float(4) * 100));
      }
      return sum.Value();
    });
    TimeLine(r, kBlobWrite, [&] {
      Transaction([&] {
        Insert({0, "Blob", "Blob", "", 0}, BlobBytes().data(), kBlobBytes);
      });
      return static_cast<double>(NvxTableGetRecordCount(table_));
    });
    TimeLine(r, kBlobRead, [&] {
      uint8_t exact = 1;
      Check(NvxCursorSearchKey(cursor_, "NachNr", u"0", &exact) > 0, "find blob");
      int16_t tag = 0;
      const int32_t size = NvxCursorGetBlobSize(cursor_, 5, 0, &tag);
      Check(size == kBlobBytes, "blob size");
      // Allocated as the peer's copy is, without a fill: the read writes every byte.
      const auto read = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
      Check(NvxCursorReadBlob(cursor_, read.get(), size) == 0, "read blob");
      return static_cast<double>(read[12345] + read[size - 1] + size);
    });
    return r;
  }

private:
  static std::u16string Condition(std::u16string_view Text, int32_t Number) {
    const std::string number = std::to_string(Number);
    return std::u16string(Text) + std::u16string(number.begin(), number.end());
  }
  TNvxFieldPlace Place(int16_t Column) {
    std::array<uint8_t, TNvxColumnInfoRec::kSize> block{};
    Check(NvxCursorGetColumnInfo(cursor_, Column, block.data()) == 0, "column");
    const TNvxColumnInfoRec info = TNvxColumnInfoRec::ReadFrom(block);
    return {info.Offset, info.FieldSize, NvxCursorGetTableLevel(cursor_), (info.Attributes & 0x08) != 0};
  }
  template <typename Work>
  void Transaction(Work&& W) {
    Statements(u"TransOn(" + Slot() + u")");
    W();
    Statements(u"TransOff(" + Slot() + u")");
  }
  std::u16string Slot() const {
    const std::string slot = std::to_string(table_ % 256);
    return std::u16string(slot.begin(), slot.end());
  }
  void Statements(const std::u16string& Text) {
    std::array<uint8_t, 1024> code{};
    Check(NvxExecuteStatements(session_, 0, &cursor_, 1, code.data(), Text.c_str(), static_cast<int32_t>(code.size())) ==
              0,
          "statements");
  }
  void ReadRecord() {
    Check(NvxCursorReadRecord(cursor_, record_.data(), static_cast<int32_t>(record_.size())) == 0, "read");
  }
  void Insert(const Row& R, const uint8_t* Memo, int32_t MemoBytes) {
    Check(NvxCursorInsert(cursor_) == 0, "insert");
    ReadRecord();
    NvxWriteIntegerField(record_.data(), places_[1], false, R.Nr);
    NvxWriteStringField(record_.data(), places_[2], false, R.Name);
    NvxWriteStringField(record_.data(), places_[3], false, R.Ort);
    NvxWriteFloatField(record_.data(), places_[4], false, R.Betrag);
    Check(NvxCursorSetRecord(cursor_, record_.data(), static_cast<int32_t>(record_.size())) == 0, "set");
    if (MemoBytes > 0) Check(NvxCursorWriteBlob(cursor_, 5, Memo, MemoBytes) == 0, "memo");
    Check(NvxCursorPostInsert(cursor_) == 0, "post");
  }
  int32_t Integer(size_t Column) {
    int32_t value = 0;
    NvxReadIntegerField(record_.data(), places_[Column], value);
    return value;
  }
  double Float(size_t Column) {
    double value = 0;
    NvxReadFloatField(record_.data(), places_[Column], value);
    return value;
  }
  double MarkedCountAndSum() {
    const int32_t count = NvxCursorGetMarkCount(cursor_);
    std::vector<int32_t> marks(static_cast<size_t>(std::max(count, 0)));
    Check(NvxCursorGetMarks(cursor_, marks.data(), count) == count, "marks");
    int64_t cents = 0;
    for (const int32_t record : marks) {
      Check(NvxCursorGotoRecordNumber(cursor_, record) == record, "goto");
      ReadRecord();
      cents += std::llround(Float(4) * 100);
    }
    Check(NvxCursorClearMarks(cursor_) == 0, "clear");
    return static_cast<double>(count) * 1e12 + static_cast<double>(cents);
  }

  int16_t session_ = 0, table_ = 0, cursor_ = 0;
  std::vector<uint8_t> record_;
  std::array<TNvxFieldPlace, 5> places_{};
};

// ---- SQLite's C API with prepared statements

class Peer {
public:
  Peer(const std::string& Folder, int32_t CacheMb) : db_(Folder + "/app.sqlite") {
    db_.Exec("PRAGMA page_size=8192");
    db_.Exec("PRAGMA synchronous=FULL");
    db_.Exec("PRAGMA cache_size=-" + std::to_string(CacheMb * 1024));
    db_.Exec("CREATE TABLE t (nr INTEGER, name TEXT, ort TEXT, betrag REAL, notiz TEXT)");
    db_.Exec("CREATE UNIQUE INDEX t_nr ON t(nr)");
    db_.Exec("CREATE INDEX t_ort ON t(ort, name)");
  }

  // Seconds of a transaction that inserts the first Count rows, with its commit.
  double InsertOnly(size_t Count) {
    const std::vector<Row>& rows = Rows();
    const double start = Now();
    db_.Exec("BEGIN");
    const Statement insert(db_, "INSERT INTO t VALUES (?, ?, ?, ?, ?)");
    for (size_t i = 0; i < Count; ++i)
      Insert(insert, rows[i], rows[i].Notiz.data(), static_cast<int>(rows[i].Notiz.size()), false);
    db_.Exec("COMMIT");
    return Now() - start;
  }

  Results Run() {
    Results r;
    const std::vector<Row>& rows = Rows();
    TimeLine(r, kInsert, [&] {
      db_.Exec("BEGIN");
      const Statement insert(db_, "INSERT INTO t VALUES (?, ?, ?, ?, ?)");
      InsertClock clock(r, rows.size());
      for (size_t i = 0; i < rows.size(); ++i) {
        clock.Before(i);
        Insert(insert, rows[i], rows[i].Notiz.data(), static_cast<int>(rows[i].Notiz.size()), false);
      }
      clock.Done();
      db_.Exec("COMMIT");
      clock.Committed();
      return Count("SELECT count(*) FROM t");
    });
    if (InsertOnlyRun()) return r;
    const int64_t cut = static_cast<int64_t>(rows.size() / 10);
    TimeLine(r, kDelete, [&] {
      db_.Exec("DELETE FROM t WHERE nr <= " + std::to_string(cut));
      return Count("SELECT count(*) FROM t");
    });
    TimeLine(r, kUpdate, [&] {
      db_.Exec("UPDATE t SET betrag = betrag + 1 WHERE nr > " + std::to_string(static_cast<int64_t>(rows.size()) - cut));
      return static_cast<double>(sqlite3_changes(db_.Get()));
    });
    TimeLine(r, kSql, [&] { return CountAndSum("SELECT count(*), sum(betrag) FROM t WHERE betrag > 500"); });
    TimeLine(r, kNative, [&] { return CountAndSum("SELECT count(*), sum(betrag) FROM t WHERE ort = 'Bonn'"); });
    TimeLine(r, kWalk, [&] {
      OrderSum sum;
      const Statement walk(db_, "SELECT nr, name, ort, betrag FROM t ORDER BY ort, name");
      while (sqlite3_step(walk.Get()) == SQLITE_ROW) {
        sum.Add(sqlite3_column_int(walk.Get(), 0));
        (void)sqlite3_column_text(walk.Get(), 1);
        (void)sqlite3_column_text(walk.Get(), 2);
        sum.Add(std::llround(sqlite3_column_double(walk.Get(), 3) * 100));
      }
      return sum.Value();
    });
    TimeLine(r, kBlobWrite, [&] {
      db_.Exec("BEGIN");
      const Statement insert(db_, "INSERT INTO t VALUES (?, ?, ?, ?, ?)");
      Insert(insert, {0, "Blob", "Blob", "", 0}, BlobBytes().data(), kBlobBytes, true);
      db_.Exec("COMMIT");
      return Count("SELECT count(*) FROM t");
    });
    TimeLine(r, kBlobRead, [&] {
      const Statement select(db_, "SELECT notiz FROM t WHERE nr = 0");
      Check(sqlite3_step(select.Get()) == SQLITE_ROW, "blob row");
      const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(select.Get(), 0));
      const int size = sqlite3_column_bytes(select.Get(), 0);
      Check(size == kBlobBytes, "blob size");
      std::vector<uint8_t> read(bytes, bytes + size);
      return static_cast<double>(read[12345] + read[static_cast<size_t>(size) - 1] + size);
    });
    return r;
  }

private:
  void Insert(const Statement& S, const Row& R, const void* Memo, int Bytes, bool AsBlob) {
    sqlite3_bind_int(S.Get(), 1, R.Nr);
    sqlite3_bind_text(S.Get(), 2, R.Name.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(S.Get(), 3, R.Ort.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_double(S.Get(), 4, R.Betrag);
    if (AsBlob) sqlite3_bind_blob(S.Get(), 5, Memo, Bytes, SQLITE_STATIC);
    else sqlite3_bind_text(S.Get(), 5, static_cast<const char*>(Memo), Bytes, SQLITE_STATIC);
    Check(sqlite3_step(S.Get()) == SQLITE_DONE, "sqlite insert");
    sqlite3_reset(S.Get());
  }
  double Count(const char* Sql) {
    const Statement count(db_, Sql);
    Check(sqlite3_step(count.Get()) == SQLITE_ROW, "count");
    return sqlite3_column_double(count.Get(), 0);
  }
  double CountAndSum(const char* Sql) {
    const Statement query(db_, Sql);
    Check(sqlite3_step(query.Get()) == SQLITE_ROW, "query");
    return sqlite3_column_double(query.Get(), 0) * 1e12 +
           static_cast<double>(std::llround(sqlite3_column_double(query.Get(), 1) * 100));
  }

  nvxbench::SqliteDatabase db_;
};

// ---- the comparison

std::vector<double> OursInChild(bool SingleFile, int32_t CacheMb) {
  return nvxbench::RunInChildProcess([=] {
    nvxbench::ScratchFolder folder;
    Ours ours(folder.Folder(), SingleFile, CacheMb);
    return ours.Run().Flat();
  });
}

std::vector<double> PeerInChild(int32_t CacheMb) {
  return nvxbench::RunInChildProcess([=] {
    nvxbench::ScratchFolder folder;
    Peer peer(folder.Folder(), CacheMb);
    return peer.Run().Flat();
  });
}

// A row's cost, in microseconds, of a transaction of 10,000 rows with its
// commit, each side on a new table in a child of its own: {ours, SQLite's}.
std::pair<double, double> ShortTransactionRowCosts(bool SingleFile, int32_t CacheMb) {
  const size_t rows = std::min<size_t>(10'000, Rows().size());
  const auto perRow = [&](const std::vector<double>& Seconds) {
    return Seconds.at(0) * 1e6 / static_cast<double>(rows);
  };
  const double ours = perRow(nvxbench::RunInChildProcess([=] {
    nvxbench::ScratchFolder folder;
    return std::vector<double>{Ours(folder.Folder(), SingleFile, CacheMb).InsertOnly(rows)};
  }));
  const double peer = perRow(nvxbench::RunInChildProcess([=] {
    nvxbench::ScratchFolder folder;
    return std::vector<double>{Peer(folder.Folder(), CacheMb).InsertOnly(rows)};
  }));
  return {ours, peer};
}

void BM_AppWorkload(benchmark::State& state) {
  (void)Rows();
  (void)BlobBytes();
  const bool singleFile = state.range(0) != 0;
  const auto cacheMb = static_cast<int32_t>(state.range(1));
  const char* alone = std::getenv("NVX_BENCH_APP_SIDE");
  static int64_t repetition = 0;
  for (auto _ : state) {
    Results ours, peer;
    std::pair<double, double> shortTransaction{0, 0};
    try {
      if (alone == nullptr && !InsertOnlyRun()) shortTransaction = ShortTransactionRowCosts(singleFile, cacheMb);
      if (alone != nullptr && std::string_view(alone) == "sqlite") {
        peer = Results::From(PeerInChild(cacheMb));
        ours = peer;
      } else if (alone != nullptr) {
        ours = Results::From(OursInChild(singleFile, cacheMb));
        peer = ours;
      } else if (repetition++ % 2 == 0) {
        ours = Results::From(OursInChild(singleFile, cacheMb));
        peer = Results::From(PeerInChild(cacheMb));
      } else {
        peer = Results::From(PeerInChild(cacheMb));
        ours = Results::From(OursInChild(singleFile, cacheMb));
      }
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
    for (size_t line = 0; line < kLines; ++line) {
      if (ours.Checks[line] != peer.Checks[line])
        return state.SkipWithError(("the sides disagree on " + std::string(kLineNames[line])).c_str());
      const double operations = line == kInsert ? static_cast<double>(Rows().size()) : 1.0;
      nvxbench::ReportComparison(state, "sqlite", ours.Seconds[line], peer.Seconds[line], operations, kLineNames[line]);
    }
    const double rowCount = static_cast<double>(Rows().size());
    state.counters["insert_10k_us"] = ours.FirstTenThousand * 1e6 / 10'000;
    state.counters["insert_last10k_us"] = ours.LastTenThousand * 1e6 / 10'000;
    state.counters["insert_100k_us"] = ours.Seconds[kInsert] * 1e6 / rowCount;
    state.counters["insert_commit_ms"] = ours.Commit * 1e3;
    state.counters["sqlite_insert_10k_us"] = peer.FirstTenThousand * 1e6 / 10'000;
    state.counters["sqlite_insert_last10k_us"] = peer.LastTenThousand * 1e6 / 10'000;
    state.counters["sqlite_insert_100k_us"] = peer.Seconds[kInsert] * 1e6 / rowCount;
    state.counters["sqlite_insert_commit_ms"] = peer.Commit * 1e3;
    state.counters["insert_tx10k_us"] = shortTransaction.first;
    state.counters["sqlite_insert_tx10k_us"] = shortTransaction.second;
  }
}
BENCHMARK(BM_AppWorkload)
    ->ArgsProduct({{0, 1}, {4, 64}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Apply(nvxbench::Comparison);

std::vector<nvxbench::SummaryLine> SummaryLines() {
  std::vector<nvxbench::SummaryLine> lines;
  for (const auto& [args, what] : std::vector<std::pair<std::string, std::string>>{
           {"0/4", "folder, 4 MB"}, {"0/64", "folder, 64 MB"}, {"1/4", "single file, 4 MB"}, {"1/64", "single file, 64 MB"}})
    for (const std::string_view line : kLineNames)
      lines.push_back({"BM_AppWorkload/" + args, nvxbench::RatioCounter("sqlite", line), "SQLite",
                       "application workload (" + what + "): " + std::string(line),
                       nvxbench::SummaryGroup::LikeForLike});
  return lines;
}
const bool summarised = nvxbench::AddToSummary(SummaryLines());

} // namespace app_bench
