#pragma once
// Memo and blob chains as a block scan shows them (internal to the engine
// table's consistency check and its crash recovery): where a chain ends, and
// which blocks the chains of the records use.

#include <cstdint>
#include <vector>

#include "storage/NvxBlobFile.h"

namespace nvx::engine {

// Whether the Index-th block (0 first) of a chain is its last: a memo chain
// ends in the block that holds its text's end; a blob chain once its blocks
// hold Length bytes (the first block's Info).
inline bool NvxChainEndsAt(const TNvxBlockScanEntry& Block, int32_t Index, int32_t Length, int32_t BlockSize,
                           bool Memo) noexcept {
  if (Memo) return Block.Terminated != 0;
  const int64_t held = int64_t{BlockSize} - 8 + int64_t{Index} * (BlockSize - 4);
  return held >= Length;
}

// The link of a scanned block to the next block of its chain.
inline int32_t NvxChainLink(const TNvxBlockScanEntry& Block, bool Memo) noexcept {
  return Memo ? (Block.Link & TNvxBlockedBinaryFile::kBlockNumberMask) : Block.Link;
}

// Marks in Used (indexed by block number, BlockCount + 1 entries) the blocks
// of the chain at First. A chain that leaves the scanned blocks or meets a
// marked block ends there.
inline void NvxMarkChain(const std::vector<TNvxBlockScanEntry>& Blocks, int32_t BlockSize, bool Memo, int32_t First,
                         std::vector<bool>& Used) {
  const auto scanned = static_cast<int32_t>(Blocks.size());
  int32_t block = First;
  const int32_t length = First >= 1 && First <= scanned ? Blocks[static_cast<size_t>(First - 1)].Info : 0;
  for (int32_t index = 0; block >= 1 && block < static_cast<int32_t>(Used.size()) && !Used[static_cast<size_t>(block)];
       ++index) {
    Used[static_cast<size_t>(block)] = true;
    if (block > scanned) return;
    const TNvxBlockScanEntry& entry = Blocks[static_cast<size_t>(block - 1)];
    if (NvxChainEndsAt(entry, index, length, BlockSize, Memo)) return;
    block = NvxChainLink(entry, Memo);
  }
}

} // namespace nvx::engine
