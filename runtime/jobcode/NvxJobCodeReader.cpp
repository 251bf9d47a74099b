// Checked reads of job code.

#include "runtime/jobcode/NvxJobCodeReader.h"

#include "runtime/jobcode/NvxDataLoopRecord.h"
#include "runtime/jobcode/NvxJobCode.h"

// The offset counts from the operand's first byte, so the operand is read through a copy and
// Position still holds its start for the sum. With Position 10, an offset of 5 leads to 15 and one
// of -9 to 1, while Position ends at 14.
bool TNvxJobCodeReader::JumpTarget(int32_t& Position, int32_t& Target) const noexcept {
  int32_t at = Position;
  int32_t offset = 0;
  if (!Int32(at, offset)) return false;
  // Added in 64 bits, since an offset near the int32 limits would otherwise overflow before the
  // range check.
  const int64_t target = int64_t{Position} + offset;
  if (target < 1 || target > Size()) return false;
  Target = static_cast<int32_t>(target);
  Position = at;
  return true;
}

bool TNvxJobCodeReader::SkipOperand(uint8_t Opcode, int32_t& Position) const noexcept {
  int32_t at = Position;
  std::string_view text;
  switch (NvxJobOperandOf(Opcode)) {
  case TNvxJobOperand::None:
    return true;
  case TNvxJobOperand::Jump:
  case TNvxJobOperand::Int32:
  case TNvxJobOperand::TwoInt16:
    if (!Has(at, 4)) return false;
    Position += 4;
    return true;
  case TNvxJobOperand::Int16:
    if (!Has(at, 2)) return false;
    Position += 2;
    return true;
  case TNvxJobOperand::Byte:
    if (!Has(at, 1)) return false;
    Position += 1;
    return true;
  case TNvxJobOperand::String:
    if (!String(at, text)) return false;
    Position = at;
    return true;
  case TNvxJobOperand::StringList:
    // The closing empty string belongs to the operand and is consumed too. Position moves only
    // once it has been found.
    do {
      if (!String(at, text)) return false;
    } while (!text.empty());
    Position = at;
    return true;
  case TNvxJobOperand::DataLoop: {
    const int32_t length = NvxDataLoopRecordLength(Bytes(at, Size() - at + 1));
    if (length <= 0) return false;
    Position += length;
    return true;
  }
  case TNvxJobOperand::Unknown:
    break;
  }
  return false;
}

std::span<const uint8_t> TNvxJobCodeReader::Bytes(int32_t Position, int32_t Count) const noexcept {
  // An empty span is also what a Count of 0 inside the code gives.
  if (!Has(Position, Count)) return {};
  return code_.subspan(static_cast<size_t>(Position - 1), static_cast<size_t>(Count));
}
