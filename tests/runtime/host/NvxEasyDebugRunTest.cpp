// Debugging a module run through the host: a run for debugging pauses at its
// first statement and at breakpoints, a plain run never pauses, and the host's
// debug state follows the run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runtime/host/HostTestSupport.h"

namespace {

using hosttest::Member;

// A module that reports 1, then 2, then 3 (line numbers in the comments).
constexpr const char* kCountingModule = "vardef i: Integer\n" // 1
                                        "i := 1\n"            // 2
                                        "Melde(i)\n"          // 3
                                        "i := 2\n"            // 4
                                        "Melde(i)\n"          // 5
                                        "Melde(3)\n";         // 6

// Where a run paused, what it had reported by then, and the host's state.
struct TDebugRunPause {
  // The line the run stands before; its statement has not been carried out yet.
  int32_t Line;
  // A copy made at the pause, since the fixture's list goes on growing while the run continues.
  std::vector<int64_t> ReportedBefore;
  TEasyDebugState State;
};

// Loads the counting module and answers each pause with "continue", so by default a debugged run
// goes through to its end and leaves a list of its pauses. Tests that want something else replace
// one of the two debug handlers.
class DebugRun : public hosttest::HostTest {
protected:
  void SetUp() override {
    HostTest::SetUp();
    Source("zaehle.mod", kCountingModule);
    // A class whose name starts with a colon is global: the module calls Melde without naming an
    // object. It has to be registered before the module is built, or the compiler would not know
    // the name.
    host->RegisterEasyClass(":Probe", "", hosttest::Records({Member(1, "Melde", "N: Integer", "", false, 1)}));
    host->RegisterEasyObject(":Probe", [this](int16_t, int16_t Command, int16_t&, TUserStack& Stack, bool) {
      // The first argument lies in cell 2 of the stack.
      if (Command == 1) reported.push_back(Stack[2].Int64());
    });
    BuildAndLoad({"zaehle.mod"}, "zaehle.mod");
    // Each pause records where it stopped and what had been reported by then.
    host->OnDebugPaused = [this](TNvxEasyScripting& Host) {
      pauses.push_back({Host.CurrentLineNo(), reported, Host.DebugState()});
      pausedModule = Host.CurrentModuleName();
    };
    // The run stays paused until it is told to go on or to stop, so a handler that did neither
    // would leave it standing.
    host->OnDebugMessageLoop = [](TNvxEasyScripting& Host) { Host.DebugContinue(); };
  }

  std::vector<int64_t> reported;
  std::vector<TDebugRunPause> pauses;
  std::string pausedModule;
};

std::vector<int32_t> PausedLinesOf(const std::vector<TDebugRunPause>& Pauses) {
  std::vector<int32_t> lines;
  for (const auto& pause : Pauses) lines.push_back(pause.Line);
  return lines;
}

TEST_F(DebugRun, AProcedureRunPausesOnlyWhenRunForDebugging) {
  struct TCase {
    const char* Name;
    bool Debug;
    std::vector<int32_t> Breakpoints;
    std::vector<int32_t> PausedAt;
  };
  const TCase cases[] = {
      {"debugging, a breakpoint", true, {4}, {1, 4}},
      {"debugging, two breakpoints", true, {5, 3}, {1, 3, 5}},
      {"debugging, no breakpoint", true, {}, {1}},
      {"no debugging, a breakpoint", false, {4}, {}},
      {"no debugging, no breakpoint", false, {}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const int32_t line : c.Breakpoints) host->AddBreakpoint(dir.File("zaehle.mod"), line);
    reported.clear();
    pauses.clear();
    // The last argument asks for debugging; when it is false the breakpoints set above are passed
    // over.
    module.RunProcedure(1, dir.File("zaehle.txt"), false, c.Debug);
    EXPECT_EQ(PausedLinesOf(pauses), c.PausedAt);
    EXPECT_EQ(reported, (std::vector<int64_t>{1, 2, 3})) << "the run went on to its end";
    EXPECT_EQ(host->DebugState(), TEasyDebugState::edsNone);
    // The host keeps its breakpoints from one run to the next, so they are taken out before the
    // next row.
    for (const int32_t line : c.Breakpoints) host->RemoveBreakpoint(dir.File("zaehle.mod"), line);
  }
}

TEST_F(DebugRun, ABreakpointPausesBeforeItsLineWithTheHostPaused) {
  host->AddBreakpoint(dir.File("zaehle.mod"), 5);
  module.RunProcedure(1, dir.File("zaehle.txt"), false, true);
  // Asserted rather than expected, because pauses[1] is read below.
  ASSERT_EQ(PausedLinesOf(pauses), (std::vector<int32_t>{1, 5}));
  EXPECT_EQ(pauses[1].ReportedBefore, (std::vector<int64_t>{1})) << "line 5 had not run yet";
  EXPECT_EQ(pauses[1].State, TEasyDebugState::edsPaused);
  EXPECT_NE(pausedModule.find("zaehle.mod"), std::string::npos) << pausedModule;
}

TEST_F(DebugRun, StoppingADebuggedProcedureEndsItQuietly) {
  host->AddBreakpoint(dir.File("zaehle.mod"), 4);
  host->OnDebugMessageLoop = [](TNvxEasyScripting& Host) {
    if (Host.CurrentLineNo() == 4) Host.StopProgram();
    else Host.DebugContinue();
  };
  EXPECT_NO_THROW(module.RunProcedure(1, dir.File("zaehle.txt"), false, true));
  EXPECT_EQ(reported, (std::vector<int64_t>{1})) << "nothing ran after the stop";
  EXPECT_EQ(host->DebugState(), TEasyDebugState::edsNone);
}

TEST_F(DebugRun, ADebuggedProcedureRunIsRefusedWhileARunIsActive) {
  std::string refused;
  // The second run is started from inside the first one's pause. Its exception is caught right
  // here, so that it does not pass through the outer run, which then goes on to its end.
  host->OnDebugPaused = [&](TNvxEasyScripting&) {
    try {
      module.RunProcedure(1, dir.File("innen.txt"), false, true);
    } catch (const std::exception& e) {
      refused = e.what();
    }
  };
  module.RunProcedure(1, dir.File("zaehle.txt"), false, true);
  EXPECT_EQ(refused, "Debug mode already active");
  EXPECT_EQ(reported, (std::vector<int64_t>{1, 2, 3})) << "the inner run did not start";
  EXPECT_EQ(host->DebugState(), TEasyDebugState::edsNone);
}

TEST_F(DebugRun, AFailingDebuggedProcedureRaisesARuntimeErrorAndEndsTheDebugState) {
  Source("fehler.mod", "vardef x: Integer\nx := 1 div 0\n");
  BuildAndLoad({"fehler.mod"}, "fehler.mod");
  EXPECT_THROW(module.RunProcedure(1, "", false, true), EEasyRuntime);
  // The debug state must be cleared on the way out through the exception as well, or the next
  // debugged run would be refused as already active.
  EXPECT_EQ(host->DebugState(), TEasyDebugState::edsNone);
}

} // namespace
