// The job compiler: control blocks as jumps.
//
//   if c / elsif d / else / end   op 5 c, op 1 -> next branch; each branch
//                                 ends with op 0 -> end
//   while c / end                 op 5 c, op 1 -> end; op 0 -> condition
//   repeat / until c              op 5 c, op 1 -> round start
//   for v := a to b / next        op 6 v:=a, op 0 -> test; increment: op 6
//                                 v:=v+1; test: op 5 v<=b, op 1 -> end;
//                                 next: op 0 -> increment (b is evaluated
//                                 anew before every round)
//   try / except / finally / end  op 36 -> handler; op 37, op 0 -> finally
//                                 (or end); handler; finally

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/compiler/NvxParse.h"
#include "language/lexicon/NvxResWords.h"
#include "language/variables/NvxVars.h"
#include "access/session/NvxLocSess.h"
#include "runtime/compiler/NvxJobCompiler.h"
#include "runtime/jobcode/NvxJobCode.h"
#include "runtime/jobsyntax/NvxJobWords.h"
#include "storage/NvxServices.h"

namespace K = NvxJobKind;

// The argument of the BlockNotClosed error in CompileProcedure and CompileEndProc. The name
// follows the block's present Kind, so an if that has reached its else is reported as
// "..else..end".
std::string_view TNvxJobCompiler::BlockName(uint8_t Kind) {
  switch (Kind) {
  case K::Except: return "..except..end";
  case K::If: return "if..end";
  case K::Finally: return "..finally..end";
  case K::For: return "for..next";
  case K::While: return "while..end";
  case K::Else: return "..else..end";
  case K::Try: return "try..except";
  case K::Repeat: return "repeat..until";
  default: return "<unknown block>";
  }
}

// The size is tested before the push: with 41 blocks open one more fits, with 42 the statement
// fails and the stack stays as it was. LoopStart is 0 for blocks that never jump back.
void TNvxJobCompiler::OpenBlock(uint8_t Kind, int32_t Pending, int32_t LoopStart) {
  if (static_cast<int32_t>(blocks_.size()) >= kNvxMaxJobBlocks) return Fail(NvxErr::OutOfMemory, "", 1);
  blocks_.push_back(TBlock{Kind, Pending, {}, LoopStart});
}

// The pointer leads into blocks_, so it holds until the next push or pop. Only the innermost block
// is looked at: an "else" inside an open while is refused even if an if lies further out.
TNvxJobCompiler::TBlock* TNvxJobCompiler::TopBlock(uint8_t Kind, std::string_view Line) {
  if (!blocks_.empty() && blocks_.back().Kind == Kind) return &blocks_.back();
  Fail(NvxErr::CommandNotAllowedHere, Line, 1);
  return nullptr;
}

// Exits is filled by elsif and else, one jump for each finished branch. An if with one elsif and
// an else has two, and both get the same target.
void TNvxJobCompiler::PatchExits(const TBlock& Block, int32_t Target) {
  for (const int32_t exit : Block.Exits) code_.PatchJump(exit, Target);
}

void TNvxJobCompiler::CompileIf(std::string_view Argument, int32_t Column) {
  std::string condition;
  if (!CompileCondition(Argument, Column, condition)) return;
  EmitString(NvxJobOp::TestCondition, condition);
  // The jump's target is still unknown, so the position of its operand is kept in the block as
  // Pending until elsif, else or end patches it.
  int32_t pending = 0;
  Emit(code_.ForwardJump(NvxJobOp::JumpIfFalse, pending));
  if (!Failed()) OpenBlock(K::If, pending, 0);
}

void TNvxJobCompiler::CompileElsIf(std::string_view Argument, int32_t Column, std::string_view Line) {
  TBlock* block = TopBlock(K::If, Line);
  if (block == nullptr) return;
  std::string condition;
  if (!CompileCondition(Argument, Column, condition)) return;
  int32_t exit = 0;
  Emit(code_.ForwardJump(NvxJobOp::Jump, exit));
  if (Failed()) return;
  // The exit jump is written before Pending is patched, so a true branch leaves the block while a
  // false condition lands just behind that jump, on the next test. Pending then takes over the new
  // test's own jump.
  block->Exits.push_back(exit);
  code_.PatchJump(block->Pending, code_.WritePosition());
  EmitString(NvxJobOp::TestCondition, condition);
  Emit(code_.ForwardJump(NvxJobOp::JumpIfFalse, block->Pending));
}

