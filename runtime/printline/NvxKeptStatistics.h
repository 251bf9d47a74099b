#pragma once
// TNvxKeptStatistics: the argument codes of the statistic functions, kept
// for the print-out's runs (language/evaluator/NvxKeptCode.h), so that a
// record taken into the statistics neither copies a function's key nor looks
// up its decoded form. An entry answers for the function and key it was made
// for; another function in its place, or a changed key, is kept anew. The key
// is compared only when the store's slots changed since the entry's last use. An
// argument over the record's fields alone (NvxRecordFormula.h) is computed
// on their numbers where it can be (Number, which the pass tries first),
// else its code runs (Execute).

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "language/variables/NvxVarsStatistics.h"
#include "runtime/printline/NvxRecordFormula.h"

class TNvxCoreSolver;
class TNvxKeptCode;

class TNvxKeptStatistics final : public INvxStatisticArguments {
public:
  explicit TNvxKeptStatistics(TNvxCoreSolver& Solver);
  ~TNvxKeptStatistics() override;
  TNvxKeptStatistics(const TNvxKeptStatistics&) = delete;
  TNvxKeptStatistics& operator=(const TNvxKeptStatistics&) = delete;

  TNvxCoreSolver& Solver() const noexcept { return solver_; }
  // The argument computed on the record's numbers by its record formula.
  bool Number(const TNvxStatisticFunction& Function, size_t Index, uint64_t SlotsGeneration,
              TNvxStatisticNumber& Value) override;
  // The argument's kept code run.
  int16_t Execute(const TNvxStatisticFunction& Function, size_t Index, uint64_t SlotsGeneration,
                  const std::string*& Code, int32_t& Position, uint16_t& Level, TNvxVariant& Value) override;
  void CodeRan() override;
  // The records the arguments' formulas share with others (none: each finds
  // its own); forgotten whenever an argument's code or other code runs.
  void ShareRecords(TNvxRecordFormula::TRecords* Records) noexcept { shared_ = Records; }

private:
  struct TEntry {
    const TNvxStatisticFunction* Function = nullptr;
    uint64_t CheckedAt = 0; // the store's slots generation when Function was last found under Key
    std::string Key;
    std::unique_ptr<TNvxKeptCode> Code;
    std::unique_ptr<TNvxRecordFormula> Formula; // nullptr: the code always runs
  };
  // The entry of Function at Index, made anew for another function or key.
  // Within one generation of the slots an entry's function stays what it
  // was: the usual answer, checked inline.
  TEntry& EntryOf(const TNvxStatisticFunction& Function, size_t Index, uint64_t SlotsGeneration) {
    if (Index < entries_.size() && entries_[Index].Function == &Function &&
        entries_[Index].CheckedAt == SlotsGeneration)
      return entries_[Index];
    return CheckEntry(Function, Index, SlotsGeneration);
  }
  TEntry& CheckEntry(const TNvxStatisticFunction& Function, size_t Index, uint64_t SlotsGeneration);

  TNvxCoreSolver& solver_;
  std::vector<TEntry> entries_; // by the function's place among the store's aggregates
  TNvxRecordFormula::TRecords* shared_ = nullptr;
};
