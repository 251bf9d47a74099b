// A procedure's job code read into steps: which bodies are covered, how
// jumps and operands resolve, and that a body notices its code changed.

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/interpreter/NvxProcedureBody.h"
#include "runtime/jobcode/NvxJobCode.h"

namespace {

namespace Op = NvxJobOp;

// if c / v := 'a' / else / v := 'b' / end / return: the shape a compiled if..else takes.
TNvxJobCode IfElseBody(int32_t& Start) {
  TNvxJobCode code;
  EXPECT_EQ(code.String("prolog"), 0); // bytes before the body
  Start = code.WritePosition();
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
  code.PatchJump(toElse, code.WritePosition());
  EXPECT_EQ(code.Op(Op::SetValueText), 0);
  EXPECT_EQ(code.String("else"), 0);
  code.PatchJump(toEnd, code.WritePosition());
  EXPECT_EQ(code.Op(Op::Return), 0);
  EXPECT_EQ(code.Op(Op::Stop), 0);
  return code;
}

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
  EXPECT_EQ(body->Step(body->Step(branch.Target).Next).Op, Op::Return);
}

TEST(ProcedureBody, AnInstructionOutsideThePlainStatementsLeavesTheBodyToTheInterpreter) {
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
  } cases[] = {
      {"a try block", {Op::PushHandler, 5, 0, 0, 0, Op::Stop}},
      {"output", {Op::SetText, 1, 0, 'x', Op::PrintLine, Op::Stop}},
      {"exit", {Op::Exit}},
      {"an unknown opcode", {250}},
      {"a jump out of the code", {Op::Jump, 100, 0, 0, 0}},
      {"an operand cut by the end", {Op::ExecuteCode, 9, 0, 'a'}},
      {"running off the end", {Op::Position, 1, 0, 2, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(TNvxProcedureBody::Translate(c.Bytes, 1)->Covered()) << c.Name;
  }
  EXPECT_FALSE(TNvxProcedureBody::Translate(std::vector<uint8_t>{Op::Stop}, 2)->Covered()) << "a start outside the code";
}

TEST(ProcedureBody, ABodyMatchesOnlyTheBytesItWasReadFrom) {
  int32_t start = 0;
  TNvxJobCode code = IfElseBody(start);
  const auto body = TNvxProcedureBody::Translate(code.Bytes(), start);
  EXPECT_TRUE(body->Matches(code.Bytes(), start));
  EXPECT_FALSE(body->Matches(code.Bytes(), start + 1)) << "another procedure's start";
  TNvxJobCode longer = IfElseBody(start);
  EXPECT_EQ(longer.String("more code behind"), 0);
  EXPECT_TRUE(body->Matches(longer.Bytes(), start)) << "code added behind the body changes nothing";
  const uint8_t changed[] = {'C'};
  code.Overwrite(start + 8, changed); // inside the condition's operand
  EXPECT_FALSE(body->Matches(code.Bytes(), start));
  code.TruncateAt(start + 4);
  EXPECT_FALSE(body->Matches(code.Bytes(), start));
  // A verdict of not covered is kept with its bytes too.
  const std::vector<uint8_t> tried = {Op::Position, 1, 0, 2, 0, Op::Exit};
  const auto refused = TNvxProcedureBody::Translate(tried, 1);
  EXPECT_TRUE(refused->Matches(tried, 1));
  EXPECT_FALSE(refused->Matches(std::vector<uint8_t>{Op::Position, 1, 0, 2, 0, Op::Stop}, 1));
}

} // namespace
