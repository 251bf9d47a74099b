// Records of one table: a deletion moves the last record into the gap (data
// file, every index, memo and blob references, listeners, change file),
// unique keys and checks refuse what they must, a key that cannot go into its
// index is an error that leaves the table as it was, and auto-numbers,
// defaults and calculated columns are filled in.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "foundation/NvxDate.h"
#include "tests/access/TableTestSupport.h"
#include "tests/support/FileContent.h"
#include "tests/support/SilentListener.h"

namespace {
namespace table_records_test {

using namespace tabletest;

// Changes small tables by appending, modifying and deleting, then looks at the records, the index
// keys and the error numbers. Many tests start from Items, whose ten records have values that
// follow from their numbers, and work on it through TryAppend, Modify, Read and Keys. A record
// number is only a position and changes when a deletion fills a gap, while Nr and Id travel with
// the record, so checks after a deletion go by those. Where a test ends with ExpectSound, anything
// it planted in an index by hand has to be taken out first.
constexpr int16_t kId = 1, kNr = 2, kText = 3, kBild = 4;

// Notes every RecordMoved call in order. The tests add it by address as a local object, so it must
// be removed from the table before it goes out of scope.
class Moves : public nvxtest::SilentListener {
public:
  void GetName(std::string& Name) override { Name = "Moves"; }
  void RecordMoved(int32_t A, int32_t B) override { Seen.emplace_back(A, B); }
  std::vector<std::pair<int32_t, int32_t>> Seen;
};

class TableRecordsTest : public TableTest {
protected:
  // Record n gets Id n, Nr 10 * n and the texts \"Notiz\" and \"Bild\" with that Nr, so record 3
  // has Nr 30 and \"Notiz 30\". The index NachNr exists only when no keys are passed; a test that
  // brings its own keys cannot walk it.
  TNvxTable& Items(const TNvxNamedDefs* keys = nullptr) {
    TNvxTable& t = S().CreateTable("Posten.dat", 5, {{"Id", ctRecordId, 1}, {"Nr", ctLongInt}, {"Text", ctMemo},
                                                      {"Bild", ctBlob}},
                                   keys);
    if (keys == nullptr) {
      EXPECT_TRUE(t.CreateIndex("NachNr", "Nr", {}, 0, false).Ok());
    }
    for (int32_t n = 1; n <= 10; ++n) EXPECT_EQ(Append(t, n * 10), n);
    return t;
  }
  // Hands back the result unchecked, so that tests can expect a refusal; Append is the form for
  // records that must go in.
  TNvxNumberResult TryAppend(TNvxTable& t, int32_t nr) {
    Bytes r = NewRecord(t);
    EXPECT_EQ(t.InitNewRecord(r.data()), TNvxResult::Success());
    t.SetIntegerField(r.data(), kNr, false, nr);
    TNvxBlobDataList values = MemoValue(kText, "Notiz " + std::to_string(nr));
    values.push_back({kBild, "Bild " + std::to_string(nr), {}});
    return t.AppendRecord(r.data(), values);
  }
  int32_t Append(TNvxTable& t, int32_t nr) {
    const TNvxNumberResult appended = TryAppend(t, nr);
    EXPECT_TRUE(appended.Ok()) << S().Services().GetErrorText();
    return appended.Value();
  }
  // Reads the stored record and passes it along with the changed copy, as ModifyRecord takes both.
  // The empty list names no long value, so only Nr is being changed.
  TNvxResult Modify(TNvxTable& t, int32_t n, int32_t nr) {
    Bytes old = NewRecord(t);
    EXPECT_EQ(t.ReadRecord(n, old.data()), TNvxResult::Success());
    Bytes r = old;
    t.SetIntegerField(r.data(), kNr, false, nr);
    return t.ModifyRecord(r.data(), old.data(), n, {});
  }
  Bytes Read(TNvxTable& t, int32_t n) {
    Bytes r = NewRecord(t);
    EXPECT_EQ(t.ReadRecord(n, r.data()), TNvxResult::Success());
    return r;
  }
  // (record number, Nr) of every key of an index, in its order.
  std::vector<std::pair<int32_t, int32_t>> Keys(TNvxTable& t, std::string_view index) {
    // A key starts with the record number in bytes 0 to 3, and the indexed integer follows at byte
    // 4. The helper therefore fits indexes that begin with a four-byte integer, here NachNr and
    // sys_Inr.
    const auto slot = static_cast<uint8_t>(t.IndexSlotByName(index));
    std::vector<uint8_t> key(static_cast<size_t>(t.GetIndex(slot)->KeyLength()));
    std::vector<std::pair<int32_t, int32_t>> keys;
    for (TNvxKeyResult step = t.IndexFirst(slot, key.data()); step.IsFound(); step = t.IndexNext(slot, key.data()))
      keys.emplace_back(ThvMemory::ReadInteger(key.data(), 0), ThvMemory::ReadInteger(key.data(), 4));
    return keys;
  }
  // The last entry of the change file: (deleted, moved).
  std::pair<int32_t, int32_t> LastChange() {
    // An entry is two four-byte integers, so the newest one is the last eight bytes of the file.
    const std::vector<uint8_t> bytes = nvxtest::ReadAllBytes(dir.File("Posten.mov"));
    EXPECT_GE(bytes.size(), 8u);
    return {ThvMemory::ReadInteger(bytes.data(), static_cast<int32_t>(bytes.size()) - 8),
            ThvMemory::ReadInteger(bytes.data(), static_cast<int32_t>(bytes.size()) - 4)};
  }
};

TEST_F(TableRecordsTest, DeletingRecordThreeOfTenMovesRecordTenIntoItsPlace) {
  TNvxTable& t = Items();
  Moves moves;
  t.AddListener(&moves);
  // Read before the deletion, since afterwards number 10 no longer exists and the bytes have to be
  // compared with those found at number 3.
  const Bytes ten = Read(t, 10);
  ASSERT_EQ(t.DeleteRecord(nullptr, 3), TNvxResult::Success());
  t.RemoveListener(&moves);

  EXPECT_EQ(t.GetRecordCount(), 9);
  EXPECT_EQ(Read(t, 3), ten) << "the moved record keeps its bytes, its memo and blob references too";
  std::string memo, blob;
  ASSERT_EQ(t.GetMemoText(Read(t, 3).data(), kText, false, -1, memo), TNvxResult::Success());
  ASSERT_EQ(t.GetBlobData(Read(t, 3).data(), kBild, blob), TNvxResult::Success());
  EXPECT_EQ(memo, "Notiz 100");
  EXPECT_EQ(blob, "Bild 100");
  // The keys are in Nr order, so the moved record stands last: it has number 3 now but still Nr
  // 100. The old key with Nr 30 and the key naming record 10 must both be gone.
  const std::vector<std::pair<int32_t, int32_t>> expected = {{1, 10}, {2, 20}, {4, 40}, {5, 50}, {6, 60},
                                                             {7, 70}, {8, 80}, {9, 90}, {3, 100}};
  EXPECT_EQ(Keys(t, "NachNr"), expected);
  // The Id stays with the record too, so number 3 now has Id 10 and Id 3 is missing.
  const std::vector<std::pair<int32_t, int32_t>> ids = {{1, 1}, {2, 2}, {4, 4}, {5, 5}, {6, 6},
                                                        {7, 7}, {8, 8}, {9, 9}, {3, 10}};
  EXPECT_EQ(Keys(t, "sys_Inr"), ids);
  EXPECT_EQ(moves.Seen, (std::vector<std::pair<int32_t, int32_t>>{{3, 10}}));
  EXPECT_EQ(LastChange(), std::make_pair(3, 10));
  ExpectSound(S(), t);
}

TEST_F(TableRecordsTest, DeletingTheLastRecordMovesNone) {
  TNvxTable& t = Items();
  Moves moves;
  t.AddListener(&moves);
  ASSERT_EQ(t.DeleteRecord(nullptr, 10), TNvxResult::Success());
  t.RemoveListener(&moves);
  // With nothing to move, the listener gets 0 as the second number, while the change file repeats
  // the deleted number. Code that reads either one has to know its own sign for this case.
  EXPECT_EQ(moves.Seen, (std::vector<std::pair<int32_t, int32_t>>{{10, 0}}));
  EXPECT_EQ(LastChange(), std::make_pair(10, 10));
  // Only nine records are left, so number 10 is now out of range.
  EXPECT_EQ(t.DeleteRecord(nullptr, 10), TNvxResult::Error(19));
  ExpectSound(S(), t);
}

TEST_F(TableRecordsTest, AUniqueKeyRefusesADuplicateAndLetsARecordKeepItsOwn) {
  TNvxNamedDefs keys;
  keys.Add(std::make_unique<TNvxCandidateKeyDef>("", false, "Nr"));
  TNvxTable& t = Items(&keys);
  EXPECT_EQ(TryAppend(t, 30), TNvxNumberResult::Error(30));
  EXPECT_NE(S().Services().GetErrorText().find("Nr"), std::string::npos);
  // Record 4 already has Nr 40, so the key it finds is its own and no duplicate. Nr 50 belongs to
  // record 5 and is refused, and 45 is free.
  EXPECT_EQ(Modify(t, 4, 40), TNvxResult::Success());
  EXPECT_EQ(Modify(t, 4, 50), TNvxResult::Error(30));
  EXPECT_EQ(Modify(t, 4, 45), TNvxResult::Success());
  EXPECT_EQ(t.GetRecordCount(), 10);
  ExpectSound(S(), t);
}

// A change that keeps a unique key's bytes is not looked up; one that changes
// them is, even when the texts are equal under the collation: another
// record's text in other letter case is refused, the record's own is not.
TEST_F(TableRecordsTest, AUniqueTextKeyRefusesAnotherRecordsTextInAnyCase) {
  constexpr int16_t kName = 1, kNote = 2;
  TNvxTable& t = S().CreateTable("Orte.dat", 5, {{"Name", ctString, 20}, {"Note", ctLongInt}});
  ASSERT_TRUE(t.CreateIndex("NachName", "Name", {}, 0, true).Ok()) << S().Services().GetErrorText();
  for (const char* name : {"Bonn", "K\xF6ln", "Aachen"}) {
    Bytes r = NewRecord(t);
    t.SetStringField(r.data(), kName, false, name);
    ASSERT_TRUE(t.AppendRecord(r.data(), {}).Ok()) << S().Services().GetErrorText();
  }
  // Writes both columns in one change. The caller counts Note up with every case, so the record
  // differs from the stored one even when the name stays the same.
  const auto change = [&](int32_t RecordNo, const char* Name, int32_t Note) {
    Bytes old = Read(t, RecordNo);
    Bytes r = old;
    t.SetStringField(r.data(), kName, false, Name);
    t.SetIntegerField(r.data(), kNote, false, Note);
    return t.ModifyRecord(r.data(), old.data(), RecordNo, {});
  };
  struct Case {
    int32_t RecordNo;
    const char* Name;
    TNvxResult Result;
  };
  // The cases build on each other: a refused change must leave the name as it was, and the fifth
  // case turns the BONN of the fourth back into Bonn.
  const Case cases[] = {
      {2, "K\xF6ln", TNvxResult::Success()},                         // the key kept, another column changed
      {2, "bonn", TNvxResult::Error(NvxErr::RecordsMustBeUnique)},    // record 1's text in other case
      {2, "AACHEN", TNvxResult::Error(NvxErr::RecordsMustBeUnique)},
      {1, "BONN", TNvxResult::Success()},                             // its own text in other case
      {1, "Bonn", TNvxResult::Success()},
      {3, "K\xF6ln", TNvxResult::Error(NvxErr::RecordsMustBeUnique)},
  };
  int32_t note = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.RecordNo) + " " + c.Name);
    EXPECT_EQ(change(c.RecordNo, c.Name, ++note), c.Result);
  }
  ExpectSound(S(), t);
}

