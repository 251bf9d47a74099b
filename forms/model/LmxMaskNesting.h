#pragma once
// Forms nest (connection fields embed forms, page controls hold pages of
// elements); a reader holds one guard per level, so that a damaged or hostile
// stream nested too deeply is refused as a read error instead of exhausting
// the stack. The depth counts the levels of the reading thread.

#include "platform/Exception.h"

namespace nvx::forms {

inline constexpr int kMaxFormNesting = 64;

class TNestingGuard {
public:
  TNestingGuard() {
    if (++Depth() > kMaxFormNesting) {
      --Depth();
      throw platform::EReadError();
    }
  }
  ~TNestingGuard() { --Depth(); }
  TNestingGuard(const TNestingGuard&) = delete;
  TNestingGuard& operator=(const TNestingGuard&) = delete;

private:
  static int& Depth() noexcept {
    thread_local int depth = 0;
    return depth;
  }
};

} // namespace nvx::forms
