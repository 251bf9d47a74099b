#pragma once
// The two blocks of job settings that the print-out keeps and the variable
// store saves with every compiled unit (language/variables/Nvx02Host.h):
// the report block (24 bytes of report flags and the last group value) and
// the 540-byte page settings block. Named offsets here, so that the
// print-out, the job interpreter and program files agree on them; the
// settings lines that fill them belong to the job interpreter.

#include <cstdint>

#include "foundation/hvMemory.h"
#include "language/variables/Nvx02Host.h"

// Bytes of TNvxReportBlock::Settings.
namespace NvxReportByte {
inline constexpr int32_t Report = 0;        // 1 report, 0 form letter
inline constexpr int32_t HE = 1;            // the first page start waits for the first record
inline constexpr int32_t GP = 2;            // the group section prints before the first group
inline constexpr int32_t GC = 3;            // page starts (header, columns) only while set
inline constexpr int32_t NL = 4;            // line ends enabled
inline constexpr int32_t PageStarted = 5;
inline constexpr int32_t GroupVariable = 6; // int16
inline constexpr int32_t FooterReserve = 8; // int16: the footer's output lines
inline constexpr int32_t ColumnCounter = 10; // int16
inline constexpr int32_t PS = 12;
inline constexpr int32_t PageBegun = 13;    // a page has begun and not yet ended
inline constexpr int32_t HF = 14;
inline constexpr int32_t FL = 15;
inline constexpr int32_t OutputEnabled = 16; // the page size is known; lines may print
} // namespace NvxReportByte

// Offsets in the page settings block (TNvxUnitBlock).
namespace NvxPageSetting {
inline constexpr int32_t PageHeight = 0;    // int32, device units, as the host gave it
inline constexpr int32_t PageWidth = 4;     // int32
inline constexpr int32_t LeftMargin = 8;    // int16, job units
inline constexpr int32_t TopMargin = 10;    // int16
inline constexpr int32_t RightMargin = 12;  // int16
inline constexpr int32_t BottomMargin = 14; // int16
inline constexpr int32_t DY = 16;           // int16
inline constexpr int32_t DX = 18;           // int16
inline constexpr int32_t FF = 20;           // byte
inline constexpr int32_t DE = 21;           // byte
inline constexpr int32_t Selection = 22;    // short string, 256 bytes
inline constexpr int32_t PageNumberStart = 278; // int16
inline constexpr int32_t RW = 280;          // byte
} // namespace NvxPageSetting

inline int16_t NvxReadInt16(const TNvxUnitBlock& Block, int32_t Offset) {
  return static_cast<int16_t>(ThvMemory::ReadWord(Block.data(), Offset));
}
inline void NvxWriteInt16(TNvxUnitBlock& Block, int32_t Offset, int16_t Value) {
  ThvMemory::WriteWord(Block.data(), Offset, static_cast<uint16_t>(Value));
}
// The int16 fields of the report block (group variable, footer reserve, column counter).
inline int16_t NvxReportInt16(const TNvxReportBlock& Block, int32_t Offset) {
  return static_cast<int16_t>(ThvMemory::ReadWord(Block.Settings.data(), Offset));
}
inline void NvxSetReportInt16(TNvxReportBlock& Block, int32_t Offset, int16_t Value) {
  ThvMemory::WriteWord(Block.Settings.data(), Offset, static_cast<uint16_t>(Value));
}
inline int32_t NvxReadInt32(const TNvxUnitBlock& Block, int32_t Offset) {
  return ThvMemory::ReadInteger(Block.data(), Offset);
}
inline void NvxWriteInt32(TNvxUnitBlock& Block, int32_t Offset, int32_t Value) {
  ThvMemory::WriteInteger(Block.data(), Offset, Value);
}
