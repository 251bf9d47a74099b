// Keys from search texts and values over real index files: parts and
// bracketed groups, open parts as range bounds that take in every record
// (true Booleans, the last millisecond of a day, large Floats), record-number
// texts, a key's parts back in a record and as display text, lookups that
// look at both neighbours, and record lists sorted and kept in key order.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "foundation/NvxBookmarks.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelationKeyRules.h"
#include "tests/storage/NvxRelationTableSupport.h"

namespace {

using nvxtest::FileRelation;
using nvxtest::RelationFilesTest;
using nvxtest::TableColumn;
using nvxtest::Text;

// Builds index keys over real files from search texts, values and records, then checks where those
// keys fall among the stored ones. Rows go in through Append, Index adds an index and returns its
// slot, and that slot picks the index for parsing, building and walking. A key starts with a
// four-byte record number, and its parts follow in the order of the definition, so parts can be
// read back at fixed offsets. The record number decides between keys with equal parts, which is
// why bounds carry the lowest or the highest one.
constexpr int32_t kHighest = INT32_MAX;


// A table Personen (Nr, Name, Vorname, Alter, Aktiv, Zeit, Betrag) with indexes in slots.
class KeyTextsTest : public RelationFilesTest {
protected:
  // The position in this list is the column number used by Append and the field readers: Name is
  // 2, Alter 4, Betrag 7. A column inserted in the middle would shift them without a build error.
  // In a key, Alter takes five bytes, four for the value and one for the null flag, and Name takes
  // 21, a length byte and 20 characters.
  KeyTextsTest()
      : table(AddTable(1, "Personen.dat", 5,
                       {TableColumn("Nr", ctRecordId, 1), TableColumn("Name", ctString, 20),
                        TableColumn("Vorname", ctString, 20), TableColumn("Alter", ctLongInt, 0, true),
                        TableColumn("Aktiv", ctBoolean), TableColumn("Zeit", ctTime, 4, true),
                        TableColumn("Betrag", ctFloat, 2, true)})) {}

  struct Row {
    std::u16string Name, Vorname;
    int32_t Alter;
    bool Aktiv;
    int64_t ZeitMs;
    double Betrag;
  };
  // Returns the new record's number. In an empty table these count up from 1, and several tests
  // name records by such numbers.
  int32_t Append(const Row& row) {
    std::vector<uint8_t> record = table.NewRecord();
    EXPECT_EQ(table.InitNewRecord(record.data()), TNvxResult::Success());
    EXPECT_EQ(table.SetFieldFromWideText(record.data(), 2, false, row.Name), TNvxResult::Success());
    EXPECT_EQ(table.SetFieldFromWideText(record.data(), 3, false, row.Vorname), TNvxResult::Success());
    table.SetIntegerField(record.data(), 4, false, row.Alter);
    table.SetByteField(record.data(), 5, false, row.Aktiv ? 1 : 0);
    table.SetTimeField(record.data(), 6, false, NvxMsToTicks(row.ZeitMs));
    table.SetFloatField(record.data(), 7, false, row.Betrag);
    return table.Append(record);
  }
  // The name comes from the highest slot in use plus one, so a test can call this repeatedly
  // without a clash. The slot itself is taken from the call's result. Rows appended earlier are
  // expected in the new index too.
  uint8_t Index(std::string_view definition) {
    const TNvxResult created =
        table.CreateIndexFromText("I" + std::to_string(table.HighestIndexSlot() + 1), definition, {}, 0, false);
    EXPECT_TRUE(created.Ok()) << definition << ": " << services->GetErrorText();
    return static_cast<uint8_t>(created.Value());
  }
  std::vector<uint8_t> Key(uint8_t slot) {
    return std::vector<uint8_t>(static_cast<size_t>(table.GetIndex(slot)->KeyLength()), 0xCD);
  }
  // The records between two keys, as the accessor walks a range.
  std::vector<int32_t> Range(uint8_t slot, const std::vector<uint8_t>& low, const std::vector<uint8_t>& high) {
    std::vector<int32_t> found;
    // The walk overwrites its key with the one it reaches, so it runs on a copy and low stays
    // intact for the range check.
    std::vector<uint8_t> key = low;
    TNvxIndexFile& index = *table.GetIndex(slot);
    for (int16_t step = index.FindNearest(key.data()); step == 0; step = index.Next(key.data())) {
      // Checked before the number is kept, so the first key past high ends the walk unreported.
      // The result is in index order, which is why callers sort it before comparing.
      if (table.KeyOutsideRange(slot, low.data(), key.data(), high.data())) break;
      found.push_back(NvxKeyRecordNo(key.data()));
    }
    return found;
  }

