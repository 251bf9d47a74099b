// The job compiler: units, lines, statements and the error record.

#include "runtime/compiler/NvxJobCompiler.h"

#include <algorithm>
#include <utility>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/compiler/NvxParse.h"
#include "language/variables/NvxVars.h"
#include "runtime/jobcode/NvxDataLoopRecord.h"
#include "runtime/jobcode/NvxJobCode.h"
#include "runtime/jobsyntax/NvxJobLines.h"
#include "runtime/jobsyntax/NvxJobTags.h"
#include "runtime/jobsyntax/NvxJobWords.h"
#include "runtime/printout/NvxPrintOut.h"
#include "storage/NvxServices.h"

// The cast leaves coder_ null when the session's coder is of another type; CompileUnit checks for
// that before it compiles a line.
TNvxJobCompiler::TNvxJobCompiler(TNvxLocalSession& Session, TNvxPrintOut& PrintOut, TNvxJobFlags& Flags,
                                 TNvxJobCode& Code)
    : session_(Session), coder_(dynamic_cast<TNvxCoreCoder*>(Session.Coder())), printOut_(PrintOut), flags_(Flags),
      code_(Code) {}

int16_t TNvxJobCompiler::CompileText(std::string_view Text, std::string_view FileName) {
  return CompileUnit(SplitTextLines(Text), FileName, false);
}

int16_t TNvxJobCompiler::CompileFile(std::string_view FileName) {
  TTextLines lines;
  if (LoadTextLines(FileName, lines, 0, 256) != 0) {
    // Set directly and not through Fail, which would add the line and column of a unit, and none
    // has been opened yet.
    error_ = TNvxJobCompileError{NvxErr::FileNotFoundOrAccessDenied, std::string(FileName), std::string(FileName)};
    session_.Services().SetError(error_.Number, error_.Argument);
    return error_.Number;
  }
  return CompileUnit(lines, FileName, false);
}

int16_t TNvxJobCompiler::CompileUnit(const TTextLines& Lines, std::string_view File, bool Nested) {
  if (!Nested) {
    // Only the outermost unit starts afresh. A nested one shares the error, the used slots and the
    // flags with the file that includes it.
    error_ = TNvxJobCompileError{};
    usedSlots_ = TNvxRltnSet{};
    flags_.LineEnds = true;
    session_.Services().ClearError();
    StartReportCompile(code_.WritePosition());
  }
  if (coder_ == nullptr) {
    error_.Number = NvxErr::CommandNotAllowedHere;
    return error_.Number;
  }
  // Put back only after the outermost unit, so a change made in a nested file stays in force in
  // the file around it.
  const bool savedAK = flags_.AK;
  auto* store = dynamic_cast<TNvxCoreVariables*>(&session_.Services().Variables());
  if (!Nested && store != nullptr) {
    // The job is a unit of the variable store: its variables are declared in it.
    int16_t unit = store->FindUnit(File);
    int16_t unitError = 0;
    if (unit == 0) unit = store->AddUnit(File, File, unitError, ModuleMode ? kUnitModule : kUnitJob, "", "");
    if (unit == 0) {
      error_ = TNvxJobCompileError{unitError != 0 ? unitError : int16_t{NvxErr::OutOfMemory}, "", std::string(File)};
      return error_.Number;
    }
    store->SelectUnit(unit);
  }
  const int32_t bodyStart = code_.WritePosition();
  TUnit unit;
  unit.File = std::string(File);
  // The outer unit's position and open blocks are set aside, so that a nested file counts its own
  // lines and must close its own blocks. Both are put back after the lines, which is why the loop
  // breaks on an error and does not return.
  TUnit outer = std::exchange(unit_, std::move(unit));
  std::vector<TBlock> outerBlocks = std::exchange(blocks_, {});
  const size_t openSubs = subReports_.size();

  for (const TTextLine& line : Lines) {
    if (Failed()) break;
    CompileLine(line);
    // The next piece goes on in the same source line unless this one ended it.
    const int32_t end = unit_.ColumnBase + static_cast<int32_t>(line.Line.size());
    unit_.AtLineStart = line.BreakKind == kLineBreak;
    if (unit_.AtLineStart) {
      // A line break counts as two characters: after a first line of 10, the next line starts at
      // offset 12.
      unit_.LineOffset += end + 2;
      unit_.ColumnBase = 0;
    } else {
      // After a wrapped piece of 80 characters the base is 81, so column 1 of the next piece is
      // reported as column 82 of the source line.
      unit_.ColumnBase = end + (line.BreakKind == kLineWrapped ? 1 : 0); // a wrap drops its blank
    }
  }
  unit_.ColumnBase = 0; // the file's end ends its last line
  // Names the innermost open block. The list holds only blocks opened in this unit, so a nested
  // file cannot leave one for its includer to close.
  if (!Failed() && !blocks_.empty()) Fail(NvxErr::BlockNotClosed, BlockName(blocks_.back().Kind), 1);
  if (!Nested) {
    // An included file is compiled in place: a procedure may go on in it.
    if (!Failed() && procedure_.Number != 0) Fail(NvxErr::EndprocExpected, "", 1);
    CloseProcedureScope();
  }
  FinishReport(bodyStart, Nested, openSubs);

  blocks_ = std::move(outerBlocks);
  unit_ = std::move(outer);
  if (!Nested) {
    flags_.AK = savedAK;
    if (store != nullptr)
      (void)store->StoreUnitResult(printOut_.ReportBlock(), NvxEncodeJobSections(sections_), printOut_.PageSettings());
  }
  return error_.Number;
}

