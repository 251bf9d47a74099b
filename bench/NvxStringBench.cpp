// The collation compare beside a plain byte compare, and the wildcard matcher
// beside the C library's fnmatch, on the same inputs: BM_Collate/<case> against
// BM_Memcmp/<case>, BM_Wildcard/<case> against BM_Fnmatch/<case>.

#include <benchmark/benchmark.h>

#include <fnmatch.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/NvxString.h"

namespace {

struct ComparePair {
  const char* name;
  std::string a, b;
};

std::vector<ComparePair> ComparePairs() {
  const std::string key = "Kundennummer 0012345 Hauptstrasse 17 Berlin";
  std::string early = key, late = key;
  early[2] = 'X';
  late[late.size() - 2] = 'X';
  std::string upper = key;
  for (char& c : upper) c = NvxUpCase(c);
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

int Register() {
  for (const ComparePair& p : ComparePairs()) {
    benchmark::RegisterBenchmark((std::string("BM_Collate/") + p.name).c_str(), [p](benchmark::State& state) {
      for (auto _ : state)
        benchmark::DoNotOptimize(NvxCollateCompare(p.a.data(), p.b.data(), static_cast<int32_t>(p.a.size()),
                                                   static_cast<int32_t>(p.b.size()), 0));
    });
    benchmark::RegisterBenchmark((std::string("BM_Memcmp/") + p.name).c_str(), [p](benchmark::State& state) {
      for (auto _ : state) {
        const size_t n = std::min(p.a.size(), p.b.size());
        int r = std::memcmp(p.a.data(), p.b.data(), n);
        if (r == 0) r = (p.a.size() > n) - (p.b.size() > n);
        benchmark::DoNotOptimize(r);
      }
    });
  }
  for (const WildcardCase& w : WildcardCases()) {
    benchmark::RegisterBenchmark((std::string("BM_Wildcard/") + w.name).c_str(), [w](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(NvxMatchWildcard(w.text, w.pattern));
    });
    benchmark::RegisterBenchmark((std::string("BM_Fnmatch/") + w.name).c_str(), [w](benchmark::State& state) {
      for (auto _ : state)
        benchmark::DoNotOptimize(fnmatch(w.pattern.c_str(), w.text.c_str(), FNM_NOESCAPE | FNM_CASEFOLD));
    });
  }
  return 0;
}

const int registered = Register();

} // namespace