  FileRelation& table;
};

TEST_F(KeyTextsTest, SearchTextsFillPartsAndLeaveTheRestOpen) {
  const uint8_t slot = Index("Alter, Name");
  std::vector<uint8_t> key = Key(slot);
  int32_t alter = 0;
  std::string name;

  // Record number kHighest makes this an upper bound: Alter becomes 5 and the missing Name gets
  // the highest text. Alter fills bytes 4 to 8, after the record number, so Name starts at 9.
  ASSERT_EQ(table.TextToKey(slot, u"5", key.data(), u',', kHighest), TNvxResult::Success());
  EXPECT_TRUE(NvxReadIntegerField(key.data(), {4, 5, 5, true}, alter));
  EXPECT_EQ(alter, 5);
  EXPECT_TRUE(NvxReadStringField(key.data(), {9, 21, 5, false}, name));
  EXPECT_EQ(name, TNvxServices::HighString(20)) << "an upper bound's open text part";
  EXPECT_EQ(NvxKeyRecordNo(key.data()), kHighest);

  // The same text with record number 1 gives a lower bound: the number passed in decides which end
  // an open part gets.
  ASSERT_EQ(table.TextToKey(slot, u"5", key.data(), u',', 1), TNvxResult::Success());
  EXPECT_TRUE(NvxReadStringField(key.data(), {9, 21, 5, false}, name));
  EXPECT_EQ(name, "") << "a lower bound's";

  ASSERT_EQ(table.TextToKey(slot, u" 7 ;  Meier  ", key.data(), u';', 0), TNvxResult::Success());
  EXPECT_TRUE(NvxReadIntegerField(key.data(), {4, 5, 5, true}, alter));
  EXPECT_EQ(alter, 7);
  EXPECT_TRUE(NvxReadStringField(key.data(), {9, 21, 5, false}, name));
  EXPECT_EQ(name, "Meier");

  EXPECT_EQ(table.TextToKey(slot, u"sieben", key.data(), u',', 0), TNvxResult::Error(NvxErr::NumberExpected));
  EXPECT_EQ(services->ErrorCode(), -NvxErr::NumberExpected);

  const uint8_t names = Index("Name, Vorname");
  std::vector<uint8_t> nameKey = Key(names);
  // Without the brackets the comma after Meier would end the first part. Both parts take 21 bytes,
  // so Vorname begins at 4 + 21 = 25.
  ASSERT_EQ(table.TextToKey(names, u"(Meier, Hans), Erika", nameKey.data(), u',', 0), TNvxResult::Success());
  EXPECT_TRUE(NvxReadStringField(nameKey.data(), {4, 21, 5, false}, name));
  EXPECT_EQ(name, "Meier, Hans") << "a bracketed part keeps its separators";
  EXPECT_TRUE(NvxReadStringField(nameKey.data(), {25, 21, 5, false}, name));
  EXPECT_EQ(name, "Erika");
}

TEST_F(KeyTextsTest, OpenUpperBoundsTakeInEveryRecordOfTheFixedParts) {
  // Values beyond what old bound texts reached: true, 23:59:59.999, 1e20.
  std::vector<int32_t> five;
  // The rows with Alter 4 and 6 must stay out, and the three with 5 hold values near both ends of
  // the other columns. An upper bound that stopped at 1e16 would lose row C with its 1e20.
  for (const Row& row : {Row{u"A", u"", 4, true, 86'399'999, 1e20}, Row{u"B", u"", 5, false, 0, -1e300},
                         Row{u"C", u"", 5, true, 86'399'999, 1e20}, Row{u"D", u"", 5, true, 86'340'001, 1e16},
                         Row{u"E", u"", 6, false, 0, -1.0}}) {
    const int32_t recordNo = Append(row);
    if (row.Alter == 5) five.push_back(recordNo);
  }
  // A descending part swaps the ends: under -Betrag 1e20 comes before -1e300, so the lower bound
  // needs the highest value there. The last definition mixes both directions, so the end must be
  // chosen part by part.
  for (const char* definition : {"Alter, Aktiv", "Alter, Zeit", "Alter, Betrag", "Alter, -Betrag", "Alter, -Aktiv, Zeit"}) {
    SCOPED_TRACE(definition);
    const uint8_t slot = Index(definition);
    std::vector<uint8_t> low = Key(slot), high = Key(slot);
    ASSERT_EQ(table.ParseKeyValue(2, slot, true, u',', low.data(), u"5"), TNvxResult::Success());
    ASSERT_EQ(table.ParseKeyValue(2, slot, false, u',', high.data(), u"5"), TNvxResult::Success());
    std::vector<int32_t> found = Range(slot, low, high);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, five);

    // The same bounds made from a key of the records: its first part kept.
    std::vector<uint8_t> record = table.NewRecord();
    ASSERT_EQ(table.ReadRecord(five.front(), record.data()), TNvxResult::Success());
    ASSERT_EQ(table.BuildKey(record.data(), table.GetIndex(slot)->Description(), low.data(), 1), TNvxResult::Success());
    high = low;
    // The copy still has record number 1. Left so, it would shut out keys whose parts equal the
    // bound's but whose record number is larger.
    NvxSetKeyRecordNo(high.data(), kHighest);
    // The last argument counts the parts to keep: Alter stays 5, and the part values after it,
    // taken from the record, give way to the low or high end.
    ASSERT_EQ(table.BuildRangeKey(slot, low.data(), false, 1), TNvxResult::Success());
    ASSERT_EQ(table.BuildRangeKey(slot, high.data(), true, 1), TNvxResult::Success());
    found = Range(slot, low, high);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, five);
  }
}