void TNvxJobCompiler::WrapInDataLoop(int32_t BodyStart) {
  TNvxDataLoopRecord record;
  record.BodyTables = usedSlots_;
  record.LoopSlot = PrimarySlot;
  record.MainLoop = true;
  // Room for the opcode and the record goes in first, because the insertion shifts the body and
  // with it the end position the record must hold. With 300 bytes of code and a placeholder of 21,
  // ContinuePosition is 321. The encoded record must have exactly the placeholder's length, or the
  // overwrite would not fit the gap.
  const std::vector<uint8_t> placeholder(static_cast<size_t>(1 + record.Length()));
  Emit(code_.Insert(BodyStart, placeholder));
  if (Failed()) return;
  // The body ends at the job's closing op 2, where the run goes on after the loop.
  record.ContinuePosition = code_.Size();
  std::vector<uint8_t> bytes = record.Encode();
  bytes.insert(bytes.begin(), NvxJobOp::DataLoop);
  code_.Overwrite(BodyStart, bytes);
}

void TNvxJobCompiler::CompileLine(const TTextLine& Source) {
  // Pieces of a wrapped source line share one number, since only a piece at a line start counts.
  if (unit_.AtLineStart) ++unit_.LineNo;
  // Errors show the line as it was written, before any tag conversion.
  unit_.LineText = Source.Line;
  // Declared at this level because text may become a view of it and is used down to the end of the
  // method.
  std::string converted;
  std::string_view text = Source.Line;
  if (flags_.TagConversion) {
    if (const int16_t e = NvxConvertFormatTags(text, NvxWideToAnsi(printOut_.CurrentFontAlias()), converted))
      return Fail(e, "", 1);
    text = converted;
  }
  const TNvxJobLine line = NvxClassifyJobLine(text, ModuleMode, Source.BreakKind);
  if (line.Error != 0) return Fail(line.Error, line.ErrorArgument, line.ErrorPos);
  // Empty lines and comments leave before EmitPosition, so they add no code even with DebugInfo
  // set.
  if (line.Kind == TNvxJobLineKind::Nothing || line.Kind == TNvxJobLineKind::Comment) return;
  if (DebugInfo) EmitPosition();

  int32_t conditionJump = 0;
  if (line.Conditional) {
    std::string condition;
    if (!CompileCondition(line.Condition, line.ConditionPos, condition)) return;
    EmitString(NvxJobOp::TestCondition, condition);
    // The target is not known until the line's own code has been written; conditionJump keeps the
    // place that PatchJump fills in at the end.
    Emit(code_.ForwardJump(NvxJobOp::JumpIfFalse, conditionJump));
    if (Failed()) return;
  }
  lineEndsFromSource_ = Source.BreakKind == kLineBreak;
  // Compared after the line is compiled. A block opened or closed behind the jump would be skipped
  // when the condition is false, while the rest of its structure still ran.
  const size_t openBlocks = blocks_.size();
  if (line.Kind == TNvxJobLineKind::Statement) CompileStatement(line, text);
  else CompileOutputLine(line);
  codeLineSeen_ = true;
  if (!line.Conditional || Failed()) return;
  // The text of a conditional line must not open or close a block.
  if (blocks_.size() != openBlocks) return Fail(NvxErr::CommandNotAllowedInSection, "", line.TextPos);
  code_.PatchJump(conditionJump, code_.WritePosition());
}

