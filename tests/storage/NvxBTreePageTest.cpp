// The B-tree's page format on plain buffers: sizes per level, the header
// fields, bisection (by the owner's callback and by the inline orders), and the split, merge and rotation of entries.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "storage/NvxBTree.h"

namespace {

// Keys of 4 bytes holding a big-endian number, so that memcmp orders them.
int32_t gCompares = 0;
bool CompareBytes(void*, const uint8_t* A, const uint8_t* B, uint8_t&, void*) {
  ++gCompares;
  return std::memcmp(A, B, 4) < 0;
}

void PutKey(uint8_t* Key, uint32_t Value) {
  for (int i = 0; i < 4; ++i) Key[i] = static_cast<uint8_t>(Value >> (24 - 8 * i));
}

uint32_t KeyValue(const uint8_t* Key) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | Key[i];
  return v;
}

struct PageFixture {
  TNvxBTreeFormat format;
  std::vector<uint8_t> page;
  uint8_t state = 1;
  TNvxBTreeComparer compare{CompareBytes, nullptr, nullptr, &state};

  PageFixture(int16_t Level, int32_t PageSize) {
    EXPECT_TRUE(format.Define(Level, PageSize, 4));
    page.assign(static_cast<size_t>(PageSize), 0xEE);
    format.InitPage(page.data());
  }
  std::vector<uint8_t> Entry(int32_t Child, uint32_t Value) const {
    std::vector<uint8_t> e(static_cast<size_t>(format.EntrySize()));
    format.SetChildOf(e.data(), Child);
    PutKey(e.data() + format.ChildSize(), Value);
    return e;
  }
  // Entries with keys 10, 20, ... and children 100 + i.
  void Fill(uint8_t* Page, int32_t Count, uint32_t FirstValue = 10) const {
    format.InitPage(Page);
    format.SetChild(Page, 0, 99);
    for (int32_t i = 1; i <= Count; ++i)
      format.InsertEntry(Page, i - 1, Entry(100 + i, FirstValue + 10 * (i - 1)).data());
  }
  // (child, key value) of every entry, the leftmost child first with value 0.
  std::vector<std::pair<int32_t, uint32_t>> Contents(const uint8_t* Page) const {
    std::vector<std::pair<int32_t, uint32_t>> out{{format.Child(Page, 0), 0}};
    for (int32_t i = 1; i <= format.Count(Page); ++i)
      out.emplace_back(format.Child(Page, i), KeyValue(format.Key(Page, i)));
    return out;
  }
};

TEST(NvxBTreeFormat, SizesFollowLevelPageSizeAndKeyLength) {
  struct Case {
    int16_t level;
    int32_t pageSize, keyLength;
    int32_t entrySize, minEntries, maxEntries, ownerArea;
  };
  const Case cases[] = {
      {5, 4096, 60, 64, 31, 62, 4066},   // (4096 - 6) / 64 = 63 entries fit
      {5, 8192, 200, 204, 20, 40, 8162}, //
      {4, 256, 12, 16, 7, 14, 226},      // the smallest page
      {3, 4096, 60, 62, 33, 66, 4080},   // 16-bit fields; the free head takes the last 2 bytes
      {2, 16384, 12, 14, 585, 1170, 16370},
      {1, 512, 100, 102, 2, 4, 498},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " page " << c.pageSize << " key " << c.keyLength);
    TNvxBTreeFormat f;
    ASSERT_TRUE(f.Define(c.level, c.pageSize, c.keyLength));
    EXPECT_EQ(f.EntrySize(), c.entrySize);
    EXPECT_EQ(f.MinEntries(), c.minEntries);
    EXPECT_EQ(f.MaxEntries(), c.maxEntries);
    EXPECT_EQ(f.OwnerAreaSize(), c.ownerArea);
    EXPECT_EQ(f.HasFreeList(), c.level >= 3);
  }
}

