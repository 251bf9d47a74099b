#pragma once
// The free chain of a memo or blob file as its writer knows it, so that a
// long value can be placed in few runs of consecutive blocks without
// reading the chain again for every value.
//
// The chain is kept as runs in chain order: within a run each block links to
// the next block number, the last block of a run links to the first of the
// next run, and the last run's last block links to End. A chain walked only
// in part (Complete false) ends, as far as it is known, at End, the first
// block not walked.
//
// Placement is first fit by block number: adjacent runs count as one,
// whatever their places in the chain, so that space freed in pieces joins
// again. Taking blocks out of the middle of the chain changes the links of
// the blocks before the gaps; Remove names them.

#include <cstdint>
#include <vector>

struct TNvxBlockRun {
  int32_t First = 0;
  int32_t Count = 0;
  int32_t Last() const noexcept { return First + Count - 1; }
};

// A block of the free chain whose link changes.
struct TNvxLinkChange {
  int32_t Block = 0;
  int32_t OldLink = 0;
  int32_t NewLink = 0;
};

class TNvxFreeRuns {
public:
  bool Known() const noexcept { return known_; }
  bool Complete() const noexcept { return complete_; }
  // Free blocks known.
  int64_t Blocks() const noexcept { return blocks_; }
  // The chain's first block; End when no block is known.
  int32_t First() const noexcept { return runs_.empty() ? end_ : runs_.front().First; }
  int32_t End() const noexcept { return end_; }

  // The chain is not known (any change made by others, any failure).
  void Forget() noexcept;
  // Starts a walked chain: no runs yet.
  void StartWalk() noexcept;
  // The next block of the walk.
  void AddWalked(int32_t Block);
  // Ends the walk: End is the link of the last block walked.
  void EndWalk(int32_t End, bool Complete) noexcept;

  // Up to Count blocks, ascending: the lowest run (adjacent runs joined)
  // that holds Count blocks; else the runs from the lowest on until Count
  // blocks are found, or every known block. Nothing when the chain is not
  // complete and no run holds Count blocks.
  std::vector<int32_t> Pick(int32_t Count) const;
  // The links that Blocks (ascending, all on the chain) have in the chain.
  std::vector<int32_t> LinksOf(const std::vector<int32_t>& Blocks) const;
  // Takes Blocks (ascending, all on the chain) out of it; returns the link
  // changes (in chain order) that keep the rest one chain. First() then
  // names the new first block.
  std::vector<TNvxLinkChange> Remove(const std::vector<int32_t>& Blocks);
  // The chain's first block was taken; false (and the chain forgotten) when
  // Block or its link is not what the chain says.
  bool TakeFirst(int32_t Block, int32_t Link) noexcept;
  // A freed chain (its blocks in chain order) went to the head; its last
  // block links to Link (the old first block, or the end of an empty chain).
  void PushFront(const std::vector<int32_t>& Chain, int32_t Link);

private:
  // The link of the last block of run At.
  int32_t LinkAfter(size_t At) const noexcept { return At + 1 < runs_.size() ? runs_[At + 1].First : end_; }

  std::vector<TNvxBlockRun> runs_;
  int32_t end_ = 0;
  int64_t blocks_ = 0;
  bool known_ = false;
  bool complete_ = false;
};
