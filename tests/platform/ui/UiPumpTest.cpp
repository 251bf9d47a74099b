// The Qt UI pump: while a run is in progress, Ctrl+U in any window asks the
// running program to stop; otherwise the key is the widgets' own. The pump
// handles waiting events at most once per interval.
#include "platform/ui/QtUiPump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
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
  // The modifiers must be exactly Ctrl: a further Alt, or Shift in its place, leaves the key to
  // the widget.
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
    // A new pump for each case, so that no request carries over from the case before.
    QtUiPump pump;
    pump.RunStarted();
    QTest::keyClick(&edit, c.Key, c.Modifiers);
    EXPECT_EQ(pump.CancelRequested(), c.Cancels) << c.Key << " with " << c.Modifiers.toInt();
    pump.ClearCancel();
    EXPECT_FALSE(pump.CancelRequested());
  }
}

TEST(UiPumpTest, PendingEventsAreHandledOncePerInterval) {
  int handled = 0;
  // A timer of 0 ms fires only when events are processed, so handled counts the posts that a
  // ProcessPending call has let through.
  const auto post = [&handled] { QTimer::singleShot(0, [&handled] { ++handled; }); };
  // An hour is far longer than the test takes, so the second call falls within the interval
  // however slow the machine is.
  QtUiPump slow(1h);
  post();
  slow.ProcessPending();
  EXPECT_EQ(handled, 1) << "the first call handles what waits";
  post();
  slow.ProcessPending();
  EXPECT_EQ(handled, 1) << "within the interval the call returns at once";

  // With an interval of 0 ms each call handles events. Its first call also picks up the post that
  // the slow pump left waiting, which takes handled from 1 to 2.
  QtUiPump eager(0ms);
  eager.ProcessPending();
  EXPECT_EQ(handled, 2);
  post();
  eager.ProcessPending();
  EXPECT_EQ(handled, 3);
}

TEST(UiPumpTest, TheInstalledPumpIsTheRuntimes) {
  auto owned = std::make_unique<QtUiPump>();
  // Kept for comparing addresses only, since the installation takes over the ownership.
  QtUiPump* pump = owned.get();
  NvxInstallUiPump(std::move(owned));
  EXPECT_EQ(&NvxUiPump(), pump);
  QLineEdit edit;
  edit.show();
  {
    const TNvxUiPumpRun run;
    QTest::keyClick(&edit, Qt::Key_U, Qt::ControlModifier);
  }
  // The run has ended by now, yet the request it received still stands; the end of a run does not
  // clear it.
  EXPECT_TRUE(NvxUiPump().CancelRequested());
  NvxResetUiPump();
  EXPECT_NE(&NvxUiPump(), pump);
  EXPECT_FALSE(NvxUiPump().CancelRequested());
}

// A text editor that writes down each Ctrl+U it is given.
class TUnindentKeyEdit final : public QPlainTextEdit {
public:
  int CtrlUPresses = 0;

protected:
  void keyPressEvent(QKeyEvent* Event) override {
    if (Event->key() == Qt::Key_U && Event->modifiers() == Qt::ControlModifier) ++CtrlUPresses;
    // The base class still gets the key, so the editor behaves as it would without the counter.
    QPlainTextEdit::keyPressEvent(Event);
  }
};

// Presses Ctrl+U in Edit from the event loop and polls the pump in force as a
// running program's loop does, until the cancel request comes or the turns
// are used up.
void PressCtrlUWhilePolling(QWidget& Edit) {
  // Bounds the loop for the cases in which no cancel request ever comes.
  constexpr int kTurns = 20;
  // The key press waits in the event loop until ProcessPending delivers it, as a user's would
  // during a run. Edit as the context object drops the press if the editor is gone by then.
  QTimer::singleShot(0, &Edit, [&Edit] { QTest::keyClick(&Edit, Qt::Key_U, Qt::ControlModifier); });
  // The request is looked at before each turn, so one left over from earlier would end the loop
  // before the key is even delivered.
  for (int turn = 0; turn < kTurns && !NvxUiPump().CancelRequested(); ++turn) NvxUiPump().ProcessPending();
}

TEST(UiPumpTest, CtrlUStopsARunAndOtherwiseReachesTheEditor) {
  struct TCase {
    const char* Name;
    bool Running;
    int CtrlUPresses;
    bool Cancels;
  };
  const TCase cases[] = {
      {"no run", false, 1, false},
      {"a run in progress", true, 0, true},
      {"no run again", false, 1, false},
  };
  // An interval of 0 ms lets every polling turn handle events; with a longer one the 20 turns
  // could pass before the key arrives.
  NvxInstallUiPump(std::make_unique<QtUiPump>(0ms));
  for (const TCase& c : cases) {
    TUnindentKeyEdit edit;
    edit.show();
    // Optional, so that a run exists only in the cases that ask for one. It is declared after the
    // editor and therefore ends before the editor is destroyed.
    std::optional<TNvxUiPumpRun> run;
    if (c.Running) run.emplace();
    PressCtrlUWhilePolling(edit);
    EXPECT_EQ(edit.CtrlUPresses, c.CtrlUPresses) << c.Name;
    EXPECT_EQ(NvxUiPump().CancelRequested(), c.Cancels) << c.Name;
    // The pump is shared by all the cases, and the request of the middle one would otherwise still
    // stand in the last.
    NvxUiPump().ClearCancel();
  }
  NvxResetUiPump();
}

