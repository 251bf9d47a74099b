#pragma once
// The argument readers the miscellaneous built-ins (group 207) need beyond
// those of every group: an argument of any kind, an argument list that may be
// left out, and array variables written directly as arguments.

#include <cstdint>

#include "language/NvxBuiltins.h"

class TNvxCoreVariables;

class TNvxMiscCall : public TNvxBuiltinCall {
public:
  explicit TNvxMiscCall(TNvxBuiltinCall Call) noexcept : TNvxBuiltinCall(Call) {}

  // Byte follows in the code.
  bool Follows(uint8_t Byte) noexcept;
  // Byte and an expression of any kind (Nothing included).
  bool Any(uint8_t Byte, TNvxVariant& Value);
  // Byte and an array variable operand not followed by "[": its number;
  // error 51 for anything else.
  bool Array(uint8_t Byte, uint16_t& Number);
  // Byte followed by an array variable operand that is not indexed.
  bool ArrayFollows(uint8_t Byte) noexcept;

  // The evaluation only checks whether a note would be set.
  bool TestOnly() noexcept;
  // The evaluator's note text.
  std::u16string& Note() noexcept;
  // The session's variable store; null without one.
  TNvxCoreVariables* Variables() noexcept;
};
