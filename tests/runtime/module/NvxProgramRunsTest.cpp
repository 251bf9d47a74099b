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

} // namespace
