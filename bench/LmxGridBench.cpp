// The data grid over a table of a million records beside a plain table view
// over the same rows in SQLite, in one run, offscreen at 1024 x 768: each
// side pages down 2,000 times, goes to the end (Ctrl+End), drags the scroll
// bar to the middle and goes back to the top (Ctrl+Home), every step painted.
// The table: Nr a LongInt (the key), Name and Ort texts, Datum a date.
//   ours  the grid over a data set of the engine table (the rows in view read
//         through a second cursor; the focused record is the data set's, its
//         cell editor shown)
//   peer  a table view over a model that reads windows of rows by key range
//         through prepared statements ("WHERE nr BETWEEN ? AND ?")
// Both models read 64 rows around the row asked for. Each side runs in a
// child process of its own, the sides taking turns in going first.
// Counters: "vs_sqlite_view" (the peer's time over ours), per side the median
// and 99th percentile of a step in ms, the most records read in one step, and
// the growth of resident memory in MB over the steps.
// NVX_BENCH_GRID_ROWS sets another record count (for short runs).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEngine.h"
#include "api/cursor/NvxEngCursor.h"
#include "api/frame/NvxEng.h"
#include "api/session/NvxEngSession.h"
#include "api/statement/NvxEngStatement.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "bench/BenchChildProcess.h"
#include "bench/BenchCompare.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSqlite.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWindows.h"
#include "controls/factory/LmxControlsFactory.h"
#include "controls/grid/LmxControlsGrid.h"
#include "forms/model/LmxMask.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/UiOwner.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelationColumns.h"

