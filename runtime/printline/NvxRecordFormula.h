#pragma once
// TNvxRecordFormula: a report's formula over the fields of the current
// records (a group formula, a statistic's argument), taken apart once per
// run so that every record computes it on plain numbers instead of running
// its code: a single field (any number it holds), or integer fields and
// integer constants joined by "+", "-", "*" and signs, in the evaluator's
// order and with its 64-bit rules.
//
// Whatever the evaluator would decide otherwise (a null or non-number field,
// a real operand, an overflow, a field that cannot be read) is left to it:
// Evaluate answers false and the caller runs the code as before, so the
// value is always the one the code itself gives.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class INvxSolverAccessor;
class INvxSolverContext;
class TNvxCoreSolver;
class TNvxDecodedCode;
class TNvxRelation;
class TNvxVariant;

class TNvxRecordFormula {
public:
  // The current record of one slot as the formulas found it, shared by the
  // formulas of one record (its group value, its statistics) while nothing
  // runs that could move it or change the tables: its owner forgets it
  // whenever other code may have run.
  class TRecords {
  public:
    void Forget() noexcept { *this = TRecords(); }

  private:
    friend class TNvxRecordFormula;
    INvxSolverContext* Context = nullptr;
    uint8_t Slot = 0;
    INvxSolverAccessor* Accessor = nullptr;
    TNvxRelation* Relation = nullptr;
    const uint8_t* Record = nullptr;
  };

  // The formula of Code's single statement from Start (1-based) to its end,
  // or nullptr when the code holds anything else.
  static std::unique_ptr<TNvxRecordFormula> Make(std::string_view Code, int32_t Start);

  // The value on the current records of Solver's evaluation context; false
  // when the evaluator must decide it. Shared: the records found by the
  // formulas before, for this evaluation to start from and add to.
  bool Evaluate(TNvxCoreSolver& Solver, TNvxVariant& Value, TRecords* Shared = nullptr) const;
  // The position behind the code, where a run of it ends.
  int32_t End() const noexcept { return end_; }

private:
  struct TTerm {
    enum class TOp : uint8_t { Field, Constant, Negate, Add, Subtract, Multiply };
    TOp Op = TOp::Constant;
    uint8_t Slot = 0;
    int16_t Column = 0;
    int64_t Constant = 0;
    int32_t Left = -1;
    int32_t Right = -1;
  };

  // The current record of one slot for one evaluation, found at its first field.
  struct TRecordView {
    TNvxCoreSolver& Solver;
    TRecords& Found;
  };

  TNvxRecordFormula() = default;
  // Copies node Index of Code and those below it; -1 for a node it does not take.
  int32_t Take(const TNvxDecodedCode& Code, int32_t Index, int32_t Height);
  // The field as the accessor reads it in the run (from the record, never the key).
  static bool ReadField(TRecordView& View, const TTerm& Term, TNvxVariant& Value);
  bool Integer(TRecordView& View, int32_t Index, int64_t& Value) const;

  std::vector<TTerm> terms_;
  int32_t root_ = -1;
  int32_t end_ = 0;
};