void TNvxJobCompiler::CompileElse(std::string_view Line) {
  TBlock* block = TopBlock(K::If, Line);
  if (block == nullptr) return;
  int32_t exit = 0;
  Emit(code_.ForwardJump(NvxJobOp::Jump, exit));
  if (Failed()) return;
  block->Exits.push_back(exit);
  code_.PatchJump(block->Pending, code_.WritePosition());
  // Changing the kind makes TopBlock refuse a second else or a later elsif, since both ask for an
  // if block. It also tells CompileEnd that no Pending jump is left to patch.
  block->Kind = K::Else;
}

void TNvxJobCompiler::CompileEnd(std::string_view Line) {
  if (blocks_.empty()) return Fail(NvxErr::CommandNotAllowedHere, Line, 1);
  TBlock& block = blocks_.back();
  switch (block.Kind) {
  case K::If:
    code_.PatchJump(block.Pending, code_.WritePosition());
    PatchExits(block, code_.WritePosition());
    break;
  case K::Else:
    PatchExits(block, code_.WritePosition());
    break;
  case K::While:
    Emit(code_.BackwardJump(NvxJobOp::Jump, block.LoopStart));
    if (Failed()) return;
    // Patched after the backward jump is written, so a false condition lands behind it. Patched
    // earlier, it would land on that jump and loop forever.
    code_.PatchJump(block.Pending, code_.WritePosition());
    break;
  case K::Except:
    // Pending is here the jump that a try body without an error takes over the handler. Without a
    // finally part it lands at the end of the block.
    code_.PatchJump(block.Pending, code_.WritePosition());
    break;
  case K::Finally:
    break;
  // For, repeat and try blocks come here: they are closed by next and until, or must first reach
  // except. The block stays on the stack.
  default:
    return Fail(NvxErr::CommandNotAllowedHere, Line, 1);
  }
  blocks_.pop_back();
}

void TNvxJobCompiler::CompileWhile(std::string_view Argument, int32_t Column) {
  std::string condition;
  if (!CompileCondition(Argument, Column, condition)) return;
  // Taken before the test is written, so that the jump from "end" evaluates the condition again in
  // every round.
  const int32_t start = code_.WritePosition();
  EmitString(NvxJobOp::TestCondition, condition);
  int32_t pending = 0;
  Emit(code_.ForwardJump(NvxJobOp::JumpIfFalse, pending));
  if (!Failed()) OpenBlock(K::While, pending, start);
}

void TNvxJobCompiler::CompileUntil(std::string_view Argument, int32_t Column, std::string_view Line) {
  TBlock* block = TopBlock(K::Repeat, Line);
  if (block == nullptr) return;
  std::string condition;
  if (!CompileCondition(Argument, Column, condition)) return;
  EmitString(NvxJobOp::TestCondition, condition);
  // The test stands behind the body, so the body runs at least once, and a true condition simply
  // falls through. No forward jump is needed and Pending stays unused.
  Emit(code_.BackwardJump(NvxJobOp::JumpIfFalse, block->LoopStart));
  blocks_.pop_back();
}

