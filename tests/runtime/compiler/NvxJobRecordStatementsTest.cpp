// The record statements of jobs: "replace" changes the current record and
// "append" adds one, in a plain job, a report's sections and a procedure; a
// text that is no list of field assignments is refused when the job
// compiles, and a value the record cannot take ends the run with its error
// and leaves the record as it was.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/runtime/JobTestSupport.h"
#include "tests/runtime/ModuleTestSupport.h"

namespace {

class JobRecordStatements : public jobtest::JobTest {
protected:
  // What the table holds afterwards, read by a job of its own.
  std::string Stored() { return RunJob("$Name $Menge $(Preis:5:2)\n"); }
};

// Each case on a table of its own: Meier (Preis 12.5, Menge 7), Schulz
// (3.25, 2), Nagel (no price, 0).
struct TWriteCase {
  const char* Name;
  const char* Job;
  const char* Printed;
  const char* Stored;
  int16_t Run = 0;
};

void PrintTo(const TWriteCase& Case, std::ostream* Out) { *Out << Case.Name; }

class JobRecordWrites : public JobRecordStatements, public ::testing::WithParamInterface<TWriteCase> {};

TEST_P(JobRecordWrites, PrintAndStoreWhatTheStatementWrote) {
  const TWriteCase& c = GetParam();
  AddCustomers();
  EXPECT_EQ(RunJob(c.Job, c.Run), c.Printed);
  EXPECT_EQ(Stored(), c.Stored);
}

constexpr const char* kUnchanged = "Meier 7 12,50\r\nSchulz 2  3,25\r\nNagel 0      \r\n";

INSTANTIATE_TEST_SUITE_P(
    Jobs, JobRecordWrites,
    ::testing::Values(
        TWriteCase{"ReplaceInAPlainJob", ".replace Menge := Menge + 100\n$Name $Menge\n",
                   "Meier 107\r\nSchulz 102\r\nNagel 100\r\n",
                   "Meier 107 12,50\r\nSchulz 102  3,25\r\nNagel 100      \r\n"},
        TWriteCase{"ReplaceTwoFields", ".replace Menge = Menge * 2, Preis := Preis + 1\n$Name $Menge\n",
                   "Meier 14\r\nSchulz 4\r\nNagel 0\r\n", "Meier 14 13,50\r\nSchulz 4  4,25\r\nNagel 0  1,00\r\n"},
        TWriteCase{"ReplaceInAReportsDataSection",
                   ".report\n.data\n.if Menge > 1\n.replace Menge := 0\n.end\n$Name $Menge\n",
                   "Meier 0\r\nSchulz 0\r\nNagel 0\r\n", "Meier 0 12,50\r\nSchulz 0  3,25\r\nNagel 0      \r\n"},
        TWriteCase{"AppendInTheProlog", ".report\n.prolog\n.append Name := 'Neu', Menge := 3\n.data\n$Name\n",
                   "Meier\r\nSchulz\r\nNagel\r\nNeu\r\n",
                   "Meier 7 12,50\r\nSchulz 2  3,25\r\nNagel 0      \r\nNeu 3      \r\n"},
        // A value the record cannot take ends the run with its error and writes nothing.
        TWriteCase{"ATextIntoANumber", ".replace Menge := 'viel'\n$Name\n", "", kUnchanged, -44},
        TWriteCase{"TheSecondOfTwoFails", ".replace Menge := 1, Name := 5\n", "", kUnchanged, -44},
        TWriteCase{"TheKeyOfTheWalksIndex", ".report\n.sortby Name\n.data\n.replace Name := 'Z' + Name\n", "",
                   kUnchanged, -87}),
    [](const ::testing::TestParamInfo<TWriteCase>& Info) { return std::string(Info.param.Name); });

TEST_F(JobRecordStatements, AListThatAssignsNoFieldIsRefusedWhenTheJobCompiles) {
  const struct {
    const char* Job;
    int16_t Number;
    const char* Argument;
    int32_t Column;
  } cases[] = {
      {".replace Menge + 100", 54, "", 10},            // no ":="
      {".replace 5", 58, "", 10},                      // no field to write
      {".replace", 58, "", 9},                         // nothing at all
      {".replace Menge := 1 Name := 'x'", 56, ",", 10}, // no "," between two
      {".replace Menge := Fehlt", 50, "Fehlt", 19},    // the coder's own error and column
      {".replace Menge := 1, Auftraege.Name := 'x'", 25, "", 10}, // one record of one table
      {".append Menge + 1", 54, "", 9},
      {".append Name := 'x' Menge := 1", 56, ",", 9},
  };
  for (const auto& c : cases) {
    TNvxJobRunner runner(S(), jobtest::kKunden);
    ASSERT_NE(runner.Compile(c.Job, dir.File("job.txt")), 0) << c.Job;
    const TNvxJobCompileError& error = runner.Compiler().Error();
    EXPECT_EQ(error.Number, c.Number) << c.Job;
    EXPECT_EQ(error.Argument, c.Argument) << c.Job;
    EXPECT_EQ(error.Line, 1) << c.Job;
    EXPECT_EQ(error.Column, c.Column) << c.Job;
  }
}

// A list that begins with a link path writes through the run's primary
// record, which may be another table by then: the compile leaves it to the run.
TEST_F(JobRecordStatements, AListThroughALinkCompiles) {
  for (const char* job : {".replace Ort.Plz := '12345'\n", ".append Ort.Plz := '12345'\n",
                          ".report\n.prolog\n.prim\xE4rtabelle Auftraege\n.replace Kunde.Name := 'x', Name := 'y'\n"}) {
    TNvxJobRunner runner(S(), jobtest::kKunden);
    EXPECT_EQ(runner.Compile(job, dir.File("job.txt")), 0) << job << runner.Compiler().Error().Number;
  }
}

// A procedure's body writes the records its loop walks.
class ModuleRecordStatements : public moduletest::ModuleTest {};

TEST_F(ModuleRecordStatements, ReplaceInAProcedureWritesEachRecordItsLoopWalks) {
  AddCustomers();
  const std::string module = Source("erhoehe.mod", "procedure Erhoehe(n: Integer)\n"
                                                   "sub\n"
                                                   "replace Menge := Menge + n\n"
                                                   "endsub\n"
                                                   "endproc\n"
                                                   "procedure Alle\n"
                                                   "Erhoehe(5)\n"
                                                   "endproc\n");
  ASSERT_EQ(compiler->CompileProgram(module, false, dir.File("p.prg")), 0) << compiler->GetErrorInfo().Number;
  ASSERT_EQ(compiler->LoadProgram(dir.File("p.prg")), 0) << Error();
  TNvxVariant result;
  ASSERT_EQ(compiler->RunProcedure("Alle", result), 0) << Error();
  compiler->UnloadProgram();
  EXPECT_EQ(RunJob("$Name $Menge\n"), "Meier 12\r\nSchulz 7\r\nNagel 5\r\n");
}

} // namespace
