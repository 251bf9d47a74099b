#pragma once
// The operand of a data loop (job code op 8): which tables the loop walks,
// under which condition, in which order, and where execution goes on after
// it. 129 + L bytes in the job code, the loop's body following them:
//
//   offset  size    field
//     0     32      body tables: the slots the body's code refers to
//    32     32      condition tables: the slots the condition refers to
//    64      4      continue position (int32, absolute)
//    68      2      loop table slot (int16)
//    70      1      main loop: the job's data loop
//    71      1      sorted
//    72      1      dynamic condition: the condition is code that yields its text
//    73      1      job selection: the condition is the job's selection
//    74      2      sort key length (int16)
//    76     50      sort key: a compiled short index key
//   126    1 + L    condition: compiled code as a short string
//   127+L    2      zero
//
// Decode checks every length against the bytes it is given, so a record read
// from a program file never reads past them.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "storage/NvxServicesSlots.h"

inline constexpr int32_t kNvxDataLoopFixedSize = 129;
inline constexpr size_t kNvxSortKeySize = 50;
inline constexpr size_t kNvxMaxLoopCondition = 255;

struct TNvxDataLoopRecord {
  TNvxRltnSet BodyTables{};
  TNvxRltnSet ConditionTables{};
  int32_t ContinuePosition = 0;
  int16_t LoopSlot = 0;
  bool MainLoop = false;
  bool Sorted = false;
  bool DynamicCondition = false;
  bool JobSelection = false;
  int16_t SortKeyLength = 0;
  std::array<uint8_t, kNvxSortKeySize> SortKey{};
  std::string Condition; // at most kNvxMaxLoopCondition bytes

  // The record's bytes; a condition longer than 255 bytes is the caller's
  // error (the compiler refuses it with 75 first).
  std::vector<uint8_t> Encode() const;
  // Reads a record from the start of Bytes: false when they are too short for it.
  static bool Decode(std::span<const uint8_t> Bytes, TNvxDataLoopRecord& Record);
  int32_t Length() const noexcept { return kNvxDataLoopFixedSize + static_cast<int32_t>(Condition.size()); }
};

// The length of the record at the start of Bytes, 0 when they are too short.
int32_t NvxDataLoopRecordLength(std::span<const uint8_t> Bytes) noexcept;
