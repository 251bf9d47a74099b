#pragma once
// What the language API's units share: the session behind a handle, its
// compiler and evaluator, and the scope that enables host calls for a run.

#include <cstdint>
#include <string>
#include <string_view>

#include "language/evaluator/NvxCoreSolver.h"

class TNvxCompiler;
class TNvxLocalSession;

// The open local session of a handle; null for any other handle.
TNvxLocalSession* NvxEasySession(int16_t Session);
// The session's evaluator (the language's), null when it has none.
TNvxCoreSolver* NvxEasySolver(TNvxLocalSession& Session);
// Records engine error Number with its argument in the session's services.
void NvxEasyRecordError(TNvxLocalSession& Session, int16_t Number, std::string_view Argument);

// Host calls enabled (ExtMode) and the evaluator allowed to act for one run;
// the settings before come back.
class TNvxHostCallScope {
public:
  explicit TNvxHostCallScope(TNvxCoreSolver& Solver)
      : solver_(Solver), hostCalls_(Solver.SetHostCalls(true)), actions_(Solver.ActionsAllowed()) {
    solver_.SetActionsAllowed(true);
  }
  ~TNvxHostCallScope() {
    solver_.SetHostCalls(hostCalls_);
    solver_.SetActionsAllowed(actions_);
  }
  TNvxHostCallScope(const TNvxHostCallScope&) = delete;
  TNvxHostCallScope& operator=(const TNvxHostCallScope&) = delete;

private:
  TNvxCoreSolver& solver_;
  bool hostCalls_;
  bool actions_;
};

struct TNvxEasyProc;
// A procedure's parameter list as declared: "A: Integer; var B: String".
std::string NvxProcedureParameterText(const TNvxEasyProc& Procedure);
