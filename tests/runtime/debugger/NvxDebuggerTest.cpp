// The debugger over a real program: breakpoints, step over, trace into,
// continue and stop as the state table says, driven by a pause callback
// that notes where each pause begins and gives the next scripted command.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/NvxErrors.h"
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

// Gives the tests one scripted debugger session. Each test compiles and loads a module, sets
// breakpoints and runs it; at every pause the callback adds a "module:line" text to pauses and
// takes the next command from script. The callback reads these members through this, so a test can
// refill them between runs, but it has to reset all three together: a leftover next would skip
// commands, and leftover pauses would mix two runs.
class Debugger : public moduletest::ModuleTest {
protected:
  // Compiles the module (with or without debug information) and loads it.
  void Load(bool DebugInfo) {
    ASSERT_EQ(compiler->CompileProgram(Source("d.mod", kModule), DebugInfo, dir.File("d.prg")), 0);
    ASSERT_EQ(compiler->LoadProgram(dir.File("d.prg")), 0) << Error();
    // Calls with Starting 0 are passed over, so a pause is noted once and uses up one command
    // only.
    compiler->Debugger().PauseCallback = [this](int32_t Starting) {
      if (Starting == 0) return;
      pauses.push_back(compiler->CurrentModuleName() + ":" + std::to_string(compiler->CurrentLine()));
      // Past the end of the script the answer is Continue. An empty script therefore means "note
      // every pause and run to the end", and no pause is left without a command.
      compiler->Debugger().Give(next < script.size() ? script[next++] : Cmd::Continue);
    };
  }
  // Runs d.mod of the program that Load has loaded. The result is 0 for a run ended by Stop as
  // well, so tests tell a stop from a full run by the variables, not by this value.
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
  // One callback serves all the cases, though the program is unloaded and loaded again after each.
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
    // Removal takes away one entry per call, so the loop runs over the same list as the adding
    // did; for {8, 8} both calls must succeed. The full path names the same module here as the
    // bare name did above.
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

// Checks that Stop unwinds a procedure, the data loop that called it and the run, and leaves
// nothing held in the session.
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
    // A single breakpoint in the procedure body is enough for one pause per record, since the loop
    // calls Zaehle for each.
    ASSERT_EQ(compiler->AddBreakpoint("l.mod", 3), 0);
    script = c.Script;
    next = 0;
    pauses.clear();
    // Taken just before the run, so that cells left behind by a loop or a call that Stop cut short
    // show up as a difference afterwards.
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
    // The run's own result is negative on failure, while the record read below holds a positive
    // error number.
    EXPECT_LT(compiler->RunJobFile(source, dir.File("o.txt"), false, 1), 0);
    const TNvxJobCompileError& error = compiler->GetRunErrorInfo();
    EXPECT_GT(error.Number, 0);
    // The table holds the bare file name because the test folder is known only at run time; the
    // record has the full path, or an empty text when the module is not known.
    EXPECT_EQ(error.File, c.File[0] != 0 ? dir.File(c.File) : "");
    EXPECT_EQ(error.Line, c.Line) << "inside the procedure, where the division failed";
    compiler->UnloadProgram();
  }
  TNvxVariant result;
  // The cases above ended in an error. A procedure that succeeds afterwards has to bring the
  // number back to 0, or a caller would take the old error for a new one.
  ASSERT_EQ(compiler->CompileProgram(Source("g.mod", "procedure Gut: Integer\nreturn 1\nendproc"), true,
                                     dir.File("g.prg")),
            0);
  ASSERT_EQ(compiler->RunProcedure("Gut", result), 0);
  EXPECT_EQ(compiler->GetRunErrorInfo().Number, 0) << "a clean run clears the record";
}

// Checks how a breakpoint finds its module and how the list of lines is kept. A module the program
// does not have gives -20 for adding and removing alike, and an empty list of lines.
TEST_F(Debugger, BreakpointsNameCompiledModules) {
  Load(true);
  EXPECT_EQ(compiler->AddBreakpoint("fremd.mod", 3), -20);
  EXPECT_TRUE(compiler->GetBreakpointLines("fremd.mod").empty());
  ASSERT_EQ(compiler->AddBreakpoint("D.MOD", 8), 0) << "the file name without folder, in any case";
  // The folder is not that of the compiled module, yet the breakpoint lands in d.mod, the one
  // module with this file name.
  ASSERT_EQ(compiler->AddBreakpoint("/anderswo/d.mod", 3), 0);
  ASSERT_EQ(compiler->AddBreakpoint("d.mod", 8), 0);
  // Lines come back in the order they were added, neither sorted nor merged.
  EXPECT_EQ(compiler->GetBreakpointLines("d.mod"), (TNvxLineNoArray{8, 3, 8}));
  ASSERT_EQ(compiler->RemoveBreakpoint("d.mod", 8), 0);
  // Removing 8 from {8, 3, 8} takes the first match: {3, 8} is left, where taking the last one
  // would leave {8, 3}.
  EXPECT_EQ(compiler->GetBreakpointLines("d.mod"), (TNvxLineNoArray{3, 8})) << "one of the two on line 8 is left";
  EXPECT_EQ(compiler->RemoveBreakpoint("fremd.mod", 8), -20);
}

} // namespace

