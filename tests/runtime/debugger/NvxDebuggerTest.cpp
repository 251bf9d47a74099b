// The debugger over a real program: breakpoints, step over, trace into,
// continue and stop as the state table says, driven by a pause callback
// that notes where each pause begins and gives the next scripted command.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runtime/ModuleTestSupport.h"

namespace {

namespace Cmd = NvxDebugCommand;

// Line by line (the numbers are what the pauses report):
constexpr const char* kModule = "vardef a, b: Integer\n"             // 1
                                "procedure Add(x: Integer): Integer\n" // 2
                                "b := b + x\n"                         // 3
                                "return b\n"                           // 4
                                "endproc\n"                            // 5
                                "a := 1\n"                             // 6
                                "a := Add(a)\n"                        // 7
                                "a := a + 10\n"                        // 8
                                "b := 100\n";                          // 9

class Debugger : public moduletest::ModuleTest {
protected:
  // Compiles the module (with or without debug information) and loads it.
  void Load(bool DebugInfo) {
    ASSERT_EQ(compiler->CompileProgram(Source("d.mod", kModule), DebugInfo, dir.File("d.prg")), 0);
    ASSERT_EQ(compiler->LoadProgram(dir.File("d.prg")), 0) << Error();
    compiler->Debugger().PauseCallback = [this](int32_t Starting) {
      if (Starting == 0) return;
      pauses.push_back(compiler->CurrentModuleName() + ":" + std::to_string(compiler->CurrentLine()));
      compiler->Debugger().Give(next < script.size() ? script[next++] : Cmd::Continue);
    };
  }
  int16_t Run(bool StopAtStart = false) {
    return compiler->RunJobFile(dir.File("d.mod"), dir.File("o.txt"), StopAtStart, 1);
  }

  std::vector<uint8_t> script;
  size_t next = 0;
  std::vector<std::string> pauses;
};

TEST_F(Debugger, CommandsMoveThroughTheProgramAsTheStateTableSays) {
  using P = std::vector<std::string>;
  const struct {
    const char* Name;
    std::vector<int32_t> Breakpoints;
    std::vector<uint8_t> Script;
    P Pauses;
    const char* A;
    const char* B;
  } cases[] = {
      {"continue from a breakpoint", {7}, {Cmd::Continue}, {"d.mod:7"}, "11", "100"},
      {"step over, line by line", {7}, {Cmd::StepOver, Cmd::StepOver, Cmd::StepOver}, {"d.mod:7", "d.mod:8", "d.mod:9"},
       "11", "100"},
      {"trace into the procedure",
       {7},
       {Cmd::TraceInto, Cmd::TraceInto, Cmd::TraceInto, Cmd::Continue},
       {"d.mod:7", "d.mod:3", "d.mod:4", "d.mod:8"},
       "11", "100"},
      {"pause acts as trace into", {6}, {Cmd::Pause, Cmd::Continue}, {"d.mod:6", "d.mod:7"}, "11", "100"},
      {"step over stops at a breakpoint inside the call",
       {7, 3},
       {Cmd::StepOver, Cmd::StepOver, Cmd::StepOver},
       {"d.mod:7", "d.mod:3", "d.mod:4", "d.mod:8"},
       "11", "100"},
      {"stop ends the run at once", {7}, {Cmd::Stop}, {"d.mod:7"}, "1", "0"},
      {"stop inside a called procedure ends every level", {3}, {Cmd::Stop}, {"d.mod:3"}, "1", "0"},
      {"two breakpoints on one line pause once per pass", {8, 8}, {}, {"d.mod:8"}, "11", "100"},
      {"no breakpoint, no pause", {}, {}, {}, "11", "100"},
  };
  Load(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const int32_t line : c.Breakpoints) ASSERT_EQ(compiler->AddBreakpoint("d.mod", line), 0);
    script = c.Script;
    next = 0;
    pauses.clear();
    ASSERT_EQ(Run(), 0) << Error();
    EXPECT_EQ(pauses, c.Pauses);
    EXPECT_EQ(Value("a"), c.A);
    EXPECT_EQ(Value("b"), c.B);
    EXPECT_EQ(Services().ErrorCode(), 0) << "a stop is no error";
    EXPECT_EQ(compiler->Debugger().State(), NvxDebugState::Off) << "the run's end resets the debugger";
    for (const int32_t line : c.Breakpoints) ASSERT_EQ(compiler->RemoveBreakpoint(dir.File("d.mod"), line), 0);
    // The loaded program's variables start over for the next case.
    compiler->UnloadProgram();
    ASSERT_EQ(compiler->LoadProgram(dir.File("d.prg")), 0);
  }
}

// A data loop of a module over the customers (Meier, Schulz, Nagel) calls a
// procedure for every record.
constexpr const char* kLoopModule = "vardef n: Integer\n"              // 1
                                    "procedure Zaehle(m: Integer)\n"   // 2
                                    "n := n + 1\n"                     // 3
                                    "endproc\n"                        // 4
                                    "n := 0\n"                         // 5
                                    "sub\n"                            // 6
                                    "Zaehle(Menge)\n"                  // 7
                                    "endsub\n"                         // 8
                                    "n := n + 100\n";                  // 9