TEST_F(TableRecordsTest, AUniqueKeyRefusesDuplicatesAcrossLeafSplitsInBothKeyOrders) {
  // Appends whose keys climb or fall through many leaves; after every few, a
  // duplicate of a key far back (in another leaf by then) and of the one just
  // appended (beside the new key's place) is refused with the same error.
  for (const bool ascending : {true, false}) {
    SCOPED_TRACE(ascending ? "ascending" : "descending");
    TNvxTable& t = S().CreateTable(ascending ? "Auf.dat" : "Ab.dat", 5, {{"Id", ctRecordId, 1}, {"Nr", ctLongInt}});
    ASSERT_TRUE(t.CreateIndex("NachNr", "Nr", {}, 0, true).Ok());
    // The fixture's TryAppend also passes a memo and a blob, columns that this table does not
    // have.
    auto tryAppend = [&](int32_t nr) {
      Bytes r = NewRecord(t);
      EXPECT_EQ(t.InitNewRecord(r.data()), TNvxResult::Success());
      t.SetIntegerField(r.data(), kNr, false, nr);
      return t.AppendRecord(r.data(), {});
    };
    constexpr int32_t kCount = 3000;
    // Ascending gives Nr 10, 20 and so on up to 30000; descending starts at 30000 and ends at 10.
    // Both use the same 3000 values, and the gaps of ten mean that no two are equal.
    auto nrOf = [&](int32_t i) { return ascending ? 10 * i : 10 * (kCount + 1 - i); };
    std::vector<int32_t> appended;
    for (int32_t i = 1; i <= kCount; ++i) {
      const int32_t nr = nrOf(i);
      // The record number must be exactly i, which also shows that the duplicates refused earlier
      // have used up no record number.
      ASSERT_EQ(tryAppend(nr), TNvxNumberResult::Value(i)) << S().Services().GetErrorText();
      appended.push_back(nr);
      if (i % 50 != 0) continue;
      // At i = 50 the first duplicate is appended[16], the seventeenth Nr: 170 when ascending and
      // 29840 when descending. The second is the Nr that has just gone in.
      for (const int32_t duplicate : {appended[static_cast<size_t>(i) / 3], nr}) {
        ASSERT_EQ(tryAppend(duplicate), TNvxNumberResult::Error(30)) << duplicate;
        EXPECT_NE(S().Services().GetErrorText().find("Nr"), std::string::npos);
      }
      ASSERT_EQ(t.GetRecordCount(), i);
    }
    const auto slot = static_cast<uint8_t>(t.IndexSlotByName("NachNr"));
    // Guards the test itself: in a tree of a single leaf, the duplicates would never be looked for
    // across leaves.
    ASSERT_GE(t.GetIndex(slot)->Tree().GetHeight(), 2) << "the keys must split leaves";
    std::vector<std::pair<int32_t, int32_t>> expected;
    // Record i was appended with nrOf(i), so sorting the pairs by Nr gives the order the index
    // must have. In the descending run the record numbers then go from 3000 down to 1.
    for (int32_t i = 1; i <= kCount; ++i) expected.emplace_back(i, nrOf(i));
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(Keys(t, "NachNr"), expected);
    ExpectSound(S(), t);
  }
}

