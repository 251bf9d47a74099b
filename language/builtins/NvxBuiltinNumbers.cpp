// Group 202: functions of one number (mathematics, random numbers, characters
// from codes, digit words, the current directory, command-line parameters).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/builtins/NvxBuiltins.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "platform/CommandLine.h"
#include "platform/Environment.h"

namespace {

using NvxBuiltinArgument::kOpen;
// Chr takes codes modulo 65535 (not 65536).
constexpr int64_t kCharCycle = 65'535;

// The numbers whose argument is a Real: 1-3, 5-9, 27-29.
bool TakesReal(uint8_t Number) noexcept {
  return (Number >= 1 && Number <= 3) || (Number >= 5 && Number <= 9) || (Number >= 27 && Number <= 29);
}

// ---- Real functions

// How a Real function fails outside its domain: error 43 in the run pass
// with actions allowed only, or in every pass.
enum class TDomainError { None, WhenActing, Always };

struct TRealFunction {
  uint8_t Number;
  double (*Run)(double);
  // The argument lies outside the function's domain.
  bool (*Outside)(double);
  TDomainError Error;
};

bool Never(double) { return false; }

constexpr TRealFunction kRealFunctions[] = {
    {1, [](double X) { return std::fabs(X); }, Never, TDomainError::None},
    {2, [](double X) { return X - std::trunc(X); }, Never, TDomainError::None},
    {5, [](double X) { return std::sin(X); }, Never, TDomainError::None},
    {6, [](double X) { return std::cos(X); }, Never, TDomainError::None},
    {7, [](double X) { return std::log(X); }, [](double X) { return !(X > 0); }, TDomainError::WhenActing},
    {8, [](double X) { return std::exp(X); }, Never, TDomainError::Always},
    {9, [](double X) { return std::sqrt(X); }, [](double X) { return !(X >= 0); }, TDomainError::WhenActing},
    {27, [](double X) { return std::atan(X); }, Never, TDomainError::None},
    {28, [](double X) { return std::ceil(X); }, Never, TDomainError::None},
    {29, [](double X) { return std::floor(X); }, Never, TDomainError::None},
};

// Log, Exp and Sqrt fail outside their domain and on a result that is no
// finite number (an overflow); the others give what the computation gives.
void EvalReal(TNvxBuiltinCall& Call, const TRealFunction& Function, double X, TNvxVariant& Value) {
  const bool checked = Function.Error != TDomainError::None;
  const double result = Function.Outside(X) ? NAN : Function.Run(X);
  if (!checked || std::isfinite(result)) return Value.SetReal(result);
  Value.SetReal(0);
  if (Function.Error == TDomainError::Always || Call.MayAct()) Call.Fail(NvxErr::ValueOutsideAllowedRange);
}

// 3 Int: the whole part as a 64-bit Integer; error 43 beyond its range.
void EvalInt(TNvxBuiltinCall& Call, double X, TNvxVariant& Value) {
  const double whole = std::trunc(X);
  // 2^63 itself is out of range; -2^63 is in.
  if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
    return Call.Fail(NvxErr::ValueOutsideAllowedRange);
  Value.SetInteger(static_cast<int64_t>(whole));
}

// ---- Integer functions

// 10 Chr: the character of Code modulo 65535. A negative remainder is taken
// into the cycle (-1 gives 65534), so every code gives a character.
std::u16string Chr(int64_t Code) {
  int64_t unit = Code % kCharCycle;
  if (unit < 0) unit += kCharCycle;
  return std::u16string(1, static_cast<char16_t>(unit));
}

// 11 DigitStr: the digit words of the Number clamped to 32 bits.
std::u16string DigitStr(int64_t Number) {
  return NvxAnsiToWide(NvxSpellDigits(std::clamp<int64_t>(Number, -2147483647, 2147483647)));
}

// 17 GetDir: the current directory for drive 0 (the current drive); this
// system has no drive letters, so any other drive has none.
std::u16string GetDir(int64_t Drive) {
  if (Drive != 0) return {};
  return NvxUtf8ToUtf16(platform::CurrentDirectory());
}

void EvalInteger(TNvxBuiltinCall& Call, uint8_t Number, int64_t N, TNvxVariant& Value) {
  switch (Number) {
    case 4:
      // Random: data of the run; the check pass defers it and draws nothing.
      Call.RaiseLevel(1);
      Call.Defer();
      return Value.SetInteger(Call.InRunPass() ? Call.Solver().RandomNumbers().Below(N) : 0);
    case 10: return Value.SetString(Chr(N));
    case 11: return Value.SetString(DigitStr(N));
    case 17: return Value.SetString(Call.MayAct() ? GetDir(N) : std::u16string());
    case 24: return Value.SetInteger(1); // DelMemo
    case 25: return Value.SetString(NvxUtf8ToUtf16(platform::CommandLineParameter(N)));
    default: return; // no such function: the value stays
  }
}

} // namespace

void NvxEvalNumericFunction(TNvxBuiltinCall Call, TNvxVariant& Value) {
  uint8_t number = 0;
  if (!Call.FunctionNumber(number)) return;
  if (TakesReal(number)) {
    double x = 0;
    if (!Call.Real(kOpen, x) || !Call.Close()) return;
    if (number == 3) return EvalInt(Call, x, Value);
    for (const TRealFunction& function : kRealFunctions)
      if (function.Number == number) return EvalReal(Call, function, x, Value);
    return;
  }
  int64_t n = 0;
  if (!Call.Integer(kOpen, n) || !Call.Close()) return;
  EvalInteger(Call, number, n, Value);
}
