// The declaring statements of modules and jobs: procedures with their
// results, parameters and locals; def, const, vardef/dim, dllproc, uses,
// module and class; compiled and run, and their compile errors.

#include <gtest/gtest.h>

#include <string>

#include "language/external/NvxExtCalls.h"
#include "tests/runtime/ModuleTestSupport.h"

namespace {

// Adds nothing to its base; the tests use the base's helpers to write, compile and run modules and
// to read variables back as text.
class JobDeclarations : public moduletest::ModuleTest {};

// Each case runs a module and compares one variable afterwards as text. The values show the rule
// at work: "def d = b * 10" stands before "b := 4" and still gives 40, so the formula is worked
// out when d is read. Set(5) leaves a at 5 because nothing behind "return" runs, and Inc(a) called
// twice takes a from 1 to 3 because a var parameter writes to the caller's variable.
TEST_F(JobDeclarations, DeclaredModulesRunToTheirValues) {
  const struct {
    const char* Name;
    std::string Module;
    const char* Variable;
    const char* Expected;
  } cases[] = {
      {"result of a procedure",
       "vardef r: Integer\nprocedure Double(x: Integer): Integer\nreturn x * 2\nendproc\nr := Double(21)", "r", "42"},
      {"recursion, return inside a block",
       "vardef r: Integer\nprocedure Fak(n: Integer): Integer\nif n <= 1\nreturn 1\nend\nreturn n * Fak(n - 1)\n"
       "endproc\nr := Fak(5)",
       "r", "120"},
      {"var parameter",
       "vardef a: Integer\nprocedure Inc(var v: Integer)\nv := v + 1\nendproc\na := 1; Inc(a); Inc(a)", "a", "3"},
      {"locals of a procedure",
       "vardef r: Integer\nprocedure P(k: Integer): Integer\nvardef t: Integer\nt := k + 7\nreturn t * 2\nendproc\n"
       "r := P(1)",
       "r", "16"},
      {"return without a value ends the body",
       "vardef a: Integer\nprocedure Set(v: Integer)\na := v\nreturn\na := 99\nendproc\nSet(5)", "a", "5"},
      {"procedures calling each other",
       "vardef r: Integer\nprocedure A(x: Integer): Integer\nreturn x + 1\nendproc\n"
       "procedure B(x: Integer): Integer\nreturn A(x) * 10\nendproc\nr := B(4)",
       "r", "50"},
      {"def: a formula over a variable", "vardef b, r: Integer\ndef d = b * 10\nb := 4\nr := d", "r", "40"},
      {"def _: a formula named at run time", "vardef s: String\ns := 'dd = 6 * 7'\ndef _ s", "dd", "42"},
      {"const number", "const Satz = 19;\nvardef r: Integer\nr := Satz + 1", "r", "20"},
      {"const negative", "const Tief = -3;\nvardef r: Integer\nr := Tief * 2", "r", "-6"},
      {"const text", "const Gruss = 'Hallo';\nvardef s: String\ns := Gruss + ' Welt'", "s", "Hallo Welt"},
      {"array", "vardef z: Integer[3]\nvardef r: Integer\nz[2] := 5\nr := z[2] * 2", "r", "10"},
      {"dim, two dimensions", "dim m: Integer[2, 2]\nvardef r: Integer\nm[1, 2] := 6\nr := m[1, 2] + 1", "r", "7"},
      {"a module line of several statements", "vardef a, b: Integer\na := 1; b := a + 1; a := b * 3", "a", "6"},
      {"a ';' inside a text does not split", "vardef s: String\ns := 'x;y'", "s", "x;y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A module that does not run ends the whole test here, so the cases after it are not tried; a
    // wrong value below only marks its own case.
    ASSERT_EQ(RunModule(c.Module), 0) << Error();
    EXPECT_EQ(Value(c.Variable), c.Expected);
  }
}

// Columns count from 1 and point at the offending word: in "procedure P(a: Integer; a: Real)" the
// second "a" is at column 25. When something is missing, the argument names what was expected and
// the column may lie just past the text, as with the ")" at column 23 of a 22-character line. A
// procedure still open at the end of the module is reported on the last line.
TEST_F(JobDeclarations, CompileErrorsNameTheirPlace) {
  const struct {
    std::string Module;
    int16_t Number;
    std::string Argument;
    int32_t Line, Column;
  } cases[] = {
      {"procedure P\nprocedure Q\nendproc", 101, "", 2, 1},
      {"procedure P\nvardef x: Integer", 102, "", 2, 1},
      {"endproc", 56, "procedure", 1, 1},
      {"return 1", 82, "return", 1, 8},
      {"if 1 = 1\nprocedure P", 97, "if..end", 2, 1},
      {"procedure P\nif 1 = 1\nendproc", 97, "if..end", 3, 1},
      {"procedure P(a: Integer; a: Real)\nendproc", 71, "a", 1, 25},
      {"procedure P(a: Integer\nendproc", 56, ")", 1, 23},
      {"procedure P(a: Integer[3])\nendproc", 89, "", 1, 16},
      {"procedure P(var a, var b: Integer)\nendproc", 45, "var", 1, 20},
      {"procedure P: Zahl\nendproc", 164, "Zahl", 1, 14},
      {"procedure P\nreturn 1\nendproc", 56, ";", 2, 8},
      {"vardef x: Unbekannt", 164, "Unbekannt", 1, 11},
      {"vardef x, x: Integer", 71, "x", 1, 8},
      {"vardef x: Integer\nvardef x: Real", 71, "x", 2, 8},
      {"vardef x Integer", 56, ":", 1, 10},
      {"vardef x: Integer[5000000]", 127, "", 1, 11},
      {"vardef x: OleObject[3]", 44, "OleObject", 1, 11},
      {"vardef r: Record Gibtsnicht", 88, "Gibtsnicht", 1, 18},
      {"const = 5;", 25, "=", 1, 7},
      {"const x 5;", 25, "5", 1, 9},
      {"const x = 5", 56, ";", 1, 12},
      {"const x = abc;", 44, "a", 1, 11},
      {"procedure P\nconst x = 1;\nendproc", 25, "x = 1;", 2, 7},
      {"vardef x: Integer\nmodule", 86, "", 2, 1},
      {"vardef a, b: Integer\na := 1 b := 2", 56, ";", 2, 8},
      {"uses", 25, "", 1, 5},
      {"uses a b", 56, "<end of Line>", 1, 7},
      {"dllproc F(a: Integer as R8) LIBRARY 'libm.so.6'", 44, "Integer->R8", 1, 25},
      {"dllproc F(a: Integer)", 56, "LIBRARY", 1, 22},
      {"dllproc F: Zahl LIBRARY 'x'", 164, "Zahl", 1, 12},
      {"dllproc F(a: Integer) LIBRARY x", 56, "'", 1, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Module);
    const TNvxJobCompileError error = ModuleError(c.Module);
    EXPECT_EQ(error.Number, c.Number);
    EXPECT_EQ(error.Argument, c.Argument);
    EXPECT_EQ(error.Line, c.Line);
    EXPECT_EQ(error.Column, c.Column);
  }
}

// Procedures, "uses" and a late "module" are refused in a job, with "module" allowed as its first
// line. One compiler serves all cases, so a refused job must leave it able to compile the next.
TEST_F(JobDeclarations, JobsKeepProceduresAndUsesForModuleMode) {
  const struct {
    std::string Job;
    int16_t Number;
  } cases[] = {
      {"Kopf\r\n.procedure P\r\n.endproc\r\n", 86},
      {".uses modul\r\n", 93},
      {".report\r\n.data\r\n.uses modul\r\n", 93},
      {"Kopf\r\n.module\r\n", 86},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Job);
    EXPECT_EQ(compiler->CompileDirect(SplitTextLines(c.Job), dir.File("j.job"), true, ""), c.Number);
  }
  // "module" in a job's first line makes every line a statement.
  ASSERT_EQ(compiler->CompileDirect(SplitTextLines(".module\r\nvardef r: Integer\r\nr := 3 * 4\r\n"),
                                    dir.File("j.job"), true, ""),
            0);
  // The run names the same path the lines were compiled under; the test itself writes no such
  // file.
  ASSERT_EQ(compiler->RunJobFile(dir.File("j.job"), dir.File("out.txt"), false, 1), 0) << Error();
  EXPECT_EQ(Value("r"), "12");
}

TEST_F(JobDeclarations, AClassModuleKeepsItsDeclarations) {
  // ModuleError also serves for a module without a fault: its number is then 0. The compile has to
  // come first, because the unit looked up below is the one it leaves in the store under m.mod.
  ASSERT_EQ(ModuleError("class\nvardef Feld: Integer").Number, 0);
  const TNvxEasyUnit* unit = Store().GetUnit(Store().FindUnit(dir.File("m.mod")));
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->Kind, kUnitKeepsDefinitions);
}

