// A procedure's job code read into steps: which bodies are covered, how
// jumps and operands resolve, and that a body notices its code changed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "runtime/interpreter/NvxProcedureBody.h"
#include "runtime/jobcode/NvxDataLoopRecord.h"
#include "runtime/jobcode/NvxJobCode.h"

namespace {

namespace Op = NvxJobOp;

// if c / v := 'a' / else / v := 'b' / end / return: the shape a compiled if..else takes.
TNvxJobCode IfElseBody(int32_t& Start) {
  // EXPECT rather than ASSERT is used throughout the helper, because gtest's ASSERT macros return
  // without a value and so need a void function.
  TNvxJobCode code;
  EXPECT_EQ(code.String("prolog"), 0); // bytes before the body
  // Positions count from 1 and a string takes a two-byte length plus its text. The prolog fills 1
  // to 8, so Start is 9, which makes the callers use a start other than the first byte.
  Start = code.WritePosition();
  // Each variable holds where a jump's operand lies until its target is known; PatchJump then
  // fills in the distance.
  int32_t toElse = 0, toEnd = 0;
  EXPECT_EQ(code.Op(Op::Position), 0);
  EXPECT_EQ(code.Int16(1), 0);
  EXPECT_EQ(code.Int16(7), 0);
  EXPECT_EQ(code.Op(Op::TestCondition), 0);
  EXPECT_EQ(code.String("cond"), 0);
  EXPECT_EQ(code.ForwardJump(Op::JumpIfFalse, toElse), 0);
  EXPECT_EQ(code.Op(Op::ExecuteCode), 0);
  EXPECT_EQ(code.String("then"), 0);
  EXPECT_EQ(code.Op(Op::AssignVariable), 0);
  EXPECT_EQ(code.Int16(3), 0);
  EXPECT_EQ(code.ForwardJump(Op::Jump, toEnd), 0);
  // Must run before the else part is written, while the write position is still its first opcode.
  // Here that is 41 and the operand lies at 22, so the stored distance is 19.
  code.PatchJump(toElse, code.WritePosition());
  EXPECT_EQ(code.Op(Op::SetValueText), 0);
  EXPECT_EQ(code.String("else"), 0);
  code.PatchJump(toEnd, code.WritePosition());
  EXPECT_EQ(code.Op(Op::Return), 0);
  EXPECT_EQ(code.Op(Op::Stop), 0);
  return code;
}

// Walks the steps the way an interpreter would, through Next and Target, which are step indices
// and not positions in the code.
TEST(ProcedureBody, ReadsJumpsAndOperandsOnce) {
  int32_t start = 0;
  const TNvxJobCode code = IfElseBody(start);
  const auto body = TNvxProcedureBody::Translate(code.Bytes(), start);
  ASSERT_TRUE(body->Covered());
  ASSERT_EQ(body->StepCount(), 8) << "the Stop behind the return is never reached";
  const TNvxBodyStep& first = body->Step(0);
  EXPECT_EQ(first.Op, Op::Position);
  EXPECT_EQ(first.Number, 1);
  EXPECT_EQ(first.Line, 7);
  const TNvxBodyStep& test = body->Step(first.Next);
  EXPECT_EQ(test.Op, Op::TestCondition);
  EXPECT_EQ(test.Text, "cond");
  const TNvxBodyStep& branch = body->Step(test.Next);
  ASSERT_EQ(branch.Op, Op::JumpIfFalse);
  // A false condition follows Target into the else part, while Next stays in the then part.
  EXPECT_EQ(body->Step(branch.Target).Op, Op::SetValueText);
  EXPECT_EQ(body->Step(branch.Target).Text, "else");
  const TNvxBodyStep& then = body->Step(branch.Next);
  EXPECT_EQ(then.Text, "then");
  EXPECT_EQ(then.NextOp, Op::AssignVariable) << "error trapping looks at the instruction behind";
  const TNvxBodyStep& assign = body->Step(then.Next);
  EXPECT_EQ(assign.Number, 3);
  const TNvxBodyStep& jump = body->Step(assign.Next);
  ASSERT_EQ(jump.Op, Op::Jump);
  EXPECT_EQ(body->Step(jump.Target).Op, Op::Return);
  // The else part has no jump of its own and falls through, so both branches must meet at the same
  // Return.
  EXPECT_EQ(body->Step(body->Step(branch.Target).Next).Op, Op::Return);
}

TEST(ProcedureBody, AnInstructionOutsideTheTranslatedOnesLeavesTheBodyToTheInterpreter) {
  // The bodies are written by hand, with jump distances counted from the operand's first byte. In
  // "a try block" the operand lies at 2 and holds 6, so the handler is the last Stop at 8. In
  // "running off the end behind a handler" it holds 5 and leads to the PopHandler at 7, with
  // nothing after it: the handler's path is checked as well as the straight one. The data loop is
  // refused for its cut record, not for its opcode.
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
    bool Covered;
  } cases[] = {
      {"a try block", {Op::PushHandler, 6, 0, 0, 0, Op::PopHandler, Op::Stop, Op::Stop}, true},
      {"output", {Op::SetText, 1, 0, 'x', Op::PrintLine, Op::EndOfLine, Op::Stop}, true},
      {"settings", {Op::SetText, 5, 0, '.', 'E', 'C', ' ', '1', Op::ApplySettings, Op::Stop}, true},
      {"fonts", {Op::DefineFont, 3, 0, 'f', '=', 'A', Op::SelectFont, 1, 0, 'f', Op::Stop}, true},
      {"exit", {Op::Exit}, true},
      {"a data loop", {Op::DataLoop, 0, 0, 0, 0, Op::Stop}, false},
      {"a record appended", {Op::SetText, 1, 0, 'x', Op::AppendRecord, Op::Stop}, true},
      {"a text's statements", {Op::EvaluateText, 1, 0, 'x', Op::RunText, Op::Stop}, true},
      {"a report's filter", {Op::SetText, 1, 0, 'x', Op::SetFilter, Op::Stop}, true},
      {"aggregates", {Op::Aggregates, 1, 0, 'x', 0, 0, Op::Stop}, true},
      {"an aggregates list cut by the end", {Op::Aggregates, 1, 0, 'x'}, false},
      {"a job's source line", {Op::OutputSourceLine, 0, 0, 0, 0, Op::Stop}, true},
      {"a source line's index cut by the end", {Op::OutputSourceLine, 0, 0}, false},
      {"a text compiled", {Op::SetText, 1, 0, 'x', Op::CompileText, Op::Stop}, true},
      {"an unknown opcode", {250}, false},
      {"a jump out of the code", {Op::Jump, 100, 0, 0, 0}, false},
      {"a handler out of the code", {Op::PushHandler, 100, 0, 0, 0, Op::Stop}, false},
      {"an operand cut by the end", {Op::ExecuteCode, 9, 0, 'a'}, false},
      {"running off the end", {Op::Position, 1, 0, 2, 0}, false},
      {"running off the end behind a handler", {Op::PushHandler, 5, 0, 0, 0, Op::Stop, Op::PopHandler}, false},
  };
  // Translate returns a body even when it refuses the code, so Covered can be asked without a null
  // check.
  for (const auto& c : cases) {
    EXPECT_EQ(TNvxProcedureBody::Translate(c.Bytes, 1)->Covered(), c.Covered) << c.Name;
  }
  EXPECT_FALSE(TNvxProcedureBody::Translate(std::vector<uint8_t>{Op::Stop}, 2)->Covered()) << "a start outside the code";
}

