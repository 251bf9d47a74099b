// An insertion at the place a look-up noted (FindInsertPlace, then Insert),
// and one at the place the insertion before it left (the key after it):
// the same file as plain insertions through every split, the key before
// answered as PriorBefore answers it, duplicates still refused, and a place
// that a change in between moved is searched anew rather than trusted.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/storage/BTreeTestSupport.h"

namespace btreetest {
namespace {

struct OrderCase {
  const char* Name;
  int16_t Level;
  int32_t Count;
};

std::vector<int32_t> Values(const OrderCase& Case) {
  std::vector<int32_t> values(static_cast<size_t>(Case.Count));
  for (int32_t i = 0; i < Case.Count; ++i) values[static_cast<size_t>(i)] = i + 1;
  if (std::string(Case.Name) == "descending") std::reverse(values.begin(), values.end());
  if (std::string(Case.Name) == "shuffled") std::shuffle(values.begin(), values.end(), std::mt19937(7));
  return values;
}

class NvxBTreeInsertPlace : public testing::TestWithParam<OrderCase> {};

TEST_P(NvxBTreeInsertPlace, InsertingAtTheNotedPlaceWritesTheSameFileAsPlainInsertions) {
  const OrderCase& c = GetParam();
  TreeFiles files;
  int32_t keyLength = 60;
  auto plain = files.NewTree(c.Level, keyLength);
  auto placed = files.NewTree(c.Level, keyLength);
  ASSERT_EQ(plain->CreateFile(u"plain.ind", 4096, keyLength), 0);
  ASSERT_EQ(placed->CreateFile(u"placed.ind", 4096, keyLength), 0);
  const ModelLess less{keyLength};
  std::set<std::string, ModelLess> model(less);
  std::string before(static_cast<size_t>(keyLength), '\0');
  for (int32_t v : Values(c)) {
    const std::string key = MakeKey(keyLength, v, static_cast<uint32_t>(v) * 3);
    const int16_t found = placed->FindInsertPlace(Bytes(key), Bytes(before));
    const auto next = model.lower_bound(key);
    if (next == model.begin()) {
      ASSERT_EQ(found, kNvxBTreeNoKey) << v;
    } else {
      ASSERT_EQ(found, kNvxBTreeOk) << v;
      ASSERT_EQ(before, *std::prev(next)) << v;
    }
    ASSERT_EQ(placed->Insert(Bytes(key)), kNvxBTreeOk) << v;
    ASSERT_EQ(plain->Insert(Bytes(key)), kNvxBTreeOk) << v;
    model.insert(key);
    // A key stored already is refused at its place as by a search.
    if (v % 97 == 0) {
      ASSERT_EQ(placed->FindInsertPlace(Bytes(key), Bytes(before)), found == kNvxBTreeNoKey ? 1 : 0);
      ASSERT_EQ(placed->Insert(Bytes(key)), kNvxBTreeNoKey) << v;
    }
  }
  EXPECT_GE(placed->GetHeight(), 3) << "the keys must split leaves and inner pages";
  int32_t count, repeats;
  ASSERT_EQ(placed->CountKeys(count, repeats), kNvxBTreeOk);
  EXPECT_EQ(count, c.Count);
  EXPECT_EQ(repeats, 0);
  ASSERT_EQ(plain->CloseFile(), 0);
  ASSERT_EQ(placed->CloseFile(), 0);
  EXPECT_EQ(ReadAllBytes(files.Path("placed.ind")), ReadAllBytes(files.Path("plain.ind")));
}

INSTANTIATE_TEST_SUITE_P(Orders, NvxBTreeInsertPlace,
                         testing::Values(OrderCase{"ascending", 5, 6000}, OrderCase{"descending", 5, 6000},
                                         OrderCase{"shuffled", 5, 6000}, OrderCase{"shuffled", 3, 6000}),
                         [](const auto& info) {
                           return std::string(info.param.Name) + "_level" + std::to_string(info.param.Level);
                         });

// Keys 2, 4, .. 2 * Count in a tree of several levels.
std::unique_ptr<TNvxBTree> EvenKeys(TreeFiles& Files, int32_t& KeyLength, int32_t Count) {
  auto tree = Files.NewTree(5, KeyLength);
  EXPECT_EQ(tree->CreateFile(u"even.ind", 4096, KeyLength), 0);
  for (int32_t v = 2; v <= 2 * Count; v += 2)
    EXPECT_EQ(tree->Insert(Bytes(MakeKey(KeyLength, v, static_cast<uint32_t>(v)))), kNvxBTreeOk);
  return tree;
}

std::vector<std::string> Walk(TNvxBTree& Tree, int32_t KeyLength) {
  std::vector<std::string> keys;
  std::string key(static_cast<size_t>(KeyLength), '\0');
  for (int16_t r = Tree.First(Bytes(key)); r == kNvxBTreeOk; r = Tree.Next(Bytes(key))) keys.push_back(key);
  return keys;
}

TEST(NvxBTreeInsertPlace, AChangeBetweenLookUpAndInsertionSendsTheInsertionToSearch) {
  TreeFiles files;
  int32_t keyLength = 60;
  auto tree = EvenKeys(files, keyLength, 6000);
  ASSERT_GE(tree->GetHeight(), 3);
  std::string before(static_cast<size_t>(keyLength), '\0');
  const ModelLess less{keyLength};
  std::set<std::string, ModelLess> model(less);
  for (const std::string& key : Walk(*tree, keyLength)) model.insert(key);
  auto key = [&](int32_t v) { return MakeKey(keyLength, v, static_cast<uint32_t>(v)); };
  auto insert = [&](const std::string& k) {
    ASSERT_EQ(tree->Insert(Bytes(k)), kNvxBTreeOk);
    model.insert(k);
  };
  auto erase = [&](const std::string& k) {
    ASSERT_EQ(tree->Delete(Bytes(k)), kNvxBTreeOk);
    model.erase(k);
  };

  // Another key goes in first, into the same leaf and through splits of it.
  ASSERT_EQ(tree->FindInsertPlace(Bytes(key(1001)), Bytes(before)), kNvxBTreeOk);
  for (int32_t v = 6001; v < 6400; v += 2) insert(key(v));
  insert(key(1003));
  insert(key(1001));
  // A deletion beside the place, and the key before it taken away.
  ASSERT_EQ(tree->FindInsertPlace(Bytes(key(2001)), Bytes(before)), kNvxBTreeOk);
  EXPECT_EQ(before, key(2000));
  erase(key(2000));
  erase(key(2002));
  insert(key(2001));
  // The place of one key does not serve another.
  ASSERT_EQ(tree->FindInsertPlace(Bytes(key(3001)), Bytes(before)), kNvxBTreeOk);
  insert(key(4001));
  insert(key(3001));
  // Emptied and filled again in between.
  ASSERT_EQ(tree->FindInsertPlace(Bytes(key(5001)), Bytes(before)), kNvxBTreeOk);
  ASSERT_EQ(tree->Clear(), kNvxBTreeOk);
  model.clear();
  insert(key(9));
  insert(key(5001));

  const std::vector<std::string> walked = Walk(*tree, keyLength);
  EXPECT_EQ(walked, std::vector<std::string>(model.begin(), model.end()));
  int32_t count, repeats;
  ASSERT_EQ(tree->CountKeys(count, repeats), kNvxBTreeOk);
  EXPECT_EQ(repeats, 0);
}

TEST(NvxBTreeInsertPlace, TheLookUpLeavesTheStateByteAndTheInsertionClearsItBesideEqualParts) {
  TreeFiles files;
  int32_t keyLength = 12;
  auto tree = EvenKeys(files, keyLength, 2000);
  std::string before(static_cast<size_t>(keyLength), '\0');
  struct Case {
    int32_t RecordNo;
    uint32_t Value;
    uint8_t StateAfterInsert;
  };
  // Keys order by value, then record number; a stored key of equal value
  // clears the state byte as it does in a searching insertion.
  for (const Case c : {Case{5001, 1000, 0}, Case{5002, 1001, 1}, Case{1, 3000, 0}, Case{5003, 1, 1}}) {
    SCOPED_TRACE(c.Value);
    const std::string key = MakeKey(keyLength, c.RecordNo, c.Value);
    tree->SetStateByte(1);
    ASSERT_LE(tree->FindInsertPlace(Bytes(key), Bytes(before)), kNvxBTreeNoKey);
    EXPECT_EQ(tree->GetStateByte(), 1);
    ASSERT_EQ(tree->Insert(Bytes(key)), kNvxBTreeOk);
    EXPECT_EQ(tree->GetStateByte(), c.StateAfterInsert);
  }
}

// ---- the place an insertion leaves for the key after it

// A deletion forgets the kept place, even of a key that is not stored (and
// then changes nothing): every insertion of this tree searches.
int16_t InsertSearching(TNvxBTree& Tree, const std::string& Key, const std::string& Absent) {
  EXPECT_EQ(Tree.Delete(Bytes(Absent)), kNvxBTreeNoKey);
  return Tree.Insert(Bytes(Key));
}

class NvxBTreeKeptPlace : public testing::TestWithParam<OrderCase> {};

TEST_P(NvxBTreeKeptPlace, InsertingAtTheKeptPlaceWritesTheSameFileAsSearchingInsertions) {
  const OrderCase& c = GetParam();
  TreeFiles files;
  int32_t keyLength = 60;
  auto plain = files.NewTree(c.Level, keyLength);
  auto kept = files.NewTree(c.Level, keyLength);
  ASSERT_EQ(plain->CreateFile(u"plain.ind", 4096, keyLength), 0);
  ASSERT_EQ(kept->CreateFile(u"kept.ind", 4096, keyLength), 0);
  const std::string absent = MakeKey(keyLength, 0, 0);
  for (int32_t v : Values(c)) {
    const std::string key = MakeKey(keyLength, v, static_cast<uint32_t>(v) * 3);
    ASSERT_EQ(kept->Insert(Bytes(key)), kNvxBTreeOk) << v;
    ASSERT_EQ(InsertSearching(*plain, key, absent), kNvxBTreeOk) << v;
    // A key stored already is refused as by a search.
    if (v % 97 == 0) {
      ASSERT_EQ(kept->Insert(Bytes(key)), kNvxBTreeNoKey) << v;
    }
  }
  EXPECT_GE(kept->GetHeight(), 3) << "the keys must split leaves and inner pages";
  EXPECT_EQ(plain->InsertsWithoutSearch(), 0);
  // Ascending keys miss the kept place only after a split or shift of their
  // leaf (a few times per page of 62 keys here) and after a refused key;
  // descending ones never lie above the last.
  if (std::string(c.Name) == "ascending") {
    EXPECT_GE(kept->InsertsWithoutSearch(), c.Count * 3 / 4);
  } else if (std::string(c.Name) == "descending") {
    EXPECT_EQ(kept->InsertsWithoutSearch(), 0);
  }
  int32_t count, repeats;
  ASSERT_EQ(kept->CountKeys(count, repeats), kNvxBTreeOk);
  EXPECT_EQ(count, c.Count);
  EXPECT_EQ(repeats, 0);
  ASSERT_EQ(plain->CloseFile(), 0);
  ASSERT_EQ(kept->CloseFile(), 0);
  EXPECT_EQ(ReadAllBytes(files.Path("kept.ind")), ReadAllBytes(files.Path("plain.ind")));
}

INSTANTIATE_TEST_SUITE_P(Orders, NvxBTreeKeptPlace,
                         testing::Values(OrderCase{"ascending", 5, 6000}, OrderCase{"descending", 5, 6000},
                                         OrderCase{"shuffled", 5, 6000}, OrderCase{"ascending", 3, 6000},
                                         OrderCase{"descending", 3, 6000}, OrderCase{"shuffled", 3, 6000}),
                         [](const auto& info) {
                           return std::string(info.param.Name) + "_level" + std::to_string(info.param.Level);
                         });

// After an insertion (key 2 * Count + 1 into a tree of the even keys up to
// 2 * Count), something happens and the next key goes in: with nothing in
// between and a key right above the last it takes the kept place, as it
// takes the place a deletion of that key left; after any other change of the
// tree, or for a key the kept leaf does not hold, it searches.
// The keys must come out in order either way.
TEST(NvxBTreeKeptPlace, AChangeOrAKeyOutsideTheLeafSendsTheInsertionToSearch) {
  constexpr int32_t kCount = 6000;
  struct Case {
    const char* Name;
    bool Kept;      // the next insertion takes the kept place
    int32_t Next;   // the value inserted next
    std::function<void(TNvxBTree&, std::set<std::string, ModelLess>&, int32_t)> Between;
  };
  const auto none = [](TNvxBTree&, std::set<std::string, ModelLess>&, int32_t) {};
  const int32_t last = 2 * kCount + 1;
  const std::vector<Case> cases = {
      {"nothing, the next key above", true, last + 2, none},
      {"nothing, a key below the last", false, last - 2 * kCount + 2, none},
      {"nothing, the same key again", false, last, none},
      {"a deletion of another key", false, last + 2,
       [](TNvxBTree& Tree, auto& Model, int32_t KeyLength) {
         const std::string key = MakeKey(KeyLength, 100, 100);
         ASSERT_EQ(Tree.Delete(Bytes(key)), kNvxBTreeOk);
         Model.erase(key);
       }},
      // The deletion leaves its place for a key between the ones beside it.
      {"a deletion of the key inserted", true, last + 2,
       [last](TNvxBTree& Tree, auto& Model, int32_t KeyLength) {
         const std::string key = MakeKey(KeyLength, last, static_cast<uint32_t>(last));
         ASSERT_EQ(Tree.Delete(Bytes(key)), kNvxBTreeOk);
         Model.erase(key);
       }},
      {"clear", false, last + 2,
       [](TNvxBTree& Tree, auto& Model, int32_t) {
         ASSERT_EQ(Tree.Clear(), kNvxBTreeOk);
         Model.clear();
       }},
      {"discarded changes", false, last + 2,
       [last](TNvxBTree& Tree, auto& Model, int32_t KeyLength) {
         ASSERT_EQ(Tree.DiscardChanges(), 0); // back to the flushed tree, without the last key
         Model.erase(MakeKey(KeyLength, last, static_cast<uint32_t>(last)));
       }},
      {"refresh", false, last + 2, [](TNvxBTree& Tree, auto&, int32_t) { ASSERT_EQ(Tree.Refresh(), 0); }},
      {"reopen shared", false, last + 2, [](TNvxBTree& Tree, auto&, int32_t) { ASSERT_EQ(Tree.ReopenShared(), 0); }},
      {"close and open", false, last + 2,
       [](TNvxBTree& Tree, auto&, int32_t) {
         ASSERT_EQ(Tree.CloseFile(), 0);
         ASSERT_EQ(Tree.OpenFile(u"even.ind", false, false), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TreeFiles files;
    int32_t keyLength = 60;
    auto tree = EvenKeys(files, keyLength, kCount);
    ASSERT_GE(tree->GetHeight(), 3);
    ASSERT_EQ(tree->Flush(), 0);
    const ModelLess less{keyLength};
    std::set<std::string, ModelLess> model(less);
    for (const std::string& key : Walk(*tree, keyLength)) model.insert(key);
    const auto key = [&](int32_t v) { return MakeKey(keyLength, v, static_cast<uint32_t>(v)); };
    ASSERT_EQ(tree->Insert(Bytes(key(last))), kNvxBTreeOk);
    model.insert(key(last));
    c.Between(*tree, model, keyLength);
    const int64_t before = tree->InsertsWithoutSearch();
    const bool stored = model.count(key(c.Next)) != 0;
    ASSERT_EQ(tree->Insert(Bytes(key(c.Next))), stored ? kNvxBTreeNoKey : kNvxBTreeOk);
    model.insert(key(c.Next));
    EXPECT_EQ(tree->InsertsWithoutSearch() - before, c.Kept ? 1 : 0);
    EXPECT_EQ(Walk(*tree, keyLength), std::vector<std::string>(model.begin(), model.end()));
    int32_t count, repeats;
    ASSERT_EQ(tree->CountKeys(count, repeats), kNvxBTreeOk);
    EXPECT_EQ(repeats, 0);
  }
}

// ---- the place a deletion leaves for the key that moves there

// A key moves: deleted, then inserted under another record number with its
// value kept (a record's keys when the last record takes a deleted one's
// place) or changed by Shift (round within the values: half of them is far
// off every leaf). The moving tree inserts at the place the
// deletion left; the searching one forgets it first. Both must write the
// same bytes through every merge and rotation, and the moves that keep
// their value within the leaf must find the place.
struct MoveCase {
  const char* Name;
  int32_t Shift;      // added to the value of the key that moves
  bool MostlyKept;    // most moves go in without a search
};

class NvxBTreeRemovedPlace : public testing::TestWithParam<MoveCase> {};

TEST_P(NvxBTreeRemovedPlace, AKeyThatMovesGoesBackAsASearchingInsertionPutsIt) {
  const MoveCase& c = GetParam();
  constexpr int32_t kCount = 6000;
  constexpr uint32_t kValues = 4 * kCount + 4; // values 4 .. 4 * kCount, shifted round within
  TreeFiles files;
  int32_t keyLength = 60;
  auto moving = files.NewTree(5, keyLength);
  auto searching = files.NewTree(5, keyLength);
  ASSERT_EQ(moving->CreateFile(u"moving.ind", 4096, keyLength), 0);
  ASSERT_EQ(searching->CreateFile(u"searching.ind", 4096, keyLength), 0);
  const std::string absent = MakeKey(keyLength, 0, 0);
  std::vector<std::string> stored;
  for (int32_t v = 1; v <= kCount; ++v) {
    stored.push_back(MakeKey(keyLength, v, static_cast<uint32_t>(v) * 4));
    ASSERT_EQ(moving->Insert(Bytes(stored.back())), kNvxBTreeOk);
    ASSERT_EQ(searching->Insert(Bytes(stored.back())), kNvxBTreeOk);
  }
  ASSERT_GE(moving->GetHeight(), 3);
  // Deletions of whole records: the last record's keys move to the deleted
  // one's number, until half are gone (leaves merge and rotate on the way).
  std::mt19937 random(11);
  int32_t records = kCount;
  const int64_t before = moving->InsertsWithoutSearch();
  const int64_t searchingBefore = searching->InsertsWithoutSearch();
  for (int32_t round = 0; round < kCount / 2; ++round, --records) {
    const auto gone = static_cast<size_t>(random() % static_cast<uint32_t>(records));
    for (TNvxBTree* tree : {moving.get(), searching.get()})
      ASSERT_EQ(tree->Delete(Bytes(stored[gone])), kNvxBTreeOk) << round;
    const std::string last = stored[static_cast<size_t>(records - 1)];
    stored.pop_back();
    if (gone == stored.size()) continue;
    uint32_t value;
    std::memcpy(&value, last.data() + 4, 4);
    value = (__builtin_bswap32(value) + static_cast<uint32_t>(c.Shift)) % kValues;
    const std::string moved = MakeKey(keyLength, static_cast<int32_t>(gone) + 1, value);
    stored[gone] = moved;
    ASSERT_EQ(moving->Delete(Bytes(last)), kNvxBTreeOk) << round;
    ASSERT_EQ(moving->Insert(Bytes(moved)), kNvxBTreeOk) << round;
    ASSERT_EQ(searching->Delete(Bytes(last)), kNvxBTreeOk) << round;
    ASSERT_EQ(InsertSearching(*searching, moved, absent), kNvxBTreeOk) << round;
  }
  const int64_t kept = moving->InsertsWithoutSearch() - before;
  if (c.MostlyKept) EXPECT_GE(kept, kCount / 2 * 9 / 10);
  else EXPECT_EQ(kept, 0);
  EXPECT_EQ(searching->InsertsWithoutSearch(), searchingBefore);
  const ModelLess less{keyLength};
  std::set<std::string, ModelLess> model(stored.begin(), stored.end(), less);
  EXPECT_EQ(Walk(*moving, keyLength), std::vector<std::string>(model.begin(), model.end()));
  ASSERT_EQ(moving->CloseFile(), 0);
  ASSERT_EQ(searching->CloseFile(), 0);
  EXPECT_EQ(ReadAllBytes(files.Path("moving.ind")), ReadAllBytes(files.Path("searching.ind")));
}

INSTANTIATE_TEST_SUITE_P(Moves, NvxBTreeRemovedPlace,
                         testing::Values(MoveCase{"same_value", 0, true}, MoveCase{"value_between", 1, true},
                                         MoveCase{"value_far_off", 2 * 6000, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The kept place's comparisons meet only stored keys: a key of equal parts
// beside the place clears the state byte as a searching insertion does,
// and a key without one leaves it.
TEST(NvxBTreeKeptPlace, TheStateByteClearsBesideEqualPartsAsInASearch) {
  TreeFiles files;
  int32_t keyLength = 12;
  auto tree = EvenKeys(files, keyLength, 2000);
  const auto insert = [&](int32_t RecordNo, uint32_t Value) {
    tree->SetStateByte(1);
    EXPECT_EQ(tree->Insert(Bytes(MakeKey(keyLength, RecordNo, Value))), kNvxBTreeOk);
    return tree->GetStateByte();
  };
  EXPECT_EQ(insert(5001, 4001), 1);
  const int64_t before = tree->InsertsWithoutSearch();
  EXPECT_EQ(insert(5002, 4001), 0); // equal value, a greater record: the kept place
  EXPECT_EQ(insert(5003, 4003), 1);
  EXPECT_EQ(insert(5004, 4003), 0);
  EXPECT_EQ(tree->InsertsWithoutSearch() - before, 3);
}

// Keys in order among stored ones (a sorted batch going in): a key past the
// one after the kept place is looked for in the kept leaf, or below the
// deepest page of its path that leads to it, and goes where a search puts
// it: the same file as searching insertions, the state byte cleared beside
// equal parts.
TEST(NvxBTreeKeptPlace, KeysInOrderAmongStoredOnesAreLookedForNearTheKeptPlace) {
  constexpr int32_t kCount = 6000;
  TreeFiles files;
  int32_t keyLength = 60;
  auto near = EvenKeys(files, keyLength, kCount);
  ASSERT_EQ(near->CloseFile(), 0);
  std::filesystem::copy_file(files.Path("even.ind"), files.Path("searching.ind"));
  ASSERT_EQ(near->OpenFile(u"even.ind", false, false), 0);
  auto searching = files.NewTree(5, keyLength);
  ASSERT_EQ(searching->OpenFile(u"searching.ind", false, false), 0);
  ASSERT_GE(near->GetHeight(), 3);
  const std::string absent = MakeKey(keyLength, 0, 0);
  int32_t inserted = 0;
  for (int32_t v = 1; v < 2 * kCount; v += 6) {
    const std::string key = MakeKey(keyLength, v, static_cast<uint32_t>(v));
    ASSERT_EQ(near->Insert(Bytes(key)), kNvxBTreeOk) << v;
    ASSERT_EQ(InsertSearching(*searching, key, absent), kNvxBTreeOk) << v;
    ++inserted;
    if (v % 5 == 0) {
      // Equal parts with the stored key of value v + 5, a greater record.
      const std::string equal = MakeKey(keyLength, 3 * kCount + v, static_cast<uint32_t>(v + 5));
      near->SetStateByte(1);
      searching->SetStateByte(1);
      ASSERT_EQ(near->Insert(Bytes(equal)), kNvxBTreeOk) << v;
      ASSERT_EQ(InsertSearching(*searching, equal, absent), kNvxBTreeOk) << v;
      EXPECT_EQ(near->GetStateByte(), 0) << v;
      EXPECT_EQ(searching->GetStateByte(), 0) << v;
    }
  }
  EXPECT_GT(near->LookupsNearPlace() + near->LookupsBelowRoot(), inserted / 2);
  EXPECT_EQ(searching->LookupsNearPlace() + searching->LookupsBelowRoot(), 0);
  ASSERT_EQ(near->CloseFile(), 0);
  ASSERT_EQ(searching->CloseFile(), 0);
  EXPECT_EQ(ReadAllBytes(files.Path("even.ind")), ReadAllBytes(files.Path("searching.ind")));
}

} // namespace
} // namespace btreetest
