#pragma once
// The language's variable store of one session as the engine sees it.
//
// The services object creates it over the session's stack and sorter through
// the language core's factory (storage/NvxLanguageCore.h) and owns it. A
// variable number is the 16-bit number of the byte code: 1 to 8192 user
// variables, 8192 + k the system variable k, bit 15 set for a local variable of
// the running procedure. Results are engine error numbers (0 success) unless
// said otherwise.

#include <cstdint>
#include <string_view>

#include "foundation/NvxVariant.h"
#include "foundation/hvUtils.h"

class TNvxSolver;

class TNvxVariables : public TObject {
public:
  // The number of system variable k is kSystemVariableBase + k.
  static constexpr uint16_t kSystemVariableBase = 8192;

  // The evaluator that owns the variables and evaluates formula variables
  // (its ExecuteGuarded); the local session sets it when it opens a database.
  virtual void SetOwner(TNvxSolver* Solver) = 0;
  // Declares the language's system variables; once per opened database.
  virtual void CreateSystemVariables() = 0;
  // Appends a single (non-array) system variable; its system index k, or a
  // negative engine result.
  virtual int16_t AddSystemVariable(std::string_view Name, uint8_t Flags, uint8_t Unit, uint16_t ValueKind) = 0;

  // Stores Value in a single variable: 0, or -56 when the variable holds no single value.
  virtual int16_t SetValue(uint16_t Number, const TNvxVariant& Value) = 0;
  // The value of a variable, evaluated in Mode (3 run) for a formula variable,
  // whose dependency level goes to Level: 0, or 25 when the variable has no value.
  virtual int16_t GetValue(uint16_t Number, uint8_t Mode, int16_t& Level, TNvxVariant& Value) = 0;
  // GetValue, and on success the value exported as an index key.
  virtual int16_t GetKeyValue(uint16_t Number, uint8_t Mode, uint16_t& TypeCode, bool& IsNull,
                              TNvxKeyBuffer& Key) = 0;

  // Pushes the current variable table onto the session's stack and starts an
  // empty one; RestoreVariables drops the current one and pops the saved one.
  // The engine brackets the evaluation of calculated columns with them.
  virtual void SaveVariables() = 0;
  virtual void RestoreVariables() = 0;

  // Clears all variables, procedures, units and used units (system variables stay).
  virtual void Reset() = 0;
  // Ends every system variable.
  virtual void ClearSystemVariables() = 0;
};