TEST_F(Debugger, StopInsideAProcedureCalledFromADataLoopEndsTheLoopAndTheRun) {
  const struct {
    const char* Name;
    std::vector<uint8_t> Script;
    std::vector<std::string> Pauses;
    const char* N;
  } cases[] = {
      {"stop at the first record", {Cmd::Stop}, {"l.mod:3"}, "0"},
      {"continue, then stop at the second record", {Cmd::Continue, Cmd::Stop}, {"l.mod:3", "l.mod:3"}, "1"},
      {"continue over every record", {}, {"l.mod:3", "l.mod:3", "l.mod:3"}, "103"},
  };
  ASSERT_EQ(compiler->CompileProgram(Source("l.mod", kLoopModule), true, dir.File("l.prg")), 0)
      << compiler->GetErrorInfo().Number << " " << compiler->GetErrorInfo().Argument << " line "
      << compiler->GetErrorInfo().Line;
  AddCustomers();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(compiler->LoadProgram(dir.File("l.prg")), 0) << Error();
    compiler->Debugger().PauseCallback = [this](int32_t Starting) {
      if (Starting == 0) return;
      pauses.push_back(compiler->CurrentModuleName() + ":" + std::to_string(compiler->CurrentLine()));
      compiler->Debugger().Give(next < script.size() ? script[next++] : Cmd::Continue);
    };
    ASSERT_EQ(compiler->AddBreakpoint("l.mod", 3), 0);
    script = c.Script;
    next = 0;
    pauses.clear();
    const size_t depth = Services().Stack().Count();
    ASSERT_EQ(compiler->RunJobFile(dir.File("l.mod"), dir.File("o.txt"), false, 1), 0) << Error();
    EXPECT_EQ(pauses, c.Pauses);
    EXPECT_EQ(Value("n"), c.N);
    EXPECT_EQ(Services().ErrorCode(), 0) << "a stop is no error";
    EXPECT_EQ(Services().Stack().Count(), depth) << "the session stack balances";
    EXPECT_EQ(Table(jobtest::kKunden).ReadLockCount(), 0) << "the loop gives back its read lock";
    EXPECT_EQ(compiler->Debugger().State(), NvxDebugState::Off);
    ASSERT_EQ(compiler->RemoveBreakpoint("l.mod", 3), 0);
    compiler->UnloadProgram();
  }
}

TEST_F(Debugger, StopAtStartPausesAtTheFirstLine) {
  Load(true);
  ASSERT_EQ(Run(true), 0) << Error();
  EXPECT_EQ(pauses, std::vector<std::string>{"d.mod:1"});
}

TEST_F(Debugger, CodeWithoutDebugInformationNeverPauses) {
  Load(false);
  ASSERT_EQ(compiler->AddBreakpoint("d.mod", 7), 0);
  ASSERT_EQ(Run(true), 0) << Error();
  EXPECT_TRUE(pauses.empty());
  EXPECT_EQ(Value("a"), "11");
}

TEST_F(Debugger, RunErrorsNameTheirModuleAndLine) {
  const struct {
    bool DebugInfo;
    const char* File;
    int32_t Line;
  } cases[] = {{true, "f.mod", 4}, {false, "", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.DebugInfo);
    const std::string source = Source("f.mod", "vardef a: Real\nprocedure Teile(x: Real): Real\n"
                                               "a := 2\nreturn a / x\nendproc\na := Teile(0)");
    ASSERT_EQ(compiler->CompileProgram(source, c.DebugInfo, dir.File("f.prg")), 0);
    ASSERT_EQ(compiler->LoadProgram(dir.File("f.prg")), 0);
    EXPECT_LT(compiler->RunJobFile(source, dir.File("o.txt"), false, 1), 0);
    const TNvxJobCompileError& error = compiler->GetRunErrorInfo();
    EXPECT_GT(error.Number, 0);
    EXPECT_EQ(error.File, c.File[0] != 0 ? dir.File(c.File) : "");
    EXPECT_EQ(error.Line, c.Line) << "inside the procedure, where the division failed";
    compiler->UnloadProgram();
  }
  TNvxVariant result;
  ASSERT_EQ(compiler->CompileProgram(Source("g.mod", "procedure Gut: Integer\nreturn 1\nendproc"), true,
                                     dir.File("g.prg")),
            0);
  ASSERT_EQ(compiler->RunProcedure("Gut", result), 0);
  EXPECT_EQ(compiler->GetRunErrorInfo().Number, 0) << "a clean run clears the record";
}

TEST_F(Debugger, BreakpointsNameCompiledModules) {
  Load(true);
  EXPECT_EQ(compiler->AddBreakpoint("fremd.mod", 3), -20);
  EXPECT_TRUE(compiler->GetBreakpointLines("fremd.mod").empty());
  ASSERT_EQ(compiler->AddBreakpoint("D.MOD", 8), 0) << "the file name without folder, in any case";
  ASSERT_EQ(compiler->AddBreakpoint("/anderswo/d.mod", 3), 0);
  ASSERT_EQ(compiler->AddBreakpoint("d.mod", 8), 0);
  EXPECT_EQ(compiler->GetBreakpointLines("d.mod"), (TNvxLineNoArray{8, 3, 8}));
  ASSERT_EQ(compiler->RemoveBreakpoint("d.mod", 8), 0);
  EXPECT_EQ(compiler->GetBreakpointLines("d.mod"), (TNvxLineNoArray{3, 8})) << "one of the two on line 8 is left";
  EXPECT_EQ(compiler->RemoveBreakpoint("fremd.mod", 8), -20);
}

} // namespace
