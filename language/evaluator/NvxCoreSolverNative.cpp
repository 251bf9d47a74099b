/*
 * Compiles formulas and conditions of tables and runs them on the session's evaluator. Preparing
 * compiles the text, passes the code through a check and only then stores it; evaluating or
 * testing runs the stored code and raises an error when there is none. Both classes reach compiler
 * and evaluator through their services and turn the error numbers these report into ENvxEngine.
 * Each run changes settings of the shared evaluator, and a guard object puts them back, also when
 * an error is thrown. Start-up registers the two factories through which such objects are made.
 */
#include "language/evaluator/NvxCoreSolverNative.h"

#include <utility>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxCommon.h"
#include "foundation/NvxErrors.h"
#include "foundation/hvUtils.h"
#include "language/values/Nvx02Classes.h"
#include "language/values/Nvx02Values.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "storage/NvxCoder.h"
#include "storage/NvxServices.h"

namespace {

constexpr std::string_view kExceptionClass = "Exception";

TNvxCoreSolver& SolverOf(TNvxServices& Services) {
  TNvxCoreSolver* solver = TNvxCoreSolver::Of(Services.Solver());
  hvPrecondition(solver != nullptr, "native calculations run on the session's evaluator");
  return *solver;
}

TNvxCoder& CoderOf(TNvxServices& Services) {
  hvPrecondition(Services.Coder() != nullptr, "native calculations compile with the session's compiler");
  return *Services.Coder();
}

[[noreturn]] void Raise(int16_t Code, std::u16string Text) { throw ENvxEngine(Code, std::move(Text)); }

// A compile result of the session's compiler: raises its error.
void RaiseCompileError(int16_t Result, TNvxServices& Services) {
  // The compiler reports errors as negative numbers: -25 is raised as message 25. Zero and above
  // pass. ErrorArg is code page text and is widened for the exception.
  if (Result < 0) Raise(static_cast<int16_t>(-Result), NvxAnsiToWide(Services.ErrorArg()));
}

// An evaluation's run as a table text: actions allowed for the built-ins that
// only touch the tables, strict typing, side effects refused.
class TTableRun {
public:
  // Members are built in the order they are declared, so the table text scope is already open when
  // the actions setting is saved. SetStrictTyping hands back the former setting, which strict_
  // keeps for the destructor.
  TTableRun(TNvxCoreSolver& Solver, bool AllowActions)
      : solver_(Solver), tableText_(Solver), actions_(Solver.ActionsAllowed()),
        strict_(Solver.SetStrictTyping(true)) {
    // False leaves the actions setting as it stands; it does not turn actions off.
    if (AllowActions) solver_.SetActionsAllowed(true);
  }
  // This body runs before tableText_ is destroyed, so the two settings are put back while the
  // scope is still open, the reverse of the constructor.
  ~TTableRun() {
    solver_.SetActionsAllowed(actions_);
    solver_.SetStrictTyping(strict_);
  }
  // A copy would restore the settings a second time, at the end of its own life.
  TTableRun(const TTableRun&) = delete;
  TTableRun& operator=(const TTableRun&) = delete;

private:
  TNvxCoreSolver& solver_;
  TNvxCoreSolver::TTableTextScope tableText_;
  bool actions_;
  bool strict_;
};

// Without a current context there is no slot set to narrow the choice, so the text may name any
// slot.
TNvxRltnSet VisibleSlots(TNvxCoreSolver& Solver) {
  if (INvxSolverContext* context = Solver.CurrentEvalContext()) return context->SlotSet();
  TNvxRltnSet all;
  RltnSetFill(all);
  return all;
}

} // namespace

// ---------------------------------------------------------------------------
// Calculations

void TNvxNscCalculation::Prepare(TNvxRltnIdx Slot) {
  // Clearing first means that a failed compile or check leaves no code behind: Evaluate then
  // raises an error instead of running the former formula.
  Unprepare();
  TNvxServices& services = Services();
  TNvxCoreSolver& solver = SolverOf(services);
  std::string code;
  int32_t position = 1;
  RltnSetClear(UsedRelations);
  RaiseCompileError(CoderOf(services).Compile(0, Slot, position, Text, UsedRelations, code, VisibleSlots(solver)),
                    services);
  TNvxVariant value;
  uint16_t level = 0;
  int32_t end = 1;
  const int16_t error = solver.Execute(0, code, level, value, TNvxCoreSolver::kModeCheck, end);
  if (error > 0) Raise(error, solver.ErrorText);
  // Positions count from 1, so a fully read code of 10 bytes leaves end at 11. An end of 10 or
  // less means that something follows the first expression.
  if (end <= static_cast<int32_t>(code.size())) Raise(NvxErr::SyntaxError, Text);
  code_ = std::move(code);
  PreparedSlot = Slot;
}

void TNvxNscCalculation::Unprepare() {
  code_.clear();
  PreparedSlot = 0;
}