namespace grid_bench {

using nvxbench::NowSeconds;
using nvxbench::OffscreenApplication;
using nvxbench::StepTimes;
using nvxbench::StepTimesOf;

using Statement = nvxbench::SqliteDatabase::Statement;

// Every precondition and result in this workload passes through here. The exception ends the
// side's run, so no figure comes from a table or view that was not set up as meant.
void Check(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(std::string("grid workload: ") + What);
}

// Text that atoi cannot read counts as 0, and a value under 1000 falls back to the full count:
// "20000" gives 20,000 records, while "500" gives 1,000,000. Both fills and the grid's row check
// call this, so they agree on the count.
int32_t RecordCount() {
  const char* text = std::getenv("NVX_BENCH_GRID_ROWS");
  const int32_t rows = text != nullptr ? std::atoi(text) : 0;
  return rows >= 1000 ? rows : 1'000'000;
}

constexpr int kPageSteps = 2000;
constexpr int kWindow = 64;
constexpr int kMargin = 8;
constexpr std::array<const char*, 10> kTowns{"Aachen", "Berlin", "Bonn", "Dresden", "Essen",
                                             "Fulda",  "Hagen",  "Halle", "Kiel",   "Trier"};

// Record Nr (1-based) of both tables.
std::string NameOf(int32_t Nr) {
  char name[32];
  // The product is formed in 64 bits because record 1,000,000 gives 7,919,000,000, more than an
  // int32_t holds. The modulus keeps the number within seven digits: record 1 is "Kunde 0007919",
  // record 1,000,000 "Kunde 9007119". Names therefore do not run in key order.
  std::snprintf(name, sizeof name, "Kunde %07d", static_cast<int>((static_cast<int64_t>(Nr) * 7919) % 9999991));
  return name;
}
// The towns repeat every ten records: record 1 is in Berlin, record 10 in Aachen. The pointer
// refers to a literal that lives as long as the program, which the peer's SQLITE_STATIC binding
// relies on.
const char* TownOf(int32_t Nr) { return kTowns[static_cast<size_t>(Nr) % kTowns.size()]; }
// A packed date (year << 9 | month << 5 | day).
int32_t DateOf(int32_t Nr) { return (1950 + Nr % 70) << 9 | (1 + Nr % 12) << 5 | (1 + Nr % 28); }

// The second number in statm is the resident set in pages. With pages of 4096 bytes, 25,600 pages
// give 102,400 KB. If the file can't be opened or parsed, the result is 0.
long ResidentKb() {
  std::FILE* file = std::fopen("/proc/self/statm", "r");
  if (file == nullptr) return 0;
  long pages = 0, resident = 0;
  if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(file);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What one side measured; Flat() crosses the process boundary.
struct Figures {
  double Seconds = 0, MedianMs = 0, P99Ms = 0, MostRead = 0, GrowthMb = 0, Steps = 0;
  // From reads the values back by position, so a new figure has to be added here, in From and in
  // its size check together.
  std::vector<double> Flat() const { return {Seconds, MedianMs, P99Ms, MostRead, GrowthMb, Steps}; }
  static Figures From(const std::vector<double>& V) {
    Check(V.size() == 6, "figures");
    return {V[0], V[1], V[2], V[3], V[4], V[5]};
  }
};

// The workload on a shown view: each step is an input, then a paint of the
// view's rows. RecordsRead counts the rows the side's model read so far.
Figures RunSteps(QTableView& View, QWidget& KeyTarget, const std::function<long()>& RecordsRead) {
  std::vector<double> stepMs;
  long mostRead = 0;
  const auto step = [&](const std::function<void()>& Input) {
    // The read counter is taken before the clock starts and compared after it stops, so the
    // counting stays out of the step's time.
    const long readBefore = RecordsRead();
    const double start = NowSeconds();
    Input();
    // repaint paints before it returns, so the rows the paint fetches from the model count towards
    // this step. An update would only schedule the paint for later.
    View.viewport()->repaint();
    stepMs.push_back((NowSeconds() - start) * 1000);
    mostRead = std::max(mostRead, RecordsRead() - readBefore);
  };
  const auto key = [&KeyTarget](int Key, Qt::KeyboardModifiers Modifiers) {
    QKeyEvent press(QEvent::KeyPress, Key, Modifiers);
    // sendEvent delivers the key before it returns and does not take ownership, so the event can
    // live on the stack.
    QCoreApplication::sendEvent(&KeyTarget, &press);
  };
  // Taken once the view is shown and the table filled, so the growth covers the steps alone and
  // not the setup.
  const long residentBefore = ResidentKb();
  const double start = NowSeconds();
  for (int i = 0; i < kPageSteps; ++i) step([&] { key(Qt::Key_PageDown, Qt::NoModifier); });
  step([&] { key(Qt::Key_End, Qt::ControlModifier); });
  // The slider is pressed, moved and released as in a drag: sliderMoved is emitted only while it
  // is down, and without tracking the new position takes effect at the release. Half of the
  // maximum is the middle of the scroll range, far from the rows read at the end.
  step([&] {
    QScrollBar& bar = *View.verticalScrollBar();
    bar.setSliderDown(true);
    bar.setSliderPosition(bar.maximum() / 2);
    bar.setSliderDown(false);
  });
  step([&] { key(Qt::Key_Home, Qt::ControlModifier); });
  Figures figures;
  // The total spans all 2,003 steps (2,000 pages, the end, the drag and the top) and includes the
  // small bookkeeping between them.
  figures.Seconds = NowSeconds() - start;
  figures.GrowthMb = static_cast<double>(ResidentKb() - residentBefore) / 1024.0;
  figures.MostRead = static_cast<double>(mostRead);
  // The count has to be read before the next statement moves the vector away.
  figures.Steps = static_cast<double>(stepMs.size());
  const StepTimes times = StepTimesOf(std::move(stepMs));
  figures.MedianMs = times.MedianMs;
  figures.P99Ms = times.P99Ms;
  Check(View.currentIndex().row() == 0, "back at the top");
  return figures;
}

void ShowAtScreenSize(QWidget& Window) {
  Window.resize(1024, 768);
  Window.show();
  // Handles the events that showing the window posted, so that they are not charged to the first
  // timed step.
  QCoreApplication::processEvents();
}

// ---- ours: the grid over the engine table

class OursTable {
public:
  // Builds the whole table through a session of its own and ends that session before returning, so
  // the database component later opens a folder that this session no longer uses.
  explicit OursTable(const std::string& Folder) : location_(Folder + "/db"), private_(Folder + "/private") {
    std::filesystem::create_directory(location_);
    std::filesystem::create_directory(private_);
    Check(NvxEngStart() == 0, "start");
    const int16_t session = NvxCreateSession("");
    Check(session > 0, "session");
    Check(NvxCreateDatabase(session, NVX_DIRECTORY_DATABASE, location_.c_str(), 0, 1, u"") == 0, "database");
    Check(NvxOpenDatabase(session, location_.c_str(), u"", u"", 64 * 1024, 0) == 0, "open database");
    Fill(session);
    Check(NvxDeleteSession(session) == 0, "session end");
  }
  // RunOurs declares this object ahead of the database and the table. Locals are destroyed in
  // reverse order, so the engine stops only after both components are gone.
  ~OursTable() { NvxEngStop(); }
  const std::string& Location() const { return location_; }
  const std::string& PrivateDir() const { return private_; }

private:
  static void Fill(int16_t Session) {
    TNvxTableSpec spec;
    spec.Name = "Posten";
    std::vector<TNvxColumnInfoRec> columns(4);
    // At counts from 0 in the definition, whereas the cursor below numbers the same columns from
    // 1. Only the text columns are given a size; the 13 characters of a name fit well into 30.
    const auto column = [&](size_t At, const char* Name, int16_t Type, int32_t Size) {
      columns[At].Name = Name;
      columns[At].Type = Type;
      columns[At].Size = Size;
    };
    column(0, "Nr", ctLongInt, 0);
    column(1, "Name", ctString, 30);
    column(2, "Ort", ctString, 20);
    column(3, "Datum", ctDate, 0);
    const std::vector<uint8_t> specBlock = NvxRecordBlocks(std::vector<TNvxTableSpec>{spec});
    const std::vector<uint8_t> columnBlocks = NvxRecordBlocks(columns);
    const std::vector<uint8_t> keyBlocks = NvxRecordBlocks(std::vector<TNvxKeySpec>{{false, "NachNr", "Nr"}});
    // The definitions go in as raw blocks, so the counts beside them, 4 columns and 1 key, must
    // match what the vectors hold.
    Check(NvxCreateTable(Session, specBlock.data(), u"", 4, columnBlocks.data(), 1, keyBlocks.data(), 0, nullptr, 0,
                         nullptr) == 0,
          "table");
    const int16_t table = NvxOpenTable(Session, u"Posten", u"", 0x0F, 0, 0);
    Check(table > 0, "open table");
    int16_t cursor = NvxCursorOpen(table, "Fill");
    Check(cursor > 0, "cursor");
    std::vector<uint8_t> record(static_cast<size_t>(NvxCursorGetRecordSize(cursor)));
    // Five places for four columns: index 0 stays unused so that the cursor's column numbers can
    // serve as indexes directly.
    std::array<TNvxFieldPlace, 5> places{};
    for (int16_t c = 1; c <= 4; ++c) {
      std::array<uint8_t, TNvxColumnInfoRec::kSize> block{};
      Check(NvxCursorGetColumnInfo(cursor, c, block.data()) == 0, "column");
      const TNvxColumnInfoRec info = TNvxColumnInfoRec::ReadFrom(block);
      // Offsets and field sizes are taken from the open table instead of being worked out here, so
      // the writes below follow the engine's own record layout.
      places[static_cast<size_t>(c)] = {info.Offset, info.FieldSize, NvxCursorGetTableLevel(cursor),
                                        (info.Attributes & 0x08) != 0};
    }
    const auto statements = [&](const char16_t* Text) {
      std::array<uint8_t, 1024> code{};
      Check(NvxExecuteStatements(Session, 0, &cursor, 1, code.data(), Text, static_cast<int32_t>(code.size())) == 0,
            "statements");
    };
    // The slot is the table handle modulo 256, so a handle of 259 would give "3". Decimal digits
    // are ASCII, which makes the character-by-character widening to UTF-16 correct.
    const std::string slot = std::to_string(table % 256);
    const std::u16string slot16(slot.begin(), slot.end());
    // TransOn and TransOff enclose all the inserts and must name the same slot.
    statements((u"TransOn(" + slot16 + u")").c_str());
    for (int32_t nr = 1; nr <= RecordCount(); ++nr) {
      // Each record takes the same path: begin an insert, fetch the new record into the buffer,
      // write the four fields over it, hand the buffer back and post. Fetching afresh each time
      // keeps bytes of the previous record out of the next one.
      Check(NvxCursorInsert(cursor) == 0, "insert");
      Check(NvxCursorReadRecord(cursor, record.data(), static_cast<int32_t>(record.size())) == 0, "read");
      NvxWriteIntegerField(record.data(), places[1], false, nr);
      NvxWriteStringField(record.data(), places[2], false, NameOf(nr));
      NvxWriteStringField(record.data(), places[3], false, TownOf(nr));
      NvxWriteIntegerField(record.data(), places[4], false, DateOf(nr));
      Check(NvxCursorSetRecord(cursor, record.data(), static_cast<int32_t>(record.size())) == 0, "set");
      Check(NvxCursorPostInsert(cursor) == 0, "post");
    }
    // Has to come before the cursor is closed, because the statement is executed with that cursor.
    statements((u"TransOff(" + slot16 + u")").c_str());
    Check(NvxCursorClose(cursor) == 0, "cursor close");
  }

  std::string location_, private_;
};

std::unique_ptr<nvx::forms::TLmxMaskElement> HeaderOf(const char* Caption, int16_t Width) {
  auto label = std::make_unique<nvx::forms::TLmxLabelElement>();
  label->Caption = Caption;
  label->Name = std::string("Kopf") + Caption;
  label->Right = Width;
  return label;
}

// A grid element of the four columns: edits, the date a date picker.
std::unique_ptr<nvx::forms::TLmxConnectionField> PostenGridElement() {
  using namespace nvx::forms;
  auto element = std::make_unique<TLmxConnectionField>();
  element->Name = "Posten";
  element->Options = 127;
  auto headers = std::make_unique<TLmxMaskPage>();
  auto edits = std::make_unique<TLmxMaskPage>();
  // Headers and edits are added in the same pass, so the header and the edit of a column stand at
  // the same position on their two pages.
  for (const char* name : {"Nr", "Name", "Ort", "Datum"}) {
    headers->AddElement(HeaderOf(name, 480));
    std::unique_ptr<TLmxInputField> edit;
    if (std::string(name) == "Datum") edit = std::make_unique<TLmxDateTimePickerField>();
    else edit = std::make_unique<TLmxInputField>();
    edit->ColumnName = name;
    edit->Name = name;
    edits->AddElement(std::move(edit));
  }
  // Existing pages are removed first, so the headers become the first page and the edits the
  // second.
  element->SubForm()->ClearPages();
  element->SubForm()->AddPage(std::move(headers));
  element->SubForm()->AddPage(std::move(edits));
  return element;
}

Figures RunOurs() {
  nvxbench::ScratchFolder folder;
  OursTable engine(folder.Folder());
  OffscreenApplication application;
  nvx::dataset::TNvxDatabase database;
  database.SetDatabaseName("Bench");
  database.SetLocation(engine.Location());
  database.SetPrivateDir(engine.PrivateDir());
  nvx::dataset::TNvxTable table;
  table.SetDatabaseName("Bench");
  table.SetTableName("Posten");
  table.Open();
  platform::dataset::TDataSource source;
  source.SetDataSet(&table);
  Figures figures;
  {
    // This scope ends the window before the source is detached and the table closed, so no view is
    // left over a closed data set.
    QWidget window;
    platform::ui::TUiOwner owner;
    controls::TLmxControlPlace place;
    place.Owner = &owner;
    place.Parent = &window;
    // The element is a temporary, destroyed at the end of this statement, while the grid is used
    // further on. The cast gives null if the factory made some other kind of widget, which the
    // check below reports.
    auto* grid = dynamic_cast<controls::TLmxDataGrid*>(&controls::CreateMaskControl(*PostenGridElement(), place)->Widget());
    Check(grid != nullptr, "grid");
    grid->setGeometry(0, 0, 1024, 768);
    grid->SetDataSource(&source);
    ShowAtScreenSize(window);
    Check(grid->Model().rowCount() == RecordCount(), "rows");
    figures = RunSteps(*grid, *grid, [grid] { return grid->Model().RecordsRead(); });
    // The steps end on row 0, and RecNo counts from 1, so the first record is number 1.
    Check(table.RecNo() == 1, "the data set follows the focus");
  }
  source.SetDataSet(nullptr);
  table.Close();
  return figures;
}

// ---- the peer: a table view over SQLite, windows read by key range

class SqliteRowsModel final : public QAbstractTableModel {
public:
  // The rows are counted once, so the table must be filled before the model is made and stay
  // unchanged afterwards. The range statement is prepared once and bound anew for each window.
  explicit SqliteRowsModel(nvxbench::SqliteDatabase& Database)
      : range_(Database, "SELECT nr, name, ort, datum FROM t WHERE nr BETWEEN ?1 AND ?2 ORDER BY nr") {
    const Statement count(Database, "SELECT count(*) FROM t");
    Check(sqlite3_step(count.Get()) == SQLITE_ROW, "count");
    rows_ = sqlite3_column_int(count.Get(), 0);
  }
  long RecordsRead() const { return read_; }

  // A valid parent is a cell, and cells of a flat table have no children, hence 0.
  int rowCount(const QModelIndex& Parent = {}) const override { return Parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& Parent = {}) const override { return Parent.isValid() ? 0 : 4; }
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    static const std::array<const char*, 4> captions{"Nr", "Name", "Ort", "Datum"};
    if (Role != Qt::DisplayRole || Orientation != Qt::Horizontal || Section < 0 || Section >= 4) return {};
    return QString::fromLatin1(captions[static_cast<size_t>(Section)]);
  }
  QVariant data(const QModelIndex& Index, int Role) const override {
    if (Role != Qt::DisplayRole || !Index.isValid()) return {};
    const Row* row = RowAt(Index.row());
    if (row == nullptr) return {};
    switch (Index.column()) {
    case 0: return QString::number(row->Nr);
    case 1: return row->Name;
    case 2: return row->Ort;
    default:
      // Undoes the packing of DateOf. Record 1 holds 1951 << 9 | 2 << 5 | 2 = 998978, which is
      // shown as 02.02.1951.
      return QDate(row->Datum >> 9, (row->Datum >> 5) & 15, row->Datum & 31).toString(QStringLiteral("dd.MM.yyyy"));
    }
  }

private:
  struct Row {
    int Nr = 0;
    QString Name, Ort;
    int Datum = 0;
  };
  // A row outside the cached window loads a new one that starts kMargin rows earlier: asking for
  // row 100 loads rows 92 to 155, so a small step back still hits the cache. Returns null if the
  // row is not in the table. The pointer holds only until the next Load.
  const Row* RowAt(int Row) const {
    if (Row < first_ || Row >= first_ + static_cast<int>(cached_.size())) Load(std::max(Row - kMargin, 0));
    const int offset = Row - first_;
    return offset >= 0 && offset < static_cast<int>(cached_.size()) ? &cached_[static_cast<size_t>(offset)] : nullptr;
  }
  void Load(int First) const {
    cached_.clear();
    first_ = First;
    // Rows count from 0 and keys from 1, and BETWEEN includes both ends: First 92 binds 93 and
    // 156, which is 64 records. This relies on keys without gaps, as the fill makes them.
    sqlite3_bind_int(range_.Get(), 1, First + 1);
    sqlite3_bind_int(range_.Get(), 2, First + kWindow);
    while (sqlite3_step(range_.Get()) == SQLITE_ROW) {
      Row row;
      row.Nr = sqlite3_column_int(range_.Get(), 0);
      // SQLite's text pointer is valid only until the next step or reset; fromUtf8 copies the text
      // before that.
      row.Name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(range_.Get(), 1)));
      row.Ort = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(range_.Get(), 2)));
      row.Datum = sqlite3_column_int(range_.Get(), 3);
      cached_.push_back(std::move(row));
    }
    // A statement that has been stepped must be reset before it can be bound again, as the next
    // Load does.
    sqlite3_reset(range_.Get());
    // Adds the rows really read, which are fewer at the end: with a million records, row 999,999
    // loads rows 999,991 to 999,999, only 9.
    read_ += static_cast<long>(cached_.size());
  }

  Statement range_;
  int rows_ = 0;
  // The window and the counter are mutable because Qt calls data() as a const method, yet a cache
  // miss has to refill them.
  mutable int first_ = 0;
  mutable std::vector<Row> cached_;
  mutable long read_ = 0;
};