TEST(NvxBTreeFormat, RefusesDefinitionsThatGiveNoUsableTree) {
  struct Case {
    int16_t level;
    int32_t pageSize, keyLength;
  };
  const Case cases[] = {
      {5, 128, 4},         // below the smallest page
      {5, 3000, 4},        // not a power of two: pages would straddle cache tiles
      {3, 32768, 4},       // beyond the 16-bit levels' largest page
      {5, 256, 0},         // no key
      {5, 256, 200},       // one entry per page
      {5, 16777216, 1},    // entry count beyond the 16-bit count field
      {3, 16384, 65534},   // entry size beyond 16 bits
      {6, 4096, 8},        // no such level
  };
  for (const Case& c : cases) {
    TNvxBTreeFormat f;
    EXPECT_FALSE(f.Define(c.level, c.pageSize, c.keyLength))
        << "level " << c.level << " page " << c.pageSize << " key " << c.keyLength;
  }
}

TEST(NvxBTreeFormat, ChoosePageSizeDoublesUntil39EntriesFit) {
  EXPECT_EQ(TNvxBTree::ChoosePageSize(5, 60, 0), 4096);   // 64 entries of 64 bytes
  EXPECT_EQ(TNvxBTree::ChoosePageSize(5, 200, 0), 8192);  // 40 entries of 204 bytes
  EXPECT_EQ(TNvxBTree::ChoosePageSize(5, 200, 1'000'000), 8192);
  EXPECT_EQ(TNvxBTree::ChoosePageSize(5, 8000, 0), 16384 * 32); // first a page that holds one entry
  EXPECT_EQ(TNvxBTree::ChoosePageSize(3, 1000, 0), 16384);      // bounded by the level's largest page
}

TEST(NvxBTreeFormat, HeaderFieldsSitWhereTheLayoutPutsThem) {
  std::vector<uint8_t> header(4096, 0);
  TNvxBTreeFormat wide;
  ASSERT_TRUE(wide.Define(5, 4096, 60));
  wide.WriteHeader(header.data());
  wide.SetHeight(header.data(), 2);
  wide.SetPageCount(header.data(), 70000);
  wide.SetFreeHead(header.data(), 65537);
  const uint8_t magic[] = {0xAF, 0x37, 0xE5, 0x00, 5, 0, 0x00, 0x10, 0, 0, 60, 0, 64, 0, 2, 0,
                           0x70, 0x11, 0x01, 0x00, 31, 0, 62, 0, 0x01, 0x00, 0x01, 0x00, 0, 0};
  EXPECT_EQ(std::memcmp(header.data(), magic, sizeof magic), 0);
  int32_t pageSize, keyLength;
  EXPECT_TRUE(TNvxBTreeFormat::ReadDefinition(header.data(), 4096, 5, pageSize, keyLength));
  EXPECT_EQ(pageSize, 4096);
  EXPECT_EQ(keyLength, 60);
  EXPECT_FALSE(TNvxBTreeFormat::ReadDefinition(header.data(), 4096, 4, pageSize, keyLength));
  EXPECT_TRUE(wide.MatchesHeader(header.data()));

  std::vector<uint8_t> narrowHeader(1024, 0);
  TNvxBTreeFormat narrow;
  ASSERT_TRUE(narrow.Define(3, 1024, 10));
  narrow.WriteHeader(narrowHeader.data());
  narrow.SetHeight(narrowHeader.data(), 3);
  narrow.SetPageCount(narrowHeader.data(), 300);
  narrow.SetFreeHead(narrowHeader.data(), 17);
  const uint8_t fields[] = {0x00, 0x04, 10, 0, 12, 0, 3, 0, 0x2C, 0x01, 42, 0, 84, 0};
  EXPECT_EQ(std::memcmp(narrowHeader.data(), fields, sizeof fields), 0);
  EXPECT_EQ(narrowHeader[1022], 17); // level 3: the free head in the page's last two bytes
  EXPECT_EQ(narrow.FreeHead(narrowHeader.data()), 17);
  EXPECT_EQ(narrow.OwnerAreaStart(), 14);
}

