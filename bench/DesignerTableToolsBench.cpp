// The table tools beside the data-set table's calls they make, over tables of
// a million records; each side works on its own table, filled alike, and the
// sides take turns in going first. Timed on both sides: the whole call, from
// making the tool (or opening the table) to the changed table.
//   BM_DesignerRestructure: the column Name renamed and one text column added.
//     ours  the designer set on the table, the change made in its working
//           copy, applied (the change list answered by the test driver)
//     peer  the table opened, its definitions changed, AlterTable, closed
//   BM_DesignerIndexBuild: an index over Ort and Nr (columns the restructure
//   leaves as they are).
//     ours  the index manager on the open table, "new index" with the
//           definition dialog filled by clicks (answered by the test driver)
//     peer  AddIndex on the open table with the same fields and options
//     Untimed before each run: the index of the run before deleted.
// Counters "vs_direct_alter" and "vs_direct_add_index": the direct call's
// time over ours. NVX_BENCH_TABLE_ROWS sets another record count (for short
// runs).

#include <benchmark/benchmark.h>

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngine.h"
#include "api/session/NvxEngSession.h"
#include "api/statement/NvxEngStatement.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "bench/BenchCompare.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchWindows.h"
#include "designers/indexes/NvxIndexManagerFrm.h"
#include "designers/indexes/NvxNewIndexDlg.h"
#include "designers/tables/NvxTableDesigner.h"
#include "platform/ui/ModalDriver.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelationColumns.h"

