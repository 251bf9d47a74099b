// The table component's searches, word filter and posting (api/dataset)
// beside SQLite's C API on the same work, three benchmarks:
//   BM_DataSetLocate1M: Locate over a million records (Nr a LongInt with a
//     unique index, Name a string of 20 without one, Betrag a Float), the
//     found record's fields read;
//       indexed: 1,000 random Nr      (Locate("Nr", nr))
//                vs SELECT nr, name, betrag FROM t WHERE nr = ? LIMIT 1
//       scan:    20 random Name       (Locate("Name", name))
//                vs SELECT nr, name, betrag FROM t WHERE name = ? LIMIT 1
//   BM_DataSetWordFilter: 100 word filters over 50,000 German fortune texts
//     (the corpus of the full-text benchmark), single words and pairs that
//     must both occur; each match walked and its memo read
//       (SetWordFilter on a Filtered table, First/Next until Eof, the memo's
//        AsString; FTS5: SELECT body FROM f WHERE f MATCH ? over an
//        external-content table, the body read). The two word splitters
//       differ in details (see NvxFulltextBench.cpp), so the hit counts are
//       reported, not compared.
//   BM_DataSetPost100k: 100,000 records (Nr, Name, a memo of 40 to 600
//     bytes) appended to an empty table in one transaction, committed
//       (Append, three fields set, Post, inside TransOn/TransOff of the
//        table's session; SQLite: BEGIN, INSERT INTO p VALUES (?, ?, ?), COMMIT)
// Alike on both engines: 8 KB pages (our page cache's tile; SQLite's
// page_size) and a cache budget of 40 MB (the database component's session;
// SQLite's cache_size). Durability: the post line makes its commit durable on
// both (our flush with fdatasync; SQLite synchronous=FULL in its rollback
// journal mode); the other lines read tables whose fill is not timed. Each
// side builds its tables in a child process of its own; the searches run
// once untimed (the scan line: its first two), then timed. Locate and posts
// must agree with SQLite on a checksum of what they read or wrote.
// NVX_BENCH_LOCATE_RECORDS sets another size of the Locate table.
//
// Counters: "<line>_vs_sqlite" / "<line>_vs_fts5": SQLite's time over ours
// (above 1: ours is faster).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "api/record/NvxEngRecord.h"
#include "api/session/NvxEngSession.h"
#include "api/statement/NvxEngStatement.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "bench/BenchChildProcess.h"
#include "bench/BenchCompare.h"
#include "bench/BenchFortunes.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSqlite.h"
#include "bench/BenchSummary.h"
#include "bench/BenchValueTable.h"
#include "foundation/NvxCodePage.h"
#include "platform/dataset/Field.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxRelationColumns.h"

