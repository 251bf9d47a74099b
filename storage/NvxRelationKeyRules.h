#pragma once
// What the relation's index, key and link files share: the parts of an index
// description as the key routines see them, and how a part's bytes are laid
// out, ordered and bounded. Internal to the relation unit.

#include <cstdint>
#include <span>

#include "storage/NvxIndexFile.h"
#include "storage/NvxIndexKeyPlan.h"
#include "storage/NvxRelationValueRules.h"

class TNvxServices;

// Bit 14 of a part's column word: the part is a language variable's value.
inline constexpr uint16_t kNvxIndexVariablePart = 0x4000;

// One part of an index description as the key routines read it.
struct TNvxKeyPart {
  // Unbound: a part with column word -1 after the first, whose value the
  // writer of the key supplies (the category of a word index's links); a
  // key built from a record leaves it zero.
  enum class TKind : uint8_t { Column, Expression, Variable, Unbound };

  TKind Kind = TKind::Column;
  // The column number, or the variable's number.
  int32_t Number = 0;
  bool Descending = false;
  int16_t Length = 0;
  uint8_t Type = 0;

  // Part is the Position-th part (from 1) of its description.
  static TNvxKeyPart Of(const TNvxIndexPart& Part, int32_t Position = 1) noexcept {
    TNvxKeyPart part;
    const auto word = static_cast<uint16_t>(Part.Column);
    part.Length = Part.Length;
    part.Type = Part.Type;
    if (Part.Column == kNvxExpressionColumn) {
      part.Kind = Position == 1 ? TKind::Expression : TKind::Unbound;
    } else if ((word & kNvxIndexVariablePart) != 0) {
      part.Kind = TKind::Variable;
      part.Number = word & ~kNvxIndexVariablePart;
    } else {
      part.Number = word & kNvxIndexColumnMask;
      part.Descending = (word & kNvxIndexDescending) != 0;
    }
    return part;
  }
};

// Walks the parts of a description up to the first column word 0, with each
// part's offset in the key.
template <class TVisit>
void NvxForEachKeyPart(std::span<const uint8_t> Desc, TVisit&& Visit) {
  int32_t offset = 4;
  for (int32_t i = 1; i <= kNvxIndexMaxParts; ++i) {
    const TNvxIndexPart raw = NvxIndexDescPart(Desc, i);
    if (raw.Column == 0) return;
    const TNvxKeyPart part = TNvxKeyPart::Of(raw, i);
    if (!Visit(i, part, offset)) return;
    offset += part.Kind == TNvxKeyPart::TKind::Expression ? kNvxExpressionPartLength : part.Length;
  }
}

// The form of a part: a column part as its column, an expression or
// variable part written with a flag byte that does not order.
TNvxPartForm NvxPartForm(const TNvxKeyPart& Part, const TNvxColumnDef* Column) noexcept;

// The order of two part values: below 0, 0, above 0.
int NvxComparePartValues(const TNvxServices& Services, int16_t Level, const uint8_t* A, const uint8_t* B,
                         const TNvxPartForm& Form);

// Makes Part (Form.Length bytes) the highest value of its form, or the lowest
// (null, where nulls order first); the bound of a range left open.
void NvxWritePartExtreme(uint8_t* Part, int16_t Level, const TNvxPartForm& Form, bool Highest);

// The record number a key starts with.
inline int32_t NvxKeyRecordNo(const uint8_t* Key) noexcept { return ThvMemory::ReadInteger(Key, 0); }
inline void NvxSetKeyRecordNo(uint8_t* Key, int32_t RecordNo) noexcept { ThvMemory::WriteInteger(Key, 0, RecordNo); }
