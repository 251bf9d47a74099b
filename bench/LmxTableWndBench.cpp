// The table window opened on the sample's Kunden table grown to 1,000,000
// records beside the same on 1,000 records, in one run, offscreen: each
// opening builds the standard format, fits the columns to the header and the
// rows in view, paints the window once and closes it again.
//   ours  the table window (designers/tablewindow) on 1,000,000 records
//   peer  the same window on 1,000 records: opening must not grow with the
//         table (the goal is at most 1.5 times the peer's time)
// Each side runs in a child process of its own, the sides taking turns in
// going first; each opens the window seven times and reports the median.
// Counters: "vs_thousand_records" (the peer's median over ours) and per side
// the median opening in ms.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <filesystem>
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
#include "bench/BenchSummary.h"
#include "bench/BenchWindows.h"
#include "controls/grid/LmxControlsGrid.h"
#include "designers/tablewindow/LmxTableWindow.h"
#include "examples/sample/SampleProject.h"

namespace datawnd_bench {
// Appends customers to the sample's Kunden table until it holds Records
// (LmxDataWndBench.cpp).
void GrowCustomers(const std::string& DataFolder, int Records);
} // namespace datawnd_bench

namespace tablewnd_bench {

using nvxbench::NowSeconds;

constexpr int kOpenings = 7;
constexpr int kLargeTable = 1'000'000;
constexpr int kSmallTable = 1'000;

void Check(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(std::string("table window workload: ") + What);
}

// The median opening of a table window on Kunden grown to Records, in ms.
double OpenTableWindows(int Records) {
  nvxbench::ScratchFolder folder;
  const std::string sample = folder.Folder() + "/Beispiel";
  Check(NvxEngStart() == 0, "engine start");
  struct TStop {
    ~TStop() { NvxEngStop(); }
  } stop;
  std::string message;
  Check(nvxsample::MakeSampleProject(sample, false, message), "sample project");
  datawnd_bench::GrowCustomers(sample + "/Daten", Records);
  std::filesystem::create_directory(folder.Folder() + "/private");
  nvxbench::OffscreenApplication application;
  nvx::dataset::TNvxDatabase database;
  database.SetDatabaseName("Beispiel");
  database.SetLocation(sample + "/Daten");
  database.SetPrivateDir(folder.Folder() + "/private");
  std::vector<double> openings;
  for (int opening = 0; opening < kOpenings; ++opening) {
    const double start = NowSeconds();
    {
      designers::TLmxTableWindow window;
      auto table = std::make_unique<nvx::dataset::TNvxTable>();
      table->SetDatabaseName("Beispiel");
      table->SetTableName("Kunden");
      window.SetTable(std::move(table));
      window.OpenDataSets();
      window.RestorePlacement(nullptr);
      window.show();
      QCoreApplication::processEvents();
      window.repaint();
      Check(window.Grid() != nullptr && window.Grid()->Model().rowCount() == Records, "the grid shows every record");
      window.CloseDataSets();
    }
    openings.push_back((NowSeconds() - start) * 1000);
  }
  return nvxbench::StepTimesOf(std::move(openings)).MedianMs;
}

void BM_TableWindowOpening(benchmark::State& state) {
  static int64_t repetition = 0;
  for (auto _ : state) {
    double ours = 0;
    double peer = 0;
    try {
      const auto run = [](int Records) {
        return nvxbench::RunInChildProcess([Records] { return std::vector<double>{OpenTableWindows(Records)}; }).at(0);
      };
      if (repetition++ % 2 == 0) {
        ours = run(kLargeTable);
        peer = run(kSmallTable);
      } else {
        peer = run(kSmallTable);
        ours = run(kLargeTable);
      }
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
    nvxbench::ReportComparison(state, "thousand_records", ours / 1000, peer / 1000, 1);
    state.counters["ours_opening_median_ms"] = ours;
    state.counters["peer_opening_median_ms"] = peer;
  }
}
BENCHMARK(BM_TableWindowOpening)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool kTableWndSummary = nvxbench::AddToSummary(
    {{"BM_TableWindowOpening", nvxbench::RatioCounter("thousand_records"), "the same window on 1,000 records",
      "table window, opening on 1M records", nvxbench::SummaryGroup::LikeForLike}});

} // namespace tablewnd_bench
