#pragma once
// TNvxCoreSolver: the evaluator of the language's byte code.
//
// Every filter, calculated column, condition, index expression and program
// statement reaches the tables through it. It walks a compiled text (the byte
// code of language/lexicon/Nvx02Code.h) by recursive descent and produces one value
// per expression, performing the table, file and host actions that the code
// names. One evaluator serves one session on one thread; nesting (a
// calculation evaluated while a condition runs, a condition inside a record
// loop) is recursion, and every entry saves and restores the evaluator's code,
// position, pass and error.
//
// Passes: the check pass (0, and 1 for field-assignment lists) checks code and
// value kinds without touching tables, files or the host; 2 evaluates without
// actions; the run pass (3) acts. Built-in actions happen only in the run pass
// while ActionsAllowed is set.
//
// Errors are numbers (engine messages 1 to 188): above 0 an error, 0 none, -1
// a value deferred to the run pass (it depends on data this pass does not
// read), 9999 "the engine's own error". The first error of an evaluation stops
// it; Execute reports it into the session's services with its position.
//
// Tables: the evaluator reads records through the session's accessors and
// evaluation contexts (language/evaluator/NvxSolverTables.h), which AttachSession gives
// it. Without a session it evaluates everything that reads no table.
//
// Table texts (calculations and checks stored in table files) run under a
// TTableTextScope: then calls of outside routines, host procedures and
// other actions with side effects are refused with error 82.
//
// Limits: an evaluation nests at most kMaxNesting factors and condition
// units, and stops with error 60 before the thread's stack runs short.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <span>
#include <vector>

#include "foundation/NvxVariant.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/variables/Nvx02Host.h"
#include "language/values/Nvx02Solver.h"
#include "language/values/NvxScopedValue.h"
#include "language/evaluator/NvxBuiltinCall.h"
#include "language/evaluator/NvxDecodedFrame.h"
#include "language/evaluator/NvxBuiltinServices.h"
#include "language/evaluator/NvxSolverTables.h"

class TNvxArrayVariable;
class TNvxDecodedCache;
class TNvxDecodedCode;
class TNvxKeptCode;
class TNvxDecodedCondition;
class TNvxDecodedConditionCache;
struct TNvxDecodedTest;
struct TNvxDecodedNode;
struct TNvxDecodedStatement;
class TNvxSingleVariable;
class TNvxDefVariable;
namespace platform {
class AutomationObject;
struct AutomationValue;
} // namespace platform
class TNvxCoreVariables;
struct TNvxEasyProc;
class TNvxServices;

class TNvxCoreSolver : public TNvxSolverBase {
public:
  // Passes.
  static constexpr uint8_t kModeCheck = 0;
  static constexpr uint8_t kModeCheckAssignments = 1;
  static constexpr uint8_t kModeEvaluate = 2;
  static constexpr uint8_t kModeRun = 3;
  // Factors and condition units one evaluation may nest, nested evaluations
  // (procedures, formula variables, calculations) included.
  static constexpr int32_t kMaxNesting = 2000;

  explicit TNvxCoreSolver(int16_t SessionHandle);
  ~TNvxCoreSolver() override;

  // The byte-code evaluator behind the engine's view of one
  // (storage/NvxLanguageCore.h); null for none and for another evaluator.
  static TNvxCoreSolver* Of(TNvxSolver* Solver) noexcept;

  // ---- wiring

  // The session whose tables, services and variables the evaluator uses (not
  // owned); null detaches.
  void AttachSession(INvxSolverSession* Session) noexcept;
  INvxSolverSession* Session() const noexcept { return session_; }
  // The language runtime's callbacks (not owned); null gives the neutral ones.
  void SetHost(TNvxHostCallbacks* Host) noexcept;
  TNvxHostCallbacks& Host() noexcept { return *host_; }
  // The session's services, variable store; null without a session.
  TNvxServices* Services() noexcept;
  TNvxCoreVariables* Variables() noexcept { return store_; }

  // ---- evaluation

  int16_t Execute(int32_t ObjectHandle, std::string& Code, uint16_t& Level, TNvxVariant& Value, uint8_t Mode,
                  int32_t& Position) override;
  // Execute from position 1 of a code that is one expression: code left after
  // it is 25 (syntax error) with the decoded rest, reported at its first item.
  int16_t ExecuteWhole(int32_t ObjectHandle, std::string& Code, uint16_t& Level, TNvxVariant& Value, uint8_t Mode);
  // ExecuteWhole in the run pass: its error.
  int16_t Evaluate(int32_t ObjectHandle, std::string& Code, TNvxVariant& Value);
  // ExecuteWhole in the check pass: minus the error, 0 when the code is
  // correct (a deferred value included).
  int16_t CheckCode(int32_t ObjectHandle, std::string& Code);
  // With less than 2000 bytes of stack left: 99. Otherwise ExecuteWhole for
  // no object: minus its error.
  int16_t ExecuteGuarded(std::string_view Code, uint8_t Mode, int16_t& Level, TNvxVariant& Value) override;
  // ExecuteGuarded on a code that its caller keeps for many calls
  // (NvxKeptCode.h): neither copied nor looked up per call.
  int16_t ExecuteKept(TNvxKeptCode& Code, uint8_t Mode, int16_t& Level, TNvxVariant& Value);
  // Execute on a kept code (a statistic's argument, record by record).
  int16_t ExecuteKept(TNvxKeptCode& Code, int32_t ObjectHandle, uint16_t& Level, TNvxVariant& Value, uint8_t Mode,
                      int32_t& Position);
  // Evaluate while the slot's accessor holds the record image Record (its
  // own image is put back afterwards): minus the error.
  int16_t EvaluateForRecord(TNvxRltnIdx Slot, const uint8_t* Record, TNvxVariant& Value, std::string_view Code,
                            int32_t ObjectHandle) override;
  // Execute with Context as the evaluator's context.
  int16_t ExecuteInContext(int32_t ObjectHandle, std::string& Code, uint16_t& Level, TNvxVariant& Value,
                           INvxSolverContext* Context, uint8_t Mode, int32_t& Position);

