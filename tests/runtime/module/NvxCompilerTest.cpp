// TNvxCompiler's compile operations: program files beside their sources,
// loaded programs that print and compute what direct runs do, and modules
// that use each other.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "runtime/jobcode/NvxJobSections.h"
#include "runtime/printout/NvxPrintOutBlocks.h"
#include "tests/runtime/ModuleTestSupport.h"

namespace {

namespace fs = std::filesystem;

// The tests compare program files that were compiled and loaded with direct runs of the same
// sources. Most follow one order: write sources, compile, load, run by source path, check values
// or output, unload.
class ModuleCompiler : public moduletest::ModuleTest {
protected:
  // Compiles the job into its program file, loads it and runs it: its output.
  std::string RunCompiledJob(const std::string& Job) {
    // The source has a fixed name, so each call overwrites the source and program file of the call
    // before.
    const std::string source = Source("bericht.job", Job);
    EXPECT_EQ(compiler->CompileFile(source, jobtest::kKunden), 0) << compiler->GetErrorInfo().Argument;
    EXPECT_EQ(compiler->LoadProgram(dir.File("bericht.dbj")), 0) << Error();
    const std::string out = dir.File("loaded.txt");
    const size_t depth = Services().Stack().Count();
    // The run is asked for by the source path, though the code comes from the loaded program; its
    // unit is found under that path.
    EXPECT_EQ(compiler->RunJobFile(source, out, false, 1), 0) << Error();
    // A run must leave the evaluation stack as deep as it found it, even when the job caught an
    // error on the way.
    EXPECT_EQ(Services().Stack().Count(), depth);
    // Unloaded before the output is read, so that a direct run afterwards does not meet this
    // program.
    compiler->UnloadProgram();
    return nvxtest::ReadText(out);
  }
};

// The extension decides how the text is read and what the program file is called: ".job" and
// ".TXT" are jobs and give ".dbj", while ".mod" and a name without extension are modules and give
// ".prg".
TEST_F(ModuleCompiler, CompileFileWritesTheProgramFileBesideItsSource) {
  const struct {
    const char* Source;
    const char* Text;
    const char* Program;
  } cases[] = {
      {"a.job", "Zeile\r\n", "a.dbj"},
      {"b.mod", "vardef x: Integer\r\n", "b.prg"},
      {"c.TXT", "Zeile\r\n", "c.dbj"},
      {"d", "vardef y: Integer\r\n", "d.prg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Source);
    ASSERT_EQ(compiler->CompileFile(Source(c.Source, c.Text), 0), 0) << compiler->GetErrorInfo().Argument;
    EXPECT_TRUE(fs::exists(dir.File(c.Program)));
  }
  // A source that does not exist is error 37.
  EXPECT_EQ(compiler->CompileFile(dir.File("fehlt.job"), 0), 37);
}

TEST_F(ModuleCompiler, LoadedJobsPrintWhatDirectRunsPrint) {
  AddCustomers();
  const char* jobs[] = {
      "Kopfzeile\r\nKunde $Name hat $Menge Stück\r\n",
      "!n = 0\r\n.for i := 1 to 3\r\n!n = n + i\r\nRunde $i, Summe $n\r\n.next\r\n",
      ".if Menge > 5\r\nviel: $Name\r\n.elsif Menge > 0\r\nwenig: $Name\r\n.else\r\nkeine: $Name\r\n.end\r\n",
      ".try\r\n!x = 1 / 0\r\n.except\r\nabgefangen\r\n.end\r\nweiter\r\n",
  };
  for (const char* job : jobs) {
    SCOPED_TRACE(job);
    const std::string direct = RunJob(job);
    // Without this check two empty outputs would count as agreement.
    ASSERT_FALSE(direct.empty());
    EXPECT_EQ(RunCompiledJob(job), direct);
  }
}

TEST_F(ModuleCompiler, ProgramsOfModulesComputeWhatDirectRunsCompute) {
  Source("basis.mod", "vardef faktor: Integer\nprocedure Mal(x: Integer): Integer\nreturn x * faktor\nendproc\n"
                      "faktor := 3");
  // The name after "uses" has no extension and no folder; basis.mod is found beside this module
  // although the program's source list does not name it.
  Source("rechnung.mod", "uses basis\nvardef summe: Integer\nprocedure Rechne(n: Integer): Integer\n"
                         "vardef i, s: Integer\ns := 0\nfor i := 1 to n\ns := s + Mal(i)\nnext\nreturn s\nendproc\n"
                         "procedure Gesamt: Integer\nreturn Rechne(4) + 1\nendproc\nsumme := Rechne(4)");
  // A path in the source list may stand in quotes.
  ASSERT_EQ(compiler->CompileProgram("\"" + dir.File("rechnung.mod") + "\"", false, dir.File("p.prg")), 0)
      << compiler->GetErrorInfo().Number << " " << compiler->GetErrorInfo().File;
  // The direct run: the modules' statements compute 3 * (1 + 2 + 3 + 4).
  ASSERT_EQ(compiler->RunJobFile(dir.File("rechnung.mod"), dir.File("o.txt"), false, 1), 0) << Error();
  EXPECT_EQ(Value("summe"), "30");

  ASSERT_EQ(compiler->LoadProgram(dir.File("p.prg")), 0) << Error();
  // Loading only declares the variables; the 30 from the direct run does not carry over.
  EXPECT_EQ(Value("summe"), "0") << "a loaded program's variables start empty";
  // The run has to come before RunProcedure: it executes "faktor := 3" in the used module. With
  // faktor still 0, Gesamt would give 0 + 1 instead of 30 + 1.
  ASSERT_EQ(compiler->RunJobFile(dir.File("rechnung.mod"), dir.File("o.txt"), false, 1), 0) << Error();
  EXPECT_EQ(Value("summe"), "30");
  TNvxVariant result;
  ASSERT_EQ(compiler->RunProcedure("Gesamt", result), 0) << Error();
  EXPECT_EQ(result.Integer(), 31);
  compiler->UnloadProgram();
}

// The expression in ExecMacro is compiled against the named module, so Drei is found there
// although the calling module neither declares nor uses it: 3 * 2 = 6.
TEST_F(ModuleCompiler, ExecMacroReachesAnotherUnitOfTheProgram) {
  const std::string helper = Source("hilfe.mod", "vardef basis: Integer\nprocedure Drei: Integer\nreturn 3\nendproc\n");
  const std::string main = Source("haupt.mod", "vardef r: Integer\nr := ExecMacro(hilfe.mod, Drei * 2)");
  // Sources are separated by commas, and the called module stands before its caller.
  ASSERT_EQ(compiler->CompileProgram(helper + "," + main, false, dir.File("p.prg")), 0)
      << compiler->GetErrorInfo().Number << " " << compiler->GetErrorInfo().Argument;
  ASSERT_EQ(compiler->LoadProgram(dir.File("p.prg")), 0);
  const size_t depth = Services().Stack().Count();
  ASSERT_EQ(compiler->RunJobFile(main, dir.File("o.txt"), false, 1), 0) << Error();
  EXPECT_EQ(Value("r"), "6");
  EXPECT_EQ(Services().Stack().Count(), depth);
  compiler->UnloadProgram();
  // The name is resolved at compile time, so an unknown module already stops the compilation.
  // CompileProgram returns its general failure code, and the cause is in the error information.
  EXPECT_EQ(compiler->CompileProgram(Source("fremd.mod", "vardef r: Integer\nr := ExecMacro(gibtsnicht.mod, 1)"),
                                     false, dir.File("q.prg")),
            kNvxProgramNotCompiled);
  EXPECT_EQ(compiler->GetErrorInfo().Number, 20);
}

// ExecMacro names a module by its file name: two units of that name in two
// folders make it ambiguous, and it reaches neither (error 20); the full
// path names one of them.
TEST_F(ModuleCompiler, ExecMacroOfANameTwoFoldersShareReachesNeither) {
  for (const char* folder : {"a", "b"}) fs::create_directories(dir.File(folder));
  // The two procedures return different values, so the result tells which module was reached: 6
  // for the first, 8 for the second.
  const std::string first = Source("a/hilfe.mod", "procedure Drei: Integer\nreturn 3\nendproc\n");
  const std::string second = Source("b/hilfe.mod", "procedure Drei: Integer\nreturn 4\nendproc\n");
  const std::string ambiguous = Source("haupt.mod", "vardef r: Integer\nr := ExecMacro(hilfe.mod, Drei * 2)");
  EXPECT_EQ(compiler->CompileProgram(first + "," + second + "," + ambiguous, false, dir.File("p.prg")),
            kNvxProgramNotCompiled);
  EXPECT_EQ(compiler->GetErrorInfo().Number, 20);
  // The error is reported in the module that makes the call, not in either of the two that share
  // the name.
  EXPECT_EQ(compiler->GetErrorInfo().File, ambiguous);

  const std::string named = Source("genau.mod", "vardef r: Integer\nr := ExecMacro(" + second + ", Drei * 2)");
  ASSERT_EQ(compiler->CompileProgram(first + "," + second + "," + named, false, dir.File("q.prg")), 0)
      << compiler->GetErrorInfo().Number << " " << compiler->GetErrorInfo().Argument;
  ASSERT_EQ(compiler->LoadProgram(dir.File("q.prg")), 0) << Error();
  ASSERT_EQ(compiler->RunJobFile(named, dir.File("o.txt"), false, 1), 0) << Error();
  EXPECT_EQ(Value("r"), "8");
  compiler->UnloadProgram();
}

// Each job of a program prints its own lines and stops there.
TEST_F(ModuleCompiler, AJobOfAProgramEndsWhereItsTextEnds) {
  const std::string first = Source("erster.job", "erster\r\n");
  // The module stands between the two jobs and counts its own runs, so it would reveal a job that
  // runs on past its end.
  const std::string module = Source("zaehler.mod", "vardef z: Integer\nz := z + 1");
  const std::string second = Source("zweiter.job", "zweiter\r\n");
  ASSERT_EQ(compiler->CompileProgram(first + "," + module + "," + second, false, dir.File("p.prg")), 0)
      << compiler->GetErrorInfo().Number << " " << compiler->GetErrorInfo().File;
  ASSERT_EQ(compiler->LoadProgram(dir.File("p.prg")), 0) << Error();
  for (const auto& [job, text] : {std::pair{first, "erster\r\n"}, {second, "zweiter\r\n"}}) {
    SCOPED_TRACE(job);
    ASSERT_EQ(compiler->RunJobFile(job, dir.File("o.txt"), false, 1), 0) << Error();
    EXPECT_EQ(nvxtest::ReadText(dir.File("o.txt")), text);
  }
  // Still 0 after both jobs: neither the first job nor the second passed through the module's
  // code.
  EXPECT_EQ(Value("z"), "0");
  // The same module does run when it is asked for by its path, which shows that the 0 above was
  // not a module without effect.
  ASSERT_EQ(compiler->RunJobFile(module, dir.File("o.txt"), false, 1), 0) << Error();
  EXPECT_EQ(Value("z"), "1");
  compiler->UnloadProgram();
}

// A module that a job uses is compiled inside the job's code; run by itself
// it runs its own code and ends, not the rest of the job that used it.
TEST_F(ModuleCompiler, AModuleUsedByAJobRunsAloneWithoutTheRestOfTheJob) {
  const std::string module = Source("zaehler.mod", "vardef z: Integer\nz := z + 1");
  const std::string job = Source("liste.job", ".module\r\nuses zaehler\r\nvardef r: Integer\r\nr := 7\r\n");
  // The job comes first in the list, so the module is compiled where the job uses it, inside the
  // job's code. Its own entry in the list makes no second copy that could hide the effect.
  ASSERT_EQ(compiler->CompileProgram(job + "," + module, false, dir.File("p.prg")), 0)
      << compiler->GetErrorInfo().Number << " " << compiler->GetErrorInfo().File;
  ASSERT_EQ(compiler->LoadProgram(dir.File("p.prg")), 0) << Error();
  ASSERT_EQ(compiler->RunJobFile(module, dir.File("o.txt"), false, 1), 0) << Error();
  EXPECT_EQ(Value("z"), "1");
  // r would be 7 if the run had gone on into the code behind the module.
  EXPECT_EQ(Value("r"), "0") << "the job's statements are no part of the module's run";
  compiler->UnloadProgram();
}

// A program written before a used unit's code end was kept (its entry 0):
// the unit runs on into the code after it, as it always did.
TEST_F(ModuleCompiler, AUsedModuleWithoutItsCodeEndRunsOnAsBefore) {
  const std::string module = Source("zaehler.mod", "vardef z: Integer\nz := z + 1");
  const std::string job = Source("liste.job", ".module\r\nuses zaehler\r\nvardef r: Integer\r\nr := 7\r\n");
  ASSERT_EQ(compiler->CompileProgram(job + "," + module, false, dir.File("p.prg")), 0);
  ASSERT_EQ(compiler->LoadProgram(dir.File("p.prg")), 0) << Error();
  // The change is made to the unit in the store, after loading. The program file on disk keeps its
  // code end.
  TNvxEasyUnit* unit = Store().GetUnit(Store().FindUnit(module));
  ASSERT_NE(unit, nullptr);
  // The section table is kept encoded in the unit's settings, so it has to be decoded, changed and
  // encoded again.
  TNvxJobSections sections = NvxDecodeJobSections(unit->Settings);
  // Makes sure that the compiler did store a code end; otherwise setting it to 0 would change
  // nothing and the test would prove nothing.
  ASSERT_NE(sections[NvxJobSection::CodeEnd], 0);
  sections[NvxJobSection::CodeEnd] = 0;
  unit->Settings = NvxEncodeJobSections(sections);
  ASSERT_EQ(compiler->RunJobFile(module, dir.File("o.txt"), false, 1), 0) << Error();
  EXPECT_EQ(Value("z"), "1");
  // Without an end the run goes from the module's last statement into the job's "r := 7".
  EXPECT_EQ(Value("r"), "7");
  compiler->UnloadProgram();
}

// A job uses a module in its prolog: compiled alone or in a program, its
// records call the module's procedure; the job stays a form letter.
TEST_F(ModuleCompiler, AJobUsesAModuleInItsPrologAndCallsItsProcedure) {
  AddCustomers();
  const std::string basis = Source("basis.mod", "vardef faktor: Integer\nprocedure Mal(x: Integer): Integer\n"
                                                "return x * faktor\nendproc\nfaktor := 3");
  const std::string job =
      Source("brief.job", ".letter\r\n.prolog\r\n.uses basis\r\n.data\r\n!x = Mal(Menge)\r\nKunde $Name: $x\r\n");
  // Runs the same checks on either program file. The asserts leave only this lambda, so a failure
  // in the first call does not keep the second from running.
  const auto runs = [&](const std::string& Program) {
    ASSERT_EQ(compiler->LoadProgram(Program), 0) << Error();
    const TNvxEasyUnit* unit = Store().GetUnit(Store().FindUnit(job));
    ASSERT_NE(unit, nullptr);
    // Using a module must not turn the job into a report, so the report byte has to stay 0.
    EXPECT_EQ(unit->ReportBlock.Settings[NvxReportByte::Report], 0) << "a form letter";
    ASSERT_EQ(compiler->RunJobFile(job, dir.File("o.txt"), false, 1), 0) << Error();
    const std::string out = nvxtest::ReadText(dir.File("o.txt"));
    // The values are faktor times each customer's Menge: 3 * 7, 3 * 2 and 3 * 0. They also show
    // that the module's "faktor := 3" ran in the prolog, before the first record. The lines are
    // searched for one by one, so their order is not checked.
    for (const char* line : {"Kunde Meier: 21\r\n", "Kunde Schulz: 6\r\n", "Kunde Nagel: 0\r\n"})
      EXPECT_NE(out.find(line), std::string::npos) << line << " in " << out;
    compiler->UnloadProgram();
  };
  ASSERT_EQ(compiler->CompileFile(job, jobtest::kKunden), 0) << compiler->GetErrorInfo().Number;
  runs(dir.File("brief.dbj"));
  // In the program the module is also a source of its own, listed behind the job that uses it.
  ASSERT_EQ(compiler->CompileProgram(job + "," + basis, false, dir.File("p.prg")), 0) << compiler->GetErrorInfo().Number;
  runs(dir.File("p.prg"));
}

// A job that another one uses is compiled inside it: its closing stop goes,
// so that the using job's statements after "uses" run, compiled alone or in
// a program.
TEST_F(ModuleCompiler, AUsedJobRunsOnIntoTheJobThatUsesIt) {
  Source("b.job", ".module\r\nvardef q: Integer\r\nq := 1\r\n");
  const std::string job = Source("a.job", ".module\r\nuses b.job\r\nvardef r: Integer\r\nr := 7\r\n");
  // Both compilations are done before the first load; they write different files, a.dbj and a.prg,
  // which the loop then runs in turn.
  ASSERT_EQ(compiler->CompileFile(job, 0), 0) << compiler->GetErrorInfo().Number;
  ASSERT_EQ(compiler->CompileProgram(job, false, dir.File("a.prg")), 0) << compiler->GetErrorInfo().Number;
  for (const char* program : {"a.dbj", "a.prg"}) {
    SCOPED_TRACE(program);
    ASSERT_EQ(compiler->LoadProgram(dir.File(program)), 0) << Error();
    ASSERT_EQ(compiler->RunJobFile(job, dir.File("o.txt"), false, 1), 0) << Error();
    // Both values are needed: q shows that the used job's statements ran, r that the run did not
    // stop at their end. Each load starts with empty variables, so the second round cannot pass on
    // values of the first.
    EXPECT_EQ(Value("q"), "1");
    EXPECT_EQ(Value("r"), "7");
    compiler->UnloadProgram();
  }
}

// A job's prolog and epilog use modules; a job used there would end the
// using section at its own first section, so it is refused as outside a
// module (93) rather than cut the prolog short.
TEST_F(ModuleCompiler, AJobUsedInAPrologIsRefused) {
  Source("b.job", ".report\r\n.prolog\r\nB-Anfang\r\n.epilog\r\nB-Ende\r\n");
  // The name in capitals must be refused with the same error, so the test for a job may not depend
  // on the case of the extension.
  for (const char* uses : {".uses b.job", ".uses B.JOB"}) {
    SCOPED_TRACE(uses);
    const std::string job = Source("a.job", std::string(".report\r\n.prolog\r\n") + uses +
                                                "\r\nA-Anfang\r\n.data\r\n$Name\r\n.epilog\r\nA-Ende\r\n");
    EXPECT_NE(compiler->CompileFile(job, jobtest::kKunden), 0);
    EXPECT_EQ(compiler->GetErrorInfo().Number, 93);
    // The "uses" is the third line, after ".report" and ".prolog"; the error belongs to the using
    // job and not to a line of b.job.
    EXPECT_EQ(compiler->GetErrorInfo().Line, 3);
  }
}

TEST_F(ModuleCompiler, AModuleThatUsesItselfIs166) {
  Source("a.mod", "uses b\nvardef x: Integer");
  Source("b.mod", "vardef y: Integer\nuses a");
  Source("selbst.mod", "uses selbst");
  EXPECT_EQ(compiler->CompileProgram(dir.File("a.mod"), false, dir.File("p.prg")), -61);
  const TNvxJobCompileError& error = compiler->GetErrorInfo();
  EXPECT_EQ(error.Number, 166);
  EXPECT_EQ(error.File, dir.File("b.mod")) << "where the cycle closes";
  EXPECT_EQ(error.Line, 2);
  // A failed compilation leaves no program file behind.
  EXPECT_FALSE(fs::exists(dir.File("p.prg")));
  // CompileFile returns the error number itself, whereas CompileProgram returns -61 for any of
  // these failures and keeps the number in the error information.
  EXPECT_EQ(compiler->CompileFile(dir.File("selbst.mod"), 0), 166);
  EXPECT_EQ(compiler->CompileProgram(dir.File("fehlt.mod"), false, dir.File("p.prg")), -61);
  EXPECT_EQ(compiler->GetErrorInfo().Number, 37);
}

// A procedure's loop whose body reads only another table than the primary
// one walks the records linked to the primary table's current record, not the
// whole table: each customer lists its own orders.
TEST_F(ModuleCompiler, AProcedureLoopOverAnotherTableWalksTheRecordsLinkedToThePrimaryRecord) {
  AddCustomers();
  // Field 2 of an order holds the customer's number and field 4 its name. The order of customer 2
  // lies between those of customer 1, so a loop that merely reads neighbouring records would give
  // a wrong list.
  for (const auto& [customer, name] : {std::pair{1, u"Zange"}, {1, u"Axt"}, {2, u"Beil"}, {1, u"Hammer"}})
    ASSERT_TRUE(Append(integration::kAuftraege, {{2, nvxtest::IntValue(customer)}, {4, nvxtest::TextValue(name)}}).Ok());
  // The outer loop in Liste reads fields of the primary table; the inner one in Bestellungen reads
  // nothing but Auftraege.Name, which is what makes it a loop over linked records. Its parameter m
  // is not used in the loop and so has no influence on the choice of table.
  const std::string module = Source("liste.mod", "vardef t: String\n"
                                                 "procedure Bestellungen(m: Integer)\n"
                                                 "sub\n"
                                                 "t := t + Auftraege.Name + ','\n"
                                                 "endsub\n"
                                                 "endproc\n"
                                                 "procedure Liste\n"
                                                 "t := ''\n"
                                                 "sub\n"
                                                 "t := t + Name + ':'\n"
                                                 "Bestellungen(Menge)\n"
                                                 "endsub\n"
                                                 "endproc\n");
  ASSERT_EQ(compiler->CompileProgram(module, false, dir.File("p.prg")), 0) << compiler->GetErrorInfo().Number;
  ASSERT_EQ(compiler->LoadProgram(dir.File("p.prg")), 0) << Error();
  TNvxVariant result;
  ASSERT_EQ(compiler->RunProcedure("Liste", result), 0) << Error();
  // Walking the whole table would list all four orders under each customer. Nagel has none, so the
  // inner loop runs zero times and only the name and colon remain.
  EXPECT_EQ(Value("t"), "Meier:Zange,Axt,Hammer,Schulz:Beil,Nagel:");
  for (const TNvxRltnIdx slot : {jobtest::kKunden, integration::kAuftraege})
    EXPECT_EQ(Table(slot).ReadLockCount(), 0) << "the loops give back their read locks";
  compiler->UnloadProgram();
}

} // namespace

namespace {

// Procedures that call themselves: each call's locals are its own, an error
// deep down ends the run, and the next runs work as the first did.
constexpr const char* kRecursiveModule =
    "procedure Fib(n: Integer): Integer\nif n < 2\nreturn n\nend\nreturn Fib(n - 1) + Fib(n - 2)\nendproc\n"
    "procedure Kette(n: Integer): String\nvardef t: String\nt := 'x'\nif n > 0\nt := t + Kette(n - 1)\nend\n"
    "return t\nendproc\n"
    "procedure Tief(n: Integer): Integer\nif n = 0\nreturn 1 div n\nend\nreturn Tief(n - 1)\nendproc\n"
    "procedure F15: Integer\nreturn Fib(15)\nendproc\n"
    "procedure F20: Integer\nreturn Fib(20)\nendproc\n"
    "procedure K5: String\nreturn Kette(5)\nendproc\n"
    "procedure T10: Integer\nreturn Tief(10)\nendproc\n";

TEST_F(ModuleCompiler, RecursiveCallsKeepTheirLocalsAndRunAgainAfterAnError) {
  ASSERT_EQ(compiler->CompileDirect(SplitTextLines(kRecursiveModule), dir.File("r.mod"), false, ""), 0)
      << compiler->GetErrorInfo().Argument << " line " << compiler->GetErrorInfo().Line;
  // The top of the variable store before the first call; locals are placed above it and must be
  // gone after each round.
  const int32_t top = Store().Top();
  // The second round repeats the same calls after T10 has failed, so anything the error left
  // behind would change a result or the top.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TNvxVariant result;
    ASSERT_EQ(compiler->RunProcedure("F15", result), 0) << Error();
    EXPECT_EQ(result.Integer(), 610);
    ASSERT_EQ(compiler->RunProcedure("K5", result), 0) << Error();
    // Kette calls itself for n = 5 down to 0, six calls with one "x" each. A shared t would be
    // overwritten by the inner call's "t := 'x'".
    EXPECT_EQ(result.Text(), u"xxxxxx") << "every call appends to its own t";
    // Tief reaches n = 0 in its innermost call and divides by it there. RunProcedure returns run
    // errors negated.
    EXPECT_EQ(compiler->RunProcedure("T10", result), -NvxErr::DivisionByZero) << "ten calls deep";
    EXPECT_EQ(Store().Top(), top) << "every call's locals are gone";
  }
}

TEST_F(ModuleCompiler, TheHostsAbortEndsADeepRecursion) {
  ASSERT_EQ(compiler->CompileDirect(SplitTextLines(kRecursiveModule), dir.File("r.mod"), false, ""), 0);
  int32_t polls = 0;
  // The poll never asks for an end through its return value. On the third call it sets the
  // session's cancel flag instead, so it is the flag alone that stops the run.
  S().SetAbortPoll([&] {
    if (++polls == 3) S().Cancel = true;
    return false;
  });
  TNvxVariant result;
  (void)compiler->RunProcedure("F20", result);
  // What an aborted run returns is left open; the test only demands that it is not the finished
  // result, Fib(20) = 6765.
  EXPECT_FALSE(result.Kind() == kNvxVarInteger && result.Integer() == 6765) << "the run stopped before its end";
  EXPECT_EQ(polls, 3) << "once the cancel flag is set, no call asks the host again";
  // The flag stays set until someone clears it, and the next run would stop on it at once.
  S().Cancel = false;
  // The poll refers to the local counter, so it must be taken out before this test returns. It
  // would also count the run below.
  S().SetAbortPoll({});
  // The same procedure now runs to its end, so the abort left no half-finished calls in the way.
  ASSERT_EQ(compiler->RunProcedure("F20", result), 0) << Error();
  EXPECT_EQ(result.Integer(), 6765);
}

} // namespace
