#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "foundation/NvxBitArray.h"
#include "foundation/hvUtils.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes BytesOf(const TNvxBitArray& bits) { return Bytes(bits.Data(), bits.Data() + bits.ByteCount()); }

// Slots are process-wide: every test that uses them starts and ends with none.
class NvxBitArraySlots : public ::testing::Test {
protected:
  void SetUp() override { TNvxBitArray::ClearSlots(); }
  void TearDown() override { TNvxBitArray::ClearSlots(); }
};

} // namespace

// ---- construction and growth

TEST(NvxBitArray, CreateRoundsBytesUpAndZeroes) {
  TNvxBitArray bits(10, false);
  EXPECT_EQ(bits.BitCount(), 10);
  EXPECT_EQ(bits.ByteCount(), 2);
  EXPECT_FALSE(bits.External());
  EXPECT_EQ(BytesOf(bits), (Bytes{0, 0}));
  EXPECT_EQ(bits.CountSet(), 0);
  EXPECT_THROW(TNvxBitArray(-1, true), EhvPreconditionFailed);
}

TEST(NvxBitArray, EmptyGrowingArrayGrowsToOneByte) {
  TNvxBitArray bits(0, true);
  EXPECT_EQ(bits.ByteCount(), 0);
  bits.Include(0);
  EXPECT_EQ(bits.ByteCount(), 1);
  EXPECT_EQ(bits.BitCount(), 8);
  EXPECT_EQ(BytesOf(bits), (Bytes{1}));
}

TEST(NvxBitArray, GrowthDoublesOrReachesTheBitAndZeroesNewBytes) {
  TNvxBitArray bits(8, true);
  bits.IncludeAll();
  bits.Include(8); // doubling wins: 2 bytes
  EXPECT_EQ(BytesOf(bits), (Bytes{0xFF, 0x01}));
  EXPECT_EQ(bits.BitCount(), 16);

  TNvxBitArray far(8, true);
  far.Include(39); // the bit wins: 5 bytes
  EXPECT_EQ(BytesOf(far), (Bytes{0, 0, 0, 0, 0x80}));
  EXPECT_EQ(far.BitCount(), 40);

  far.Include(41); // doubling again: 10 bytes, the new ones zero
  EXPECT_EQ(far.ByteCount(), 10);
  EXPECT_EQ(far.CountSet(), 2);
  EXPECT_TRUE(far.Contains(41));

  far.Exclude(3); // within the array: no growth
  EXPECT_EQ(far.ByteCount(), 10);
}

TEST(NvxBitArray, GrowIsANoOpWithinTheArrayOrWhenNotGrowing) {
  TNvxBitArray fixed(8, false);
  fixed.Grow(100);
  EXPECT_EQ(fixed.ByteCount(), 1);
  TNvxBitArray growing(16, true);
  growing.Grow(15);
  EXPECT_EQ(growing.ByteCount(), 2);
}

// ---- bits outside the array

TEST(NvxBitArray, OutOfRangeWritesAreRefusedAndTouchNothing) {
  struct Case {
    int32_t bitCount;
    bool autoGrow;
    int32_t bit;
  };
  const Case cases[] = {
      {8, false, 8}, {8, false, 100}, {8, false, -1}, {10, false, 10}, {0, false, 0},
      {8, true, -1}, {8, true, std::numeric_limits<int32_t>::min()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bitCount << (c.autoGrow ? " growing, bit " : " fixed, bit ") << c.bit);
    TNvxBitArray bits(c.bitCount, c.autoGrow);
    bits.IncludeAll();
    const Bytes before = BytesOf(bits);
    EXPECT_THROW(bits.Include(c.bit), EhvPreconditionFailed);
    EXPECT_THROW(bits.Exclude(c.bit), EhvPreconditionFailed);
    EXPECT_THROW(bits.SetBit(c.bit, true), EhvPreconditionFailed);
    EXPECT_EQ(BytesOf(bits), before);
    EXPECT_EQ(bits.BitCount(), c.bitCount);
  }
}

TEST(NvxBitArray, OutOfRangeWriteToAWrappedBufferLeavesTheNeighbourAlone) {
  uint8_t buffer[3] = {0, 0, 0x5A}; // byte 2 is not part of the array
  auto bits = TNvxBitArray::CreateOnBuffer(15, buffer);
  EXPECT_THROW(bits->Include(16), EhvPreconditionFailed);
  EXPECT_THROW(bits->Exclude(20), EhvPreconditionFailed);
  EXPECT_EQ(buffer[2], 0x5A);
}