  // ---- conditions (three-valued, with short-circuit markers the evaluator
  // inserts into Code; see NvxCoreSolverConditions.cpp)

  bool EvaluateCondition(int32_t ObjectHandle, std::string& Code, uint16_t& Levels, int16_t& Error,
                         uint8_t TruthMode) override;
  // EvaluateCondition with variable assignments skipped: minus its error.
  int16_t TestCondition(int32_t ObjectHandle, std::string& Code, uint8_t TruthMode) override;
  int16_t TestConditionForRecord(TNvxRltnIdx Slot, const uint8_t* Record, uint8_t TruthMode, std::string& Code,
                                 int32_t ObjectHandle);
  // EvaluateCondition while the slot's accessor holds the record image Record.
  bool EvaluateConditionForRecord(TNvxRltnIdx Slot, const uint8_t* Record, std::string& Code, uint16_t& Levels,
                                  int16_t& Error, uint8_t TruthMode);
  bool TestConditionInContext(int32_t ObjectHandle, std::string& Code, uint16_t& Levels, int16_t& Error,
                              INvxSolverContext* Context, uint8_t TruthMode);
  // The rating of the key range the last condition test derived (0 none, 1
  // one bound, 2 from-to, 3 prefix, 4 exact, 4 + k with the second key column).
  uint8_t GetStateFlag() override { return rangeState_; }
  void ResetStateFlag() override { rangeState_ = 0; }

  // ---- link paths and field assignments (NvxCoreSolverLinks.cpp)

  int16_t PositionLinkPath(const uint8_t* Path, uint8_t Count, uint8_t* KeyBuffer, int16_t& Column,
                           TNvxRltnIdx& Slot) override;
  void AssignFields(std::string& Code, bool NewRecord, int16_t& Error, bool CheckOnly) override;
  // Appends a record of the list's relation (CheckOnly: only checks).
  void RunFieldAssignments(std::string& Code, bool CheckOnly, int16_t& Error, TNvxRltnSet& Slots,
                           INvxSolverContext* Context);
  // Changes the current record of the list's relation in Context.
  void ModifyRecordIn(std::string& Code, uint8_t Mode, int16_t& Error, INvxSolverContext* Context);
  void ModifyRecord(std::string& Code, uint8_t Mode, int16_t& Error, TNvxDbContext* Context) override;

  // ---- values

  // 1 left less, 2 equal, 3 greater, 0 undetermined, -44 for kinds that do
  // not compare (ErrorText "left<->right"), -161 for a value of kind 0.
  int16_t CompareVariants(const TNvxVariant& Left, const TNvxVariant& Right, TNvxCollateFlags Flags) override;
  bool IsAssignable(uint16_t TargetKind, uint16_t ValueKind, bool Strict) override;
  bool AreCompatible(uint16_t KindA, uint16_t KindB);
  // Stores a value into a single variable under the typing rules; Error (in
  // and out) is the evaluation's error.
  void AssignVariable(uint16_t Number, const TNvxVariant& Value, int16_t& Error);
  // The target variable shares or copies the source's value: 0, or 212 under
  // strict typing when their kinds differ (the copy is made all the same).
  int16_t CopyVariable(uint16_t Target, uint16_t Source);

  // ---- errors

  // The language's error state (system variable "Fehler" and the object of
  // "Error") from an engine message number and its argument; 0 clears it,
  // 9999 takes over the services' last error.
  void SetErrorNumber(int16_t Code, std::string_view Arg) override;
  // The same with Text as the message itself.
  void SetErrorText(int16_t Code, std::string_view Text);
  // The current evaluation's error number (above 0 an error, -1 deferred).
  int16_t ErrorCode() const noexcept { return errorCode_; }

  // ---- small operand readers

  // An integer constant (66, 67, 68) or variable (255) at Position: its
  // value; Error 41 for anything else, 44 for a variable of another kind.
  int64_t ReadIntegerOperand(std::string_view Code, int32_t& Position, int16_t& Error);
  // Variable Number's value as an Integer operand (a Real rounded), Kind the
  // kind it has: 0, else the error (no error text set).
  int16_t IntegerOfVariable(uint16_t Number, int64_t& Value, uint16_t& Kind);
  // An optional ":" with an integer: its value + 1; 0 when there is none.
  int32_t ReadColonOperand(int32_t& Position, std::string_view Code);

  // ---- contexts

  TNvxDbContext* CurrentContext() override;
  TNvxDbContext* SwapContext(TNvxDbContext* Context) override;
  TNvxAccessor* AccessorOfSlot(TNvxRltnIdx Slot) override;
  // Within a walk the slots' accessors are found once per context, not per field.
  void BeginRecordWalk() override;
  void EndRecordWalk() override;
  // The evaluator's own context, else the session's default one; null without a session.
  INvxSolverContext* CurrentEvalContext() noexcept;
  INvxSolverContext* SwapEvalContext(INvxSolverContext* Context) noexcept;
  // The current context's accessor of a slot, else the session's; null when none.
  INvxSolverAccessor* SlotAccessor(TNvxRltnIdx Slot);
  // The relation of the accessor SlotAccessor gave for the slot; found once
  // per record walk.
  TNvxRelation& SlotRelation(TNvxRltnIdx Slot, INvxSolverAccessor& Accessor);
  // 1 + the slot's position in the current context; 0 when absent.
  uint16_t ContextIndexOfSlot(TNvxRltnIdx Slot);

