// The data window in its table view over the sample's Kunden table beside a
// plain table view over the same rows in SQLite, in one run, offscreen: each
// side pages from the first record to the last with Page Down, every step
// painted, in a view of 1024 x 768 pixels.
//   ours  the data window (forms/window) over the sample's Kunden table grown
//         to the record count, its form one grid of the window's own table
//         ("#") with the columns Nr, Name, Vorname, Ort and Geburtstag
//   peer  a table view over a model that reads windows of 64 rows by key
//         range through a prepared statement, the same rows and columns
// Run at 10,000 and 100,000 records: the step must not grow with the count.
// Each side runs in a child process of its own, the sides taking turns in
// going first. Counters: "vs_sqlite_view" (the peer's median step over ours),
// per side the median and 99th percentile of a step in ms and the steps.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEngine.h"
#include "bench/BenchChildProcess.h"
#include "bench/BenchCompare.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSqlite.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWindows.h"
#include "controls/core/LmxControlTypes.h"
#include "controls/grid/LmxControlsGrid.h"
#include "examples/sample/SampleProject.h"
#include "forms/model/LmxMask.h"
#include "forms/window/LmxDataWnd.h"
#include "foundation/NvxDate.h"

namespace datawnd_bench {

using nvxbench::NowSeconds;
using nvxbench::OffscreenApplication;
using nvxbench::StepTimes;
using nvxbench::StepTimesOf;

using Statement = nvxbench::SqliteDatabase::Statement;

void Check(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(std::string("data window workload: ") + What);
}

constexpr int kViewWidth = 1024;
constexpr int kViewHeight = 768;
constexpr int kRowWindow = 64;
constexpr int kRowMargin = 8;
constexpr std::array<const char*, 5> kColumns{"Nr", "Name", "Vorname", "Ort", "Geburtstag"};

// The values of customer N (0-based), as the sample makes its first ones:
// code page 1252 texts; the same in both tables.
const char* SurnameOf(int N) {
  static constexpr std::array<const char*, 10> names{"M\xFCller", "Schr\xF6" "der", "B\xE4" "cker", "Wei\xDF", "Meier",
                                                     "K\xF6hler", "Schulze", "Gro\xDF", "J\xE4ger", "Albers"};
  return names[static_cast<size_t>(N) % names.size()];
}
const char* FirstNameOf(int N) {
  static constexpr std::array<const char*, 7> names{"J\xFCrgen", "G\xFCnther", "Anna", "B\xE4rbel",
                                                    "Klaus", "Ute", "S\xF6ren"};
  return names[static_cast<size_t>(N) % names.size()];
}
const char* TownOf(int N) {
  static constexpr std::array<const char*, 7> towns{"K\xF6ln", "M\xFCnchen", "D\xFCsseldorf", "Aachen",
                                                    "L\xFC" "beck", "N\xFCrnberg", "Bonn"};
  return towns[static_cast<size_t>(N) % towns.size()];
}
QDate BirthdayOf(int N) { return QDate(1950 + N % 50, 1 + N % 12, 1 + N % 28); }

struct StepFigures {
  double MedianMs = 0, P99Ms = 0, Steps = 0;
  std::vector<double> Flat() const { return {MedianMs, P99Ms, Steps}; }
  static StepFigures From(const std::vector<double>& V) {
    Check(V.size() == 3, "figures");
    return {V[0], V[1], V[2]};
  }
};

// Pages down from the first row to the last: each step a Page Down, the
// events it posted and a paint of the view's rows.
StepFigures PageToTheEnd(QTableView& View, int Rows) {
  Check(View.viewport()->visibleRegion().boundingRect().size() == View.viewport()->size(), "the view shown whole");
  std::vector<double> stepMs;
  while (View.currentIndex().row() < Rows - 1) {
    Check(static_cast<int>(stepMs.size()) <= Rows, "paging ends");
    const double start = NowSeconds();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QCoreApplication::sendEvent(&View, &press);
    QCoreApplication::processEvents();
    View.viewport()->repaint();
    stepMs.push_back((NowSeconds() - start) * 1000);
  }
  Check(!stepMs.empty(), "steps");
  StepFigures figures;
  figures.Steps = static_cast<double>(stepMs.size());
  const StepTimes times = StepTimesOf(std::move(stepMs));
  figures.MedianMs = times.MedianMs;
  figures.P99Ms = times.P99Ms;
  return figures;
}

// ---- ours: the data window over the sample's Kunden table

int32_t EngineCheck(int32_t Code, const char* What) {
  Check(Code >= 0, What);
  return Code;
}

// A started engine, stopped at the end.
class EngineRun {
public:
  EngineRun() { Check(NvxEngStart() == 0, "engine start"); }
  ~EngineRun() { NvxEngStop(); }
  EngineRun(const EngineRun&) = delete;
  EngineRun& operator=(const EngineRun&) = delete;
};

// Appends customers to the sample's Kunden table until it holds Records, in
// one transaction.
void GrowCustomers(const std::string& DataFolder, int Records) {
  const int16_t session = static_cast<int16_t>(EngineCheck(NvxCreateSession(""), "session"));
  EngineCheck(NvxOpenDatabase(session, DataFolder.c_str(), u"", u"", 64 * 1024, 0), "open database");
  const int16_t table =
      static_cast<int16_t>(EngineCheck(NvxOpenTable(session, u"Kunden", u"", NVX_TABLE_ALL_RIGHTS, 0, 0), "open table"));
  int16_t cursor = static_cast<int16_t>(EngineCheck(NvxCursorOpen(table, "Wachsen"), "cursor"));
  std::array<NvxColumnInfo, 6> info{};
  for (int16_t column = 2; column <= 5; ++column)
    EngineCheck(NvxCursorGetColumnInfo(cursor, column, reinterpret_cast<uint8_t*>(&info[static_cast<size_t>(column)])),
                "column");
  std::vector<uint8_t> record(static_cast<size_t>(EngineCheck(NvxCursorGetRecordSize(cursor), "record size")));
  const auto statements = [&](const std::string& Text) {
    std::array<uint8_t, 1024> code{};
    const std::u16string text(Text.begin(), Text.end());
    EngineCheck(NvxExecuteStatements(session, 0, &cursor, 1, code.data(), text.c_str(), static_cast<int32_t>(code.size())),
                "statements");
  };
  const std::string slot = std::to_string(table % 256);
  statements("TransOn(" + slot + ")");
  for (int n = nvxsample::kCustomerCount; n < Records; ++n) {
    EngineCheck(NvxCursorInsert(cursor), "insert");
    EngineCheck(NvxCursorReadRecord(cursor, record.data(), static_cast<int32_t>(record.size())), "read");
    NvxFieldSetString(record.data(), &info[2], SurnameOf(n));
    NvxFieldSetString(record.data(), &info[3], FirstNameOf(n));
    NvxFieldSetString(record.data(), &info[4], TownOf(n));
    const QDate birthday = BirthdayOf(n);
    NvxFieldSetInteger(record.data(), &info[5], NvxEncodeDateChecked(birthday.year(), birthday.month(), birthday.day()));
    EngineCheck(NvxCursorSetRecord(cursor, record.data(), static_cast<int32_t>(record.size())), "set");
    EngineCheck(NvxCursorPostInsert(cursor), "post");
  }
  statements("TransOff(" + slot + ")");
  EngineCheck(NvxCursorClose(cursor), "cursor close");
  EngineCheck(NvxCloseDatabase(session), "close database");
  NvxDeleteSession(session);
}

// The sample's Kunden form with its elements replaced by one grid of the
// window's own table, kViewWidth x kViewHeight pixels, saved as File.
void WriteTableForm(const std::string& SampleForm, const std::string& File) {
  using namespace nvx::forms;
  TLmxMask form;
  LoadFormFile(form, SampleForm);
  auto grid = std::make_unique<TLmxConnectionField>();
  grid->Name = "Tabelle";
  grid->TableName = "#";
  grid->Options = 127;
  grid->Right = controls::UnscaleX(kViewWidth);
  grid->Bottom = controls::UnscaleY(kViewHeight);
  auto headers = std::make_unique<TLmxMaskPage>();
  auto fields = std::make_unique<TLmxMaskPage>();
  for (const char* column : kColumns) {
    auto header = std::make_unique<TLmxLabelElement>();
    header->Name = std::string("Kopf") + column;
    header->Caption = column;
    header->Right = controls::UnscaleX(kViewWidth / static_cast<int>(kColumns.size()));
    headers->AddElement(std::move(header));
    auto field = std::make_unique<TLmxInputField>();
    field->Name = column;
    field->ColumnName = column;
    fields->AddElement(std::move(field));
  }
  grid->SubForm()->ClearPages();
  grid->SubForm()->AddPage(std::move(headers));
  grid->SubForm()->AddPage(std::move(fields));
  auto page = std::make_unique<TLmxMaskPage>();
  page->AddElement(std::move(grid));
  form.ClearPages();
  form.AddPage(std::move(page));
  SaveFormFile(form, File);
}

StepFigures RunOurs(int Records) {
  nvxbench::ScratchFolder folder;
  const std::string sample = folder.Folder() + "/Beispiel";
  EngineRun engine;
  std::string message;
  Check(nvxsample::MakeSampleProject(sample, false, message), "sample project");
  GrowCustomers(sample + "/Daten", Records);
  std::filesystem::create_directory(folder.Folder() + "/private");
  OffscreenApplication application;
  const std::string formFile = folder.Folder() + "/Tabelle.frm";
  WriteTableForm(sample + "/Kunden-Formular.frm", formFile);

  nvx::dataset::TNvxDatabase database;
  database.SetDatabaseName("Beispiel");
  database.SetLocation(sample + "/Daten");
  database.SetPrivateDir(folder.Folder() + "/private");
  StepFigures figures;
  {
    nvx::forms::TLmxDataWindow window;
    auto table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("Beispiel");
    table->SetTableName("Kunden");
    window.SetTable(std::move(table));
    window.LoadAndBuildForm(formFile);
    window.OpenDataSets();
    window.SetFormView(false); // a one-page form keeps its page: the grid is the table view
    auto* grid = dynamic_cast<controls::TLmxDataGrid*>(window.FindControlByName("Tabelle"));
    Check(grid != nullptr, "grid");
    Check(grid->TableName.empty(), "the grid shows the window's table");
    window.show();
    window.resize(kViewWidth + 200, kViewHeight + 300); // larger than the screen: the whole grid in view
    QCoreApplication::processEvents();
    Check(grid->size() == QSize(kViewWidth, kViewHeight), "grid size");
    Check(grid->Model().rowCount() == Records, "rows");
    figures = PageToTheEnd(*grid, Records);
    Check(window.Table()->RecNo() == Records, "the data set follows the grid to the last record");
    Check(grid->Model().data(grid->Model().index(Records - 1, 1)).toString() == QString::fromLatin1(SurnameOf(Records - 1)),
          "the last row's name");
    window.CloseDataSets();
  }
  return figures;
}

// ---- the peer: a table view over SQLite, windows of rows read by key range

class KundenRowsModel final : public QAbstractTableModel {
public:
  explicit KundenRowsModel(nvxbench::SqliteDatabase& Database)
      : range_(Database,
               "SELECT nr, name, vorname, ort, geburtstag FROM kunden WHERE nr BETWEEN ?1 AND ?2 ORDER BY nr") {
    const Statement count(Database, "SELECT count(*) FROM kunden");
    Check(sqlite3_step(count.Get()) == SQLITE_ROW, "count");
    rows_ = sqlite3_column_int(count.Get(), 0);
  }

