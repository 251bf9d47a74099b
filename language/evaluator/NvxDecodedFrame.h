#pragma once
// TNvxDecodedFrame: the plain variables a decoded code names, found in the
// variable store once per run instead of once per access. An entry holds
// while nothing but the decoded form ran since it was found: the evaluator
// forgets them all (Invalidate) wherever other code may have changed the
// store (a statement handed back to the reference walker, an assignment
// through the store, a field read, a run of another code).

#include <array>
#include <cstdint>

class TNvxSingleVariable;

class TNvxDecodedFrame {
public:
  // Places beyond this many variables of a code are found anew per access.
  static constexpr uint16_t kPlaces = 16;

  void Invalidate() noexcept { ++generation_; }

  // The variable found for place Local since the last Invalidate, else
  // nullptr (not found yet, not plain, or beyond the places kept).
  TNvxSingleVariable* Found(uint16_t Local) const noexcept {
    if (Local >= kPlaces) return nullptr;
    const TEntry& entry = entries_[Local];
    return entry.Generation == generation_ ? entry.Variable : nullptr;
  }
  void Remember(uint16_t Local, TNvxSingleVariable* Variable) noexcept {
    if (Local < kPlaces) entries_[Local] = {generation_, Variable};
  }

private:
  struct TEntry {
    uint64_t Generation = 0;
    TNvxSingleVariable* Variable = nullptr;
  };
  std::array<TEntry, kPlaces> entries_{};
  uint64_t generation_ = 1;
};
