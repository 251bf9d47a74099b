#pragma once
// Slot sets and slot arrays, with which every layer above the table files
// names groups of relation slots, and index field lists. Kept apart from the
// services object so that the language seams can name them alone.

#include <array>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Slot sets and slot arrays

// A relation slot of a session: 1 to 254 in use, 0 none.
using TNvxRltnIdx = int16_t;
inline constexpr TNvxRltnIdx kNvxFirstSlot = 1;
inline constexpr TNvxRltnIdx kNvxLastSlot = 254;

// A set of slot numbers 0 to 255 (members 1 to 254 are used): bit n is bit
// n mod 32 of word n div 32.
struct TNvxRltnSet {
  std::array<uint32_t, 8> Words{};
  friend bool operator==(const TNvxRltnSet&, const TNvxRltnSet&) = default;
};
static_assert(sizeof(TNvxRltnSet) == 32);

// Up to 254 slots; a negative entry ends a shorter array, entries equal to 0
// are skipped by every reader.
using TNvxRltnArray = std::array<TNvxRltnIdx, 254>;

// Numbers outside 0..255 are never members: including or excluding one changes nothing.
void RltnSetInclude(TNvxRltnSet& Set, int32_t N) noexcept;
void RltnSetIncludeInto(const TNvxRltnSet& Set, int32_t N, TNvxRltnSet& Out) noexcept;
void RltnSetAdd(TNvxRltnSet& Set, const TNvxRltnSet& Other) noexcept;
void RltnSetUnion(const TNvxRltnSet& A, const TNvxRltnSet& B, TNvxRltnSet& Out) noexcept;
void RltnSetExclude(TNvxRltnSet& Set, int32_t N) noexcept;
void RltnSetSubtract(TNvxRltnSet& Set, const TNvxRltnSet& Other) noexcept;
bool RltnSetIsEmpty(const TNvxRltnSet& Set) noexcept;
void RltnSetClear(TNvxRltnSet& Set) noexcept;
// All slot numbers 1 to 254.
void RltnSetFill(TNvxRltnSet& Set) noexcept;
TNvxRltnSet RltnSetOf(int32_t N) noexcept;
bool RltnSetContains(const TNvxRltnSet& Set, int32_t N) noexcept;
// The slot numbers 1 to 254 that are not in Set.
TNvxRltnSet RltnSetComplement(const TNvxRltnSet& Set) noexcept;
// True when every member of A is in B.
bool RltnSetIsSubset(const TNvxRltnSet& A, const TNvxRltnSet& B) noexcept;
// Writes the members 1 to 254 in ascending order; ends the array with -1 when
// fewer than 254 were written.
void RltnSetToArray(const TNvxRltnSet& Set, TNvxRltnArray& Array) noexcept;
// The 0-based position of the first entry equal to N, -1 when absent; the
// search ends at the first negative entry.
int32_t RltnArrayIndexOf(const TNvxRltnArray& Array, int32_t N) noexcept;
// The first entry that is a member of Set, 0 when none; the search ends at the
// first negative entry.
TNvxRltnIdx RltnArrayFirstIn(const TNvxRltnArray& Array, const TNvxRltnSet& Set) noexcept;

// ---------------------------------------------------------------------------
// Index field lists

// An index part is 5 bytes: 16-bit column word, 16-bit part length, type byte
// (the index file's layout). A list ends at the first part whose column word is 0.
inline constexpr size_t kNvxIndexFieldRecSize = 5;
inline constexpr size_t kNvxIndexFieldCount = 256;
inline constexpr size_t kNvxShortIndexFieldCount = 10;
using TNvxIndexFieldList = std::array<uint8_t, kNvxIndexFieldCount * kNvxIndexFieldRecSize>;
using TNvxShortIndexFieldList = std::array<uint8_t, kNvxShortIndexFieldCount * kNvxIndexFieldRecSize>;

void ClearShortIndexFields(TNvxShortIndexFieldList& List) noexcept;
void ClearIndexFields(TNvxIndexFieldList& List) noexcept;
// Zeroes List and copies the 50 bytes of Short into its start.
void IndexFieldsFromShort(TNvxIndexFieldList& List, const TNvxShortIndexFieldList& Short) noexcept;