  // ---- statistics (language/variables/NvxVarsStatistics.h)

  int16_t AccumulateStatistics(const TNvxRltnSet& Set);
  void ResetStatistics(int16_t Level, const TNvxRltnSet& Set, bool Totals);

  // ---- built-in routines the SQL functions share (language/builtins/NvxBuiltinDates.cpp)

  static int32_t DayOf(const TNvxTimeStampRec& Stamp) noexcept;
  // The long weekday name of the stamp's date.
  static std::u16string WeekdayName(const TNvxTimeStampRec& Stamp);
  static int32_t HourOf(const TNvxTimeStampRec& Stamp) noexcept;
  // Today's date and the time of day from the evaluator's clock.
  TNvxTimeStampRec CurrentDateTime();

  // ---- the decoded form of codes (NvxDecodedCode.h, NvxCoreSolverDecoded.cpp)

  // On (the default), the run pass runs the codes it covers in their decoded
  // form; off, every code goes through the reference walker alone.
  void SetPreDecoded(bool On) noexcept;
  bool PreDecoded() const noexcept { return preDecoded_; }
  // A comparison of values as a condition decides it ("in" excepted): 0
  // true, 1 false, negative an error (left for the walker to report).
  int32_t DecideValues(uint8_t Operator, const TNvxVariant& Left, const TNvxVariant& Right, const TNvxVariant* Upper) {
    return DecideComparison(Operator, Left, Right, Upper, 0);
  }

  // ---- clock and random numbers of the built-in functions

  // The clock the built-ins read (not owned); null gives the system's.
  void SetClock(INvxClock* Clock) noexcept { clock_ = Clock != nullptr ? Clock : &systemClock_; }
  INvxClock& Clock() noexcept { return *clock_; }
  TNvxRandom& RandomNumbers() noexcept { return random_; }

  // ---- table texts

  // While one lives, code runs as a table's stored text: actions with side
  // effects outside the tables are refused.
  class TTableTextScope {
  public:
    explicit TTableTextScope(TNvxCoreSolver& Solver) : solver_(Solver) { ++solver_.tableTextDepth_; }
    ~TTableTextScope() { --solver_.tableTextDepth_; }
    TTableTextScope(const TTableTextScope&) = delete;
    TTableTextScope& operator=(const TTableTextScope&) = delete;

  private:
    TNvxCoreSolver& solver_;
  };
  bool RunningTableText() const noexcept { return tableTextDepth_ > 0; }

  // ---- the nesting a decoded run may reach
  // Levels of the walker's nesting the decoded form keeps free beside a
  // code's depth: a decoded run starts only where the nesting now, the code's
  // depth and this reserve stay within kMaxNesting.
  static constexpr int32_t kDecodedNestingReserve = 8;
  // Stack a decoded run wants left before it starts (beyond the reserve
  // StackSpaceLeft keeps): its recursion is at most the decoded form's depth.
  static constexpr int32_t kDecodedStackReserve = 20000;
  int32_t Nesting() const noexcept { return nesting_; }

private:
  // The built-in functions (language/builtins/NvxBuiltin*.cpp) read their arguments
  // through the evaluator's readers.
  friend class TNvxBuiltinCall;
  friend class TNvxMiscCall;

  // One level deeper in the recursion of an evaluation while it lives;
  // refused (Allowed false) past kMaxNesting levels or when the thread's
  // stack or the heap runs short.
  class TNestingGuard {
  public:
    explicit TNestingGuard(TNvxCoreSolver& Solver) : solver_(Solver), allowed_(Solver.EnterNesting()) {}
    ~TNestingGuard() { --solver_.nesting_; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;
    bool Allowed() const noexcept { return allowed_; }

  private:
    TNvxCoreSolver& solver_;
    bool allowed_;
  };
  bool EnterNesting() noexcept;

  // ---- state of the running evaluation
  struct TRunState {
    std::string* Code;
    int32_t Position;
    uint8_t Mode;
    int16_t ErrorCode;
    uint16_t DependencyLevel;
    int32_t CurrentObject;
    int32_t CodeEnd;
  };
  TRunState SaveRun() const noexcept;
  void RestoreRun(const TRunState& State) noexcept;

  // ---- reading the code
  // The bytes the walk may read: the whole code, or a loop's body up to its
  // closing 0 while the body runs (BoundTo).
  int32_t CodeLength() const noexcept {
    const auto size = static_cast<int32_t>(code_->size());
    return codeEnd_ < size ? codeEnd_ : size;
  }
  bool AtEnd() const noexcept { return position_ > CodeLength(); }
  std::string_view CodeView() const noexcept { return std::string_view(*code_).substr(0, size_t(CodeLength())); }
  static constexpr int32_t kWholeCode = INT32_MAX;
  // While the value lives, the walk reads no byte past End (a loop's body up
  // to its closing 0, a choice up to the construct's end): an expression that
  // takes the closing 0 leaves the levels around it nothing to go on with.
  [[nodiscard]] TNvxScopedValue<int32_t> BoundTo(int32_t End) noexcept {
    return {codeEnd_, End < codeEnd_ ? End : codeEnd_};
  }
  // The byte at the position, -1 past the end.
  int32_t Peek() const noexcept;
  bool Accept(uint8_t Byte) noexcept;
  // Reads with a reader of language/lexicon/Nvx02Code.h; false after recording its error.
  template <class TReader, class... TArgs>
  bool Read(TReader Reader, TArgs&... Args) {
    if (const int16_t error = Reader(CodeView(), position_, Args...)) {
      Fail(error);
      return false;
    }
    return true;
  }