namespace dataset_filter_bench {

using nvx::dataset::TNvxDatabase;
using nvx::dataset::TNvxTable;
using nvxbench::Check;
using nvxbench::Timed;
using nvxbench::ValueChecksum;
using nvxbench::ValueRow;
using platform::dataset::TField;

constexpr int32_t kCacheKb = 40960;
constexpr int32_t kIndexedLocates = 1'000;
constexpr int32_t kScanLocates = 20;
constexpr int32_t kScanWarmUp = 2;
constexpr size_t kTextRecords = 50'000;
constexpr size_t kWordFilters = 100;
constexpr int32_t kPosts = 100'000;

// ---- the engine side's frame

// The engine, started for one child process and stopped when it ends.
class EngineRunning {
public:
  EngineRunning() { Check(NvxEngStart() == 0, "start"); }
  ~EngineRunning() { NvxEngStop(); }
  EngineRunning(const EngineRunning&) = delete;
  EngineRunning& operator=(const EngineRunning&) = delete;
};

// Makes a directory database in Folder, lets Build make its tables through a
// session of the interface, and ends that session: the database component
// then has the folder to itself, as an application has.
template <class Build>
void BuildDatabase(const std::string& Folder, Build&& B) {
  const int16_t session = NvxCreateSession("");
  Check(session > 0, "session");
  Check(NvxCreateDatabase(session, kNvxDirectoryDatabase, Folder.c_str(), 0, 1, u"") == 0, "database");
  Check(NvxOpenDatabase(session, Folder.c_str(), u"", u"", kCacheKb, 0) == 0, "open database");
  B(session);
  Check(NvxDeleteSession(session) == 0, "end session");
}

TNvxColumnInfoRec Column(const char* Name, int16_t Type, int32_t Size = 0) {
  TNvxColumnInfoRec column;
  column.Name = Name;
  column.Type = Type;
  column.Size = Size;
  return column;
}

// Creates the table Name with Columns in the session's database: its handle.
int16_t CreateTable(int16_t Session, const char* Name, const std::vector<TNvxColumnInfoRec>& Columns) {
  TNvxTableSpec spec;
  spec.Name = Name;
  std::array<uint8_t, TNvxTableSpec::kSize> specBlock{};
  spec.WriteTo(specBlock);
  const std::vector<uint8_t> columnBlocks = NvxRecordBlocks(Columns);
  Check(NvxCreateTable(Session, specBlock.data(), u"", static_cast<int16_t>(Columns.size()), columnBlocks.data(), 0,
                       nullptr, 0, nullptr, 0, nullptr) == 0,
        std::string("create ") + Name);
  const std::u16string table = NvxAnsiToWide(Name);
  const int16_t handle = NvxOpenTable(Session, table.c_str(), u"", 0x0F, 0, 0);
  Check(handle > 0, std::string("open ") + Name);
  return handle;
}

// The database component "Bench" on a folder and components on its tables;
// the engine runs as long as they live.
class DataSetSide {
protected:
  void OpenDatabase(const std::string& Folder) {
    database_.SetDatabaseName("Bench");
    database_.SetLocation(Folder);
    database_.SetPrivateDir(Folder + "-private");
  }
  static void Prepare(TNvxTable& Table, const char* Name) {
    Table.SetDatabaseName("Bench");
    Table.SetTableName(Name);
  }
  // Runs statements of the language on the table's session with its cursor.
  void RunStatements(const TNvxTable& Table, const std::u16string& Statements) {
    const int16_t cursor = Table.CursorHandle();
    std::array<uint8_t, 4096> code{};
    Check(NvxExecuteStatements(database_.SessionHandle(), 0, &cursor, 1, code.data(), Statements.c_str(),
                               static_cast<int32_t>(code.size())) == 0,
          "statements");
  }
  // The table's slot in its session, as TransOn and TransOff name it.
  static std::u16string Slot(const TNvxTable& Table) {
    const std::string slot = std::to_string(Table.TableHandle() % 256);
    return std::u16string(slot.begin(), slot.end());
  }
  void CloseAll() noexcept {
    try {
      database_.Close();
    } catch (...) {
    }
  }

