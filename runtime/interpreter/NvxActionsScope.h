#pragma once
// Program code acts: while a program or job runs, the evaluator's built-in
// actions (table, file and host actions, procedure calls, array elements)
// are allowed; the scope puts the evaluator's flag back at its end.

#include "language/evaluator/NvxCoreSolver.h"

class TNvxActionsScope {
public:
  explicit TNvxActionsScope(TNvxSolver* Solver) : solver_(TNvxCoreSolver::Of(Solver)) {
    if (solver_ == nullptr) return;
    before_ = solver_->ActionsAllowed();
    solver_->SetActionsAllowed(true);
  }
  ~TNvxActionsScope() {
    if (solver_ != nullptr) solver_->SetActionsAllowed(before_);
  }
  TNvxActionsScope(const TNvxActionsScope&) = delete;
  TNvxActionsScope& operator=(const TNvxActionsScope&) = delete;

private:
  TNvxCoreSolver* solver_;
  bool before_ = false;
};
