#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/NvxStack.h"

namespace {

uint32_t PopU32(TNvxStack& stack) {
  uint32_t value = 0;
  stack.Pop(&value, sizeof value);
  return value;
}

void PushU32(TNvxStack& stack, uint32_t value) { stack.Push(&value, sizeof value); }

} // namespace

TEST(NvxStack, BlocksComeBackLastInFirstOut) {
  TNvxStack stack;
  EXPECT_TRUE(stack.Top().IsEmpty());
  const TNvxStackMark first = stack.Push("abcdef", 6);
  EXPECT_TRUE(first.IsEmpty()); // the mark of the stack before: empty
  const TNvxStackMark second = stack.Push("xy", 2);
  EXPECT_EQ(second, TNvxStackMark{1});
  EXPECT_EQ(stack.Top(), TNvxStackMark{2});
  EXPECT_EQ(stack.TopSize(), 2u);
  EXPECT_EQ(std::string(stack.TopBlock().begin(), stack.TopBlock().end()), "xy");

  char buffer[8] = {};
  stack.Pop(buffer, 2);
  EXPECT_EQ(std::string(buffer, 2), "xy");
  // A pop may read fewer bytes than were pushed: the first ones.
  stack.Pop(buffer, 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_TRUE(stack.IsEmpty());
}

TEST(NvxStack, StringBlocksHoldLengthThenBytes) {
  TNvxStack stack;
  stack.PushString("");
  ASSERT_EQ(stack.TopSize(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(stack.TopBlock().begin(), stack.TopBlock().end()), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(stack.PopString(), "");

  const std::string text("Stra\xDF" "e\0x", 8); // code page 1252, with a zero byte inside
  stack.PushString(text);
  ASSERT_EQ(stack.TopSize(), 12u);
  EXPECT_EQ(stack.TopBlock()[0], 8);
  EXPECT_EQ(stack.PopString(), text);
}

TEST(NvxStack, PopToTheMarkOfAPushRemovesItAndAllAbove) {
  TNvxStack stack;
  PushU32(stack, 1);
  const TNvxStackMark mark = stack.Push("k", 1);
  PushU32(stack, 3);
  stack.PushString("four");
  stack.PopTo(mark);
  EXPECT_EQ(stack.Count(), 1u);
  EXPECT_EQ(PopU32(stack), 1u);
  // The mark of the stack as it is removes nothing; the empty mark removes everything.
  PushU32(stack, 5);
  stack.PopTo(stack.Top());
  EXPECT_EQ(stack.Count(), 1u);
  stack.PopTo(TNvxStackMark{});
  EXPECT_TRUE(stack.IsEmpty());
}

TEST(NvxStack, MisuseRaisesAndLeavesTheStackAsItWas) {
  struct Case {
    const char* name;
    size_t pushes; // 4-byte blocks on the stack before the operation
    std::function<void(TNvxStack&)> operation;
  } cases[] = {
      {"Pop on empty", 0, [](TNvxStack& s) { uint32_t v; s.Pop(&v, sizeof v); }},
      {"PopString on empty", 0, [](TNvxStack& s) { s.PopString(); }},
      {"Drop on empty", 0, [](TNvxStack& s) { s.Drop(); }},
      {"TopSize on empty", 0, [](TNvxStack& s) { s.TopSize(); }},
      {"TopBlock on empty", 0, [](TNvxStack& s) { s.TopBlock(); }},
      {"Pop more than the block", 2, [](TNvxStack& s) { uint64_t v; s.Pop(&v, sizeof v); }},
      {"PopTo above the top", 2, [](TNvxStack& s) { s.PopTo(TNvxStackMark{3}); }},
  };
  for (const Case& c : cases) {
    TNvxStack stack;
    for (size_t i = 0; i < c.pushes; ++i) PushU32(stack, static_cast<uint32_t>(100 + i));
    EXPECT_THROW(c.operation(stack), ENvxStackError) << c.name;
    ASSERT_EQ(stack.Count(), c.pushes) << c.name;
    for (size_t i = c.pushes; i > 0; --i) EXPECT_EQ(PopU32(stack), 100 + i - 1) << c.name;
  }

  TNvxStack stack;
  stack.Push("ab", 2);
  EXPECT_THROW(stack.PopString(), ENvxStackError); // shorter than a length field
  EXPECT_EQ(stack.TopSize(), 2u);
}

TEST(NvxStack, ManyBlocksOfMixedSizesSurviveGrowth) {
  TNvxStack stack;
  std::vector<std::string> pushed;
  for (int i = 0; i < 3000; ++i) {
    std::string block(static_cast<size_t>(i * 37 % 1500), static_cast<char>('a' + i % 26));
    if (i % 500 == 0) block.assign(size_t{3} << 20, 'Z'); // blocks larger than the arena kept when empty
    stack.Push(block.data(), static_cast<uint32_t>(block.size()));
    pushed.push_back(std::move(block));
  }
  for (size_t i = pushed.size(); i > 0; --i) {
    ASSERT_EQ(stack.TopSize(), pushed[i - 1].size());
    std::string back(pushed[i - 1].size(), '\0');
    stack.Pop(back.data(), static_cast<uint32_t>(back.size()));
    ASSERT_EQ(back, pushed[i - 1]) << i;
  }
  EXPECT_TRUE(stack.IsEmpty());
  // An emptied stack is usable again.
  PushU32(stack, 7);
  EXPECT_EQ(PopU32(stack), 7u);
}

// Pushing the top block again copies it whole even when the stack must grow
// for the copy: the source is read from where the bytes are after the growth.
TEST(NvxStack, PushingItsOwnTopBlockSurvivesGrowth) {
  TNvxStack stack;
  std::vector<uint8_t> bytes(3000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  stack.Push(bytes.data(), static_cast<uint32_t>(bytes.size()));
  for (int round = 0; round < 8; ++round) {
    const std::span<const uint8_t> top = stack.TopBlock();
    stack.Push(top.data(), static_cast<uint32_t>(top.size()));
  }
  for (int round = 0; round <= 8; ++round) {
    const std::span<const uint8_t> top = stack.TopBlock();
    ASSERT_TRUE(std::equal(top.begin(), top.end(), bytes.begin(), bytes.end())) << round;
    stack.Drop();
  }

  const std::string text(5000, 'x');
  stack.PushString(text);
  const std::span<const uint8_t> top = stack.TopBlock();
  stack.PushString(std::string_view(reinterpret_cast<const char*>(top.data()) + 4, top.size() - 4));
  EXPECT_EQ(stack.PopString(), text);
  EXPECT_EQ(stack.PopString(), text);
}
