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

class TNvxJobCodeReader {
public:
  explicit TNvxJobCodeReader(std::span<const uint8_t> Code) noexcept : code_(Code) {}

  int32_t Size() const noexcept { return static_cast<int32_t>(code_.size()); }
  bool Contains(int32_t Position) const noexcept { return Position >= 1 && Position <= Size(); }

  bool Byte(int32_t& Position, uint8_t& Value) const noexcept;
  bool Int16(int32_t& Position, int16_t& Value) const noexcept;
  bool Int32(int32_t& Position, int32_t& Value) const noexcept;
  // A uint16 length and that many bytes; Value views the code.
  bool String(int32_t& Position, std::string_view& Value) const noexcept;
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
