// The language API's runs mark themselves as runs to the UI pump: the pump in
// force hears the outermost run begin and end, however the run ends.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/runtime/host/HostTestSupport.h"

namespace {

using hosttest::Member;

// A pump that writes down what it hears.
class TRunRecordingPump final : public TNvxUiPump {
public:
  explicit TRunRecordingPump(std::vector<std::string>& Heard) : heard_(Heard) {}
  void ProcessPending() override {}
  void RunStarted() noexcept override { heard_.push_back("started"); }
  void RunEnded() noexcept override { heard_.push_back("ended"); }

private:
  // The fixture's own list, which the probe also writes to, so the pump's events and the program's
  // calls stand in one order.
  std::vector<std::string>& heard_;
};

class PumpRuns : public hosttest::HostTest {
protected:
  void SetUp() override {
    HostTest::SetUp();
    // Innen reports 2 and the module's body reports 1. Kaputt divides by zero before any Melde, so
    // it leaves no call in the list.
    Source("lauf.mod", "procedure Innen\nMelde(2)\nendproc\n"
                       "procedure Kaputt\nvardef x: Integer\nx := 1 div 0\nendproc\n"
                       "Melde(1)\n");
    host->RegisterEasyClass(":Probe", "", hosttest::Records({Member(1, "Melde", "N: Integer", "", false, 1)}));
    host->RegisterEasyObject(":Probe", [this](int16_t, int16_t Command, int16_t&, TUserStack&, bool) {
      if (Command != 1) return;
      heard.push_back(NvxUiPumpRunning() ? "call in a run" : "call outside a run");
      // OnCall comes after the entry, so it can tell from the length of the list which call it is
      // in.
      if (OnCall) OnCall();
    });
    BuildAndLoad({"lauf.mod"}, "lauf.mod");
    NvxInstallUiPump(std::make_unique<TRunRecordingPump>(heard));
  }

  std::vector<std::string> heard;
  std::function<void()> OnCall;
};

TEST_F(PumpRuns, EachKindOfRunIsOneRunToThePump) {
  using Heard = std::vector<std::string>;
  struct TCase {
    const char* Name;
    std::function<void()> Run;
    Heard Expected;
  };
  const TCase cases[] = {
      {"a module run", [this] { module.RunProcedure(1, dir.File("lauf.txt"), false); },
       {"started", "call in a run", "ended"}},
      {"a statement", [this] { module.CallStatement(0, u"Innen()"); }, {"started", "call in a run", "ended"}},
      {"a failing statement",
       [this] { EXPECT_THROW(module.CallStatement(0, u"Kaputt()"), EEasyRuntime); },
       {"started", "ended"}},
  };
  for (const TCase& c : cases) {
    heard.clear();
    c.Run();
    EXPECT_EQ(heard, c.Expected) << c.Name;
    // The mark has to be gone as well where the run was left by an exception.
    EXPECT_FALSE(NvxUiPumpRunning()) << c.Name;
  }
}

TEST_F(PumpRuns, AStatementRunFromAProgramIsPartOfItsRun) {
  OnCall = [this] {
    // Two entries, the start and the outer call, mean the first call. The call made by Innen finds
    // three and starts nothing; without this test the statements would nest without end.
    if (heard.size() == 2) module.CallStatement(0, u"Innen()");
  };
  module.RunProcedure(1, dir.File("lauf.txt"), false);
  EXPECT_EQ(heard, (std::vector<std::string>{"started", "call in a run", "call in a run", "ended"}))
      << "one start and one end for the run and the statement inside it";
}

TEST_F(PumpRuns, ACancelRequestFromBeforeARunDoesNotReachIt) {
  std::vector<bool> cancelled;
  OnCall = [&] {
    cancelled.push_back(NvxUiPump().CancelRequested());
    // The size is 1 in the module's own call, so that call alone runs the statement, whose call
    // then adds the second answer.
    if (cancelled.size() == 1) module.CallStatement(0, u"Innen()");
  };
  // Asked for while no run is in force: the start of the run drops it, so both calls read false.
  NvxUiPump().RequestCancel();
  module.RunProcedure(1, dir.File("lauf.txt"), false);
  EXPECT_EQ(cancelled, (std::vector<bool>{false, false}));

  // A request made during a run is not cleared by a statement run inside it.
  cancelled.clear();
  OnCall = [&] {
    // The list is empty in the first call alone, so the request is made once, inside the run. If
    // the start of the nested statement cleared it, the result would be true, false.
    if (cancelled.empty()) NvxUiPump().RequestCancel();
    cancelled.push_back(NvxUiPump().CancelRequested());
    if (cancelled.size() == 1) module.CallStatement(0, u"Innen()");
  };
  module.RunProcedure(1, dir.File("lauf.txt"), false);
  EXPECT_EQ(cancelled, (std::vector<bool>{true, true}));
}

} // namespace
