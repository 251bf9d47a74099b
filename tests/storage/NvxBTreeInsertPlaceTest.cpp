// An insertion at the place a look-up noted (FindInsertPlace, then Insert):
// the same file as plain insertions through every split, the key before
// answered as PriorBefore answers it, duplicates still refused, and a place
// that a change in between moved is searched anew rather than trusted.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/storage/BTreeTestSupport.h"

namespace {

using namespace btreetest;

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

} // namespace
