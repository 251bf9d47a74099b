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

#include "storage/NvxFieldCodec.h"

class INvxSolverAccessor;
class INvxSolverContext;
class TNvxCoreSolver;
class TNvxDecodedCode;
class TNvxRelation;
class TNvxVariant;

class TNvxRecordFormula {
public:
  // Where the fields that a walk's formulas read lie in their records,
  // worked out at the first record that reads each and kept for the walk's
  // records (its tables stay open and locked meanwhile); a place whose table
  // took its column definitions in anew is worked out again. Owned by the
  // walk, so that nothing worked out outlives the tables it was taken from.
  class TPlaces {
  public:
    // Code ran: the slot's accessor is looked up again at the next record.
    void ForgetWalkSlot() noexcept { walkSlot_ = {}; }

  private:
    friend class TNvxRecordFormula;
    // How a place's field reads as a number, chosen once with the place: a
    // signed 32-bit or 64-bit integer read in place, another integer through
    // the codec (NvxReadsAsInteger), a double read in place, another real
    // through the codec, or other.
    enum class TForm : uint8_t { Int32, Int64, Integer, Double, Real, Other };
    struct TPlace {
      uint8_t Slot = 0;
      int16_t Column = 0;
      const TNvxRelation* Relation = nullptr;
      uint64_t Generation = 0; // of the relation's column definitions
      int16_t Type = 0;
      TForm Form = TForm::Other;
      TNvxFieldPlace Field{};
    };
    // The fields a walk keeps at most; formulas over more read the others as before.
    static constexpr size_t kMaxPlaces = 64;
    std::vector<TPlace> places_;
    // The accessor and relation of the slot that the walk's records were last
    // found in, kept from record to record until other code runs (the owner
    // of the shared records forgets them): the record itself is read anew.
    struct TWalkSlot {
      INvxSolverContext* Context = nullptr;
      uint8_t Slot = 0;
      INvxSolverAccessor* Accessor = nullptr;
      TNvxRelation* Relation = nullptr;
    } walkSlot_;
  };

  // The current record of one slot as the formulas found it, shared by the
  // formulas of one record (its group value, its statistics) while nothing
  // runs that could move it or change the tables: its owner forgets it
  // whenever other code may have run. Places: the walk's, kept by Forget
  // (which forgets the slot they keep for the next records too).
  class TRecords {
  public:
    explicit TRecords(TPlaces* Places = nullptr) noexcept : Places(Places) {}
    void Forget() noexcept {
      if (Places != nullptr) Places->ForgetWalkSlot();
      *this = TRecords(Places);
    }

  private:
    friend class TNvxRecordFormula;
    INvxSolverContext* Context = nullptr;
    uint8_t Slot = 0;
    int16_t Level = 0;
    INvxSolverAccessor* Accessor = nullptr;
    TNvxRelation* Relation = nullptr;
    uint64_t Generation = 0; // of the relation's column definitions, with the record
    const uint8_t* Record = nullptr;
    TPlaces* Places = nullptr;
  };

  // The formula of Code's single statement from Start (1-based) to its end,
  // or nullptr when the code holds anything else.
  static std::unique_ptr<TNvxRecordFormula> Make(std::string_view Code, int32_t Start);

  // What the formula gives on the numbers: an integer, or a single field's real.
  struct TNumber {
    bool IsReal = false;
    int64_t Integer = 0;
    double Real = 0;
    // The number as the evaluator's value of its kind.
    void Into(TNvxVariant& Value) const;
  };

  // The value on the current records of Solver's evaluation context; false,
  // Value untouched, when the evaluator must decide it. Shared: the records
  // found by the formulas before, for this evaluation to start from and add to.
  bool Evaluate(TNvxCoreSolver& Solver, TNumber& Value, TRecords* Shared = nullptr) const;
  // The same into a number's parts where they lie (a statistic's number).
  bool Evaluate(TNvxCoreSolver& Solver, bool& IsReal, int64_t& Integer, double& Real,
                TRecords* Shared = nullptr) const;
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
    // Where PlaceOf found the field in the walk's places last: tried first.
    mutable uint8_t PlaceHint = 0;
  };

  // The current record of one slot for one evaluation, found at its first field.
  struct TRecordView {
    TNvxCoreSolver& Solver;
    TRecords& Found;
  };

  TNvxRecordFormula() = default;
  // Appends node Index of Code after those below it; false for a node it does not take.
  bool Take(const TNvxDecodedCode& Code, int32_t Index, int32_t Height);
  // What a field holds, read straight from the record where its place is kept.
  enum class TRead : uint8_t { Integer, Real, Other, Failed };
  // The current record of the term's slot; false when it has none. The
  // record found before answers at once when it is of the term's slot.
  static bool FindRecord(TRecordView& View, const TTerm& Term);
  static bool LookUpRecord(TRecordView& View, const TTerm& Term);
  // The term's place in the walk's places, worked out when missing or stale;
  // nullptr without places or for a column that holds no value here. The
  // place the term's hint names answers at once while it is the current one.
  static const TPlaces::TPlace* PlaceOf(TRecordView& View, const TTerm& Term);
  static const TPlaces::TPlace* WorkOutPlace(TRecordView& View, const TTerm& Term);
  // Whether a kept place answers for the record found: the same table, in the
  // same column definitions and table level.
  static bool IsCurrent(const TPlaces::TPlace& Kept, const TRecords& Found) noexcept;
  // An integer or real field into Integer or Real; Other for a field whose
  // value only NvxFieldToVariant gives (a null, a text, a date, no place kept).
  static TRead ReadNumber(TRecordView& View, const TTerm& Term, int64_t& Integer, double& Real);
  // A field as the accessor reads it in the run (from the record, never the
  // key) through NvxFieldToVariant, once FindRecord found the record.
  static bool ReadVariant(TRecordView& View, const TTerm& Term, TNvxVariant& Value);
  // An integer field's value; false for a real, a value of another kind or no record.
  static bool ReadInteger(TRecordView& View, const TTerm& Term, int64_t& Value);
  // The integer value of the terms (operands before their operator, the root last).
  bool Integer(TRecordView& View, int64_t& Value) const;

  // A part of a formula that is a sum: a field or a constant, times a
  // constant where it has a factor, added to or subtracted from the parts
  // before it. Computed in the evaluator's order, with its checks, without
  // the terms' stack.
  struct TPart {
    int8_t Field = -1; // the field's term; -1 for a constant
    bool Subtract = false;
    bool HasFactor = false;
    int64_t Constant = 0;
    int64_t Factor = 0;
  };
  // Sets sum_ when the terms are such a sum ("Bezirk * 100000 + Kunde").
  void TakeSum();
  // The value of sum_.
  bool SumOf(TRecordView& View, int64_t& Value) const;

  // The terms a formula holds at most; longer ones are left to the evaluator.
  static constexpr size_t kMaxTerms = 32;
  std::vector<TTerm> terms_; // in evaluation order: each operator after its operands
  std::vector<TPart> sum_;   // the terms as a sum; empty for another shape
  int32_t end_ = 0;
};
