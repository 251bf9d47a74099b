#pragma once
// Code written out byte by byte, for the tests that compare or build the
// language's byte code.

#include <initializer_list>
#include <string>

namespace nvxtest {

// Bytes of code written out: each number one byte.
inline std::string CodeBytes(std::initializer_list<int> Values) {
  std::string code;
  for (int value : Values) code.push_back(static_cast<char>(value));
  return code;
}
// A field operand: 185, the slot, the column (16 bits).
inline std::string FieldCode(int Slot, int Column) { return CodeBytes({185, Slot, Column & 0xFF, Column >> 8}); }
// A 16-bit number, low byte first.
inline std::string Word(int Value) { return CodeBytes({Value & 0xFF, (Value >> 8) & 0xFF}); }
// A variable operand: 255 and its number.
inline std::string Var(int Number) { return CodeBytes({255}) + Word(Number); }

} // namespace nvxtest