TEST_F(TableRecordsTest, AKeyThatCannotGoIntoItsIndexIsAnErrorAndChangesNothing) {
  TNvxTable& t = Items();
  const auto slot = static_cast<uint8_t>(t.IndexSlotByName("NachNr"));
  TNvxIndexFile& index = *t.GetIndex(slot);
  // Builds a NachNr key by hand in the layout that Keys reads, the record number first and Nr at
  // byte 4. Planted in the index beforehand, it makes the table's own insertion of the same key
  // fail.
  const auto blocking = [&](int32_t recordNo, int32_t nr) {
    std::vector<uint8_t> key(static_cast<size_t>(index.KeyLength()));
    ThvMemory::WriteInteger(key.data(), 0, recordNo);
    ThvMemory::WriteInteger(key.data(), 4, nr);
    return key;
  };
  // A key already there for the record about to be appended.
  std::vector<uint8_t> key = blocking(11, 5);
  ASSERT_EQ(index.InsertKeyLocked(key.data()), 0);
  // The new record would be number 11 with Nr 5, exactly the planted key. NachNr is not unique, so
  // the refusal comes from inserting the key and not from a duplicate check, and the error is 4
  // instead of 30.
  EXPECT_EQ(TryAppend(t, 5), TNvxNumberResult::Error(4));
  EXPECT_NE(S().Services().GetErrorText().find("NachNr"), std::string::npos);
  EXPECT_EQ(t.GetRecordCount(), 10);
  EXPECT_EQ(Keys(t, "sys_Inr").size(), 10u) << "the keys that went in came out again";
  // The planted key belongs to no record, so it has to go before the next part and before
  // ExpectSound compares the index with the table.
  ASSERT_EQ(index.DeleteKey(key.data()), 0);

  // And for a change: the record goes back as it was.
  key = blocking(4, 77);
  ASSERT_EQ(index.InsertKeyLocked(key.data()), 0);
  const Bytes before = Read(t, 4);
  EXPECT_EQ(Modify(t, 4, 77), TNvxResult::Error(4));
  // The whole record is compared, not just Nr, so a change that was written before the key failed
  // must have been undone completely.
  EXPECT_EQ(Read(t, 4), before);
  ASSERT_EQ(index.DeleteKey(key.data()), 0);
  ExpectSound(S(), t);
}

