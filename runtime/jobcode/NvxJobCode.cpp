// The job code buffer: writing, patching and the operand kinds.

#include "runtime/jobcode/NvxJobCode.h"

#include <algorithm>

#include "foundation/NvxErrors.h"
#include "foundation/hvMemory.h"
#include "platform/Invariant.h"

// Tells which kind of operand follows an opcode, and builds job code by appending, patching,
// inserting and cutting bytes. Methods that grow the buffer return 0 or an error number, and check
// the size limit before writing, so a refused call leaves the buffer as it was. Positions count
// from 1, so position p is byte p - 1. A jump's operand holds the distance from its own position
// to the target; ForwardJump hands that position out for PatchJump to fill in once the target is
// known.
TNvxJobOperand NvxJobOperandOf(uint8_t Opcode) noexcept {
  using namespace NvxJobOp;
  switch (Opcode) {
  case Jump:
  case JumpIfFalse:
  case PushHandler:
    return TNvxJobOperand::Jump;
  case AssignVariable:
  case DefineVariable:
  case NvxJobOp::RunUnit:
    return TNvxJobOperand::Int16;
  case TestCondition:
  case ExecuteCode:
  case EvaluateText:
  case SetText:
  case SetValueText:
  case NvxJobOp::DefineFont:
  case NvxJobOp::SelectFont:
    return TNvxJobOperand::String;
  case DataLoop:
    return TNvxJobOperand::DataLoop;
  case OutputSourceLine:
    return TNvxJobOperand::Int32;
  case SetPrimaryTable:
    return TNvxJobOperand::Byte;
  case Position:
    return TNvxJobOperand::TwoInt16;
  case Aggregates:
    return TNvxJobOperand::StringList;
  case Stop:
  case DefineFromText:
  case NvxJobOp::PrintLine:
  case RunText:
  case SetAccessPath:
  case SetFilter:
  case ApplySettings:
  case SetRelations:
  case SetSelection:
  case AppendRecord:
  case ModifyRecord:
  case CompileText:
  case Exit:
  case EndOfLine:
  case Return:
  case SetIndex:
  case PopHandler:
    return TNvxJobOperand::None;
  default:
    // Without a known operand the start of the next instruction cannot be found, so a new opcode
    // needs a case above.
    return TNvxJobOperand::Unknown;
  }
}

int16_t TNvxJobCode::Reserve(size_t Count) const noexcept {
  // The limit itself is allowed: code may fill exactly kNvxMaxJobCodeSize bytes.
  return bytes_.size() + Count > static_cast<size_t>(kNvxMaxJobCodeSize) ? NvxErr::OutOfMemory : int16_t{0};
}

int16_t TNvxJobCode::Op(uint8_t Opcode) {
  if (const int16_t e = Reserve(1)) return e;
  bytes_.push_back(Opcode);
  return 0;
}

int16_t TNvxJobCode::Int16(int16_t Value) {
  if (const int16_t e = Reserve(2)) return e;
  // Unsigned, so the shift brings in no sign bits. The low byte goes first: -2 is stored as FE FF.
  const auto word = static_cast<uint16_t>(Value);
  bytes_.push_back(static_cast<uint8_t>(word & 0xFF));
  bytes_.push_back(static_cast<uint8_t>(word >> 8));
  return 0;
}

int16_t TNvxJobCode::Int32(int32_t Value) {
  if (const int16_t e = Reserve(4)) return e;
  const size_t at = bytes_.size();
  // The buffer grows first because WriteInteger writes into bytes that must exist.
  bytes_.resize(at + 4);
  ThvMemory::WriteInteger(bytes_.data(), static_cast<int32_t>(at), Value);
  return 0;
}

int16_t TNvxJobCode::String(std::string_view Text) {
  // Tested before the length is narrowed to 16 bits. An empty text is valid and takes two zero
  // bytes.
  if (Text.size() > kNvxMaxJobString) return NvxErr::LongerThan255Characters;
  if (const int16_t e = Reserve(2 + Text.size())) return e;
  const auto length = static_cast<uint16_t>(Text.size());
  bytes_.push_back(static_cast<uint8_t>(length & 0xFF));
  bytes_.push_back(static_cast<uint8_t>(length >> 8));
  bytes_.insert(bytes_.end(), Text.begin(), Text.end());
  return 0;
}

int16_t TNvxJobCode::Raw(std::span<const uint8_t> Bytes) {
  if (const int16_t e = Reserve(Bytes.size())) return e;
  bytes_.insert(bytes_.end(), Bytes.begin(), Bytes.end());
  return 0;
}

int16_t TNvxJobCode::ForwardJump(uint8_t Opcode, int32_t& OperandPosition) {
  // Opcode and operand are reserved together, so no opcode is left without its operand when space
  // runs out.
  if (const int16_t e = Reserve(5)) return e;
  bytes_.push_back(Opcode);
  OperandPosition = WritePosition();
  // A placeholder: until PatchJump fills it, the distance 0 points at the operand itself.
  return Int32(0);
}

int16_t TNvxJobCode::BackwardJump(uint8_t Opcode, int32_t Target) {
  if (const int16_t e = Reserve(5)) return e;
  bytes_.push_back(Opcode);
  // The opcode is already written, so WritePosition is the operand's own position. With the
  // operand at 21 and the target at 10, -11 is stored.
  return Int32(Target - WritePosition());
}

void TNvxJobCode::PatchJump(int32_t OperandPosition, int32_t Target) {
  // All four operand bytes must lie in the buffer: in 10 bytes of code, 7 is the last position
  // that fits.
  NVX_INVARIANT(OperandPosition >= 1 && OperandPosition + 3 <= Size());
  // For an operand at 6 and a target at 30, the distance 24 is written from byte index 5.
  ThvMemory::WriteInteger(bytes_.data(), OperandPosition - 1, Target - OperandPosition);
}

void TNvxJobCode::Overwrite(int32_t Position, std::span<const uint8_t> Bytes) {
  // Replaces bytes in place and never grows the code, so the new bytes must end within it.
  NVX_INVARIANT(Position >= 1 && Position - 1 + static_cast<int32_t>(Bytes.size()) <= Size());
  std::copy(Bytes.begin(), Bytes.end(), bytes_.begin() + (Position - 1));
}

int16_t TNvxJobCode::Insert(int32_t Position, std::span<const uint8_t> Bytes) {
  NVX_INVARIANT(Position >= 1 && Position <= WritePosition());
  if (const int16_t e = Reserve(Bytes.size())) return e;
  // Everything from Position on moves back by the inserted length. Jump distances across this
  // point and positions noted earlier are not adjusted here; the caller must account for them.
  bytes_.insert(bytes_.begin() + (Position - 1), Bytes.begin(), Bytes.end());
  return 0;
}

void TNvxJobCode::TruncateAt(int32_t Position) {
  NVX_INVARIANT(Position >= 1 && Position <= WritePosition());
  // The byte at Position goes too: 1 empties the buffer, and WritePosition leaves it unchanged.
  bytes_.resize(static_cast<size_t>(Position - 1));
}
