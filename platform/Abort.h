#pragma once
// The silent abort: an exception that ends the current operation without a
// message to the user. Handlers that show errors let it pass unshown.

#include "platform/Exception.h"

namespace platform {

class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
};

// Ends the current operation silently.
[[noreturn]] inline void Abort() { throw EAbort(); }

} // namespace platform
