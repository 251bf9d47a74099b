// Index slots of a relation over real files: names and kinds by level, slots
// running out, creation refused or failing without leaving an index, a file
// or a lock behind, unique indexes over equal keys, system indexes repaired on
// open, dropping unused indexes, and finding an index for a column list.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/NvxErrors.h"
#include "storage/NvxRelationKeyRules.h"
#include "tests/storage/NvxRelationTableSupport.h"

namespace {

using nvxtest::FileRelation;
using nvxtest::RelationFilesTest;
using nvxtest::TableColumn;
using nvxtest::TestRelation;

// ---------------------------------------------------------------------------
// Names and kinds

struct KindCase {
  int16_t Level;
  const char* Name;
  uint8_t Kind;
};

class IndexNamesTest : public nvxtest::RelationTest {};

// At level 5 the prefix decides: tmp counts only in lower case, so TMP001 is a user index, while
// sys_ is recognised in either case, and a dot makes the name invalid. At level 3 the extension
// decides: .$01 is temporary, .in3, .inr and .id are system indexes, no extension, .ind or .$$i
// means a user index, and others such as .txt or .in0 are no index name.
TEST_F(IndexNamesTest, KindsFollowTheNamingRulesOfTheLevel) {
  const KindCase cases[] = {
      {5, "tmp001", TNvxRelation::kIndexKindTemporary}, {5, "TMP001", TNvxRelation::kIndexKindUser},
      {5, "sys_In3", TNvxRelation::kIndexKindSystem},   {5, "sys_In0", TNvxRelation::kIndexKindOtherSystem},
      {5, "SYS_inr", TNvxRelation::kIndexKindSystem},   {5, "sys_Id", TNvxRelation::kIndexKindSystem},
      {5, "sys_Primary", TNvxRelation::kIndexKindOtherSystem},
      {5, "sys_Unique0", TNvxRelation::kIndexKindOtherSystem},
      {5, "Name", TNvxRelation::kIndexKindUser},        {5, "Name.ind", TNvxRelation::kIndexKindNone},
      {3, "Kunden.$01", TNvxRelation::kIndexKindTemporary}, {3, "Kunden.in3", TNvxRelation::kIndexKindSystem},
      {3, "Kunden.in0", TNvxRelation::kIndexKindNone},  {3, "Kunden.INR", TNvxRelation::kIndexKindSystem},
      {3, "Kunden.id", TNvxRelation::kIndexKindSystem}, {3, "Name", TNvxRelation::kIndexKindUser},
      {3, "Name.ind", TNvxRelation::kIndexKindUser},    {3, "Name.$$i", TNvxRelation::kIndexKindUser},
      {3, "Name.txt", TNvxRelation::kIndexKindNone},
  };
  for (const KindCase& c : cases) {
    TestRelation relation(*services, "Kunden.dat", c.Level);
    EXPECT_EQ(relation.GetIndexKind(c.Name), c.Kind) << c.Name << " at level " << c.Level;
  }
}

TEST_F(IndexNamesTest, SystemAndTemporaryNamesReadBackAsTheirNumbers) {
  struct NameCase {
    int16_t Level;
    const char* File;
    int16_t Number;
    const char* Name;
  };
  // Negative numbers stand for the special system indexes and positive ones for sys_In4 and the
  // like. Below level 4 the name is made from the table's file name, at level 1 cut to eight
  // characters: Kundenkartei gives Kundenka.in1.
  const NameCase systemNames[] = {
      {5, "Kunden.dat", -3, "sys_Primary"}, {5, "Kunden.dat", -2, "sys_Id"},     {5, "Kunden.dat", -1, "sys_Inr"},
      {5, "Kunden.dat", 4, "sys_In4"},      {3, "Kunden.dat", -3, "Kunden"},     {3, "Kunden.dat", -1, "Kunden.inr"},
      {3, "Kunden.dat", 9, "Kunden.in9"},   {1, "Kundenkartei.dat", 1, "Kundenka.in1"},
  };
  for (const NameCase& c : systemNames) {
    TestRelation relation(*services, c.File, c.Level);
    EXPECT_EQ(relation.GetSystemIndexName(c.Number), c.Name);
    // At level 3 the name for -3 is the bare table name, with no extension that tells a number, so
    // the way back is checked for -3 only from level 4 on.
    if (c.Number != -3 || c.Level >= 4) {
      EXPECT_EQ(relation.SystemIndexNumber(c.Name), c.Number) << c.Name;
    }
  }
  TestRelation level5(*services, "Kunden.dat", 5);
  EXPECT_EQ(level5.SystemIndexNumber("sys_In0"), TNvxRelation::kNoSystemIndex);
  EXPECT_EQ(level5.SystemIndexNumber("Name"), TNvxRelation::kNoSystemIndex);
  EXPECT_EQ(level5.GetTempIndexName(7), "tmp007");
  EXPECT_EQ(level5.TempIndexNumber("tmp007"), 7);
  EXPECT_EQ(level5.TempIndexNumber("tmpABC"), -1) << "a name without a number is no error";
}

TEST_F(RelationFilesTest, IndexFileNamesAndSlotNumbers) {
  FileRelation& level5 = AddTable(1, "Kunden.dat", 5,
                                  {TableColumn("Nr", ctRecordId, 1), TableColumn("Name", ctString, 20)}, u"Name");
  // At level 5 the table's name and an exclamation mark go before the index name, which keeps
  // indexes of different tables apart in one directory. At level 3 the index name is the file name
  // itself, and .ind is added only if it has no extension.
  EXPECT_EQ(level5.IndexPath("Name"), "Kunden!Name.ind");
  EXPECT_EQ(level5.GetTempIndexName(2), "tmp002");
  // The record-ID index is in slot 0, the display index in slot 1; user
  // indexes are numbered from the slot after them.
  EXPECT_EQ(level5.IndexSlotOfNumber(-1), 0);
  EXPECT_EQ(level5.IndexSlotOfNumber(-2), 1);
  // This table has no index for -3, which gives kNvxNoIndexSlot, while number 0 gives -1. Code
  // that calls IndexSlotOfNumber has to reckon with both answers.
  EXPECT_EQ(level5.IndexSlotOfNumber(-3), kNvxNoIndexSlot);
  EXPECT_EQ(level5.IndexSlotOfNumber(0), -1);
  EXPECT_EQ(level5.IndexSlotOfNumber(1), 2);

  FileRelation& level3 = AddTable(2, "Orte.dat", 3, {TableColumn("Ort", ctString, 20)});
  EXPECT_EQ(level3.IndexPath("Ort"), "Ort.ind");
  EXPECT_EQ(level3.IndexPath("Ort.idx"), "Ort.idx");
  EXPECT_EQ(level3.GetTempIndexName(3), "Orte.$03");
  EXPECT_EQ(level3.TempIndexNumber("Orte.$03"), 3);
}

// ---------------------------------------------------------------------------
// Slots and creation

TEST_F(RelationFilesTest, SlotsRunOutAtTheLevelsLimit) {
  for (const auto& [level, slots] : {std::pair<int16_t, int32_t>{5, 50}, {3, 15}}) {
    FileRelation& table =
        AddTable(static_cast<TNvxRltnIdx>(level), "T" + std::to_string(level) + ".dat", level, {TableColumn("A", ctLongInt)});
    // The table's one column brings no system index, so the slots are handed out from 0 upwards
    // and the i-th call gets slot i. The last call succeeds with slot 49 at level 5 and slot 14 at
    // level 3.
    for (int32_t i = 0; i < slots; ++i) ASSERT_EQ(table.OpenIndex("U" + std::to_string(i)), TNvxResult::Value(static_cast<int16_t>(i)));
    EXPECT_EQ(table.FreeIndexSlot(), kNvxNoIndexSlot);
    EXPECT_EQ(table.OpenIndex("Mehr"), TNvxResult::Error(NvxErr::TooManyIndexes)) << "level " << level;
    EXPECT_EQ(table.HighestIndexSlot(), slots - 1);
  }
}

// A table of 20 records whose column Name repeats every fourth value.
class FilledTableTest : public RelationFilesTest {
protected:
  FilledTableTest()
      : table(AddTable(1, "Kunden.dat", 5,
                       {TableColumn("Nr", ctRecordId, 1), TableColumn("Name", ctString, 20, true),
                        TableColumn("Umsatz", ctLongInt)})) {
    // Record n gets the amount n - 1 and the name of (n - 1) % 4: record 3 is Name2 with 2, record
    // 4 is Name3 with 3. Tests below rely on these values, on five records to each name and on
    // amounts that never repeat.
    for (int32_t i = 0; i < 20; ++i) AppendRow("Name" + std::to_string(i % 4), i);
  }

