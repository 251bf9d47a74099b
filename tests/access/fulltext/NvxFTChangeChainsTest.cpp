// The packed change chains: what goes in comes out, oldest first, for any
// record number and change (distances across the whole 32-bit range, changes
// of 0, +1, -1 and the extremes), with chains growing side by side so that
// their chunks interleave and changes run on from one chunk into the next.

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "access/fulltext/NvxFTChangeChains.h"

namespace {
namespace ft_change_chains_test {

using TChanges = std::vector<std::pair<int32_t, int32_t>>; // (record, change)

TChanges Read(const TNvxChangeChains& Chains, const TNvxChangeChain& Chain) {
  std::vector<TNvxKeywordChange> read;
  Chains.Read(Chain, read);
  TChanges changes;
  for (const TNvxKeywordChange& change : read) changes.emplace_back(change.RecordNo, change.Change);
  return changes;
}

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

TEST(FulltextChangeChains, ChangesOfAnyRecordAndSizeComeBackInTheirOrder) {
  const std::vector<TChanges> cases = {
      {},
      {{1, 1}},
      {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}},
      {{5, 0}, {4, -1}, {7, 2}, {1, 32767}, {2, -32768}},
      {{kMax, 1}, {kMin, kMin}, {kMax, kMax}, {0, -1}, {kMin, 1}, {-5, 3}},
      {{0, 0}, {0, 0}},
  };
  TNvxChangeChains chains;
  std::vector<TNvxChangeChain> chain(cases.size());
  // Round by round, one change per case: the chains' chunks interleave.
  for (size_t round = 0;; ++round) {
    bool any = false;
    for (size_t c = 0; c < cases.size(); ++c) {
      if (round >= cases[c].size()) continue;
      chains.Append(chain[c], {cases[c][round].first, cases[c][round].second});
      any = true;
    }
    if (!any) break;
  }
  for (size_t c = 0; c < cases.size(); ++c) EXPECT_EQ(Read(chains, chain[c]), cases[c]) << "case " << c;
}

// A build's mix: a few chains of many changes (past the largest chunk) beside
// many short ones, with changes other than +1 now and then.
TEST(FulltextChangeChains, ManyChainsOfMixedLengthsEqualAPlainModel) {
  TNvxChangeChains chains;
  std::vector<TNvxChangeChain> chain(500);
  std::vector<TChanges> model(chain.size());
  std::mt19937 random(4711);
  for (int32_t record = 1; record <= 20000; ++record) {
    for (int words = 0; words < 6; ++words) {
      const size_t c = random() % 4 == 0 ? random() % chain.size() : random() % 5;
      if (!model[c].empty() && model[c].back().first == record) continue;
      const int32_t change = random() % 10 == 0 ? -static_cast<int32_t>(random() % 70000) : 1;
      chains.Append(chain[c], {record, change});
      model[c].emplace_back(record, change);
    }
  }
  for (size_t c = 0; c < chain.size(); ++c) ASSERT_EQ(Read(chains, chain[c]), model[c]) << "chain " << c;
  EXPECT_GT(chains.MemoryBytes(), 0u);
  chains.Clear();
  TNvxChangeChain fresh;
  chains.Append(fresh, {3, 1});
  EXPECT_EQ(Read(chains, fresh), (TChanges{{3, 1}}));
}

} // namespace ft_change_chains_test
} // namespace
