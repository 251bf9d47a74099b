#pragma once
// How the parts of an index key are laid out and ordered, and the comparison
// plan of a whole key: its parts with offsets and forms, worked out once from
// the index description so that comparing two keys reads no description.

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/NvxString.h"

class TNvxServices;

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
// definitions they were read from.
class TNvxKeyPlan {
public:
  TNvxKeyPlan(std::vector<TNvxPartOrder> Parts, int16_t Level, const void* Columns, uint64_t ColumnsGeneration)
      : parts_(std::move(Parts)), level_(Level), columns_(Columns), columnsGeneration_(ColumnsGeneration) {}

  // Made for this level and this state of these column definitions.
  bool Fits(int16_t Level, const void* Columns, uint64_t ColumnsGeneration) const noexcept {
    return Level == level_ && Columns == columns_ && ColumnsGeneration == columnsGeneration_;
  }
  // The order of two keys by their parts (record numbers aside).
  int Compare(const TNvxServices& Services, const uint8_t* KeyA, const uint8_t* KeyB) const;

private:
  std::vector<TNvxPartOrder> parts_;
  int16_t level_;
  const void* columns_;
  uint64_t columnsGeneration_;
};
