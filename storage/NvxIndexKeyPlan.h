#pragma once
// How the parts of an index key are laid out and ordered, and the comparison
// plan of a whole key: its parts with offsets and forms, worked out once from
// the index description so that comparing two keys reads no description.

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/NvxString.h"

class TNvxServices;
struct TNvxIntegerKeyOrder;

// How a part's bytes are laid out and take part in the order.
struct TNvxPartForm {
  uint8_t Type = 0;
  int16_t Length = 0;
  // The part's last byte is a null-flag byte (1 present, 0 null).
  bool FlagByte = false;
  // The flag byte orders: at levels 4 and 5 nulls before every value, below
  // as the last criterion between equal values.
  bool NullsOrdered = false;
};

// A part as the comparison reads it: its form and what follows from the form
// and the level (where a text's characters start and how many fit).
struct TNvxPartOrder {
  TNvxPartForm Form;
  int32_t Offset = 0; // in the key
  bool Descending = false;
  // The form is too short for its type: the part orders nothing.
  bool Orderless = false;
  uint8_t TextLengthBytes = 0; // 0, 1 or 2 bytes of length before a text
  int32_t TextCapacity = 0;    // characters a text part holds

  static TNvxPartOrder Of(const TNvxPartForm& Form, int16_t Level) noexcept;
};

// The order of two part values (the part's own bytes): below 0, 0, above 0.
int NvxComparePartOrder(const TNvxServices& Services, int16_t Level, const uint8_t* A, const uint8_t* B,
                        const TNvxPartOrder& Part);

// The order of two text parts (ctString or ctWideString) under collation Flags.
int NvxCompareTextParts(const TNvxServices& Services, int16_t Level, const uint8_t* A, const uint8_t* B,
                        const TNvxPartOrder& Part, TNvxCollateFlags Flags);

// The parts of a key in order, for one level, with the stamp of the column
// definitions they were read from. Made when an index is opened, the plan
// chooses once how its keys compare: a single 4-byte integer part compares as
// integers, a run of unsigned byte parts with memcmp, any other key part by
// part through a comparer chosen per part type. Every choice orders exactly
// as the general comparison (CompareGeneral) does and reads the stored key
// bytes as they are.
class TNvxKeyPlan {
public:
  // How the plan compares whole keys.
  enum class TKind : uint8_t { SingleInteger, Bytes, ByParts };

  TNvxKeyPlan(std::vector<TNvxPartOrder> Parts, int16_t Level, const void* Columns, uint64_t ColumnsGeneration);

  // Made for this level and this state of these column definitions.
  bool Fits(int16_t Level, const void* Columns, uint64_t ColumnsGeneration) const noexcept {
    return Level == level_ && Columns == columns_ && ColumnsGeneration == columnsGeneration_;
  }
  // The order of two keys by their parts (record numbers aside). A part whose
  // bytes agree in both keys orders them equal whatever its type: a ByParts
  // plan compares from the part that holds the first byte that differs.
  int Compare(const TNvxServices& Services, const uint8_t* KeyA, const uint8_t* KeyB) const {
    return compareKeys_(*this, Services, KeyA, KeyB);
  }
  // The same order part by part through NvxComparePartOrder: the reference
  // the specialised comparison keeps to.
  int CompareGeneral(const TNvxServices& Services, const uint8_t* KeyA, const uint8_t* KeyB) const;
  TKind Kind() const noexcept { return kind_; }
  // A SingleInteger plan's order of whole keys (its part, then the record
  // number) as the tree compares it inline; false for other plans.
  bool IntegerKeyOrder(TNvxIntegerKeyOrder& Order) const noexcept;

  // Compares one part; chosen per part type and level when the plan is made.
  using TPartCompare = int (*)(const TNvxServices& Services, int16_t Level, const uint8_t* A, const uint8_t* B,
                               const TNvxPartOrder& Part);

private:
  using TKeyCompare = int (*)(const TNvxKeyPlan& Plan, const TNvxServices& Services, const uint8_t* KeyA,
                              const uint8_t* KeyB);
  struct TPlannedPart {
    TNvxPartOrder Order;
    TPartCompare Compare;
    // A text of one length byte under the built-in collation (unless a driver
    // is loaded): the first differing character can decide alone.
    bool CollatedText = false;
  };

  static int CompareSingleInteger(const TNvxKeyPlan& Plan, const TNvxServices& Services, const uint8_t* KeyA,
                                  const uint8_t* KeyB);
  static int CompareBytes(const TNvxKeyPlan& Plan, const TNvxServices& Services, const uint8_t* KeyA,
                          const uint8_t* KeyB);
  static int CompareByParts(const TNvxKeyPlan& Plan, const TNvxServices& Services, const uint8_t* KeyA,
                            const uint8_t* KeyB);
  void ChooseComparison();

  std::vector<TPlannedPart> parts_;
  int16_t level_;
  const void* columns_;
  uint64_t columnsGeneration_;
  TKind kind_ = TKind::ByParts;
  TKeyCompare compareKeys_ = &CompareByParts;
  // The bytes a Bytes plan compares: from offset bytesStart_, bytesCount_ of them.
  int32_t bytesStart_ = 0;
  int32_t bytesCount_ = 0;
  // The bytes the parts of a ByParts plan lie in: from partsStart_ to partsEnd_.
  int32_t partsStart_ = 0;
  int32_t partsEnd_ = 0;
};

// The comparer a plan chooses for a part at a level; NvxComparePartOrder's
// order in every case.
TNvxKeyPlan::TPartCompare NvxPartComparer(const TNvxPartOrder& Part, int16_t Level) noexcept;

// The order of two text parts (ctString) as NvxComparePartOrder orders them,
// the flag byte's rule included, without its type switch: the comparer a plan
// chooses for such a part.
int NvxCompareStringParts(const TNvxServices& Services, int16_t Level, const uint8_t* A, const uint8_t* B,
                          const TNvxPartOrder& Part);

// A key plan bound to the services it compares under, for the comparisons of
// one tree operation: its owner resolves the plan once when the operation
// starts (TNvxIndexFile), and each comparison then goes straight to it.
struct TNvxPlannedKeyCompare {
  const TNvxKeyPlan* Plan = nullptr;
  const TNvxServices* Services = nullptr;

  // The tree's comparison (TNvxBTreeCompare) with a TNvxPlannedKeyCompare as
  // Data: by the plan's parts, then by record number; keys of equal parts
  // clear State (the distinct-keys flag).
  static bool KeysBefore(void* Data, const uint8_t* KeyA, const uint8_t* KeyB, uint8_t& State, void* Extra);
};
