/*
 * Gathers summary lines in one process-wide list and, while passing each report on to the display
 * reporter, keeps the counters of runs without errors under their benchmark names. When the run
 * ends, each line is looked up by benchmark and counter, and those found are printed as ratios
 * under their group's heading. Lines without a figure are dropped, so a filtered run gives a
 * shorter summary or none.
 */
#include "bench/BenchSummary.h"

#include <cstdio>
#include <ostream>
#include <utility>

namespace nvxbench {

namespace {

std::vector<SummaryLine>& SummaryLines() {
  // Built on the first call, so static initialisers in other source files can add lines in
  // whatever order they run.
  static std::vector<SummaryLine> lines;
  return lines;
}

// Uses only the function name and arguments, so settings such as a fixed iteration count stay out
// of the key: "BM_BTree" with "8" gives "BM_BTree/8".
std::string NameOf(const benchmark::BenchmarkReporter::Run& Run) {
  const benchmark::BenchmarkName& name = Run.run_name;
  return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
}

} // namespace

bool AddToSummary(std::vector<SummaryLine> Lines) {
  for (SummaryLine& line : Lines) SummaryLines().push_back(std::move(line));
  return true;
}

bool SummaryReporter::ReportContext(const Context& Context) { return display_.ReportContext(Context); }

void SummaryReporter::ReportRuns(const std::vector<Run>& Reports) {
  display_.ReportRuns(Reports);
  for (const Run& run : Reports) {
    if (run.error_occurred) continue;
    // With repetitions, only the median aggregate is kept; the single repetitions match neither
    // branch.
    if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
      medians_[NameOf(run)] = run.counters;
    else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
      singles_[NameOf(run)] = run.counters;
  }
}

void SummaryReporter::Finalize() {
  display_.Finalize();
  std::vector<const SummaryLine*> shown;
  std::vector<double> ratios;
  for (const SummaryLine& line : SummaryLines()) {
    const auto& source = medians_.count(line.Benchmark) != 0 ? medians_ : singles_;
    const auto counters = source.find(line.Benchmark);
    if (counters == source.end()) continue;
    const auto counter = counters->second.find(line.Counter);
    if (counter == counters->second.end()) continue;
    // Both vectors grow together, so one index serves line and ratio below.
    shown.push_back(&line);
    ratios.push_back(counter->second.value);
  }
  if (shown.empty()) return;
  std::ostream& out = display_.GetOutputStream();
  out << "\nSummary: the peer's time over ours (file sizes: the peer's size over ours), median of "
         "the repetitions; above 1 = ours is better\n";
  static constexpr std::pair<SummaryGroup, const char*> kGroups[] = {
      {SummaryGroup::LikeForLike, "Like-for-like peers (same kind of store, same cache budget)"},
      {SummaryGroup::Other, "Other comparisons"},
      {SummaryGroup::OtherKind, "Against a peer of another kind (context, not a goal)"}};
  char row[192];
  for (const auto& [group, heading] : kGroups) {
    bool headed = false;
    for (size_t i = 0; i < shown.size(); ++i) {
      if (shown[i]->Group != group) continue;
      if (!headed) {
        out << "\n" << heading << "\n";
        std::snprintf(row, sizeof row, "%-20s %-66s %7s\n", "Peer", "Line", "Ratio");
        out << row;
        headed = true;
      }
      std::snprintf(row, sizeof row, "%-20s %-66s %7.2f\n", shown[i]->Peer.c_str(), shown[i]->Line.c_str(),
                    ratios[i]);
      out << row;
    }
  }
  out.flush();
}

} // namespace nvxbench
