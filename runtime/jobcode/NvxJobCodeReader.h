#pragma once
// Reads job code (runtime/jobcode/NvxJobCode.h) without trusting it.
//
// Job code comes from the compiler or from a program file, so every operand
// is checked against the code's end before it is read, and every jump target
// must lie inside the code. A reader that meets damaged code answers false;
// the interpreter then ends the run with error 82 instead of reading or
// jumping outside the code. Positions count from 1 and move behind what was
// read only when the read succeeds.

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/hvMemory.h"

class TNvxJobCodeReader {
public:
  explicit TNvxJobCodeReader(std::span<const uint8_t> Code) noexcept : code_(Code) {}

  int32_t Size() const noexcept { return static_cast<int32_t>(code_.size()); }
  bool Contains(int32_t Position) const noexcept { return Position >= 1 && Position <= Size(); }

  // The reads of every instruction, inline as the run loop makes them per instruction.
  bool Byte(int32_t& Position, uint8_t& Value) const noexcept {
    if (!Has(Position, 1)) return false;
    Value = code_[static_cast<size_t>(Position - 1)];
    ++Position;
    return true;
  }
  bool Int16(int32_t& Position, int16_t& Value) const noexcept {
    if (!Has(Position, 2)) return false;
    Value = static_cast<int16_t>(ThvMemory::ReadWord(code_.data(), Position - 1));
    Position += 2;
    return true;
  }
  bool Int32(int32_t& Position, int32_t& Value) const noexcept {
    if (!Has(Position, 4)) return false;
    Value = ThvMemory::ReadInteger(code_.data(), Position - 1);
    Position += 4;
    return true;
  }
  // A uint16 length and that many bytes; Value views the code.
  bool String(int32_t& Position, std::string_view& Value) const noexcept {
    if (!Has(Position, 2)) return false;
    const uint16_t length = ThvMemory::ReadWord(code_.data(), Position - 1);
    if (!Has(Position + 2, length)) return false;
    Value = std::string_view(reinterpret_cast<const char*>(code_.data()) + Position + 1, length);
    Position += 2 + length;
    return true;
  }
  // A jump operand: Target receives operand position + offset, which must
  // lie inside the code.
  bool JumpTarget(int32_t& Position, int32_t& Target) const noexcept;
  // Moves Position behind the operand of Opcode (standing behind the
  // opcode); false for an unknown opcode or an operand cut by the end.
  bool SkipOperand(uint8_t Opcode, int32_t& Position) const noexcept;
  // Count bytes from Position, which must lie inside the code.
  std::span<const uint8_t> Bytes(int32_t Position, int32_t Count) const noexcept;

private:
  bool Has(int32_t Position, int64_t Count) const noexcept {
    return Position >= 1 && Count >= 0 && Position - 1 + Count <= Size();
  }

  std::span<const uint8_t> code_;
};
