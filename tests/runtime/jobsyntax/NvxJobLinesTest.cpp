// How job and module lines are classified: comments, output lines,
// statements with their arguments, conditional lines, and the errors.

#include <gtest/gtest.h>

#include <string>

#include "runtime/jobsyntax/NvxJobLines.h"
#include "runtime/jobsyntax/NvxJobWords.h"

namespace {

using Kind = TNvxJobLineKind;

// One row of the classification table. Text is compared for output lines and statements alone, so
// in rows of kind Comment or Nothing it is just a filler.
struct LineCase {
  const char* Line;
  bool Module;
  Kind LineKind;
  uint8_t Statement; // 0 for lines that are no statement
  const char* Text;  // output text, or the statement's argument
};

// The rows come in contrasting pairs. A leading blank turns " .if a" into plain output in a job,
// while a module skips the indent and sees the statement. "!" alone prints, but "!a:=1" is a Let.
// A line whose first word is no statement word keeps its whole text as the argument under NoWord,
// dot included, as ".PL 66, PW 80" shows. An underscore before the argument is dropped: "_Ort"
// gives "Ort".
const LineCase kLines[] = {
    {"..", false, Kind::Comment, 0, ""},
    {".. note", false, Kind::Comment, 0, ""},
    {".", false, Kind::Nothing, 0, ""},
    {"x", false, Kind::Output, 0, "x"},
    {"!", false, Kind::Output, 0, "!"},
    {"", false, Kind::Output, 0, ""},
    {"Hallo Welt", false, Kind::Output, 0, "Hallo Welt"},
    {"Summe: $Betrag", false, Kind::OutputWithExpressions, 0, "Summe: $Betrag"},
    {" .if a", false, Kind::Output, 0, " .if a"},
    {" .if a", true, Kind::Statement, NvxJobKind::If, "a"},
    {".if a > 1  ", false, Kind::Statement, NvxJobKind::If, "a > 1"},
    {".END", false, Kind::Statement, NvxJobKind::End, ""},
    {".Ende", false, Kind::Statement, NvxJobKind::End, ""},
    {".ende", false, Kind::Statement, NvxJobKind::End, ""},
    {".fu\xDF", false, Kind::Statement, NvxJobKind::Footer, ""},
    {".fuss", false, Kind::Statement, NvxJobKind::Footer, ""},
    {"!a:=1", false, Kind::Statement, NvxJobKind::Let, "a:=1"},
    {".let a:=1", false, Kind::Statement, NvxJobKind::Let, "a:=1"},
    {".var a:=1", false, Kind::Statement, NvxJobKind::Let, "a:=1"},
    {".filter _Ort", false, Kind::Statement, NvxJobKind::Filter, "Ort"},
    {".PL 66, PW 80", false, Kind::Statement, NvxJobKind::NoWord, ".PL 66, PW 80"},
    {"x := 1", true, Kind::Statement, NvxJobKind::NoWord, "x := 1"},
    {"  while i < 3", true, Kind::Statement, NvxJobKind::While, "i < 3"},
    {"..comment", true, Kind::Comment, 0, ""},
    {"", true, Kind::Nothing, 0, ""},
    {"   ", true, Kind::Nothing, 0, ""},
};

TEST(JobLineTest, LinesClassifyAsTheJobSyntaxSays) {
  for (const LineCase& c : kLines) {
    // The trace names the mode too, because the same text can occur in the table once as a job
    // line and once as a module line.
    SCOPED_TRACE(std::string(c.Module ? "module: " : "job: ") + c.Line);
    const TNvxJobLine line = NvxClassifyJobLine(c.Line, c.Module);
    EXPECT_EQ(line.Error, 0);
    EXPECT_EQ(line.Kind, c.LineKind);
    // Each kind fills its own part of the result: a statement has its word kind and argument in
    // Statement, an output line its characters in Text.
    if (c.LineKind == Kind::Statement) {
      EXPECT_EQ(line.Statement.Kind, c.Statement);
      EXPECT_EQ(line.Statement.Argument, c.Text);
    } else if (c.LineKind == Kind::Output || c.LineKind == Kind::OutputWithExpressions) {
      EXPECT_EQ(line.Text, c.Text);
    }
  }
}

TEST(JobLineTest, TheArgumentPositionCountsInTheSourceLine) {
  // Positions count from 1: the dot is 1, "if" is 2 and 3, three blanks follow, and "a" stands at
  // 7.
  EXPECT_EQ(NvxClassifyJobLine(".if   a", false).Statement.ArgumentPos, 7);
  // The underscore at 6 sets Dynamic and is no part of the argument, so the position is that of
  // the "n" behind it, 7.
  const TNvxJobLine dynamic = NvxClassifyJobLine(".def _name", false);
  EXPECT_TRUE(dynamic.Statement.Dynamic);
  EXPECT_EQ(dynamic.Statement.ArgumentPos, 7);
}

TEST(JobLineTest, AConditionalLineCarriesItsConditionAndItsOwnLine) {
  // The condition's twelve characters fill positions 2 to 13, the slash is 14 and a blank 15, so
  // the text begins at 16. The blanks around the text are trimmed, and the position counts in the
  // full line, not in the part behind the slash.
  const TNvxJobLine output = NvxClassifyJobLine("?Betrag > 100/ Rabatt $Rabatt ", false);
  EXPECT_EQ(output.Error, 0);
  EXPECT_TRUE(output.Conditional);
  EXPECT_EQ(output.Condition, "Betrag > 100");
  EXPECT_EQ(output.ConditionPos, 2);
  EXPECT_EQ(output.Kind, Kind::OutputWithExpressions);
  EXPECT_EQ(output.Text, "Rabatt $Rabatt");
  EXPECT_EQ(output.TextPos, 16);

  // Behind the slash the line is classified afresh, so a dot there starts a statement just as it
  // does at the start of a line.
  const TNvxJobLine statement = NvxClassifyJobLine("?x/.exit", false);
  EXPECT_EQ(statement.Kind, Kind::Statement);
  EXPECT_EQ(statement.Statement.Kind, NvxJobKind::Exit);
}

// BreakKind tells the classifier how the source line ended. The same text can be good or bad
// depending on it: "Hallo" prints after a line break but is error 75 when wrapped.
struct ErrorCase {
  const char* Line;
  bool Module;
  uint8_t BreakKind;
  int16_t Error;
  const char* Argument;
};

TEST(JobLineTest, MalformedLinesGiveTheirErrors) {
  // In the first two rows the condition needs a slash (56, with the expected character as
  // argument) and then something other than blanks behind it (25, with the whole line). An
  // underscore argument after "if" or "exit" gives 82 in both modes, again with the whole line.
  const ErrorCase cases[] = {
      {"?a>1", false, kLineBreak, 56, "/"},
      {"?a>1/   ", false, kLineBreak, 25, "?a>1/   "},
      {".if _x", false, kLineBreak, 82, ".if _x"},
      {"exit _x", true, kLineBreak, 82, "exit _x"},
      {"Hallo", false, kLineWrapped, 75, ""},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.Line);
    const TNvxJobLine line = NvxClassifyJobLine(c.Line, c.Module, c.BreakKind);
    EXPECT_EQ(line.Error, c.Error);
    EXPECT_EQ(line.ErrorArgument, c.Argument);
  }
  // A line cut at 255 characters without a blank is no error: it prints on.
  EXPECT_EQ(NvxClassifyJobLine(std::string(255, 'x'), false, kLineCut).Error, 0);
}

TEST(JobLineTest, OnlyBlanksSemicolonsAndACommentMayFollowAStatement) {
  for (const char* rest : {"", "  ; ;", "\t", " .. Kommentar"}) {
    // The position is both input and output, so each round starts again at 1 with a fresh
    // argument.
    int32_t pos = 1;
    std::string argument;
    EXPECT_EQ(NvxCheckStatementRest(rest, pos, argument), 0) << rest;
  }
  int32_t pos = 1;
  std::string argument;
  // The scan passes the blank, the semicolon and the next blank, and stops at the "x" in position
  // 4. It leaves the position there for the error report and returns the offending text as the
  // argument.
  EXPECT_EQ(NvxCheckStatementRest(" ; x", pos, argument), 45);
  EXPECT_EQ(argument, "x");
  EXPECT_EQ(pos, 4);
}

} // namespace