  EngineRunning engine_; // first: it outlives the components
  TNvxDatabase database_;
};

// ---- Locate over a million records

int32_t LocateRecordCount() { return nvxbench::RecordCountFrom("NVX_BENCH_LOCATE_RECORDS"); }

struct LocateWork {
  std::vector<ValueRow> Rows; // in insertion order (shuffled numbers)
  std::vector<int32_t> Numbers;
  std::vector<std::string> Names;
};

const LocateWork& TheLocateWork() {
  static const LocateWork work = [] {
    LocateWork w;
    std::mt19937 random(20261214);
    w.Rows = nvxbench::ShuffledValueRows(LocateRecordCount(), random);
    for (int32_t i = 0; i < kIndexedLocates; ++i) w.Numbers.push_back(w.Rows[random() % w.Rows.size()].Nr);
    for (int32_t i = 0; i < kScanLocates; ++i) w.Names.push_back(w.Rows[random() % w.Rows.size()].Name);
    return w;
  }();
  return work;
}

class LocateThroughDataSet : DataSetSide {
public:
  explicit LocateThroughDataSet(const std::string& Folder) {
    BuildDatabase(Folder, [](int16_t Session) {
      const int16_t table = nvxbench::CreateValueTable(Session, LocateRecordCount());
      const int16_t cursor = NvxCursorOpen(table, "Fill");
      std::vector<uint8_t> record(static_cast<size_t>(NvxCursorGetRecordSize(cursor)));
      const nvxbench::ValuePlaces places = nvxbench::ValuePlacesOf(cursor);
      for (const ValueRow& row : TheLocateWork().Rows) {
        Check(NvxCursorInsert(cursor) == 0, "insert");
        Check(NvxCursorReadRecord(cursor, record.data(), static_cast<int32_t>(record.size())) == 0, "buffer");
        nvxbench::WriteValueRow(record.data(), places, row);
        Check(NvxCursorSetRecord(cursor, record.data(), static_cast<int32_t>(record.size())) == 0, "set");
        Check(NvxCursorPostInsert(cursor) == 0, "post");
      }
      Check(NvxTableCreateIndex(table, "NachNr", "Nr", 1, 0, nullptr) == 0, "index");
      Check(NvxCursorClose(cursor) == 0, "close");
    });
    OpenDatabase(Folder);
    Prepare(table_, "Werte");
    table_.Open();
    nr_ = &table_.FieldByName("Nr");
    name_ = &table_.FieldByName("Name");
    betrag_ = &table_.FieldByName("Betrag");
  }
  ~LocateThroughDataSet() {
    table_.Close();
    CloseAll();
  }

  double ByIndex(size_t Count) {
    ValueChecksum sum;
    TNvxVariant key;
    for (size_t i = 0; i < Count; ++i) {
      key.SetInteger(TheLocateWork().Numbers[i]);
      Check(table_.Locate("Nr", key, {}), "locate by number");
      Add(sum);
    }
    return sum.Sum;
  }
  double ByScan(size_t Count) {
    ValueChecksum sum;
    TNvxVariant key;
    for (size_t i = 0; i < Count; ++i) {
      key.SetString(NvxAnsiToWide(TheLocateWork().Names[i]));
      Check(table_.Locate("Name", key, {}), "locate by name");
      Add(sum);
    }
    return sum.Sum;
  }

private:
  void Add(ValueChecksum& Sum) const { Sum.Add(nr_->AsInteger(), name_->AsString(), betrag_->AsFloat()); }

  TNvxTable table_;
  const TField* nr_ = nullptr;
  const TField* name_ = nullptr;
  const TField* betrag_ = nullptr;
};

// SQLite opened alike: 8 KB pages, a 40 MB cache, and the sync asked for.
void ConfigureSqlite(nvxbench::SqliteDatabase& Database, const char* Synchronous) {
  Database.Exec("PRAGMA page_size=8192");
  Database.Exec(std::string("PRAGMA synchronous=") + Synchronous);
  Database.Exec("PRAGMA cache_size=-" + std::to_string(kCacheKb));
}

class LocateThroughSqlite {
public:
  explicit LocateThroughSqlite(const std::string& Folder) : db_(Folder + ".sqlite") {
    ConfigureSqlite(db_, "OFF");
    nvxbench::CreateSqliteValueTable(db_);
    db_.Exec("BEGIN");
    nvxbench::InsertSqliteValueRows(db_, TheLocateWork().Rows);
    db_.Exec("COMMIT");
    db_.Exec("CREATE UNIQUE INDEX t_nr ON t(nr)");
  }