TEST_F(KeyTextsTest, RecordNumberTextsAreIntegersOnly) {
  const uint8_t slot = Index("Name");
  std::vector<uint8_t> key = Key(slot);
  services->ClearError();
  EXPECT_EQ(table.ParseKeyValue(1, slot, true, u',', key.data(), u"12"), TNvxResult::Success());
  EXPECT_EQ(NvxKeyRecordNo(key.data()), 12);
  // Mode 1 reads the whole text as a record number, so digits followed by a letter are refused,
  // not cut to 12. The key and the error code stay as they were, unlike the code after a failed
  // index part.
  EXPECT_EQ(table.ParseKeyValue(1, slot, true, u',', key.data(), u"12a"), TNvxResult::Error(NvxErr::InvalidNumber));
  EXPECT_EQ(NvxKeyRecordNo(key.data()), 12);
  EXPECT_EQ(services->ErrorCode(), 0) << "not recorded";
  // A text the index cannot take is passed on.
  const uint8_t numbers = Index("Alter");
  std::vector<uint8_t> numberKey = Key(numbers);
  EXPECT_EQ(table.ParseKeyValue(2, numbers, true, u',', numberKey.data(), u"alt"),
            TNvxResult::Error(NvxErr::NumberExpected));
}

TEST_F(KeyTextsTest, KeysGoBackIntoRecordsAndShowAsText) {
  const int32_t meier = Append({u"  Meier", u"Hans", 40, true, 1000, 3.5});
  const uint8_t names = Index("Name, Vorname");
  std::vector<uint8_t> record = table.NewRecord();
  ASSERT_EQ(table.ReadRecord(meier, record.data()), TNvxResult::Success());
  std::u16string text;
  table.GetIndexKeyText(record.data(), names, text);
  EXPECT_EQ(text, u"Meier, Hans");

  const uint8_t amounts = Index("(@Betrag)");
  table.GetIndexKeyText(record.data(), amounts, text);
  EXPECT_EQ(text, u"3.5000");

  // Parts back into a record; a shortened text part gives what it holds.
  const uint8_t mixed = Index("Vorname:3, Alter, Betrag");
  std::vector<uint8_t> key = Key(mixed);
  ASSERT_EQ(table.BuildKey(record.data(), table.GetIndex(mixed)->Description(), key.data(), meier), TNvxResult::Success());
  std::vector<uint8_t> rebuilt = table.NewRecord();
  table.KeyToRecord(mixed, key.data(), rebuilt.data());
  std::string vorname;
  EXPECT_TRUE(table.GetStringField(rebuilt.data(), 3, vorname));
  EXPECT_EQ(vorname, "Ha");
  int32_t alter = 0;
  EXPECT_TRUE(table.GetIntegerField(rebuilt.data(), 4, alter));
  EXPECT_EQ(alter, 40);
  TNvxVariant value;
  // Betrag's part has the column's full form, so its value can be given back. For the cut Vorname
  // the call returns false instead of passing off "Ha" as "Hans".
  EXPECT_TRUE(table.GetKeyFieldValue(key.data(), mixed, value, 7, 2));
  EXPECT_EQ(value.Real(), 3.5);
  EXPECT_FALSE(table.GetKeyFieldValue(key.data(), mixed, value, 3, 2)) << "a shortened part is not the column's value";

  // A key from values equals the key of a record with those values.
  std::vector<uint8_t> fromValues = Key(names);
  const TNvxVariant values[] = {Text("  Meier"), Text("Hans")};
  ASSERT_EQ(table.BuildKeyFromValues(names, values, fromValues.data(), meier), TNvxResult::Success());
  std::vector<uint8_t> fromRecord = Key(names);
  ASSERT_EQ(table.BuildKey(record.data(), table.GetIndex(names)->Description(), fromRecord.data(), meier),
            TNvxResult::Success());
  EXPECT_TRUE(table.KeysEqual(fromValues.data(), fromRecord.data(), table.GetIndex(names)->Description()));
  EXPECT_EQ(table.BuildKeyFromValues(40, values, fromValues.data(), 1), TNvxResult::Error(NvxErr::IndexNotPresent));
  EXPECT_EQ(services->ErrorArg(), "#40");
}

