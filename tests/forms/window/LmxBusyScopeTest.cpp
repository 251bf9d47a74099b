// A long operation's scope: the hourglass and the held painting end with the
// outermost scope, also when the operation fails.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QApplication>
#include <QCursor>
#include <QWidget>

#include "forms/window/LmxBusyScope.h"

namespace nvx::forms {
namespace {

bool Hourglass() { return QApplication::overrideCursor() != nullptr && QApplication::overrideCursor()->shape() == Qt::WaitCursor; }

TEST(LmxBusyScope, TheOutermostScopeRestoresTheCursorAndThePaintingOnEveryPath) {
  QWidget window;
  ASSERT_FALSE(Hourglass());
  try {
    const TLmxBusyScope outer(&window);
    EXPECT_TRUE(Hourglass());
    EXPECT_FALSE(window.updatesEnabled());
    {
      const TLmxBusyScope inner(&window);
      EXPECT_FALSE(window.updatesEnabled());
    }
    EXPECT_TRUE(Hourglass()) << "the inner scope leaves the outer's hourglass";
    EXPECT_FALSE(window.updatesEnabled()) << "and its held painting";
    throw std::runtime_error("failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(Hourglass());
  EXPECT_TRUE(window.updatesEnabled());
}

} // namespace
} // namespace nvx::forms