  double ByIndex(size_t Count) {
    const nvxbench::SqliteDatabase::Statement find(db_, "SELECT nr, name, betrag FROM t WHERE nr = ? LIMIT 1");
    ValueChecksum sum;
    for (size_t i = 0; i < Count; ++i) {
      sqlite3_bind_int(find.Get(), 1, TheLocateWork().Numbers[i]);
      Read(find.Get(), sum);
    }
    return sum.Sum;
  }
  double ByScan(size_t Count) {
    const nvxbench::SqliteDatabase::Statement find(db_, "SELECT nr, name, betrag FROM t WHERE name = ? LIMIT 1");
    ValueChecksum sum;
    for (size_t i = 0; i < Count; ++i) {
      const std::string& name = TheLocateWork().Names[i];
      sqlite3_bind_text(find.Get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
      Read(find.Get(), sum);
    }
    return sum.Sum;
  }

private:
  static void Read(sqlite3_stmt* Find, ValueChecksum& Sum) {
    Check(sqlite3_step(Find) == SQLITE_ROW, "locate");
    nvxbench::AddSqliteValueRow(Find, Sum);
    sqlite3_reset(Find);
  }

  nvxbench::SqliteDatabase db_;
};

// Builds a side in a child process, warms it, then times both searches:
// {indexed seconds, indexed checksum, scan seconds, scan checksum}.
template <class Side>
std::vector<double> MeasureLocate() {
  return nvxbench::RunInChildProcess([] {
    nvxbench::ScratchFolder folder;
    Side side(folder.Folder() + "/side");
    (void)side.ByIndex(kIndexedLocates);
    (void)side.ByScan(kScanWarmUp);
    double indexed = 0, scanned = 0;
    const double indexSeconds = Timed([&] { indexed = side.ByIndex(kIndexedLocates); });
    const double scanSeconds = Timed([&] { scanned = side.ByScan(kScanLocates); });
    return std::vector<double>{indexSeconds, indexed, scanSeconds, scanned};
  });
}

void BM_DataSetLocate1M(benchmark::State& state) {
  (void)TheLocateWork();
  static int round = 0; // which side goes first in this repetition
  const bool oursFirst = round++ % 2 == 0;
  for (auto _ : state) {
    std::vector<double> ours, sqlite;
    try {
      if (oursFirst) ours = MeasureLocate<LocateThroughDataSet>();
      sqlite = MeasureLocate<LocateThroughSqlite>();
      if (!oursFirst) ours = MeasureLocate<LocateThroughDataSet>();
    } catch (const std::exception& error) {
      return state.SkipWithError(error.what());
    }
    if (ours.at(1) != sqlite.at(1) || ours.at(3) != sqlite.at(3))
      return state.SkipWithError("the sides found different records");
    nvxbench::ReportComparison(state, "sqlite", ours.at(0), sqlite.at(0), kIndexedLocates, "indexed");
    nvxbench::ReportComparison(state, "sqlite", ours.at(2), sqlite.at(2), kScanLocates, "scan");
  }
}
BENCHMARK(BM_DataSetLocate1M)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

// ---- the word filter over the fortunes

struct WordFilterWork {
  std::vector<std::string> Records; // UTF-8
  std::vector<std::string> Ours;    // word filters, UTF-8
  std::vector<std::string> Fts5;    // the same as FTS5 queries
};

const WordFilterWork& TheWordFilterWork() {
  static const WordFilterWork work = [] {
    WordFilterWork w;
    const std::vector<std::string> fortunes = nvxbench::ReadFortunes(nvxbench::FortunesFolder());
    if (fortunes.empty()) return w;
    while (w.Records.size() < kTextRecords) w.Records.push_back(fortunes[w.Records.size() % fortunes.size()]);
    // Words of four letters and more; single words below the most common
    // ones (whose matches would be most of the table), pairs of common words.
    const std::vector<std::string> words = nvxbench::FortuneVocabulary(fortunes, 4, 40);
    std::mt19937 random(20261214);
    const auto pick = [&](size_t From, size_t Below) {
      Below = std::min(Below, words.size());
      From = std::min(From, Below - 1);
      return words[From + random() % (Below - From)];
    };
    const auto quoted = [](const std::string& Word) { return '"' + Word + '"'; };
    for (size_t i = 0; i < kWordFilters; ++i) {
      if (i % 2 == 0) {
        const std::string word = pick(20, 3000);
        w.Ours.push_back(word);
        w.Fts5.push_back(quoted(word));
      } else {
        const std::string a = pick(0, 400), b = pick(0, 400);
        w.Ours.push_back(a + " " + b);
        w.Fts5.push_back(quoted(a) + " AND " + quoted(b));
      }
    }
    return w;
  }();
  return work;
}

class WordFilterThroughDataSet : DataSetSide {
public:
  explicit WordFilterThroughDataSet(const std::string& Folder) {
    BuildDatabase(Folder, [](int16_t Session) {
      const int16_t dictionary = CreateTable(Session, "Woerter", {Column("Wort", ctString, 40), Column("Id", ctRecordId, 1)});
      Check(NvxTableCreateIndex(dictionary, "NachWort", "Wort", 0, 0, nullptr) == 0, "dictionary index");
      (void)CreateTable(Session, "Texte", {Column("Id", ctRecordId, 1), Column("Text", ctMemo)});
    });
    OpenDatabase(Folder);
    Prepare(dictionary_, "Woerter");
    dictionary_.Open(); // the index's dictionary stays open in the session
    Prepare(texts_, "Texte");
    texts_.Open();
    TField& text = texts_.FieldByName("Text");
    RunStatements(texts_, u"TransOn(" + Slot(texts_) + u")");
    for (const std::string& record : TheWordFilterWork().Records) {
      texts_.Append();
      text.SetAsString(NvxUtf8ToAnsi(record));
      texts_.Post();
    }
    RunStatements(texts_, u"TransOff(" + Slot(texts_) + u")");
    Check(NvxTableCreateFulltextIndex(texts_.TableHandle(), "Volltext", "Text", "Woerter", nullptr) == 0,
          "full-text index");
    texts_.Close();
    texts_.SetFulltextIndexName("Volltext");
    texts_.Open();
    texts_.SetFiltered(true);
  }
  ~WordFilterThroughDataSet() {
    texts_.Close();
    dictionary_.Close();
    CloseAll();
  }