// Integer procedures, which a run with nothing to watch may take on its fast
// path, under the debugger: a breakpoint inside them pauses, and stepping
// goes into and out of them, as in any other procedure.
constexpr const char* kFibModule = "vardef a: Integer\n"                    // 1
                                   "procedure Fib(n: Integer): Integer\n"   // 2
                                   "if n < 2\n"                             // 3
                                   "return n\n"                             // 4
                                   "end\n"                                  // 5
                                   "return Fib(n - 1) + Fib(n - 2)\n"       // 6
                                   "endproc\n"                              // 7
                                   "a := Fib(3)\n"                          // 8
                                   "a := a + Fib(2)\n";                     // 9

TEST_F(Debugger, IntegerProceduresPauseAndStepAsAnyOther) {
  const struct {
    const char* Name;
    std::vector<int32_t> Breakpoints;
    std::vector<uint8_t> Script;
    std::vector<std::string> Pauses;
  } cases[] = {
      {"no breakpoint, no pause", {}, {}, {}},
      {"a breakpoint in the procedure pauses at every call that reaches it",
       {4},
       {},
       {"f.mod:4", "f.mod:4", "f.mod:4", "f.mod:4", "f.mod:4"}},
      {"trace into the call", {8}, {Cmd::TraceInto, Cmd::TraceInto, Cmd::Continue}, {"f.mod:8", "f.mod:3", "f.mod:6"}},
      {"step over the call", {8}, {Cmd::StepOver, Cmd::Continue}, {"f.mod:8", "f.mod:9"}},
      {"step over stops at a breakpoint inside the call", {8, 6}, {Cmd::StepOver, Cmd::StepOver, Cmd::Continue},
       {"f.mod:8", "f.mod:6", "f.mod:6", "f.mod:6"}}, // Fib(3), the Fib(2) it calls, the Fib(2) of line 9
  };
  ASSERT_EQ(compiler->CompileProgram(Source("f.mod", kFibModule), true, dir.File("f.prg")), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(compiler->LoadProgram(dir.File("f.prg")), 0) << Error();
    compiler->Debugger().PauseCallback = [this](int32_t Starting) {
      if (Starting == 0) return;
      pauses.push_back(compiler->CurrentModuleName() + ":" + std::to_string(compiler->CurrentLine()));
      compiler->Debugger().Give(next < script.size() ? script[next++] : Cmd::Continue);
    };
    for (const int32_t line : c.Breakpoints) ASSERT_EQ(compiler->AddBreakpoint("f.mod", line), 0);
    script = c.Script;
    next = 0;
    pauses.clear();
    ASSERT_EQ(compiler->RunJobFile(dir.File("f.mod"), dir.File("o.txt"), false, 1), 0) << Error();
    EXPECT_EQ(pauses, c.Pauses);
    // No script here contains Stop, so every case must end with Fib(3) + Fib(2) = 2 + 1 = 3,
    // however often it paused.
    EXPECT_EQ(Value("a"), "3");
    for (const int32_t line : c.Breakpoints) ASSERT_EQ(compiler->RemoveBreakpoint("f.mod", line), 0);
    compiler->UnloadProgram();
  }
}

// A breakpoint set during a pause takes effect in the calls that follow.
TEST_F(Debugger, ABreakpointSetDuringAPauseStopsTheCallsAfterIt) {
  ASSERT_EQ(compiler->CompileProgram(Source("f.mod", kFibModule), true, dir.File("f.prg")), 0);
  ASSERT_EQ(compiler->LoadProgram(dir.File("f.prg")), 0) << Error();
  compiler->Debugger().PauseCallback = [this](int32_t Starting) {
    if (Starting == 0) return;
    pauses.push_back(compiler->CurrentModuleName() + ":" + std::to_string(compiler->CurrentLine()));
    if (pauses.size() == 1) {
      // EXPECT lets the callback go on to Give after a failure, where ASSERT would return first
      // and leave the pause without its command.
      EXPECT_EQ(compiler->AddBreakpoint("f.mod", 4), 0);
    }
    compiler->Debugger().Give(Cmd::Continue);
  };
  ASSERT_EQ(compiler->AddBreakpoint("f.mod", 9), 0);
  ASSERT_EQ(compiler->RunJobFile(dir.File("f.mod"), dir.File("o.txt"), false, 1), 0) << Error();
  EXPECT_EQ(pauses, (std::vector<std::string>{"f.mod:9", "f.mod:4", "f.mod:4"})) << "Fib(2) reaches line 4 twice";
  EXPECT_EQ(Value("a"), "3");
}