TEST_F(TableRecordsTest, DeleteAllShowsEveryRecordToTheDeleteRules) {
  TNvxTable& t = Items();
  std::vector<int32_t> before, after;
  // The hook is called twice for a record, before and after its deletion. It refuses Nr 50 in the
  // first call, so that record must not show up in the list of second calls.
  t.DeleteIntegrityHook = [&](TNvxRelation& relation, bool isBefore, const uint8_t* record) {
    int32_t nr = 0;
    (void)relation.GetIntegerField(record, kNr, nr);
    (isBefore ? before : after).push_back(nr);
    return nr == 50 && isBefore ? TNvxResult::Error(167) : TNvxResult::Success();
  };
  EXPECT_EQ(t.DeleteAll(), TNvxNumberResult::Error(167)) << "a rule refuses record 5";
  // DeleteAll works from the last record to the first, so Nr 100 to 60 are gone when Nr 50 stops
  // it. Records deleted up to then stay deleted, and records 1 to 5 remain.
  EXPECT_EQ(before, (std::vector<int32_t>{100, 90, 80, 70, 60, 50}));
  EXPECT_EQ(after, (std::vector<int32_t>{100, 90, 80, 70, 60}));
  EXPECT_EQ(t.GetRecordCount(), 5);
  before.clear();
  after.clear();
  t.DeleteIntegrityHook = [&](TNvxRelation&, bool isBefore, const uint8_t*) {
    (isBefore ? before : after).push_back(0);
    return TNvxResult::Success();
  };
  // With no refusal the result is the number of records deleted, here the five left over from the
  // first attempt.
  EXPECT_EQ(t.DeleteAll(), TNvxNumberResult::Value(5));
  EXPECT_EQ(before.size(), 5u);
  EXPECT_EQ(after.size(), 5u);
  EXPECT_EQ(Keys(t, "NachNr"), (std::vector<std::pair<int32_t, int32_t>>{}));
  // The hook holds references to this test's local lists, so it is taken off before they go out of
  // scope.
  t.DeleteIntegrityHook = nullptr;
  ExpectSound(S(), t);
}

