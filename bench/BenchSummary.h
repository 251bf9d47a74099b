#pragma once
// The closing summary of a benchmark run: a short table of the comparisons a
// database user cares about (peer, line, ratio), printed after the raw figures.
// A benchmark file names its summary lines where it registers its benchmarks;
// the reporter picks the median of each line's ratio counter from the runs.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace nvxbench {

// Where a line stands in the summary. The like-for-like comparisons that the
// engine's goals are set against lead (the tree against LMDB, tables against
// SQLite, full-text against FTS5); lines against a peer of another kind (a
// bare tree against a whole SQL engine) come last, as context only.
enum class SummaryGroup { LikeForLike, Other, OtherKind };

struct SummaryLine {
  std::string Benchmark; // as reported, without repetitions: "BM_BTree/8"
  std::string Counter;   // a ratio counter (BenchCompare.h)
  std::string Peer;
  std::string Line;
  SummaryGroup Group = SummaryGroup::Other;
};

// Adds lines to the summary, in the order given; for use in a static initialiser.
bool AddToSummary(std::vector<SummaryLine> Lines);

// Passes everything on to the display reporter and prints the summary when the
// run ends.
class SummaryReporter : public benchmark::BenchmarkReporter {
public:
  explicit SummaryReporter(benchmark::BenchmarkReporter& Display) : display_(Display) {}

  bool ReportContext(const Context& Context) override;
  void ReportRuns(const std::vector<Run>& Reports) override;
  void Finalize() override;

private:
  benchmark::BenchmarkReporter& display_;
  std::map<std::string, benchmark::UserCounters> medians_; // by benchmark name
  std::map<std::string, benchmark::UserCounters> singles_; // runs without repetitions
};

} // namespace nvxbench