Figures RunPeer() {
  nvxbench::ScratchFolder folder;
  nvxbench::SqliteDatabase database(folder.Folder() + "/peer.db");
  // The page size takes effect only if set before the first table is created. A negative cache
  // size is in KiB, so this allows 64 MB.
  database.Exec("PRAGMA page_size = 8192; PRAGMA cache_size = -65536");
  database.Exec("CREATE TABLE t (nr INTEGER PRIMARY KEY, name TEXT, ort TEXT, datum INTEGER)");
  // One transaction around all inserts; otherwise SQLite would commit each row on its own.
  database.Exec("BEGIN");
  {
    const Statement insert(database, "INSERT INTO t VALUES (?1, ?2, ?3, ?4)");
    for (int32_t nr = 1; nr <= RecordCount(); ++nr) {
      const std::string name = NameOf(nr);
      sqlite3_bind_int(insert.Get(), 1, nr);
      // SQLite has to copy the name, since the string ends with each pass of the loop while the
      // binding stays until the next one. The town needs no copy.
      sqlite3_bind_text(insert.Get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert.Get(), 3, TownOf(nr), -1, SQLITE_STATIC);
      sqlite3_bind_int(insert.Get(), 4, DateOf(nr));
      Check(sqlite3_step(insert.Get()) == SQLITE_DONE, "sqlite insert");
      sqlite3_reset(insert.Get());
    }
  }
  database.Exec("COMMIT");
  OffscreenApplication application;
  // Declared after the database and before the window, so the view goes first, then the model with
  // its prepared statement, then the database.
  SqliteRowsModel model(database);
  QWidget window;
  auto* view = new QTableView(&window);
  view->setModel(&model);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setGeometry(0, 0, 1024, 768);
  for (int column = 0; column < 4; ++column) view->horizontalHeader()->resizeSection(column, 192);
  ShowAtScreenSize(window);
  // Gives the view a current cell, so that the first Page Down starts from row 0.
  view->setCurrentIndex(model.index(0, 0));
  return RunSteps(*view, *view, [&model] { return model.RecordsRead(); });
}

