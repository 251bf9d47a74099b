#pragma once
// Statistic functions and user aggregates: running totals over the records
// that reports and jobs visit.
//
// Each use of a statistic function (First, Last, Pick, Sum, Max, Min, MaxN,
// MinN, Count, Avg/Mean, ZSum, ZCount) in a program is a variable of the store
// whose name is its own key: the byte 227, the function number (1-12), the
// group level (0 none), then the byte code of the argument (for Pick the
// expression, one separator byte and the condition). Identical uses share one
// variable. A user aggregate is a variable whose value a language object
// computes: its start code resets it, its step code takes in a record; its
// name is the byte 236, the class id (16 bits) and the arguments' code.
//
// The module interpreter calls AccumulateStatistics for every record it puts
// out and ResetStatistics at group changes and at the start of an output; the
// evaluator's slots of those names forward to the functions below.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/NvxVariant.h"
#include "language/variables/NvxVarsVariables.h"
#include "storage/NvxServicesSlots.h"

class TNvxCoreVariables;
class TNvxSolverBase;

// The function numbers.
inline constexpr uint8_t kStatFirst = 1;
inline constexpr uint8_t kStatLast = 2;
inline constexpr uint8_t kStatPick = 3;
inline constexpr uint8_t kStatSum = 4;
inline constexpr uint8_t kStatMax = 5;
inline constexpr uint8_t kStatMin = 6;
inline constexpr uint8_t kStatMaxN = 7;
inline constexpr uint8_t kStatMinN = 8;
inline constexpr uint8_t kStatCount = 9;
inline constexpr uint8_t kStatAvg = 10;
inline constexpr uint8_t kStatZSum = 11;
inline constexpr uint8_t kStatZCount = 12;

class TNvxStatisticFunction : public TNvxSingleVariable {
public:
  // Active, without a value; MaxN, MinN and Avg get their two list entries.
  TNvxStatisticFunction(std::string Name, uint16_t ValueType, const TNvxRltnSet& Dependencies, uint8_t UnitNo);

  int16_t Kind() const noexcept override { return 3; }
  TNvxStatisticFunction* AsStatistic() noexcept override { return this; }
  const TNvxStatisticFunction* AsStatistic() const noexcept override { return this; }
  // A statistic function has no value in a file.
  bool WriteValue(TRamFile&) const override { return true; }
  bool ReadValue(TRamFile&) override { return true; }

  uint8_t FunctionNumber() const noexcept;
  uint8_t Level() const noexcept;
  // The name of a statistic over one plain variable: the key, then 255 and its number.
  bool IsOverPlainVariable() const noexcept;

  // Empty value of the type, list entries cleared, no value taken yet.
  void ResetValue();

  bool HasValue = false;
  bool Active = true;
  std::vector<TNvxVariant> List;
};

class TNvxUserAggregate : public TNvxSingleVariable {
public:
  TNvxUserAggregate(std::string Name, std::string StepCode, std::string StartCode, uint16_t ObjectHandle,
                    uint16_t ValueType);

  // Kind 1 in the store; in program files a kind of its own, so that the
  // codes stay with it.
  int16_t FileKind() const noexcept override { return kUserAggregateKind; }
  TNvxUserAggregate* AsUserAggregate() noexcept override { return this; }
  const TNvxUserAggregate* AsUserAggregate() const noexcept override { return this; }
  // The descriptor adds the start code and the step code.
  bool WriteDescriptor(TRamFile& Ram) const override;
  // The aggregate's value is not written.
  bool WriteValue(TRamFile&) const override { return true; }
  bool ReadValue(TRamFile&) override { return true; }
  // Reads the codes that WriteDescriptor added.
  bool ReadCodes(TRamFile& Ram);

  // The class id its name carries, 0 when the name carries none.
  uint16_t ClassId() const noexcept;

  uint16_t ObjectHandle; // 0 until the object is made (after loading a program)
  std::string StartCode;
  std::string StepCode;
};

// A statistic's argument on one record as a plain number.
struct TNvxStatisticNumber {
  bool IsReal = false;
  int64_t Integer = 0;
  double Real = 0;
};

// How a pass runs the argument codes of the statistic functions; without one
// the solver runs a copy of each function's key.
class INvxStatisticArguments {
public:
  virtual ~INvxStatisticArguments() = default;
  // The argument of Function (no Pick), the Index-th of the store's
  // aggregates, as the number its code would give, where it is worked out
  // without running code; false leaves it to Execute. Tried first.
  virtual bool Number(const TNvxStatisticFunction&, size_t /*Index*/, uint64_t /*SlotsGeneration*/,
                      TNvxStatisticNumber&) {
    return false;
  }
  // Runs the argument of Function, the Index-th of the store's aggregates, as
  // the pass's solver runs a copy of its key from Position in the run mode;
  // Code receives the code that ran (Pick's condition follows its argument).
  // SlotsGeneration: the store's (TNvxCoreVariables::SlotsGeneration), while
  // which Function stays the object it was under the same key.
  virtual int16_t Execute(const TNvxStatisticFunction& Function, size_t Index, uint64_t SlotsGeneration,
                          const std::string*& Code, int32_t& Position, uint16_t& Level, TNvxVariant& Value) = 0;
  // The pass ran code of its own meanwhile (a user aggregate's step), which
  // may have moved the records.
  virtual void CodeRan() {}
};

// Takes the current record into every active statistic function whose tables
// (Dependencies) all lie in Set, agreeing with Set on slot 0 (their arguments
// run through Arguments where given, which runs them by Solver), and steps
// every user aggregate. A failing evaluation ends the pass with minus its error;
// otherwise the result is what the last participant left (0, or a positive
// error of a Sum's addition). A call from within an evaluation of the pass
// returns 0 and does nothing.
int16_t AccumulateStatistics(TNvxCoreVariables& Store, TNvxSolverBase& Solver, const TNvxRltnSet& Set,
                             INvxStatisticArguments* Arguments = nullptr);

// Resets the statistic functions of group level Level (Sum to ZCount of that
// level), else with Totals the totals (ZSum, ZCount), else every function over
// the tables of Set; then runs every user aggregate's start code.
void ResetStatistics(TNvxCoreVariables& Store, TNvxSolverBase& Solver, int16_t Level, const TNvxRltnSet& Set,
                     bool Totals);
