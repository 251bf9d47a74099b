#pragma once
// Spilling: a writer whose changes have modified more pages than the cache
// budget leaves room for writes them to their files before its transaction
// ends, so that a transaction of any size runs within the budget.
//
// The cache never writes a modified page of its own accord: only the writer
// knows when the journal entries that undo its changes are durable, and a
// page may reach its file only after that (doc/formats/redo-log.md,
// "Spilling"). So the writer asks at a point between two of its changes
// whether a spill is due, and spills with its own flush, journal first.
//
// Due: the cache's modified pages (of every writer) hold more than seven
// eighths of the budget (a page changed again before the spill is written
// once: the more of the budget they may hold, the fewer pages a change
// larger than the budget writes again; the last eighth keeps the pages
// being read), and they grew by more than a quarter of the budget since the
// lowest count this writer saw after its last spill. The second rule keeps a writer from spilling at every
// change when the pages over the mark are another writer's, which it cannot
// write. A cache without a budget (0) never asks for a spill.
//
// Usage (one object per writer):
//   if (spill.Due(manager)) {
//     journal->Flush();   // durable first
//     files->Flush();     // then the pages
//     spill.Spilled(manager);
//   }

#include <cstdint>

class TNvxPageManager;

class TNvxPageSpill {
public:
  // The bytes of modified pages above which writers spill, for a budget.
  static constexpr int64_t Threshold(int64_t CacheLimit) noexcept { return CacheLimit / 8 * 7; }
  // The growth since a writer's last spill that a new one needs.
  static constexpr int64_t Growth(int64_t CacheLimit) noexcept { return CacheLimit / 4; }
  // The bytes of the most recently used modified pages that a spill within
  // a transaction may leave modified (TNvxFlushSync::Spill): the next spill
  // comes when the modified pages fill the budget.
  static constexpr int64_t Kept(int64_t CacheLimit) noexcept { return CacheLimit / 4 * 3; }

  // Whether this writer should spill now.
  bool Due(const TNvxPageManager& Manager) noexcept;
  // Notes a spill that went through: what stays modified is other writers'.
  void Spilled(const TNvxPageManager& Manager) noexcept;
  // Spills that went through.
  int32_t Count() const noexcept { return count_; }

private:
  int64_t leftAfterSpill_ = 0; // modified bytes after the last spill, lowered as others write theirs
  int32_t count_ = 0;
};