TEST_F(KeyTextsTest, DuplicatesAreFoundOnEitherSideOfTheKey) {
  // Meier, Abel and MEIER become records 1, 2 and 3. Texts compare without case, so 1 and 3 are
  // neighbours in the index.
  const int32_t first = Append({u"Meier", u"", 1, true, 0, 0});
  Append({u"Abel", u"", 2, true, 0, 0});
  const int32_t second = Append({u"MEIER", u"", 3, true, 0, 0});
  const uint8_t slot = Index("Name");
  std::vector<uint8_t> record = table.NewRecord();
  ASSERT_EQ(table.SetFieldFromText(record.data(), 2, false, "meier"), TNvxResult::Success());
  // A record numbered before, between and after the two that hold the key.
  EXPECT_EQ(table.FindKeyConflict(record.data(), slot, 0), TNvxNumberResult::Value(first));
  // The number passed in places the checked record among equal keys. With 2 it falls between 1 and
  // 3, and the earlier one is reported; with 9 it falls after both, so 3 is found only by looking
  // back.
  EXPECT_EQ(table.FindKeyConflict(record.data(), slot, 2), TNvxNumberResult::Value(first));
  EXPECT_EQ(table.FindKeyConflict(record.data(), slot, 9), TNvxNumberResult::Value(second));
  EXPECT_EQ(table.FindKeyConflict(record.data(), slot, first), TNvxNumberResult::Value(second));
  EXPECT_EQ(table.FindRecordByKey(record.data(), slot), TNvxNumberResult::Value(first));
  ASSERT_EQ(table.SetFieldFromText(record.data(), 2, false, "Abel"), TNvxResult::Success());
  EXPECT_EQ(table.FindKeyConflict(record.data(), slot, 2), TNvxNumberResult::Value(0)) << "only itself";
  // Zorn orders after all stored names, so the search runs off the end of the index. That must
  // count as no match, not as a failure.
  ASSERT_EQ(table.SetFieldFromText(record.data(), 2, false, "Zorn"), TNvxResult::Success());
  EXPECT_EQ(table.FindRecordByKey(record.data(), slot), TNvxNumberResult::Value(0));
  EXPECT_EQ(table.FindKeyConflict(record.data(), slot, 9), TNvxNumberResult::Value(0)) << "after every key";
}

