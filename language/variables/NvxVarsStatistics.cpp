#include "language/variables/NvxVarsStatistics.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/values/Nvx02Solver.h"
#include "language/values/Nvx02Values.h"
#include "language/variables/NvxVars.h"

namespace {

constexpr uint8_t kRunMode = 3;
constexpr uint8_t kFullTest = 3;
// The argument code of a statistic starts after the key, the function number and the level.
constexpr int32_t kArgumentPosition = 4;
constexpr int16_t kLess = 1;
constexpr int16_t kGreater = 3;

bool IsNothing(const TNvxVariant& V) noexcept { return V.Kind() == kEasyTypeNothing; }

// Two sets of slots alike, compared a word at a time without a call (a pass
// compares its set once per record).
bool SameSlots(const TNvxRltnSet& A, const TNvxRltnSet& B) noexcept {
  uint64_t a[sizeof(TNvxRltnSet) / 8];
  uint64_t b[sizeof(TNvxRltnSet) / 8];
  std::memcpy(a, &A, sizeof a);
  std::memcpy(b, &B, sizeof b);
  uint64_t differ = 0;
  for (size_t i = 0; i < std::size(a); ++i) differ |= a[i] ^ b[i];
  return differ == 0;
}
bool IsEmptyEntry(const TNvxVariant& V) noexcept { return V.Kind() == kEasyTypeEmpty; }

// Sets a flag of the solver for a scope and puts the old setting back after it.
class TActionsAllowed {
public:
  explicit TActionsAllowed(TNvxSolverBase& Solver) : solver_(Solver), old_(Solver.ActionsAllowed()) {
    Solver.SetActionsAllowed(true);
  }
  ~TActionsAllowed() { solver_.SetActionsAllowed(old_); }
  TActionsAllowed(const TActionsAllowed&) = delete;
  TActionsAllowed& operator=(const TActionsAllowed&) = delete;

private:
  TNvxSolverBase& solver_;
  bool old_;
};

// The two-entry list of MaxN (Descending) or MinN: the value goes to its place
// and the entry that falls out becomes the result.
void TakeIntoList(TNvxStatisticFunction& F, TNvxSolverBase& Solver, const TNvxVariant& Value, bool Descending) {
  const int16_t beyond = Descending ? kGreater : kLess;   // the value beats the result
  const int16_t behind = Descending ? kLess : kGreater;   // the entry before p gives way
  if (F.HasValue && Solver.CompareVariants(Value, *F.Value(), TNvxCollateFlags::None) != beyond) return;
  std::vector<TNvxVariant>& list = F.List;
  size_t p = list.size();
  while (p > 0 &&
         (IsEmptyEntry(list[p - 1]) || Solver.CompareVariants(list[p - 1], Value, TNvxCollateFlags::None) == behind))
    --p;
  if (p == list.size()) {
    F.SetValue(Value);
    F.HasValue = true;
    return;
  }
  if (!IsEmptyEntry(list.back())) {
    F.SetValue(list.back());
    F.HasValue = true;
  }
  for (size_t i = list.size() - 1; i > p; --i) list[i] = std::move(list[i - 1]);
  list[p] = Value;
}

// A sum of two integers or two reals that stays in range, added where it
// stands as the solver's addition would; false leaves the sum to the solver
// (other kinds, an overflow, its error).
bool AddedInPlace(TNvxVariant& Sum, const TNvxStatisticNumber& Value) noexcept {
  if (Sum.Kind() == kEasyTypeInteger && !Value.IsReal) {
    int64_t total = 0;
    if (__builtin_add_overflow(Sum.Integer(), Value.Integer, &total)) return false;
    Sum.SetInteger(total);
    return true;
  }
  if (Sum.Kind() == kEasyTypeReal && Value.IsReal) {
    const double total = Sum.Real() + Value.Real;
    if (!std::isfinite(total)) return false;
    Sum.SetReal(total);
    return true;
  }
  return false;
}

bool AddedInPlace(TNvxVariant& Sum, const TNvxVariant& Value) noexcept {
  if (Value.Kind() == kEasyTypeInteger) return AddedInPlace(Sum, TNvxStatisticNumber{false, Value.Integer(), 0});
  if (Value.Kind() == kEasyTypeReal) return AddedInPlace(Sum, TNvxStatisticNumber{true, 0, Value.Real()});
  return false;
}

// Takes one value into a function: the addition's error for Sum and ZSum, else 0.
int16_t TakeValue(TNvxStatisticFunction& F, TNvxSolverBase& Solver, const TNvxVariant& Value) {
  TNvxVariant& result = *F.Value();
  switch (F.FunctionNumber()) {
  case kStatFirst:
    if (!F.HasValue) result = Value;
    break;
  case kStatLast:
  case kStatPick: result = Value; break;
  case kStatSum:
  case kStatZSum: {
    if (AddedInPlace(result, Value)) {
      F.HasValue = true;
      return 0;
    }
    const int16_t added = Solver.AddValues(result, Value);
    F.HasValue = true;
    return static_cast<int16_t>(added < 0 ? -added : added);
  }
  case kStatMax:
    if (!F.HasValue || Solver.CompareVariants(Value, result, TNvxCollateFlags::None) == kGreater) result = Value;
    break;
  case kStatMin:
    if (!F.HasValue || Solver.CompareVariants(Value, result, TNvxCollateFlags::None) == kLess) result = Value;
    break;
  case kStatMaxN: TakeIntoList(F, Solver, Value, true); return 0;
  case kStatMinN: TakeIntoList(F, Solver, Value, false); return 0;
  case kStatCount:
  case kStatZCount: result.SetInteger(result.Integer() + 1); break;
  case kStatAvg: {
    TNvxVariant real;
    if (Solver.ConvertValue(real, Value, false, kEasyTypeReal) != 0) break;
    F.List[0].SetReal(F.List[0].Real() + real.Real());
    F.List[1].SetInteger(F.List[1].Integer() + 1);
    result.SetReal(F.List[0].Real() / static_cast<double>(F.List[1].Integer()));
    break;
  }
  default: return 0;
  }
  F.HasValue = true;
  return 0;
}

// Takes a plain number into a function: Sum and ZSum add it and Count and
// ZCount count it where they stand (as TakeValue would), the others take it
// as a value.
int16_t TakeNumber(TNvxStatisticFunction& F, TNvxSolverBase& Solver, const TNvxStatisticNumber& Number) {
  TNvxVariant& result = *F.Value();
  switch (F.FunctionNumber()) {
  case kStatSum:
  case kStatZSum:
    if (!AddedInPlace(result, Number)) break;
    F.HasValue = true;
    return 0;
  case kStatCount:
  case kStatZCount:
    result.SetInteger(result.Integer() + 1);
    F.HasValue = true;
    return 0;
  default: break;
  }
  TNvxVariant value;
  if (Number.IsReal) value.SetReal(Number.Real);
  else value.SetInteger(Number.Integer);
  return TakeValue(F, Solver, value);
}

// Whether a pass over Set may take the function in, by its tables alone.
bool TablesAgree(const TNvxStatisticFunction& F, const TNvxRltnSet& Set) {
  return RltnSetContains(F.Dependencies, 0) == RltnSetContains(Set, 0) && RltnSetIsSubset(F.Dependencies, Set);
}

// TablesAgree given: what else may change from record to record.
bool TakesPart(const TNvxStatisticFunction& F, const TNvxSolverBase& Solver) {
  if (!F.Active || !F.HasStorage()) return false;
  return !(Solver.SuppressStatistics() && F.IsOverPlainVariable());
}

// Evaluates the argument (and Pick's condition) and takes the value in: 0,
// minus an evaluation's error, or the addition's error.
int16_t Accumulate(TNvxStatisticFunction& F, size_t Index, uint64_t SlotsGeneration, TNvxSolverBase& Solver,
                   INvxStatisticArguments* Arguments) {
  if (Arguments != nullptr && F.FunctionNumber() != kStatPick) {
    TNvxStatisticNumber number;
    if (Arguments->Number(F, Index, SlotsGeneration, number)) return TakeNumber(F, Solver, number);
  }
  int32_t position = kArgumentPosition;
  uint16_t level = 0;
  TNvxVariant value;
  std::string copy;
  const std::string* ran = &copy;
  int16_t error = 0;
  if (Arguments != nullptr) {
    error = Arguments->Execute(F, Index, SlotsGeneration, ran, position, level, value);
  } else {
    // The evaluator may write markers into code it runs; the name stays the key.
    copy = F.Name;
    error = Solver.Execute(0, copy, level, value, kRunMode, position);
  }
  if (error > 0) return -error;
  const std::string& code = *ran;
  if (F.FunctionNumber() == kStatPick) {
    const size_t rest = static_cast<size_t>(position); // 0-based start after the separator byte
    if (rest < code.size() && code.size() - rest > 1) {
      std::string condition = code.substr(rest);
      uint16_t levels = 0;
      int16_t error = 0;
      const bool holds = Solver.EvaluateCondition(0, condition, levels, error, kFullTest);
      if (error > 0) return -error;
      if (!holds) return 0;
    }
  } else if (IsNothing(value) && F.FunctionNumber() != kStatSum && F.FunctionNumber() != kStatZSum) {
    return 0;
  }
  return TakeValue(F, Solver, value);
}

// The object an aggregate's codes run for; made when a loaded program runs it first.
int32_t AggregateObject(TNvxUserAggregate& A, TNvxSolverBase& Solver) {
  if (A.ObjectHandle == 0 && A.ClassId() != 0) A.ObjectHandle = static_cast<uint16_t>(Solver.NewObject(A.ClassId()));
  return A.ObjectHandle;
}

int16_t RunCode(TNvxSolverBase& Solver, int32_t Object, const std::string& Code, TNvxVariant& Value) {
  TActionsAllowed actions(Solver);
  std::string code = Code;
  int32_t position = 1;
  uint16_t level = 0;
  return Solver.Execute(Object, code, level, Value, kRunMode, position);
}

} // namespace

