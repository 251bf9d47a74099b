/*
 * Sorts one source line into nothing, comment, output text or statement, and cuts out the parts
 * the job compiler needs. NvxClassifyJobLine settles wrapped, short and comment lines itself,
 * sends "?" lines through ClassifyConditional and the others straight to ClassifyText, which hands
 * statements to ReadStatement. The helpers fill one shared result and pass the full line along
 * with a 1-based position, so reported positions fit the source line even for text behind a
 * condition. NvxCheckStatementRest is a separate step, run from where a statement's own text
 * ended.
 */
#include "runtime/jobsyntax/NvxJobLines.h"

#include "foundation/NvxErrors.h"
#include "language/lexicon/NvxResWords.h"
#include "runtime/jobsyntax/NvxJobWords.h"

namespace {

int32_t Length(std::string_view Text) { return static_cast<int32_t>(Text.size()); }

// Gives '\0' outside the text, so callers may look one character ahead, and SkipSpaces stops at
// the end, without a length check.
char CharAt(std::string_view Text, int32_t Pos) { return Pos >= 1 && Pos <= Length(Text) ? Text[Pos - 1] : '\0'; }

std::string TrimTrailingBlanks(std::string_view Text) {
  size_t end = Text.size();
  while (end > 0 && Text[end - 1] == ' ') --end;
  return std::string(Text.substr(0, end));
}

void SkipSpaces(std::string_view Text, int32_t& Pos) {
  while (CharAt(Text, Pos) == ' ') ++Pos;
}

// Leaves Kind and the other fields as they are, so callers must test Error before using the rest.
void Fail(TNvxJobLine& Result, int16_t Error, std::string Argument, int32_t Pos) {
  Result.Error = Error;
  Result.ErrorArgument = std::move(Argument);
  Result.ErrorPos = Pos;
}

// The statement that begins at Pos of Line: "!" or a word.
void ReadStatement(std::string_view Line, int32_t Pos, bool ModuleMode, TNvxJobLine& Result) {
  Result.Kind = TNvxJobLineKind::Statement;
  TNvxJobStatement& statement = Result.Statement;
  if (CharAt(Line, Pos) == '!') {
    ++Pos;
    SkipSpaces(Line, Pos);
    statement.Kind = NvxJobKind::Let;
    statement.ArgumentPos = Pos;
    statement.Argument = TrimTrailingBlanks(Line.substr(static_cast<size_t>(Pos - 1)));
    return;
  }
  int32_t wordStart = Pos;
  // In a job Pos stands on "." here, as ClassifyText lets no other character but "!" through; in a
  // module the "." is optional.
  if (!ModuleMode || CharAt(Line, Pos) == '.') ++wordStart; // behind the "."
  int32_t scan = wordStart;
  const std::string word = ReadName(Line, scan, '\0');
  statement.Kind = word.empty() ? NvxJobKind::NoWord : NvxLookupJobWord(word);
  // Argument goes back to Pos rather than wordStart, so a leading "." stays in it.
  if (statement.Kind == NvxJobKind::NoWord) {
    statement.ArgumentPos = Pos;
    statement.Argument = TrimTrailingBlanks(Line.substr(static_cast<size_t>(Pos - 1)));
    return;
  }
  SkipSpaces(Line, scan);
  statement.ArgumentPos = scan;
  statement.Argument = scan <= Length(Line) ? TrimTrailingBlanks(Line.substr(static_cast<size_t>(scan - 1))) : "";
  // ArgumentPos moves along with the dropped "_" so that it still names the argument's first
  // character; scan stays on the "_" for the error position.
  if (!statement.Argument.empty() && statement.Argument.front() == '_') {
    statement.Argument.erase(0, 1);
    ++statement.ArgumentPos;
    statement.Dynamic = true;
    if (!NvxJobKindTakesDynamicArgument(statement.Kind)) Fail(Result, NvxErr::CommandNotAllowedHere, std::string(Line), scan);
  }
}

// Steps shared by whole lines and the text of a conditional line: a
// statement, or in a job an output line.
void ClassifyText(std::string_view Line, int32_t Pos, bool ModuleMode, TNvxJobLine& Result) {
  const char first = CharAt(Line, Pos);
  if (ModuleMode || first == '.' || first == '!') {
    ReadStatement(Line, Pos, ModuleMode, Result);
    return;
  }
  // Trailing blanks of a plain output line are kept; behind a condition they have already been
  // cut.
  Result.Text = std::string(Line.substr(static_cast<size_t>(Pos - 1)));
  Result.Kind = Result.Text.find('$') == std::string::npos ? TNvxJobLineKind::Output
                                                            : TNvxJobLineKind::OutputWithExpressions;
}

// "?" condition "/" text, with Pos on the "?".
void ClassifyConditional(std::string_view Line, int32_t Pos, bool ModuleMode, TNvxJobLine& Result) {
  Result.Conditional = true;
  Result.ConditionPos = Pos + 1;
  // Pos is 1-based, so as an index it names the character behind "?". The first "/" ends the
  // condition, even one meant as part of it. In "?x=1/ yes" slash is 4, the condition "x=1", and
  // textPos goes from 6 over the blank to 7.
  const size_t slash = Line.find('/', static_cast<size_t>(Pos));
  if (slash == std::string_view::npos) {
    Fail(Result, NvxErr::Expected, "/", Length(Line) + 1);
    return;
  }
  Result.Condition = std::string(Line.substr(static_cast<size_t>(Pos), slash - static_cast<size_t>(Pos)));
  int32_t textPos = static_cast<int32_t>(slash) + 2;
  SkipSpaces(Line, textPos);
  const std::string text = TrimTrailingBlanks(Line.substr(std::min(Line.size(), static_cast<size_t>(textPos - 1))));
  if (text.empty()) {
    Fail(Result, NvxErr::SyntaxError, std::string(Line), textPos);
    return;
  }
  Result.TextPos = textPos;
  // The text is a line of its own, positions still counted in the source line.
  const std::string_view source = Line.substr(0, static_cast<size_t>(textPos - 1) + text.size());
  // ClassifyText doesn't look for "?", so conditions don't nest: in a job a second "?" begins
  // output text.
  ClassifyText(source, textPos, ModuleMode, Result);
}

} // namespace