TEST(NvxBTreeFormat, SearchFindsTheLastEntryNotGreaterWithFewComparisons) {
  PageFixture f(5, 4096);
  f.Fill(f.page.data(), 200); // keys 10 .. 2000
  struct Case {
    uint32_t key;
    int32_t pos;
    bool found;
  };
  const Case cases[] = {{5, 0, false},    {10, 1, true},     {15, 1, false},  {20, 2, true},
                        {1995, 199, false}, {2000, 200, true}, {2005, 200, false}};
  for (const Case& c : cases) {
    uint8_t key[4];
    PutKey(key, c.key);
    gCompares = 0;
    bool found;
    EXPECT_EQ(f.format.Search(f.page.data(), key, f.compare, found), c.pos) << c.key;
    EXPECT_EQ(found, c.found) << c.key;
    EXPECT_LE(gCompares, 9) << c.key; // log2(200) + 1
  }
  PageFixture empty(5, 256);
  uint8_t key[4] = {};
  bool found = true;
  EXPECT_EQ(empty.format.Search(empty.page.data(), key, empty.compare, found), 0);
  EXPECT_FALSE(found);
}

// The inline orders search without the owner's callback and without a branch
// per step; on every entry count up to a full page, and for keys before,
// on, between and after the entries, they answer as the callback does. A
// page of few entries is bisected over its whole span, where the zeroed
// entries past the count would order first if they were read; a page of
// many small entries over its count.
class NvxBTreeFormatInline : public testing::TestWithParam<int32_t> {};

TEST_P(NvxBTreeFormatInline, InlineOrdersFindWhatTheCallbackFinds) {
  PageFixture f(5, GetParam());
  TNvxBTreeComparer bytes;
  bytes.ByteOrderLength = 4;
  // Keys of 4 bytes: one little-endian integer as major and minor, which
  // orders the small positive values of the fixture as memcmp does.
  TNvxBTreeComparer pair;
  pair.PairMajor = 0;
  pair.PairMinor = 0;
  const auto littleEndian = [](uint32_t Value) {
    std::array<uint8_t, 4> key{};
    for (int i = 0; i < 4; ++i) key[static_cast<size_t>(i)] = static_cast<uint8_t>(Value >> (8 * i));
    return key;
  };
  std::vector<uint8_t> pairPage(f.page.size());
  for (int32_t count = 0; count <= f.format.MaxEntries(); ++count) {
    f.Fill(f.page.data(), count);
    f.format.InitPage(pairPage.data());
    for (int32_t i = 1; i <= count; ++i) {
      std::vector<uint8_t> entry = f.Entry(100 + i, 0);
      const auto key = littleEndian(static_cast<uint32_t>(10 * i));
      std::memcpy(entry.data() + f.format.ChildSize(), key.data(), key.size());
      f.format.InsertEntry(pairPage.data(), i - 1, entry.data());
    }
    for (uint32_t value = 0; value <= static_cast<uint32_t>(10 * count + 10); value += 5) {
      uint8_t key[4];
      PutKey(key, value);
      bool expectedFound = false, found = false;
      const int32_t expected = f.format.Search(f.page.data(), key, f.compare, expectedFound);
      EXPECT_EQ(f.format.Search(f.page.data(), key, bytes, found), expected) << count << " " << value;
      EXPECT_EQ(found, expectedFound) << count << " " << value;
      const auto pairKey = littleEndian(value);
      EXPECT_EQ(f.format.Search(pairPage.data(), pairKey.data(), pair, found), expected) << count << " " << value;
      EXPECT_EQ(found, expectedFound) << count << " " << value;
    }
  }
}
// 126 entries of 4-byte keys per page (bisected over the span), and 510.
INSTANTIATE_TEST_SUITE_P(PageSizes, NvxBTreeFormatInline, testing::Values(1024, 4096));