void ReportSide(benchmark::State& State, const char* Side, const Figures& F) {
  State.counters[std::string(Side) + "_step_median_ms"] = F.MedianMs;
  State.counters[std::string(Side) + "_step_p99_ms"] = F.P99Ms;
  State.counters[std::string(Side) + "_most_read_per_step"] = F.MostRead;
  State.counters[std::string(Side) + "_rss_growth_mb"] = F.GrowthMb;
}

void BM_GridWorkload(benchmark::State& state) {
  // Static, so the count carries over from one repetition to the next and the side that goes first
  // alternates.
  static int64_t repetition = 0;
  for (auto _ : state) {
    Figures ours, peer;
    try {
      // The figures are flattened in the child and rebuilt here, since only a vector of doubles
      // comes back from it.
      const auto oursInChild = [] { return Figures::From(nvxbench::RunInChildProcess([] { return RunOurs().Flat(); })); };
      const auto peerInChild = [] { return Figures::From(nvxbench::RunInChildProcess([] { return RunPeer().Flat(); })); };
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
    // Compares the total time of all steps, not the median; the medians are reported only as
    // counters of each side.
    nvxbench::ReportComparison(state, "sqlite_view", ours.Seconds, peer.Seconds, ours.Steps);
    ReportSide(state, "ours", ours);
    ReportSide(state, "peer", peer);
  }
}
BENCHMARK(BM_GridWorkload)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

// The constant exists for its initialiser, which registers the summary line without a call from
// elsewhere. The name has to match the benchmark function above.
const bool kSummary = nvxbench::AddToSummary(
    {{"BM_GridWorkload", nvxbench::RatioCounter("sqlite_view"), "SQLite table view", "grid, 1M records",
      nvxbench::SummaryGroup::LikeForLike}});

} // namespace grid_bench
