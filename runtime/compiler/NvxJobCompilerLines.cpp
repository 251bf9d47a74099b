// The job compiler: expressions through the language coder, output lines,
// assignments, settings lines, fonts, includes and the primary table.

#include <algorithm>
#include <filesystem>
#include <optional>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/compiler/NvxParse.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/lexicon/NvxLineCodeBytes.h"
#include "language/variables/NvxVars.h"
#include "runtime/compiler/NvxJobCompiler.h"
#include "runtime/interpreter/NvxJobSettingsApply.h"
#include "runtime/jobcode/NvxJobCode.h"
#include "runtime/jobsyntax/NvxJobLines.h"
#include "runtime/jobsyntax/NvxJobOutputLine.h"
#include "runtime/printout/NvxPrintOut.h"
#include "storage/NvxServices.h"

bool TNvxJobCompiler::CompileCondition(std::string_view Text, int32_t Column, std::string& Code) {
  const std::u16string source = NvxAnsiToWide(Text);
  int16_t result = coder_->BeginScan(PrimarySlot, 1, source);
  if (result == 0) result = coder_->CodeCondition();
  if (result < 0) {
    FailFromCoder(result, Column);
    return false;
  }
  if (coder_->Scanner.TokenKind != kTokEnd) {
    Fail(NvxErr::TextNotAllowedHere, NvxWideToAnsi(coder_->Scanner.TokenText), Column + coder_->Scanner.TokenStart - 1);
    return false;
  }
  Code = coder_->Code;
  NoteTables(coder_->Relations);
  return true;
}

bool TNvxJobCompiler::CompileStatements(std::string_view Text, int32_t Column, std::string& Code) {
  TNvxRltnSet used{};
  if (const int16_t result = coder_->CompileInSession(0, PrimarySlot, NvxAnsiToWide(Text), used, Code); result < 0) {
    FailFromCoder(result, Column);
    return false;
  }
  NoteTables(used);
  return true;
}

namespace {

// The alias of an output item "@alias" (blanks around it allowed); nullopt
// for any other item.
std::optional<std::string> FontSwitchAlias(std::string_view Item) {
  const size_t first = Item.find_first_not_of(' ');
  if (first == std::string_view::npos || Item[first] != '@') return std::nullopt;
  std::string_view alias = Item.substr(first + 1);
  while (!alias.empty() && alias.back() == ' ') alias.remove_suffix(1);
  const bool plain = !alias.empty() && std::all_of(alias.begin(), alias.end(), [](char Ch) {
    return Ch != ' ' && Ch != '(' && Ch != ')' && Ch != '"' && Ch != '\'';
  });
  return plain ? std::optional<std::string>(alias) : std::nullopt;
}

} // namespace

bool TNvxJobCompiler::CheckComplete(const std::string& Code, int32_t Column) {
  auto* solver = dynamic_cast<TNvxCoreSolver*>(session_.Solver());
  if (solver == nullptr || Code.empty()) return true;
  std::string checked = Code;
  const int16_t error = static_cast<int16_t>(-solver->CheckCode(0, checked));
  // Only the grammar's errors: what else the check pass finds may be the
  // run's to decide (a record, a variable's value).
  if (error != NvxErr::IncompleteExpression && error != NvxErr::TextNotAllowedHere) return true;
  Fail(error, "", Column);
  return false;
}

void TNvxJobCompiler::CompileOutputLine(const TNvxJobLine& Line) {
  std::string pieces;
  const auto wideLiteral = [&](const std::u16string& Text) {
    if (Text.empty()) return;
    pieces += static_cast<char>(NvxCode::StringConst);
    if (const int16_t e = EmitWideText(pieces, Text)) Fail(e, "", 1);
  };
  const auto literal = [&](std::string_view Text) { wideLiteral(NvxAnsiToWide(Text)); };
  if (Line.Kind == TNvxJobLineKind::Output) {
    literal(Line.Text);
  } else {
    const TNvxOutputFragments fragments = NvxSplitOutputLine(Line.Text);
    const int32_t base = Line.TextPos - 1;
    if (fragments.Error != 0) return Fail(fragments.Error, "", base + fragments.ErrorPos);
    for (const TNvxOutputFragment& fragment : fragments.Fragments) {
      if (!fragment.IsExpression) {
        literal(fragment.Text);
        continue;
      }
      // "$(@alias)": a switch to the font of that alias (as the tags of HT
      // write them), whose code the print-out acts on when the text prints.
      if (const std::optional<std::string> alias = FontSwitchAlias(fragment.Text)) {
        wideLiteral(NvxFontChangeCode(NvxAnsiToWide(*alias)));
        continue;
      }
      std::string code;
      if (!CompileStatements(fragment.Text, base + fragment.Pos, code) || !CheckComplete(code, base + fragment.Pos))
        return;
      // A leading sign would make the piece before it its first operand
      // ("$Name $(-x)" as Name " " - x): brackets keep the item apart.
      if (!pieces.empty() && !code.empty() && static_cast<uint8_t>(code.front()) == NvxCode::Minus)
        code = static_cast<char>(NvxLineCode::OpenBracket) + code + static_cast<char>(NvxLineCode::CloseBracket);
      pieces += code;
    }
  }
  if (Failed()) return;
  EmitString(NvxJobOp::SetText, pieces);
  Emit(code_.Op(NvxJobOp::PrintLine));
  if (Failed()) return;
  if (flags_.LineEnds && lineEndsFromSource_) {
    CountFooterLine();
    return Emit(code_.Op(NvxJobOp::EndOfLine));
  }
  // Line ends off (AB 1), or a line cut at 255 characters: the next line
  // goes on in the same output line behind one blank.
  std::string blank(1, static_cast<char>(NvxCode::StringConst));
  (void)EmitWideText(blank, u" ");
  EmitString(NvxJobOp::SetText, blank);
  Emit(code_.Op(NvxJobOp::PrintLine));
}

