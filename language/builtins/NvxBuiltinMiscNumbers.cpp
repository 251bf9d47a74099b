// Group 207, numbers: TestBit, Round and the 64-bit bit operations. BitAnd,
// BitAndNot and BitOr on two Bit arrays are in NvxBuiltinArrays.cpp.

#include <cmath>

#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/builtins/NvxBuiltinMisc.h"

namespace {

using NvxBuiltinArgument::kOpen;
using NvxBuiltinArgument::kNext;
enum : uint8_t { kBitAnd = 68, kBitAndNot = 70, kBitOr = 71 };

// 10 TestBit: bit (BitPos modulo 32) of the low 32 bits.
void TestBit(TNvxMiscCall& Call, TNvxVariant& Value) {
  int64_t number = 0, position = 0;
  if (!Call.Integer(kOpen, number) || !Call.Integer(kNext, position) || !Call.Close()) return;
  const auto bit = static_cast<uint32_t>(((position % 32) + 32) % 32);
  Value.SetInteger((static_cast<uint32_t>(number) >> bit) & 1U);
}

// 22 Round: with a Precision above 0 a Real rounded to that many decimals
// (half up on the decimal text); otherwise the nearest Integer, halves to
// even. A Real beyond the Integer range is error 43.
void Round(TNvxMiscCall& Call, TNvxVariant& Value) {
  double number = 0;
  int64_t precision = 0;
  if (!Call.Real(kOpen, number) || !Call.Integer(kNext, precision, false) || !Call.Close()) return;
  if (precision > 0) {
    NvxRoundToDecimals(number, static_cast<int32_t>(std::min<int64_t>(precision, 15)));
    return Value.SetReal(number);
  }
  const double whole = std::nearbyint(number); // the default rounding mode: halves to even
  if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
    return Call.Fail(NvxErr::ValueOutsideAllowedRange);
  Value.SetInteger(static_cast<int64_t>(whole));
}

// Two Integer operands of a binary bit operation.
bool TwoOperands(TNvxMiscCall& Call, uint64_t& Left, uint64_t& Right) {
  int64_t left = 0, right = 0;
  if (!Call.Integer(kOpen, left) || !Call.Integer(kNext, right) || !Call.Close()) return false;
  Left = static_cast<uint64_t>(left);
  Right = static_cast<uint64_t>(right);
  return true;
}

template <uint8_t Number>
void BinaryBits(TNvxMiscCall& Call, TNvxVariant& Value) {
  if constexpr (Number == kBitAnd || Number == kBitAndNot || Number == kBitOr) {
    if (Call.ArrayFollows(kOpen)) return NvxMiscBitArrays(Call, Number, Value);
  }
  uint64_t left = 0, right = 0;
  if (!TwoOperands(Call, left, right)) return;
  uint64_t result = 0;
  switch (Number) {
    case kBitAnd: result = left & right; break;
    case kBitAndNot: result = left & ~right; break;
    case kBitOr: result = left | right; break;
    default: result = left ^ right; break; // 85 BitXor
  }
  Value.SetInteger(static_cast<int64_t>(result));
}

// 84 BitNot: the 64-bit complement.
void BitNot(TNvxMiscCall& Call, TNvxVariant& Value) {
  int64_t operand = 0;
  if (!Call.Integer(kOpen, operand) || !Call.Close()) return;
  Value.SetInteger(static_cast<int64_t>(~static_cast<uint64_t>(operand)));
}

// 86 BitShl, 87 BitShr: O shifted by N (1) bits, zeros entering. A count
// below 0 or of 64 and more shifts every bit out: 0.
template <bool Left>
void Shift(TNvxMiscCall& Call, TNvxVariant& Value) {
  int64_t operand = 0, count = 1;
  if (!Call.Integer(kOpen, operand) || !Call.Integer(kNext, count, false) || !Call.Close()) return;
  if (count < 0 || count >= 64) return Value.SetInteger(0);
  const auto bits = static_cast<uint64_t>(operand);
  Value.SetInteger(static_cast<int64_t>(Left ? bits << count : bits >> count));
}

constexpr TNvxMiscEntry kNumberMembers[] = {
    {10, TestBit},
    {22, Round},
    {kBitAnd, BinaryBits<kBitAnd>},
    {kBitAndNot, BinaryBits<kBitAndNot>},
    {kBitOr, BinaryBits<kBitOr>},
    {84, BitNot},
    {85, BinaryBits<85>},
    {86, Shift<true>},
    {87, Shift<false>},
};

} // namespace

std::span<const TNvxMiscEntry> NvxMiscNumberMembers() { return kNumberMembers; }
