#pragma once

#include "access/session/NvxLocSess.h"

// A transaction for one operation that must happen whole: the session's own
// when none runs (rolled back unless committed), or the caller's when one
// runs already (which then decides).
class TNvxOwnTransaction {
public:
  explicit TNvxOwnTransaction(TNvxLocalSession& Session, bool Wanted = true) : session_(Session) {
    if (Wanted && !session_.TransactionRuns()) result_ = session_.StartTransaction(), own_ = result_.Ok();
  }
  ~TNvxOwnTransaction() {
    if (own_) (void)session_.EndTransaction(false);
  }
  TNvxOwnTransaction(const TNvxOwnTransaction&) = delete;
  TNvxOwnTransaction& operator=(const TNvxOwnTransaction&) = delete;

  TNvxResult Result() const noexcept { return result_; }
  TNvxResult Commit() {
    if (!own_) return TNvxResult::Success();
    own_ = false;
    return session_.EndTransaction(true);
  }

private:
  TNvxLocalSession& session_;
  TNvxResult result_ = TNvxResult::Success();
  bool own_ = false;
};