void TNvxJobCompiler::CompileAssignment(std::string_view Argument, int32_t Column) {
  coder_->DefaultSlot = PrimarySlot;
  TSourceVarRec rec;
  coder_->ParseSourceVariable(0, Argument, rec);
  if (rec.CompileError != 0)
    return Fail(rec.CompileError, session_.Services().ErrorArg(), Column + rec.Position - 1);
  if (!CheckComplete(rec.Code, Column + rec.Position - 1)) return;
  NoteTables(rec.Relations);
  int32_t number = rec.VariableNumber;
  if (number == 0) {
    auto* store = dynamic_cast<TNvxCoreVariables*>(&session_.Services().Variables());
    number = store != nullptr ? AsLocal(store->DeclareVariable(rec.Name, false, rec.ValueType), rec.Name)
                              : -NvxErr::TooManyVariables;
    if (number < 0) return Fail(static_cast<int16_t>(-number), rec.Name, Column);
  }
  EmitString(NvxJobOp::ExecuteCode, rec.Code);
  Emit(code_.Op(NvxJobOp::AssignVariable));
  Emit(code_.Int16(static_cast<int16_t>(number)));
}

void TNvxJobCompiler::CompileFieldAssignments(std::string_view Argument, int32_t Column, bool Append) {
  std::string assignments;
  if (!CompileStatements(Argument, Column, assignments)) return;
  // One walk in the check pass: a text that is no list of field assignments
  // (no field, no ":=", no "," between them) fails now, not when it runs. A
  // list that begins with a link path writes the run's primary record, which
  // the compile has no context for: the run checks it.
  const bool linkFirst = !assignments.empty() && static_cast<uint8_t>(assignments[0]) == NvxCode::LinkPath;
  if (auto* solver = dynamic_cast<TNvxCoreSolver*>(session_.Solver()); solver != nullptr && !linkFirst) {
    std::string checked = assignments;
    int16_t error = 0;
    solver->ErrorText.clear();
    if (Append) {
      TNvxRltnSet slots{};
      solver->RunFieldAssignments(checked, true, error, slots, nullptr);
    } else {
      solver->ModifyRecordIn(checked, TNvxCoreSolver::kModeCheckAssignments, error, nullptr);
    }
    if (error > 0) return Fail(error, NvxWideToAnsi(solver->ErrorText), Column);
  }
  EmitString(NvxJobOp::SetText, assignments);
  Emit(code_.Op(Append ? NvxJobOp::AppendRecord : NvxJobOp::ModifyRecord));
}

void TNvxJobCompiler::CompileSettings(std::string_view Text) {
  TNvxJobSettingsTarget target{printOut_, flags_, session_.Solver(), &session_, {}};
  const TNvxSettingsOutcome outcome = NvxApplyJobSettings(Text, true, target);
  if (outcome.Error != 0) return Fail(outcome.Error, outcome.ErrorArgument, outcome.ErrorPosition);
  int32_t rest = outcome.RestPosition;
  std::string argument;
  if (const int16_t e = NvxCheckStatementRest(Text, rest, argument)) return Fail(e, argument, rest);
  if (outcome.LineEndsTurnedOn) Emit(code_.Op(NvxJobOp::EndOfLine));
  EmitString(NvxJobOp::SetText, Text);
  Emit(code_.Op(NvxJobOp::ApplySettings));
}

void TNvxJobCompiler::CompileFont(std::string_view Argument, int32_t Column, bool Select) {
  std::string argument;
  const int16_t e = Select ? NvxSelectJobFont(printOut_, Argument, false, argument)
                           : NvxDefineJobFont(printOut_, Argument, argument);
  if (e != 0) return Fail(e, argument, Column);
  EmitString(Select ? NvxJobOp::SelectFont : NvxJobOp::DefineFont, Argument);
}

void TNvxJobCompiler::CompilePrimaryTable(std::string_view Argument, int32_t Column) {
  const TNvxRltnIdx slot = session_.SlotByName(Argument);
  if (slot == 0) return Fail(NvxErr::TableNotFound, Argument, Column);
  PrimarySlot = slot;
  Emit(code_.Op(NvxJobOp::SetPrimaryTable));
  const uint8_t slotByte = static_cast<uint8_t>(slot);
  if (!Failed()) Emit(code_.Raw(std::span<const uint8_t>(&slotByte, 1)));
}

void TNvxJobCompiler::CompileInclude(std::string_view Argument, int32_t Column) {
  namespace fs = std::filesystem;
  std::string name(Argument.substr(0, Argument.find(',')));
  NvxTrimTrailingShort(name, ' ');
  if (name.empty()) return Fail(NvxErr::SyntaxError, Argument, Column);
  if (includeDepth_ >= kNvxMaxIncludeDepth) return Fail(NvxErr::OutOfMemory, "", Column);
  fs::path path(name);
  if (!path.has_extension()) path += ".mod";
  const fs::path resolved = path.is_absolute() ? path : fs::path(unit_.File).parent_path() / path;
  TTextLines lines;
  bool found = LoadTextLines(resolved.string(), lines, 0, 256) == 0;
  std::string file = resolved.string();
  for (size_t i = 0; !found && i < SearchFolders.size(); ++i) {
    file = (fs::path(SearchFolders[i]) / path).string();
    found = LoadTextLines(file, lines, 0, 256) == 0;
  }
  if (!found) return Fail(NvxErr::FileNotFoundOrAccessDenied, resolved.string(), Column);
  ++includeDepth_;
  CompileUnit(lines, file, true);
  --includeDepth_;
}