  int rowCount(const QModelIndex& Parent = {}) const override { return Parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& Parent = {}) const override {
    return Parent.isValid() ? 0 : static_cast<int>(kColumns.size());
  }
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    if (Role != Qt::DisplayRole || Orientation != Qt::Horizontal || Section < 0 || Section >= columnCount()) return {};
    return QString::fromLatin1(kColumns[static_cast<size_t>(Section)]);
  }
  QVariant data(const QModelIndex& Index, int Role) const override {
    if (Role != Qt::DisplayRole || !Index.isValid()) return {};
    const Row* row = RowAt(Index.row());
    if (row == nullptr) return {};
    switch (Index.column()) {
    case 0: return QString::number(row->Nr);
    case 1: return row->Name;
    case 2: return row->FirstName;
    case 3: return row->Town;
    default: return QDate::fromJulianDay(row->Birthday).toString(QStringLiteral("dd.MM.yyyy"));
    }
  }

private:
  struct Row {
    int Nr = 0;
    QString Name, FirstName, Town;
    qint64 Birthday = 0;
  };
  static QString TextColumn(sqlite3_stmt* Statement, int Column) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(Statement, Column)));
  }
  const Row* RowAt(int At) const {
    if (At < first_ || At >= first_ + static_cast<int>(cached_.size())) Load(std::max(At - kRowMargin, 0));
    const int offset = At - first_;
    return offset >= 0 && offset < static_cast<int>(cached_.size()) ? &cached_[static_cast<size_t>(offset)] : nullptr;
  }
  void Load(int First) const {
    cached_.clear();
    first_ = First;
    sqlite3_bind_int(range_.Get(), 1, First + 1);
    sqlite3_bind_int(range_.Get(), 2, First + kRowWindow);
    while (sqlite3_step(range_.Get()) == SQLITE_ROW) {
      Row row;
      row.Nr = sqlite3_column_int(range_.Get(), 0);
      row.Name = TextColumn(range_.Get(), 1);
      row.FirstName = TextColumn(range_.Get(), 2);
      row.Town = TextColumn(range_.Get(), 3);
      row.Birthday = sqlite3_column_int64(range_.Get(), 4);
      cached_.push_back(std::move(row));
    }
    sqlite3_reset(range_.Get());
  }

  Statement range_;
  int rows_ = 0;
  mutable int first_ = 0;
  mutable std::vector<Row> cached_;
};