  // ---- errors of the running evaluation
  bool Failed() const noexcept { return errorCode_ > 0; }
  void Fail(int16_t Error);
  void Fail(int16_t Error, std::u16string Text);
  void FailTypes(uint16_t From, std::u16string_view Joint, uint16_t To);
  // -1 outside the run pass unless an error is pending.
  void Defer() noexcept;
  void RaiseLevel(uint16_t Level) noexcept;
  bool InRunPass() const noexcept { return mode_ == kModeRun; }
  bool MayAct() const noexcept { return mode_ == kModeRun && ActionsAllowed(); }
  // Error 82 with the construct's name when a table text runs: true then.
  bool RefusedInTableText(std::u16string_view Construct);
  // Records an error of compiled code, found at Stop of the code run from
  // Start, in the session's services (decoded by the session's compiler).
  void ReportCodeError(int16_t Error, std::string_view Code, int32_t Start, int32_t Stop);
  // Runs Body; an exception from below the evaluator becomes the run's error.
  template <class TBody>
  void Guarded(TBody&& Body) {
    try {
      Body();
    } catch (...) {
      Fail(ExceptionError());
    }
  }
  // Called in a handler: the error number of the current exception (99 out
  // of memory, an engine error as it is, 123 for another), its text in ErrorText.
  int16_t ExceptionError();

  // ---- expression levels (NvxCoreSolver.cpp)
  void EvalExpression(TNvxVariant& Value);
  void EvalTerm(TNvxVariant& Value);
  // The right operand of a binary operator at one level: false after an
  // error (161 for an operand without a value on either side).
  bool RightOperand(const TNvxVariant& Left, TNvxVariant& Right, void (TNvxCoreSolver::*Level)(TNvxVariant&));
  static bool IntegerTerm(int32_t Operator, TNvxVariant& Left, const TNvxVariant& Right) noexcept;
  void EvalFactor(TNvxVariant& Value);
  void EvalOperand(uint8_t Byte, TNvxVariant& Value);
  // A built-in function of Group (error 187 when the group is not registered).
  void EvalBuiltin(uint8_t GroupByte, TNvxBuiltinGroup Group, TNvxVariant& Value);
  void EvalBracket(TNvxVariant& Value);
  void EvalSign(uint8_t Sign, TNvxVariant& Value);
  void ApplyConversion(TNvxVariant& Value);
  void ApplyRounding(TNvxVariant& Value);
  void ApplySubstring(TNvxVariant& Value);
  void EvalVariable(TNvxVariant& Value);
  void ReadVariable(uint16_t Number, TNvxVariant& Value);
  // ---- formula variables (NvxCoreSolverFormulas.cpp)
  // The definition's kept code, made again when the definition changed.
  std::shared_ptr<TNvxKeptCode> KeptDefinition(TNvxDefVariable& Formula);
  // The walker's read, as the store's GetValue gives it (ExecuteGuarded), from the kept code.
  int16_t ReadFormula(TNvxDefVariable& Formula, int16_t& Level, TNvxVariant& Value);
  // The decoded form's read: the definition's decoded form run inline; false hands back.
  bool ReadDecodedFormula(uint16_t Number, TNvxVariant& Value);
  void EvalArrayElement(TNvxVariant& Value);
  void EvalPrint(TNvxVariant& Value);

  // ---- argument readers: Byte ("(" or ",") and an expression of a kind
  bool ReadArgument(uint8_t Byte, uint16_t Kind, bool Required, TNvxVariant& Value);
  // An expression as a value of a kind (any kind for 254): false after an error.
  bool EvalArgumentAs(uint16_t Kind, TNvxVariant& Value);
  // An argument's value as a parameter of a kind takes it: converted, or
  // false after recording the refusal.
  bool ArgumentAs(uint16_t Kind, TNvxVariant& Value);
  // An expression as an Integer: false after an error (44 for another kind).
  bool EvalInteger(int64_t& Result);
  int64_t ReadIntegerArgument(uint8_t Byte, bool Required, int64_t Default = 0);
  bool ReadClose();

  // ---- fields and link paths (NvxCoreSolverLinks.cpp)
  void EvalField(TNvxVariant& Value);
  void EvalLinkPath(TNvxVariant& Value);
  // Where a link path of an evaluation leads: the target's accessor (its
  // state saved, for the caller to put back; null when the path failed),
  // column and record, or a missing record.
  struct TLinkTarget {
    INvxSolverAccessor* Accessor = nullptr;
    int16_t Column = 0;
    int32_t RecordNo = 0;
    bool Missing = false;
  };
  // The path followed with its level raised: false, with the error
  // pending, for a slot that is empty or has no record identity.
  bool FollowForEvaluation(const TNvxLinkPath& Path, TLinkTarget& Target);
  // The field the path reaches, read as EvalLinkPath reads it.
  void ReadLinkPath(const TNvxLinkPath& Path, TNvxVariant& Value);
  // Follows a link path from the current record of its first slot: 0 with
  // the target's record number (the target accessor's state saved, and
  // positioned there), -19 when a hop finds no record (the target's state
  // saved too), -1 for an empty slot or one without record identity, or
  // another engine result (nothing saved).
  int16_t FollowLinkPath(const TNvxLinkPath& Path, int32_t& RecordNo, int16_t& Column, TNvxRltnIdx& Slot);
  int16_t AssignLinkTarget(INvxSolverAccessor& Target, int16_t Column, int32_t RecordNo, const TNvxVariant& Value);
  // The write of a link path assigned in the run pass: its failure is the error.
  void WriteLinkTarget(const TLinkTarget& Target, const TNvxVariant& Value);
  // The accessor of the slot a field-assignment list writes; null when none.
  INvxSolverAccessor* ListAccessor(const std::string& Code, TNvxRltnIdx& Slot);
  void RunAssignments(TNvxRltnIdx ListSlot, INvxSolverAccessor* Accessor, int32_t End, bool NewRecord, bool CheckOnly);
  void AssignOneField(INvxSolverAccessor& Accessor, int16_t Column, bool NewRecord, bool LinkTarget,
                      const TNvxVariant& Value);