namespace table_tools_bench {

void Check(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(std::string("table tools workload: ") + What);
}

int32_t RecordCount() {
  const char* text = std::getenv("NVX_BENCH_TABLE_ROWS");
  const int32_t rows = text != nullptr ? std::atoi(text) : 0;
  return rows > 0 ? rows : 1000000;
}

// Table Name (Nr a LongInt, Name and Ort texts of 20) with Rows records, in
// one transaction through the cursor interface.
void FillTable(int16_t Session, const char* Name, int32_t Rows) {
  TNvxTableSpec spec;
  spec.Name = Name;
  spec.Level = 3;
  std::vector<TNvxColumnInfoRec> columns(3);
  const std::array<const char*, 3> names{"Nr", "Name", "Ort"};
  const std::array<int16_t, 3> types{ctLongInt, ctString, ctString};
  for (size_t i = 0; i < columns.size(); ++i) {
    columns[i].Name = names[i];
    columns[i].Type = types[i];
    columns[i].Size = types[i] == ctString ? 20 : 0;
  }
  const std::vector<uint8_t> specBlock = NvxRecordBlocks(std::vector<TNvxTableSpec>{spec});
  const std::vector<uint8_t> columnBlocks = NvxRecordBlocks(columns);
  Check(NvxCreateTable(Session, specBlock.data(), u"", 3, columnBlocks.data(), 0, nullptr, 0, nullptr, 0, nullptr) ==
            0,
        "table");
  const std::string name(Name);
  const int16_t table = NvxOpenTable(Session, std::u16string(name.begin(), name.end()).c_str(), u"", 0x0F, 0, 0);
  Check(table > 0, "open table");
  int16_t cursor = NvxCursorOpen(table, "Fill");
  Check(cursor > 0, "cursor");
  std::vector<uint8_t> record(static_cast<size_t>(NvxCursorGetRecordSize(cursor)));
  std::array<TNvxFieldPlace, 4> places{};
  for (int16_t c = 1; c <= 3; ++c) {
    std::array<uint8_t, TNvxColumnInfoRec::kSize> block{};
    Check(NvxCursorGetColumnInfo(cursor, c, block.data()) == 0, "column");
    const TNvxColumnInfoRec info = TNvxColumnInfoRec::ReadFrom(block);
    places[static_cast<size_t>(c)] = {info.Offset, info.FieldSize, NvxCursorGetTableLevel(cursor),
                                      (info.Attributes & 0x08) != 0};
  }
  const auto statements = [&](const char16_t* Text) {
    std::array<uint8_t, 1024> code{};
    Check(NvxExecuteStatements(Session, 0, &cursor, 1, code.data(), Text, static_cast<int32_t>(code.size())) == 0,
          "statements");
  };
  const std::string slot = std::to_string(table % 256);
  const std::u16string slot16(slot.begin(), slot.end());
  statements((u"TransOn(" + slot16 + u")").c_str());
  for (int32_t nr = 1; nr <= Rows; ++nr) {
    Check(NvxCursorInsert(cursor) == 0, "insert");
    Check(NvxCursorReadRecord(cursor, record.data(), static_cast<int32_t>(record.size())) == 0, "read");
    NvxWriteIntegerField(record.data(), places[1], false, nr);
    NvxWriteStringField(record.data(), places[2], false, "Name " + std::to_string(nr % 9973));
    NvxWriteStringField(record.data(), places[3], false, "Ort " + std::to_string(nr % 211));
    Check(NvxCursorSetRecord(cursor, record.data(), static_cast<int32_t>(record.size())) == 0, "set");
    Check(NvxCursorPostInsert(cursor) == 0, "post");
  }
  statements((u"TransOff(" + slot16 + u")").c_str());
  Check(NvxCursorClose(cursor) == 0, "cursor close");
  Check(NvxCloseTable(table) == 0, "close table");
}

// The engine running for as long as the workload lives.
struct EngineRun {
  EngineRun() { Check(NvxEngStart() == 0, "start"); }
  ~EngineRun() { NvxEngStop(); }
  EngineRun(const EngineRun&) = delete;
  EngineRun& operator=(const EngineRun&) = delete;
};

// The engine, a database of two equal tables and their components; made once.
class Workload {
public:
  Workload() {
    const std::string location = folder_.Folder() + "/db", privateDir = folder_.Folder() + "/private";
    std::filesystem::create_directory(location);
    std::filesystem::create_directory(privateDir);
    const int16_t session = NvxCreateSession("");
    Check(session > 0, "session");
    Check(NvxCreateDatabase(session, NVX_DIRECTORY_DATABASE, location.c_str(), 0, 1, u"") == 0, "database");
    Check(NvxOpenDatabase(session, location.c_str(), u"", u"", 64 * 1024, 0) == 0, "open database");
    FillTable(session, "Ours", RecordCount());
    FillTable(session, "Peer", RecordCount());
    Check(NvxDeleteSession(session) == 0, "session end");
    database_.SetDatabaseName("Bench");
    database_.SetLocation(location);
    database_.SetPrivateDir(privateDir);
    for (const auto& [table, name] : {std::pair{&ours_, "Ours"}, std::pair{&peer_, "Peer"}}) {
      table->SetDatabaseName("Bench");
      table->SetTableName(name);
    }
  }
  ~Workload() {
    ours_.Close();
    peer_.Close();
    database_.SetConnected(false);
  }

