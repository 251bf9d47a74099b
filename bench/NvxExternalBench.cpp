// Import and export beside their peers, on the same files in the same run:
// - 1M rows of separated text out of and into an engine table through the
//   engine interface, beside the sqlite3 shell's .output and .import of the
//   same rows (a child process per run, its start included: a few ms). Both
//   sides run alike: a 40 MB cache budget (ours through NvxOpenDatabase,
//   SQLite's cache_size), 8 KB pages (our cache's tile, SQLite's page_size)
//   and the data made durable at commit (our page cache's sync on flush,
//   on by default; SQLite's synchronous=FULL with its rollback journal). An
//   import is one transaction on both sides.
// - reading every value of a 1M-row .dbf, beside python3-dbfread.
// Rows: a name (text of 30), an amount (integer), a city (text of 20).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/external/NvxDBaseTable.h"
#include "api/external/NvxEngImpExp.h"
#include "api/frame/NvxEng.h"
#include "api/record/NvxEngRecord.h"
#include "api/session/NvxEngSession.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "bench/BenchCompare.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSummary.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxRelationColumns.h"

namespace external_bench {

constexpr int32_t kRows = 1000000;
constexpr int32_t kCacheKB = 40 * 1024;
constexpr int32_t kPageSize = 8192;

bool Run(const std::string& Command) { return std::system(Command.c_str()) == 0; }

TNvxColumnInfoRec Column(const char* Name, int16_t Type, int32_t Size) {
  TNvxColumnInfoRec column;
  column.Name = Name;
  column.Type = Type;
  column.Size = Size;
  return column;
}

// The engine interface started on a directory database in a scratch folder.
class EngineDatabase {
public:
  EngineDatabase() {
    if (NvxEngStart() != 0) throw std::runtime_error("engine start");
    session_ = NvxCreateSession("");
    const std::string location = folder_.Folder() + "/db";
    if (session_ <= 0 || NvxCreateDatabase(session_, kNvxDirectoryDatabase, location.c_str(), 1, 1, u"") != 0 ||
        NvxOpenDatabase(session_, location.c_str(), u"", u"", kCacheKB, 0) != 0)
      throw std::runtime_error("database");
  }
  ~EngineDatabase() { NvxEngStop(); }
  // A new empty table of the benchmark's columns; its cursor.
  int16_t NewTable(const std::string& Name) {
    TNvxTableSpec spec;
    spec.Name = Name;
    const auto specBytes = NvxRecordBlocks(std::vector{spec});
    const auto columns = NvxRecordBlocks(std::vector{Column("Name", ctString, 30), Column("Menge", ctLongInt, 0),
                                            Column("Ort", ctString, 20)});
    if (NvxCreateTable(session_, specBytes.data(), u"", 3, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr) != 0)
      throw std::runtime_error("create table");
    const std::u16string name(Name.begin(), Name.end());
    const int16_t table = NvxOpenTable(session_, name.c_str(), u"", 0x0F, 0, 0);
    return NvxCursorOpen(table, "bench");
  }
  void DropTable(int16_t Cursor, const std::string& Name) {
    const int16_t table = NvxCursorGetTable(Cursor);
    NvxCursorClose(Cursor);
    NvxCloseTable(table);
    const std::u16string name(Name.begin(), Name.end());
    NvxDeleteTable(session_, name.c_str(), u"");
  }
  const std::string& Folder() const { return folder_.Folder(); }

private:
  nvxbench::ScratchFolder folder_;
  int16_t session_ = 0;
};

// The rows as separated text, as both sides read it.
void WriteRows(const std::string& Path) {
  FILE* file = std::fopen(Path.c_str(), "wb");
  for (int32_t i = 0; i < kRows; ++i)
    std::fprintf(file, "\"Kunde %d\";\"%d\";\"Stadt %d\"\r\n", i, i % 9973, i % 500);
  std::fclose(file);
}

// The sqlite3 shell on Database with the bench's settings, then Commands
// (each a shell argument).
std::string SqliteShell(const std::string& Database, const std::string& Commands) {
  return "sqlite3 " + Database + " 'PRAGMA page_size=" + std::to_string(kPageSize) + "' 'PRAGMA cache_size=-" +
         std::to_string(kCacheKB) + "' 'PRAGMA synchronous=FULL' " + Commands + " >/dev/null";
}

std::string SqliteImport(const std::string& Database, const std::string& Csv) {
  return SqliteShell(Database, "'create table t(Name text, Menge integer, Ort text);' '.mode csv' '.separator ;' "
                               "'.import " + Csv + " t'");
}

void BM_ExternalCsvImport(benchmark::State& state) {
  EngineDatabase engine;
  const std::string csv = engine.Folder() + "/rows.csv";
  const std::string sqliteDb = engine.Folder() + "/peer.db";
  WriteRows(csv);
  int16_t cursor = 0;
  int32_t imported = 0;
  nvxbench::RunRotating(
      state, kRows,
      {"",
       [&](int64_t) {
         const int16_t map[] = {1, 2, 3};
         imported = NvxImportText(cursor, csv.c_str(), 0, '"', ';', 0, 0, map, 3, "", 0, nullptr, nullptr);
       },
       [&](int64_t) {
         if (cursor > 0) engine.DropTable(cursor, "Ziel");
         cursor = engine.NewTable("Ziel");
       }},
      {{"sqlite3_import",
        [&](int64_t) {
          Run(SqliteImport(sqliteDb, csv));
        },
        [&](int64_t) { std::remove(sqliteDb.c_str()); }}});
  if (imported != kRows) state.SkipWithError("the import did not store every row");
}
BENCHMARK(BM_ExternalCsvImport)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

void BM_ExternalCsvExport(benchmark::State& state) {
  EngineDatabase engine;
  const std::string csv = engine.Folder() + "/rows.csv";
  const std::string sqliteDb = engine.Folder() + "/peer.db";
  WriteRows(csv);
  const int16_t cursor = engine.NewTable("Quelle");
  const int16_t map[] = {1, 2, 3};
  if (NvxImportText(cursor, csv.c_str(), 0, '"', ';', 0, 0, map, 3, "", 0, nullptr, nullptr) != kRows ||
      !Run(SqliteImport(sqliteDb, csv)))
    state.SkipWithError("the rows could not be loaded");
  const std::string ours = engine.Folder() + "/ours.csv";
  const std::string peers = engine.Folder() + "/peers.csv";
  int32_t exported = 0;
  nvxbench::RunRotating(
      state, kRows,
      {"", [&](int64_t) { exported = NvxExportText(cursor, ours.c_str(), '"', ';', 0, 0, nullptr, 0, "", nullptr); }},
      {{"sqlite3_output", [&](int64_t) {
          Run(SqliteShell(sqliteDb, "'.mode csv' '.separator ;' '.output " + peers + "' 'select * from t'"));
        }}});
  if (exported != kRows) state.SkipWithError("the export did not write every row");
}
BENCHMARK(BM_ExternalCsvExport)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

void BM_ExternalDBaseRead(benchmark::State& state) {
  nvxbench::ScratchFolder folder;
  const std::string dbf = folder.Folder() + "/rows.dbf";
  {
    nvx::external::TDBaseTable table;
    table.SetFileName(dbf);
    table.SetWriteMode(true);
    table.AddColumn("Name", ctString, 30);
    table.AddColumn("Menge", ctLongInt, 0);
    table.AddColumn("Ort", ctString, 20);
    table.Open();
    for (int32_t i = 0; i < kRows; ++i) {
      table.Append();
      const std::string name = "Kunde " + std::to_string(i);
      table.SetField(0, std::u16string(name.begin(), name.end()));
      const std::string amount = std::to_string(i % 9973);
      table.SetField(1, std::u16string(amount.begin(), amount.end()));
      table.SetField(2, u"Stadt");
      table.Post();
    }
    table.Close();
  }
  size_t characters = 0;
  nvxbench::RunRotating(state, kRows,
                        {"",
                         [&](int64_t) {
                           nvx::external::TDBaseTable table;
                           table.SetFileName(dbf);
                           table.Open();
                           for (table.First(); !table.IsEof(); table.Next())
                             for (int32_t i = 0; i < 3; ++i) characters += table.GetField(i).size();
                           table.Close();
                         }},
                        {{"dbfread", [&](int64_t) {
                            Run("/usr/bin/python3 -c 'import dbfread, sys\nfor r in dbfread.DBF(sys.argv[1], "
                                "encoding=\"cp1252\"): pass' " + dbf);
                          }}});
  benchmark::DoNotOptimize(characters);
}
BENCHMARK(BM_ExternalDBaseRead)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool kSummary = nvxbench::AddToSummary({
    {"BM_ExternalCsvImport", nvxbench::RatioCounter("sqlite3_import"), "sqlite3 .import", "1M rows of CSV in",
     nvxbench::SummaryGroup::Other},
    {"BM_ExternalCsvExport", nvxbench::RatioCounter("sqlite3_output"), "sqlite3 .output", "1M rows of CSV out",
     nvxbench::SummaryGroup::Other},
    {"BM_ExternalDBaseRead", nvxbench::RatioCounter("dbfread"), "python3-dbfread", "1M-row .dbf read",
     nvxbench::SummaryGroup::Other},
});

} // namespace external_bench