TEST(UiPumpTest, TheKeyIsWatchedFromTheOutermostRunsStartToItsEnd) {
  auto owned = std::make_unique<QtUiPump>(0ms);
  // Stays usable after the move below, because the installed pump is the same object; it is last
  // used before the reset.
  QtUiPump& pump = *owned;
  EXPECT_FALSE(pump.WatchesCancelKey()) << "a new pump leaves the key alone";
  NvxInstallUiPump(std::move(owned));
  {
    const TNvxUiPumpRun outer;
    EXPECT_TRUE(pump.WatchesCancelKey());
    {
      // Runs nest. The end of this one must not release the key while the outer run goes on.
      const TNvxUiPumpRun inner;
      EXPECT_TRUE(pump.WatchesCancelKey());
    }
    EXPECT_TRUE(pump.WatchesCancelKey()) << "the outer run still runs";
  }
  EXPECT_FALSE(pump.WatchesCancelKey());
  EXPECT_FALSE(NvxUiPumpRunning());
  NvxResetUiPump();
}

// What must wait for a run waits for the outermost one's end, in the order
// asked; outside a run it happens at once; a reset forgets what still waits.
TEST(UiPumpTest, AfterRunActionsWaitForTheOutermostRunsEnd) {
  std::vector<std::string> done;
  // Makes an action that records its text when it is carried out, so done shows both which actions
  // ran and in what order.
  const auto note = [&done](const char* What) { return [&done, What] { done.push_back(What); }; };
  NvxAfterRun(note("outside"));
  EXPECT_EQ(done, std::vector<std::string>{"outside"});
  done.clear();
  {
    const TNvxUiPumpRun outer;
    NvxAfterRun(note("first"));
    {
      const TNvxUiPumpRun inner;
      // Stands between "first" and "second" to show that the exception neither leaves the run's
      // end nor holds up the action after it.
      NvxAfterRun([] { throw std::runtime_error("failing request"); });
      NvxAfterRun(note("second"));
    }
    EXPECT_TRUE(done.empty()) << "the outer run still runs";
  }
  EXPECT_EQ(done, (std::vector<std::string>{"first", "second"})) << "a failing action stops no other";
  done.clear();
  {
    const TNvxUiPumpRun run;
    NvxAfterRun(note("forgotten"));
    // Resets while the run is still in progress, so the end of the run finds no action left to
    // carry out.
    NvxResetUiPump();
  }
  EXPECT_TRUE(done.empty());
}

TEST(UiPumpTest, APumpInstalledDuringARunStopsIt) {
  TUnindentKeyEdit edit;
  edit.show();
  {
    const TNvxUiPumpRun run;
    // The run began before this pump existed, so the pump has to learn of it on being installed,
    // or the key would go to the editor.
    NvxInstallUiPump(std::make_unique<QtUiPump>(0ms));
    PressCtrlUWhilePolling(edit);
    EXPECT_TRUE(NvxUiPump().CancelRequested());
    EXPECT_EQ(edit.CtrlUPresses, 0);
    // Without this the polling after the run would see the old request, stop before its first turn
    // and never deliver the key.
    NvxUiPump().ClearCancel();
  }
  PressCtrlUWhilePolling(edit);
  EXPECT_EQ(edit.CtrlUPresses, 1) << "the run's end gave the key back";
  NvxResetUiPump();
}

TEST(UiPumpTest, AnInstallationHoldsTheQtPumpForItsLifetime) {
  TUnindentKeyEdit edit;
  edit.show();
  {
    const platform::ui::QtUiPumpInstallation installed(0ms);
    EXPECT_NE(dynamic_cast<QtUiPump*>(&NvxUiPump()), nullptr);
    // Declared after the installation, so the run ends first, while the Qt pump is still in place.
    const TNvxUiPumpRun run;
    PressCtrlUWhilePolling(edit);
    EXPECT_TRUE(NvxUiPump().CancelRequested());
  }
  // The request was not cleared inside the block; it went with the Qt pump, and the pump now in
  // force reports none.
  EXPECT_EQ(dynamic_cast<QtUiPump*>(&NvxUiPump()), nullptr) << "the null pump is back";
  EXPECT_FALSE(NvxUiPump().CancelRequested());
  EXPECT_EQ(edit.CtrlUPresses, 0);
}

} // namespace uipumptest
