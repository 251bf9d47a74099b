// The collation compare beside a plain byte compare (BM_Collate/<case>,
// "vs_memcmp"), and the wildcard matcher beside the C library's fnmatch
// (BM_Wildcard/<case>, "vs_fnmatch"), on the same inputs: each side runs a
// batch of calls per iteration, in alternating order, and the ratio is the
// peer's time over ours (above 1 = ours is faster).

#include <benchmark/benchmark.h>

#include <fnmatch.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchCompare.h"
#include "foundation/NvxString.h"

namespace string_bench {

// Registers a benchmark for each row of two case tables during static initialisation, so the cases
// exist once the program runs its benchmarks. Each registered lambda wraps our call and the peer's
// in batches and hands both to the shared rotating runner. Wildcard cases must first agree on the
// answer; collation cases are timed without such a check.
struct ComparePair {
  const char* name;
  std::string a, b;
};

std::vector<ComparePair> ComparePairs() {
  const std::string key = "Kundennummer 0012345 Hauptstrasse 17 Berlin";
  std::string early = key, late = key;
  early[2] = 'X';
  // Index 41 of 43, the 'i' of "Berlin", so the compare has to pass 41 equal bytes first.
  late[late.size() - 2] = 'X';
  std::string upper = key;
  for (char& c : upper) c = NvxUpCase(c);
  // The accented literals are split because a hex escape swallows every hex digit after it, such
  // as the "de" of "denscheidt".
  return {
      {"equal", key, key},
      {"early_difference", key, early},
      {"late_difference", key, late},
      {"accented", "M\xFCller-L\xFC" "denscheidt Stra\xDF" "e 5 K\xF6ln", "Muller-Ludenscheidt Strasse 5 Koln"},
      {"case_different", key, upper},
  };
}

struct WildcardCase {
  const char* name;
  std::string text, pattern;
};

std::vector<WildcardCase> WildcardCases() {
  std::string manyStars;
  // With the final "*b" this cannot match a text of only 'a', which is costly for a matcher that
  // retries star positions.
  for (int i = 0; i < 30; ++i) manyStars += "*a";
  return {
      {"prefix", "Kundennummer 0012345", "Kunden*"},
      {"infix", "Kundennummer 0012345 Berlin", "*nummer*Berlin"},
      {"single_chars", "Kundennummer", "K?nd?nn?mm?r"},
      {"no_match", "Kundennummer 0012345 Berlin", "*Hamburg*"},
      {"six_stars_1000", std::string(1000, 'a'), "*a*a*a*a*a*a*b"},
      {"thirty_stars_10000", std::string(10000, 'a'), manyStars + "*b"},
  };
}

constexpr int kCallsPerBatch = 256;

// A side that makes kCallsPerBatch calls of Call.
template <typename CallFn>
std::function<void(int64_t)> Batch(CallFn Call) {
  return [Call](int64_t) {
    for (int i = 0; i < kCallsPerBatch; ++i) benchmark::DoNotOptimize(Call());
  };
}

int Register() {
  for (const ComparePair& p : ComparePairs()) {
    // Captures the pair by value: the vector from ComparePairs() is gone when the benchmark runs.
    benchmark::RegisterBenchmark((std::string("BM_Collate/") + p.name).c_str(), [p](benchmark::State& state) {
      const auto collate = [&p] {
        return NvxCollateCompare(p.a.data(), p.b.data(), static_cast<int32_t>(p.a.size()),
                                 static_cast<int32_t>(p.b.size()), TNvxCollateFlags::None);
      };
      const auto bytes = [&p] {
        const size_t n = std::min(p.a.size(), p.b.size());
        int r = std::memcmp(p.a.data(), p.b.data(), n);
        // On a common prefix the shorter string sorts first: "ab" against "abc" gives 0 - 1 = -1.
        if (r == 0) r = (p.a.size() > n) - (p.b.size() > n);
        return r;
      };
      nvxbench::RunRotating(state, kCallsPerBatch, {"", Batch(collate)}, {{"memcmp", Batch(bytes)}});
    })->Apply(nvxbench::Comparison);
  }
  for (const WildcardCase& w : WildcardCases()) {
    benchmark::RegisterBenchmark((std::string("BM_Wildcard/") + w.name).c_str(), [w](benchmark::State& state) {
      const auto ours = [&w] { return NvxMatchWildcard(w.text, w.pattern); };
      const auto theirs = [&w] { return fnmatch(w.pattern.c_str(), w.text.c_str(), FNM_NOESCAPE | FNM_CASEFOLD); };
      // fnmatch returns 0 for a match, hence the comparison with 0.
      if (ours() != (theirs() == 0)) return state.SkipWithError("the matchers disagree");
      nvxbench::RunRotating(state, kCallsPerBatch, {"", Batch(ours)}, {{"fnmatch", Batch(theirs)}});
    })->Apply(nvxbench::Comparison);
  }
  return 0;
}

// The value is unused; initialising it is what calls Register().
const int registered = Register();

} // namespace string_bench