void TNvxJobCompiler::CompileFor(std::string_view Argument, int32_t Column) {
  // The loop variable: an undeclared name becomes an Integer variable.
  int32_t pos = 1;
  SkipBlanks(Argument, pos);
  const std::string name = ReadName(Argument, pos, '\0');
  auto* store = dynamic_cast<TNvxCoreVariables*>(&session_.Services().Variables());
  if (name.empty() || store == nullptr) return Fail(NvxErr::SyntaxError, Argument, Column);
  if (store->FindVariable(name) == 0)
    if (const int32_t declared = store->DeclareVariable(name, false, kNvxVarInteger); declared < 0)
      return Fail(static_cast<int16_t>(-declared), name, Column);

  const std::u16string source = NvxAnsiToWide(Argument);
  int16_t result = coder_->BeginScan(PrimarySlot, 1, source);
  if (result == 0) result = coder_->CodeAssignment();
  if (result < 0) return FailFromCoder(result, Column);
  const std::string initial = coder_->Code;
  TNvxScanner& scanner = coder_->Scanner;
  // CodeAssignment stops at the first token that does not belong to "v := a", and this must be the
  // word "to" in any case. TokenStart counts from 1 within Argument, hence the - 1 when Column is
  // added.
  if (scanner.TokenKind != kTokIdentifier || NvxCompareShort(NvxWideToAnsi(scanner.TokenText), "to") != 0)
    return Fail(NvxErr::Expected, "to", Column + scanner.TokenStart - 1);
  const int32_t endColumn = scanner.Position; // behind "to"
  const std::string_view endText = Argument.substr(static_cast<size_t>(endColumn - 1));

  std::string condition, increment;
  // The brackets keep the end expression together whatever operators it contains. For "i := 1 to
  // 5" the text behind "to" is " 5" and the condition becomes "i <= ( 5)".
  if (!CompileCondition(name + " <= (" + std::string(endText) + ")", Column + endColumn - 1, condition)) return;
  result = coder_->BeginScan(PrimarySlot, 1, NvxAnsiToWide(name + " := " + name + " + 1"));
  if (result == 0) result = coder_->CodeAssignment();
  if (result < 0) return FailFromCoder(result, Column);
  increment = coder_->Code;

  EmitString(NvxJobOp::ExecuteCode, initial);
  int32_t toTest = 0;
  Emit(code_.ForwardJump(NvxJobOp::Jump, toTest));
  if (Failed()) return;
  // Rounds start at the increment, which the first round jumps over. With "i := 1 to 2" the test
  // sees 1, 2 and 3, the body runs twice and i ends as 3; with "i := 5 to 4" the body never runs
  // and i stays 5.
  const int32_t start = code_.WritePosition();
  EmitString(NvxJobOp::ExecuteCode, increment);
  if (Failed()) return;
  code_.PatchJump(toTest, code_.WritePosition());
  EmitString(NvxJobOp::TestCondition, condition);
  int32_t pending = 0;
  Emit(code_.ForwardJump(NvxJobOp::JumpIfFalse, pending));
  if (!Failed()) OpenBlock(K::For, pending, start);
}

void TNvxJobCompiler::CompileNext(std::string_view Line) {
  TBlock* block = TopBlock(K::For, Line);
  if (block == nullptr) return;
  Emit(code_.BackwardJump(NvxJobOp::Jump, block->LoopStart));
  if (Failed()) return;
  code_.PatchJump(block->Pending, code_.WritePosition());
  blocks_.pop_back();
}

void TNvxJobCompiler::CompileTry() {
  int32_t handler = 0;
  Emit(code_.ForwardJump(NvxJobOp::PushHandler, handler));
  if (!Failed()) OpenBlock(K::Try, handler, 0);
}

void TNvxJobCompiler::CompileExcept(std::string_view Line) {
  TBlock* block = TopBlock(K::Try, Line);
  if (block == nullptr) return;
  // The body's normal way out removes the handler and then jumps over the handler's code. The
  // operand of op 36 is patched behind that jump, so an error arrives at the first handler line.
  // From here on Pending means the skip jump.
  Emit(code_.Op(NvxJobOp::PopHandler));
  int32_t skip = 0;
  Emit(code_.ForwardJump(NvxJobOp::Jump, skip));
  if (Failed()) return;
  code_.PatchJump(block->Pending, code_.WritePosition());
  block->Pending = skip;
  block->Kind = K::Except;
}

void TNvxJobCompiler::CompileFinally(std::string_view Line) {
  TBlock* block = TopBlock(K::Except, Line);
  if (block == nullptr) return;
  // The jump over the handler lands here and the handler's own code runs on into the same place,
  // so both ways execute the finally lines. TopBlock asks for an except block, so a try needs its
  // except part before finally.
  code_.PatchJump(block->Pending, code_.WritePosition());
  block->Kind = K::Finally;
}
