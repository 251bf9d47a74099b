/*
 * Turns the measured seconds of our side and its peers into benchmark counters. RunRotating times
 * every side in each iteration, sums the durations per side and hands each peer's total with ours
 * to ReportComparison, which builds the counter names through Prefixed and RatioCounter.
 */
#include "bench/BenchCompare.h"

#include <chrono>
#include <cstdlib>

namespace nvxbench {

void Comparison(benchmark::internal::Benchmark* Benchmark) {
  // NVX_BENCH_REPETITIONS=1 runs each comparison once, for lines too long to
  // repeat in one process (their median is taken over processes).
  const char* repetitions = std::getenv("NVX_BENCH_REPETITIONS");
  // atoi gives 0 for text that is no number, so unset, unreadable, zero and negative values all
  // fall back to kComparisonRepetitions.
  const int count = repetitions != nullptr ? std::atoi(repetitions) : 0;
  Benchmark->Repetitions(count > 0 ? count : kComparisonRepetitions)->DisplayAggregatesOnly(true);
}

namespace {

std::string Prefixed(std::string_view Line, std::string_view Name) {
  return Line.empty() ? std::string(Name) : std::string(Line) + "_" + std::string(Name);
}

} // namespace

std::string RatioCounter(std::string_view Peer, std::string_view Line) {
  return Prefixed(Line, "vs_" + std::string(Peer));
}

void ReportComparison(benchmark::State& State, std::string_view Peer, double OursSeconds, double PeerSeconds,
                      double Operations, std::string_view Line) {
  // For example 0.002 s over 1000 operations is 2000 ns each; a peer that took 0.004 s gets the
  // ratio 2.
  State.counters[Prefixed(Line, "ours_ns")] = OursSeconds * 1e9 / Operations;
  State.counters[Prefixed(Line, std::string(Peer) + "_ns")] = PeerSeconds * 1e9 / Operations;
  State.counters[RatioCounter(Peer, Line)] = PeerSeconds / OursSeconds;
}

void RunRotating(benchmark::State& State, double Operations, const Side& Ours, const std::vector<Side>& Peers,
                 std::string_view Line) {
  using Clock = std::chrono::steady_clock;
  std::vector<const Side*> sides{&Ours};
  for (const Side& peer : Peers) sides.push_back(&peer);
  std::vector<Clock::duration> spent(sides.size(), Clock::duration::zero());
  int64_t iteration = 0;
  for (auto _ : State) {
    for (size_t k = 0; k < sides.size(); ++k) {
      // Index 0 is our side. With three sides, iteration 0 runs 0, 1, 2 and iteration 1 runs 1, 2,
      // 0.
      const size_t s = (size_t(iteration) + k) % sides.size();
      if (sides[s]->Prepare) sides[s]->Prepare(iteration);
      const auto start = Clock::now();
      sides[s]->Run(iteration);
      spent[s] += Clock::now() - start;
    }
    ++iteration;
  }
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  for (size_t s = 1; s < sides.size(); ++s)
    ReportComparison(State, sides[s]->Name, seconds(spent[0]), seconds(spent[s]), Operations * double(iteration), Line);
}

} // namespace nvxbench