void FillPeerTable(nvxbench::SqliteDatabase& Database, int Records) {
  Database.Exec("PRAGMA page_size = 8192; PRAGMA cache_size = -65536");
  Database.Exec("CREATE TABLE kunden (nr INTEGER PRIMARY KEY, name TEXT, vorname TEXT, ort TEXT, geburtstag INTEGER)");
  Database.Exec("BEGIN");
  const Statement insert(Database, "INSERT INTO kunden VALUES (?1, ?2, ?3, ?4, ?5)");
  for (int n = 0; n < Records; ++n) {
    const QByteArray name = QString::fromLatin1(SurnameOf(n)).toUtf8();
    const QByteArray firstName = QString::fromLatin1(FirstNameOf(n)).toUtf8();
    const QByteArray town = QString::fromLatin1(TownOf(n)).toUtf8();
    sqlite3_bind_int(insert.Get(), 1, n + 1);
    sqlite3_bind_text(insert.Get(), 2, name.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert.Get(), 3, firstName.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert.Get(), 4, town.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert.Get(), 5, BirthdayOf(n).toJulianDay());
    Check(sqlite3_step(insert.Get()) == SQLITE_DONE, "sqlite insert");
    sqlite3_reset(insert.Get());
  }
  Database.Exec("COMMIT");
}

