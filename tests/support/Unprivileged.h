#pragma once
// Runs work as an ordinary user: tests of writes refused by a read-only folder
// (which does not stop the superuser, as CI runs) fork a child that gives up
// the superuser's rights first. The child reports through its exit code.

#include <unistd.h>

#include <functional>

#include "tests/support/ForkedChild.h"

namespace nvxtest {

// The exit code of Work run in a child without the superuser's rights; 98 when
// they could not be given up, 99 when Work throws.
inline int RunUnprivileged(const std::function<int()>& Work) {
  constexpr uid_t kNobody = 65534;
  ForkedChild child([&](ChildChannel&) {
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) return 98;
    return Work();
  });
  return child.Wait();
}

} // namespace nvxtest