TEST_F(TableRecordsTest, ChangesNeedTheModifyRight) {
  // The table is closed first and the same file opened through a new table object, this time with
  // the insert right alone. Reading still works, since Modify has to read the record before its
  // change is refused.
  ASSERT_EQ(Items().Close(), TNvxResult::Success());
  TNvxTable& t = S().NewTable("Posten.dat");
  S().Open(t, kNvxOpenInsert);
  EXPECT_EQ(Modify(t, 1, 5), TNvxResult::Error(160));
  EXPECT_TRUE(TryAppend(t, 5).Ok());
}

TEST_F(TableRecordsTest, ACheckConstraintRefusesARecordThatViolatesIt) {
  TNvxTable& t = S().NewTable("Konto.dat");
  // The constraint has to be part of the definition, so the table is put together by hand: column
  // and constraint are added between PrepareCreate and CreateStorage, and only then is it opened.
  t.PrepareCreate(5);
  ASSERT_EQ(t.DataFile()->AddColumn("Betrag", ctLongInt, u"", u"", 0, 0), 0);
  ASSERT_EQ(t.DataFile()->AddConstraint("Positiv", u"@Betrag >= 0"), 0);
  const TNvxNamedDefs none;
  ASSERT_EQ(t.CreateStorage(none, none), TNvxResult::Success());
  S().Open(t);
  Bytes r = NewRecord(t);
  t.SetIntegerField(r.data(), 1, false, 5);
  EXPECT_TRUE(t.AppendRecord(r.data(), {}).Ok());
  t.SetIntegerField(r.data(), 1, false, -5);
  // The same buffer was accepted with 5, so the value -5 alone causes the refusal. The error text
  // must quote the condition, and the count stays at 1.
  EXPECT_EQ(t.AppendRecord(r.data(), {}), TNvxNumberResult::Error(167));
  EXPECT_NE(S().Services().GetErrorText().find("Betrag >= 0"), std::string::npos);
  EXPECT_EQ(t.GetRecordCount(), 1);
}

