// Job code as a file format: the buffer's writing and patching, checked
// reading of operands and jumps, and the data-loop record's bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/NvxErrors.h"
#include "runtime/jobcode/NvxDataLoopRecord.h"
#include "runtime/jobcode/NvxJobCode.h"
#include "runtime/jobcode/NvxJobCodeReader.h"

namespace {

// Copies the bytes into a vector, which gtest can compare with a literal list and print on
// failure.
std::vector<uint8_t> BytesOf(const TNvxJobCode& Code) { return {Code.Bytes().begin(), Code.Bytes().end()}; }

TEST(JobCodeTest, OperandsAreLittleEndianAndJumpsCountFromTheirOperand) {
  TNvxJobCode code;
  int32_t pending = 0;
  ASSERT_EQ(code.ForwardJump(NvxJobOp::JumpIfFalse, pending), 0);
  ASSERT_EQ(code.Op(NvxJobOp::AssignVariable), 0);
  ASSERT_EQ(code.Int16(0x0102), 0);
  ASSERT_EQ(code.Op(NvxJobOp::SetText), 0);
  ASSERT_EQ(code.String("ab"), 0);
  // The first jump's operand lies at 2 and the write position is now 14, which gives the 12 in the
  // expected bytes.
  code.PatchJump(pending, code.WritePosition());
  ASSERT_EQ(code.BackwardJump(NvxJobOp::Jump, 1), 0);
  // The backward jump's operand lies at 15 and its target is 1: the distance -14 is 0xFFFFFFF2,
  // stored low byte first.
  EXPECT_EQ(BytesOf(code), (std::vector<uint8_t>{1, 12, 0, 0, 0, 3, 2, 1, 9, 2, 0, 'a', 'b', 0, 0xF2, 0xFF, 0xFF, 0xFF}));

  const TNvxJobCodeReader reader(code.Bytes());
  // JumpTarget expects the position of the operand, one behind the opcode.
  int32_t at = 2;
  int32_t target = 0;
  ASSERT_TRUE(reader.JumpTarget(at, target));
  EXPECT_EQ(target, 14);
  at = 15;
  ASSERT_TRUE(reader.JumpTarget(at, target));
  EXPECT_EQ(target, 1);
}

TEST(JobCodeTest, ReadsThatWouldPassTheEndOrJumpOutsideAreRefused) {
  TNvxJobCode code;
  ASSERT_EQ(code.Op(NvxJobOp::SetText), 0);
  ASSERT_EQ(code.String("abc"), 0);
  ASSERT_EQ(code.Op(NvxJobOp::Jump), 0);
  ASSERT_EQ(code.Int32(100), 0);
  const TNvxJobCodeReader whole(code.Bytes());
  int32_t at = 7;
  int32_t target = 0;
  EXPECT_FALSE(whole.JumpTarget(at, target)) << "a target beyond the code";
  // A refused jump leaves the reading position unmoved.
  EXPECT_EQ(at, 7);

  // The length promises three characters, but only the "a" is left behind it.
  const std::vector<uint8_t> cut(code.Bytes().begin(), code.Bytes().begin() + 4); // the string's last byte missing
  const TNvxJobCodeReader damaged(cut);
  std::string_view text;
  at = 2;
  EXPECT_FALSE(damaged.String(at, text));
  EXPECT_FALSE(damaged.SkipOperand(NvxJobOp::SetText, at));
  // There are bytes enough behind position 1, so it is the opcode that is refused: without a known
  // operand shape there is no telling where the next instruction begins.
  for (const uint8_t unknown : {14, 15, 24, 29, 30, 40, 200, 255}) {
    at = 1;
    EXPECT_FALSE(whole.SkipOperand(unknown, at)) << int(unknown);
  }
}

TEST(JobCodeTest, TheBufferRefusesToGrowPastItsLimit) {
  TNvxJobCode code;
  const std::string block(60'000, 'x');
  // The loop below ends only when a write is refused, so it relies on the buffer having a limit.
  int16_t result = 0;
  while (result == 0) result = code.String(block);
  EXPECT_EQ(result, NvxErr::OutOfMemory);
  EXPECT_LE(code.Size(), kNvxMaxJobCodeSize);
  // The buffer has no room for this string either, yet the length error is reported: the length is
  // checked before the room.
  EXPECT_EQ(code.String(std::string(kNvxMaxJobString + 1, 'y')), NvxErr::LongerThan255Characters);
}

TEST(DataLoopRecordTest, EncodesTheDocumentedLayoutAndDecodesItBack) {
  TNvxDataLoopRecord record;
  // A table slot n is bit n % 8 of byte n / 8, so slot 9 sets bit 1 of byte 1, the value 0x02. The
  // condition's set starts at byte 32.
  RltnSetInclude(record.BodyTables, 1);
  RltnSetInclude(record.BodyTables, 9);
  RltnSetInclude(record.ConditionTables, 2);
  record.ContinuePosition = 0x01020304;
  record.LoopSlot = 3;
  record.MainLoop = true;
  record.DynamicCondition = true;
  record.SortKeyLength = 12;
  record.SortKey[0] = 7;
  record.Condition = "cond";
  const std::vector<uint8_t> bytes = record.Encode();
  ASSERT_EQ(bytes.size(), 129u + 4u);
  EXPECT_EQ(bytes[0], 0x02);  // slot 1
  EXPECT_EQ(bytes[1], 0x02);  // slot 9
  EXPECT_EQ(bytes[32], 0x04); // slot 2
  // The continue position is stored low byte first in bytes 64 to 67.
  EXPECT_EQ(bytes[64], 0x04);
  EXPECT_EQ(bytes[67], 0x01);
  EXPECT_EQ(bytes[68], 3);
  EXPECT_EQ(bytes[70], 1);
  EXPECT_EQ(bytes[71], 0);
  EXPECT_EQ(bytes[72], 1);
  EXPECT_EQ(bytes[74], 12);
  EXPECT_EQ(bytes[76], 7);
  // The condition has a one-byte length here, unlike the two-byte length of a job code string.
  EXPECT_EQ(bytes[126], 4);
  EXPECT_EQ(std::string(bytes.begin() + 127, bytes.begin() + 131), "cond");
  EXPECT_EQ(bytes[131], 0);
  EXPECT_EQ(bytes[132], 0);

  TNvxDataLoopRecord back;
  ASSERT_TRUE(TNvxDataLoopRecord::Decode(bytes, back));
  // Comparing the encodings checks all stored fields at once.
  EXPECT_EQ(back.Encode(), bytes);
  // The condition's text is still whole; a single missing byte at the end is enough to refuse the
  // record.
  const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
  EXPECT_FALSE(TNvxDataLoopRecord::Decode(cut, back));
  EXPECT_EQ(NvxDataLoopRecordLength(cut), 0);
}

} // namespace
