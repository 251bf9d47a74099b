// The compile errors of jobs: number, argument, file, line, column and the
// column's character offset in the file, also inside included files.

#include <gtest/gtest.h>

#include <string>

#include "tests/runtime/JobTestSupport.h"

namespace {

// The tests here mostly compile a faulty job through CompileError and compare the place it
// reports; where a compile has to succeed they make a runner themselves, because CompileError
// expects a failure.
class JobCompileErrors : public jobtest::JobTest {
protected:
  // Compiles with a runner of its own, so no state of one runner reaches the next case. The error
  // is returned by value because that runner ends with the call.
  TNvxJobCompileError CompileError(const std::string& Job, const std::string& File = "job.txt") {
    TNvxJobRunner runner(S(), jobtest::kKunden);
    runner.Compiler().SearchFolders = searchFolders;
    EXPECT_NE(runner.Compile(Job, dir.File(File)), 0) << Job;
    return runner.Compiler().Error();
  }
  // Empty unless a test fills it; CompileError hands it to its runner before compiling, so it has
  // to be set before that call.
  std::vector<std::string> searchFolders;
};

// A condition shorter than a line whose code (texts in UTF-16) passes the
// 255 bytes a loop record holds.
std::string LongCondition() {
  // 17 characters and nine times 21 more make 206, so the line stays below 255 even with ".sub "
  // in front. The ten texts of 10 characters alone take 200 bytes in UTF-16, and the names and
  // operators come on top.
  std::string condition = "Name='abcdefghij'";
  for (int i = 0; i < 9; ++i) condition += " or Name='abcdefghij'";
  return condition;
}

TEST_F(JobCompileErrors, EachErrorNamesItsPlace) {
  const struct {
    std::string Job;
    int16_t Number;
    std::string Argument;
    int32_t Line, Column;
  } cases[] = {
      {"a\r\n.else\r\n", 82, ".else", 2, 1},
      {".next", 82, ".next", 1, 1},
      {".until Menge > 1", 82, ".until Menge > 1", 1, 1},
      {".end", 82, ".end", 1, 1},
      {".while Menge > 1\r\n.next", 82, ".next", 2, 1},
      {".if Menge > 1\r\nx\r\n", 97, "if..end", 2, 1},
      {".if Menge > 1\r\n.else\r\n", 97, "..else..end", 2, 1},
      {".try\r\nx", 97, "try..except", 2, 1},
      {".for i := 1 to 3", 97, "for..next", 1, 1},
      {".repeat", 97, "repeat..until", 1, 1},
      {".try\r\n.finally", 82, ".finally", 2, 1},
      {".PL 66, XY 5", 82, "XY", 1, 9},
      {".PL 66 x", 45, "x", 1, 8},
      {".else x", 45, "x", 1, 7},
      {"Summe $", 41, "", 1, 7},
      {".for i := 1 bis 3", 56, "to", 1, 13},
      {".setfont gibtsnicht", 50, "gibtsnicht", 1, 10},
      {".font ohne Gleichheitszeichen", 56, "=", 1, 7},
      {"?Menge > 1/.if Menge > 2", 93, "", 1, 12},
      {"?Menge > 1 Text", 56, "/", 1, 16},
      {".primärtabelle Lieferanten", 88, "Lieferanten", 1, 16},
      {".include fehlt", 37, "", 1, 10},
      {"a\r\n.report", 86, ".report", 2, 1},
      {".report\n.data\n.prolog", 86, ".prolog", 3, 1},
      {".sub", 86, "sub", 1, 1},
      {".report\n.data\n.sub\n$Name", 92, "", 3, 1},
      {".report\n.data\n.sub\n.epilog", 92, "", 3, 1},
      {".report\n.data\n.if Menge > 1\n.epilog", 97, "if..end", 4, 1},
      {".endsub", 82, ".endsub", 1, 1},
      {".selection Menge > 1", 93, "", 1, 1},
      {".report\n.data\n.sortby Name", 93, "", 3, 1},
      {".report\n.sortby Fehlt", 98, "Fehlt", 2, 9},
      {".report\n.data\n.sub\n$Name $Auftraege.Name\n.endsub Name", 98, "Name", 5, 9},
      {".report\n.data\n.sub " + LongCondition() + "\n.endsub", 75, "", 3, 6},
  };
  for (const auto& c : cases) {
    std::string job = c.Job;
    // The source text holds the umlaut as two UTF-8 bytes, the job needs the single byte E4. With
    // one byte "Lieferanten" starts at column 16, as the table says. Each replacement removes the
    // pair it found, so searching from the start again comes to an end.
    for (size_t at = job.find("\xC3\xA4"); at != std::string::npos; at = job.find("\xC3\xA4")) job.replace(at, 2, "\xE4");
    const TNvxJobCompileError error = CompileError(job);
    EXPECT_EQ(error.Number, c.Number) << c.Job;
    // For error 37, the include that is not found, the argument is left out of the comparison and
    // the table's empty text means nothing.
    if (c.Number != 37) {
      EXPECT_EQ(error.Argument, c.Argument) << c.Job;
    }
    EXPECT_EQ(error.Line, c.Line) << c.Job;
    EXPECT_EQ(error.Column, c.Column) << c.Job;
    EXPECT_EQ(error.File, dir.File("job.txt")) << c.Job;
  }
}

TEST_F(JobCompileErrors, ConditionsReportTheCodersErrorAtItsColumn) {
  const TNvxJobCompileError error = CompileError("Kopf\r\n.if Menge >\r\n");
  EXPECT_EQ(error.Number, 41);
  EXPECT_EQ(error.Line, 2);
  // ".if " takes four characters, so the condition begins at column 5. Only this lower bound is
  // checked, not the exact column.
  EXPECT_GE(error.Column, 5) << "inside the condition, behind the word";
  EXPECT_EQ(error.Offset, 6 + error.Column) << "the first line's 4 characters and its line end, then the column";
  // The runner inside CompileError is gone by now; the session's services still hold the line,
  // without its line end, and the position.
  EXPECT_EQ(Services().ErrorSource(), ".if Menge >") << "the services report the line";
  EXPECT_EQ(Services().ErrorPos(), error.Column);
}

TEST_F(JobCompileErrors, IncompleteExpressionsOfOutputLinesAndAssignmentsAreFoundWhenCompiled) {
  const struct {
    std::string Job;
    int32_t Line;
  } cases[] = {
      {"Summe $(Preis *)\r\n", 1},
      {"Kopf\r\n$(1 +) Ende\r\n", 2},
      {"!x = 1 +\r\n", 1},
      {"Kopf\r\n!y = (2\r\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Job);
    const TNvxJobCompileError error = CompileError(c.Job);
    EXPECT_EQ(error.Number, 41);
    EXPECT_EQ(error.Line, c.Line);
    // The exact column is left open; the test only asks that the error does not fall back to the
    // start of the line.
    EXPECT_GT(error.Column, 1) << "inside the expression";
  }
}

TEST_F(JobCompileErrors, AnErrorInAnIncludedFileNamesThatFileAndItsLine) {
  // The ".end" closes no block, which makes it error 82 in the third line of the included file,
  // while the including line is the second of the job.
  nvxtest::WriteText(dir.File("teil.mod"), "erste Zeile\r\nzweite\r\n.end\r\n");
  const TNvxJobCompileError error = CompileError("Kopf\r\n.include teil\r\nFuss\r\n");
  EXPECT_EQ(error.Number, 82);
  EXPECT_EQ(error.File, dir.File("teil.mod"));
  EXPECT_EQ(error.Line, 3);
  EXPECT_EQ(error.Column, 1);
  // The offset counts within the included file: "erste Zeile" and its line end are 13 characters,
  // "zweite" and its line end 8, then column 1, which makes 22.
  EXPECT_EQ(error.Offset, 13 + 8 + 1);
}

TEST_F(JobCompileErrors, IncludesAreFoundInTheSearchFoldersAndNestAtMost32Deep) {
  std::filesystem::create_directories(dir.File("bib"));
  nvxtest::WriteText(dir.File("bib/gruss.mod"), "Hallo\r\n");
  // This test creates only "bib", so the search has to go on past a first folder that does not
  // supply the file.
  searchFolders = {dir.File("leer"), dir.File("bib")};
  TNvxJobRunner runner(S(), jobtest::kKunden);
  runner.Compiler().SearchFolders = searchFolders;
  EXPECT_EQ(runner.Compile(".include gruss\r\n", dir.File("job.txt")), 0) << runner.Compiler().Error().Argument;

  // The file includes itself, so only the depth limit ends the compile. The error names the
  // included file, not the job that started the chain.
  nvxtest::WriteText(dir.File("selbst.mod"), ".include selbst\r\n");
  const TNvxJobCompileError error = CompileError(".include selbst\r\n");
  EXPECT_EQ(error.Number, 99);
  EXPECT_EQ(error.File, dir.File("selbst.mod"));
}

TEST_F(JobCompileErrors, BlocksNestAtMost42Deep) {
  std::string job;
  for (int i = 0; i < 42; ++i) job += ".while Menge > 1\r\n";
  for (int i = 0; i < 42; ++i) job += ".end\r\n";
  TNvxJobRunner runner(S(), jobtest::kKunden);
  EXPECT_EQ(runner.Compile(job, dir.File("job.txt")), 0);
  const TNvxJobCompileError error = CompileError(".while Menge > 1\r\n" + job);
  EXPECT_EQ(error.Number, 99);
  EXPECT_EQ(error.Line, 43);
}

TEST_F(JobCompileErrors, ALineWrappedAt255CharactersIsError75) {
  // The second line has 200 + 1 + 100 = 301 characters. It goes through a file and CompileFile,
  // while the other tests hand the text to Compile.
  nvxtest::WriteText(dir.File("lang.job"), "Kopf\r\n" + std::string(200, 'a') + " " + std::string(100, 'b') + "\r\n");
  TNvxJobRunner runner(S(), jobtest::kKunden);
  EXPECT_EQ(runner.Compiler().CompileFile(dir.File("lang.job")), 75);
  EXPECT_EQ(runner.Compiler().Error().Line, 2) << "the first piece of the wrapped line";
  EXPECT_EQ(runner.Compiler().Error().File, dir.File("lang.job"));
}

TEST_F(JobCompileErrors, LinesAndColumnsCountTheSourcesLinesWhateverTheirLength) {
  // A line longer than 255 characters is read in pieces; errors still name
  // the line and column of the file.
  const std::string longText(300, 'a');
  const struct {
    std::string Job;
    int16_t Number;
    int32_t Line, Column;
  } cases[] = {
      {".." + longText + "\r\n.end\r\n", 82, 2, 1},
      {longText + longText + "\r\n.end\r\n", 82, 2, 1},
      {"Kopf\r\n" + longText + "\r\nFuss\r\n.end\r\n", 82, 4, 1},
      {longText + "$\r\n", 41, 1, 301},
      {longText + "\r\n" + longText + "$\r\n", 41, 2, 301},
  };
  for (const auto& c : cases) {
    // Shows only the first ten characters and the size, since the jobs run to hundreds of
    // characters.
    SCOPED_TRACE(c.Job.substr(0, 10) + "... of " + std::to_string(c.Job.size()));
    const TNvxJobCompileError error = CompileError(c.Job);
    EXPECT_EQ(error.Number, c.Number);
    EXPECT_EQ(error.Line, c.Line);
    EXPECT_EQ(error.Column, c.Column);
  }
}

} // namespace