// ---- the variables

TNvxStatisticFunction::TNvxStatisticFunction(std::string Name, uint16_t ValueType, const TNvxRltnSet& Dependencies,
                                             uint8_t UnitNo)
    : TNvxSingleVariable(std::move(Name), kVarStatistic, UnitNo, ValueType) {
  this->Dependencies = Dependencies;
  const uint8_t function = FunctionNumber();
  if (function == kStatMaxN || function == kStatMinN || function == kStatAvg) List.resize(2);
  ResetValue();
}

uint8_t TNvxStatisticFunction::FunctionNumber() const noexcept {
  return Name.size() > 1 ? static_cast<uint8_t>(Name[1]) : 0;
}

uint8_t TNvxStatisticFunction::Level() const noexcept { return Name.size() > 2 ? static_cast<uint8_t>(Name[2]) : 0; }

bool TNvxStatisticFunction::IsOverPlainVariable() const noexcept {
  return Name.size() == 6 && static_cast<uint8_t>(Name[3]) == NvxCode::Variable;
}

void TNvxStatisticFunction::ResetValue() {
  Clear();
  for (TNvxVariant& entry : List) entry.Clear();
  if (FunctionNumber() == kStatAvg) {
    List[0].SetReal(0);
    List[1].SetInteger(0);
  }
  HasValue = false;
}

