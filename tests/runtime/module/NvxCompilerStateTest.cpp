// Nested LoadProgram/UnloadProgram and ExecText give back every state they
// saved: a fingerprint of the variable store's tables, the outside
// routines, the code buffer and the job flags before and after.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "language/files/NvxEasyFile.h"
#include "tests/runtime/ModuleTestSupport.h"

namespace {

// Tests here take a hash of the compiler's state, run an operation that must clean up after
// itself, and compare. ExecText's result is the error number itself, 0 for success.
class CompilerState : public moduletest::ModuleTest {
protected:
  // Writes the module and compiles it into a program file of the same name. Only "zwei" is
  // compiled with debug information, so DebugInfo tells which of the two programs is on top.
  void Program(const std::string& Name, const std::string& Module) {
    ASSERT_EQ(compiler->CompileProgram(Source(Name + ".mod", Module), Name == "zwei", dir.File(Name + ".prg")), 0)
        << compiler->GetErrorInfo().Number;
  }
  int16_t Exec(const std::string& Text) { return compiler->ExecText(SplitTextLines(Text)); }
};

TEST_F(CompilerState, NestedLoadsAndExecTextRestoreEveryState) {
  // This program brings an outside routine as well as a variable, a procedure and statements, so
  // that loading it also changes the table of outside routines.
  Program("eins", "vardef a: Integer\ndllproc labs(x: Integer): Integer LIBRARY 'libc.so.6'\n"
                  "procedure Eins: Integer\nreturn 1\nendproc\na := 1");
  Program("zwei", "vardef b, c: String\nprocedure Zwei(x: Integer): Integer\nreturn x * 2\nendproc\nb := 'zwei'");
  // The state before: a module compiled in place, its statements run, a flag set.
  ASSERT_EQ(RunModule("vardef vorher: Integer\nvorher := 5"), 0);
  // A flag that differs from the usual setting shows whether the flags are really restored; it is
  // checked again after the last unload.
  compiler->Flags().StrictTyping = true;
  const size_t depth = Services().Stack().Count();
  // One hash is kept for each level of loading: start, first and second. Each unload must lead
  // back to the hash of the level below.
  const uint64_t start = StateHash();

  ASSERT_EQ(compiler->LoadProgram(dir.File("eins.prg")), 0) << Error();
  EXPECT_FALSE(compiler->DebugInfo());
  const uint64_t first = StateHash();
  EXPECT_NE(first, start);
  ASSERT_EQ(compiler->LoadProgram(dir.File("zwei.prg")), 0) << Error();
  EXPECT_TRUE(compiler->DebugInfo());
  const uint64_t second = StateHash();

  // ExecText inside: its own variables, units and code vanish with it.
  EXPECT_EQ(Exec("vardef t: Integer\nt := 6 * 7\nprocedure Hilfe: Integer\nreturn t\nendproc\nt := Hilfe"), 0)
      << Error();
  // The text declared a variable and a procedure and ran code on top of the loaded program, and
  // the state must still equal that of the second level.
  EXPECT_EQ(StateHash(), second);
  // Failure has to restore as well: this text stops while it is compiled, after its variable has
  // been declared, and the one with 1 / 0 stops while it runs.
  EXPECT_EQ(Exec("vardef t: Integer\nt := unbekannt"), 50) << "a compile error is the result";
  EXPECT_EQ(compiler->GetErrorInfo().Line, 2);
  EXPECT_EQ(StateHash(), second);
  EXPECT_GT(Exec("vardef t: Real\nt := 1 / 0"), 0) << "a run error is the result";
  EXPECT_EQ(StateHash(), second);

  // Unloading goes in reverse order: "zwei" leaves first, and its debug information with it.
  compiler->UnloadProgram();
  EXPECT_EQ(StateHash(), first);
  EXPECT_FALSE(compiler->DebugInfo());
  compiler->UnloadProgram();
  EXPECT_EQ(StateHash(), start);
  EXPECT_TRUE(compiler->Flags().StrictTyping);
  // The hash does not cover variable values, as the Compile test below shows, so the value is
  // checked by itself.
  EXPECT_EQ(Value("vorher"), "5") << "the values too";
  EXPECT_EQ(Services().Stack().Count(), depth);
  compiler->UnloadProgram();
  EXPECT_EQ(StateHash(), start) << "an unload without a loaded program changes nothing";
}

TEST_F(CompilerState, TheLastUnloadClosesTheTextFilesProgramsOpened) {
  Program("eins", "vardef a: Integer");
  // Loading the same file twice counts as two levels and needs two unloads.
  ASSERT_EQ(compiler->LoadProgram(dir.File("eins.prg")), 0);
  ASSERT_EQ(compiler->LoadProgram(dir.File("eins.prg")), 0);
  const int32_t before = EasyFileList().OpenCount();
  (void)EasyFileOpen(NvxUtf8ToUtf16(dir.File("notiz.txt")), 0, kEasyFileCreate);
  ASSERT_EQ(EasyFileList().OpenCount(), before + 1);
  compiler->UnloadProgram();
  // The file stays open because programs may share open text files while at least one is loaded.
  EXPECT_EQ(EasyFileList().OpenCount(), before + 1) << "a program is still loaded";
  compiler->UnloadProgram();
  // The last unload empties the list, so the expected count is 0 and not the count taken before.
  EXPECT_EQ(EasyFileList().OpenCount(), 0);
}

TEST_F(CompilerState, ExecTextFromRunningCodeLeavesTheProgramRunning) {
  // The evaluator's ExecProg reaches ExecText while the module runs.
  const std::string text = Source("nebenbei.txt", "vardef x: Integer\r\nx := 3\r\n");
  // The inner text assigns its own variable and ends, then the outer module goes on with 2 + 1 =
  // 3. A lost code position or variable table would show in one of the two values.
  ASSERT_EQ(RunModule("vardef a, r: Integer\na := 2\nr := ExecProg('" + text + "')\na := a + 1"), 0) << Error();
  EXPECT_EQ(Value("r"), "0") << "ExecProg's result: no error";
  EXPECT_EQ(Value("a"), "3") << "the program went on behind the call";
}

TEST_F(CompilerState, CompileFromRunningCodeLeavesTheProgramAsItWas) {
  // One module compiles and one fails on an unknown name, so the running program must survive both
  // outcomes.
  const std::string good = Source("neben.mod", "vardef n: Integer\nn := 1");
  const std::string bad = Source("falsch.mod", "vardef n: Integer\nn := unbekannt");
  const std::string module = dir.File("haupt.mod");
  ASSERT_EQ(compiler->CompileDirect(SplitTextLines("vardef a, b, c: Integer\nprocedure Eins: Integer\nreturn 1\n"
                                                   "endproc\na := Compile('" + good + "')\nb := Compile('" + bad +
                                                   "')\nc := Eins + 1"),
                                    module, false, ""),
            0);
  // Taken after compiling and before the run. The run assigns b and c, yet the hash must be the
  // same afterwards, so it stands for the tables and code and not for the values.
  const uint64_t before = StateHash();
  ASSERT_EQ(compiler->RunJobFile(module, dir.File("o.txt"), false, 1), 0) << Error();
  EXPECT_EQ(StateHash(), before);
  EXPECT_EQ(Value("a"), "0");
  EXPECT_EQ(Value("b"), "-50") << "the module's error, negated";
  // Called after both compilations: Eins gives 1, so c is 2 only if the procedure table and code
  // are back in place.
  EXPECT_EQ(Value("c"), "2") << "the running program still finds its procedure";
  EXPECT_TRUE(std::filesystem::exists(dir.File("neben.prg")));
}

} // namespace
