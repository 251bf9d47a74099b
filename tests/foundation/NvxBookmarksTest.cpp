/*
 * Drives bookmark lists through growth, deletion, sorting, bulk copies and record renumbering, and
 * compares the raw slots with expected vectors. A deleted entry stays as a 0 slot until packing,
 * or until it is at the end, where Top drops below it. Tests therefore check slots, Top and
 * LiveCount separately: a list can have fewer live entries than slots. Fill builds a list with
 * gaps and SlotsOf reads it back. The last tests repeat lookups while entries change, so that an
 * index kept by the list must agree with its slots.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "foundation/NvxBitArray.h"
#include "foundation/NvxBookmarks.h"
#include "platform/Exception.h"

namespace {

using Ints = std::vector<int32_t>;

// Reads up to Top and not LiveCount, so gaps show up as 0 and anything that wrongly lowers Top
// shows up as a shorter vector.
Ints SlotsOf(const TNvxBookmarkList& list) {
  Ints slots;
  for (int32_t i = 0; i < list.Top(); ++i) slots.push_back(list.Items(i));
  return slots;
}

// A list whose slots are exactly Slots (0 for a deleted entry).
void Fill(TNvxBookmarkList& list, const Ints& slots) {
  list.Clear();
  // A gap is first added as a 1 and deleted below, because gaps come from Delete. Zeros at the end
  // of Slots do not remain: {8, 0, 3, 0} leaves three slots, since deleting the last one lowers
  // Top.
  for (int32_t v : slots) list.Add(v == 0 ? 1 : v);
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i] == 0) list.Delete(static_cast<int32_t>(i));
}

} // namespace

// ---- capacity

TEST(NvxBookmarkList, FirstCapacityIs1024ThenDoubles) {
  // The first block has 1024 slots even though 5000 are asked for here.
  TNvxBookmarkList list(5000);
  EXPECT_EQ(list.Capacity(), 1024);
  for (int32_t i = 1; i <= 1024; ++i) list.Add(i);
  EXPECT_EQ(list.Capacity(), 1024);
  list.Add(1025);
  EXPECT_EQ(list.Capacity(), 2048);
  EXPECT_EQ(list.Items(1024), 1025);
  EXPECT_EQ(list.Items(0), 1); // the slots survive the move

  list.SetCapacity(3000); // a list with slots takes the number asked
  EXPECT_EQ(list.Capacity(), 3000);
  // A request below the present capacity is ignored, and Clear further down empties the list
  // without giving up its slots.
  list.SetCapacity(10);
  EXPECT_EQ(list.Capacity(), 3000);
  list.Clear();
  EXPECT_EQ(list.Capacity(), 3000);

  TNvxBookmarkList none(0); // nothing asked: no slots until the first Add
  EXPECT_EQ(none.Capacity(), 0);
  none.Add(7);
  EXPECT_EQ(none.Capacity(), 1024);
}

// ---- deleting, packing, ranks

TEST(NvxBookmarkList, DeleteMarksSlotsAndLowersTopPastTrailingGaps) {
  TNvxBookmarkList list(0);
  for (int32_t v : {5, 7, 9}) list.Add(v);
  list.Delete(2);
  EXPECT_EQ(list.Top(), 2);
  EXPECT_EQ(list.LiveCount(), 2);
  list.Delete(0);
  EXPECT_EQ(SlotsOf(list), (Ints{0, 7}));
  EXPECT_EQ(list.Top(), 2);
  EXPECT_EQ(list.LiveCount(), 1);
  // Three calls that must not lower LiveCount a second time: a slot already 0, a negative index,
  // and index 2, which equals Top.
  list.Delete(0); // a deleted slot: nothing
  list.Delete(-1);
  list.Delete(2);
  EXPECT_EQ(list.LiveCount(), 1);
  list.Pack();
  EXPECT_EQ(SlotsOf(list), (Ints{7}));
  EXPECT_EQ(list.LiveCount(), 1);

  list.Delete(0); // the last entry: Top drops to 0
  EXPECT_EQ(list.Top(), 0);
  EXPECT_EQ(list.LiveCount(), 0);
}

TEST(NvxBookmarkList, DeletingTheLastEntryDropsEveryTrailingGap) {
  TNvxBookmarkList list(0);
  Fill(list, {4, 0, 0, 8});
  // With slot 3 gone, the gaps in slots 2 and 1 are at the end as well, so Top falls from 4 to 1
  // in one call.
  list.Delete(3);
  EXPECT_EQ(list.Top(), 1);
  EXPECT_EQ(SlotsOf(list), (Ints{4}));
}

TEST(NvxBookmarkList, WalkingAndRanksSkipDeletedSlots) {
  TNvxBookmarkList list(0);
  Fill(list, {5, 0, 9});
  EXPECT_EQ(list.FirstIndex(), 0);
  EXPECT_EQ(list.LastIndex(), 2);
  EXPECT_EQ(list.NextIndex(0), 2);
  EXPECT_EQ(list.NextIndex(2), -1);
  EXPECT_EQ(list.NextIndex(3), -1);
  EXPECT_EQ(list.PriorIndex(2), 0);
  EXPECT_EQ(list.PriorIndex(0), -1);
  EXPECT_EQ(list.PriorIndex(-1), -1);
  // A rank counts the live entries ahead of the number, whereas IndexOf gives the raw slot: 9 is
  // in slot 2 but has rank 1.
  EXPECT_EQ(list.RankOf(5), 0);
  EXPECT_EQ(list.RankOf(9), 1);
  // Slot 1 does hold 0, yet 0 marks a gap and must not be found as a number.
  EXPECT_EQ(list.RankOf(0), -1);
  EXPECT_EQ(list.RankOf(6), -1);
  EXPECT_EQ(list.IndexOf(9), 2);
  EXPECT_EQ(list.IndexOf(0), -1);
  EXPECT_EQ(list.IndexOf(-3), -1);

  Fill(list, {0, 0, 3});
  EXPECT_EQ(list.FirstIndex(), 2);
  list.Clear();
  EXPECT_EQ(list.FirstIndex(), -1);
  EXPECT_EQ(list.LastIndex(), -1);
}

TEST(NvxBookmarkList, ToggleRemovesOrAppends) {
  TNvxBookmarkList list(0);
  for (int32_t v : {5, 6}) list.Add(v);
  list.Toggle(5);
  EXPECT_EQ(SlotsOf(list), (Ints{0, 6}));
  EXPECT_EQ(list.LiveCount(), 1);
  // The number comes back at the end and not in its old gap, so its rank changes from 0 to 1.
  list.Toggle(5);
  EXPECT_EQ(SlotsOf(list), (Ints{0, 6, 5}));
  EXPECT_EQ(list.LiveCount(), 2);
  EXPECT_EQ(list.RankOf(5), 1);
  list.Remove(6);
  list.Remove(42); // absent: nothing
  EXPECT_EQ(SlotsOf(list), (Ints{0, 0, 5}));
  EXPECT_EQ(list.LiveCount(), 1);
}

TEST(NvxBookmarkList, PackKeepsOrderAndDropsNonPositiveSlots) {
  TNvxBookmarkList list(0);
  Fill(list, {4, 0, 2, 0, 0, 9, 1});
  list.SetItem(2, -5); // a raw value below 1 counts as deleted for Pack
  list.Pack();
  EXPECT_EQ(SlotsOf(list), (Ints{4, 9, 1}));
}

// ---- raw slots and insertion

TEST(NvxBookmarkList, InsertMovesTheRestUp) {
  TNvxBookmarkList list(0);
  for (int32_t v : {1, 3}) list.Add(v);
  list.Insert(1, 2);
  list.Insert(0, 0 + 7);
  // Inserting at Top itself is allowed and appends; one index further is refused, as the test of
  // bad indices shows.
  list.Insert(list.Top(), 4);
  EXPECT_EQ(SlotsOf(list), (Ints{7, 1, 2, 3, 4}));
  EXPECT_EQ(list.LiveCount(), 5);

  TNvxBookmarkList full(0); // insertion into a full list grows it
  for (int32_t i = 1; i <= 1024; ++i) full.Add(i);
  full.Insert(0, 5000);
  EXPECT_EQ(full.Capacity(), 2048);
  EXPECT_EQ(full.Items(0), 5000);
  // The entry from slot 1023 has moved up by one into the newly grown part.
  EXPECT_EQ(full.Items(1024), 1024);
}

TEST(NvxBookmarkList, IndicesOutsideTheSlotsAreRefused) {
  TNvxBookmarkList list(0);
  for (int32_t v : {1, 2, 3}) list.Add(v);
  // Index 3 equals Top but lies well inside the 1024 slots allocated by the first Add, so the
  // limit checked must be Top and not Capacity.
  for (int32_t bad : {-1, 3, 1024, 1 << 30}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW((void)list.Items(bad), platform::EListError);
    EXPECT_THROW(list.SetItem(bad, 9), platform::EListError);
  }
  EXPECT_THROW(list.Insert(-1, 9), platform::EListError);
  EXPECT_THROW(list.Insert(4, 9), platform::EListError);
  EXPECT_EQ(SlotsOf(list), (Ints{1, 2, 3}));
  EXPECT_EQ(list.LiveCount(), 3);

  list.SetItem(1, 0); // a raw store changes neither count
  EXPECT_EQ(list.LiveCount(), 3);
  EXPECT_EQ(list.Top(), 3);
}

// ---- whole lists

TEST(NvxBookmarkList, AssignCopiesLiveEntriesInOrder) {
  TNvxBookmarkList source(0);
  Fill(source, {8, 0, 3, 0});
  TNvxBookmarkList dest(0);
  dest.Add(99);
  dest.Assign(source);
  EXPECT_EQ(SlotsOf(dest), (Ints{8, 3}));
  EXPECT_EQ(dest.LiveCount(), 2);

  Fill(source, {8, 0, 3});
  // Source and destination share their slots here, so the copy must not clear the list before
  // reading it.
  source.Assign(source); // onto itself: its live entries
  EXPECT_EQ(SlotsOf(source), (Ints{8, 3}));
  EXPECT_EQ(source.LiveCount(), 2);
}

TEST(NvxBookmarkList, AssignBitsNumbersRecordsFromOne) {
  TNvxBitArray bits(20, false);
  // Bit b stands for record b + 1, so bits 0, 3 and 19 give 1, 4 and 20.
  for (int32_t b : {0, 3, 19}) bits.Include(b);
  TNvxBookmarkList list(0);
  list.Add(5);
  list.AssignBits(bits);
  EXPECT_EQ(SlotsOf(list), (Ints{1, 4, 20}));

  uint8_t buffer[2] = {0xFF, 0xFF}; // bits past BitCount in the last byte are not records
  // The first argument is the highest bit, so 9 makes an array of 10 bits. All 16 bits of the
  // buffer are set, but only records 1 to 10 may come out.
  auto wrapped = TNvxBitArray::CreateOnBuffer(9, buffer);
  list.AssignBits(*wrapped);
  EXPECT_EQ(list.LiveCount(), 10);
  EXPECT_EQ(list.Items(9), 10);
}

TEST(NvxBookmarkList, CopyLiveToWritesOnlyLiveEntries) {
  TNvxBookmarkList list(0);
  Fill(list, {6, 0, 2, 0, 4});
  Ints out(4, -1);
  EXPECT_EQ(list.CopyLiveTo(out), 3);
  EXPECT_EQ(out, (Ints{6, 2, 4, -1}));
  Ints small(2, -1);
  // Three live entries do not fit into two places; the size is checked before anything is written,
  // which the untouched -1 values prove.
  EXPECT_THROW(list.CopyLiveTo(small), EhvPreconditionFailed);
  EXPECT_EQ(small, (Ints{-1, -1}));
}

// ---- sorting

TEST(NvxBookmarkList, SortPutsDeletedSlotsFirst) {
  TNvxBookmarkList list(0);
  Fill(list, {3, 0, 2, 2});
  // Sorting covers gaps too. The 0 moves from slot 1 to the front, so Top stays 4 while three
  // entries are live.
  list.Sort();
  EXPECT_EQ(SlotsOf(list), (Ints{0, 2, 2, 3}));
  EXPECT_EQ(list.LiveCount(), 3);
  EXPECT_EQ(list.Top(), 4);
}

TEST(NvxBookmarkList, SortsTwoMillionOrderedOrReversedNumbers) {
  // The first-slot-pivot quicksort recursed once per element on these inputs.
  constexpr int32_t n = 2'000'000;
  TNvxBookmarkList list(0);
  for (int32_t i = 1; i <= n; ++i) list.Add(i);
  list.Sort();
  EXPECT_EQ(list.Items(0), 1);
  EXPECT_EQ(list.Items(n - 1), n);

  list.Clear();
  for (int32_t i = n; i >= 1; --i) list.Add(i);
  list.Sort();
  // Samples a slot every 99,991 places instead of all two million; after sorting, slot i must hold
  // i + 1.
  for (int32_t i = 0; i < n; i += 99'991) ASSERT_EQ(list.Items(i), i + 1);

  list.Clear();
  for (int32_t i = 0; i < n; ++i) list.Add(7); // all equal
  list.Sort();
  EXPECT_EQ(list.Items(n - 1), 7);
}

TEST(NvxBookmarkList, SortAgreesWithAReferenceOnRandomLists) {
  std::mt19937 rng(1108);
  for (int round = 0; round < 20; ++round) {
    TNvxBookmarkList list(0);
    Ints expected;
    const int count = std::uniform_int_distribution<int>(0, 3000)(rng);
    for (int i = 0; i < count; ++i) {
      const int32_t v = std::uniform_int_distribution<int32_t>(1, 500)(rng);
      list.Add(v);
      expected.push_back(v);
    }
    // Lists of fewer than four entries get no deletions, so the range 0 to count - 1 is never
    // formed for an empty list. The same slot may be drawn twice; the second deletion changes
    // nothing.
    for (int i = 0; i < count / 4; ++i) {
      const int32_t at = std::uniform_int_distribution<int32_t>(0, count - 1)(rng);
      list.Delete(at);
      if (at < static_cast<int32_t>(expected.size())) expected[at] = 0;
    }
    // The vector kept its full length with zeros at the end. They must be cut off before sorting,
    // or they would move to the front and no longer match the list's slots.
    expected.resize(list.Top()); // trailing deletions lowered Top
    std::sort(expected.begin(), expected.end());
    list.Sort();
    ASSERT_EQ(SlotsOf(list), expected);
  }
}

// ---- following record moves, and lookups once the list keeps an index

TEST(NvxBookmarkList, RecordMovedDeletesEveryEntryAndRenumbersEveryEntryOfTheMovedRecord) {
  // Before and After are raw slots, with 0 for a gap, and Live is the expected count. In the
  // second case the two 2s become 0 and the three 5s become 2, which leaves 9 and three 2s: four
  // live entries.
  struct Case {
    const char* Name;
    Ints Before;
    int32_t Deleted;
    int32_t Moved;
    Ints After;
    int32_t Live;
  };
  const Case cases[] = {
      {"the moved record's mark follows it", {2, 7, 5}, 2, 5, {0, 7, 2}, 2},
      {"duplicates of both go together", {5, 2, 9, 5, 2, 5}, 2, 5, {2, 0, 9, 2, 0, 2}, 4},
      {"no record moved (the last was deleted)", {3, 8, 3}, 8, 0, {3, 0, 3}, 2},
      {"moved equal to deleted moves nothing", {4, 6}, 6, 6, {4}, 1},
      {"unmarked deleted record", {4, 6}, 9, 6, {4, 9}, 2},
      {"trailing deleted entries lower Top", {1, 4, 4}, 4, 0, {1}, 1},
      {"a deleted record below 1 changes nothing", {1, 2}, 0, 2, {1, 2}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TNvxBookmarkList list(0);
    Fill(list, c.Before);
    list.RecordMoved(c.Deleted, c.Moved);
    EXPECT_EQ(SlotsOf(list), c.After);
    EXPECT_EQ(list.LiveCount(), c.Live);
  }
}

// A list driven by random operations answers every lookup as a plain vector
// does, before and after it has built its index: lookups are repeated until
// the list indexes itself, and the operations then keep or drop the index.
TEST(NvxBookmarkList, LookupsAgreeWithAPlainVectorThroughEveryChange) {
  // The fixed seed repeats the same operations on each run, so a failing step number can be
  // reached again.
  std::mt19937 random(20261216);
  TNvxBookmarkList list(0);
  // Mirrors the raw slots, with 0 for a gap. It must never end in a gap, so each branch that makes
  // one calls trim, just as the list lowers Top.
  Ints model;
  int32_t live = 0;
  const auto trim = [&] {
    while (!model.empty() && model.back() < 1) model.pop_back();
  };
  // Duplicates are common here, and a lookup must answer the lowest slot holding the number.
  // Values below 1 are never found, though gaps hold 0.
  const auto firstOf = [&](int32_t v) -> int32_t {
    if (v < 1) return -1;
    const auto at = std::find(model.begin(), model.end(), v);
    return at == model.end() ? -1 : static_cast<int32_t>(at - model.begin());
  };
  for (int32_t v = 1; v <= 300; ++v) {
    list.Add(v % 97 + 1); // duplicates from the start
    model.push_back(v % 97 + 1);
    ++live;
  }
  for (int step = 0; step < 6000; ++step) {
    const int32_t v = static_cast<int32_t>(random() % 120) + 1;
    switch (random() % 12) {
    case 0:
    case 1:
      list.Add(v);
      model.push_back(v);
      ++live;
      break;
    case 2:
      // Only the first of several equal entries goes. The list's Remove is also called for absent
      // numbers, which must leave it unchanged.
      if (const int32_t at = firstOf(v); at >= 0) {
        model[static_cast<size_t>(at)] = 0;
        --live;
        trim();
      }
      list.Remove(v);
      break;
    case 3:
      if (!model.empty()) {
        const auto at = static_cast<int32_t>(random() % model.size());
        if (model[static_cast<size_t>(at)] >= 1) {
          model[static_cast<size_t>(at)] = 0;
          --live;
          trim();
        }
        list.Delete(at);
      }
      break;
    case 4:
      if (!model.empty()) {
        const auto at = static_cast<int32_t>(random() % model.size());
        // A raw store leaves the live count alone even when it fills a gap, so live is not raised
        // here and may differ from the number of filled slots.
        model[static_cast<size_t>(at)] = v;
        list.SetItem(at, v);
      }
      break;
    case 5: {
      const int32_t moved = static_cast<int32_t>(random() % 120);
      // Both changes are made in one pass, so a slot just renumbered to v is not then deleted as
      // v. Trimming waits until the loop ends because it shortens the vector being walked.
      for (int32_t& slot : model) {
        if (slot == v) {
          slot = 0;
          --live;
        } else if (moved >= 1 && moved != v && slot == moved) {
          slot = v;
        }
      }
      trim();
      list.RecordMoved(v, moved);
      break;
    }
    case 6:
      if (random() % 8 == 0) {
        const auto at = static_cast<int32_t>(random() % (model.size() + 1));
        model.insert(model.begin() + at, v);
        ++live;
        list.Insert(at, v);
      }
      break;
    case 7:
      if (random() % 16 == 0) {
        std::erase_if(model, [](int32_t slot) { return slot < 1; });
        list.Pack();
        // Takes over the list's own count, because raw stores may have left the running count
        // apart from the entries that packing keeps.
        live = list.LiveCount();
      }
      break;
    default: // lookups; those of absent numbers scan the whole list and soon earn the index
      // Stored numbers stay within 1 to 120, so v + 200 is always absent.
      for (const int32_t probe : {v, v + 1, v + 2, v + 200})
        ASSERT_EQ(list.IndexOf(probe), firstOf(probe)) << "step " << step << " probe " << probe;
      break;
    }
    ASSERT_EQ(SlotsOf(list), model) << "step " << step;
    ASSERT_EQ(list.LiveCount(), live) << "step " << step;
  }
  // The probes 0 and 121 lie just outside the stored numbers and must both give -1.
  for (int32_t probe = 0; probe <= 121; ++probe) EXPECT_EQ(list.IndexOf(probe), firstOf(probe)) << probe;
}

TEST(NvxBookmarkList, RenumberingEveryEntryOfALongListOneByOneFindsEachFirst) {
  // A deletion walk: record r goes, the last record n takes its number. The
  // index keeps the first slot of each number while the walk runs.
  constexpr int32_t kRecords = 20000;
  TNvxBookmarkList list(0);
  for (int32_t r = 1; r <= kRecords; r += 2) list.Add(r);
  // The even numbers run downwards, so the first record moved, 20000, is in slot 10000, right
  // behind the odd ones.
  for (int32_t r = kRecords; r >= 1; r -= 2) list.Add(r); // every even number once, the odd ones once
  int32_t count = kRecords;
  for (int32_t r = 1; r <= kRecords / 4; ++r) {
    ASSERT_EQ(list.IndexOf(r) >= 0, true) << r;
    // The first call empties slot 0, which held 1, and writes 1 into slot 10000. Deleted numbers
    // end at 5000 and moved ones start above 15000, so the two ranges never meet and each r is
    // still marked when its turn comes.
    list.RecordMoved(r, count);
    --count;
  }
  EXPECT_EQ(list.LiveCount(), kRecords - kRecords / 4);
  for (int32_t r = 1; r <= kRecords / 4; ++r) EXPECT_GE(list.IndexOf(r), 0) << "moved into " << r;
  for (int32_t r = count + 1; r <= kRecords; ++r) EXPECT_EQ(list.IndexOf(r), -1) << "gone " << r;
}
