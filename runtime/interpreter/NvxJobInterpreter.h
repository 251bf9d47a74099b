#pragma once
// Runs job code (runtime/jobcode/NvxJobCode.h) against a record context: the
// conditions and statements through the evaluator, output lines through the
// print-out's line interpreter (runtime/printline), settings lines, fonts,
// try blocks, data loops and the user's abort.
//
// Job code may come from a program file, so nothing in it is trusted: every
// operand is read through TNvxJobCodeReader, a jump whose target lies outside
// the code and an opcode outside the instruction set end the run with 82
// ("Der Befehl \"%s\" darf hier nicht benutzt werden"), never followed.
//
// A run (Execute) is reentrant: data loops run their body through a nested
// Execute with registers and a handler stack of its own. The run position
// (module and line of the last op 34) is saved on the session stack for the
// run and restored at its end, also on every error path, so that the stack's
// depth after a run is the depth before it.
//
// Errors, step by step:
// - with error trapping (EC 1) a failing instruction is passed over only when
//   the next one is an assignment (op 3), which then stores its own result;
// - otherwise a try block's handler (op 36) catches it: the error goes to the
//   language's error object, and execution goes on at the handler;
// - otherwise the run ends, the session's aborted flag is set (so that an
//   enclosing run stops at its next instruction without a second report) and
//   the result is minus the error number.
// Before each instruction the run ends at once when the session was aborted
// or stopped, or, unless NB 1 switched it off, when the user aborted
// (TNvxLocalSession::UserAborted: the cancel flag or Ctrl+U).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/NvxVariant.h"
#include "runtime/interpreter/NvxJobFlags.h"
#include "runtime/printline/NvxKeptAtPlace.h"
#include "runtime/printline/NvxKeptCodes.h"
#include "runtime/printline/NvxVariableArithmetic.h"

class INvxJobReportPages;
class TNvxDbContext;
class TNvxLocalSession;
class TNvxPrintOut;
class TNvxPrintOutLine;

inline constexpr int32_t kNvxMaxJobHandlers = 53;
inline constexpr int32_t kNvxMaxDataLoopDepth = 32;
// Modules' start code run inside each other (op 39).
inline constexpr int32_t kNvxMaxUnitRunDepth = 32;
// Pages one output line may run over (its multi-line cells continued).
inline constexpr int32_t kNvxMaxLineReruns = 10'000;
// Instructions between two looks at the keyboard and the host's abort
// callback (the cancel flag itself is read before every instruction).
inline constexpr int32_t kNvxKeyPollInterval = 16;

// What a run of job code works with; outlives every run.
struct TNvxJobMachine {
  TNvxDbContext& Context;
  TNvxPrintOut& PrintOut;
  TNvxPrintOutLine& Lines;
  TNvxJobFlags& Flags;
  // The source lines that op 11 prints by index (the per-run line table).
  std::vector<std::u16string> SourceLines;
  // Starts a new page (footer, page end, next page, header); none: no paging.
  std::function<void()> NewPage;
  // The run position: the module and line of the last op 34.
  int16_t Module = 0;
  int16_t Line = 0;
  // Instructions the job may still run (all runs together), a host's
  // watchdog: at 0 the job stops as it does on the user's abort. -1: no limit.
  int64_t InstructionsLeft = -1;
  // Instructions left until the next look at the abort key (all runs
  // together, so that short procedure runs do not each poll the keyboard).
  int32_t KeyPollCountdown = 0;
  // Called at every position marker (op 34) once Module and Line are set:
  // the debugger's hook. None: markers only keep the run position.
  std::function<void()> AtPosition{};
  // The first error that ended a run since the host cleared it, with the
  // run position where it happened (module and line of the last op 34;
  // 0 in code without markers).
  struct TRunError {
    int16_t Number = 0;
    int16_t Module = 0;
    int16_t Line = 0;
  } RunError{};
  // The pages and groups of a report job; none: data loops only walk.
  INvxJobReportPages* Report = nullptr;
  // How far each unit's start code got in this run, by unit number (op 39):
  // a unit started runs its start code no second time. The host clears it
  // when a run of its own begins, not in runs nested in it.
  enum class TUnitStart : uint8_t { None, Running, Started };
  std::vector<TUnitStart> UnitStarts{};

  // The entry of Unit (1 or more), added as None.
  TUnitStart& UnitStart(int16_t Unit);

  // Before each instruction: true when the run must stop (the session
  // aborted or halted, or the watchdog's budget spent, which aborts it);
  // otherwise counts the instruction against the budget.
  bool StopsBeforeInstruction(TNvxLocalSession& Session);
};

class INvxSolverContext;
class TNvxCoreSolver;

class TNvxJobInterpreter {
public:
  explicit TNvxJobInterpreter(TNvxJobMachine& Machine);

  // Runs Code from Start until op 2, op 26, op 33 or an error: 0, or minus
  // the error number. Result receives the value of op 33. A run that reaches
  // position End (not 0) ends there as at an op 2.
  int16_t Execute(std::span<const uint8_t> Code, int32_t Start, TNvxVariant& Result, int32_t End = 0);
  // The exit flag of the last run (op 26).
  bool ExitRequested() const noexcept { return exit_; }
  // No run is under way and no data loop open: the interpreter may run
  // again as a fresh one would.
  bool Idle() const noexcept { return runDepth_ == 0 && loopDepth_ == 0; }
  // The session's evaluator and the machine's context as it sees it (null
  // without a language core).
  TNvxCoreSolver* Solver() const noexcept { return solver_; }
  INvxSolverContext* SolverContext() const noexcept { return solverContext_; }

private:
  int16_t ExecuteFramed(std::span<const uint8_t> Code, int32_t Start, TNvxVariant& Result, int32_t End);

  // The string registers of the runs, one set per nesting level, kept
  // between runs so that a data loop allocates nothing per record.
  struct TScratch {
    std::string S;
    std::string Operand;
  };

  TNvxJobMachine& m_;
  TNvxCoreSolver* solver_;
  INvxSolverContext* solverContext_;
  std::vector<std::unique_ptr<TScratch>> scratch_;
  // The operands that the runs execute, kept by their place in the code,
  // and those that are one operation on variables, read once at their
  // place (nullopt: the operand is no such operation).
  TNvxKeptCodes keptCodes_;
  TNvxKeptAtPlace<const char*, std::optional<TNvxVariableArithmetic>> keptArithmetic_{4096, 64};
  int32_t runDepth_ = 0;
  bool exit_ = false;
  int32_t loopDepth_ = 0;
  int32_t unitDepth_ = 0;
  friend class TNvxJobRun;
};
