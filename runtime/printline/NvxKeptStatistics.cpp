#include "runtime/printline/NvxKeptStatistics.h"

#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxKeptCode.h"

TNvxKeptStatistics::TNvxKeptStatistics(TNvxCoreSolver& Solver) : solver_(Solver) {}

TNvxKeptStatistics::~TNvxKeptStatistics() = default;

int16_t TNvxKeptStatistics::Execute(const TNvxStatisticFunction& Function, size_t Index, const std::string*& Code,
                                    int32_t& Position, uint16_t& Level, TNvxVariant& Value) {
  if (Index >= entries_.size()) entries_.resize(Index + 1);
  TEntry& entry = entries_[Index];
  if (entry.Function != &Function || entry.Key != Function.Name) {
    entry.Function = &Function;
    entry.Key = Function.Name;
    entry.Code = std::make_unique<TNvxKeptCode>(entry.Key);
  }
  Code = &entry.Code->Code();
  return solver_.ExecuteKept(*entry.Code, 0, Level, Value, TNvxCoreSolver::kModeRun, Position);
}