TNvxUserAggregate::TNvxUserAggregate(std::string Name, std::string StepCode, std::string StartCode,
                                     uint16_t ObjectHandle, uint16_t ValueType)
    : TNvxSingleVariable(std::move(Name), 0, 0, ValueType),
      ObjectHandle(ObjectHandle),
      StartCode(std::move(StartCode)),
      StepCode(std::move(StepCode)) {}

bool TNvxUserAggregate::WriteDescriptor(TRamFile& Ram) const {
  return TNvxSingleVariable::WriteDescriptor(Ram) && RamFileWriteString(Ram, StartCode) &&
         RamFileWriteString(Ram, StepCode);
}

bool TNvxUserAggregate::ReadCodes(TRamFile& Ram) {
  return RamFileReadString(Ram, StartCode) && RamFileReadString(Ram, StepCode);
}

uint16_t TNvxUserAggregate::ClassId() const noexcept {
  if (Name.size() < 3 || static_cast<uint8_t>(Name[0]) != NvxCode::AggregateKey) return 0;
  return static_cast<uint16_t>(static_cast<uint8_t>(Name[1]) | (static_cast<uint8_t>(Name[2]) << 8));
}

// ---- accumulating and resetting

int16_t AccumulateStatistics(TNvxCoreVariables& Store, TNvxSolverBase& Solver, const TNvxRltnSet& Set,
                             INvxStatisticArguments* Arguments) {
  int16_t& depth = Store.StatisticsDepth();
  if (depth != 0) return 0;
  ++depth;
  struct Leave {
    int16_t& depth;
    ~Leave() { --depth; }
  } leave{depth};

  // Which functions' tables agree with Set is worked out once for the
  // records of a pass: a function's tables are fixed when it is declared.
  // The pass goes by the set it was given, whatever its code does to it.
  const TNvxRltnSet tables = Set;
  std::vector<TNvxCoreVariables::TAggregate>& aggregates = Store.Aggregates();
  if (const TNvxRltnSet* known = Store.PassTables(); known == nullptr || !SameSlots(*known, tables)) {
    for (TNvxCoreVariables::TAggregate& aggregate : aggregates)
      aggregate.InPassTables = aggregate.Statistic != nullptr && TablesAgree(*aggregate.Statistic, tables);
    Store.SetPassTables(tables);
  }
  const uint64_t generation = Store.SlotsGeneration();
  int16_t word = 0;
  // Code that the pass runs may change the slots: then each is looked up
  // and tested again, and the list is read by index, as a rebuild refills
  // the same vector.
  for (size_t i = 0; i < aggregates.size(); ++i) {
    TNvxStatisticFunction* statistic = aggregates[i].Statistic;
    TNvxUserAggregate* aggregate = aggregates[i].Aggregate;
    bool tablesAgree = aggregates[i].InPassTables;
    if (Store.SlotsGeneration() != generation || Store.PassTables() == nullptr) {
      TNvxVariable* variable = Store.GetSlot(aggregates[i].Slot);
      if (variable == nullptr) continue;
      statistic = variable->AsStatistic();
      aggregate = variable->AsUserAggregate();
      tablesAgree = statistic != nullptr && TablesAgree(*statistic, tables);
    }
    if (statistic != nullptr) {
      if (!tablesAgree || !TakesPart(*statistic, Solver)) continue;
      word = Accumulate(*statistic, i, Store.SlotsGeneration(), Solver, Arguments);
    } else if (aggregate != nullptr) {
      TNvxVariant value;
      const int16_t error = RunCode(Solver, AggregateObject(*aggregate, Solver), aggregate->StepCode, value);
      if (Arguments != nullptr) Arguments->CodeRan();
      word = static_cast<int16_t>(-error);
      if (error == 0) aggregate->SetValue(value);
    }
    if (word < 0) return word;
  }
  return word;
}