// The three-way byte comparison answers memcmp's sign at every length, for
// keys that differ in the first word, past it, in the tail after the last
// whole word, in a high bit only, or not at all.
TEST(NvxBTreeFormat, ByteComparisonHasMemcmpsSign) {
  std::mt19937 random(40);
  const auto sign = [](int Value) { return (Value > 0) - (Value < 0); };
  for (size_t length = 1; length <= 41; ++length) {
    for (size_t differAt = 0; differAt <= length; ++differAt) {
      std::vector<uint8_t> a(length), b;
      for (uint8_t& byte : a) byte = static_cast<uint8_t>(random());
      b = a;
      if (differAt < length) b[differAt] ^= static_cast<uint8_t>(differAt % 2 == 0 ? 0x80 : 1 + random() % 255);
      const int want = sign(std::memcmp(a.data(), b.data(), length));
      EXPECT_EQ(sign(NvxBytesCompare(a.data(), b.data(), length)), want) << length << " " << differAt;
      EXPECT_EQ(sign(NvxBytesCompare(b.data(), a.data(), length)), -want) << length << " " << differAt;
      EXPECT_EQ(NvxBytesLess(a.data(), b.data(), length), want < 0) << length << " " << differAt;
    }
  }
}

// Byte-ordered keys longer than a word that share their first eight bytes:
// the search ends on the equal key with one three-way comparison. It finds
// what the owner's comparison finds, and Exact (the very bytes) goes with
// Found, on every entry count and for keys on, between and beyond the entries.
TEST(NvxBTreeFormat, ByteOrderSearchOfLongKeysFindsWhatTheCallbackFinds) {
  for (const int32_t keyLength : {12, 40}) {
    SCOPED_TRACE(keyLength);
    TNvxBTreeFormat format;
    ASSERT_TRUE(format.Define(5, 1024, keyLength));
    struct Order {
      size_t length;
    } order{static_cast<size_t>(keyLength)};
    uint8_t state = 1;
    const TNvxBTreeCompare memcmpLess = [](void* Data, const uint8_t* A, const uint8_t* B, uint8_t&, void*) {
      return std::memcmp(A, B, static_cast<Order*>(Data)->length) < 0;
    };
    const TNvxBTreeComparer callback{memcmpLess, &order, nullptr, &state};
    TNvxBTreeComparer bytes;
    bytes.ByteOrderLength = order.length;
    // Key of value V: eight bytes 0xAB, then V big-endian at the end.
    const auto keyOf = [&](uint32_t Value) {
      std::vector<uint8_t> key(order.length, 0xAB);
      PutKey(key.data() + order.length - 4, Value);
      return key;
    };
    std::vector<uint8_t> page(1024);
    for (int32_t count = 0; count <= format.MaxEntries(); ++count) {
      format.InitPage(page.data());
      for (int32_t i = 1; i <= count; ++i) {
        std::vector<uint8_t> entry(static_cast<size_t>(format.EntrySize()));
        const std::vector<uint8_t> key = keyOf(static_cast<uint32_t>(10 * i));
        std::memcpy(entry.data() + format.ChildSize(), key.data(), key.size());
        format.InsertEntry(page.data(), i - 1, entry.data());
      }
      for (uint32_t value = 0; value <= static_cast<uint32_t>(10 * count + 10); value += 5) {
        const std::vector<uint8_t> key = keyOf(value);
        bool expectedFound = false, found = false, exact = true;
        const int32_t expected = format.Search(page.data(), key.data(), callback, expectedFound);
        EXPECT_EQ(format.Search(page.data(), key.data(), bytes, found, exact), expected) << count << " " << value;
        EXPECT_EQ(found, expectedFound) << count << " " << value;
        EXPECT_EQ(exact, expectedFound) << count << " " << value;
      }
    }
  }
}

TEST(NvxBTreeFormat, InsertAndRemoveEntriesKeepTheRestInOrder) {
  PageFixture f(3, 256);
  f.Fill(f.page.data(), 3);
  f.format.InsertEntry(f.page.data(), 0, f.Entry(7, 5).data());
  f.format.InsertEntry(f.page.data(), 4, f.Entry(8, 35).data());
  f.format.InsertEntry(f.page.data(), 2, f.Entry(9, 15).data());
  using C = std::vector<std::pair<int32_t, uint32_t>>;
  EXPECT_EQ(f.Contents(f.page.data()), (C{{99, 0}, {7, 5}, {101, 10}, {9, 15}, {102, 20}, {103, 30}, {8, 35}}));
  f.format.RemoveEntry(f.page.data(), 1);
  f.format.RemoveEntry(f.page.data(), 5);
  f.format.RemoveEntry(f.page.data(), 2);
  EXPECT_EQ(f.Contents(f.page.data()), (C{{99, 0}, {101, 10}, {102, 20}, {103, 30}}));
}

