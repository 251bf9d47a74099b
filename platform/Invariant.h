#pragma once
// Checks of internal invariants (page order, entry counts, pin counts, chain
// lengths). They run in the test build, where NVX_CHECK_INVARIANTS is defined,
// and compile away in the release build. An invariant is a programmer's
// promise: input from files or users is checked with ordinary errors instead.

#include <cstdio>
#include <cstdlib>

namespace platform {

[[noreturn]] inline void InvariantFailed(const char* condition, const char* file, int line) noexcept {
  std::fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, condition);
  std::abort();
}

} // namespace platform

#ifdef NVX_CHECK_INVARIANTS
#define NVX_INVARIANT(condition) \
  ((condition) ? static_cast<void>(0) : ::platform::InvariantFailed(#condition, __FILE__, __LINE__))
#else
#define NVX_INVARIANT(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))
#endif