void ResetStatistics(TNvxCoreVariables& Store, TNvxSolverBase& Solver, int16_t Level, const TNvxRltnSet& Set,
                     bool Totals) {
  TNvxRltnSet compared = Set;
  uint8_t lowest = kStatFirst;
  if (Level != 0 || Totals) {
    RltnSetFill(compared);
    lowest = Level != 0 ? kStatSum : kStatZSum;
  }
  const std::vector<TNvxCoreVariables::TAggregate>& aggregates = Store.Aggregates();
  for (size_t i = 0; i < aggregates.size(); ++i) {
    TNvxVariable* variable = Store.GetSlot(aggregates[i].Slot);
    if (variable == nullptr) continue;
    if (TNvxStatisticFunction* statistic = variable->AsStatistic()) {
      const uint8_t function = statistic->FunctionNumber();
      if (function < lowest || function > kStatZCount) continue;
      if (!RltnSetIsSubset(statistic->Dependencies, compared)) continue;
      if (Level != 0 && statistic->Level() != static_cast<uint8_t>(Level)) continue;
      if (Solver.SuppressStatistics() && statistic->IsOverPlainVariable()) continue;
      statistic->ResetValue();
    } else if (TNvxUserAggregate* aggregate = variable->AsUserAggregate()) {
      // The start code assigns what it needs; its value and its errors are not used.
      TNvxVariant ignored;
      RunCode(Solver, AggregateObject(*aggregate, Solver), aggregate->StartCode, ignored);
    }
  }
}