// Whatever the insert position, the page keeps the first m of the 2m + 1
// entries, the median is the next, the new page the last m, and the median's
// child becomes the new page's leftmost child.
TEST(NvxBTreeFormat, SplitGivesTwoHalvesAndTheMedianForEveryPosition) {
  for (int16_t level : {int16_t(3), int16_t(5)}) {
    PageFixture f(level, 256);
    const int32_t m = f.format.MinEntries();
    for (int32_t after = 0; after <= 2 * m; ++after) {
      SCOPED_TRACE(testing::Message() << "level " << level << " after " << after);
      std::vector<uint8_t> page(256), right(256, 0xEE);
      f.Fill(page.data(), 2 * m);
      const std::vector<uint8_t> entry = f.Entry(555, 10 * after + 5);
      std::vector<std::pair<int32_t, uint32_t>> all = f.Contents(page.data());
      all.insert(all.begin() + after + 1, {555, 10 * after + 5});

      std::vector<uint8_t> median(static_cast<size_t>(f.format.EntrySize()));
      f.format.InitPage(right.data());
      f.format.Split(page.data(), right.data(), 77, after, entry.data(), median.data());

      const std::vector<std::pair<int32_t, uint32_t>> left(all.begin(), all.begin() + m + 1);
      EXPECT_EQ(f.Contents(page.data()), left);
      EXPECT_EQ(KeyValue(median.data() + f.format.ChildSize()), all[m + 1].second);
      EXPECT_EQ(f.format.ChildOf(median.data()), 77);
      std::vector<std::pair<int32_t, uint32_t>> rightExpected{{all[m + 1].first, 0}};
      rightExpected.insert(rightExpected.end(), all.begin() + m + 2, all.end());
      EXPECT_EQ(f.Contents(right.data()), rightExpected);
    }
  }
}

TEST(NvxBTreeFormat, MergeAppendsSeparatorAndRightPage) {
  PageFixture f(5, 256);
  std::vector<uint8_t> left(256), right(256), parent(256);
  f.Fill(left.data(), 3, 10);    // 10 20 30
  f.Fill(right.data(), 2, 50);   // 50 60, leftmost child 99
  f.Fill(parent.data(), 2, 40);  // separator 1 = 40
  f.format.Merge(left.data(), parent.data(), 1, right.data());
  using C = std::vector<std::pair<int32_t, uint32_t>>;
  EXPECT_EQ(f.Contents(left.data()), (C{{99, 0}, {101, 10}, {102, 20}, {103, 30}, {99, 40}, {101, 50}, {102, 60}}));
}

TEST(NvxBTreeFormat, RotationsMoveOneEntryThroughTheSeparator) {
  PageFixture f(5, 256);
  using C = std::vector<std::pair<int32_t, uint32_t>>;
  std::vector<uint8_t> page(256), sibling(256), parent(256);

  f.Fill(page.data(), 1, 10);     // 10
  f.Fill(parent.data(), 1, 20);   // separator 20 (child 101 = the sibling)
  f.Fill(sibling.data(), 3, 30);  // 30 40 50, leftmost 99
  f.format.SetChild(sibling.data(), 0, 98);
  f.format.RotateFromRight(page.data(), parent.data(), 1, sibling.data());
  EXPECT_EQ(f.Contents(page.data()), (C{{99, 0}, {101, 10}, {98, 20}}));
  EXPECT_EQ(f.Contents(parent.data()), (C{{99, 0}, {101, 30}}));
  EXPECT_EQ(f.Contents(sibling.data()), (C{{101, 0}, {102, 40}, {103, 50}}));

  f.Fill(sibling.data(), 3, 10);  // 10 20 30
  f.Fill(parent.data(), 1, 40);   // separator 40
  f.Fill(page.data(), 1, 50);     // 50, leftmost 99
  f.format.SetChild(page.data(), 0, 97);
  f.format.RotateFromLeft(page.data(), parent.data(), 1, sibling.data());
  EXPECT_EQ(f.Contents(page.data()), (C{{103, 0}, {97, 40}, {101, 50}}));
  EXPECT_EQ(f.Contents(parent.data()), (C{{99, 0}, {101, 30}}));
  EXPECT_EQ(f.Contents(sibling.data()), (C{{99, 0}, {101, 10}, {102, 20}}));
}