TEST_F(TableRecordsTest, NewRecordsGetStartValuesAndAutoNumbers) {
  TNvxTable& t = S().CreateTable("Termine.dat", 5,
                                 {{"Id", ctRecordId, 1}, {"Am", ctDate}, {"Um", ctTimeStamp}, {"Wann", ctDate, 0, true}});
  Bytes r = NewRecord(t);
  // The start values and the Id are put into the buffer here, before any append. A second call on
  // the same buffer therefore takes the next Id, 2, although no record was ever stored.
  ASSERT_EQ(t.InitNewRecord(r.data()), TNvxResult::Success());
  int32_t id = 0, date = 0;
  TNvxTimeStampRec stamp{};
  EXPECT_TRUE(t.GetIntegerField(r.data(), 1, id));
  EXPECT_TRUE(t.GetIntegerField(r.data(), 2, date));
  EXPECT_TRUE(t.GetTimeStampField(r.data(), 3, stamp));
  EXPECT_EQ(id, 1);
  EXPECT_EQ(date, 545);
  // The date column and the date part of the time stamp must start with the same day number.
  EXPECT_EQ(stamp.Date, 545);
  (void)t.GetIntegerField(r.data(), 4, date);
  EXPECT_EQ(date, 0) << "a nullable date stays empty";
  ASSERT_EQ(t.InitNewRecord(r.data()), TNvxResult::Success());
  (void)t.GetIntegerField(r.data(), 1, id);
  EXPECT_EQ(id, 2);
  t.ReleaseRecordId(2);
  EXPECT_EQ(t.GetLastRecordId(), 2) << "the last number handed out came back";
}

TEST_F(TableRecordsTest, TheCounterFollowsTheRecordIdIndexAndDisplayTexts) {
  TNvxTable& t = S().CreateTable("Orte.dat", 5, {{"Id", ctRecordId, 1}, {"Name", ctString, 20}}, nullptr, u"Name");
  for (const char* name : {"Bonn", "Koeln", "Aachen"}) {
    Bytes r = NewRecord(t);
    ASSERT_EQ(t.InitNewRecord(r.data()), TNvxResult::Success());
    t.SetStringField(r.data(), 2, false, name);
    ASSERT_TRUE(t.AppendRecord(r.data(), {}).Ok());
  }
  std::u16string text;
  // The text is looked up by Id and not by record number; Id 7 was never given out, so that lookup
  // is an error.
  ASSERT_EQ(t.GetIdDisplayText(2, text), TNvxResult::Success());
  EXPECT_EQ(text, u"Koeln");
  EXPECT_EQ(t.GetIdDisplayText(7, text), TNvxResult::Error(98));
  ASSERT_EQ(t.DeleteRecord(nullptr, 3), TNvxResult::Success());
  // Moves the counter well away from the Ids in use, so the reset has something to correct. With
  // the last record deleted, the highest Id left is 2, and the counter comes back as 3.
  ASSERT_EQ(t.SetLastRecordId(50), TNvxResult::Success());
  ASSERT_EQ(t.ResetRecordIdCounter(), TNvxResult::Success());
  EXPECT_EQ(t.GetLastRecordId(), 3);
}

TEST_F(TableRecordsTest, CalculatedColumnsAreComputedWhenARecordIsRewritten) {
  TNvxTable& t = S().CreateTable("Rechnung.dat", 5,
                                 {{"Nr", ctLongInt},
                                  {"Kopie", ctLongInt, 0, false, {}, u"@Nr", kNvxColCalculation},
                                  {"Zweite", ctLongInt, 0, false, {}, u"@Kopie", kNvxColCalculation}});
  ASSERT_EQ(t.GetColumnDef(2)->CalcKind(), kNvxCalcOnWrite);
  Bytes r = NewRecord(t);
  t.SetIntegerField(r.data(), 1, false, 7);
  ASSERT_TRUE(t.AppendRecord(r.data(), {}).Ok());
  // Copied after the append, so it is the record as the append left it and can serve as the old
  // record without being read again.
  const Bytes old = r;
  t.SetIntegerField(r.data(), 1, false, 8);
  ASSERT_EQ(t.ModifyRecord(r.data(), old.data(), 1, {}), TNvxResult::Success()) << S().Services().GetErrorText();
  int32_t copy = 0, second = 0;
  (void)t.GetIntegerField(r.data(), 2, copy);
  (void)t.GetIntegerField(r.data(), 3, second);
  // Only Nr was set to 8, and ModifyRecord wrote the results into the caller's buffer. Zweite
  // depends on Kopie, so it is right only if it is computed from the new Kopie; from the old one
  // it would be 7.
  EXPECT_EQ(copy, 8);
  EXPECT_EQ(second, 8) << "a chain of two settles in passes";
}