  // ---- constructs (NvxCoreSolverLoops.cpp)
  void EvalRecordLoop(uint8_t Construct, TNvxVariant& Value);
  // What every record loop does first: the level raised, the context's
  // primary slot taken out of Slots, the value Integer 0; false (deferred)
  // outside the run pass or with an error pending.
  bool BeginRecordLoop(TNvxRltnSet& Slots, TNvxVariant& Value);
  // The loop itself over the slots (the primary relation alone when none
  // is left) with its own copy of Argument.
  void PerformRecordLoop(uint8_t Construct, const TNvxRltnSet& Slots, std::string_view Argument, TNvxVariant& Value);
  void LoopPrimary(uint8_t Construct, std::string& Argument, TNvxVariant& Value);
  // Over linked tables, on the rows the session walks (NvxCoreSolverLinkedLoops.cpp).
  void LoopLinkedRows(uint8_t Construct, const TNvxRltnSet& Slots, std::string& Argument, TNvxVariant& Value);
  void EvalChoice(TNvxVariant& Value);
  void EvalPositionList(TNvxVariant& Value);
  void EvalNLoop(TNvxVariant& Value);
  // Loops read the session's cancel flag every this many steps.
  static constexpr int64_t kCancelCheckInterval = 256;
  // At every 256th step of a loop, the first included: true after failing
  // with 114 when the session's cancel flag is set.
  bool LoopCancelled(int64_t Step);

  // ---- calls (NvxCoreSolverCalls.cpp)
  void EvalProcedureCall(TNvxVariant& Value);
  void EvalProcedureArguments(TNvxEasyProc& Procedure);
  bool ReadWholeArray(uint16_t& Number);

  // ---- calls through the argument stack (NvxCoreSolverStackCalls.cpp):
  // members of objects (182, 183), global members (232), outside routines (231)
  void EvalStackCall(uint8_t Operand, TNvxVariant& Value);
  // What a VAR argument's cell gives back after the call.
  struct TStackArgument {
    enum class TBack : uint8_t { None, Scalar, Array };
    TBack Back = TBack::None;
    uint16_t Variable = 0;
    uint16_t Type = 0;
  };
  bool StackCallAttributes(uint8_t Kind, uint16_t Number, const TNvxVariant& Value, TMemberAttributes& Attributes);
  bool Pushed(int16_t Result);
  bool PushStackCell(TUserStackBuilder& Builder, uint16_t ResultType);
  bool PushStackArgument(TUserStackBuilder& Builder, const TEasyMemberSignature& Parameter, bool Present,
                         TStackArgument& Argument);
  bool ReadMemoArgument(TNvxVariant& Value);
  bool PushArrayArgument(TUserStackBuilder& Builder, const TEasyMemberSignature& Parameter, bool Present,
                         TStackArgument& Argument);
  bool PushAbsentArgument(TUserStackBuilder& Builder, uint16_t Type, bool ByReference, TStackArgument& Argument);
  bool PushArgumentValue(TUserStackBuilder& Builder, const TEasyMemberSignature& Parameter, const TNvxVariant& Value,
                         uint16_t Variable);
  bool PushWholeArray(TUserStackBuilder& Builder, const TEasyMemberSignature& Parameter, uint16_t Number,
                      TStackArgument& Argument);
  // The kind of stack call an operand makes (a property read or written, a
  // method, a global member, an outside routine), and what the kind implies.
  static uint8_t StackCallKind(uint8_t Operand, bool Assigning) noexcept;
  static bool StackCallOnObject(uint8_t Kind) noexcept;
  // A result type whose cell becomes the call's value (else the value stays).
  static bool StackResultIsValue(uint16_t ResultType) noexcept;
  static const TNvxVariant& ElementOf(const TNvxArrayVariable& Array, int64_t N, TNvxVariant& Element);
  void CallStackTarget(uint8_t Kind, uint16_t Number, int32_t Handle, TUserStack& Stack);
  void PopStackArguments(TUserStackBuilder& Builder, std::span<const TStackArgument> Arguments);
  void PopArrayArgument(TUserStackBuilder& Builder, const TStackArgument& Argument);
  bool ValueOfCell(uint16_t Type, TNvxVariant& Value);
  void PopStackResult(TUserStackBuilder& Builder, uint16_t ResultType, TNvxVariant& Value);

  // ---- automation members (184; NvxCoreSolverAutomation.cpp)
  void EvalAutomationCall(TNvxVariant& Value);
  // The member's identifier asked of the object: false after failing with 136.
  bool LookUpAutomationMember(platform::AutomationObject& Object, const std::u16string& Name, int32_t& Id);
  // The member invoked with the arguments (in the order written) into the
  // value register: its result, or 165 or 164.
  void InvokeAutomationMember(platform::AutomationObject& Object, int32_t Id, uint16_t Flags,
                              std::vector<platform::AutomationValue>& Arguments, std::span<const int32_t> Named,
                              TNvxVariant& Value);