  // {hits, bytes read}
  std::array<double, 2> Search() {
    const TField& text = texts_.FieldByName("Text");
    std::array<double, 2> read{};
    for (const std::string& filter : TheWordFilterWork().Ours) {
      texts_.SetWordFilter(NvxUtf8ToUtf16(filter));
      for (texts_.First(); !texts_.Eof(); texts_.Next()) {
        read[0] += 1;
        read[1] += static_cast<double>(text.AsString().size());
      }
    }
    return read;
  }

private:
  TNvxTable dictionary_;
  TNvxTable texts_;
};

class WordFilterThroughFts5 {
public:
  explicit WordFilterThroughFts5(const std::string& Folder) : db_(Folder + ".sqlite") {
    ConfigureSqlite(db_, "OFF");
    db_.Exec("CREATE TABLE t(body TEXT NOT NULL)");
    db_.Exec("CREATE VIRTUAL TABLE f USING fts5(body, content='t', content_rowid='rowid', "
             "tokenize='unicode61 remove_diacritics 0')");
    db_.Exec("BEGIN");
    {
      const nvxbench::SqliteDatabase::Statement insert(db_, "INSERT INTO t(body) VALUES(?)");
      for (const std::string& text : TheWordFilterWork().Records) {
        sqlite3_bind_text(insert.Get(), 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        Check(sqlite3_step(insert.Get()) == SQLITE_DONE, sqlite3_errmsg(db_.Get()));
        sqlite3_reset(insert.Get());
      }
    }
    db_.Exec("COMMIT");
    db_.Exec("INSERT INTO f(f) VALUES('rebuild')");
  }

  std::array<double, 2> Search() {
    const nvxbench::SqliteDatabase::Statement search(db_, "SELECT body FROM f WHERE f MATCH ?");
    std::array<double, 2> read{};
    for (const std::string& query : TheWordFilterWork().Fts5) {
      sqlite3_bind_text(search.Get(), 1, query.data(), static_cast<int>(query.size()), SQLITE_STATIC);
      while (sqlite3_step(search.Get()) == SQLITE_ROW) {
        read[0] += 1;
        read[1] += sqlite3_column_bytes(search.Get(), 0);
      }
      sqlite3_reset(search.Get());
    }
    return read;
  }

private:
  nvxbench::SqliteDatabase db_;
};

// {seconds, hits, bytes read}, after one untimed round.
template <class Side>
std::vector<double> MeasureWordFilter() {
  return nvxbench::RunInChildProcess([] {
    nvxbench::ScratchFolder folder;
    Side side(folder.Folder() + "/side");
    (void)side.Search();
    std::array<double, 2> read{};
    const double seconds = Timed([&] { read = side.Search(); });
    return std::vector<double>{seconds, read[0], read[1]};
  });
}

void BM_DataSetWordFilter(benchmark::State& state) {
  if (TheWordFilterWork().Records.empty()) return state.SkipWithError("the fortunes-de texts are not installed");
  static int round = 0;
  const bool oursFirst = round++ % 2 == 0;
  for (auto _ : state) {
    std::vector<double> ours, fts5;
    try {
      if (oursFirst) ours = MeasureWordFilter<WordFilterThroughDataSet>();
      fts5 = MeasureWordFilter<WordFilterThroughFts5>();
      if (!oursFirst) ours = MeasureWordFilter<WordFilterThroughDataSet>();
    } catch (const std::exception& error) {
      return state.SkipWithError(error.what());
    }
    nvxbench::ReportComparison(state, "fts5", ours.at(0), fts5.at(0), kWordFilters, "word_filter");
    state.counters["ours_hits"] = ours.at(1);
    state.counters["fts5_hits"] = fts5.at(1);
  }
}
BENCHMARK(BM_DataSetWordFilter)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

// ---- posting 100,000 records with a memo

struct PostRow {
  int32_t Nr;
  std::string Name;
  std::string Memo; // ASCII, the same bytes in code page 1252 and UTF-8
};

const std::vector<PostRow>& ThePostRows() {
  static const std::vector<PostRow> rows = [] {
    static const char* const kWords[] = {"Rechnung", "Lieferung", "Kunde", "offen", "bezahlt", "Mahnung",
                                         "Auftrag",  "Termin",    "Lager", "Preis", "Rabatt",  "Versand"};
    std::mt19937 random(20261214);
    std::vector<PostRow> made;
    made.reserve(kPosts);
    for (int32_t nr = 1; nr <= kPosts; ++nr) {
      PostRow row{nr, "Posten " + std::to_string(nr), {}};
      const size_t length = 40 + random() % 561;
      while (row.Memo.size() < length) row.Memo += std::string(kWords[random() % std::size(kWords)]) + ' ';
      made.push_back(std::move(row));
    }
    return made;
  }();
  return rows;
}

double PostChecksum(double Count, double MemoBytes) { return Count * 1e9 + MemoBytes; }

class PostThroughDataSet : DataSetSide {
public:
  explicit PostThroughDataSet(const std::string& Folder) {
    BuildDatabase(Folder, [](int16_t Session) {
      (void)CreateTable(Session, "Posten", {Column("Nr", ctLongInt), Column("Name", ctString, 20), Column("Text", ctMemo)});
    });
    OpenDatabase(Folder);
    Prepare(table_, "Posten");
    table_.Open();
  }
  ~PostThroughDataSet() {
    table_.Close();
    CloseAll();
  }

