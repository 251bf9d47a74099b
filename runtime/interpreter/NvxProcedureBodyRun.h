#pragma once
// Runs a translated procedure body (NvxProcedureBody.h) as the job
// interpreter runs the same job code: the same registers (V, C), the same
// checks before every instruction (the session's aborted and stop flags, the
// machine's instruction bound, the user's abort polled as the interpreter
// polls it), the same statements through the evaluator, the same output
// through the print-out's line interpreter, the same error rules (error
// trapping passes a failure over only to an assignment that follows, and
// then no try handler catches; otherwise the innermost try handler catches
// unless the session was aborted), the same end (the run error with its
// position, the services' error, the session marked aborted, minus the
// error number) and the run position restored at the end. Only the reading
// of the code and the per-run setup of the interpreter are left out.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/interpreter/NvxJobInterpreter.h"

#include "foundation/NvxVariant.h"

class INvxSolverContext;
class TNvxCoreSolver;
class TNvxLocalSession;
class TNvxProcedureBody;
struct TNvxBodyStep;
struct TNvxJobMachine;
struct TNvxPollRecord;

// The string registers of the runs at one call depth, kept between calls so
// that a call allocates nothing.
struct TNvxBodyRegisters {
  std::string Operand; // the statements' codes are copied here (the evaluator may mark short cuts in the copy)
  std::string S;       // the text register: an output line's code
};

class TNvxProcedureBodyRun {
public:
  // Interpreter: the one that would run the body (its evaluator set), which
  // runs the body's data loops; Code: the job code the body was read from.
  // Registers: those of this call depth. Replay: the polls of an Integer run
  // given up (NvxIntegerProcedureRun.h), taken instead of polling again
  // while it has instructions left; null for none.
  TNvxProcedureBodyRun(TNvxJobMachine& Machine, TNvxJobInterpreter& Interpreter, std::span<const uint8_t> Code,
                       TNvxBodyRegisters& Registers, TNvxPollRecord* Replay = nullptr);
  TNvxProcedureBodyRun(const TNvxProcedureBodyRun&) = delete;
  TNvxProcedureBodyRun& operator=(const TNvxProcedureBodyRun&) = delete;

  // 0, or minus the error number; Result receives the value of a return.
  int16_t Run(const TNvxProcedureBody& Body, TNvxVariant& Result);

private:
  enum class TEnd : uint8_t { Running, Normal, AtOnce, WithError };

  bool MustStop();
  // The user's abort as the replayed poll found it.
  bool ReplayedPoll();
  TEnd Step(const TNvxProcedureBody& Body, int32_t& Index, TNvxVariant& Result);
  // Index: the step to go on at, a handler's where one catches the error.
  TEnd AfterError(const TNvxBodyStep& Failed, int32_t& Index);
  void PushHandler(int32_t Handler);
  // ---- statements (NvxProcedureBodyRunStatements.cpp)
  void ExecuteCode(std::string_view Code, TNvxVariant& Value);
  // S := the text the statements yield.
  void EvaluateText(std::string_view Code);
  // The statements written in S, compiled now and run.
  void RunText();
  // S := the code of the statements written in S.
  void CompileText();
  // The field assignments in S, into a new record or the current one.
  void FieldAssignments(bool Append);
  // V's text becomes the definition of formula variable Number.
  void DefineVariable(int16_t Number);
  // S: "name=expression", a formula variable defined now.
  void DefineFromText();
  void SetPrimaryTable(uint8_t Slot);
  // A report's data statement (setaccess, filter, relation, sortby,
  // selection) on the text in S, or the aggregates that count from now on.
  void DataStatement(uint8_t Op);
  void Aggregates(std::span<const std::string_view> Items);
  // The data loop whose record starts at Position, through the interpreter.
  void DataLoop(int32_t Position);
  // ---- output and settings (NvxProcedureBodyRunOutput.cpp)
  TEnd PrintLine();
  // The job's source line Index printed as it stands.
  TEnd PrintSourceLine(int32_t Index);
  void EndOfLine();
  // The settings line in S; AtOnce where it stops the run.
  TEnd ApplySettings();
  // A font defined or made current.
  void Font(const TNvxBodyStep& Step);
  // 0 after a clean end, else the run's error recorded as the interpreter records it.
  int16_t Finish();
  // The run's error with the evaluator's error text as its argument, or with Argument.
  void Fail(int16_t Error);
  void Fail(int16_t Error, std::string_view Argument);

  TNvxJobMachine& m_;
  TNvxJobInterpreter& interpreter_;
  std::span<const uint8_t> code_;
  TNvxLocalSession& session_;
  TNvxCoreSolver& solver_;
  INvxSolverContext* context_;
  std::string& operand_;
  std::string& s_;
  TNvxPollRecord* replay_;
  TNvxVariant v_;
  bool c_ = false;
  // The try handlers open: the steps their except parts start at.
  std::array<int32_t, kNvxMaxJobHandlers> handlers_;
  int32_t handlerCount_ = 0;
  int16_t error_ = 0;
  std::string errorArgument_;
  bool badCode_ = false; // damaged code: the run ends, whatever handlers are open
};
