// Runs of compiled programs: modules' start code, settings between runs and
// compiles, units named by their file name, and module-qualified names.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/runtime/ModuleTestSupport.h"

namespace {

namespace fs = std::filesystem;

class ProgramRuns : public moduletest::ModuleTest {
protected:
  // Two modules hilfe.mod in the folders a and b, with a variable zahl of
  // their own (3 and 4) and a procedure Zahl that gives it.
  std::pair<std::string, std::string> TwoModulesOfOneName() {
    for (const char* folder : {"a", "b"}) fs::create_directories(dir.File(folder));
    return {Source("a/hilfe.mod", "vardef zahl: Integer\nprocedure Eins: Integer\nreturn 1\nendproc\nzahl := 3\n"),
            Source("b/hilfe.mod", "vardef zahl: Integer\nprocedure Eins: Integer\nreturn 1\nendproc\nzahl := 4\n")};
  }

  void Compile(const std::string& List, bool Debug = false) {
    ASSERT_EQ(compiler->CompileProgram(List, Debug, dir.File("p.prg")), 0)
        << compiler->GetErrorInfo().Number << " " << compiler->GetErrorInfo().Argument << " in "
        << compiler->GetErrorInfo().File << " line " << compiler->GetErrorInfo().Line;
  }
};

// A unit that uses one of two modules of one name by its path reads that
// module's variables by the module's name.
TEST_F(ProgramRuns, AQualifiedNameMeansTheModuleTheUnitUses) {
  const auto [first, second] = TwoModulesOfOneName();
  const std::string fromA = Source("ausa.mod", "uses a/hilfe.mod\nvardef ra: Integer\nra := hilfe.zahl * 10\n");
  const std::string fromB = Source("ausb.mod", "uses b/hilfe.mod\nvardef rb: Integer\nrb := hilfe.zahl * 10 + hilfe.Eins\n");
  Compile(first + "," + second + "," + fromA + "," + fromB);
  ASSERT_EQ(compiler->LoadProgram(dir.File("p.prg")), 0) << Error();
  for (const std::string& module : {first, second, fromA, fromB})
    ASSERT_EQ(compiler->RunJobFile(module, dir.File("o.txt"), false, 1), 0) << module << ": " << Error();
  EXPECT_EQ(Value("ra"), "30");
  EXPECT_EQ(Value("rb"), "41") << "the module's procedure too";
  compiler->UnloadProgram();
  // A unit that uses neither: the name stays ambiguous.
  const std::string neither = Source("keins.mod", "vardef r: Integer\nr := hilfe.zahl\n");
  EXPECT_EQ(compiler->CompileProgram(first + "," + second + "," + neither, false, dir.File("q.prg")),
            kNvxProgramNotCompiled);
  EXPECT_EQ(compiler->GetErrorInfo().Number, NvxErr::UnknownIdentifier);
  EXPECT_EQ(compiler->GetErrorInfo().File, neither);
}

// A job's settings are its own: what a run of one job set (a margin, a
// font) neither shows in the output of the next job run nor reaches the
// next compile, which starts as a first one does.
TEST_F(ProgramRuns, AJobRunLeavesNoSettingsToTheNextRunOrCompile) {
  AddCustomers();
  const std::string indented = Source("x.job", ".MT 3, PO 4\r\n.font x1=Arial,10,b\r\nX $Name\r\n");
  const std::string plain = Source("y.job", "Y $Name\r\n");
  const std::string usesFont = Source("z.job", ".setfont x1\r\nZ $Name\r\n");
  const auto run = [&](const std::string& Job) {
    std::string program = Job.substr(0, Job.size() - 4) + ".dbj";
    EXPECT_EQ(compiler->LoadProgram(program), 0) << Error();
    EXPECT_EQ(compiler->RunJobFile(Job, dir.File("o.txt"), false, 1), 0) << Error();
    compiler->UnloadProgram();
    return nvxtest::ReadText(dir.File("o.txt"));
  };
  for (const std::string& job : {indented, plain})
    ASSERT_EQ(compiler->CompileFile(job, jobtest::kKunden), 0) << job << ": " << compiler->GetErrorInfo().Number;
  const std::string alone = run(plain);
  EXPECT_EQ(alone, "Y Meier\r\nY Schulz\r\nY Nagel\r\n");
  EXPECT_EQ(run(indented), "    X Meier\r\n    X Schulz\r\n    X Nagel\r\n");
  EXPECT_EQ(run(plain), alone) << "the margin of the run before";
  EXPECT_EQ(compiler->CompileFile(usesFont, jobtest::kKunden), NvxErr::UnknownIdentifier)
      << "a font that only a run before defined";
  ASSERT_EQ(compiler->CompileFile(plain, jobtest::kKunden), 0);
  EXPECT_EQ(run(plain), alone) << "compiled after the run";
  // In one program, each job's compile starts anew too.
  ASSERT_EQ(compiler->CompileProgram(indented + "," + plain, false, dir.File("p.prg")), 0)
      << compiler->GetErrorInfo().Number;
  ASSERT_EQ(compiler->LoadProgram(dir.File("p.prg")), 0) << Error();
  ASSERT_EQ(compiler->RunJobFile(plain, dir.File("o.txt"), false, 1), 0) << Error();
  EXPECT_EQ(nvxtest::ReadText(dir.File("o.txt")), alone);
  compiler->UnloadProgram();
  EXPECT_EQ(compiler->CompileProgram(indented + "," + usesFont, false, dir.File("q.prg")), kNvxProgramNotCompiled);
  EXPECT_EQ(compiler->GetErrorInfo().Number, NvxErr::UnknownIdentifier);
}

// A module's start code runs in every run of a unit that uses it, wherever
// the module was compiled: inside the first job that uses it, or alone
// before the jobs in the program's list. A later job that uses it again
// finds its variables set up, whichever job ran before it, or none.
TEST_F(ProgramRuns, EveryJobThatUsesAModuleRunsItsStartCode) {
  AddCustomers();
  const std::string basis = Source("basis.mod", "vardef faktor: Integer\nprocedure Mal(x: Integer): Integer\n"
                                                "return x * faktor\nendproc\nfaktor := 3");
  const auto job = [&](const std::string& Name) {
    return Source(Name + ".job", ".letter\r\n.prolog\r\n.uses basis\r\n.data\r\n!x = Mal(Menge)\r\n" + Name +
                                     " $Name: $x\r\n");
  };
  const std::string a = job("A");
  const std::string b = job("B");
  const std::string user = Source("nutzer.mod", "uses basis\nvardef r: Integer\nr := faktor + 1");
  for (const std::string& list : {a + "," + b + "," + user, basis + "," + a + "," + b + "," + user}) {
    SCOPED_TRACE(list);
    Compile(list);
    for (const std::string& order : {"BAB", "AB"}) {
      ASSERT_EQ(compiler->LoadProgram(dir.File("p.prg")), 0) << Error();
      for (const char name : order) {
        SCOPED_TRACE(name);
        ASSERT_EQ(compiler->RunJobFile(name == 'A' ? a : b, dir.File("o.txt"), false, 1), 0) << Error();
        const std::string out = nvxtest::ReadText(dir.File("o.txt"));
        EXPECT_NE(out.find(std::string(1, name) + " Meier: 21\r\n"), std::string::npos) << out;
      }
      compiler->UnloadProgram();
    }
    ASSERT_EQ(compiler->LoadProgram(dir.File("p.prg")), 0) << Error();
    ASSERT_EQ(compiler->RunJobFile(user, dir.File("o.txt"), false, 1), 0) << Error();
    EXPECT_EQ(Value("r"), "4") << "a module that uses it";
    compiler->UnloadProgram();
  }
}

// A module of the program's list runs its own code and ends, not the code
// of the units after it.
TEST_F(ProgramRuns, AModuleOfTheListRunsAloneWithoutTheUnitsAfterIt) {
  const std::string module = Source("zaehler.mod", "vardef z: Integer\nz := z + 1");
  const std::string job = Source("zweiter.job", "zweiter\r\n");
  const std::string other = Source("noch.mod", "vardef n: Integer\nn := 5");
  Compile(module + "," + other + "," + job);
  ASSERT_EQ(compiler->LoadProgram(dir.File("p.prg")), 0) << Error();
  ASSERT_EQ(compiler->RunJobFile(module, dir.File("o.txt"), false, 1), 0) << Error();
  EXPECT_EQ(Value("z"), "1");
  EXPECT_EQ(Value("n"), "0");
  EXPECT_EQ(nvxtest::ReadText(dir.File("o.txt")), "") << "no line of the job after it";
  compiler->UnloadProgram();
}

// Program files are not trusted: a start code that would run itself (its
// module's code made to span the using unit's) ends with 166, and a unit
// without a code range of its own is refused (82).
TEST_F(ProgramRuns, AStartCodeThatRunsItselfEnds) {
  const std::string basis = Source("basis.mod", "vardef faktor: Integer\nfaktor := 3");
  const std::string user = Source("nutzer.mod", "uses basis\nvardef r: Integer\nr := faktor + 1");
  Compile(basis + "," + user);
  struct Case {
    bool Loop;
    int16_t Error;
  };
  for (const Case c : {Case{true, NvxErr::ModuleUsesItself}, Case{false, NvxErr::CommandNotAllowedHere}}) {
    ASSERT_EQ(compiler->LoadProgram(dir.File("p.prg")), 0) << Error();
    TNvxEasyUnit* used = Store().GetUnit(Store().FindUnit(basis));
    const TNvxEasyUnit* using_ = Store().GetUnit(Store().FindUnit(user));
    ASSERT_TRUE(used != nullptr && using_ != nullptr);
    used->Settings = c.Loop ? using_->Settings : TNvxUnitSettings{};
    EXPECT_EQ(compiler->RunJobFile(user, dir.File("o.txt"), false, 1), -c.Error);
    EXPECT_EQ(Value("r"), "0");
    compiler->UnloadProgram();
  }
}

// An error in the start code of a module that a unit uses again names the
// module and its line, not the unit that uses it.
TEST_F(ProgramRuns, AnErrorInAUsedModulesStartCodeNamesThatModule) {
  const std::string basis = Source("basis.mod", "vardef faktor: Integer\nfaktor := 1 div 0");
  const std::string user = Source("nutzer.mod", "uses basis\nvardef r: Integer\nr := faktor + 1");
  Compile(basis + "," + user, true);
  ASSERT_EQ(compiler->LoadProgram(dir.File("p.prg")), 0) << Error();
  EXPECT_EQ(compiler->RunJobFile(user, dir.File("o.txt"), false, 1), -NvxErr::DivisionByZero);
  EXPECT_EQ(compiler->GetRunErrorInfo().File, basis);
  EXPECT_EQ(compiler->GetRunErrorInfo().Line, 2);
  EXPECT_EQ(Value("r"), "0") << "the using unit stops there";
  compiler->UnloadProgram();
}

} // namespace