// try / x / except / y / end: the handler's step is the except part, reached
// from the push alone; the popped path jumps over it.
TEST(ProcedureBody, AHandlerLeadsToItsExceptPart) {
  // The push lies at 1 with its operand at 2, and the except part begins at 18, so the patched
  // distance is 16. The jump behind the pop leads to the Exit at 27.
  TNvxJobCode code;
  int32_t handler = 0, skip = 0;
  EXPECT_EQ(code.ForwardJump(Op::PushHandler, handler), 0);
  EXPECT_EQ(code.Op(Op::ExecuteCode), 0);
  EXPECT_EQ(code.String("try"), 0);
  EXPECT_EQ(code.Op(Op::PopHandler), 0);
  EXPECT_EQ(code.ForwardJump(Op::Jump, skip), 0);
  code.PatchJump(handler, code.WritePosition());
  EXPECT_EQ(code.Op(Op::ExecuteCode), 0);
  EXPECT_EQ(code.String("except"), 0);
  code.PatchJump(skip, code.WritePosition());
  EXPECT_EQ(code.Op(Op::Exit), 0);
  const auto body = TNvxProcedureBody::Translate(code.Bytes(), 1);
  ASSERT_TRUE(body->Covered());
  const TNvxBodyStep& push = body->Step(0);
  ASSERT_EQ(push.Op, Op::PushHandler);
  EXPECT_EQ(body->Step(push.Target).Text, "except");
  EXPECT_EQ(body->Step(push.Next).Text, "try");
  const TNvxBodyStep& pop = body->Step(body->Step(push.Next).Next);
  ASSERT_EQ(pop.Op, Op::PopHandler);
  const TNvxBodyStep& jump = body->Step(pop.Next);
  EXPECT_EQ(body->Step(jump.Target).Op, Op::Exit);
  // The except part falls through to the Exit that the popped path jumps to, so both paths end in
  // one place.
  EXPECT_EQ(body->Step(body->Step(push.Target).Next).Op, Op::Exit);
}

