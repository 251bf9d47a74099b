#pragma once
// The built-in functions of four groups of the reserved-word table: dates and
// times (group 200, NvxBuiltinDates.cpp), one text (201, NvxBuiltinTexts.cpp),
// two texts (206, NvxBuiltinTexts.cpp) and one number (202,
// NvxBuiltinNumbers.cpp). The evaluator meets the group byte and hands over;
// the group reads the function number and its arguments from the code and
// leaves the result in Value. A number without a member leaves Value as it was.
//
// Actions (files, directories, environment, keyboard, host) happen only in the
// run pass with actions allowed; otherwise a member yields its neutral value.
// Errors go into the evaluator's error state like every other operand's.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/NvxDate.h"
#include "foundation/NvxVariant.h"

class TNvxCoreSolver;

// "Parameter "%s" hat einen ungültigen Wert"
inline constexpr int16_t kNvxInvalidParameter = 49;

// The evaluator as a built-in sees it: its argument readers and its error
// state. Each reader expects Byte ("(" for the first argument, "," for the
// others); a required argument without it is error 177, an optional one keeps
// the default in Value. Readers return false once an error is pending.
class TNvxBuiltinCall {
public:
  explicit TNvxBuiltinCall(TNvxCoreSolver& Solver) noexcept : solver_(Solver) {}

  TNvxCoreSolver& Solver() noexcept { return solver_; }

  // The function number after the group byte.
  bool FunctionNumber(uint8_t& Number);
  bool Integer(uint8_t Byte, int64_t& Value, bool Required = true);
  bool Real(uint8_t Byte, double& Value, bool Required = true);
  bool Text(uint8_t Byte, std::u16string& Value, bool Required = true);
  // Any value that converts to a DateTime; Nothing gives the null stamp. The
  // date is not checked.
  bool DateTime(uint8_t Byte, TNvxTimeStampRec& Value);
  // A Date as its day number, not checked.
  bool Date(uint8_t Byte, int64_t& DayNumber);
  // A Time as its ticks.
  bool Time(uint8_t Byte, int64_t& Ticks);
  // A whole variable written as the argument (a variable or array-variable
  // operand): its number; anything else is error 51.
  bool WholeVariable(uint8_t Byte, uint16_t& Number);
  // The closing ")": false unless it is there and no error is pending.
  bool Close();

  // Error 82 with Name when a table's stored text runs: true then.
  bool RefusedInTableText(std::u16string_view Name);
  // Compiles Text for the current context's primary table and evaluates it
  // in the current pass into Value: false, with the error pending, when either
  // fails.
  bool EvaluateText(std::u16string_view Text, TNvxVariant& Value);

  bool Failed() const noexcept;
  bool InRunPass() const noexcept;
  // The run pass with actions allowed.
  bool MayAct() const noexcept;
  void Fail(int16_t Error);
  void Fail(int16_t Error, std::u16string Text);
  // The value depends on data the check pass does not read.
  void Defer() noexcept;
  void RaiseLevel(uint16_t Level) noexcept;

private:
  // Byte and an expression of Kind into Value.
  bool Argument(uint8_t Byte, uint16_t Kind, bool Required, TNvxVariant& Value);
  // An argument of Kind, Get taking the result out of the value.
  template <class TOut, class TGet>
  bool Into(uint8_t Byte, uint16_t Kind, bool Required, TOut& Out, TGet Get) {
    TNvxVariant value;
    if (Argument(Byte, Kind, Required, value)) Out = Get(value);
    return !Failed();
  }

  TNvxCoreSolver& solver_;
};

void NvxEvalDateTimeFunction(TNvxBuiltinCall Call, TNvxVariant& Value);
void NvxEvalTextFunction(TNvxBuiltinCall Call, TNvxVariant& Value);
void NvxEvalTwoTextFunction(TNvxBuiltinCall Call, TNvxVariant& Value);
void NvxEvalNumericFunction(TNvxBuiltinCall Call, TNvxVariant& Value);
void NvxEvalTableFunction(TNvxBuiltinCall Call, TNvxVariant& Value);
void NvxEvalMiscFunction(TNvxBuiltinCall Call, TNvxVariant& Value);
