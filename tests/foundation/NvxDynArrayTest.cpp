/*
 * Checks a growable array of fixed-size raw items, a doubly linked list with a current position,
 * and small routines for memory blocks, GUID order and stack limits. The containers know just the
 * byte size of an item, so local helpers copy values in and out as int32_t and turn a container
 * into a vector that can be compared whole. The list tests share a fixture and a walk that follows
 * the links in both directions. The stack tests first compute limits from memory map texts and
 * then let a real thread recurse until the estimate tells it to stop.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/NvxDynArray.h"

namespace {

// GetItem copies as many bytes as the array's item size, so this helper fits arrays created with
// size 4; larger items would write past the variable.
int32_t At(const TDynArray& array, int32_t index) {
  int32_t value;
  array.GetItem(index, &value);
  return value;
}

std::vector<int32_t> Items(const TDynArray& array) {
  std::vector<int32_t> items;
  for (int32_t i = 0; i < array.Count(); ++i) items.push_back(At(array, i));
  return items;
}

int32_t Add(TDynArray& array, int32_t value) { return array.Add(&value); }

// Compares instead of subtracting, since the difference of two distant int32_t values can overflow
// and turn the order round.
int32_t CompareInts(const void* a, const void* b) {
  const int32_t x = *static_cast<const int32_t*>(a), y = *static_cast<const int32_t*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// An item ordered by Key; Tag tells equal keys apart.
struct Keyed {
  int32_t Key;
  int32_t Tag;
};

// Leaves Tag out, so {3, 0} and {3, 1} count as equal and their tags reveal which of them came
// first.
int32_t CompareKeys(const void* a, const void* b) {
  return CompareInts(&static_cast<const Keyed*>(a)->Key, &static_cast<const Keyed*>(b)->Key);
}

} // namespace

// ---------------------------------------------------------------------------
// TDynArray

TEST(TDynArray, CapacityDoublesWhenFull) {
  // The constructor takes the starting capacity and the item size in bytes.
  TDynArray array(10, 4);
  void* block = nullptr;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(array.AddSlot(), i);
    if (i == 0) block = array.ItemAt(0);
  }
  EXPECT_EQ(array.Capacity(), 10);
  EXPECT_EQ(array.ItemAt(0), block); // no reallocation so far
  EXPECT_EQ(array.AddSlot(), 10);
  EXPECT_EQ(array.Capacity(), 20);
  EXPECT_EQ(At(array, 10), 0); // a new slot reads as zeros
}

TEST(TDynArray, ArrayCreatedEmptyGrows) {
  TDynArray array(0, 4);
  // Doubling alone would never leave 0, so the first item brings the capacity to 1. From there it
  // goes to 2, 4 and 8, each time when the array is full.
  std::vector<int32_t> capacities;
  for (int i = 0; i < 5; ++i) {
    Add(array, i);
    capacities.push_back(array.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 8}));
  EXPECT_EQ(Items(array), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST(TDynArray, InsertDeleteAndPut) {
  TDynArray array(3, 4);
  for (int32_t v : {10, 20, 30}) Add(array, v);
  const int32_t x = 5;
  array.Insert(0, &x);
  EXPECT_EQ(Items(array), (std::vector<int32_t>{5, 10, 20, 30}));
  const int32_t y = 40;
  // An index equal to the count is valid for Insert and appends.
  array.Insert(4, &y);
  array.Delete(2);
  EXPECT_EQ(Items(array), (std::vector<int32_t>{5, 10, 30, 40}));
  const int32_t z = 99;
  array.PutItem(1, &z);
  EXPECT_EQ(*static_cast<int32_t*>(array.ItemAt(1)), 99);
  array.Clear();
  EXPECT_EQ(array.Count(), 0);
  // Clear drops the items but keeps the room for the five that were stored.
  EXPECT_GE(array.Capacity(), 5);
}

TEST(TDynArray, UnsortedAddAppendsEqualItemsAndReturnsTheOldCount) {
  TDynArray array(5, 4);
  array.SetCompare(CompareInts);
  EXPECT_EQ(Add(array, 7), 0);
  EXPECT_EQ(Add(array, 8), 1);
  EXPECT_EQ(Add(array, 7), 2);
  const int32_t seven = 7;
  EXPECT_EQ(array.IndexOf(&seven), 0);
  int32_t index = -5;
  const int32_t missing = 3;
  // An unsorted array gives a missing item no place of its own, so Find returns the count, where
  // an append would put it.
  EXPECT_FALSE(array.Find(&missing, index));
  EXPECT_EQ(index, 3);
  const int32_t eight = 8;
  EXPECT_TRUE(array.Find(&eight, index));
  EXPECT_EQ(index, 1);
}

TEST(TDynArray, WithoutCompareItemsAreEqualByTheirBytes) {
  // Keyed consists of two int32_t without padding, so comparing raw bytes compares exactly Key and
  // Tag.
  TDynArray array(2, sizeof(Keyed));
  const Keyed a{1, 2}, b{1, 3};
  array.Add(&a);
  array.Add(&b);
  EXPECT_EQ(array.IndexOf(&b), 1);
  const Keyed c{1, 4};
  EXPECT_EQ(array.IndexOf(&c), -1);
}

TEST(TDynArray, SortedModeKeepsTheOrder) {
  TDynArray array(2, sizeof(Keyed));
  array.SetCompare(CompareKeys);
  array.SetSorted(true);
  for (const Keyed k : {Keyed{5, 0}, Keyed{1, 0}, Keyed{3, 0}}) array.Add(&k);
  const Keyed again{3, 1};
  // The refusal must come before anything is moved; the count of 3 afterwards shows that the array
  // was left alone.
  try {
    array.Add(&again);
    FAIL();
  } catch (const platform::EListError& e) {
    EXPECT_STREQ(e.what(), "Duplicates not allowed.");
  }
  EXPECT_EQ(array.Count(), 3);
  array.SetAllowDuplicates(true);
  EXPECT_EQ(array.Add(&again), 2); // after its equal
  std::vector<std::pair<int, int>> order;
  for (int32_t i = 0; i < array.Count(); ++i) {
    const auto* k = static_cast<const Keyed*>(array.ItemAt(i));
    order.emplace_back(k->Key, k->Tag);
  }
  EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{1, 0}, {3, 0}, {3, 1}, {5, 0}}));
  int32_t index = -1;
  const Keyed four{4, 0}, zero{0, 0}, nine{9, 0}, three{3, 7};
  EXPECT_FALSE(array.Find(&four, index));
  // With keys 1, 3, 3, 5 in place, a 4 belongs at index 3, before the 5. Find thus delivers the
  // insertion point even when it returns false.
  EXPECT_EQ(index, 3); // where it belongs
  EXPECT_FALSE(array.Find(&zero, index));
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(array.Find(&nine, index));
  EXPECT_EQ(index, 4);
  EXPECT_TRUE(array.Find(&three, index));
  EXPECT_EQ(index, 1); // the first of the equals
}

TEST(TDynArray, OutOfRangeAccessIsRefused) {
  TDynArray array(4, 4);
  for (int32_t v : {1, 2, 3}) Add(array, v);
  int32_t buffer = 0;
  // The capacity is 4 and the count 3, so index 3 lies inside the allocated block and still has to
  // be refused: the count is the limit. Insert accepts 3 but not 4.
  const std::vector<std::function<void()>> calls = {
      [&] { array.ItemAt(-1); },         [&] { array.ItemAt(3); },           [&] { array.GetItem(3, &buffer); },
      [&] { array.PutItem(-1, &buffer); }, [&] { array.Delete(3); },       [&] { array.Insert(4, &buffer); },
      [&] { array.SetCapacity(-1); },
  };
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_THROW(calls[i](), platform::EListError) << "call " << i;
  EXPECT_EQ(Items(array), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_THROW(TDynArray(1, 0), EhvPreconditionFailed);
}

TEST(TDynArray, ShrinkingTheCapacityDropsTheItemsBeyond) {
  TDynArray array(4, 4);
  for (int32_t v : {1, 2, 3, 4}) Add(array, v);
  array.SetCapacity(2);
  EXPECT_EQ(Items(array), (std::vector<int32_t>{1, 2}));
  EXPECT_THROW(array.ItemAt(2), platform::EListError);
}

TEST(TDynArray, InsertingAnItemOfItsOwnWhileGrowing) {
  TDynArray array(2, 4);
  Add(array, 1);
  Add(array, 2);
  array.Insert(0, array.ItemAt(1)); // the block moves while the item is copied
  EXPECT_EQ(Items(array), (std::vector<int32_t>{2, 1, 2}));
  array.Add(array.ItemAt(0));
  // The source stands at index 2 and holds a 2. Once the items have moved up, that index holds the
  // 1 from index 1, so copying after the shift would insert the wrong value. The array is also
  // full at four items and has to grow.
  array.Insert(1, array.ItemAt(2)); // an item behind the insertion point shifts first
  EXPECT_EQ(Items(array), (std::vector<int32_t>{2, 2, 1, 2, 2}));
}

// ---------------------------------------------------------------------------
// TDoubleLinkedList

namespace {

// Returns -1 for no current node, which stays distinct because the values these tests store are
// not negative.
int32_t Current(const TDoubleLinkedList& list) {
  const void* data = list.CurrentData();
  return data != nullptr ? *static_cast<const int32_t*>(data) : -1;
}

void Insert(TDoubleLinkedList& list, int32_t value) { list.Insert(&value); }

// The items from the first to the last node, checked against the walk backwards.
std::vector<int32_t> Walk(TDoubleLinkedList& list) {
  // The backward walk catches a broken back link that a forward walk would miss. Both walks move
  // the current position, and the list is left without a current node.
  std::vector<int32_t> forward, backward;
  for (list.First(); list.CurrentData() != nullptr; list.Next()) forward.push_back(Current(list));
  for (list.Last(); list.CurrentData() != nullptr; list.Prior()) backward.push_back(Current(list));
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward, backward);
  EXPECT_EQ(forward.size(), size_t(list.Count()));
  return forward;
}

// A list of five items 0..4, built by appending.
struct FiveItems : ::testing::Test {
  TDoubleLinkedList list{4};
  void SetUp() override {
    // With no current node Insert appends, and the position stays behind the end, so the values
    // keep their order.
    for (int32_t v = 0; v < 5; ++v) Insert(list, v);
  }
};

} // namespace

TEST_F(FiveItems, NextPastTheEndStartsOver) {
  EXPECT_EQ(list.CurrentIndex(), 5); // appending leaves no current node
  list.MoveTo(4);
  EXPECT_EQ(Current(list), 4);
  list.Next();
  // An index equal to the count means that no node is current. Next and Prior treat this as one
  // empty place between the last node and the first, so a second step enters at the other end.
  EXPECT_EQ(list.CurrentIndex(), 5);
  EXPECT_EQ(list.CurrentData(), nullptr);
  list.Next();
  EXPECT_EQ(list.CurrentIndex(), 0);
  EXPECT_EQ(Current(list), 0);
}

TEST_F(FiveItems, PriorBeforeTheStartGoesToTheLast) {
  list.First();
  list.Prior();
  EXPECT_EQ(list.CurrentIndex(), 5);
  EXPECT_EQ(list.CurrentData(), nullptr);
  list.Prior();
  EXPECT_EQ(list.CurrentIndex(), 4);
  EXPECT_EQ(Current(list), 4);
}

TEST_F(FiveItems, MoveToReachesEveryIndexFromEveryPosition) {
  // Tries all 36 pairs, including index 5 where no node is current, so that walks from the front,
  // from the back and from the current node are met whichever way the list chooses.
  for (int32_t from = 0; from <= 5; ++from)
    for (int32_t to = 0; to <= 5; ++to) {
      list.MoveTo(from);
      list.MoveTo(to);
      EXPECT_EQ(list.CurrentIndex(), to);
      EXPECT_EQ(Current(list), to < 5 ? to : -1) << from << " -> " << to;
    }
  EXPECT_THROW(list.MoveTo(6), platform::EListError);
  EXPECT_THROW(list.MoveTo(-1), platform::EListError);
}

TEST_F(FiveItems, InsertGoesBeforeTheCurrentNode) {
  list.First();
  Insert(list, 10);
  // The node 0 stays current; its index grows by one because the new node now stands before it.
  EXPECT_EQ(list.CurrentIndex(), 1);
  EXPECT_EQ(Current(list), 0);
  list.MoveTo(3);
  Insert(list, 11);
  EXPECT_EQ(list.CurrentIndex(), 4);
  EXPECT_EQ(Walk(list), (std::vector<int32_t>{10, 0, 1, 11, 2, 3, 4}));
}

TEST_F(FiveItems, DeleteCurrentMakesTheSuccessorCurrent) {
  list.MoveTo(2);
  list.DeleteCurrent();
  EXPECT_EQ(list.CurrentIndex(), 2);
  EXPECT_EQ(Current(list), 3);
  list.First();
  list.DeleteCurrent();
  EXPECT_EQ(Current(list), 1);
  list.Last();
  // The last node has no successor, so no node is current afterwards, and a further delete is
  // refused.
  list.DeleteCurrent();
  EXPECT_EQ(list.CurrentIndex(), list.Count());
  EXPECT_EQ(list.CurrentData(), nullptr);
  EXPECT_THROW(list.DeleteCurrent(), platform::EListError);
  EXPECT_EQ(Walk(list), (std::vector<int32_t>{1, 3}));
  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.Count(), 0);
  list.Last();
  EXPECT_EQ(list.CurrentIndex(), 0);
  EXPECT_EQ(list.CurrentData(), nullptr);
}

TEST(TDoubleLinkedList, SortIsStable) {
  TDoubleLinkedList list(sizeof(Keyed));
  for (const Keyed k : {Keyed{3, 1}, Keyed{1, 0}, Keyed{3, 2}, Keyed{2, 0}}) list.Insert(&k);
  // The function answers whether the first item must come after the second, the reverse of a
  // less-than as the standard algorithms take it. It must return false for equal keys, or equal
  // items could change places.
  list.Sort([](const void* a, const void* b) {
    return static_cast<const Keyed*>(a)->Key > static_cast<const Keyed*>(b)->Key;
  });
  EXPECT_EQ(list.CurrentIndex(), 0);
  std::vector<std::pair<int, int>> order;
  for (list.First(); list.CurrentData() != nullptr; list.Next()) {
    const auto* k = static_cast<const Keyed*>(list.CurrentData());
    order.emplace_back(k->Key, k->Tag);
  }
  EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 1}, {3, 2}}));
}

TEST(TDoubleLinkedList, SortAgreesWithAStableSortOfTheSameItems) {
  std::mt19937 random(7);
  for (int32_t size : {0, 1, 2, 3, 7, 64, 1000}) {
    TDoubleLinkedList list(4);
    std::vector<int32_t> values;
    for (int32_t i = 0; i < size; ++i) {
      // Packs key and place into one number: key 37 at place 12 becomes 370012. Places stay below
      // 10000, so dividing gives back the key, and the low digits expose equal items that have
      // swapped.
      values.push_back(int32_t(random() % 50) * 10000 + i); // key, then the original place
      Insert(list, values.back());
    }
    list.Sort([](const void* a, const void* b) {
      return *static_cast<const int32_t*>(a) / 10000 > *static_cast<const int32_t*>(b) / 10000;
    });
    std::stable_sort(values.begin(), values.end(), [](int32_t a, int32_t b) { return a / 10000 < b / 10000; });
    EXPECT_EQ(Walk(list), values) << size;
  }
}

TEST(TDoubleLinkedList, AnOrderThatRaisesLeavesTheListWhole) {
  TDoubleLinkedList list(4);
  for (int32_t v : {5, 4, 3, 2, 1}) Insert(list, v);
  int calls = 0;
  // Five items need at least four comparisons, so the third call is sure to come. The exception
  // strikes in the middle of the sort, and the walk then checks order, count and both link
  // directions.
  EXPECT_THROW(list.Sort([&](const void*, const void*) -> bool {
    if (++calls == 3) throw std::runtime_error("stop");
    return true;
  }),
               std::runtime_error);
  EXPECT_EQ(Walk(list), (std::vector<int32_t>{5, 4, 3, 2, 1}));
}

TEST(TDoubleLinkedList, SortingAnEmptyListChangesNothing) {
  TDoubleLinkedList list(4);
  list.Next();
  list.Sort([](const void*, const void*) { return false; });
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.CurrentIndex(), 0);
}

// ---------------------------------------------------------------------------
// Small routines

TEST(NvxSmallRoutines, MemBlocks) {
  int64_t* block = nullptr;
  // The routine stores the block in its argument and returns it too. EXPECT_EQ holds the variable
  // by reference, so it compares the value set by the call.
  EXPECT_EQ(GetMemBlock(block, 4 * sizeof(int64_t)), block);
  ASSERT_NE(block, nullptr);
  block[3] = 42;
  FreeMemBlock(block);
  EXPECT_EQ(block, nullptr);
  FreeMemBlock(block); // null is allowed
  // Starts from a pointer that is not null, to show that a request for 0 bytes sets it to null.
  void* empty = reinterpret_cast<void*>(1);
  EXPECT_EQ(GetMemBlock(empty, 0), nullptr);
  EXPECT_EQ(empty, nullptr);
}

TEST(NvxSmallRoutines, CompareGuidsOrder) {
  const TGUID base{0x10, 0x20, 0x30, {1, 1, 1, 1, 1, 1, 1, 1}};
  // Builds each case from a copy of the same base, so two GUIDs differ just in the fields named.
  auto with = [&](const std::function<void(TGUID&)>& change) {
    TGUID g = base;
    change(g);
    return g;
  };
  // The order is not that of a byte-wise comparison. The three leading numbers compare first and
  // unsigned, then D4[1] before D4[0], and among the remaining bytes D4[7] comes before D4[2]. The
  // loop also swaps the operands, which must flip the sign.
  struct Case {
    const char* name;
    TGUID a;
    TGUID b;
    int32_t order;
  } cases[] = {
      {"equal", base, base, 0},
      {"Data1 unsigned", with([](TGUID& g) { g.D1 = 0x80000000u; }), base, 1},
      {"Data2", with([](TGUID& g) { g.D2 = 0x1F; }), base, -1},
      {"Data3 unsigned", with([](TGUID& g) { g.D3 = 0x8000; }), base, 1},
      {"byte 9 outweighs byte 8", with([](TGUID& g) { g.D4[0] = 9, g.D4[1] = 0; }), base, -1},
      {"byte 8 before bytes 10 to 15", with([](TGUID& g) { g.D4[0] = 2; }),
       with([](TGUID& g) { g.D4[2] = g.D4[3] = g.D4[7] = 9; }), 1},
      {"byte 15 before byte 10", with([](TGUID& g) { g.D4[2] = 9; }), with([](TGUID& g) { g.D4[7] = 2; }), -1},
      {"only byte 10", with([](TGUID& g) { g.D4[2] = 0; }), base, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareGuids(c.a, c.b), c.order) << c.name;
    EXPECT_EQ(CompareGuids(c.b, c.a), -c.order) << c.name;
  }
}

TEST(NvxSmallRoutines, HeapAndStackEstimates) {
  EXPECT_EQ(HeapSpaceLeft(), 2147483646);
  EXPECT_EQ(StackSpaceLeft(), 30000); // far from the end of the stack
}

TEST(NvxSmallRoutines, MainStackLimitFromTheMemoryMap) {
  constexpr uint64_t k8MB = 8 << 20;
  const std::string library = "7f0000000000-7f0000100000 r-xp 00000000 08:01 1234 /usr/lib/libc.so.6\n";
  struct Case {
    const char* Name;
    std::string Maps;
    uintptr_t Start;
    uint64_t Rlimit;
    uintptr_t Limit;
  };
  // The expected limit is the higher of two addresses: the end of the stack mapping minus the size
  // limit, and the end of the nearest mapping below that is not part of the stack. In the second
  // case 0x7ffd00021000 - 0x800000 is 0x7ffcff821000, but a mapping ends higher, at
  // 0x7ffcfff10000, and wins. Adjoining anonymous pieces count as one stack, and 0 means that the
  // start address was not found.
  const Case cases[] = {
      {"the system's stack: the limit below its end", library + "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0 [stack]\n",
       0x7ffd00020000, k8MB, 0x7ffd00021000 - k8MB},
      {"a mapping nearer than the limit", library + "7ffcfff00000-7ffcfff10000 rw-p 00000000 00:00 0\n" +
       "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0 [stack]\n", 0x7ffd00020000, k8MB, 0x7ffcfff10000},
      {"valgrind's stack in pieces", "1005f00000-1005f33000 rw-p 00000000 00:00 0\n"
       "1ffeff8000-1ffeffa000 rw-p 00000000 00:00 0\n"
       "1ffeffa000-1fff001000 rw-p 00000000 00:00 0\n", 0x1fff000fff, k8MB, 0x1fff001000 - k8MB},
      {"every anonymous piece down to the first gap", "1ffe000000-1ffeff8000 rw-p 00000000 00:00 0 \n"
       "1ffeff8000-1fff001000 rw-p 00000000 00:00 0\n", 0x1fff000000, k8MB, 0x1fff001000 - k8MB},
      {"an adjoining file mapping is no piece", "1ffef00000-1ffeffa000 rw-p 00000000 08:01 99 /tmp/f\n"
       "1ffeffa000-1fff001000 rw-p 00000000 00:00 0\n", 0x1fff000000, k8MB, 0x1ffeffa000},
      {"no limit", library + "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0 [stack]\n", 0x7ffd00020000,
       ~uint64_t{0}, 0x7f0000100000},
      {"no mapping holds the start", library, 0x7ffd00020000, k8MB, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MainStackLimit(c.Maps, c.Start, c.Rlimit), c.Limit) << c.Name;
}

namespace {

constexpr int kRunawayDepth = 1000000;

// Recurses with a sizeable frame until the stack estimate says stop; returns
// the depth, or -1 when the recursion ran away without using the stack.
int RecurseUntilLow(int depth) {
  // Being volatile, the array must really be written, so each level uses up at least 512 bytes of
  // stack.
  volatile char frame[512];
  frame[0] = char(depth);
  // Stops with several frames' worth of room left, enough for the calls still needed at this depth
  // and for the way back.
  if (StackSpaceLeft() < 4000) return depth;
  if (depth >= kRunawayDepth) return -1;
  const int reached = RecurseUntilLow(depth + 1);
  // The frame is used after the call, so the call cannot become a loop.
  frame[1] = char(reached);
  return frame[0] == char(depth) ? reached : -1;
}

} // namespace

TEST(NvxSmallRoutines, StackEstimateStopsDeepRecursionBeforeOverflow) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // A stack of 512 KiB keeps the recursion short: with 512 bytes or more per level it cannot go
  // deeper than about 1024 levels. The size must be set before the thread is created.
  pthread_attr_setstacksize(&attributes, 512 * 1024);
  int depth = 0;
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* result) -> void* {
                  *static_cast<int*>(result) = RecurseUntilLow(0);
                  return nullptr;
                },
                &depth),
            0);
  // The thread writes into a local variable of this test, so it must have ended before the depth
  // is read or the test returns.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_GT(depth, 10); // it went deep, and stopped in time instead of crashing
  // Reaching the bound of a million levels would mean that the frames took no stack, and the test
  // would have proved nothing.
  EXPECT_LT(depth, kRunawayDepth);
}
