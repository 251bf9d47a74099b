// The import and export wizard beside what it drives, on the same files in
// the same run: 1M rows of separated text out of and into a table, once
// through the wizard's pages (preview included) and once through the batch
// move called directly with the same settings, and beside the sqlite3 shell's
// .output and .import of the same rows. The wizard's own work (pages,
// previews, column lists) should cost at most a few percent over the move.
// Timed on each side, from nothing to the rows moved: the wizard built on the
// open table, its pages driven to the end (the export's preview of the first
// records made in memory, as the window shows it); the batch move made, set
// and run; the sqlite3 shell started and run. Untimed: the file removed or
// the table emptied before each run.
// Rows: a name (text of 30), an amount (integer), a city (text of 20).

#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/external/NvxBatchMove.h"
#include "api/frame/NvxEng.h"
#include "api/record/NvxEngRecord.h"
#include "api/session/NvxEngSession.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "bench/BenchCompare.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWindows.h"
#include "designers/batchmove/NvxBatchMoveWizardFrm.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxRelationColumns.h"

namespace batchmove_bench {

using designers::batchmove::TNvxBatchMoveWizardForm;
using nvx::external::TNvxBatchMove;

constexpr int32_t kRows = 1000000;

bool Run(const std::string& Command) { return std::system(Command.c_str()) == 0; }

TNvxColumnInfoRec Column(const char* Name, int16_t Type, int32_t Size) {
  TNvxColumnInfoRec column;
  column.Name = Name;
  column.Type = Type;
  column.Size = Size;
  return column;
}

// The engine started on a directory database in a scratch folder, with the
// table "Kunden" open through a table component.
class BenchTable {
public:
  BenchTable() {
    if (NvxEngStart() != 0) throw std::runtime_error("engine start");
    const int16_t session = NvxCreateSession("");
    const std::string location = folder_.Folder() + "/db";
    if (session <= 0 || NvxCreateDatabase(session, kNvxDirectoryDatabase, location.c_str(), 1, 1, u"") != 0 ||
        NvxOpenDatabase(session, location.c_str(), u"", u"", 4096, 0) != 0)
      throw std::runtime_error("database");
    TNvxTableSpec spec;
    spec.Name = "Kunden";
    const auto specBytes = NvxRecordBlocks(std::vector{spec});
    const auto columns = NvxRecordBlocks(std::vector{Column("Name", ctString, 30), Column("Menge", ctLongInt, 0),
                                                     Column("Ort", ctString, 20)});
    if (NvxCreateTable(session, specBytes.data(), u"", 3, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr) != 0)
      throw std::runtime_error("create table");
    NvxDeleteSession(session);
    database_ = std::make_unique<nvx::dataset::TNvxDatabase>();
    database_->SetDatabaseName("Bench");
    database_->SetLocation(location);
    database_->SetPrivateDir(folder_.Folder());
    table_ = std::make_unique<nvx::dataset::TNvxTable>();
    table_->SetDatabaseName("Bench");
    table_->SetTableName("Kunden");
    table_->Open();
  }
  ~BenchTable() {
    table_.reset();
    database_.reset();
    NvxEngStop();
  }
  nvx::dataset::TNvxTable& Table() const { return *table_; }
  const std::string& Folder() const { return folder_.Folder(); }

private:
  nvxbench::ScratchFolder folder_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;
  std::unique_ptr<nvx::dataset::TNvxTable> table_;
};

// The rows as separated text with a names line, as every side reads it.
void WriteRows(const std::string& Path) {
  FILE* file = std::fopen(Path.c_str(), "wb");
  std::fprintf(file, "\"Name\";\"Menge\";\"Ort\"\r\n");
  for (int32_t i = 0; i < kRows; ++i)
    std::fprintf(file, "\"Kunde %d\";\"%d\";\"Stadt %d\"\r\n", i, i % 9973, i % 500);
  std::fclose(file);
}

// The batch move as the wizard configures it for a text file.
void TextSettings(TNvxBatchMove& Move, nvx::dataset::TNvxTable& Table, const std::string& File) {
  Move.SetNvxDataSet(&Table);
  Move.FileName = File;
  Move.FileType = nvx::external::TNvxTableFormat::tffSDF;
  Move.Quote = '"';
  Move.Separator = ';';
  Move.ColumnNames = true;
}

std::string SqliteShell(const std::string& Database, const std::string& Commands) {
  return "sqlite3 " + Database + " 'PRAGMA synchronous=FULL' " + Commands + " >/dev/null";
}

// Weiter, as a person presses it.
void Continue(TNvxBatchMoveWizardForm& Wizard) { Wizard.ContinueButton()->click(); }

void BM_DesignerBatchMoveExport(benchmark::State& state) {
  nvxbench::OffscreenApplication application;
  BenchTable bench;
  const std::string csv = bench.Folder() + "/rows.csv";
  const std::string sqliteDb = bench.Folder() + "/peer.db";
  WriteRows(csv);
  {
    TNvxBatchMove load;
    TextSettings(load, bench.Table(), csv);
    load.SetMappings({"Name=$1", "Menge=$2", "Ort=$3"});
    load.Execute();
  }
  if (!Run(SqliteShell(sqliteDb, "'.mode csv' '.separator ;' '.import " + csv + " t'")))
    state.SkipWithError("the peer's rows could not be loaded");
  const std::string ours = bench.Folder() + "/wizard.csv";
  const std::string direct = bench.Folder() + "/direct.csv";
  const std::string peers = bench.Folder() + "/peers.csv";
  int32_t exported = 0;
  nvxbench::RunRotating(
      state, kRows,
      {"",
       [&](int64_t) {
         TNvxBatchMoveWizardForm wizard;
         wizard.UseTableCopy = false;
         wizard.SetDataSet(&bench.Table());
         wizard.SetDirections(1);
         wizard.show();
         wizard.FileNameEdit()->setText(QString::fromStdString(ours));
         Continue(wizard); // the text format with its preview
         Continue(wizard); // the transfer page
         Continue(wizard); // the transfer
         exported = wizard.BatchMove().MovedCount();
       },
       [&](int64_t) { std::remove(ours.c_str()); }},
      {{"direct",
        [&](int64_t) {
          TNvxBatchMove move;
          TextSettings(move, bench.Table(), direct);
          move.Direction = nvx::external::TBatchMoveDirection::bmdExport;
          move.Execute();
        },
        [&](int64_t) { std::remove(direct.c_str()); }},
       {"sqlite3_output", [&](int64_t) {
          Run(SqliteShell(sqliteDb, "'.headers on' '.mode csv' '.separator ;' '.output " + peers + "' 'select * from t'"));
        }}});
  if (exported != kRows) state.SkipWithError("the wizard did not export every row");
}
BENCHMARK(BM_DesignerBatchMoveExport)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

void BM_DesignerBatchMoveImport(benchmark::State& state) {
  nvxbench::OffscreenApplication application;
  BenchTable bench;
  const std::string csv = bench.Folder() + "/rows.csv";
  const std::string sqliteDb = bench.Folder() + "/peer.db";
  WriteRows(csv);
  int32_t imported = 0;
  const auto empty = [&](int64_t) { bench.Table().EmptyTable(); };
  nvxbench::RunRotating(
      state, kRows,
      {"",
       [&](int64_t) {
         TNvxBatchMoveWizardForm wizard;
         wizard.SetDataSet(&bench.Table());
         wizard.SetDirections(0);
         wizard.show();
         wizard.FileNameEdit()->setText(QString::fromStdString(csv));
         Continue(wizard); // the preview of the first records
         Continue(wizard); // the column mapping
         wizard.AutoAssignBtn()->click();
         Continue(wizard); // the mode
         Continue(wizard); // the transfer page
         Continue(wizard); // the transfer
         imported = wizard.BatchMove().MovedCount();
       },
       empty},
      {{"direct",
        [&](int64_t) {
          TNvxBatchMove move;
          TextSettings(move, bench.Table(), csv);
          move.SetMappings({"Name=$1", "Menge=$2", "Ort=$3"});
          move.Direction = nvx::external::TBatchMoveDirection::bmdImport;
          move.Execute();
        },
        empty},
       {"sqlite3_import",
        [&](int64_t) { Run(SqliteShell(sqliteDb, "'.mode csv' '.separator ;' '.import " + csv + " t'")); },
        [&](int64_t) { std::remove(sqliteDb.c_str()); }}});
  if (imported != kRows) state.SkipWithError("the wizard did not import every row");
}
BENCHMARK(BM_DesignerBatchMoveImport)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool kSummary = nvxbench::AddToSummary({
    {"BM_DesignerBatchMoveExport", nvxbench::RatioCounter("direct"), "batch move called directly",
     "1M rows of CSV out through the wizard", nvxbench::SummaryGroup::Other},
    {"BM_DesignerBatchMoveExport", nvxbench::RatioCounter("sqlite3_output"), "sqlite3 .output",
     "1M rows of CSV out through the wizard", nvxbench::SummaryGroup::Other},
    {"BM_DesignerBatchMoveImport", nvxbench::RatioCounter("direct"), "batch move called directly",
     "1M rows of CSV in through the wizard", nvxbench::SummaryGroup::Other},
    {"BM_DesignerBatchMoveImport", nvxbench::RatioCounter("sqlite3_import"), "sqlite3 .import",
     "1M rows of CSV in through the wizard", nvxbench::SummaryGroup::Other},
});

} // namespace batchmove_bench
