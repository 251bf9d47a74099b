// The print-out's session.

#include "runtime/printout/NvxPrintOut.h"

#include "access/session/NvxLocSess.h"
#include "storage/NvxServices.h"

TNvxLocalSession* TNvxPrintOut::Session() const noexcept {
  TNvxLocalSession* session = NvxGetLocalSession(static_cast<int16_t>(services_.Handle()));
  // A session found under the handle counts only if it uses this very services object; otherwise
  // the result is null.
  return session != nullptr && &session->Services() == &services_ ? session : nullptr;
}
