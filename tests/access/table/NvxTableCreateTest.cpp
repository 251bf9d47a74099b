// Writing a new table's files, and changing the indexes and the name of a
// table: what is made, under which names, and that a failure leaves nothing
// half made or half renamed.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/Clock.h"
#include "tests/access/TableTestSupport.h"
#include "tests/support/FileContent.h"

namespace {
namespace table_create_test {

using namespace tabletest;

namespace fs = std::filesystem;

// Fixture for the tests that create, rename and drop. They mostly start from Customers() and judge
// the outcome by the directory listing, so leftovers on disk count as much as the returned result.
class TableCreateTest : public TableTest {
protected:
  // Bare file names in a sorted set, so directory order does not matter and comparing with ==
  // catches an extra file as well as a missing one.
  std::set<std::string> Files() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) names.insert(entry.path().filename().string());
    return names;
  }
  // Returns the table open, with four records. The checks are EXPECT because gtest's ASSERT macros
  // need a function returning void.
  TNvxTable& Customers() {
    TNvxTable& t = S().CreateTable("Kunden.dat", 5,
                                   {{"Id", ctRecordId, 1}, {"Name", ctString, 20}, {"Text", ctMemo}, {"Bild", ctBlob}});
    // Made while the table is still empty, so the appends below have to fill it.
    EXPECT_TRUE(t.CreateIndex("NachName", "Name", {}, 0, false).Ok());
    for (int32_t n = 1; n <= 4; ++n) {
      Bytes r = NewRecord(t);
      EXPECT_EQ(t.InitNewRecord(r.data()), TNvxResult::Success());
      t.SetStringField(r.data(), 2, false, "Kunde " + std::to_string(n));
      TNvxBlobDataList values = MemoValue(3, "Notiz");
      // Column 4 gets an empty blob; only the memo carries content that a later test reads back.
      values.push_back({4, "Bild", {}});
      EXPECT_TRUE(t.AppendRecord(r.data(), values).Ok());
    }
    return t;
  }
};

TEST_F(TableCreateTest, ANewTableGetsItsDataMemoBlobAndSystemIndexFiles) {
  Customers();
  // The exact listing while the table is still open, including the files that exist beside data
  // and indexes at that time.
  EXPECT_EQ(Files(), (std::set<std::string>{"Kunden.dat", "Kunden.mmo", "Kunden.blb", "Kunden!sys_Inr.ind",
                                            "Kunden!NachName.ind", "Kunden.net", "Kunden.mov", "Kunden.tra"}));
}

TEST_F(TableCreateTest, AFailedCreationLeavesNoFileBehind) {
  TNvxTable& t = S().NewTable("Kunden.dat");
  t.PrepareCreate(5);
  ASSERT_EQ(t.DataFile()->AddColumn("Name", ctString, u"", u"", 0, 20), 0);
  ASSERT_EQ(t.DataFile()->AddColumn("Text", ctMemo, u"", u"", 0, 0), 0);
  TNvxNamedDefs keys, foreign;
  // The key names a column that is neither Name nor Text, which makes CreateStorage fail; the
  // error text must then name that column.
  keys.Add(std::make_unique<TNvxCandidateKeyDef>("", false, "Fehlt"));
  EXPECT_TRUE(t.CreateStorage(keys, foreign).Failed());
  EXPECT_NE(S().Services().GetErrorText().find("Fehlt"), std::string::npos) << S().Services().GetErrorText();
  EXPECT_EQ(Files(), std::set<std::string>{});
}

// Level 3 names the file after the index alone, without the "Kunden!" style prefix of level 5.
// Level 1 also cuts the name to eight characters: "averylongname" becomes "averylon.ind", and the
// slot is found under that file name. Level 5 refuses a user index starting with "sys_".
TEST_F(TableCreateTest, IndexNamesOfTheOlderLevels) {
  TNvxTable& three = S().CreateTable("Drei.dat", 3, {{"Name", ctString, 20}});
  ASSERT_TRUE(three.CreateIndex("byname", "Name", {}, 0, false).Ok());
  EXPECT_TRUE(fs::exists(dir.Path() / "byname.ind"));
  TNvxTable& one = S().CreateTable("Eins.dat", 1, {{"Name", ctString, 20}});
  ASSERT_TRUE(one.CreateIndex("averylongname", "Name", {}, 0, false).Ok());
  EXPECT_TRUE(fs::exists(dir.Path() / "averylon.ind"));
  EXPECT_EQ(one.IndexSlotByName("averylon.ind"), 0);
  TNvxTable& five = S().CreateTable("Fuenf.dat", 5, {{"Name", ctString, 20}});
  EXPECT_EQ(five.CreateIndex("sys_Name", "Name", {}, 0, false), TNvxResult::Error(176));
}

TEST_F(TableCreateTest, RebuildingWithoutTheIndexRightChangesNothing) {
  ASSERT_EQ(Customers().Close(), TNvxResult::Success());
  const std::vector<uint8_t> before = nvxtest::ReadAllBytes(dir.File("Kunden!NachName.ind"));
  TNvxTable& t = S().NewTable("Kunden.dat");
  // Every right but the one for indexes. The rebuild still returns Success, so only the byte
  // comparison, made after the close, shows that nothing was written.
  S().Open(t, kNvxOpenInsert | kNvxOpenModify | kNvxOpenDelete);
  EXPECT_EQ(t.RebuildIndexes({}), TNvxResult::Success());
  ASSERT_EQ(t.Close(), TNvxResult::Success());
  EXPECT_EQ(nvxtest::ReadAllBytes(dir.File("Kunden!NachName.ind")), before);
}