StepFigures RunPeer(int Records) {
  nvxbench::ScratchFolder folder;
  nvxbench::SqliteDatabase database(folder.Folder() + "/peer.db");
  FillPeerTable(database, Records);
  OffscreenApplication application;
  KundenRowsModel model(database);
  QWidget window;
  auto* view = new QTableView(&window);
  view->setModel(&model);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setGeometry(0, 0, kViewWidth, kViewHeight);
  for (int column = 0; column < model.columnCount(); ++column)
    view->horizontalHeader()->resizeSection(column, kViewWidth / model.columnCount());
  window.resize(kViewWidth, kViewHeight);
  window.show();
  QCoreApplication::processEvents();
  view->setCurrentIndex(model.index(0, 0));
  return PageToTheEnd(*view, model.rowCount());
}

void ReportStepSide(benchmark::State& State, const char* Side, const StepFigures& F) {
  State.counters[std::string(Side) + "_step_median_ms"] = F.MedianMs;
  State.counters[std::string(Side) + "_step_p99_ms"] = F.P99Ms;
  State.counters[std::string(Side) + "_steps"] = F.Steps;
}

void BM_DataWindowPaging(benchmark::State& state) {
  static int64_t repetition = 0;
  const int records = static_cast<int>(state.range(0));
  for (auto _ : state) {
    StepFigures ours, peer;
    try {
      const auto oursInChild = [records] {
        return StepFigures::From(nvxbench::RunInChildProcess([records] { return RunOurs(records).Flat(); }));
      };
      const auto peerInChild = [records] {
        return StepFigures::From(nvxbench::RunInChildProcess([records] { return RunPeer(records).Flat(); }));
      };
      if (repetition++ % 2 == 0) {
        ours = oursInChild();
        peer = peerInChild();
      } else {
        peer = peerInChild();
        ours = oursInChild();
      }
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
    // The compared figure is the median page step of each side.
    nvxbench::ReportComparison(state, "sqlite_view", ours.MedianMs / 1000, peer.MedianMs / 1000, 1);
    ReportStepSide(state, "ours", ours);
    ReportStepSide(state, "peer", peer);
  }
}
BENCHMARK(BM_DataWindowPaging)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Apply(nvxbench::Comparison);

const bool kDataWndSummary = nvxbench::AddToSummary(
    {{"BM_DataWindowPaging/100000", nvxbench::RatioCounter("sqlite_view"), "SQLite table view",
      "data window, page step, 100k records", nvxbench::SummaryGroup::LikeForLike}});

} // namespace datawnd_bench
