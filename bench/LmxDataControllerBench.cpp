// The record controller's search by condition beside the same search run
// straight on the engine cursor, over a million records ("Werte": Nr, Name,
// Betrag, rows in shuffled order):
//   ours    BySelection("$Nr > 900000", 1, 2) through the controller's
//           record-command handler (the marks replaced, the view kept, the
//           table's order and record restored)
//   cursor  NvxCursorClearMarks and NvxCursorMarkMatching with the same
//           condition in mode 1 on the table's cursor
// Both run on one table in a child process, the sides taking turns in going
// first; each runs once untimed first. Both must find the same count.
// Counter "vs_cursor": the cursor's time over the controller's (1 means no
// overhead; the goal is at least 1 / 1.2).

#include <benchmark/benchmark.h>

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
#include "api/table/NvxEngTable.h"
#include "bench/BenchChildProcess.h"
#include "bench/BenchCompare.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchValueTable.h"
#include "forms/window/LmxDataController.h"
#include "language/values/Nvx02UserStack.h"

namespace controller_bench {

using nvxbench::Check;
using nvxbench::Timed;

constexpr const char16_t* kCondition = u"$Nr > 900000";

class ControllerEngine {
public:
  ControllerEngine() { Check(NvxEngStart() == 0, "start"); }
  ~ControllerEngine() { NvxEngStop(); }
  ControllerEngine(const ControllerEngine&) = delete;
  ControllerEngine& operator=(const ControllerEngine&) = delete;
};

// "Werte" with Count rows, made through a session of the interface that
// ends before the database component opens the folder.
void BuildControllerTable(const std::string& Folder, int32_t Count) {
  const int16_t session = NvxCreateSession("");
  Check(session > 0, "session");
  Check(NvxCreateDatabase(session, kNvxDirectoryDatabase, Folder.c_str(), 0, 1, u"") == 0, "database");
  Check(NvxOpenDatabase(session, Folder.c_str(), u"", u"", 40960, 0) == 0, "open database");
  const int16_t table = nvxbench::CreateValueTable(session, Count);
  const int16_t cursor = NvxCursorOpen(table, "Fill");
  std::vector<uint8_t> record(static_cast<size_t>(NvxCursorGetRecordSize(cursor)));
  const nvxbench::ValuePlaces places = nvxbench::ValuePlacesOf(cursor);
  std::mt19937 random(20261215);
  for (const nvxbench::ValueRow& row : nvxbench::ShuffledValueRows(Count, random)) {
    Check(NvxCursorInsert(cursor) == 0, "insert");
    Check(NvxCursorReadRecord(cursor, record.data(), static_cast<int32_t>(record.size())) == 0, "buffer");
    nvxbench::WriteValueRow(record.data(), places, row);
    Check(NvxCursorSetRecord(cursor, record.data(), static_cast<int32_t>(record.size())) == 0, "set");
    Check(NvxCursorPostInsert(cursor) == 0, "post");
  }
  Check(NvxCursorClose(cursor) == 0, "close");
  Check(NvxDeleteSession(session) == 0, "end session");
}

class ControllerSides {
public:
  explicit ControllerSides(const std::string& Folder) {
    BuildControllerTable(Folder, nvxbench::RecordCountFrom("NVX_BENCH_CONTROLLER_RECORDS"));
    database_.SetDatabaseName("Bench");
    database_.SetLocation(Folder);
    database_.SetPrivateDir(Folder + "-private");
    table_.SetDatabaseName("Bench");
    table_.SetTableName("Werte");
    table_.Open();
    table_.First();
    controller_.SetDataSet(&table_);
  }
  ~ControllerSides() {
    try {
      table_.Close();
      database_.Close();
    } catch (...) {
    }
  }

  int64_t ThroughController() {
    TUserStackBuilder builder;
    builder.Begin();
    Check(builder.PushInt64(0) == 0 && builder.PushInt64(0) == 0 && builder.PushText(kCondition) == 0 &&
              builder.PushInt64(1) == 0 && builder.PushInt64(2) == 0,
          "stack");
    TUserStack stack = builder.Stack();
    int16_t error = 0;
    controller_.EasyCommand(235, nvx::forms::kRcBySelection, error, stack, true);
    Check(error == 0, "BySelection");
    return stack[0].Int64();
  }

  int64_t OnCursor() {
    const int16_t cursor = table_.CursorHandle();
    Check(NvxCursorClearMarks(cursor) == 0, "clear marks");
    const int32_t found = NvxCursorMarkMatching(cursor, kCondition, 1, nullptr);
    Check(found >= 0, "mark matching");
    return found;
  }

private:
  ControllerEngine engine_; // first: it outlives the components
  nvx::dataset::TNvxDatabase database_;
  nvx::dataset::TNvxTable table_;
  nvx::forms::TLmxDataController controller_;
};

// {controller seconds, cursor seconds, controller count, cursor count}.
std::vector<double> MeasureControllerSides(bool ControllerFirst) {
  return nvxbench::RunInChildProcess([ControllerFirst] {
    nvxbench::ScratchFolder folder;
    ControllerSides sides(folder.Folder() + "/side");
    (void)sides.ThroughController();
    (void)sides.OnCursor();
    int64_t viaController = 0, viaCursor = 0;
    double controllerSeconds = 0, cursorSeconds = 0;
    const auto controller = [&] { controllerSeconds = Timed([&] { viaController = sides.ThroughController(); }); };
    const auto cursor = [&] { cursorSeconds = Timed([&] { viaCursor = sides.OnCursor(); }); };
    if (ControllerFirst) {
      controller();
      cursor();
    } else {
      cursor();
      controller();
    }
    return std::vector<double>{controllerSeconds, cursorSeconds, static_cast<double>(viaController),
                               static_cast<double>(viaCursor)};
  });
}

void BM_ControllerBySelection1M(benchmark::State& state) {
  static int round = 0;
  const bool controllerFirst = round++ % 2 == 0;
  for (auto _ : state) {
    std::vector<double> times;
    try {
      times = MeasureControllerSides(controllerFirst);
    } catch (const std::exception& error) {
      return state.SkipWithError(error.what());
    }
    if (times.at(2) != times.at(3) || times.at(2) <= 0) return state.SkipWithError("the sides found different counts");
    state.counters["matches"] = times.at(2);
    nvxbench::ReportComparison(state, "cursor", times.at(0), times.at(1), 1);
  }
}
BENCHMARK(BM_ControllerBySelection1M)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

} // namespace controller_bench
