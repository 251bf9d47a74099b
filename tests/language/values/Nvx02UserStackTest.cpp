/*
 * Checks the cells that carry arguments and results between the language and its callees, and the
 * builder that fills them. Values are pushed in order and popped in reverse, while Stack() gives
 * indexed access to the same cells. Texts and arrays sit in buffers owned by their cell, so the
 * tests also cover who releases them and how much room a callee may use. The last test exercises
 * the buffer helpers on their own.
 */
#include "language/values/Nvx02UserStack.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// The expected bytes pin a little-endian layout: tag 0x0102 starts at byte 0 as 02 01, kind 20 is
// at byte 4, flags 3 at byte 6, and the value fills bytes 8 to 15. Reordering or resizing a field
// breaks this.
TEST(UserStack, CellLayoutIsFixedToTheByte) {
  TUserStackCell cell;
  cell.Tag = 0x0102;
  cell.Kind = kCellInt64;
  cell.Flags = kCellTagged;
  cell.SetInt64(-2);
  std::array<uint8_t, 16> bytes{};
  std::memcpy(bytes.data(), &cell, sizeof cell);
  const std::array<uint8_t, 16> expected = {0x02, 0x01, 0, 0, 20, 0, 3, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(bytes, expected);
  int dummy = 0;
  cell.SetPointer(&dummy);
  EXPECT_EQ(cell.Pointer(), &dummy); // all 8 value bytes hold the pointer
}

TEST(UserStack, PushesAndPopsEachKind) {
  TUserStackBuilder builder;
  builder.Begin();
  ASSERT_EQ(builder.PushReal(2.5), 0);
  ASSERT_EQ(builder.PushInt32(-7), 0);
  ASSERT_EQ(builder.PushInt64(INT64_MIN), 0);
  ASSERT_EQ(builder.PushText(u"Grüße"), 0);
  ASSERT_EQ(builder.PushTaggedReal(9, 1.25), 0);
  ASSERT_EQ(builder.PushTaggedInt64(10, 42), 0);
  const double reals[] = {1.5, -2.5};
  const int64_t ints[] = {1, 2, 3};
  ASSERT_EQ(builder.PushRealArray(reals), 0);
  ASSERT_EQ(builder.PushTaggedInt64Array(11, ints), 0);
  ASSERT_EQ(builder.Count(), 8);

  // Indexes follow the order of pushing, so 0 is the real and 7 the tagged integer array. Index 8
  // equals the count and is already out of range.
  TUserStack stack = builder.Stack();
  EXPECT_EQ(stack[1].Kind, kCellInt32);
  EXPECT_EQ(stack[1].Int64(), -7);
  EXPECT_EQ(stack[1].Flags, kCellPlain);
  EXPECT_EQ(stack[3].Kind, kCellText);
  EXPECT_EQ(stack.Text(3), u"Grüße");
  EXPECT_EQ(stack[4].Flags, kCellTagged);
  EXPECT_EQ(stack[6].Flags, kCellArray);
  EXPECT_THROW(stack[8], EhvPreconditionFailed);

  // The bounds start at 7 so that the zeros afterwards prove unused dimensions were overwritten.
  // Three elements give 2, the highest index and not the length.
  std::array<int32_t, 3> bounds{7, 7, 7};
  EXPECT_EQ(builder.TopArrayHigh(bounds), 2);
  EXPECT_EQ(bounds, (std::array<int32_t, 3>{2, 0, 0}));
  std::vector<int64_t> intValues;
  EXPECT_EQ(builder.PopTaggedInt64Array(intValues), 11);
  EXPECT_EQ(intValues, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(builder.PopRealArray(), (std::vector<double>{1.5, -2.5}));
  TNvxVariant value;
  EXPECT_EQ(builder.PopTaggedValue(value), 10);
  EXPECT_EQ(value.Kind(), kNvxVarInteger);
  EXPECT_EQ(value.Integer(), 42);
  EXPECT_EQ(builder.TopTag(), 9);
  // PopValue accepts a tagged cell and drops its tag, so read TopTag first if the tag matters.
  builder.PopValue(value);
  EXPECT_EQ(value.Kind(), kNvxVarReal);
  EXPECT_EQ(value.Real(), 1.25);
  builder.PopValue(value);
  EXPECT_EQ(value.Kind(), kNvxVarString);
  EXPECT_EQ(value.Text(), u"Grüße");
  EXPECT_EQ(builder.PopInt64(), INT64_MIN);
  // The cell is removed even though its value comes back empty; the real below it is next.
  builder.PopValue(value); // kind 16 is no value kind
  EXPECT_TRUE(value.IsEmpty());
  EXPECT_EQ(builder.PopReal(), 2.5);
  EXPECT_EQ(builder.Count(), 0);
  EXPECT_THROW(builder.Pop(), EhvPreconditionFailed);
}

// A full stack answers with -60 for texts, numbers and arrays alike, and the refused pushes leave
// the count as it was.
TEST(UserStack, ATwentyFirstCellIsRefused) {
  TUserStackBuilder builder;
  builder.Begin();
  for (int32_t i = 0; i < kUserStackCells; ++i) ASSERT_EQ(builder.PushText(u"arg"), 0);
  EXPECT_EQ(builder.PushText(u"one too many"), -60);
  EXPECT_EQ(builder.PushReal(1), -60);
  const int64_t ints[] = {1};
  EXPECT_EQ(builder.PushInt64Array(ints), -60);
  EXPECT_EQ(builder.Count(), kUserStackCells);
  EXPECT_EQ(kUserStackMaxArguments + 3, kUserStackCells); // result, self, arguments, one spare
  builder.Clear();
  EXPECT_EQ(builder.Count(), 0);
}

TEST(UserStack, TaggedTextsLeaveRoomForLongerResults) {
  TUserStackBuilder builder;
  ASSERT_EQ(builder.PushTaggedText(5, u"ab"), 0);
  TUserStackCell& cell = builder.Top();
  // The callee may write 1024 characters without reallocating.
  std::fill(cell.TextBuffer(), cell.TextBuffer() + 1024, u'z');
  // Index 1024 is the terminator, so the buffer must hold 1025 units although the pushed text has
  // two.
  cell.TextBuffer()[1024] = 0;
  EXPECT_EQ(builder.PopText(), std::u16string(1024, u'z'));
}

TEST(UserStack, TextArraysAreReleasedWithTheirTexts) {
  TUserStackBuilder builder;
  ASSERT_EQ(builder.PushText(u""), 0);
  TUserStackCell& cell = builder.Top();
  // The cell's own buffer goes first, since SetPointer further down just overwrites the pointer
  // and the buffer would leak.
  std::free(cell.Pointer());
  void* array = nullptr;
  ASSERT_EQ(SetCountedArrayLength(array, 2), 0);
  auto** texts = static_cast<char16_t**>(array);
  // SetWideResult treats the pointer it is given as the old buffer, so this relies on new array
  // elements starting as null.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(SetWideResult(texts[i], u"element", 0), 0);
  // With the text kind kept from the push, this flag marks the cell as an array of texts, so Pop
  // has to free both elements and then the array.
  cell.Flags = kCellArray;
  cell.SetPointer(array);
  std::array<int32_t, 1> bounds{};
  EXPECT_EQ(builder.TopArrayHigh(bounds), 1);
  builder.Pop(); // the sanitizer build finds any text left behind
}

TEST(UserStack, OwnedBufferUtilities) {
  char16_t* buffer = nullptr;
  ASSERT_EQ(SetWideResult(buffer, u"abc", 10), 0);
  EXPECT_EQ(std::u16string(buffer), u"abc");
  std::fill(buffer, buffer + 10, u'q'); // room for MinChars characters and the terminator
  // An empty text with no minimum room releases the buffer and leaves null, so readers must take
  // null as an empty text.
  ASSERT_EQ(SetWideResult(buffer, u"", 0), 0);
  EXPECT_EQ(buffer, nullptr);

  void* array = nullptr;
  ASSERT_EQ(SetCountedArrayLength(array, 3), 0);
  EXPECT_EQ(CountedArrayLength(array), 3);
  static_cast<int64_t*>(array)[2] = 9;
  // Growing keeps the existing elements and zeroes the new ones; the array may move, which is why
  // the pointer is passed by reference. A negative length releases it.
  ASSERT_EQ(SetCountedArrayLength(array, 5), 0);
  EXPECT_EQ(static_cast<int64_t*>(array)[2], 9);
  EXPECT_EQ(static_cast<int64_t*>(array)[4], 0);
  ASSERT_EQ(SetCountedArrayLength(array, -1), 0);
  EXPECT_EQ(array, nullptr);
  EXPECT_EQ(CountedArrayLength(nullptr), 0);

  // The first four bytes are the length, 3, low byte first. The 'd' lies beyond it and must not be
  // read.
  const uint8_t counted[] = {3, 0, 0, 0, 'a', 'b', 'c', 'd'};
  EXPECT_EQ(CountedBytesToString(counted), "abc");
  EXPECT_EQ(CountedBytesToString(nullptr), "");
}

} // namespace
