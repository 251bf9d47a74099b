// Slot sets, slot arrays and index field lists.

#include "storage/NvxServicesSlots.h"

#include <algorithm>

namespace {

// Include, Exclude and Contains test this before they touch Words: 255 / 32 is 7, the last word,
// while 256 would index word 8, past the end.
constexpr bool IsSetMember(int32_t N) noexcept { return N >= 0 && N <= 255; }
// Valid only after IsSetMember, since a negative N would give a negative shift count. Slot 37 is
// bit 5 of word 1, so the mask is 0x20.
constexpr uint32_t BitOf(int32_t N) noexcept { return uint32_t{1} << (N % 32); }

// Slot 0 and 255 are never used: the words of slots 1 to 254.
constexpr TNvxRltnSet AllSlots() noexcept {
  TNvxRltnSet set;
  set.Words.fill(0xFFFFFFFFu);
  set.Words[0] &= ~uint32_t{1};
  // Bit 31 of word 7 is slot 7 * 32 + 31 = 255.
  set.Words[7] &= ~(uint32_t{1} << 31);
  return set;
}

} // namespace

void RltnSetInclude(TNvxRltnSet& Set, int32_t N) noexcept {
  if (IsSetMember(N)) Set.Words[N / 32] |= BitOf(N);
}

void RltnSetIncludeInto(const TNvxRltnSet& Set, int32_t N, TNvxRltnSet& Out) noexcept {
  Out = Set;
  RltnSetInclude(Out, N);
}

void RltnSetAdd(TNvxRltnSet& Set, const TNvxRltnSet& Other) noexcept {
  for (size_t i = 0; i < Set.Words.size(); ++i) Set.Words[i] |= Other.Words[i];
}

void RltnSetUnion(const TNvxRltnSet& A, const TNvxRltnSet& B, TNvxRltnSet& Out) noexcept {
  // Word i of both inputs is read before word i of Out is written, so Out may be A or B itself.
  for (size_t i = 0; i < Out.Words.size(); ++i) Out.Words[i] = A.Words[i] | B.Words[i];
}

void RltnSetExclude(TNvxRltnSet& Set, int32_t N) noexcept {
  if (IsSetMember(N)) Set.Words[N / 32] &= ~BitOf(N);
}

void RltnSetSubtract(TNvxRltnSet& Set, const TNvxRltnSet& Other) noexcept {
  for (size_t i = 0; i < Set.Words.size(); ++i) Set.Words[i] &= ~Other.Words[i];
}

// Looks at all 256 bits: a set holding just 0 or 255 is not empty, although RltnSetToArray writes
// no slot for it.
bool RltnSetIsEmpty(const TNvxRltnSet& Set) noexcept {
  return std::all_of(Set.Words.begin(), Set.Words.end(), [](uint32_t word) { return word == 0; });
}

void RltnSetClear(TNvxRltnSet& Set) noexcept { Set.Words.fill(0); }

void RltnSetFill(TNvxRltnSet& Set) noexcept { Set = AllSlots(); }

TNvxRltnSet RltnSetOf(int32_t N) noexcept {
  TNvxRltnSet set;
  RltnSetInclude(set, N);
  return set;
}

bool RltnSetContains(const TNvxRltnSet& Set, int32_t N) noexcept {
  return IsSetMember(N) && (Set.Words[N / 32] & BitOf(N)) != 0;
}

TNvxRltnSet RltnSetComplement(const TNvxRltnSet& Set) noexcept {
  // Subtracting from the full set, instead of inverting the words, keeps 0 and 255 out of the
  // result.
  TNvxRltnSet result = AllSlots();
  RltnSetSubtract(result, Set);
  return result;
}

bool RltnSetIsSubset(const TNvxRltnSet& A, const TNvxRltnSet& B) noexcept {
  for (size_t i = 0; i < A.Words.size(); ++i)
    if ((A.Words[i] & ~B.Words[i]) != 0) return false;
  return true;
}

void RltnSetToArray(const TNvxRltnSet& Set, TNvxRltnArray& Array) noexcept {
  size_t count = 0;
  for (int32_t slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot)
    if (RltnSetContains(Set, slot)) Array[count++] = static_cast<TNvxRltnIdx>(slot);
  // A full set fills all 254 entries and leaves no room for the -1, so readers also stop at the
  // array's size. Entries behind the -1 keep their old values.
  if (count < Array.size()) Array[count] = -1;
}

int32_t RltnArrayIndexOf(const TNvxRltnArray& Array, int32_t N) noexcept {
  // A 0 entry does not end the search and still counts in the position: in {5, 0, 9, -1}, 9 is
  // found at 2.
  for (size_t i = 0; i < Array.size() && Array[i] >= 0; ++i)
    if (Array[i] == N) return static_cast<int32_t>(i);
  return -1;
}

TNvxRltnIdx RltnArrayFirstIn(const TNvxRltnArray& Array, const TNvxRltnSet& Set) noexcept {
  for (size_t i = 0; i < Array.size() && Array[i] >= 0; ++i)
    if (Array[i] != 0 && RltnSetContains(Set, Array[i])) return Array[i];
  return 0;
}

void ClearShortIndexFields(TNvxShortIndexFieldList& List) noexcept { List.fill(0); }

void ClearIndexFields(TNvxIndexFieldList& List) noexcept { List.fill(0); }

void IndexFieldsFromShort(TNvxIndexFieldList& List, const TNvxShortIndexFieldList& Short) noexcept {
  // The zeroes behind the copied bytes end the list even when all ten short parts are in use: part
  // 11 then has column word 0.
  List.fill(0);
  std::copy(Short.begin(), Short.end(), List.begin());
}