bool NvxJobKindTakesDynamicArgument(uint8_t Kind) noexcept {
  switch (Kind) {
  case NvxJobKind::Def:
  case NvxJobKind::Filter:
  case NvxJobKind::Relation:
  case NvxJobKind::Selection:
  case NvxJobKind::Solve:
  case NvxJobKind::SetAccess:
  case NvxJobKind::Sub:
    return true;
  default:
    return false;
  }
}

TNvxJobLine NvxClassifyJobLine(std::string_view Line, bool ModuleMode, uint8_t BreakKind) {
  TNvxJobLine result;
  if (BreakKind == kLineWrapped) {
    Fail(result, NvxErr::LongerThan255Characters, "", 1);
    return result;
  }
  // A job line of one character is output whatever it is, "!" and "?" included, except "."; an
  // empty one becomes empty output. In a module an empty line yields nothing.
  if (Length(Line) < (ModuleMode ? 1 : 2)) {
    if (!ModuleMode && Line != ".") {
      result.Kind = TNvxJobLineKind::Output;
      result.Text = std::string(Line);
    }
    return result;
  }
  int32_t pos = 1;
  // Blanks are skipped only in modules; in a job an indented "." or "!" is therefore output text.
  if (ModuleMode) SkipSpaces(Line, pos);
  if (pos > Length(Line)) return result;
  result.TextPos = pos;
  // Must come before ClassifyText, which would take the first "." for the start of a statement.
  if (CharAt(Line, pos) == '.' && CharAt(Line, pos + 1) == '.') {
    result.Kind = TNvxJobLineKind::Comment;
    return result;
  }
  if (CharAt(Line, pos) == '?') {
    ClassifyConditional(Line, pos, ModuleMode, result);
    return result;
  }
  ClassifyText(Line, pos, ModuleMode, result);
  return result;
}

// On an error Pos stays on the offending character: from Pos 2 in "a ; b" it stops at 5 with "b".
// A single "." is refused, as only ".." opens a comment.
int16_t NvxCheckStatementRest(std::string_view Line, int32_t& Pos, std::string& ErrorArgument) {
  for (; Pos <= Length(Line); ++Pos) {
    const char ch = CharAt(Line, Pos);
    if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == ';') continue;
    if (ch == '.' && CharAt(Line, Pos + 1) == '.') return 0;
    ErrorArgument = std::string(1, ch);
    return NvxErr::TextNotAllowedHere;
  }
  return 0;
}