// The two declarations cover both kinds of quotes and the closing ";" being there or not. The
// libraries go by their Linux file names, so the test needs a system that has them under these
// names.
TEST_F(JobDeclarations, DllProcDeclaresARoutineThatModulesCall) {
  ASSERT_EQ(RunModule("dllproc cos(x: Real): Real LIBRARY 'libm.so.6'\n"
                      "dllproc labs(x: Integer as I4): Integer LIBRARY \"libc.so.6\";\n"
                      "vardef r: Real\nvardef i: Integer\nr := cos(0)\ni := labs(-7)"),
            0)
      << Error();
  // A Real reads back with six decimals, so cos(0) is "1.000000", while the Integer from labs(-7)
  // is a plain "7".
  EXPECT_EQ(Value("r"), "1.000000");
  EXPECT_EQ(Value("i"), "7");
  int32_t number = 0;
  TMemberAttributes attributes;
  ASSERT_TRUE(TNvxCoreExternalCalls::Of(Services())->FindRoutine("labs", number, attributes));
  EXPECT_EQ(attributes.Signature.size(), 2u) << "the result and one parameter";
  // The names differ only in case and still count as the same routine, which gives error 71 as for
  // a variable declared twice.
  EXPECT_EQ(ModuleError("dllproc cos(x: Real): Real LIBRARY 'libm.so.6'\n"
                        "dllproc COS(x: Real): Real LIBRARY 'libm.so.6'")
                .Number,
            71)
      << "a routine is declared once";
}

