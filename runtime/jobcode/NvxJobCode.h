#pragma once
// Job code: the compiled form of jobs and modules, and a file format (program
// files store it as it is).
//
// A byte string of one-byte instructions with inline operands, positions
// counted from 1. Operands are little-endian: int16 and int32 numbers, and
// strings of a uint16 length and that many bytes (a compiled expression or
// statement of the language, or a text in code page 1252). Jump operands are
// int32 offsets from the operand's own position: target = operand position +
// offset; forward jumps are written as 0 and patched once the target is known.
//
// TNvxJobCode is the buffer a job compiler writes: it grows as needed and
// refuses to pass kNvxMaxJobCodeSize bytes (error 99), so that a runaway
// compile fails instead of taking all memory. Reading goes through
// TNvxJobCodeReader (runtime/jobcode/NvxJobCodeReader.h), which checks every
// operand against the code's end.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The instructions, by their opcode.
namespace NvxJobOp {
inline constexpr uint8_t Jump = 0;              // int32 offset
inline constexpr uint8_t JumpIfFalse = 1;       // int32 offset: jumps when the condition register is false
inline constexpr uint8_t Stop = 2;
inline constexpr uint8_t AssignVariable = 3;    // int16 variable: V into it
inline constexpr uint8_t DefineVariable = 4;    // int16 variable: V's text becomes its definition
inline constexpr uint8_t TestCondition = 5;     // string: C := the condition
inline constexpr uint8_t ExecuteCode = 6;       // string: V := the statements' value
inline constexpr uint8_t EvaluateText = 7;      // string: S := the expression's text
inline constexpr uint8_t DataLoop = 8;          // a data-loop record (runtime/jobcode/NvxDataLoopRecord.h)
inline constexpr uint8_t SetText = 9;           // string: S := it
inline constexpr uint8_t DefineFromText = 10;   // S: "name=expression" as a formula variable
inline constexpr uint8_t OutputSourceLine = 11; // int32: index into the run's line table
inline constexpr uint8_t PrintLine = 12;        // S: one output line's line code
inline constexpr uint8_t RunText = 13;          // S: statements as text
inline constexpr uint8_t SetAccessPath = 16;    // S
inline constexpr uint8_t SetFilter = 17;        // S
inline constexpr uint8_t SetPrimaryTable = 18;  // byte slot
inline constexpr uint8_t ApplySettings = 19;    // S: a settings line
inline constexpr uint8_t SetRelations = 20;     // S
inline constexpr uint8_t SetSelection = 21;     // S
inline constexpr uint8_t AppendRecord = 22;     // S: compiled field assignments
inline constexpr uint8_t ModifyRecord = 23;     // S: compiled field assignments
inline constexpr uint8_t CompileText = 25;      // S := the code of the statements in S
inline constexpr uint8_t Exit = 26;
inline constexpr uint8_t EndOfLine = 27;
inline constexpr uint8_t SetValueText = 28;     // string: V := it as a String
inline constexpr uint8_t DefineFont = 31;       // string: a font definition
inline constexpr uint8_t SelectFont = 32;       // string: a font's alias
inline constexpr uint8_t Return = 33;
inline constexpr uint8_t Position = 34;         // int16 unit, int16 line
inline constexpr uint8_t SetIndex = 35;         // S: an index description
inline constexpr uint8_t PushHandler = 36;      // int32 offset
inline constexpr uint8_t PopHandler = 37;
inline constexpr uint8_t Aggregates = 38;       // strings, ended by an empty one
// int16 unit: runs the start code of a module compiled before (its code from
// its unit's first section to its code end) where a unit uses it again.
inline constexpr uint8_t RunUnit = 39;
} // namespace NvxJobOp

// What follows an opcode.
enum class TNvxJobOperand : uint8_t {
  None,
  Jump,        // int32 offset
  Int16,       // a variable number
  Byte,        // a slot
  Int32,       // a line index
  TwoInt16,    // unit and line
  String,      // uint16 length and bytes
  StringList,  // strings until an empty one
  DataLoop,    // a data-loop record
  Unknown,     // no instruction
};

TNvxJobOperand NvxJobOperandOf(uint8_t Opcode) noexcept;

inline constexpr int32_t kNvxMaxJobCodeSize = 2'000'000;
inline constexpr size_t kNvxMaxJobString = 65'535;

class TNvxJobCode {
public:
  // Positions count from 1; the next byte goes to WritePosition().
  int32_t WritePosition() const noexcept { return static_cast<int32_t>(bytes_.size()) + 1; }
  int32_t Size() const noexcept { return static_cast<int32_t>(bytes_.size()); }
  std::span<const uint8_t> Bytes() const noexcept { return bytes_; }
  bool Empty() const noexcept { return bytes_.empty(); }
  void Clear() noexcept { bytes_.clear(); }

  // Each returns 0, or 99 when the code would pass kNvxMaxJobCodeSize, or 75
  // for a string longer than kNvxMaxJobString; nothing is written then.
  int16_t Op(uint8_t Opcode);
  int16_t Int16(int16_t Value);
  int16_t Int32(int32_t Value);
  int16_t String(std::string_view Text);
  int16_t Raw(std::span<const uint8_t> Bytes);
  // An instruction with a forward jump: the operand's position for PatchJump.
  int16_t ForwardJump(uint8_t Opcode, int32_t& OperandPosition);
  // An instruction that jumps back to Target.
  int16_t BackwardJump(uint8_t Opcode, int32_t Target);

  // The jump operand at OperandPosition now leads to Target.
  void PatchJump(int32_t OperandPosition, int32_t Target);
  // Overwrites bytes from Position (inside the code).
  void Overwrite(int32_t Position, std::span<const uint8_t> Bytes);
  // Inserts bytes at Position; the code behind moves up.
  int16_t Insert(int32_t Position, std::span<const uint8_t> Bytes);
  // Drops everything from Position on.
  void TruncateAt(int32_t Position);

private:
  int16_t Reserve(size_t Count) const noexcept;

  std::vector<uint8_t> bytes_; // position p at index p - 1
};
