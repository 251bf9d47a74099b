#pragma once
// Comparisons of our code with a peer (another library, or the plain call of
// the operating system or the standard library) on the same work.
//
// Each comparison reports, beside the raw times per operation, the counter
// "[<line>_]vs_<peer>": the peer's time over ours, so that above 1 means ours
// is faster. A comparison benchmark runs kComparisonRepetitions times; the
// closing summary (BenchSummary.h) shows the median of its ratios. Both sides
// run in the same iteration, in an order that rotates from one iteration to the
// next, so that neither always runs on the other's warm or cold caches.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nvxbench {

inline constexpr int kComparisonRepetitions = 3;

// The seconds one run of Work takes, by the steady clock.
template <typename Work>
double Timed(Work&& W) {
  const auto start = std::chrono::steady_clock::now();
  W();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Makes a registered benchmark a comparison: repeated, and shown on the screen
// by its mean, median and spread. Use: BENCHMARK(...)->Apply(nvxbench::Comparison).
void Comparison(benchmark::internal::Benchmark* Benchmark);

// The name of a ratio counter: "vs_<peer>", or "<line>_vs_<peer>".
std::string RatioCounter(std::string_view Peer, std::string_view Line = {});

// Sets "[<line>_]ours_ns" and "[<line>_]<peer>_ns" (per operation) and the
// ratio counter of one comparison.
void ReportComparison(benchmark::State& State, std::string_view Peer, double OursSeconds, double PeerSeconds,
                      double Operations, std::string_view Line = {});

// One side of a comparison. Prepare (if set) runs untimed before each timed
// Run; both get the number of the iteration, the same for every side, so that
// all sides of an iteration work on the same input.
struct Side {
  std::string Name; // the peer's name in counters; unused for our side
  std::function<void(int64_t Iteration)> Run;
  std::function<void(int64_t Iteration)> Prepare = {};
};

// Runs our side and every peer once per benchmark iteration, starting with a
// different side each iteration, and reports each peer against ours. One Run
// does Operations operations.
void RunRotating(benchmark::State& State, double Operations, const Side& Ours, const std::vector<Side>& Peers,
                 std::string_view Line = {});

} // namespace nvxbench