void TNvxJobCompiler::CompileStatement(const TNvxJobLine& Line, std::string_view Text) {
  namespace K = NvxJobKind;
  const TNvxJobStatement& st = Line.Statement;
  const std::string_view arg = st.Argument;
  const int32_t col = st.ArgumentPos;
  // Statements without an argument: anything behind the word fails the rest-of-line check.
  const auto noArgument = [&] {
    int32_t pos = col;
    std::string rest;
    if (const int16_t e = NvxCheckStatementRest(Text, pos, rest)) Fail(e, rest, pos);
    return !Failed();
  };
  // The dynamic form is refused here for all but Solve, Def and the kinds the report part accepts,
  // so most cases below need not test for it.
  if (st.Dynamic && st.Kind != K::Solve && st.Kind != K::Def && !ReportStatementTakesDynamic(st.Kind))
    return Fail(NvxErr::CommandNotAllowedHere, Text, col);
  switch (st.Kind) {
  case K::Let: return CompileAssignment(arg, col);
  case K::If: return CompileIf(arg, col);
  case K::ElsIf: return CompileElsIf(arg, col, Text);
  case K::Else:
    if (noArgument()) CompileElse(Text);
    return;
  case K::End:
    if (noArgument()) CompileEnd(Text);
    return;
  case K::While: return CompileWhile(arg, col);
  case K::Repeat:
    // The loop has no code of its own at its head; the block just remembers where its body starts.
    if (noArgument()) OpenBlock(K::Repeat, 0, code_.WritePosition());
    return;
  case K::Until: return CompileUntil(arg, col, Text);
  case K::For: return CompileFor(arg, col);
  case K::Next:
    if (noArgument()) CompileNext(Text);
    return;
  case K::Try:
    if (noArgument()) CompileTry();
    return;
  case K::Except:
    if (noArgument()) CompileExcept(Text);
    return;
  case K::Finally:
    if (noArgument()) CompileFinally(Text);
    return;
  case K::Exit:
    if (noArgument()) Emit(code_.Op(NvxJobOp::Exit));
    return;
  case K::Solve: {
    if (st.Dynamic) {
      // In the dynamic form the argument is an expression that yields the statements: the run
      // evaluates it to a text and then runs that text. Otherwise the statements themselves are
      // compiled now.
      std::string expression;
      if (!CompileStatements(arg, col, expression)) return;
      EmitString(NvxJobOp::EvaluateText, expression);
      return Emit(code_.Op(NvxJobOp::RunText));
    }
    std::string statements;
    if (CompileStatements(arg, col, statements)) EmitString(NvxJobOp::ExecuteCode, statements);
    return;
  }
  case K::NoWord:
    // True unless the first character after the blanks is a dot. "a.b" compares 0 with 1 and is a
    // module line, while "  .x" compares 2 with 2 and goes on to the settings.
    if (ModuleMode && Text.find_first_not_of(" \t") != Text.find('.')) return CompileModuleLine(arg, col);
    return CompileSettings(arg.empty() ? Text : arg);
  case K::Font: return CompileFont(arg, col, false);
  case K::SetFont: return CompileFont(arg, col, true);
  case K::Include: return CompileInclude(arg, col);
  case K::PrimaryTable: return CompilePrimaryTable(arg, col);
  case K::Append:
  case K::Replace:
    return CompileFieldAssignments(arg, col, st.Kind == K::Append);
  default:
    // The declarations are asked first, then the report statements; a true answer means the
    // statement was taken. The error is raised only when both decline.
    if (CompileDeclaration(st, Text)) return;
    if (CompileReportStatement(st.Kind, arg, col, st.Dynamic, Text)) return;
    return Fail(NvxErr::CommandNotAllowedHere, Text, 1);
  }
}

void TNvxJobCompiler::Fail(int16_t Number, std::string_view Argument, int32_t Column) {
  // The first error stands, so callers may go on to further steps without overwriting the cause.
  if (Failed()) return;
  // Column is 1-based within the current piece. The record holds it both within the source line
  // and from the file's start: with LineOffset 40, ColumnBase 0 and Column 5 these are 5 and 45.
  const int32_t column = unit_.ColumnBase + Column;
  error_ = TNvxJobCompileError{Number, std::string(Argument), unit_.File, unit_.LineNo, column,
                               unit_.LineOffset + column};
  // The services' compile error: the line as its source, the column as its
  // position (over what the coder recorded for the expression alone).
  session_.Services().SetCompileError(Number, error_.Argument, true, unit_.LineText,
                                      static_cast<uint16_t>(std::clamp(column, 1, 65535)));
}

void TNvxJobCompiler::FailFromCoder(int16_t Result, int32_t Column) {
  const TNvxServices& services = session_.Services();
  // The coder's result is a negated error number, and its position counts from 1 within the
  // expression. An expression at column 10 with an error at 3 gives 12; a position of 0 counts as
  // 1.
  Fail(static_cast<int16_t>(-Result), services.ErrorArg(), Column + std::max<int32_t>(services.ErrorPos(), 1) - 1);
}

void TNvxJobCompiler::Emit(int16_t Written) {
  // The code writers answer 0 on success. Their errors concern no particular character, so column
  // 1 is given.
  if (Written != 0) Fail(Written, "", 1);
}

void TNvxJobCompiler::EmitString(uint8_t Opcode, std::string_view Operand) {
  Emit(code_.Op(Opcode));
  // The operand follows only an opcode that was written, and nothing is added after an earlier
  // error.
  if (!Failed()) Emit(code_.String(Operand));
}
