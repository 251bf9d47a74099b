// The scripting host over a real project folder: a program of three modules
// compiled and loaded by the names the environment uses, procedures run
// into text files, runs that nest or fail, and the host's renderer.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "tests/runtime/RecordingRenderer.h"
#include "tests/runtime/host/HostTestSupport.h"

namespace {

using hosttest::Member;

// Three modules that use one another in a chain, a text job, and a probe class whose Melde hands
// the program's numbers back to the test.
class ScriptingHost : public hosttest::HostTest {
protected:
  void SetUp() override {
    HostTest::SetUp();
    Source("basis.mod", "procedure Mal(x: Integer): Integer\nreturn x * 3\nendproc\n");
    // Rechne(4) adds Mal(1) to Mal(4), that is 3 + 6 + 9 + 12 = 30, the value the tests below look
    // for.
    Source("rechnung.mod", "uses basis\nprocedure Rechne(n: Integer): Integer\n"
                           "vardef i, s: Integer\ns := 0\nfor i := 1 to n\ns := s + Mal(i)\nnext\nreturn s\nendproc\n");
    Source("haupt.mod", "uses rechnung\nvardef summe: Integer\nsumme := Rechne(4)\n"
                        "Melde(summe)\n");
    Source("liste.txt", "Kunde $Name hat $Menge Stück\r\n");
    host->RegisterEasyClass(":Probe", "", hosttest::Records({Member(1, "Melde", "N: Integer", "", false, 1)}));
    host->RegisterEasyObject(":Probe", [this](int16_t, int16_t Command, int16_t&, TUserStack& Stack, bool) {
      // The argument of Melde lies in cell 2 of the stack.
      if (Command == 1) reported.push_back(Stack[2].Int64());
      // Runs while the program is still inside its Melde call, which lets a test act in the middle
      // of a run.
      if (OnReport) OnReport();
    });
  }

  void BuildApplication() { BuildAndLoad({"basis.mod", "rechnung.mod", "haupt.mod"}, "haupt.mod"); }