  // ---- text files (204), text attributes (209), ExecMacro (220)
  // (NvxCoreSolverTextFiles.cpp)
  void EvalTextFile(TNvxVariant& Value);
  void EvalTextAttribute(TNvxVariant& Value);
  void EvalExecMacro(TNvxVariant& Value);

  // ---- conditions (NvxCoreSolverConditions.cpp, NvxCoreSolverRanges.cpp)
  int32_t PeekCondition() const noexcept;
  void FailCondition(int16_t Error);
  uint8_t EvalList(bool IsOr, int32_t Depth, uint16_t& Levels);
  uint8_t EvalUnit(int32_t Depth, uint16_t& Levels);
  uint8_t EvalComparison(int32_t Depth, uint16_t& Levels);
  bool ConditionOperand(TNvxVariant& Value, uint16_t& Level, int16_t& Pending);
  int32_t DecideComparison(uint8_t Operator, const TNvxVariant& Left, const TNvxVariant& Right,
                           const TNvxVariant* Upper, int32_t RightStart);
  int32_t DecideIn(const TNvxVariant& Left, const TNvxVariant& Right, int32_t RightStart);
  void InsertSkipMarker(int32_t At);
  void NarrowRange(int16_t Column, uint8_t Operator, const TNvxVariant& Value, const TNvxVariant* Upper);
  // Whether a null field of the column, read as its kind's zero value
  // without strict typing, meets the comparison.
  bool NullPassesAsZero(TNvxRelation& Relation, int16_t Column, uint8_t Operator, const TNvxVariant& Value,
                        const TNvxVariant* Upper);