TEST(NvxBitArray, ReadsOutsideTheArrayAnswerFalse) {
  TNvxBitArray bits(8, false);
  bits.IncludeAll();
  EXPECT_FALSE(bits.Contains(1000));
  EXPECT_FALSE(bits.Contains(8));
  EXPECT_FALSE(bits.GetBit(-1)); // a huge bit taken as unsigned
  EXPECT_TRUE(bits.Contains(7));
}

// ---- masks and counts

TEST(NvxBitArray, IncludeAllMasksTheLastByte) {
  struct Case {
    int32_t bitCount;
    Bytes bytes;
  };
  const Case cases[] = {{10, {0xFF, 0x03}}, {8, {0xFF}}, {1, {0x01}}, {17, {0xFF, 0xFF, 0x01}}, {0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitCount);
    TNvxBitArray bits(c.bitCount, false);
    bits.IncludeAll();
    EXPECT_EQ(BytesOf(bits), c.bytes);
    EXPECT_EQ(bits.CountSet(), c.bitCount);
    bits.ClearAll();
    EXPECT_EQ(bits.CountSet(), 0);
  }
}

TEST(NvxBitArray, CountSetCountsEveryByteOfALargeArray) {
  TNvxBitArray bits(1003, false);
  for (int32_t i = 0; i < 1003; i += 3) bits.Include(i);
  EXPECT_EQ(bits.CountSet(), 335);
}

// ---- two arrays