  std::vector<int64_t> reported;
  std::function<void()> OnReport;
};

TEST_F(ScriptingHost, AProgramOfThreeModulesRunsItsProcedure) {
  BuildApplication();
  EXPECT_TRUE(std::filesystem::exists(dir.File("app.prg")));
  module.RunProcedure(1, dir.File("haupt.txt"), false);
  EXPECT_EQ(reported, std::vector<int64_t>{30}) << "3 * (1 + 2 + 3 + 4), through two used units";
}

TEST_F(ScriptingHost, LoadProgramTakesTheProgramFileOfASource) {
  // The modules are registered by hand here, so that the program file is named after haupt.mod and
  // the test decides which files exist.
  host->ClearModules();
  for (const char* file : {"basis.mod", "rechnung.mod", "haupt.mod"}) host->AddModule("Kunden", "", dir.File(file));
  host->CompileProgram(dir.File("haupt.prg"));
  host->CompileModule(table.get(), dir.File("liste.txt"));
  ASSERT_TRUE(std::filesystem::exists(dir.File("liste.dbj")));
  // There is no Gross.mod in the folder, just this program file, so a load by that name proves
  // that the source itself is not needed.
  std::filesystem::copy_file(dir.File("haupt.prg"), dir.File("Gross.prg"));
  struct Case {
    const char* Name;
    bool Loads;
  };
  // A .mod name, in either case, leads to the .prg beside it, and .txt, .job and .dbj lead to the
  // .dbj. So haupt.txt is refused although haupt.prg exists: there is no haupt.dbj.
  const Case cases[] = {{"haupt.mod", true}, {"Gross.MOD", true}, {"liste.txt", true}, {"liste.job", true},
                        {"liste.dbj", true}, {"fehlt.mod", false}, {"haupt.txt", false}};
  for (const Case& c : cases) {
    if (c.Loads) {
      EXPECT_NO_THROW(host->LoadProgram(dir.File(c.Name))) << c.Name;
      // Unloading after a success lets the next name start without a loaded program.
      host->UnloadProgram();
    } else {
      EXPECT_THROW(host->LoadProgram(dir.File(c.Name)), nvx::dataset::ENorvexError) << c.Name;
    }
  }
}

TEST_F(ScriptingHost, AJobPrintsIntoATextFile) {
  host->CompileModule(table.get(), dir.File("liste.txt"));
  host->LoadProgram(dir.File("liste.txt"));
  // RunProcedure runs the unit of this file, so the name has to be that of the loaded job.
  module.FileName = dir.File("liste.txt");
  module.RunProcedure(1, dir.File("liste.out"), false);
  // The job's text is printed once for each record of the table. The literals are split after \xbc
  // because a hex escape takes in all hex digits that follow, and the c of "ck" is one.
  EXPECT_EQ(nvxtest::ReadText(dir.File("liste.out")),
            "Kunde Meier hat 7 St\xc3\xbc" "ck\r\nKunde Schulz hat 2 St\xc3\xbc" "ck\r\n"
            "Kunde Nagel hat 0 St\xc3\xbc" "ck\r\n");
}

TEST_F(ScriptingHost, ARunInsideARunIsRefused) {
  nvxtest::RecordingRenderer page;
  host->Renderer = &page;
  BuildApplication();
  std::string refused;
  OnReport = [&] {
    try {
      // Called from the outer run's Melde. The exception is caught right here, so it does not pass
      // through the outer run, which goes on to its end.
      host->RunProgram(table.get(), false, dir.File("haupt.mod"));
    } catch (const std::exception& e) {
      refused = e.what();
    }
  };
  // Lets the program go on whenever the host enters its debug loop, as no user is there to do it.
  host->OnDebugMessageLoop = [](TNvxEasyScripting& Host) { Host.DebugContinue(); };
  host->RunProgram(table.get(), false, dir.File("haupt.mod"));
  EXPECT_EQ(refused, "Debug mode already active");
  // A second run of the module would have reported its own 30.
  EXPECT_EQ(reported, std::vector<int64_t>{30}) << "the inner run did not start";
  EXPECT_EQ(host->DebugState(), TEasyDebugState::edsNone);
}

// A job that prints where the host has no renderer does not run, and its
// error says why (it was error 0 without a reason, a failure that read as none).
TEST_F(ScriptingHost, AJobWithoutARendererFailsWithItsReason) {
  Source("liste.job", "Kunde $Menge\r\n");
  BuildAndLoad({"liste.job"}, "liste.job");
  ASSERT_EQ(host->Renderer, nullptr);
  try {
    // The empty file name gives the job no text file, which leaves the host's renderer as the
    // place to print.
    module.RunProcedure(1, "", false);
    FAIL() << "the job ran without a renderer";
  } catch (const EEasyRuntime& e) {
    EXPECT_EQ(e.ErrorCode, -NvxErr::FreeText);
    EXPECT_NE(e.Reason.find("Renderer"), std::string::npos) << e.Reason;
  }
  // Run refuses the same job with another exception type than RunProcedure, and both have to leave
  // the host out of its debug state.
  EXPECT_THROW(module.Run(false), EEasyCompiler);
  EXPECT_EQ(host->DebugState(), TEasyDebugState::edsNone);
}

TEST_F(ScriptingHost, AFailedRunLeavesTheHostsOwnRenderer) {
  nvxtest::RecordingRenderer own("eigen");
  nvxtest::RecordingRenderer borrowed("geliehen");
  host->Renderer = &own;
  Source("fehler.mod", "vardef x: Integer\nx := 1 div 0\n");
  BuildAndLoad({"fehler.mod"}, "fehler.mod");
  // The module's renderer takes the host's place for the run, so a run that ends by an exception
  // has to put the host's own back.
  module.Renderer = &borrowed;
  EXPECT_THROW(module.RunProcedure(1, "", false), EEasyRuntime);
  EXPECT_EQ(host->Renderer, &own);
  EXPECT_EQ(host->DebugState(), TEasyDebugState::edsNone);
}

} // namespace