  int32_t AppendRow(const std::string& name, int32_t amount) {
    std::vector<uint8_t> record = table.NewRecord();
    // This has to come before the fields are set. Column Nr is not filled by hand, yet record 7 is
    // later found under ID 7.
    EXPECT_EQ(table.InitNewRecord(record.data()), TNvxResult::Success());
    EXPECT_EQ(table.SetFieldFromText(record.data(), 2, false, name), TNvxResult::Success());
    table.SetIntegerField(record.data(), 3, false, amount);
    return table.Append(record);
  }
  bool FileExists(const std::string& name) const { return std::filesystem::exists(dir.File(name)); }
  // The counters tell how many locks are held now and must be back at 0 after a success as well as
  // a failure. They are checked one by one so that a failure names the kind of lock.
  void ExpectNoLockHeld() const {
    EXPECT_EQ(table.ReadLocks, 0);
    EXPECT_EQ(table.WriteLocks, 0);
    EXPECT_EQ(table.ExclusiveLocks, 0);
  }

  FileRelation& table;
};

TEST_F(FilledTableTest, AUniqueIndexOverEqualKeysFailsAndLeavesNothingBehind) {
  // The highest slot is noted first, because a failed creation must also give back the slot it had
  // taken, not just the file and the name.
  const int16_t highest = table.HighestIndexSlot();
  EXPECT_EQ(table.CreateIndexFromText("Namen", "Name", {}, 0, true), TNvxResult::Error(NvxErr::RecordsMustBeUnique));
  // The result carries the error as a positive number, while the services keep it negated. The
  // argument is the key description, Name, and not the name of the index, Namen.
  EXPECT_EQ(services->ErrorCode(), -NvxErr::RecordsMustBeUnique);
  EXPECT_EQ(services->ErrorArg(), "Name");
  EXPECT_FALSE(FileExists("Kunden!Namen.ind"));
  EXPECT_EQ(table.HighestIndexSlot(), highest);
  EXPECT_TRUE(table.FindIndex("Namen").Failed());
  ExpectNoLockHeld();

  // The same keys made distinct by a second part are accepted.
  const TNvxResult created = table.CreateIndexFromText("NamenUmsatz", "Name, Umsatz", {}, 0, true);
  ASSERT_TRUE(created.Ok()) << services->GetErrorText();
  EXPECT_TRUE(table.GetIndex(static_cast<uint8_t>(created.Value()))->IsUnique());
  EXPECT_EQ(table.Walk(static_cast<uint8_t>(created.Value())).size(), 20u);
}

TEST_F(FilledTableTest, CreationIsRefusedWithoutIndexRightNameOrSlot) {
  table.SetFlags(kNvxOpenInsert | kNvxOpenModify);
  EXPECT_EQ(table.CreateIndexFromText("Namen", "Name", {}, 0, false), TNvxResult::Error(NvxErr::NoRightToCreateIndex));
  EXPECT_FALSE(FileExists("Kunden!Namen.ind"));
  // A temporary index needs no index right.
  TNvxIndexFieldList desc{};
  ASSERT_EQ(services->Coder()->CompileIndexKey("Name", 1, desc), 0);
  EXPECT_TRUE(table.CreateTempIndex(desc, false).Ok());
  table.SetFlags(kNvxOpenRights);

  // A name in use, a file that exists, a description that does not fit.
  ASSERT_TRUE(table.CreateIndexFromText("Namen", "Name", {}, 0, false).Ok());
  // Names are compared without regard to case, so NAMEN is the open index Namen. For Alt no index
  // is open and only a file is in the way; its three bytes must survive the refusal.
  EXPECT_EQ(table.CreateIndexFromText("NAMEN", "Umsatz", {}, 0, false), TNvxResult::Error(NvxErr::IndexAlreadyOpen));
  nvxtest::WriteAllBytes(dir.File("Kunden!Alt.ind"), {1, 2, 3});
  EXPECT_EQ(table.CreateIndexFromText("Alt", "Umsatz", {}, 0, false), TNvxResult::Error(NvxErr::IndexFileExists));
  EXPECT_EQ(nvxtest::ReadAllBytes(dir.File("Kunden!Alt.ind")), (std::vector<uint8_t>{1, 2, 3}));
  NvxSetIndexDescPart(desc, 1, {2, 7, ctLongInt});
  EXPECT_EQ(table.CreateIndex("Falsch", desc, {}, 0, false), TNvxResult::Error(NvxErr::BadIndexDefinition));
  ExpectNoLockHeld();
}

TEST_F(FilledTableTest, AFailingLockEndsCreationWithoutIndexFileOrHeldLock) {
  // The write lock of the creation, then the read lock of the rebuild inside it.
  for (std::optional<TNvxResult>* failure : {&table.WriteLockFailure, &table.ReadLockFailure}) {
    // In the first pass creation stops at its own write lock. In the second the write lock is
    // granted and the rebuild inside fails on its read lock, so creation has work to undo: slot,
    // file and the write lock it still holds.
    const int16_t highest = table.HighestIndexSlot();
    *failure = TNvxResult::Error(NvxErr::TableLockedByOtherSession);
    EXPECT_EQ(table.CreateIndexFromText("Namen", "Name", {}, 0, false),
              TNvxResult::Error(NvxErr::TableLockedByOtherSession));
    // Only one of the two is set in a pass. Clearing both keeps a refusal from reaching into the
    // next pass, where the other lock is to fail alone.
    table.WriteLockFailure.reset();
    table.ReadLockFailure.reset();
    EXPECT_FALSE(FileExists("Kunden!Namen.ind"));
    EXPECT_EQ(table.HighestIndexSlot(), highest);
    ExpectNoLockHeld();
  }
}

TEST_F(FilledTableTest, TemporaryIndexesTakeTheFirstFreeNumber) {
  TNvxIndexFieldList desc{};
  ASSERT_EQ(services->Coder()->CompileIndexKey("Umsatz", 1, desc), 0);
  ASSERT_TRUE(table.CreateTempIndex(desc, false).Ok());
  nvxtest::WriteAllBytes(dir.File("Kunden!tmp002.ind"), {0}); // left by someone else
  ASSERT_TRUE(table.CreateTempIndex(desc, false).Ok());
  ASSERT_TRUE(table.CreateTempIndex(desc, false).Ok());
  // The first index is tmp001. The file tmp002 belongs to no open index but still blocks its
  // number, so the second and third become tmp003 and tmp004 and this one tmp005.
  const TNvxResult fourth = table.CreateTempIndex(desc, false);
  ASSERT_TRUE(fourth.Ok());
  EXPECT_EQ(table.GetIndex(static_cast<uint8_t>(fourth.Value()))->Name(), u"tmp005");
  EXPECT_TRUE(FileExists("Kunden!tmp005.ind"));
  EXPECT_EQ(table.Walk(static_cast<uint8_t>(fourth.Value())).size(), 20u);
}

TEST_F(FilledTableTest, ARefillGivesTheSameKeysAndTheDescriptionItsText) {
  const TNvxResult created = table.CreateIndexFromText("Namen", "-Name, Umsatz", {}, 0, false);
  ASSERT_TRUE(created.Ok());
  const auto slot = static_cast<uint8_t>(created.Value());
  const std::vector<int32_t> order = table.Walk(slot);
  EXPECT_EQ(table.RebuildIndex(slot, 0, {}, true), TNvxResult::Success());
  EXPECT_EQ(table.Walk(slot), order);
  // 20 keys and not 40: the refill replaces the old keys instead of adding to them.
  EXPECT_EQ(table.GetIndex(slot)->GetKeyCount(), 20);
  ExpectNoLockHeld();
  std::string text;
  // The last argument chooses how columns are written, false by name and true by number. The minus
  // of a descending part is kept in both forms.
  table.GetIndexDescText(slot, false, text, 0, false);
  EXPECT_EQ(text, "-${Name}, ${Umsatz}");
  table.GetIndexDescText(slot, false, text, 0, true);
  EXPECT_EQ(text, "-$2, $3");
}

TEST_F(FilledTableTest, AKeyExpressionThatCannotBeBuiltIsAnError) {
  // An expression on the record's own column builds; one that names no
  // column fails the creation with the compiler's error instead of storing
  // keys of 0.
  const TNvxResult expression = table.CreateIndexFromText("Ausdruck", "(@Name)", {}, 0, false);
  ASSERT_TRUE(expression.Ok()) << services->GetErrorText();
  const TNvxResult column = table.CreateIndexFromText("Spalte", "Name", {}, 0, false);
  ASSERT_TRUE(column.Ok());
  EXPECT_EQ(table.Walk(static_cast<uint8_t>(expression.Value())), table.Walk(static_cast<uint8_t>(column.Value())));

  // The description is built directly, without the text compiler that CreateIndexFromText goes
  // through, so the unknown name is noticed only when CreateIndex has to make keys from it.
  const TNvxIndexDesc broken = NvxMakeExpressionDesc(ctString, 256, "@Fehlt");
  EXPECT_EQ(table.CreateIndex("Kaputt", broken, {}, 0, false), TNvxResult::Error(50));
  EXPECT_FALSE(FileExists("Kunden!Kaputt.ind"));
  ExpectNoLockHeld();
}

// ---------------------------------------------------------------------------
// Keeping indexes in step with records

TEST_F(FilledTableTest, AKeyThatCannotGoInIsAnErrorAndTheKeysBeforeItComeOutAgain) {
  const auto names = static_cast<uint8_t>(table.CreateIndexFromText("Namen", "Name", {}, 0, false).Value());
  const auto amounts = static_cast<uint8_t>(table.CreateIndexFromText("Umsatz", "Umsatz", {}, 0, false).Value());
  std::vector<uint8_t> record = table.NewRecord();
  ASSERT_EQ(table.ReadRecord(20, record.data()), TNvxResult::Success());
  std::vector<uint8_t> failed;
  // The record-ID index comes first and already refuses the key, so nothing has gone in yet and it
  // is the only index listed as failed.
  EXPECT_EQ(table.InsertKeys(record.data(), 20, &failed), TNvxResult::Error(NvxErr::CannotInsertIntoIndex))
      << "record 20's keys are there already";
  EXPECT_EQ(failed, std::vector<uint8_t>{table.RecordIdIndexSlot()});

  // Only the last index holds the key now: the others take it and give it back.
  ASSERT_EQ(table.DeleteKeys(record.data(), 20), TNvxResult::Success());
  // Puts record 20's key back into the amount index alone, by hand. The key is built with record
  // number 20 because InsertKeys will build the same one and must meet it here.
  uint8_t* key = table.GetIndex(amounts)->GetKeyBuffer(0);
  ASSERT_EQ(table.BuildKey(record.data(), table.GetIndex(amounts)->Description(), key, 20), TNvxResult::Success());
  ASSERT_EQ(table.GetIndex(amounts)->InsertKey(key), 0);
  failed.clear();
  EXPECT_EQ(table.InsertKeys(record.data(), 20, &failed), TNvxResult::Error(NvxErr::CannotInsertIntoIndex));
  EXPECT_EQ(failed, std::vector<uint8_t>{amounts});
  EXPECT_EQ(services->ErrorArg(), "Umsatz");
  // The record-ID and name indexes took the key and gave it back, which leaves them at 19. The
  // amount index keeps its 20, as the key there was not put in by the failed call.
  EXPECT_EQ(table.GetIndex(table.RecordIdIndexSlot())->GetKeyCount(), 19);
  EXPECT_EQ(table.GetIndex(names)->GetKeyCount(), 19);
  EXPECT_EQ(table.GetIndex(amounts)->GetKeyCount(), 20);
  EXPECT_EQ(table.DeleteKeys(record.data(), 20, &failed), TNvxResult::Error(NvxErr::CannotDeleteFromIndex));
}

TEST_F(FilledTableTest, RewrittenAndMovedRecordsKeepTheirKeysAndReportIndexesThatDoNotMatch) {
  const TNvxResult unique = table.CreateIndexFromText("NamenUmsatz", "Name, Umsatz", {}, 0, true);
  ASSERT_TRUE(unique.Ok());
  const auto names = static_cast<uint8_t>(unique.Value());
  std::vector<uint8_t> before = table.NewRecord();
  ASSERT_EQ(table.ReadRecord(3, before.data()), TNvxResult::Success());
  std::vector<uint8_t> after = before;
  ASSERT_EQ(table.SetFieldFromText(after.data(), 2, false, "Zander"), TNvxResult::Success());
  // The record number passed in exempts the record itself, so a record being rewritten does not
  // clash with its own key. UpdateKeys then takes the new record before the old one.
  EXPECT_EQ(table.CheckUniqueKeys(after.data(), 3), TNvxResult::Success());
  EXPECT_EQ(table.UpdateKeys(after.data(), before.data(), 3), TNvxResult::Success());
  EXPECT_EQ(table.Walk(names).back(), 3);

  // Another record taking the same key in the unique index is refused.
  std::vector<uint8_t> other = table.NewRecord();
  ASSERT_EQ(table.ReadRecord(4, other.data()), TNvxResult::Success());
  std::vector<uint8_t> stale = other;
  // The amount 999 was never stored, so the old key (Name3, 999) is in no index. The other buffer
  // becomes (Zander, 2), the key that record 3 has just taken.
  table.SetIntegerField(stale.data(), 3, false, 999);
  ASSERT_EQ(table.SetFieldFromText(other.data(), 2, false, "Zander"), TNvxResult::Success());
  table.SetIntegerField(other.data(), 3, false, 2);
  EXPECT_EQ(table.CheckUniqueKeys(other.data(), 4), TNvxResult::Error(NvxErr::RecordsMustBeUnique));
  EXPECT_EQ(services->ErrorArg(), "Name, Umsatz");

  // An old key that is not there: the new one still goes in, the index is named.
  std::vector<uint8_t> failed;
  EXPECT_EQ(table.UpdateKeys(other.data(), stale.data(), 4, &failed), TNvxResult::Error(NvxErr::CannotDeleteFromIndex));
  EXPECT_EQ(failed, std::vector<uint8_t>{names});
  // 20 keys plus the new one, since the true old key (Name3, 3) was never asked for and stays.
  // UpdateKeys lets the duplicate into the unique index; the refusal comes from CheckUniqueKeys,
  // which therefore has to be called before the keys are changed.
  EXPECT_EQ(table.GetIndex(names)->GetKeyCount(), 21);

  // The keys of record 3 now move to number 21. The buffer has to be the rewritten record, as the
  // old one would give the key with Name2, which is no longer in the index.
  EXPECT_EQ(table.MoveKeys(after.data(), 3, 21), TNvxResult::Success());
  const std::vector<int32_t> order = table.Walk(table.RecordIdIndexSlot());
  EXPECT_EQ(std::count(order.begin(), order.end(), 21), 1);
  EXPECT_EQ(std::count(order.begin(), order.end(), 3), 0);
}

// ---------------------------------------------------------------------------
// Opening and repair

TEST_F(FilledTableTest, AMissingSystemIndexIsRebuiltOnOpen) {
  const std::vector<int32_t> order = table.Walk(table.RecordIdIndexSlot());
  ASSERT_EQ(table.Close(), TNvxResult::Success());
  ASSERT_TRUE(std::filesystem::remove(dir.File("Kunden!sys_Inr.ind")));
  table.OpenOrFail();
  EXPECT_TRUE(FileExists("Kunden!sys_Inr.ind"));
  EXPECT_EQ(table.Walk(table.RecordIdIndexSlot()), order);
  // The lookup by ID goes through the rebuilt index, so this shows that its keys can be searched
  // and not merely walked.
  EXPECT_EQ(table.RecordNoOfId(7), TNvxNumberResult::Value(7));
}

TEST_F(FilledTableTest, ADamagedUserIndexStaysDamagedASystemIndexIsMadeAnew) {
  ASSERT_TRUE(table.CreateIndexFromText("Namen", "Name", {}, 0, false).Ok());
  ASSERT_EQ(table.Close(), TNvxResult::Success());
  nvxtest::WriteAllBytes(dir.File("Kunden!Namen.ind"), std::vector<uint8_t>(64, 0xEE));
  nvxtest::WriteAllBytes(dir.File("Kunden!sys_Inr.ind"), std::vector<uint8_t>(64, 0xEE));
  table.OpenOrFail(); // the system index is repaired on the way
  EXPECT_EQ(table.Walk(table.RecordIdIndexSlot()).size(), 20u);

  const TNvxResult slot = table.FindIndex("Namen");
  ASSERT_TRUE(slot.Ok()) << "listed indexes are attached again";
  // Opening the table succeeds although this index is damaged; the damage shows when the index is
  // used. EnsureIndexOpen answers only false, while OpenIndexFile and IndexFirst give the reason,
  // and nothing rebuilds the index unasked.
  EXPECT_FALSE(table.EnsureIndexOpen(static_cast<uint8_t>(slot.Value())));
  EXPECT_EQ(table.OpenIndexFile(static_cast<uint8_t>(slot.Value())), TNvxResult::Error(NvxErr::IndexDamaged));
  std::vector<uint8_t> key(64);
  EXPECT_EQ(table.IndexFirst(static_cast<uint8_t>(slot.Value()), key.data()),
            TNvxKeyResult::Error(NvxErr::IndexDamaged));
  ExpectNoLockHeld();
}

// ---------------------------------------------------------------------------
// Removing

class VetoListener : public IRelationListener {
public:
  void GetName(std::string& Name) override { Name = "Veto"; }
  void RecordMoved(int32_t, int32_t) override {}
  void RecordChanged(int32_t) override {}
  void Changed() override {}
  void Cleared() override {}
  // A listener only ever clears Allowed and never sets it, so that a refusal by another listener
  // stands. Until InUse is set it holds kNvxNoIndexSlot and blocks no real slot.
  void CanRemoveIndex(uint8_t Slot, bool& Allowed) override {
    if (Slot == InUse) Allowed = false;
  }
  void IndexRemoved(uint8_t) override {}
  bool IsRecordInUse(int32_t) override { return false; }
  uint8_t InUse = kNvxNoIndexSlot;
};

TEST_F(FilledTableTest, OnlyUnusedTemporaryAndDamagedSystemIndexesAreDropped) {
  const TNvxResult user = table.CreateIndexFromText("Namen", "Name", {}, 0, false);
  ASSERT_TRUE(user.Ok());
  EXPECT_FALSE(table.DropUnusedIndexes());
  EXPECT_EQ(table.ExclusiveLockCalls, 0) << "nothing to drop takes no lock";

  TNvxIndexFieldList desc{};
  ASSERT_EQ(services->Coder()->CompileIndexKey("Umsatz", 1, desc), 0);
  const TNvxResult temp = table.CreateTempIndex(desc, false);
  ASSERT_TRUE(temp.Ok());
  VetoListener listener;
  listener.InUse = static_cast<uint8_t>(temp.Value());
  table.AddListener(&listener);
  EXPECT_EQ(table.CanRemoveIndex(listener.InUse), TNvxResult::Error(NvxErr::IndexStillInUse));
  EXPECT_FALSE(table.DropUnusedIndexes());
  EXPECT_TRUE(FileExists("Kunden!tmp001.ind"));

  // The listener is a local object and the table outlives it, so it has to be taken off the table
  // before the test ends. Without its veto the temporary index can go.
  table.RemoveListener(&listener);
  EXPECT_TRUE(table.DropUnusedIndexes());
  EXPECT_FALSE(FileExists("Kunden!tmp001.ind"));
  EXPECT_EQ(table.IndexRemovedCalls, 1);
  EXPECT_TRUE(table.FindIndex("Namen").Ok());
  ExpectNoLockHeld();

  // The record-ID index is refused even with full rights. A user index may be removed on request,
  // though DropUnusedIndexes leaves it alone, and with the insert right only that is refused too.
  EXPECT_EQ(table.CanRemoveIndex(table.RecordIdIndexSlot()), TNvxResult::Error(NvxErr::NoPermission));
  EXPECT_EQ(table.CanRemoveIndex(static_cast<uint8_t>(user.Value())), TNvxResult::Success());
  table.SetFlags(kNvxOpenInsert);
  EXPECT_EQ(table.CanRemoveIndex(static_cast<uint8_t>(user.Value())), TNvxResult::Error(NvxErr::NoPermission));
}

// ---------------------------------------------------------------------------
// Finding an index for columns

TEST_F(FilledTableTest, IndexesAreFoundByNameColumnsAndParts) {
  const TNvxResult both = table.CreateIndexFromText("NameUmsatz", "Name, -Umsatz", {}, 0, false);
  ASSERT_TRUE(both.Ok());
  const auto slot = static_cast<int16_t>(both.Value());
  EXPECT_EQ(table.FindIndex("nameumsatz"), TNvxResult::Value(slot));
  EXPECT_EQ(table.FindIndex("Fehlt"), TNvxResult::Error(NvxErr::IndexNotPresent));

  // With false, the columns asked for may be just the beginning of the index; with true they must
  // be all of it, so Name alone no longer matches.
  EXPECT_EQ(table.FindIndexForFields("Name", false), slot) << "a leading part of the columns";
  EXPECT_EQ(table.FindIndexForFields("Name", true), -1);
  EXPECT_EQ(table.FindIndexForFields("Name, -Umsatz", true), slot);
  EXPECT_EQ(table.FindIndexForFields("Name, Umsatz", false), -1) << "the direction counts";

  TNvxIndexFieldList desc{};
  ASSERT_EQ(services->Coder()->CompileIndexKey("Name:10", 1, desc), 0);
  EXPECT_EQ(table.FindOrCreateIndex(desc, false, false), -1) << "a shorter part only as the index's last";
  ASSERT_EQ(services->Coder()->CompileIndexKey("Name, -Umsatz", 1, desc), 0);
  EXPECT_EQ(table.FindOrCreateIndex(desc, true, false), slot);
  ASSERT_EQ(services->Coder()->CompileIndexKey("Umsatz", 1, desc), 0);
  // Umsatz is only the second part of the existing index, so no index begins with it and a
  // temporary one is made. Asking again returns the same slot instead of making another index.
  const int16_t created = table.FindOrCreateIndex(desc, false, true);
  ASSERT_GE(created, 0);
  EXPECT_EQ(table.GetIndexKind(NvxWideToAnsi(table.GetIndex(static_cast<uint8_t>(created))->Name())),
            TNvxRelation::kIndexKindTemporary);
  EXPECT_EQ(table.FindOrCreateIndex(desc, true, true), created);

  int32_t offset = 0;
  // Column 3 is the second part of the key, counted from 1, and its offset is the size of the part
  // before it, column 2. For a column outside the key both the result and the offset become -1.
  EXPECT_EQ(table.FindKeyPart(3, static_cast<uint8_t>(slot), offset), 2);
  EXPECT_EQ(offset, table.GetColumnSize(2));
  EXPECT_EQ(table.FindKeyPart(1, static_cast<uint8_t>(slot), offset), -1);
  EXPECT_EQ(offset, -1);
}

} // namespace