TEST(NvxBitArray, SetOperationsWorkOverTheShorterLength) {
  const Bytes a = {0xF0, 0xCC, 0xAA, 0x55};
  const Bytes b = {0x3C, 0x0F};
  struct Case {
    const char* name;
    void (*op)(TNvxBitArray&, const TNvxBitArray&);
    Bytes longFirst;  // the 4-byte array after op(4 bytes, 2 bytes)
    Bytes shortFirst; // the 2-byte array after op(2 bytes, 4 bytes)
  };
  const Case cases[] = {
      {"And", TNvxBitArray::And, {0x30, 0x0C, 0xAA, 0x55}, {0x30, 0x0C}},
      {"Or", TNvxBitArray::Or, {0xFC, 0xCF, 0xAA, 0x55}, {0xFC, 0xCF}},
      {"AndNot", TNvxBitArray::AndNot, {0xC0, 0xC0, 0xAA, 0x55}, {0x0C, 0x03}},
      {"Copy", TNvxBitArray::Copy, {0x3C, 0x0F, 0xAA, 0x55}, {0xF0, 0xCC}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes longBuf = a, shortBuf = b;
    auto longBits = TNvxBitArray::CreateOnBuffer(31, longBuf.data());
    auto shortBits = TNvxBitArray::CreateOnBuffer(15, shortBuf.data());
    c.op(*longBits, *shortBits);
    EXPECT_EQ(longBuf, c.longFirst);
    EXPECT_EQ(shortBuf, b);

    longBuf = a;
    c.op(*shortBits, *longBits);
    EXPECT_EQ(shortBuf, c.shortFirst);
    EXPECT_EQ(longBuf, a);
  }
}

TEST(NvxBitArray, OperationsWithAnEmptyArrayChangeNothing) {
  TNvxBitArray bits(16, false);
  bits.IncludeAll();
  TNvxBitArray empty(0, false);
  TNvxBitArray::And(bits, empty);
  TNvxBitArray::Copy(bits, empty);
  EXPECT_EQ(bits.CountSet(), 16);
}

// ---- the caller's buffer

TEST(NvxBitArray, WrappedBufferIsUsedInPlaceAndNeverFreed) {
  // A heap buffer that only this test frees: a second free, or a free by the
  // array, fails under the address sanitizer.
  auto buffer = std::make_unique<uint8_t[]>(2);
  buffer[0] = 0x81;
  buffer[1] = 0x00;
  {
    auto bits = TNvxBitArray::CreateOnBuffer(9, buffer.get());
    EXPECT_TRUE(bits->External());
    EXPECT_FALSE(bits->AutoGrow());
    EXPECT_EQ(bits->BitCount(), 10);
    EXPECT_EQ(bits->ByteCount(), 2);
    EXPECT_TRUE(bits->Contains(0)); // the bits were not touched
    EXPECT_TRUE(bits->Contains(7));
    bits->Include(9);
    EXPECT_EQ(buffer[1], 0x02);
  }
  EXPECT_EQ(buffer[0], 0x81); // still ours, still readable
  auto none = TNvxBitArray::CreateOnBuffer(-1, nullptr);
  EXPECT_EQ(none->ByteCount(), 0);
  EXPECT_THROW(TNvxBitArray::CreateOnBuffer(-2, buffer.get()), EhvPreconditionFailed);
}

// ---- save slots

TEST_F(NvxBitArraySlots, SavedCopyIsPrivateAndOutlivesTheWrappedBuffer) {
  TNvxBitArray restored(16, false);
  {
    auto buffer = std::make_unique<uint8_t[]>(2);
    buffer[0] = 0x12;
    buffer[1] = 0x34;
    auto bits = TNvxBitArray::CreateOnBuffer(15, buffer.get());
    bits->SaveToSlot(3);
    buffer[0] = 0xFF; // a change after saving does not reach the copy
  } // buffer and array gone; the slot's copy must not point into them
  restored.RestoreFromSlot(3);
  EXPECT_EQ(BytesOf(restored), (Bytes{0x12, 0x34}));
}

TEST_F(NvxBitArraySlots, SlotNumbersWrapModulo16) {
  TNvxBitArray bits(8, false);
  bits.Include(5);
  bits.SaveToSlot(17); // slot 1
  bits.ClearAll();
  bits.SaveToSlot(-15); // slot 1 too (counted 0 to 15 also for negative numbers)

  TNvxBitArray target(8, false);
  target.Include(0);
  target.RestoreFromSlot(1);
  EXPECT_EQ(target.CountSet(), 0); // the second save replaced the first

  bits.Include(2);
  bits.SaveToSlot(-1); // slot 15
  target.RestoreFromSlot(15);
  EXPECT_EQ(BytesOf(target), (Bytes{0x04}));
}

TEST_F(NvxBitArraySlots, RestoreFromAnEmptySlotChangesNothing) {
  TNvxBitArray bits(8, false);
  bits.Include(6);
  bits.RestoreFromSlot(7);
  EXPECT_EQ(BytesOf(bits), (Bytes{0x40}));
}

TEST_F(NvxBitArraySlots, RestoreCopiesOverTheShorterLength) {
  TNvxBitArray small(8, false);
  small.IncludeAll();
  small.SaveToSlot(0);
  TNvxBitArray large(24, false);
  large.RestoreFromSlot(0);
  EXPECT_EQ(BytesOf(large), (Bytes{0xFF, 0, 0}));
  // A saved growing array is restored as a fixed copy of its bits.
  TNvxBitArray growing(0, true);
  growing.Include(20);
  growing.SaveToSlot(0);
  large.RestoreFromSlot(0);
  EXPECT_EQ(BytesOf(large), (Bytes{0, 0, 0x10}));
}

// ---- integer list

TEST(NvxIntList, AddKeepsOrderAndEnds) {
  TNvxIntList list;
  EXPECT_EQ(list.Head(), nullptr);
  EXPECT_EQ(NvxIntListAdd(list, 3), 0);
  EXPECT_EQ(list.Head(), list.Tail());
  NvxIntListAdd(list, 1);
  NvxIntListAdd(list, 2);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Head()->Value, 3);
  EXPECT_EQ(list.Tail()->Value, 2);
  EXPECT_EQ(list.Tail()->Next, nullptr);
  NvxIntListClear(list);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Head(), nullptr);
  EXPECT_EQ(list.Tail(), nullptr);
  NvxIntListAdd(list, 9); // usable again after clearing
  EXPECT_EQ(list.Head()->Value, 9);
}

TEST(NvxIntList, AssignMakesAnIndependentCopy) {
  TNvxIntList source;
  for (int32_t v : {3, 1, 2}) NvxIntListAdd(source, v);
  TNvxIntList dest;
  NvxIntListAdd(dest, 99);
  NvxIntListAssign(source, dest);
  EXPECT_EQ(dest.Count(), 3);
  EXPECT_TRUE(dest == source);
  NvxIntListClear(source);
  std::vector<int32_t> values;
  for (auto* n = dest.Head(); n != nullptr; n = n->Next.get()) values.push_back(n->Value);
  EXPECT_EQ(values, (std::vector<int32_t>{3, 1, 2}));
  NvxIntListAssign(dest, dest); // onto itself: unchanged
  EXPECT_EQ(dest.Count(), 3);
}

TEST(NvxIntList, LongListsAreFreedWithoutRecursion) {
  TNvxIntList list;
  for (int32_t i = 0; i < 1'000'000; ++i) list.Add(i);
  TNvxIntList moved(std::move(list));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(moved.Count(), 1'000'000);
  EXPECT_EQ(moved.Tail()->Value, 999'999);
} // a recursive node destructor would overflow the stack here