namespace {

// A module that two units of one run use starts once: what the first unit
// set in it stays when the second unit's code uses it.
TEST_F(ProgramRuns, AModuleUsedByTwoUnitsOfOneRunStartsOnce) {
  Source("zaehler.mod", "vardef z: Integer\nz := 1\n");
  Source("a.mod", "uses zaehler\nz := 7\n");
  Source("b.mod", "uses zaehler\nvardef rb: Integer\nrb := z\n");
  const std::string main = Source("haupt.mod", "uses a\nuses b\nvardef r: Integer\nr := rb\n");
  Compile(main);
  ASSERT_EQ(compiler->LoadProgram(dir.File("p.prg")), 0) << Error();
  ASSERT_EQ(compiler->RunJobFile(main, dir.File("o.txt"), false, 1), 0) << Error();
  EXPECT_EQ(Value("rb"), "7");
  EXPECT_EQ(Value("r"), "7");
  compiler->UnloadProgram();
}

} // namespace

namespace {

// What started stays started through a run the host makes inside the run (a
// procedure's or a job's, here from the position hook): a module the outer
// run started neither starts again in the inner run nor after it.
TEST_F(ProgramRuns, ARunInsideARunKeepsWhatStarted) {
  Source("zaehler.mod", "vardef z: Integer\nprocedure Gib: Integer\nreturn z\nendproc\nz := 1\n");
  Source("a.mod", "uses zaehler\nz := 7\n");
  const std::string b = Source("b.mod", "uses zaehler\nvardef rb: Integer\nrb := z\n");
  const std::string inner = Source("innen.mod", "uses zaehler\nvardef ri: Integer\nri := z\n");
  const std::string main = Source("haupt.mod", "uses a\nvardef r: Integer\nr := 0\nuses b\n");
  Compile(inner + "," + main, true);
  for (const bool job : {false, true}) {
    SCOPED_TRACE(job ? "job" : "procedure");
    ASSERT_EQ(compiler->LoadProgram(dir.File("p.prg")), 0) << Error();
    const int16_t mainUnit = Store().FindUnit(main);
    bool ran = false;
    TNvxVariant seen;
    compiler->Machine().AtPosition = [&] {
      const TNvxJobMachine& m = compiler->Machine();
      if (ran || m.Module != mainUnit || m.Line != 3) return;
      ran = true;
      EXPECT_EQ(job ? compiler->RunJobFile(inner, dir.File("i.txt"), false, 1) : compiler->RunProcedure("Gib", seen),
                0)
          << Error();
    };
    ASSERT_EQ(compiler->RunJobFile(main, dir.File("o.txt"), false, 1), 0) << Error();
    EXPECT_TRUE(ran);
    if (job) EXPECT_EQ(Value("ri"), "7");
    else EXPECT_EQ(seen.Integer(), 7);
    EXPECT_EQ(Value("rb"), "7");
    compiler->UnloadProgram();
  }
}

} // namespace