// Each aggregates list keeps its own items, read from the body's copy of the
// code: the code they were read from may go.
TEST(ProcedureBody, AggregatesKeepTheirItems) {
  // Declared outside the block so that it outlives the job code; items that still pointed into the
  // code's buffer would dangle once the block ends.
  std::unique_ptr<TNvxProcedureBody> body;
  {
    TNvxJobCode code;
    int32_t skip = 0;
    EXPECT_EQ(code.ForwardJump(Op::Jump, skip), 0);
    const int32_t last = code.WritePosition(); // read after the lists jumped to
    EXPECT_EQ(code.Op(Op::Aggregates), 0);
    // The empty string ends a list and is not one of its items, so this list holds "x" alone.
    for (const char* item : {"x", ""}) EXPECT_EQ(code.String(item), 0);
    EXPECT_EQ(code.Op(Op::Exit), 0);
    code.PatchJump(skip, code.WritePosition());
    EXPECT_EQ(code.Op(Op::Aggregates), 0);
    for (const char* item : {"ab", "cde", ""}) EXPECT_EQ(code.String(item), 0);
    EXPECT_EQ(code.Op(Op::Aggregates), 0);
    // A list that ends at once: the step is still there, with no items.
    EXPECT_EQ(code.String(""), 0);
    // The target is already written, so the distance is known and nothing has to be patched later.
    EXPECT_EQ(code.BackwardJump(Op::Jump, last), 0);
    body = TNvxProcedureBody::Translate(code.Bytes(), 1);
  }
  ASSERT_TRUE(body->Covered());
  std::vector<std::vector<std::string_view>> lists;
  for (int32_t k = 0; k < body->StepCount(); ++k) {
    const TNvxBodyStep& step = body->Step(k);
    if (step.Op != Op::Aggregates) continue;
    const std::span<const std::string_view> items = body->Items(step);
    // Only the views are copied; their characters belong to the body, which must live until the
    // comparison below.
    lists.emplace_back(items.begin(), items.end());
  }
  // Sorting keeps the test independent of the order in which the steps are numbered. The empty
  // list sorts first, then "ab" before "x".
  std::sort(lists.begin(), lists.end());
  const std::vector<std::vector<std::string_view>> expected = {{}, {"ab", "cde"}, {"x"}};
  EXPECT_EQ(lists, expected);
}