  nvx::dataset::TNvxTable& Ours() { return ours_; }
  nvx::dataset::TNvxTable& Peer() { return peer_; }

private:
  nvxbench::ScratchFolder folder_;
  EngineRun engine_;
  nvx::dataset::TNvxDatabase database_;
  nvx::dataset::TNvxTable ours_, peer_;
};

Workload& TheWorkload() {
  static nvxbench::OffscreenApplication application;
  static Workload workload;
  return workload;
}

// The name the column Name has after Changes renames.
std::string RenamedColumn(int64_t Changes) { return Changes == 0 ? "Name" : "Name" + std::to_string(Changes); }

void ThroughTheDesigner(nvx::dataset::TNvxTable& Table, int64_t Iteration) {
  designers::TNvxTableDesigner designer;
  designer.SetTable(&Table);
  designer.SetNewTable(false);
  designer.WorkDefs().Find(RenamedColumn(Iteration)).SetName(RenamedColumn(Iteration + 1));
  designer.WorkDefs().Add("Neu" + std::to_string(Iteration + 1), nvx::dataset::TNvxDataType::dtString, false, 20);
  platform::ui::ModalDriver driver;
  driver.AnswerDialog([](QDialog&) { return int(QDialog::Accepted); });
  Check(designer.Apply(), "apply");
}

void Direct(nvx::dataset::TNvxTable& Table, int64_t Iteration) {
  Table.Open();
  Table.FieldDefsNvx().Find(RenamedColumn(Iteration)).SetName(RenamedColumn(Iteration + 1));
  Table.FieldDefsNvx().Add("Neu" + std::to_string(Iteration + 1), nvx::dataset::TNvxDataType::dtString, false, 20);
  Table.AlterTable();
  Table.Close();
}

// Index files lie beside the tables under the index's name: one per table.
std::string IndexNameOf(const nvx::dataset::TNvxTable& Table) { return Table.TableName() + "OrtNr"; }

// Whether the table has the index, as the engine reads its definitions now.
bool HasTheIndex(nvx::dataset::TNvxTable& Table) {
  Table.IndexDefs().SetUpdated(false);
  Table.IndexDefs().Update();
  return Table.IndexDefs().IndexOf(Table.NormalizeIndexName(IndexNameOf(Table))) >= 0;
}

// The index of the run before gone, the table open: untimed.
void WithoutTheIndex(nvx::dataset::TNvxTable& Table) {
  Table.Open();
  if (HasTheIndex(Table)) Table.DeleteIndex(IndexNameOf(Table));
  Check(!HasTheIndex(Table), "index deleted");
}

// The definition dialog filled as a person fills it: the name typed, Ort and
// Nr chosen from the column list, OK.
int DefineOrtNr(QDialog& Dialog) {
  auto& definition = dynamic_cast<designers::TIndexDefinition&>(Dialog);
  definition.IndexNameEdit->setText(QString::fromStdString(IndexNameOf(*definition.Table())));
  definition.DeleteAllBtnClick();
  for (const char* column : {"Ort", "Nr"}) {
    const QList<QListWidgetItem*> found = definition.ColumnsListBox->findItems(column, Qt::MatchExactly);
    Check(found.size() == 1, "index column");
    definition.ColumnsListBox->setCurrentItem(found.front());
    definition.InsertBtnClick();
  }
  definition.OKBtn->click();
  return definition.result();
}

void IndexThroughTheManager(nvx::dataset::TNvxTable& Table) {
  platform::ui::ModalDriver driver;
  driver.AnswerDialog(DefineOrtNr);
  designers::TIndexManagerFrm manager;
  manager.SetTable(&Table);
  manager.NewIndexActExecute();
  std::string shown = "index through the manager";
  for (const auto& record : driver.Records()) shown += ": " + record.Text.toStdString();
  Check(driver.Unanswered() == 0 && HasTheIndex(Table), shown.c_str());
}

void IndexDirect(nvx::dataset::TNvxTable& Table) {
  Table.AddIndex(IndexNameOf(Table), "Ort;Nr", "", {});
  Check(HasTheIndex(Table), "index added directly");
}

} // namespace table_tools_bench

static void BM_DesignerRestructure(benchmark::State& state) {
  using namespace table_tools_bench;
  Workload& workload = TheWorkload();
  // Each table keeps its columns between runs: its changes are counted on.
  static int64_t oursDone = 0, peerDone = 0;
  nvxbench::RunRotating(state, 1, {"", [&](int64_t) { ThroughTheDesigner(workload.Ours(), oursDone++); }},
                        {{"direct_alter", [&](int64_t) { Direct(workload.Peer(), peerDone++); }}});
}
BENCHMARK(BM_DesignerRestructure)->Unit(benchmark::kMillisecond)->Iterations(2)->Apply(nvxbench::Comparison);

static void BM_DesignerIndexBuild(benchmark::State& state) {
  using namespace table_tools_bench;
  Workload& workload = TheWorkload();
  nvxbench::RunRotating(state, 1,
                        {"", [&](int64_t) { IndexThroughTheManager(workload.Ours()); },
                         [&](int64_t) { WithoutTheIndex(workload.Ours()); }},
                        {{"direct_add_index", [&](int64_t) { IndexDirect(workload.Peer()); },
                          [&](int64_t) { WithoutTheIndex(workload.Peer()); }}});
  // The restructure opens and closes the tables itself.
  workload.Ours().Close();
  workload.Peer().Close();
}
BENCHMARK(BM_DesignerIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(2)->Apply(nvxbench::Comparison);
