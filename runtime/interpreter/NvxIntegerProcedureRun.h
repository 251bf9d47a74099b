#pragma once
// Runs an Integer procedure (NvxIntegerProcedure.h) on 64-bit cells: one
// loop runs the flat steps of the procedure and of every procedure it calls,
// the frames of cells on the run's own stack, each callee found by its number
// once per run, nothing allocated and nothing of the store touched. The
// instructions are counted and, while the user's abort is checked, polled as
// the interpreter polls them (the cancel flag, the abort key every
// kNvxKeyPollInterval instructions), a straight run of steps at a time.
//
// A run that cannot finish (an overflow, a division by zero, a value missing,
// a callee that is no Integer procedure, the walker's nesting limit or the
// depth limit near, the user's abort) answers false. It had no effect but
// its polls: the caller runs the procedure again as ever, and replays the
// polls the run made (TNvxPollRecord) instead of polling again.

#include <cstdint>
#include <functional>

class TNvxIntegerProcedure;
struct TNvxCellCall;
class TNvxLocalSession;
struct TNvxJobMachine;

// How far an Integer run got: the instructions it counted, and whether the
// last one found the user's abort (by the cancel flag, or by a poll).
struct TNvxPollRecord {
  int64_t Instructions = 0;
  bool Aborted = false;
  bool AbortedByPoll = false;
};

class TNvxIntegerProcedureRun {
public:
  // The Integer form of procedure Number, nullptr when it has none.
  using TFind = std::function<const TNvxIntegerProcedure*(uint16_t)>;
  // Calls nested deeper than this are left to the reference.
  static constexpr int32_t kMaxDepth = 64;

  // Nesting: the evaluator's nesting at the call. Run: a number of this run
  // (non-zero, another for each run) under which call sites keep their callee.
  TNvxIntegerProcedureRun(TNvxJobMachine& Machine, TFind Find, int32_t Nesting, uint64_t Run);
  TNvxIntegerProcedureRun(const TNvxIntegerProcedureRun&) = delete;
  TNvxIntegerProcedureRun& operator=(const TNvxIntegerProcedureRun&) = delete;

  // Runs Procedure with its parameters' values: true with its result.
  bool Run(const TNvxIntegerProcedure& Procedure, const int64_t* Parameters, int64_t& Result);
  const TNvxPollRecord& Polls() const noexcept { return polls_; }

private:
  const TNvxIntegerProcedure* Callee(const TNvxCellCall& Site);
  // Counts Count instructions from the last one counted, polling each as the
  // interpreter does: false on the user's abort, polls_ then ending at the
  // instruction that found it.
  bool CountPolled(int32_t Count);

  TNvxJobMachine& m_;
  TNvxLocalSession& session_;
  TFind find_;
  int32_t nesting_;
  uint64_t run_;
  TNvxPollRecord polls_;
};