// A data loop's step goes on behind the loop's body, which the interpreter
// runs; a record that points outside the code leaves the body to it.
TEST(ProcedureBody, ADataLoopGoesOnBehindItsBody) {
  // Builds a main loop whose body is a single Stop, followed by Exit. ContinueShift moves the
  // continue position away from the Exit: 0 hits it, 5 lands behind the last byte.
  const auto loopCode = [](int32_t ContinueShift) {
    TNvxJobCode code;
    TNvxDataLoopRecord record;
    record.MainLoop = true;
    EXPECT_EQ(code.Op(Op::DataLoop), 0);
    const int32_t recordAt = code.WritePosition();
    // Written once to reserve the room, since the continue position is known only after the loop's
    // body. That field has a fixed width, so the second encoding has the same length and
    // overwrites exactly these bytes.
    EXPECT_EQ(code.Raw(record.Encode()), 0);
    EXPECT_EQ(code.Op(Op::Stop), 0); // the loop's body
    // An absolute position in the code, unlike a jump's operand, which holds a distance.
    record.ContinuePosition = code.WritePosition() + ContinueShift;
    code.Overwrite(recordAt, record.Encode());
    EXPECT_EQ(code.Op(Op::Exit), 0);
    return code;
  };
  const TNvxJobCode code = loopCode(0);
  const auto body = TNvxProcedureBody::Translate(code.Bytes(), 1);
  ASSERT_TRUE(body->Covered());
  const TNvxBodyStep& loop = body->Step(0);
  ASSERT_EQ(loop.Op, Op::DataLoop);
  // The loop's position is that of its record, one behind the opcode at 1.
  EXPECT_EQ(body->LoopAt(loop), 2);
  EXPECT_EQ(body->Step(loop.Target).Op, Op::Exit);
  EXPECT_EQ(body->StepCount(), 2) << "the loop's body is not read as the body's own steps";
  // The temporary job code lives until the end of the full expression, so its bytes are still
  // valid while Translate reads them.
  EXPECT_FALSE(TNvxProcedureBody::Translate(loopCode(5).Bytes(), 1)->Covered());
}

TEST(ProcedureBody, ABodyMatchesOnlyTheBytesItWasReadFrom) {
  int32_t start = 0;
  TNvxJobCode code = IfElseBody(start);
  const auto body = TNvxProcedureBody::Translate(code.Bytes(), start);
  EXPECT_TRUE(body->Matches(code.Bytes(), start));
  EXPECT_FALSE(body->Matches(code.Bytes(), start + 1)) << "another procedure's start";
  // The same prolog is written again, so start keeps its value and only the bytes behind the body
  // differ.
  TNvxJobCode longer = IfElseBody(start);
  EXPECT_EQ(longer.String("more code behind"), 0);
  EXPECT_TRUE(body->Matches(longer.Bytes(), start)) << "code added behind the body changes nothing";
  const uint8_t changed[] = {'C'};
  // From start on, the Position step takes five bytes, the TestCondition opcode one and the length
  // two, so start + 8 is the "c" of "cond". Opcodes and lengths stay as they were; only the text
  // differs.
  code.Overwrite(start + 8, changed); // inside the condition's operand
  EXPECT_FALSE(body->Matches(code.Bytes(), start));
  // The code now ends before the body does. What is left of it still agrees, so the missing bytes
  // alone must make the match fail.
  code.TruncateAt(start + 4);
  EXPECT_FALSE(body->Matches(code.Bytes(), start));
  // A verdict of not covered is kept with its bytes too.
  const std::vector<uint8_t> tried = {Op::Position, 1, 0, 2, 0, Op::DataLoop};
  // The DataLoop opcode at 6 has no record behind it, which is why the body is refused.
  const auto refused = TNvxProcedureBody::Translate(tried, 1);
  EXPECT_FALSE(refused->Covered());
  EXPECT_TRUE(refused->Matches(tried, 1));
  // Only the refused opcode differs. The kept bytes must include it, or code that has since become
  // readable would still get the old verdict.
  EXPECT_FALSE(refused->Matches(std::vector<uint8_t>{Op::Position, 1, 0, 2, 0, Op::Stop}, 1));
}

} // namespace
