#pragma once
// Where the evaluator meets the rest of the system: calculated values and
// conditions of tables written in the native language, the listing of every
// routine a program can call, and the start-up that registers both.
//
// Calculations and conditions (kind 0 of the relation layer's registry,
// storage/NvxRelationCalculations.h) compile with the session's compiler and
// run on the session's evaluator. Their texts come from table files, so they
// always run as table texts (TNvxCoreSolver::TTableTextScope): calls of
// outside routines, host procedures and other actions with side effects are
// refused. That is the promise their registration makes. Every failure
// raises ENvxEngine with the engine message number and its argument.
//
// NvxStartNativeCalculations registers the error object class "Exception"
// (members Number/Nummer, Description/Beschreibung, Message/Meldung) and the
// kind-0 factories; the program calls it after NvxStartLanguage and before
// the first session, NvxStopNativeCalculations before NvxStopLanguage.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "storage/NvxRelationCalculations.h"

class TNvxCoreSolver;
class TNvxCoreVariables;

class TNvxNscCalculation : public TNvxCalculation {
public:
  using TNvxCalculation::TNvxCalculation;

  bool IsSql() const override { return false; }
  // Compiles Text as one expression for the relation in Slot, with every
  // slot of the session's context visible, and runs it once in the check
  // pass. 25 when the text holds more than one expression.
  void Prepare(TNvxRltnIdx Slot) override;
  void Unprepare() override;
  // Runs the code in the run pass, with actions allowed and strict typing,
  // with Record as the current record of Slot (null: the current records).
  // 69 when not prepared.
  void Evaluate(TNvxRltnIdx Slot, const uint8_t* Record, TNvxVariant& Value) override;

  const std::string& Code() const noexcept { return code_; }

private:
  std::string code_;
};

class TNvxNscCondition : public TNvxCondition {
public:
  using TNvxCondition::TNvxCondition;

  bool IsSql() const override { return false; }
  // Same services and text, and the compiled code: tests without compiling again.
  std::unique_ptr<TNvxCondition> Clone() const override;
  void Prepare(TNvxRltnIdx Slot) override;
  void Unprepare() override;
  // The condition in the run pass on the current records; 7 with the text
  // when it was never compiled.
  bool Test() override;
  bool TestRecord(TNvxRltnIdx Slot, const uint8_t* Record) override;

  const std::string& Code() const noexcept { return code_; }

private:
  bool Run(TNvxRltnIdx Slot, const uint8_t* Record);

  std::string code_;
};

std::unique_ptr<TNvxCalculation> NscCalculationFactory(TNvxServices& Services, std::u16string_view Text);
std::unique_ptr<TNvxCondition> NscConditionFactory(TNvxServices& Services, std::u16string_view Text);

void NvxStartNativeCalculations();
void NvxStopNativeCalculations() noexcept;

// Lists the routines a program can call: the store's procedures, then the
// reserved words, then the members of the global classes (those whose name
// begins with ":"), each member once under its German and once under its
// English name. A class filter lists only that class's members (32: nothing).
// Texts are code page 1252.
class TNvxMemberIterator {
public:
  static constexpr int16_t kPhaseProcedures = -1;
  static constexpr int16_t kPhaseWords = 0;
  static constexpr int16_t kPhaseEnd = 231;

  // Store: whose procedures are listed; null lists none.
  TNvxMemberIterator(TNvxCoreVariables* Store, int16_t ClassFilter);

  // 1 with Name, Signature and Description set; 0 at the end.
  int32_t Next();

  std::string Name, Signature, Description;

private:
  bool ClassEntry(uint16_t ClassId);
  bool NextProcedure();
  bool NextWord();

  TNvxCoreVariables* store_;
  int16_t classFilter_;
  int16_t phase_;
  int32_t index_ = 0;
};