// A program's procedure calls give the same outcome whether nothing watches
// the run (calls may take the fast path) or a breakpoint on a line the run
// never reaches makes the debugger watch every marker (the general path):
// recursion, arguments by value and by reference, results, an error deep
// down, the limit of nested calls.
TEST_F(Debugger, CallsRunAlikeWatchedAndUnwatched) {
  // Stands in front of every program text, so the line numbers of these procedures are the same in
  // all cases.
  const std::string library =
      "vardef r: Integer\n"                                                                            // 1
      "vardef v: Integer\n"                                                                            // 2
      "procedure Never: Integer\nreturn 0\nendproc\n"                                                  // 3-5
      "procedure Fib(n: Integer): Integer\nif n < 2\nreturn n\nend\nreturn Fib(n - 1) + Fib(n - 2)\nendproc\n"
      "procedure Mix(a: Integer; b: Integer; c: Integer; d: Integer): Integer\n"
      "vardef s: Integer\nvardef t: Integer\ns := a + b\nt := c - d\nreturn s * 2 + t\nendproc\n"
      "procedure Inc(var x: Integer): Integer\nx := x + 1\nreturn x\nendproc\n"
      "procedure Deep(n: Integer): Integer\nif n = 0\nreturn 1 div n\nend\nreturn Deep(n - 1) + 1\nendproc\n"
      "procedure Half(x: Real): Real\nif x < 1\nreturn x\nend\nreturn Half(x / 2) + 1\nendproc\n";
  // The return line of Never, which no program below calls. A procedure added above it in the
  // library would shift it.
  constexpr int32_t kNeverReached = 4;
  // All that a run shows to the outside. The defaulted comparison covers every field, so a field
  // added here is compared between the two runs without further code.
  struct TRun {
    int16_t Result = 0;
    int16_t Number = 0;
    int32_t Line = 0;
    std::string Argument;
    std::string Globals;
    bool operator==(const TRun&) const = default;
  };
  // Mix gives 3 * 2 - 1 = 5 and 2 * 2 - 9 = -5, together 0. Inc changes v through its reference,
  // so the second call sees 6: 6 * 10 + 7 = 67. Half divides 1000 ten times down to 0.9765625 and
  // adds 1 per level. Where a program fails, the assignment to r is not reached and r stays 0.
  const struct {
    const char* Program;
    const char* R;   // r after the watched run
    int16_t Error;   // the watched run's error
  } cases[] = {
      {"r := Fib(20)\n", "6765", 0},
      {"r := Mix(1, 2, 3, 4) + Mix(-5, 7, 0, 9)\n", "0", 0},
      {"v := 5\nr := Inc(v) * 10 + Inc(v)\n", "67", 0},
      {"r := Deep(30)\n", "0", NvxErr::DivisionByZero},  // 30 calls down
      {"r := Deep(100)\n", "0", NvxErr::DivisionByZero}, // deeper than a run on cells goes
      {"r := Fib(Deep(0))\n", "0", NvxErr::DivisionByZero},
      {"r := Half(1000.0)\n", "10.976562", 0},               // Reals
      {"r := Fib(3000)\n", "0", NvxErr::ExpressionTooLongOrDeep}, // deeper than the evaluator nests
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Program);
    ASSERT_EQ(compiler->CompileProgram(Source("c.mod", library + c.Program), true, dir.File("c.prg")), 0)
        << compiler->GetErrorInfo().Argument << " line " << compiler->GetErrorInfo().Line;
    // Index 0 holds the watched run and 1 the unwatched one. The watched run goes first and is the
    // measure for the other.
    TRun runs[2];
    for (const bool watched : {true, false}) {
      ASSERT_EQ(compiler->LoadProgram(dir.File("c.prg")), 0) << Error();
      if (watched) {
        ASSERT_EQ(compiler->AddBreakpoint("c.mod", kNeverReached), 0);
      }
      TRun& run = runs[watched ? 0 : 1];
      // The result is kept, not asserted, because some cases are meant to fail; both runs then
      // have to fail with the same result, number, line and argument.
      run.Result = compiler->RunJobFile(dir.File("c.mod"), dir.File("o.txt"), false, 1);
      run.Number = compiler->GetRunErrorInfo().Number;
      run.Line = compiler->GetRunErrorInfo().Line;
      run.Argument = compiler->GetRunErrorInfo().Argument;
      run.Globals = Value("r") + ";" + Value("v");
      // The next run must have nothing to watch, or both runs would take the general path and the
      // comparison would say nothing.
      if (watched) {
        ASSERT_EQ(compiler->RemoveBreakpoint("c.mod", kNeverReached), 0);
      }
      EXPECT_TRUE(pauses.empty());
      compiler->UnloadProgram();
      // Takes back the abort mark and the error of a failed run, so that the run after it starts
      // from a clean session.
      S().Aborted = 0;
      Services().ClearError();
    }
    // Globals is "r;v", for example "67;7"; the part before the semicolon is r. v has no expected
    // value of its own and is checked only by comparing the two runs.
    EXPECT_EQ(runs[0].Globals.substr(0, runs[0].Globals.find(';')), c.R);
    EXPECT_EQ(runs[0].Number, c.Error);
    EXPECT_EQ(runs[1], runs[0]) << "unwatched: " << runs[1].Result << " " << runs[1].Number << " line " << runs[1].Line
                                << " " << runs[1].Argument << " " << runs[1].Globals << "\nwatched: " << runs[0].Result
                                << " " << runs[0].Number << " line " << runs[0].Line << " " << runs[0].Argument << " "
                                << runs[0].Globals;
  }
}
