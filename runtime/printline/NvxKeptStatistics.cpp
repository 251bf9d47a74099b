/*
 * Keeps one entry per statistic function, holding its decoded argument code and, where one can be
 * made, a formula over the record's fields. Both ways of getting an argument first fetch the
 * entry, which is rebuilt when the function or its key differs. Running code makes the shared
 * records be forgotten.
 */
#include "runtime/printline/NvxKeptStatistics.h"

#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxKeptCode.h"
#include "runtime/printline/NvxRecordFormula.h"

namespace {

// The argument code of a statistic starts after the key, the function number and the level.
constexpr int32_t kArgumentPosition = 4;

} // namespace

TNvxKeptStatistics::TNvxKeptStatistics(TNvxCoreSolver& Solver) : solver_(Solver) {}

TNvxKeptStatistics::~TNvxKeptStatistics() = default;

TNvxKeptStatistics::TEntry& TNvxKeptStatistics::CheckEntry(const TNvxStatisticFunction& Function, size_t Index,
                                                            uint64_t SlotsGeneration) {
  // Growing may move the entries, so a reference from an earlier call must not be kept. Skipped
  // places hold a null Function and match nothing until they are filled.
  if (Index >= entries_.size()) entries_.resize(Index + 1);
  TEntry& entry = entries_[Index];
  // Within one generation of the slots the same object is the same function.
  const bool same = entry.Function == &Function && (entry.CheckedAt == SlotsGeneration || entry.Key == Function.Name);
  // An entry checked at generation 5 and asked for at 7 under the same key only gets the new
  // number; its code and formula stay.
  entry.CheckedAt = SlotsGeneration;
  if (!same) {
    entry.Function = &Function;
    entry.Key = Function.Name;
    entry.Code = std::make_unique<TNvxKeptCode>(entry.Key);
    // Pick's condition follows its argument: its code always runs.
    entry.Formula =
        Function.FunctionNumber() != kStatPick ? TNvxRecordFormula::Make(entry.Key, kArgumentPosition) : nullptr;
  }
  return entry;
}

// False means that no formula exists or that it could not compute this record; the caller then
// turns to Execute.
bool TNvxKeptStatistics::Number(const TNvxStatisticFunction& Function, size_t Index, uint64_t SlotsGeneration,
                                TNvxStatisticNumber& Value) {
  const TEntry& entry = EntryOf(Function, Index, SlotsGeneration);
  return entry.Formula != nullptr &&
         entry.Formula->Evaluate(solver_, Value.IsReal, Value.Integer, Value.Real, shared_);
}

int16_t TNvxKeptStatistics::Execute(const TNvxStatisticFunction& Function, size_t Index, uint64_t SlotsGeneration,
                                    const std::string*& Code, int32_t& Position, uint16_t& Level,
                                    TNvxVariant& Value) {
  const TEntry& entry = EntryOf(Function, Index, SlotsGeneration);
  // The caller receives a pointer into the entry's own code, good only until that entry is remade.
  Code = &entry.Code->Code();
  const int16_t error = solver_.ExecuteKept(*entry.Code, 0, Level, Value, TNvxCoreSolver::kModeRun, Position);
  // This happens after a failed run too, since the code may have run in part.
  CodeRan();
  return error;
}

void TNvxKeptStatistics::CodeRan() {
  if (shared_ != nullptr) shared_->Forget();
}