TEST_F(TableCreateTest, DroppingAndRenamingIndexes) {
  TNvxTable& t = Customers();
  EXPECT_EQ(t.DropIndex(static_cast<uint8_t>(t.RecordIdIndexSlot())), TNvxResult::Error(34)) << "a system index stays";
  const auto slot = static_cast<uint8_t>(t.IndexSlotByName("NachName"));
  ASSERT_EQ(t.RenameIndex(slot, "NachDemNamen"), TNvxResult::Success());
  EXPECT_FALSE(fs::exists(dir.Path() / "Kunden!NachName.ind"));
  EXPECT_TRUE(fs::exists(dir.Path() / "Kunden!NachDemNamen.ind"));
  // Closing and reopening makes the new name come from the files rather than from memory.
  ASSERT_EQ(t.Close(), TNvxResult::Success());
  S().Open(t);
  // Checked as a signed number first: a missing name gives -6, which the cast to uint8_t below
  // would turn into slot 250.
  ASSERT_GE(t.IndexSlotByName("NachDemNamen"), 0) << "the index list names it";
  ExpectSound(S(), t);
  ASSERT_EQ(t.DropIndex(static_cast<uint8_t>(t.IndexSlotByName("NachDemNamen"))), TNvxResult::Success());
  EXPECT_FALSE(fs::exists(dir.Path() / "Kunden!NachDemNamen.ind"));
  ASSERT_EQ(t.Close(), TNvxResult::Success());
  S().Open(t);
  EXPECT_EQ(t.IndexSlotByName("NachDemNamen"), -6);
}

TEST_F(TableCreateTest, RenamingATableRenamesEveryFileOfIt) {
  TNvxTable& t = Customers();
  ASSERT_EQ(t.RenameTable("Klienten"), TNvxResult::Success()) << S().Services().GetErrorText();
  for (const char* name : {"Klienten.dat", "Klienten.mmo", "Klienten.blb", "Klienten!sys_Inr.ind", "Klienten!NachName.ind"})
    EXPECT_TRUE(fs::exists(dir.Path() / name)) << name;
  for (const char* name : {"Kunden.dat", "Kunden.mmo", "Kunden.blb", "Kunden!sys_Inr.ind", "Kunden!NachName.ind"})
    EXPECT_FALSE(fs::exists(dir.Path() / name)) << name;
  EXPECT_TRUE(t.IsOpen());
  EXPECT_EQ(t.Name(), "Klienten");
  EXPECT_EQ(t.GetRecordCount(), 4);
  std::string memo;
  Bytes r = NewRecord(t);
  // Reading a memo through the renamed table shows that its memo file still belongs to the
  // records.
  ASSERT_EQ(t.ReadRecord(2, r.data()), TNvxResult::Success());
  ASSERT_EQ(t.GetMemoText(r.data(), 3, false, -1, memo), TNvxResult::Success());
  EXPECT_EQ(memo, "Notiz");
  ExpectSound(S(), t);
}

TEST_F(TableCreateTest, ATableOpenInAnotherSessionIsNotRenamed) {
  TNvxTable& t = Customers();
  auto other = OtherSession(2);
  TNvxTable& o = other->NewTable("Kunden.dat", clock.Timing());
  // The time passed lies a second ahead, so the lock counts as idle without a real wait.
  t.ReleaseIdleLock(platform::TickCount() + 1000); // the table runs on the system's clock
  other->Open(o);
  // Taken after the second session has opened the table, so files that its opening adds are in
  // both listings.
  const std::set<std::string> before = Files();
  EXPECT_EQ(t.RenameTable("Klienten"), TNvxResult::Error(104));
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(t.Name(), "Kunden");
  EXPECT_EQ(o.GetRecordCount(), 4);
}

TEST_F(TableCreateTest, OnlyTheTwoIndexesOfARelationTableAreReset) {
  TNvxTable& t = Customers();
  EXPECT_EQ(t.ResetIndexDefinition(t.RecordIdIndexSlot(), false).Raw(), -13) << "the record-ID index is no user index";
}

TEST_F(TableCreateTest, RelationColumnsNameTheirRelationTables) {
  TNvxTable& t = S().CreateTable("Personen.dat", 5,
                                 {{"Name", ctString, 20}, {"Kinder", ctRelation, 0, false, u"Personen"}});
  // The match goes by the column's own name plus ".rel", ignoring case, not by the table it points
  // to: Kinder refers to Personen, yet "Kinder.rel" is what fits.
  EXPECT_TRUE(nvx::engine::NvxHasRelationColumnTo(t, "Kinder.rel"));
  EXPECT_TRUE(nvx::engine::NvxHasRelationColumnTo(t, "KINDER.REL"));
  EXPECT_FALSE(nvx::engine::NvxHasRelationColumnTo(t, "Eltern.rel"));
}

} // namespace table_create_test
} // namespace