  void Post() {
    TField& nr = table_.FieldByName("Nr");
    TField& name = table_.FieldByName("Name");
    TField& text = table_.FieldByName("Text");
    RunStatements(table_, u"TransOn(" + Slot(table_) + u")");
    for (const PostRow& row : ThePostRows()) {
      table_.Append();
      nr.SetAsInteger(row.Nr);
      name.SetAsString(row.Name);
      text.SetAsString(row.Memo);
      table_.Post();
    }
    RunStatements(table_, u"TransOff(" + Slot(table_) + u")");
  }
  // What the table holds: its record count and memo bytes, read back.
  double Checksum() {
    const TField& text = table_.FieldByName("Text");
    double bytes = 0;
    for (table_.First(); !table_.Eof(); table_.Next()) bytes += static_cast<double>(text.AsString().size());
    return PostChecksum(table_.RecordCount(), bytes);
  }

private:
  TNvxTable table_;
};

class PostThroughSqlite {
public:
  explicit PostThroughSqlite(const std::string& Folder) : db_(Folder + ".sqlite") {
    ConfigureSqlite(db_, "FULL");
    db_.Exec("CREATE TABLE p(nr INTEGER, name TEXT, text TEXT)");
  }

  void Post() {
    db_.Exec("BEGIN");
    {
      const nvxbench::SqliteDatabase::Statement insert(db_, "INSERT INTO p VALUES (?, ?, ?)");
      for (const PostRow& row : ThePostRows()) {
        sqlite3_bind_int(insert.Get(), 1, row.Nr);
        sqlite3_bind_text(insert.Get(), 2, row.Name.data(), static_cast<int>(row.Name.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert.Get(), 3, row.Memo.data(), static_cast<int>(row.Memo.size()), SQLITE_STATIC);
        Check(sqlite3_step(insert.Get()) == SQLITE_DONE, sqlite3_errmsg(db_.Get()));
        sqlite3_reset(insert.Get());
      }
    }
    db_.Exec("COMMIT");
  }
  double Checksum() {
    const nvxbench::SqliteDatabase::Statement count(db_, "SELECT count(*), total(length(text)) FROM p");
    Check(sqlite3_step(count.Get()) == SQLITE_ROW, "count");
    return PostChecksum(sqlite3_column_double(count.Get(), 0), sqlite3_column_double(count.Get(), 1));
  }

private:
  nvxbench::SqliteDatabase db_;
};

// {seconds, checksum}: the posts run once.
template <class Side>
std::vector<double> MeasurePost() {
  return nvxbench::RunInChildProcess([] {
    nvxbench::ScratchFolder folder;
    Side side(folder.Folder() + "/side");
    const double seconds = Timed([&] { side.Post(); });
    return std::vector<double>{seconds, side.Checksum()};
  });
}

void BM_DataSetPost100k(benchmark::State& state) {
  (void)ThePostRows();
  static int round = 0;
  const bool oursFirst = round++ % 2 == 0;
  for (auto _ : state) {
    std::vector<double> ours, sqlite;
    try {
      if (oursFirst) ours = MeasurePost<PostThroughDataSet>();
      sqlite = MeasurePost<PostThroughSqlite>();
      if (!oursFirst) ours = MeasurePost<PostThroughDataSet>();
    } catch (const std::exception& error) {
      return state.SkipWithError(error.what());
    }
    if (ours.at(1) != sqlite.at(1)) return state.SkipWithError("the sides stored different records");
    nvxbench::ReportComparison(state, "sqlite", ours.at(0), sqlite.at(0), kPosts, "post");
  }
}
BENCHMARK(BM_DataSetPost100k)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool summarised = nvxbench::AddToSummary({
    {"BM_DataSetLocate1M", nvxbench::RatioCounter("sqlite", "indexed"), "SQLite",
     "data set: 1,000 Locate by an indexed key in 1M records", nvxbench::SummaryGroup::LikeForLike},
    {"BM_DataSetLocate1M", nvxbench::RatioCounter("sqlite", "scan"), "SQLite",
     "data set: 20 Locate by a key without index in 1M records", nvxbench::SummaryGroup::LikeForLike},
    {"BM_DataSetWordFilter", nvxbench::RatioCounter("fts5", "word_filter"), "SQLite FTS5",
     "data set: 100 word filters over 50k fortunes, matches read", nvxbench::SummaryGroup::LikeForLike},
    {"BM_DataSetPost100k", nvxbench::RatioCounter("sqlite", "post"), "SQLite",
     "data set: 100k posts with a memo in one transaction", nvxbench::SummaryGroup::LikeForLike},
});

} // namespace dataset_filter_bench
