/*
 * Tracks a free chain in memory as runs; blocks themselves are neither read nor written here. A
 * walk (StartWalk, AddWalked per block, EndWalk) fills the runs, and TakeFirst and PushFront then
 * follow changes at the chain's head. For a long value, Pick chooses blocks by number, LinksOf
 * gives their current links, and Remove takes them out and returns the links that must change on
 * disk. LinksOf has to run before Remove, since it derives links from the runs.
 */
#include "storage/NvxBlobFileFreeRuns.h"

#include <algorithm>

// Leaves end_ as it was, so First() means nothing until EndWalk sets it again.
void TNvxFreeRuns::Forget() noexcept {
  runs_.clear();
  blocks_ = 0;
  known_ = false;
  complete_ = false;
}

void TNvxFreeRuns::StartWalk() noexcept {
  Forget();
  known_ = true;
}

void TNvxFreeRuns::AddWalked(int32_t Block) {
  // The walk follows the links: a block right after the last one continues its run.
  if (!runs_.empty() && runs_.back().Last() + 1 == Block)
    ++runs_.back().Count;
  else
    runs_.push_back({Block, 1});
  ++blocks_;
}

void TNvxFreeRuns::EndWalk(int32_t End, bool Complete) noexcept {
  end_ = End;
  complete_ = Complete;
}

// Sorts a copy, because the order of runs_ itself encodes the links. With the chain 9-10, 6-8,
// 4-5, the joined run is 4-10, and Pick(6) gives 4 to 9.
std::vector<int32_t> TNvxFreeRuns::Pick(int32_t Count) const {
  std::vector<TNvxBlockRun> byNumber = runs_;
  std::sort(byNumber.begin(), byNumber.end(),
            [](const TNvxBlockRun& A, const TNvxBlockRun& B) { return A.First < B.First; });
  std::vector<TNvxBlockRun> joined;
  for (const TNvxBlockRun& run : byNumber) {
    if (!joined.empty() && joined.back().Last() + 1 == run.First)
      joined.back().Count += run.Count;
    else
      joined.push_back(run);
  }
  std::vector<int32_t> picked;
  const auto take = [&](const TNvxBlockRun& Run, int32_t Blocks) {
    for (int32_t block = Run.First; block < Run.First + Blocks; ++block)
      picked.push_back(block);
  };
  for (const TNvxBlockRun& run : joined)
    if (run.Count >= Count) {
      take(run, Count);
      return picked;
    }
  // The blocks of a chain known only in part could not all be given.
  if (!complete_)
    return picked;
  // No joined run is long enough here, so each is used up whole until Count is met or the chain
  // runs out.
  for (const TNvxBlockRun& run : joined) {
    const int32_t missing = Count - static_cast<int32_t>(picked.size());
    if (missing <= 0)
      break;
    take(run, std::min(missing, run.Count));
  }
  return picked;
}

std::vector<int32_t> TNvxFreeRuns::LinksOf(const std::vector<int32_t>& Blocks) const {
  std::vector<int32_t> links(Blocks.size(), 0);
  for (size_t at = 0; at < runs_.size(); ++at) {
    const TNvxBlockRun& run = runs_[at];
    for (auto it = std::lower_bound(Blocks.begin(), Blocks.end(), run.First);
         it != Blocks.end() && *it <= run.Last(); ++it)
      links[static_cast<size_t>(it - Blocks.begin())] = *it < run.Last() ? *it + 1 : LinkAfter(at);
  }
  return links;
}

std::vector<TNvxLinkChange> TNvxFreeRuns::Remove(const std::vector<int32_t>& Blocks) {
  // The pieces that stay, in chain order, each with its last block's link.
  struct TPiece {
    TNvxBlockRun Run;
    int32_t OldLink;
  };
  std::vector<TPiece> pieces;
  for (size_t at = 0; at < runs_.size(); ++at) {
    const TNvxBlockRun& run = runs_[at];
    int32_t from = run.First;
    for (auto it = std::lower_bound(Blocks.begin(), Blocks.end(), run.First);
         it != Blocks.end() && *it <= run.Last(); ++it) {
      // The piece before a gap ended in a link to the taken block, so that is its old link.
      if (*it > from)
        pieces.push_back({{from, *it - from}, *it});
      from = *it + 1;
    }
    if (from <= run.Last())
      pieces.push_back({{from, run.Last() - from + 1}, LinkAfter(at)});
  }
  std::vector<TNvxLinkChange> changes;
  std::vector<TNvxBlockRun> runs;
  for (size_t at = 0; at < pieces.size(); ++at) {
    const TPiece& piece = pieces[at];
    const int32_t link = at + 1 < pieces.size() ? pieces[at + 1].Run.First : end_;
    // Taking 4 to 9 from the chain 9-10, 6-8, 4-5 leaves only block 10, whose link changes from 6
    // to end_.
    if (link != piece.OldLink)
      changes.push_back({piece.Run.Last(), piece.OldLink, link});
    if (!runs.empty() && runs.back().Last() + 1 == piece.Run.First)
      runs.back().Count += piece.Run.Count;
    else
      runs.push_back(piece.Run);
  }
  runs_ = std::move(runs);
  blocks_ -= static_cast<int64_t>(Blocks.size());
  return changes;
}

bool TNvxFreeRuns::TakeFirst(int32_t Block, int32_t Link) noexcept {
  if (!known_)
    return false;
  // In a front run 7-9, block 7 must link to 8; a run of one must link to the next run's first
  // block, or end_.
  if (runs_.empty() || runs_.front().First != Block ||
      Link != (runs_.front().Count > 1 ? Block + 1 : LinkAfter(0))) {
    Forget();
    return false;
  }
  TNvxBlockRun& front = runs_.front();
  ++front.First;
  if (--front.Count == 0)
    runs_.erase(runs_.begin());
  --blocks_;
  return true;
}

void TNvxFreeRuns::PushFront(const std::vector<int32_t>& Chain, int32_t Link) {
  if (!known_ || Chain.empty())
    return;
  // With runs present, Link is implied by the front run's first block and is not stored.
  if (runs_.empty())
    end_ = Link;
  std::vector<TNvxBlockRun> pushed;
  for (const int32_t block : Chain) {
    if (!pushed.empty() && pushed.back().Last() + 1 == block)
      ++pushed.back().Count;
    else
      pushed.push_back({block, 1});
  }
  // The pushed chain's last block links to the old head, so adjacent numbers make one run.
  if (!runs_.empty() && pushed.back().Last() + 1 == runs_.front().First) {
    pushed.back().Count += runs_.front().Count;
    runs_.erase(runs_.begin());
  }
  runs_.insert(runs_.begin(), pushed.begin(), pushed.end());
  blocks_ += static_cast<int64_t>(Chain.size());
}