TEST_F(TableRecordsTest, WithReadingSwitchedOffRecordsReadAsZeros) {
  TNvxTable& t = Items();
  S().Services().ReadEnabled = 0;
  // Reading does not fail while it is switched off: Read expects success and gets a record equal
  // to an empty one. Switching it on again brings back the stored values, so nothing on disk was
  // changed.
  EXPECT_EQ(Read(t, 2), NewRecord(t));
  S().Services().ReadEnabled = 1;
  EXPECT_NE(Read(t, 2), NewRecord(t));
}

// One buffer serves every append, as a loader's loop uses it: a record given
// no long value owns none, whatever the buffer held from the record before, so
// deleting any record never touches another's memo or blob.
TEST_F(TableRecordsTest, ARecordBufferReusedForEveryAppendNeverSharesLongValues) {
  constexpr int32_t kAppends = 1000;
  TNvxTable& t = S().CreateTable("Lang.dat", 5, {{"Nr", ctLongInt}, {"Text", ctMemo}, {"Bild", ctBlob}});
  constexpr int16_t nr = 1, text = 2, bild = 3;
  // Together the two rules give every mixture: Nr 1 has both values, 2 only a memo, 3 only a blob
  // and 6 neither. Values follow from Nr alone, so they can be worked out again when checking.
  const auto memoOf = [](int32_t n) { return n % 3 == 0 ? std::string() : "Notiz " + std::to_string(n); };
  const auto blobOf = [](int32_t n) { return n % 2 == 0 ? std::string() : "Bild " + std::to_string(n); };
  Bytes buffer = NewRecord(t);
  for (int32_t n = 1; n <= kAppends; ++n) {
    ASSERT_EQ(t.InitNewRecord(buffer.data()), TNvxResult::Success());
    t.SetIntegerField(buffer.data(), nr, false, n);
    TNvxBlobDataList values;
    if (!memoOf(n).empty()) values.push_back({text, memoOf(n), {}});
    if (!blobOf(n).empty()) values.push_back({bild, blobOf(n), {}});
    ASSERT_EQ(t.AppendRecord(buffer.data(), values).Value(), n) << S().Services().GetErrorText();
  }
  const auto expectOwnValues = [&](const char* when) {
    SCOPED_TRACE(when);
    Bytes r = NewRecord(t);
    for (int32_t n = 1; n <= t.GetRecordCount(); ++n) {
      ASSERT_EQ(t.ReadRecord(n, r.data()), TNvxResult::Success());
      int32_t own = 0;
      (void)t.GetIntegerField(r.data(), nr, own);
      std::string memo, blob;
      EXPECT_EQ(t.GetMemoText(r.data(), text, false, -1, memo), TNvxResult::Success());
      EXPECT_EQ(t.GetBlobData(r.data(), bild, blob), TNvxResult::Success());
      EXPECT_EQ(memo, memoOf(own)) << "record " << n;
      EXPECT_EQ(blob, blobOf(own)) << "record " << n;
    }
  };
  expectOwnValues("after the appends");
  // Deleting records with and without long values, and appending after.
  for (const int32_t n : {6, 4, 900, 1, 500}) {
    // Each deletion brings the last record into the gap: 1000 becomes 6, then 999 becomes 4, and
    // so on. Among the deleted records are ones with both values, with a memo only and with
    // neither.
    const Bytes r = Read(t, n);
    ASSERT_EQ(t.DeleteRecord(r.data(), n), TNvxResult::Success()) << S().Services().GetErrorText();
  }
  // The buffer last served Nr 1000, which had a memo. The new record must not take over that memo,
  // which the record now at number 6 still owns.
  ASSERT_EQ(t.InitNewRecord(buffer.data()), TNvxResult::Success());
  t.SetIntegerField(buffer.data(), nr, false, 6); // a number whose record has no long values
  ASSERT_TRUE(t.AppendRecord(buffer.data(), {}).Ok());
  expectOwnValues("after deletions");
  ExpectSound(S(), t);
}