// Two siblings and their separator read in key order, children between keys:
// Left's leftmost child, key 1, child 1, ..., the separator's key, Right's
// leftmost child, ... A shift moves entries between the pages and must keep
// this sequence as it was, for inner pages (the children) as for leaves.
std::vector<int64_t> InOrder(const PageFixture& f, const uint8_t* Left, const uint8_t* Parent, int32_t I,
                             const uint8_t* Right) {
  std::vector<int64_t> out;
  for (const uint8_t* page : {Left, Right}) {
    if (page == Right) out.push_back(-int64_t(KeyValue(f.format.Key(Parent, I))));
    out.push_back(f.format.Child(page, 0));
    for (int32_t i = 1; i <= f.format.Count(page); ++i) {
      out.push_back(-int64_t(KeyValue(f.format.Key(page, i))));
      out.push_back(f.format.Child(page, i));
    }
  }
  return out;
}

TEST(NvxBTreeFormat, ShiftsMoveEntriesThroughTheSeparatorInKeyOrder) {
  PageFixture f(5, 256);
  for (const bool toLeft : {true, false}) {
    for (const int32_t n : {1, 2, 5, 6}) {
      SCOPED_TRACE(testing::Message() << (toLeft ? "left " : "right ") << n);
      std::vector<uint8_t> left(256), right(256), parent(256);
      f.Fill(left.data(), 4, 10);   // 10 .. 40, children 101 ..
      f.Fill(parent.data(), 2, 45); // separator 1 = 45, child 101 (unused here)
      f.Fill(right.data(), 6, 50);  // 50 .. 100
      f.format.SetChild(left.data(), 0, 90);
      f.format.SetChild(right.data(), 0, 91);
      for (int32_t i = 1; i <= 6; ++i) f.format.SetChild(right.data(), i, 200 + i);
      const std::vector<int64_t> before = InOrder(f, left.data(), parent.data(), 1, right.data());
      const std::vector<std::pair<int32_t, uint32_t>> parentBefore = f.Contents(parent.data());
      if (toLeft) {
        f.format.ShiftLeft(left.data(), parent.data(), 1, right.data(), n);
      } else if (n <= 4) {
        f.format.ShiftRight(left.data(), parent.data(), 1, right.data(), n);
      } else {
        continue; // Left holds four
      }
      EXPECT_EQ(InOrder(f, left.data(), parent.data(), 1, right.data()), before);
      EXPECT_EQ(f.format.Count(left.data()), toLeft ? 4 + n : 4 - n);
      EXPECT_EQ(f.format.Count(right.data()), toLeft ? 6 - n : 6 + n);
      // Only the separator's key changed in the parent.
      std::vector<std::pair<int32_t, uint32_t>> parentAfter = f.Contents(parent.data());
      parentAfter[1].second = parentBefore[1].second;
      EXPECT_EQ(parentAfter, parentBefore);
    }
  }
}

TEST(NvxBTreeFormat, FreePagesLinkThroughTheNegatedLeftmostChild) {
  PageFixture f(3, 256);
  f.Fill(f.page.data(), 4);
  f.format.MakeFree(f.page.data(), 12);
  EXPECT_EQ(f.format.Count(f.page.data()), 0);
  EXPECT_EQ(f.format.Child(f.page.data(), 0), -12);
  EXPECT_EQ(f.page[0], 0xF4);
  EXPECT_EQ(f.page[1], 0xFF);
}

} // namespace