  // ---- the decoded form (NvxCoreSolverDecoded.cpp)
  // Runs the code at the position in its decoded form: false, with nothing
  // changed, when the reference walker must run it.
  bool RunDecoded(TNvxVariant& Value);
  bool RunDecodedStatement(const TNvxDecodedCode& Code, const TNvxDecodedStatement& Statement, TNvxVariant& Value,
                           bool WantValue);
  bool RunDecodedLoop(const TNvxDecodedCode& Code, const TNvxDecodedStatement& Loop, TNvxVariant& Value);
  // A loop's count, an Integer, in the run pass with actions allowed; false
  // (the level as it was) hands back.
  bool DecodedLoopCount(const TNvxDecodedCode& Code, const TNvxDecodedStatement& Loop, int64_t& Last);
  // The loop's steps 0 to Last as EvalNLoop runs them, Nesting factors deep
  // in the walker's nesting: the value Last, or an error pending.
  void RunDecodedSteps(const TNvxDecodedCode& Code, const TNvxDecodedStatement& Loop, int64_t Last,
                       int32_t Nesting, TNvxVariant& Value);
  // A statement of a loop's body or of ExecMacro, position_ on its ",": in
  // its decoded form, else by the walker (replaying the calls it made). The
  // walker's statement starts from Given (ExecMacro's value so far, which
  // is wanted) or from an empty value (a body's, which is not).
  void RunListStatement(const TNvxDecodedCode& Code, const TNvxDecodedStatement& Statement, TNvxVariant& Value,
                        const TNvxVariant* Given);
  // The body from its statement First on (a step's statements before it ran on the integer path).
  void RunDecodedBody(const TNvxDecodedCode& Code, const TNvxDecodedStatement& Loop, int32_t First,
                      TNvxVariant& Result);
  // The loop's steps on cells (NvxDecodedIntegerProgram.h) while its body is
  // integer programs over plain Integer variables: false, with nothing done,
  // when it is not; else Step and Statement say where the body walk goes on
  // (past the last statement of step Last when all ran).
  bool RunIntegerLoop(const TNvxDecodedCode& Code, const TNvxDecodedStatement& Loop, int64_t Last, int64_t& Step,
                      int32_t& Statement);
  bool EvalDecoded(const TNvxDecodedCode& Code, int32_t Index, TNvxVariant& Value);
  // A node's value where it lies (a constant, a plain variable), else
  // evaluated into Scratch; nullptr to hand back.
  const TNvxVariant* DecodedOperand(const TNvxDecodedCode& Code, int32_t Index, TNvxVariant& Scratch);
  // "v := expression" on the statement's integer program, stored in place;
  // false, with nothing stored, for the general path.
  bool RunIntegerStatement(const TNvxDecodedCode& Code, const TNvxDecodedStatement& Statement, TNvxVariant& Value,
                           bool WantValue);
  // A text call's value where it is an Integer (Length, Pos, ...).
  bool CallDecodedInteger(const TNvxDecodedCode& Code, int32_t Node, int64_t& Out);
  bool CallDecodedText(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value);
  // ---- decoded built-ins, conversions and assignments inside expressions
  // (NvxCoreSolverDecodedBuiltins.cpp, NvxCoreSolverDecodedInner.cpp)
  // A built-in bound to its group, which reads the argument nodes: false
  // hands back (an argument the walker converts or refuses, an error).
  bool CallDecodedBuiltin(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value);
  // The built-in call's effect point (TNvxBuiltinCallState): false where the
  // walker replays its outcome instead of acting.
  bool BuiltinEffectPoint(TNvxBuiltinCallState& State);
  // The walker's replayed built-in takes the outcome its decoded run kept
  // there; the decoded run keeps it.
  void TakeOutcome(size_t Outcome, TNvxVariant& Value);
  void KeepOutcome(size_t Outcome, const TNvxVariant& Value);
  bool ConvertDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value);
  bool RoundDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value);
  bool AssignDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value);
  bool AssignElementInside(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value);
  // A store inside an expression, kept as a call's outcome for a replaying walker.
  void KeepStore(const TNvxVariant& Value);
  // A record loop run by the walker's routine; its outcome is kept, so a
  // statement handed back after it takes the outcome instead of looping again.
  bool RecordLoopDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value);
  // NLoop inside an expression, its outcome kept likewise (NvxCoreSolverDecodedLoops.cpp).
  bool LoopDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value);
  // ExecMacro (TOp::Macro): the module entered, the expressions run in it
  // (each decoded or walked), the module left; the outcome kept from the
  // entry on, likewise.
  bool MacroDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value);
  // The walker's EvalNLoop or EvalExecMacro replaying a statement: true
  // where it took the construct's kept outcome (the value and the position
  // past the construct, or the error at its position, with the value the
  // construct had made where ValueOnError: ExecMacro's walk evaluates into
  // it); false where the construct runs for real.
  bool ReplayedConstruct(TNvxVariant& Value, bool ValueOnError);
  // A link path read as the walker reads it; its failures hand back.
  bool ReadDecodedLinkPath(const TNvxLinkPath& Path, TNvxVariant& Value);
  // "path := expression" as EvalLinkPath assigns in the run pass: anything
  // before the write hands back with nothing written; the write's outcome is
  // kept for a replaying walker.
  bool AssignDecodedLinkPath(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value);
  bool SubstringDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value);
  bool ArrayElementDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value);
  TNvxArrayVariable* DecodedElement(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node,
                                    std::span<int64_t> Indexes);
  bool AssignElementDecoded(const TNvxDecodedCode& Code, const TNvxDecodedStatement& Statement, TNvxVariant& Value);
  void StoreDecoded(const TNvxDecodedCode& Code, const TNvxDecodedStatement& Statement, const TNvxVariant& Value);
  // The kinds the decoded paths carry: numbers, texts, times, dates and Nothing.
  static bool IsDecodedKind(uint16_t Kind) noexcept;
  // "a[i, ...] := value" as EvalArrayElement assigns in the run pass, the
  // element's indexes those of Element; false, with nothing stored, hands back.
  bool StoreDecodedElement(const TNvxDecodedCode& Code, const TNvxDecodedNode& Element, int32_t Assigned,
                           TNvxVariant& Value);
  // A plain variable with its value (refreshed), else nullptr.
  TNvxSingleVariable* PlainVariable(uint16_t Number) noexcept;

  // ---- decoded members and outside routines (NvxCoreSolverDecodedMembers.cpp)
  // A stack call as EvalStackCall makes it, the arguments decoded and read as
  // the signature found per run asks: false hands back, before the call with
  // nothing changed, after it with its outcome kept for the walker. Value
  // may be any kind (an object for the next member of a chain).
  bool StackCallDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value);
  // The object a member acts on: a plain variable's value or a member's
  // result, any kind; false hands back.
  bool DecodedObject(const TNvxDecodedCode& Code, int32_t Index, TNvxVariant& Value);
  // Whether a value takes the walker's member step ("." after it): an
  // automation object or a language object.
  static bool TakesMemberStep(uint16_t Kind) noexcept;
  // The object node Index a member step starts from: false hands back.
  bool SteppedObject(const TNvxDecodedCode& Code, int32_t Index, TNvxVariant& Value);
  // A member step to an operand that makes its own value (TOp::MemberStep).
  bool MemberStepDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value);
  // An automation member as EvalAutomationCall calls it (TOp::Automation):
  // false hands back; from the name's look-up on, the outcomes of the
  // look-up and of the invoke are kept for a replaying walker.
  bool AutomationCallDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value);
  bool PushDecodedArgument(TUserStackBuilder& Builder, const TNvxDecodedCode& Code,
                           const TEasyMemberSignature& Parameter, int32_t Index, TStackArgument& Argument);

  // ---- decoded procedure calls (NvxCoreSolverDecodedCalls.cpp)
  // A call as EvalProcedureCall makes it, the arguments decoded; the body
  // runs through the host. False hands back: before the body ran with
  // nothing changed, after it with its outcome kept for the walker.
  // ObjectHandle: the object the procedure is called for (0: none).
  bool CallDecoded(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxVariant& Value,
                   int32_t ObjectHandle);
  bool DecodedArguments(const TNvxDecodedCode& Code, const TNvxDecodedNode& Node, TNvxEasyProc& Procedure);
  // A statement handed back: false when no call of it ran and it assigned
  // nothing (the caller walks it); else the walker runs it from its first
  // byte, taking the outcomes of the calls already made (from FirstCall on)
  // instead of calling again, and the values read (from FirstRead on)
  // instead of what an assignment changed since.
  // Given: the value the walker starts from (else an empty one).
  bool WalkAfterCalls(size_t FirstCall, size_t FirstRead, size_t FirstWrite, TNvxVariant& Value,
                      const TNvxVariant* Given = nullptr);
  // The walker's statement from its first byte, from the value Given (else an empty one).
  void WalkStatement(TNvxVariant& Value, const TNvxVariant* Given);
  // The outcome a replayed call takes in place of running its body: true
  // with Value and Error set when there is one.
  bool ReplayedCall(TNvxVariant& Value, int16_t& Error);
  // A value the decoded run read (a variable, a field, an element) where its
  // statement calls: kept, so that a replay reads what it read then, not
  // what a call changed since.
  void LogRead(const TNvxVariant& Value) {
    if (logReads_) readLog_.push_back(Value);
  }
  // The walker's read of the replayed statement: Value becomes the value the
  // decoded run read at the same place, while there is one.
  void ReplayRead(TNvxVariant& Value) {
    if (readNext_ < readEnd_) Value = readLog_[readNext_++];
  }
  // A call the replay runs for real: what follows was not logged.
  void EndReplay() noexcept;
  // The condition in its decoded form (NvxCoreSolverDecodedConditions.cpp):
  // false, with nothing changed, when the reference walker must decide it.
  bool RunDecodedCondition(int32_t ObjectHandle, std::string& Code, uint8_t TruthMode, uint16_t& Levels, bool& Holds);
  bool DecideDecoded(const TNvxDecodedCondition& Condition, int32_t Index, uint16_t L0, uint8_t& Truth,
                     uint16_t& Levels);
  bool DecideDecodedComparison(const TNvxDecodedCondition& Condition, const TNvxDecodedTest& Test, uint16_t L0,
                               uint8_t& Truth, uint16_t& Levels);
  int32_t DecideDecodedIn(const TNvxDecodedCondition& Condition, const TNvxDecodedTest& Test, const TNvxVariant& Left);
  // An operand's value (where it lies, else in Scratch) and level as Execute
  // gives them; nullptr to hand back.
  const TNvxVariant* DecodedConditionOperand(const TNvxDecodedCode& Operand, TNvxVariant& Scratch, uint16_t& Level);
  // The plain variable at place Local of the code, found once per run.
  TNvxSingleVariable* DecodedVariable(const TNvxDecodedCode& Code, uint16_t Local) noexcept;

  INvxSolverSession* session_ = nullptr;
  TNvxCoreVariables* store_ = nullptr; // the session's variable store
  TNvxHostCallbacks* host_;
  std::unique_ptr<TNvxHostCallbacks> neutralHost_;
  INvxSolverContext* context_ = nullptr;
  TNvxSystemClock systemClock_;
  INvxClock* clock_ = &systemClock_;
  TNvxRandom random_;

  std::string* code_ = nullptr;
  int32_t position_ = 1;
  int32_t codeEnd_ = kWholeCode; // see CodeLength
  uint8_t mode_ = kModeCheck;
  int16_t errorCode_ = 0;
  uint16_t dependencyLevel_ = 0;
  int32_t currentObject_ = 0;
  int32_t nesting_ = 0;
  int32_t tableTextDepth_ = 0;
  uint8_t rangeState_ = 0;
  bool testOnly_ = false;
  std::u16string note_; // set and read by the Note built-in
  bool singleFactor_ = false;
  TNvxKeptCode* kept_ = nullptr; // the code ExecuteKept runs, whose decoded form it holds
  bool preDecoded_ = true;
  bool readingFormula_ = false; // the decoded form reads a formula's definition inline
  // The accessors (and their relations and positions) found per slot in
  // walkContext_ while a record walk runs.
  struct TWalkSlot {
    INvxSolverAccessor* Accessor = nullptr;
    TNvxRelation* Relation = nullptr;
    int32_t Position = -1; // ContextIndexOfSlot, -1 until asked
  };
  int32_t recordWalks_ = 0;
  INvxSolverContext* walkContext_ = nullptr;
  std::array<TWalkSlot, kNvxLastSlot + 1> walkSlots_{};
  INvxSolverAccessor* FindSlotAccessor(INvxSolverContext* Context, TNvxRltnIdx Slot);
  std::unique_ptr<TNvxDecodedCache> decoded_; // made on first use
  std::unique_ptr<TNvxDecodedConditionCache> decodedConditions_; // made on first use
  TNvxDecodedFrame frame_;
  // Values of text calls on the decoded paths, one per nesting depth of
  // calls, kept between calls so that a call builds no tagged value of its
  // own (deeper calls use values of their own).
  struct TTextCallValues {
    static constexpr int32_t kDepths = 8;
    std::array<TNvxVariant, kDepths> Argument;
    std::array<TNvxVariant, kDepths> Result;
    int32_t Depth = 0;
  } textCalls_;
  // The outcomes of the procedure calls the decoded statements under way
  // have made (each statement's from where it started), and the range the
  // walker takes instead of calling again while it replays a statement.
  struct TCallOutcome {
    TNvxVariant Result;
    int16_t Error = 0;
    std::u16string ErrorText; // a built-in's
    uint16_t Level = 0;       // a built-in's: the level after it
    int32_t Position = 0;     // an NLoop's: where its error stopped the walk
  };
  std::vector<TCallOutcome> callOutcomes_;
  size_t replayNext_ = 0;
  size_t replayEnd_ = 0;
  // Likewise the values the statements under way read, in their order, and
  // the range a replay reads instead of the store; logged only for codes
  // that call.
  std::vector<TNvxVariant> readLog_;
  size_t readNext_ = 0;
  size_t readEnd_ = 0;
  bool logReads_ = false;
  // Assignments inside expressions the decoded statements under way made.
  size_t decodedWrites_ = 0;
  // Decoded runs under way (codes and conditions): their forms stay cached.
  int32_t decodedRuns_ = 0;

  // The condition being evaluated, apart from Code so that a condition may
  // evaluate expressions.
  struct TConditionRun {
    std::string* Code = nullptr;
    int32_t Position = 1;
    bool TableMode = false; // the truth tables of truth mode 0
    uint8_t TruthMode = 0;
    int32_t Object = 0;
    int16_t Error = 0;
  } condition_;
  // The value of the first key column of the last exact range, which a
  // range on the second key column extends.
  TNvxVariant rangeFirstValue_;
};

// The evaluator of a session as the language core makes it.
std::unique_ptr<TNvxSolver> NvxCreateCoreSolver(int16_t SessionHandle);
