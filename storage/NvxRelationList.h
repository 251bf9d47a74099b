#pragma once
// The process-wide table of open relations, and the result of a full-text
// search.
//
// Every session installs each relation of its slots under a global relation
// number made of the session's handle H (1 to 100) and the slot L (1 to 254):
// (H - 1) * 256 + L. Code that holds such a number (a link column's target, an
// evaluation context, the engine interface) reaches the relation through it
// without going through the session. The list does not own the relations.
// Each session writes only the entries of its own handle; entries are read and
// written atomically, so a reader on another thread sees a relation or none.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/NvxBitArray.h"
#include "foundation/NvxBookmarks.h"
#include "foundation/hvUtils.h"
#include "storage/NvxServicesSlots.h"

class TNvxRelation;

class TRelationList : public TObject {
public:
  static constexpr int16_t kMaxSessions = 100;
  // The highest global number a relation can have: slot 254 of session 100.
  static constexpr int16_t kMaxGlobal = (kMaxSessions - 1) * 256 + kNvxLastSlot;

  TRelationList() = default;
  TRelationList(const TRelationList&) = delete;
  TRelationList& operator=(const TRelationList&) = delete;

  // (Handle - 1) * 256 + Slot when Slot is above 0; Slot itself otherwise.
  static int16_t GlobalNumber(int16_t Handle, int16_t Slot) noexcept;
  // The slot: the low byte.
  static int16_t LocalNumber(int16_t Global) noexcept;
  // The session handle: Global div 256 + 1.
  static int16_t SessionNumber(int16_t Global) noexcept;

  // The entry; none for a number outside 1 to kMaxGlobal.
  TNvxRelation* GetItem(int16_t Global) const noexcept;
  // Stores or empties an entry; a number outside 1 to kMaxGlobal fails its precondition.
  void SetItem(int16_t Global, TNvxRelation* Relation);
  void Clear(int16_t Global) { SetItem(Global, nullptr); }
  TNvxRelation* GetRelation(int16_t Handle, int16_t Slot) const noexcept {
    return GetItem(GlobalNumber(Handle, Slot));
  }
  // Global lies in 1 to kMaxGlobal, holds a relation, and the relation is open.
  bool IsOpen(int16_t Global) const;
  bool Exists(int16_t Handle, int16_t Slot) const { return IsOpen(GlobalNumber(Handle, Slot)); }

private:
  std::array<std::atomic<TNvxRelation*>, kMaxGlobal + 1> items_{};
};

// The one list of the process.
TRelationList& NvxRelationList();

// The slot set that holds only the slot of a global relation number.
TNvxRltnSet RltnSetOfGlobal(int16_t Global) noexcept;

// The records a full-text search found: bit n - 1 stands for record number n.
// The result keeps no ranking.
class TNvxFulltextResult : public TObject {
public:
  // RecordCount bits, all clear (a negative count gives none).
  TNvxFulltextResult(std::string_view Name, int32_t RecordCount, std::u16string_view Text);

  // The full-text index that produced the result, and the search text.
  const std::string& Name() const noexcept { return name_; }
  const std::u16string& Text() const noexcept { return text_; }
  const TNvxBitArray& Bits() const noexcept { return *bits_; }

  int32_t GetBitCount() const noexcept { return bits_->BitCount(); }
  // Record numbers outside 1 to GetBitCount change nothing.
  void Include(int32_t RecordNo);
  void Exclude(int32_t RecordNo);
  // False outside 1 to GetBitCount.
  bool Contains(int32_t RecordNo) const noexcept;
  void ClearAll() noexcept { bits_->ClearAll(); }
  void IncludeAll() noexcept { bits_->IncludeAll(); }
  // Over the shorter byte length of the two arrays.
  void AssignBits(const TNvxBitArray& Source) noexcept;
  void AndBits(const TNvxBitArray& Other) noexcept;
  void AndWith(const TNvxFulltextResult& Other) noexcept { AndBits(*Other.bits_); }
  void OrWith(const TNvxFulltextResult& Other) noexcept;

  // Applies the result to a list of record numbers, in ascending record
  // numbers: Mode 1 replaces the list by the matches, 2 toggles each match
  // (symmetric difference), 3 removes the matches, 6 removes every record that
  // is no match; any other mode changes nothing.
  void ApplyToBookmarks(TNvxBookmarkList& List, int16_t Mode) const;
  // Always 0: the result keeps no ranking.
  int32_t GetRank(int32_t RecordNo) const noexcept;

private:
  std::string name_;
  std::u16string text_;
  std::unique_ptr<TNvxBitArray> bits_;
};
