// The Qt UI pump: Ctrl+U in any window asks the running program to stop, and
// the pump handles waiting events at most once per interval.
#include "platform/ui/QtUiPump.h"

#include <gtest/gtest.h>

#include <chrono>

#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace uipumptest {

using namespace std::chrono_literals;
using platform::ui::QtUiPump;

TEST(UiPumpTest, CtrlUAnywhereRequestsCancel) {
  struct TCase {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    bool Cancels;
  };
  const TCase cases[] = {
      {Qt::Key_U, Qt::ControlModifier, true},
      {Qt::Key_U, Qt::NoModifier, false},
      {Qt::Key_U, Qt::ShiftModifier, false},
      {Qt::Key_V, Qt::ControlModifier, false},
      {Qt::Key_U, Qt::ControlModifier | Qt::AltModifier, false},
  };
  QLineEdit edit;
  edit.show();
  for (const TCase& c : cases) {
    QtUiPump pump;
    QTest::keyClick(&edit, c.Key, c.Modifiers);
    EXPECT_EQ(pump.CancelRequested(), c.Cancels) << c.Key << " with " << c.Modifiers.toInt();
    pump.ClearCancel();
    EXPECT_FALSE(pump.CancelRequested());
  }
}

TEST(UiPumpTest, PendingEventsAreHandledOncePerInterval) {
  int handled = 0;
  const auto post = [&handled] { QTimer::singleShot(0, [&handled] { ++handled; }); };
  QtUiPump slow(1h);
  post();
  slow.ProcessPending();
  EXPECT_EQ(handled, 1) << "the first call handles what waits";
  post();
  slow.ProcessPending();
  EXPECT_EQ(handled, 1) << "within the interval the call returns at once";

  QtUiPump eager(0ms);
  eager.ProcessPending();
  EXPECT_EQ(handled, 2);
  post();
  eager.ProcessPending();
  EXPECT_EQ(handled, 3);
}

TEST(UiPumpTest, TheInstalledPumpIsTheRuntimes) {
  auto owned = std::make_unique<QtUiPump>();
  QtUiPump* pump = owned.get();
  NvxInstallUiPump(std::move(owned));
  EXPECT_EQ(&NvxUiPump(), pump);
  QLineEdit edit;
  edit.show();
  QTest::keyClick(&edit, Qt::Key_U, Qt::ControlModifier);
  EXPECT_TRUE(NvxUiPump().CancelRequested());
  NvxResetUiPump();
  EXPECT_NE(&NvxUiPump(), pump);
  EXPECT_FALSE(NvxUiPump().CancelRequested());
}

} // namespace uipumptest