// Duplicating a record: read record 1, give it a new number and append the
// buffer as it is. The copy owns copies of record 1's memo, blob and wide memo
// (or the values given with the append in their place); deleting it and
// appending again never touches record 1's values.
TEST_F(TableRecordsTest, ACopiedRecordOwnsCopiesOfTheLongValuesItsBufferNamed) {
  TNvxTable& t = S().CreateTable("Kopie.dat", 5,
                                 {{"Nr", ctLongInt}, {"Text", ctMemo}, {"Bild", ctBlob}, {"Weit", ctWideMemo}});
  constexpr int16_t nr = 1, text = 2, bild = 3, weit = 4;
  Bytes r = NewRecord(t);
  ASSERT_EQ(t.InitNewRecord(r.data()), TNvxResult::Success());
  t.SetIntegerField(r.data(), nr, false, 1);
  ASSERT_EQ(t.AppendRecord(r.data(), {{text, "Notiz eins", {}}, {bild, std::string(9000, 'b'), {}},
                                      {weit, {}, u"Weit eins"}})
                .Value(),
            1);
  struct Values {
    std::string Memo, Blob;
    std::u16string Wide;
    // Lets a test compare all three long values at once.
    bool operator==(const Values&) const = default;
  };
  // Reads the record from the table again instead of using a buffer, so it shows what the stored
  // references lead to.
  const auto valuesOf = [&](int32_t n) {
    Bytes read = Read(t, n);
    Values v;
    EXPECT_EQ(t.GetMemoText(read.data(), text, false, -1, v.Memo), TNvxResult::Success());
    EXPECT_EQ(t.GetBlobData(read.data(), bild, v.Blob), TNvxResult::Success());
    EXPECT_EQ(t.GetBlobWideText(read.data(), weit, v.Wide), TNvxResult::Success());
    return v;
  };
  const Values first = valuesOf(1);
  ASSERT_EQ(first.Memo, "Notiz eins");

  struct Copy {
    const char* Name;
    TNvxBlobDataList Given; // values given with the append, in place of the buffer's
    Values Expected;
  };
  // A value given with the append takes the place of the copied one, and columns not named are
  // still copied. In the second case the memo is new while blob and wide memo equal those of
  // record 1.
  const std::vector<Copy> copies = {
      {"as read", {}, first},
      {"with a new memo", {{text, "Notiz zwei", {}}}, {"Notiz zwei", first.Blob, first.Wide}},
      {"with every value new", {{text, "drei", {}}, {bild, "Bild drei", {}}, {weit, {}, u"drei"}},
       {"drei", "Bild drei", u"drei"}},
  };
  for (const Copy& copy : copies) {
    SCOPED_TRACE(copy.Name);
    // The buffer still carries record 1's references to its long values. If the append stored them
    // unchanged, two records would own the same blocks.
    Bytes buffer = Read(t, 1);
    t.SetIntegerField(buffer.data(), nr, false, 2);
    const TNvxNumberResult appended = t.AppendRecord(buffer.data(), copy.Given);
    ASSERT_TRUE(appended.Ok()) << S().Services().GetErrorText();
    EXPECT_EQ(valuesOf(appended.Value()), copy.Expected);
    ExpectSound(S(), t);
    // The copy goes, and a record with values of its own takes its blocks.
    const Bytes copied = Read(t, appended.Value());
    ASSERT_EQ(t.DeleteRecord(copied.data(), appended.Value()), TNvxResult::Success());
    Bytes other = NewRecord(t);
    ASSERT_EQ(t.InitNewRecord(other.data()), TNvxResult::Success());
    t.SetIntegerField(other.data(), nr, false, 3);
    // Its blob is as long as record 1's but made of x. If deleting the copy had freed blocks of
    // record 1, this append could write over them, and the check on record 1 would show it.
    const TNvxNumberResult third = t.AppendRecord(
        other.data(), {{text, "Fremd", {}}, {bild, std::string(9000, 'x'), {}}, {weit, {}, u"Fremd"}});
    ASSERT_TRUE(third.Ok());
    EXPECT_EQ(valuesOf(1), first) << "record 1 reads another record's values";
    const Bytes thirdRecord = Read(t, third.Value());
    // Leaves record 1 alone in the table again, so each case starts from the same state.
    ASSERT_EQ(t.DeleteRecord(thirdRecord.data(), third.Value()), TNvxResult::Success());
  }
  EXPECT_EQ(valuesOf(1), first);
  ExpectSound(S(), t);
}

} // namespace table_records_test
} // namespace