namespace {

// A condition and statements are checked over the module's table without
// running; what does not compile is an expression error that holds the text
// (the form shows it with its position), a condition and statements alike.
TEST_F(ScriptingHost, ConditionsAndStatementsThatDoNotCompileAreExpressionErrors) {
  struct Case {
    const char* Name;
    bool Condition;
    std::u16string Text;
    bool Compiles;
  };
  const Case cases[] = {
      {"a condition", true, u"Menge > 2", true},
      {"a condition cut off", true, u"Menge >", false},
      {"a condition with an unknown field", true, u"Fehlt > 2", false},
      {"statements", false, u"Menge := Menge + 1", true},
      {"statements with an unknown field", false, u"Fehlt := 1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Either check just compiles, so the statement that would raise Menge leaves the record as it
    // is.
    const auto check = [&] {
      if (c.Condition)
        module.CheckCondition(0, c.Text);
      else
        module.CheckExpression(0, c.Text);
    };
    if (c.Compiles) {
      EXPECT_NO_THROW(check());
      continue;
    }
    try {
      check();
      ADD_FAILURE() << "compiled";
    } catch (const nvx::dataset::ENorvexExpressionError& Error) {
      // The text is UTF-16 and the message is bytes, so the text is turned into UTF-8 before it is
      // looked for.
      EXPECT_NE(std::string(Error.what()).find(NvxUtf16ToUtf8(c.Text)), std::string::npos) << Error.what();
    }
  }
}

TEST_F(ScriptingHost, AProcedureCallAfterARunTimeErrorStillRuns) {
  Source("zwei.mod", "procedure Boom\nvardef x: Integer\nx := 1 div 0\nendproc\n"
                     "procedure Gut\nMelde(5)\nendproc\n");
  BuildAndLoad({"zwei.mod"}, "zwei.mod");
  // A call before the error shows that the procedure works at all; the two after it show that the
  // failure of Boom spoils neither the next call nor the one after.
  EXPECT_EQ(module.CallStatement(0, u"Gut()"), 0);
  EXPECT_THROW(module.CallStatement(0, u"Boom()"), EEasyRuntime);
  EXPECT_EQ(module.CallStatement(0, u"Gut()"), 0);
  EXPECT_EQ(module.CallStatement(0, u"Gut()"), 0);
  EXPECT_EQ(reported, (std::vector<int64_t>{5, 5, 5}));
}

// A run-time error names the module and the line where it happened (the
// dialog shows that place); a statement's own error names none; a compile
// error keeps its own module, line and column.
TEST_F(ScriptingHost, ARunTimeErrorNamesTheModuleAndLineWhereItHappened) {
  Source("kaputt.mod", "vardef y: Integer\ny := (1 +\n");
  try {
    host->CompileModule(table.get(), dir.File("kaputt.mod"));
    ADD_FAILURE() << "compiled";
  } catch (const EEasyCompiler& Error) {
    EXPECT_EQ(Error.ModuleName, dir.File("kaputt.mod"));
    EXPECT_EQ(Error.Line, 2);
    EXPECT_GT(Error.Column, 0);
  }
  Source("teile.mod", "procedure Teile(n: Integer): Integer\nvardef r: Integer\nr := 10 div n\nreturn r\n"
                      "endproc\nTeile(0)\n");
  BuildAndLoad({"teile.mod"}, "teile.mod");
  struct Case {
    const char* Name;
    std::function<void()> Run;
    std::string Module;
    int32_t Line;
  };
  const Case cases[] = {
      {"the module's run", [this] { module.RunProcedure(1, dir.File("teile.txt"), false); }, dir.File("teile.mod"), 3},
      {"a statement calling a procedure", [this] { module.CallStatement(0, u"Teile(0)"); }, dir.File("teile.mod"), 3},
      {"a statement's own error", [this] { module.CallStatement(0, u"Melde(1 div 0)"); }, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      c.Run();
      ADD_FAILURE() << "ran";
    } catch (const EEasyRuntime& Error) {
      EXPECT_EQ(Error.ErrorCode, -NvxErr::DivisionByZero) << Error.what();
      EXPECT_EQ(Error.ModuleName, c.Module);
      EXPECT_EQ(Error.Line, c.Line);
    }
  }
}

// A run that fails before it starts (no unit of that file in the program)
// names no place: never the place of an earlier run's error.
TEST_F(ScriptingHost, ARunThatNeverStartedNamesNoPlaceOfAnEarlierRun) {
  Source("teile.mod", "procedure Teile(n: Integer): Integer\nvardef r: Integer\nr := 10 div n\nreturn r\n"
                      "endproc\nTeile(0)\n");
  BuildAndLoad({"teile.mod"}, "teile.mod");
  EXPECT_THROW(module.RunProcedure(1, dir.File("teile.txt"), false), EEasyRuntime);
  // The loaded program stays the same; just the name of the unit to run is one it does not hold.
  module.FileName = dir.File("fehlt.mod");
  try {
    module.RunProcedure(1, dir.File("fehlt.txt"), false);
    ADD_FAILURE() << "ran";
  } catch (const EEasyRuntime& Error) {
    EXPECT_NE(Error.ErrorCode, -NvxErr::DivisionByZero) << Error.what();
    EXPECT_NE(Error.ModuleName, dir.File("teile.mod")) << Error.what();
    EXPECT_EQ(Error.Line, 0) << Error.what();
  }
}

} // namespace
