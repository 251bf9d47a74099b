/*
 * Checks a record sorter that works on top of a shared stack: order, ties, memory limits and
 * nesting. A test begins a sort, adds records, sorts them with a comparison and reads them back
 * until Eof, and the matching EndSort closes the sort. Sorts nest, and beginning an inner one must
 * hide the outer one's records, context and flag until the inner one ends. Eof says that nothing
 * is left to read, while EofFlag records a read past the end or an add that was refused, so the
 * tests check the two apart.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/NvxSort.h"

namespace {

// A record as the engine sorts them: a key, then the number of the record it stands for.
struct Rec {
  int32_t Key;
  uint32_t Number;
};

// The record is a local that is gone on return, so the sorter has to hold its own copy of the
// bytes.
void AddRec(TNvxSorter& sorter, int32_t key, uint32_t number) {
  const Rec r{key, number};
  sorter.Add(&r, sizeof r);
}

// Copies the bytes out, so no alignment of the source is assumed.
Rec ReadRec(const uint8_t* bytes) {
  Rec r;
  std::memcpy(&r, bytes, sizeof r);
  return r;
}

// Looks at the key alone. Equal keys give false both ways round, which leaves their order to the
// sorter and lets the tests check stability by Number.
bool KeyBefore(const uint8_t* a, const uint8_t* b, bool&, void*) { return ReadRec(a).Key < ReadRec(b).Key; }

// Reads from the current position, not from the start. It stops on Eof before reading too far, so
// it does not set EofFlag; tests that want the flag make one more Next call afterwards.
std::vector<Rec> ReadAll(TNvxSorter& sorter) {
  std::vector<Rec> out;
  while (!sorter.Eof()) {
    Rec r;
    EXPECT_EQ(sorter.Next(&r), sizeof r);
    out.push_back(r);
  }
  return out;
}

std::vector<uint32_t> Numbers(const std::vector<Rec>& recs) {
  std::vector<uint32_t> out;
  for (const Rec& r : recs) out.push_back(r.Number);
  return out;
}

// The sorter is built on the stack, so the stack is declared first: it is constructed before the
// sorter and destroyed after it.
struct NvxSorterTest : ::testing::Test {
  TNvxStack stack;
  TNvxSorter sorter{stack};
};

} // namespace

TEST_F(NvxSorterTest, EmptySortIsAtEndAndAReadSetsTheFlag) {
  sorter.BeginSort();
  sorter.Sort(KeyBefore);
  EXPECT_TRUE(sorter.Eof());
  EXPECT_FALSE(sorter.EofFlag());
  // The read at the end must return 0 and leave the buffer alone, so 42 has to survive.
  Rec untouched{42, 42};
  EXPECT_EQ(sorter.Next(&untouched), 0);
  EXPECT_TRUE(sorter.EofFlag());
  EXPECT_EQ(untouched.Key, 42);
  sorter.EndSort();
  EXPECT_TRUE(stack.IsEmpty());
}

TEST_F(NvxSorterTest, OneRecordIsReturnedWithoutComparing) {
  sorter.BeginSort();
  AddRec(sorter, 5, 1);
  int calls = 0;
  sorter.Sort([&](const uint8_t*, const uint8_t*, bool&, void*) { return ++calls, false; });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Numbers(ReadAll(sorter)), std::vector<uint32_t>{1});
  sorter.EndSort();
}

// A comparison that always answers false makes all records equal, so numbers 1 to count must come
// back exactly as added.
TEST_F(NvxSorterTest, RecordsTheComparisonDoesNotOrderKeepTheirOrderOfAdding) {
  for (uint32_t count : {2u, 3u, 4u, 17u, 100u, 1000u}) {
    sorter.BeginSort();
    for (uint32_t i = 1; i <= count; ++i) AddRec(sorter, 0, i);
    sorter.Sort([](const uint8_t*, const uint8_t*, bool&, void*) { return false; });
    const std::vector<uint32_t> got = Numbers(ReadAll(sorter));
    ASSERT_EQ(got.size(), count);
    for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(got[i], i + 1) << count;
    sorter.EndSort();
  }
}

TEST_F(NvxSorterTest, SortsRecordsOfDifferentSizesAndRewinds) {
  sorter.BeginSort();
  const std::vector<std::string> words = {"pear", "apple", "fig", "banana", "apple!", "a"};
  for (const std::string& w : words) sorter.Add(w.data(), static_cast<uint16_t>(w.size()));
  // Order by the first letter only; records reach the comparison 8-byte aligned.
  sorter.Sort([](const uint8_t* a, const uint8_t* b, bool&, void*) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    return a[0] < b[0];
  });
  auto readAll = [&] {
    std::vector<std::string> got;
    // Holds the longest word, 6 bytes, with room to spare; Next is not told the buffer's size.
    char buffer[16];
    while (!sorter.Eof()) {
      const uint16_t n = sorter.Next(buffer);
      got.emplace_back(buffer, n);
    }
    return got;
  };
  // The three words in 'a' tie on their first letter and keep their order of adding: apple,
  // apple!, a. A full text comparison would put "a" first.
  const std::vector<std::string> sorted = {"apple", "apple!", "a", "banana", "fig", "pear"};
  EXPECT_EQ(readAll(), sorted);
  // Rewind goes back to the first sorted record without another Sort.
  sorter.Rewind();
  EXPECT_EQ(readAll(), sorted);
  sorter.EndSort();

  // A record of no bytes is a record too.
  sorter.BeginSort();
  sorter.Add(nullptr, 0);
  sorter.Sort(KeyBefore);
  char untouched = 'u';
  EXPECT_FALSE(sorter.Eof());
  // A size of 0 is also what a read at the end returns, so only EofFlag tells an empty record from
  // no record.
  EXPECT_EQ(sorter.Next(&untouched), 0);
  EXPECT_TRUE(sorter.Eof());
  EXPECT_FALSE(sorter.EofFlag());
  EXPECT_EQ(untouched, 'u');
  sorter.EndSort();
}

TEST_F(NvxSorterTest, WideStringsSortAndComeBackAsText) {
  sorter.BeginSort();
  const std::u16string texts[] = {u"Zebra", u"\u00C4pfel", u"", u"Apfel"};
  for (const auto& t : texts) sorter.AddWideString(t);
  sorter.Sort([](const uint8_t* a, const uint8_t* b, bool&, void*) {
    auto text = [](const uint8_t* r) {
      // A wide string's record is a two-byte count of characters, not bytes, followed by the
      // UTF-16 text.
      uint16_t n;
      std::memcpy(&n, r, 2);
      return std::u16string(reinterpret_cast<const char16_t*>(r + 2), n);
    };
    return text(a) < text(b);
  });
  std::vector<std::u16string> got;
  while (!sorter.Eof()) got.push_back(sorter.NextWideString());
  // Order is by code unit, not by language: U+00C4 is 196 and 'Z' is 90, so the umlaut word comes
  // after Zebra.
  EXPECT_EQ(got, (std::vector<std::u16string>{u"", u"Apfel", u"Zebra", u"\u00C4pfel"}));
  EXPECT_EQ(sorter.NextWideString(), u"");
  EXPECT_TRUE(sorter.EofFlag());
  sorter.EndSort();
}

TEST_F(NvxSorterTest, TheComparisonGetsTheContext) {
  sorter.BeginSort();
  // Until a context is set, the sorter itself is the context.
  EXPECT_EQ(sorter.Context(), &sorter);
  int descending = -1;
  sorter.SetContext(&descending);
  for (int32_t k : {3, 1, 2}) AddRec(sorter, k, static_cast<uint32_t>(k));
  sorter.Sort([](const uint8_t* a, const uint8_t* b, bool& flag, void* context) {
    flag = true; // ignored by the sorter
    // Multiplying both keys by -1 turns the order round: -3 < -2 < -1, so the keys come out as 3,
    // 2, 1.
    return *static_cast<int*>(context) * ReadRec(a).Key < *static_cast<int*>(context) * ReadRec(b).Key;
  });
  EXPECT_EQ(Numbers(ReadAll(sorter)), (std::vector<uint32_t>{3, 2, 1}));
  sorter.EndSort();
}

TEST_F(NvxSorterTest, NestedSortLeavesTheOuterSortAsItWas) {
  int outerContext = 0;
  sorter.BeginSort();
  sorter.SetContext(&outerContext);
  for (int32_t k : {50, 10, 40, 20, 30}) AddRec(sorter, k, static_cast<uint32_t>(k));
  sorter.Sort(KeyBefore);
  Rec r;
  sorter.Next(&r);
  sorter.Next(&r);
  // Two of the five records are read now, so 30, 40 and 50 must still be waiting after the inner
  // sort.
  ASSERT_EQ(r.Key, 20);

  // Another user of the stack holds a block across the inner sort.
  stack.PushString("caller's state");
  // The inner sort starts empty and at its end, although the outer one has three records unread.
  // Its EndSort must come before the caller's string is popped, because the stack gives blocks
  // back last in, first out.
  sorter.BeginSort();
  EXPECT_EQ(sorter.Count(), 0u);
  EXPECT_TRUE(sorter.Eof());
  for (int32_t k : {9, 7, 8}) AddRec(sorter, k, static_cast<uint32_t>(k));
  sorter.Sort(KeyBefore);
  EXPECT_EQ(Numbers(ReadAll(sorter)), (std::vector<uint32_t>{7, 8, 9}));
  sorter.Next(&r); // past the end: the inner sort's flag only
  EXPECT_TRUE(sorter.EofFlag());
  sorter.EndSort();
  EXPECT_EQ(stack.PopString(), "caller's state");

  EXPECT_EQ(sorter.Context(), &outerContext);
  EXPECT_FALSE(sorter.EofFlag());
  EXPECT_EQ(Numbers(ReadAll(sorter)), (std::vector<uint32_t>{30, 40, 50}));
  sorter.Next(&r);
  EXPECT_TRUE(sorter.EofFlag());

  // A flag that is set survives a nested sort too.
  sorter.BeginSort();
  // The flag was set by the outer read past the end; an empty inner sort must bring it back
  // unchanged.
  sorter.EndSort();
  EXPECT_TRUE(sorter.EofFlag());
  sorter.EndSort();
  EXPECT_TRUE(stack.IsEmpty());
  EXPECT_EQ(sorter.MemoryUsed(), 0u);
}

TEST_F(NvxSorterTest, UnbalancedEndSortRaises) {
  EXPECT_THROW(sorter.EndSort(), ENvxStackError);
  sorter.BeginSort();
  stack.PushString("left behind"); // pushed inside the sort and never popped
  // The string lies above what BeginSort left on the stack, so EndSort finds the stack out of
  // balance and raises.
  EXPECT_THROW(sorter.EndSort(), ENvxStackError);
}

TEST_F(NvxSorterTest, AnAddThatFindsNoMemorySetsTheFlagAndKeepsTheSort) {
  sorter.BeginSort();
  sorter.SetMemoryLimit(8192);
  uint32_t added = 0;
  while (!sorter.EofFlag()) {
    AddRec(sorter, static_cast<int32_t>(added % 7), added);
    // Counts only accepted records; the add that sets the flag also ends the loop, so added must
    // equal Count.
    if (!sorter.EofFlag()) ++added;
  }
  EXPECT_GT(added, 50u);
  EXPECT_EQ(sorter.Count(), added);
  EXPECT_LE(sorter.MemoryUsed(), sorter.MemoryLimit());
  // Wide strings fail the same way; a text too long for a record always does.
  sorter.AddWideString(u"x");
  EXPECT_EQ(sorter.Count(), added);
  sorter.SetMemoryLimit(SIZE_MAX);
  sorter.Clear();
  // One character over the maximum is refused even with the memory limit lifted, and the next
  // text, of exactly the maximum, is accepted.
  sorter.AddWideString(std::u16string(TNvxSorter::kMaxWideStringChars + 1, u'w'));
  EXPECT_TRUE(sorter.EofFlag());
  EXPECT_EQ(sorter.Count(), 0u);
  sorter.AddWideString(std::u16string(TNvxSorter::kMaxWideStringChars, u'w'));
  EXPECT_EQ(sorter.Count(), 1u);
  EXPECT_EQ(sorter.NextWideString(), u""); // not sorted yet: nothing to read
  // Rewind alone makes the added record readable, with no Sort before it.
  sorter.Rewind();
  EXPECT_EQ(sorter.NextWideString().size(), TNvxSorter::kMaxWideStringChars);
  sorter.EndSort();
}

TEST_F(NvxSorterTest, RecordsKeptBeforeAFailedAddSortCompletely) {
  sorter.BeginSort();
  sorter.SetMemoryLimit(16384);
  uint32_t n = 0;
  // The break skips the increment, so n is the number of records kept. 7919 % 101 is 41, so the
  // keys run 0, 41, 82, 22 and repeat after 101 records, which gives ties between n and n + 101.
  for (;; ++n) {
    AddRec(sorter, static_cast<int32_t>((n * 7919) % 101), n);
    if (sorter.EofFlag()) break;
  }
  // The outer sort's memory counts while an inner one runs.
  sorter.SetMemoryLimit(sorter.MemoryUsed());
  sorter.BeginSort();
  AddRec(sorter, 1, 1);
  EXPECT_TRUE(sorter.EofFlag());
  EXPECT_EQ(sorter.Count(), 0u);
  sorter.EndSort();
  EXPECT_TRUE(sorter.EofFlag());

  // The tight limit still holds here, so Sort must order the kept records without being allowed
  // more memory.
  sorter.Sort(KeyBefore);
  const std::vector<Rec> got = ReadAll(sorter);
  ASSERT_EQ(got.size(), n);
  for (size_t i = 1; i < got.size(); ++i) {
    ASSERT_LE(got[i - 1].Key, got[i].Key);
    if (got[i - 1].Key == got[i].Key) {
      ASSERT_LT(got[i - 1].Number, got[i].Number);
    }
  }
  sorter.EndSort();
}

TEST_F(NvxSorterTest, AMillionRecordsSortByKeyWithTiesInOrderOfAdding) {
  constexpr uint32_t kCount = 1'000'000;
  std::mt19937 random(20240105);
  sorter.BeginSort();
  // The cast comes before the subtraction so that keys can go negative: they run from -2500 to
  // 2499. A million records over 5000 keys make about 200 ties a key, and the fixed seed repeats
  // the same data on each run.
  for (uint32_t i = 0; i < kCount; ++i) AddRec(sorter, static_cast<int32_t>(random() % 5000) - 2500, i);
  ASSERT_FALSE(sorter.EofFlag());
  sorter.Sort(KeyBefore);
  Rec previous{INT32_MIN, 0};
  uint32_t read = 0;
  std::vector<bool> seen(kCount);
  while (!sorter.Eof()) {
    Rec r;
    sorter.Next(&r);
    ASSERT_LE(previous.Key, r.Key) << read;
    if (read > 0 && previous.Key == r.Key) {
      ASSERT_LT(previous.Number, r.Number) << read;
    }
    // No number may come twice; together with the final count of kCount, this shows that no record
    // was lost or doubled.
    ASSERT_FALSE(seen[r.Number]);
    seen[r.Number] = true;
    previous = r;
    ++read;
  }
  EXPECT_EQ(read, kCount);
  sorter.EndSort();
}

TEST_F(NvxSorterTest, EveryRecordSizeSortsStablyWhereverItsBytesLie) {
  // Small records of one size are moved whole; others and mixed sizes go through the index.
  struct Case {
    size_t size;
    bool mixed;   // every third record a byte longer
    bool starved; // no memory beyond what the records hold
  } cases[] = {{4, false, false},  {8, false, false},  {12, false, false}, {16, false, false}, {20, false, false},
               {24, false, false}, {32, false, false}, {33, false, false}, {48, false, false}, {49, false, false},
               {100, false, false}, {12, true, false}, {20, false, true},  {48, false, true}};
  for (const Case& c : cases) {
    std::mt19937 random(static_cast<uint32_t>(c.size));
    sorter.BeginSort();
    // The spare byte is for the mixed case, whose longer records are c.size + 1 bytes.
    std::vector<uint8_t> record(c.size + 1);
    constexpr uint32_t kCount = 3000;
    for (uint32_t i = 0; i < kCount; ++i) {
      const uint16_t key = static_cast<uint16_t>(random() % 50);
      std::memcpy(record.data(), &key, 2);
      // On a little-endian machine these are the low two bytes of i, enough for numbers below
      // 3000. At the smallest size, 4, they sit right behind the key without overlapping it.
      std::memcpy(record.data() + c.size - 2, &i, 2); // the order of adding, at the record's end
      sorter.Add(record.data(), static_cast<uint16_t>(c.size + (c.mixed && i % 3 == 0)));
    }
    ASSERT_FALSE(sorter.EofFlag());
    // Set after the adds and before Sort, so the records fit but Sort gets no further memory.
    if (c.starved) sorter.SetMemoryLimit(sorter.MemoryUsed());
    sorter.Sort([](const uint8_t* a, const uint8_t* b, bool&, void*) {
      uint16_t ka, kb;
      std::memcpy(&ka, a, 2);
      std::memcpy(&kb, b, 2);
      return ka < kb;
    });
    uint16_t lastKey = 0, lastOrder = 0;
    uint32_t read = 0;
    while (!sorter.Eof()) {
      const uint16_t size = sorter.Next(record.data());
      uint16_t key, order;
      std::memcpy(&key, record.data(), 2);
      std::memcpy(&order, record.data() + c.size - 2, 2);
      // The expected size follows from the order number: in the mixed case of 12, record 3 has 13
      // bytes and record 4 has 12.
      ASSERT_EQ(size, c.size + (c.mixed && order % 3 == 0 ? 1 : 0));
      if (read > 0) {
        ASSERT_LE(lastKey, key) << c.size;
        if (lastKey == key) {
          ASSERT_LT(lastOrder, order) << c.size;
        }
      }
      lastKey = key;
      lastOrder = order;
      ++read;
    }
    EXPECT_EQ(read, kCount) << c.size;
    // The same sorter serves the next case, which must not start under a starved limit.
    sorter.SetMemoryLimit(SIZE_MAX);
    sorter.EndSort();
  }
}
