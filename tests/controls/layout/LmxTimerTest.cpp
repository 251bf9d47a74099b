// The timer: its period in tenths of a second as the element and the
// language see it, Interval 0 as "stopped", and the ticks that run nothing
// (designing, a program being debugged, an action still running).
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <limits>

#include "controls/layout/LmxControlsTimer.h"
#include "forms/model/LmxMask.h"

using namespace controls;
using namespace nvx::forms;

namespace {

// Tests the timer through its element, its language members and direct calls of Tick. The
// fixture's Read and Write go through EasyDispatch, where index 9 is the enabled state and index
// 10 the interval in tenths of a second. Tests that need real timeouts run the event loop until
// enough ticks are counted; the others check the state or call Tick themselves.
std::unique_ptr<TLmxTimerElement> TimerElement(int32_t Tenths, bool Enabled) {
  auto element = std::make_unique<TLmxTimerElement>();
  element->Name = "Uhr";
  element->Interval = Tenths;
  element->Enabled = Enabled ? 1 : 0;
  element->Action = {atMacro, "Zeige()"};
  return element;
}

class LmxTimerTest : public testing::Test {
protected:
  int64_t Read(uint16_t Index) {
    TLmxMemberCall call;
    int16_t result = -1;
    timer.EasyDispatch(kLmxRead, Index, result, call);
    EXPECT_EQ(result, 0);
    return std::get<int64_t>(call.Output);
  }
  void Write(uint16_t Index, int64_t Value) {
    TLmxMemberCall call;
    call.Input = Value;
    int16_t result = -1;
    timer.EasyDispatch(kLmxWrite, Index, result, call);
    EXPECT_EQ(result, 0);
  }

  QWidget form;
  TLmxTimer timer{&form};
  int ticks = 0;
};

} // namespace

TEST_F(LmxTimerTest, IntervalInTenthsOfASecond) {
  struct IntervalCase {
    int32_t Tenths;
    int Milliseconds;
    int64_t ReadBack;
  };
  // A tenth is 100 ms, so 15 gives 1500. Negative values become 0, which does not fire. 30000000
  // tenths would be 3000000000 ms, more than an int holds, so the period stops at the int maximum
  // and reads back as 21474836.
  for (const IntervalCase& c : {IntervalCase{15, 1500, 15}, IntervalCase{100, 10000, 100}, IntervalCase{0, 0, 0},
                                IntervalCase{-5, 0, 0},
                                IntervalCase{30000000, std::numeric_limits<int>::max(), std::numeric_limits<int>::max() / 100}}) {
    timer.ReadProperties(*TimerElement(c.Tenths, true));
    EXPECT_EQ(timer.IntervalMs(), c.Milliseconds) << c.Tenths;
    EXPECT_EQ(Read(10), c.ReadBack) << c.Tenths;
    EXPECT_EQ(timer.Firing(), c.Milliseconds > 0) << c.Tenths;
  }
  timer.ReadProperties(*TimerElement(15, true));
  auto written = timer.CreateElement();
  timer.WriteProperties(*written);
  const auto& element = dynamic_cast<const TLmxTimerElement&>(*written);
  EXPECT_EQ(element.Interval, 15);
  EXPECT_EQ(element.Enabled, 1);
  EXPECT_EQ(element.Action, (TLmxMaskAction{atMacro, "Zeige()"}));
}

TEST_F(LmxTimerTest, IntervalZeroStopsAndKeepsEnabled) {
  timer.ReadProperties(*TimerElement(15, true));
  Write(10, 0);
  EXPECT_FALSE(timer.Firing());
  EXPECT_EQ(Read(9), 1);
  // A new interval alone restarts the timer, because the enabled state was kept while it stood at
  // 0.
  Write(10, 3);
  EXPECT_TRUE(timer.Firing());
}

TEST_F(LmxTimerTest, DisabledElementTicksOnlyAfterEnabledIsWritten) {
  timer.OnTimer = [this](QWidget*) { ++ticks; };
  timer.ReadProperties(*TimerElement(1, false));
  EXPECT_FALSE(timer.Firing());
  // 0x100 has a low byte of 0 and therefore still means disabled.
  Write(9, 0x100); // only the low byte counts
  EXPECT_FALSE(timer.Firing());
  Write(9, 1);
  EXPECT_TRUE(QTest::qWaitFor([this] { return ticks >= 2; }));
}

TEST_F(LmxTimerTest, TicksThatRunNothing) {
  timer.OnTimer = [this](QWidget*) { ++ticks; };
  // No event loop runs in this test, so the count changes only through the direct Tick calls.
  timer.ReadProperties(*TimerElement(15, true));

  bool debugging = true;
  // Captures the flag by reference, so changing it later takes effect at the next Tick.
  timer.HostDebugging = [&debugging] { return debugging; };
  timer.Tick();
  EXPECT_EQ(ticks, 0) << "a program being debugged";
  debugging = false;
  timer.Tick();
  EXPECT_EQ(ticks, 1);

  timer.SetDesigning(true);
  timer.Tick();
  EXPECT_EQ(ticks, 1) << "the form is being designed";
  EXPECT_EQ(timer.size(), QSize(24, 24));
}

TEST_F(LmxTimerTest, ActionSpinningTheEventLoopIsNotReentered) {
  int depth = 0, deepest = 0;
  QTimer other;
  int otherTicks = 0;
  QObject::connect(&other, &QTimer::timeout, [&otherTicks] { ++otherTicks; });
  timer.OnTimer = [&](QWidget*) {
    ++ticks;
    // depth is raised on entry and lowered on exit; a nested call would see 2 and leave it in
    // deepest.
    deepest = std::max(deepest, ++depth);
    if (ticks == 1) {
      // As a modal dialog does: the event loop runs while the action waits.
      other.start(100);
      // Four timeouts of 100 ms outlast the tested timer's own 100 ms period several times over,
      // so its ticks fall due while the action is still running.
      EXPECT_TRUE(QTest::qWaitFor([&otherTicks] { return otherTicks >= 4; }));
      other.stop();
    }
    --depth;
  };
  timer.ReadProperties(*TimerElement(1, true));
  // A second tick shows that the timer carries on once the long action has returned.
  EXPECT_TRUE(QTest::qWaitFor([this] { return ticks >= 2; }));
  EXPECT_EQ(deepest, 1);
}
