// Damaged program files: another version byte, truncation anywhere (so at
// each section), random bytes and hand-made code that fails the walk give
// error 2 or 29, and the program loaded before keeps running unchanged.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "runtime/module/NvxProgramFile.h"
#include "tests/runtime/ModuleTestSupport.h"

namespace {

class ProgramFiles : public moduletest::ModuleTest {
protected:
  // Compiles a module whose procedure Wert answers Answer into Program.
  void MakeProgram(const std::string& Program, int Answer) {
    const std::string source = Source("w.mod", "vardef basis: Integer\nconst Zusatz = 'z';\n"
                                               "procedure Wert(k: Integer): Integer\nreturn basis + k\nendproc\n"
                                               "basis := " + std::to_string(Answer));
    ASSERT_EQ(compiler->CompileProgram(source, true, Program), 0) << compiler->GetErrorInfo().Number;
  }

  // The loaded program's answer: runs its statements, then Wert(0).
  int64_t Answer() {
    EXPECT_EQ(compiler->RunJobFile(dir.File("w.mod"), dir.File("o.txt"), false, 1), 0) << Error();
    TNvxVariant result;
    EXPECT_EQ(compiler->RunProcedure("Wert", result), 0) << Error();
    return result.Integer();
  }

  std::string Bytes(const std::string& File) { return nvxtest::ReadText(File); }
  void Write(const std::string& File, const std::string& Bytes) { nvxtest::WriteText(File, Bytes); }

  // Loads the damaged bytes over the running program: the load's result,
  // after checking that the program before it is untouched.
  int16_t LoadDamaged(const std::string& Damaged) {
    const std::string file = dir.File("kaputt.prg");
    Write(file, Damaged);
    const uint64_t before = StateHash();
    const size_t depth = Services().Stack().Count();
    const int16_t result = compiler->LoadProgram(file);
    if (result == 0) {
      // A mutation that still makes a sound program: it runs within a bound.
      runnerBound();
      compiler->UnloadProgram();
    }
    EXPECT_EQ(Services().Stack().Count(), depth);
    EXPECT_EQ(StateHash(), before);
    EXPECT_EQ(compiler->LoadedPrograms(), 1);
    return result;
  }
  void runnerBound() {
    TNvxVariant ignored;
    (void)compiler->RunProcedure("Wert", ignored);
  }
};

TEST_F(ProgramFiles, DamagedFilesGive2Or29AndThePreviousProgramRuns) {
  MakeProgram(dir.File("gut.prg"), 40);
  MakeProgram(dir.File("anders.prg"), 7);
  const std::string good = Bytes(dir.File("anders.prg"));
  ASSERT_EQ(compiler->LoadProgram(dir.File("gut.prg")), 0) << Error();
  ASSERT_EQ(Answer(), 40);

  for (const char first : {'\x21', '\x00', '\x23', '\xFF'}) {
    std::string other = good;
    other[0] = first;
    EXPECT_EQ(LoadDamaged(other), -29) << int(first);
  }
  EXPECT_EQ(LoadDamaged(""), -2);
  EXPECT_EQ(compiler->LoadProgram(""), -2);
  EXPECT_EQ(compiler->LoadProgram(dir.File("fehlt.prg")), -2);
  // Cut at every length: inside and between the units, variables,
  // procedures, outside routines, code length and code.
  for (size_t length = 1; length < good.size(); ++length)
    ASSERT_EQ(LoadDamaged(good.substr(0, length)), -2) << "cut at " << length;
  EXPECT_EQ(LoadDamaged(good + '\x02'), -2) << "bytes behind the code";

  std::mt19937 random(4711);
  for (int round = 0; round < 300; ++round) {
    std::string mutated = good;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i)
      mutated[1 + random() % (mutated.size() - 1)] = static_cast<char>(random() % 256);
    const int16_t result = LoadDamaged(mutated);
    EXPECT_TRUE(result == 0 || result == -2 || result == -29) << result;
  }
  EXPECT_EQ(Answer(), 40) << "the program loaded first still runs";
  compiler->UnloadProgram();
}

TEST_F(ProgramFiles, CodeThatFailsTheWalkIsRefused) {
  // Tables without procedures, so that only the code decides.
  ASSERT_EQ(compiler->CompileDirect(SplitTextLines("vardef v: Integer"), dir.File("v.mod"), false, ""), 0);
  const struct {
    const char* Name;
    std::vector<uint8_t> Code;
    int16_t Expected;
  } cases[] = {
      {"sound code", {NvxJobOp::Jump, 4, 0, 0, 0, NvxJobOp::Stop}, 0},
      {"a jump behind the end", {NvxJobOp::Jump, 0xE8, 0x03, 0, 0, NvxJobOp::Stop}, -2},
      {"a jump into an operand", {NvxJobOp::Jump, 2, 0, 0, 0, NvxJobOp::Stop}, -2},
      {"an unknown opcode", {99, NvxJobOp::Stop}, -2},
      {"an operand cut by the end", {NvxJobOp::SetText, 10, 0, 'a'}, -2},
      {"no code", {}, -2},
  };
  const std::string file = dir.File("hand.prg");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(NvxWriteProgramFile(file, {}, Store(), *TNvxCoreExternalCalls::Of(Services()), c.Code), 0);
    EXPECT_EQ(compiler->LoadProgram(file), c.Expected);
    compiler->UnloadProgram();
  }
  // A procedure whose body position is no instruction of the code.
  MakeProgram(dir.File("gut.prg"), 1);
  const std::vector<uint8_t> stop{NvxJobOp::Stop};
  ASSERT_EQ(NvxWriteProgramFile(file, {}, Store(), *TNvxCoreExternalCalls::Of(Services()), stop), 0);
  EXPECT_EQ(compiler->LoadProgram(file), -2);
  EXPECT_EQ(compiler->LoadedPrograms(), 0);
}

TEST_F(ProgramFiles, ProgramFilesAreTheSameForTheSameSource) {
  MakeProgram(dir.File("eins.prg"), 5);
  MakeProgram(dir.File("zwei.prg"), 5);
  EXPECT_EQ(Bytes(dir.File("eins.prg")), Bytes(dir.File("zwei.prg"))) << "no stale buffer bytes reach the file";
  const std::string bytes = Bytes(dir.File("eins.prg"));
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), kNvxProgramFileVersion);
  EXPECT_EQ(bytes[1], '\x01') << "compiled with debug information";
}

} // namespace