TEST_F(KeyTextsTest, RecordListsSortAsTheCollationOrdersTheirTexts) {
  std::mt19937 random(99);
  std::vector<std::string> names;
  for (int32_t i = 0; i < 1000; ++i) {
    std::u16string name(1 + random() % 5, u'a');
    for (char16_t& c : name) c = u"aAbB\u00E4\u00C4 ^z"[random() % 9];
    names.push_back(NvxWideToAnsi(name));
    Append({name, u"", 0, false, 0, 0});
  }
  std::vector<int32_t> order(1000);
  std::iota(order.begin(), order.end(), 1);
  std::shuffle(order.begin(), order.end(), random);
  TNvxBookmarkList list(0);
  for (const int32_t recordNo : order) list.Add(recordNo);

  ASSERT_EQ(table.SortBookmarks("-Name", list), TNvxResult::Success());
  // Descending by the session collation; equal texts by record number.
  std::sort(order.begin(), order.end());
  // The numbers were put in ascending order first, and a stable sort keeps equal texts that way.
  // The minus in "-Name" thus reverses the texts but not the record numbers among equals.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return services->CompareShortStrings(names[size_t(a - 1)], names[size_t(b - 1)], TNvxCollateFlags::None) > 0;
  });
  ASSERT_EQ(list.LiveCount(), 1000);
  for (int32_t i = 0; i < 1000; ++i) ASSERT_EQ(list.Items(i), order[size_t(i)]) << "position " << i;
  EXPECT_EQ(table.ReadLocks, 0);

  // A definition that does not compile leaves the list as it was.
  EXPECT_EQ(table.SortBookmarks("Fehlt", list), TNvxResult::Error(50));
  EXPECT_EQ(list.Items(0), order[0]);
}

TEST_F(KeyTextsTest, SortedInsertKeepsTheIndexOrder) {
  for (const char16_t* name : {u"Berg", u"Dorn", u"Anger", u"Eck", u"Dorn"}) Append({name, u"", 0, false, 0, 0});
  const uint8_t slot = Index("Name");
  TNvxBookmarkList list(0);
  table.SortedInsert(2, list, slot);
  EXPECT_EQ(list.Items(0), 2);
  // The list grows from 2 to 2 4, then 1 2 4, then 3 1 2 4. Record 5 is the second Dorn and goes
  // behind record 2, since equal names order by record number.
  for (const int32_t recordNo : {4, 1, 3, 5}) table.SortedInsert(recordNo, list, slot);
  ASSERT_EQ(list.LiveCount(), 5);
  const std::vector<int32_t> got{list.Items(0), list.Items(1), list.Items(2), list.Items(3), list.Items(4)};
  EXPECT_EQ(got, (std::vector<int32_t>{3, 1, 2, 5, 4})) << "Anger, Berg, Dorn (2), Dorn (5), Eck";
  EXPECT_EQ(table.ReadLocks, 0);
}

} // namespace