TEST_F(JobDeclarations, AnIncludedFileIsPartOfTheProcedureItStandsIn) {
  // The lines work only inside a procedure: k is the parameter of P, and "return" with a value has
  // to have a result to go to.
  Source("teil.mod", "vardef t: Integer\nt := k * 3\nreturn t + 1");
  ASSERT_EQ(RunModule("vardef r: Integer\nprocedure P(k: Integer): Integer\ninclude teil\nendproc\nr := P(2) + P(3)"),
            0)
      << Error();
  // P(2) is 2 * 3 + 1 = 7 and P(3) is 3 * 3 + 1 = 10. The second call declares t anew without a
  // clash with the first.
  EXPECT_EQ(Value("r"), "17") << "the included lines use the parameter and declare a local";
  EXPECT_EQ(Value("t"), "<none>") << "the local is gone with its call";
}

// The module is named twice, once without and once with its extension, and both must lead to the
// same module. The counter shows it: a second run of the module's statements would make zaehler 2.
TEST_F(JobDeclarations, UsesCompilesAModuleOnceAndSeesItsProcedures) {
  Source("hilfe.mod", "vardef zaehler: Integer\nprocedure Drei: Integer\nreturn 3\nendproc\nzaehler := zaehler + 1");
  ASSERT_EQ(RunModule("uses hilfe\nuses hilfe.mod; egal\nvardef r: Integer\nr := Drei * 5"), 0) << Error();
  // Drei is called without brackets and returns 3, times 5.
  EXPECT_EQ(Value("r"), "15");
  EXPECT_EQ(Value("zaehler"), "1") << "the module's statements ran once, where it was first used";
}

} // namespace