void TNvxNscCalculation::Evaluate(TNvxRltnIdx Slot, const uint8_t* Record, TNvxVariant& Value) {
  Value.Init();
  if (code_.empty()) Raise(NvxErr::FormulaNotSpecified, Text);
  TNvxCoreSolver& solver = SolverOf(Services());
  const TTableRun run(solver, true);
  int16_t error = 0;
  if (Record != nullptr) {
    // EvaluateForRecord returns its error negated, Evaluate below returns it positive. The sign is
    // turned here so that one test serves both.
    error = static_cast<int16_t>(-solver.EvaluateForRecord(Slot, Record, Value, code_, 0));
  } else {
    // Evaluate gets a copy, so nothing it writes into its code argument reaches code_.
    std::string code = code_;
    error = solver.Evaluate(0, code, Value);
  }
  // Thrown while run is still alive: unwinding restores the evaluator's settings.
  if (error > 0) Raise(error, solver.ErrorText);
}

// ---------------------------------------------------------------------------
// Conditions

std::unique_ptr<TNvxCondition> TNvxNscCondition::Clone() const {
  auto copy = std::make_unique<TNvxNscCondition>(*this);
  // Set explicitly so that the clone's slot matches the code it takes over, whatever the base
  // class copies.
  copy->PreparedSlot = PreparedSlot;
  return copy;
}

void TNvxNscCondition::Prepare(TNvxRltnIdx Slot) {
  Unprepare();
  TNvxServices& services = Services();
  TNvxRltnSet used;
  std::string code;
  RaiseCompileError(CoderOf(services).CompileInSession(0, Slot, Text, used, code), services);
  // The free-form compiler takes an incomplete condition ("Menge >") as it
  // stands: the check pass refuses it here, before a table stores it.
  TNvxCoreSolver& solver = SolverOf(services);
  // Only error decides here; whether the condition holds is of no interest yet and is dropped.
  uint16_t levels = 0;
  int16_t error = 0;
  (void)solver.EvaluateCondition(0, code, levels, error, 0);
  if (error > 0) Raise(error, solver.ErrorText);
  code_ = std::move(code);
  PreparedSlot = Slot;
}

void TNvxNscCondition::Unprepare() {
  code_.clear();
  PreparedSlot = 0;
}

bool TNvxNscCondition::Test() { return Run(0, nullptr); }

bool TNvxNscCondition::TestRecord(TNvxRltnIdx Slot, const uint8_t* Record) { return Run(Slot, Record); }

// Slot counts only together with a Record; Test passes 0 and null, which selects the current
// records. Unlike the calculation, a condition does not ask for actions to be allowed. The truth
// value is returned only when error is not positive.
bool TNvxNscCondition::Run(TNvxRltnIdx Slot, const uint8_t* Record) {
  if (code_.empty()) Raise(NvxErr::InvalidSearchCondition, Text);
  TNvxCoreSolver& solver = SolverOf(Services());
  const TTableRun run(solver, false);
  uint16_t levels = 0;
  int16_t error = 0;
  const bool holds =
      Record != nullptr
          ? solver.EvaluateConditionForRecord(Slot, Record, code_, levels, error, TNvxCoreSolver::kModeRun)
          : solver.EvaluateCondition(0, code_, levels, error, TNvxCoreSolver::kModeRun);
  if (error > 0) Raise(error, solver.ErrorText);
  return holds;
}

std::unique_ptr<TNvxCalculation> NscCalculationFactory(TNvxServices& Services, std::u16string_view Text) {
  return std::make_unique<TNvxNscCalculation>(Services, Text);
}

std::unique_ptr<TNvxCondition> NscConditionFactory(TNvxServices& Services, std::u16string_view Text) {
  return std::make_unique<TNvxNscCondition>(Services, Text);
}

// ---------------------------------------------------------------------------
// Start-up

namespace {

TMemberAttributes ExceptionMember(int32_t Number, std::string Name, std::string Alias, uint16_t ResultType) {
  TMemberAttributes member;
  member.MemberNumber = Number;
  member.Name = std::move(Name);
  member.Alias = std::move(Alias);
  // Entry 0 of a signature is the result, and no parameters follow: MemberSignature shows such a
  // member as its name, "()" and the result type.
  member.Signature.push_back({"", ResultType, 0, 0});
  return member;
}

} // namespace

void NvxStartNativeCalculations() {
  TMemberAttributesList members;
  members.push_back(ExceptionMember(1, "Number", "Nummer", kEasyTypeInteger));
  members.push_back(ExceptionMember(2, "Description", "Beschreibung", kEasyTypeString));
  members.push_back(ExceptionMember(3, "Message", "Meldung", kEasyTypeString));
  RegisterEasyObjectClass(std::make_unique<TExceptionObjectClass>(kExceptionClass, std::move(members), ""));
  // The objects refuse every side effect while they run (TTableRun): safe for table texts.
  TNvxCalculation::RegisterKind(kNvxNativeKind, NscCalculationFactory, true);
  TNvxCondition::RegisterKind(kNvxNativeKind, NscConditionFactory, true);
}

// Undoes the start in reverse order, so the factories go before the class. The class is removed
// only while the class registry is running.
void NvxStopNativeCalculations() noexcept {
  TNvxCondition::UnregisterKind(kNvxNativeKind);
  TNvxCalculation::UnregisterKind(kNvxNativeKind);
  if (NvxClassRegistryStarted()) UnregisterEasyObjectClass(kExceptionClass);
}
