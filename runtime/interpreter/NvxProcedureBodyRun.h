#pragma once
// Runs a translated procedure body (NvxProcedureBody.h) as the job
// interpreter runs the same job code: the same registers (V, C), the same
// checks before every instruction (the session's aborted and stop flags, the
// machine's instruction bound, the user's abort polled as the interpreter
// polls it), the same statements through the evaluator, the same error rules
// (error trapping passes a failure over only to an assignment that follows;
// a body has no try block), the same end (the run error with its position,
// the services' error, the session marked aborted, minus the error number)
// and the run position restored at the end. Only the reading of the code and
// the per-run setup of the interpreter are left out.

#include <cstdint>
#include <string>

#include "foundation/NvxVariant.h"

class INvxSolverContext;
class TNvxCoreSolver;
class TNvxLocalSession;
class TNvxProcedureBody;
struct TNvxBodyStep;
struct TNvxJobMachine;
struct TNvxPollRecord;

class TNvxProcedureBodyRun {
public:
  // Operand: a string of this call depth that the statements' codes are
  // copied into (the evaluator may mark short cuts in the copy). Replay: the
  // polls of an Integer run given up (NvxIntegerProcedureRun.h), taken
  // instead of polling again while it has instructions left; null for none.
  TNvxProcedureBodyRun(TNvxJobMachine& Machine, TNvxCoreSolver& Solver, INvxSolverContext* Context,
                       std::string& Operand, TNvxPollRecord* Replay = nullptr);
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
  TEnd AfterError(const TNvxBodyStep& Failed);
  // 0 after a clean end, else the run's error recorded as the interpreter records it.
  int16_t Finish();
  void Fail(int16_t Error);

  TNvxJobMachine& m_;
  TNvxLocalSession& session_;
  TNvxCoreSolver& solver_;
  INvxSolverContext* context_;
  std::string& operand_;
  TNvxPollRecord* replay_;
  TNvxVariant v_;
  bool c_ = false;
  int16_t error_ = 0;
  std::string errorArgument_;
};
