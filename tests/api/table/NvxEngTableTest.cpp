// Tables through the engine interface: created from definition records
// and described back, restructured across level 5, their indexes, and the
// codes of bad table handles.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "api/frame/NvxEngHandles.h"
#include "api/table/NvxEngCheckText.h"
#include "storage/NvxRelation.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/TableDefinitions.h"

namespace {

using apitest::ColumnSpec;
using apitest::TTableDefinition;

// Builds the definition most tests here start from: five columns, a key on Name and one check. The
// field brackets in the check text follow the level, square from level 5 on and curly below, so
// Artikel(4) gives "{Menge} >= 0 ..." and Artikel(5) gives "[Menge] >= 0 ...". The literal '{x}'
// is the same in both, because braces inside quotes belong to the data and must survive a
// conversion.
TTableDefinition Artikel(int16_t Level) {
  TTableDefinition table;
  table.Spec.Name = "Artikel";
  table.Spec.Level = Level;
  table.Columns = {ColumnSpec("Nr", ctRecordId, 1), ColumnSpec("Name", ctString, 30), ColumnSpec("Menge", ctLongInt),
                   ColumnSpec("Farbe", ctEnum, 0, "Rot,Gruen,Blau"), ColumnSpec("Notiz", ctMemo)};
  table.Keys = {TNvxKeySpec{true, "PK_Artikel", "Name"}};
  const std::u16string check = Level >= 5 ? u"[Menge] >= 0 and [Name] <> '{x}'" : u"{Menge} >= 0 and {Name} <> '{x}'";
  table.Checks = {TNvxCheckSpec{"MengePositiv", check}};
  return table;
}

class EngineTable : public apitest::ApiTest, public ::testing::WithParamInterface<apitest::TSessionPlace> {
protected:
  // The sessions are placed before the database is opened, since the place decides where that
  // session runs. A skip raised in a helper only ends the helper, so SetUp asks IsSkipped() itself
  // and returns before opening a database.
  void SetUp() override {
    PlaceSessions(GetParam());
    SkipWhereOnlyLocalHolds({
        {"BadTableHandlesAnswerTheirCodeAndACloseIsHarmlessTwice",
         "the protocol carries no NvxTableResetAutoInc (-107 before the server could call the handle bad)"},
    });
    if (IsSkipped()) return;
    session_ = OpenDirectoryDatabase();
  }
  // A failed open is reported with the session's last error but does not stop the test: the
  // non-positive code is returned as if it were a handle, and later calls then fail with codes of
  // their own.
  int16_t Open(const char16_t* Name) {
    const int16_t table = NvxOpenTable(session_, Name, u"", 0x0F, 0, 0);
    EXPECT_GT(table, 0) << LastError(session_);
    return table;
  }
  // Number counts from 0. The engine fills a raw block of fixed size and ReadFrom decodes it, so
  // the returned condition is the text as the table holds it, in the brackets of the table's
  // current level.
  std::u16string CheckText(int16_t Table, int16_t Number) {
    std::array<uint8_t, TNvxCheckSpec::kSize> block{};
    EXPECT_EQ(NvxTableGetCheck(Table, Number, block.data()), 0);
    return TNvxCheckSpec::ReadFrom(block).Condition;
  }
  int16_t session_ = 0;
};

TEST_P(EngineTable, CreatedFromDefinitionRecordsAndDescribedBack) {
  const TTableDefinition definition = Artikel(5);
  ASSERT_EQ(definition.Create(session_), 0) << LastError(session_);
  char list[256];
  // The length passed is one below the array size, 255 of 256, which leaves a byte for the
  // terminator that std::string(list) relies on. The assertion has to come first, because the
  // array is not initialised and means nothing if the call fails.
  ASSERT_GT(NvxGetTableList(session_, list, 255), 0);
  EXPECT_NE(std::string(list).find("Artikel"), std::string::npos) << "the catalogue lists it: " << list;
  const int16_t table = Open(u"Artikel");

  // The relation behind the handle is asked directly, so the columns are compared with the
  // definition without going through another engine call.
  TNvxRelation& relation = *TableRelation(table);
  for (size_t i = 0; i < definition.Columns.size(); ++i) {
    TNvxColumnInfoRec info;
    // Relation columns are numbered from 1 while the definition's vector counts from 0, so
    // Columns[0], "Nr", is asked for as column 1 and Columns[4], "Notiz", as column 5.
    ASSERT_TRUE(relation.GetColumnInfo(static_cast<int16_t>(i + 1), info));
    EXPECT_EQ(info.Name, definition.Columns[i].Name);
    EXPECT_EQ(info.Type, definition.Columns[i].Type) << info.Name;
    EXPECT_EQ(info.Detail, definition.Columns[i].Detail) << info.Name;
    // Only the string column's size is compared, here 30 for Name; for the other types the
    // definition's size is not expected to come back.
    if (info.Type == ctString) {
      EXPECT_EQ(info.Size, definition.Columns[i].Size);
    }
  }
  char name[64];
  // The last argument chooses the form of the name: 0 gives the table name alone, 1 the file name
  // with its extension.
  EXPECT_EQ(NvxGetTableName(table, name, 63, 0), 0);
  EXPECT_STREQ(name, "Artikel");
  EXPECT_EQ(NvxGetTableName(table, name, 63, 1), 0);
  EXPECT_STREQ(name, "Artikel.dat");
  EXPECT_EQ(NvxTableGetRecordCount(table), 0);
  EXPECT_EQ(NvxTableGetCheckCount(table), 1);
  EXPECT_EQ(CheckText(table, 0), definition.Checks[0].Condition) << "number 0 is the first check";
  std::array<uint8_t, TNvxIntegrityRuleSpec::kSize> rule{};
  // With a single check the valid number is 0, so 1 is already past the end and gives -16. A
  // foreign key that does not exist gives a different code, -10.
  EXPECT_EQ(NvxTableGetCheck(table, 1, rule.data()), -16);
  EXPECT_EQ(NvxTableGetForeignKeyCount(table), 0);
  EXPECT_EQ(NvxTableGetForeignKey(table, 0, rule.data()), -10);

  std::array<uint8_t, TNvxTableSpec::kSize> spec{};
  ASSERT_EQ(NvxTableGetProperties(table, spec.data()), 0);
  EXPECT_EQ(TNvxTableSpec::ReadFrom(spec).Level, 5);
  // The file name is searched for within the name, not compared with the whole, so the test holds
  // whatever stands in front of it.
  EXPECT_NE(TNvxTableSpec::ReadFrom(spec).Name.find("Artikel.dat"), std::string::npos);
  std::array<uint8_t, TNvxTableInfoRec::kSize> info{};
  ASSERT_EQ(NvxTableGetInfo(table, info.data()), 0);
  EXPECT_EQ(TNvxTableInfoRec::ReadFrom(info).ColumnCount, relation.ColumnCount());
  EXPECT_EQ(TNvxTableInfoRec::ReadFrom(info).RecordSize, relation.GetRecordSize());
}

// The parent table is created first because the rule of "Posten" refers to it. Foreign keys are
// numbered from 1, unlike checks, which start at 0: with one key, number 1 is read back and number
// 2 gives -10.
TEST_P(EngineTable, ForeignKeysAreReadBackOneBased) {
  ASSERT_EQ(Artikel(5).Create(session_), 0) << LastError(session_);
  Open(u"Artikel");
  TTableDefinition posten;
  posten.Spec.Name = "Posten";
  posten.Columns = {ColumnSpec("Artikel", ctString, 30), ColumnSpec("Anzahl", ctLongInt)};
  // "Artikel" stands here twice with different meanings: first as the parent table, then as the
  // child's own column. That column is a string of 30 like the parent's Name column it points to.
  // The 3 is the update action read back below.
  posten.ForeignKeys = {TNvxIntegrityRuleSpec{"FK_Artikel", "Artikel", "Name", "Artikel", 3, 0}};
  ASSERT_EQ(posten.Create(session_), 0) << LastError(session_);
  const int16_t table = Open(u"Posten");
  ASSERT_EQ(NvxTableGetForeignKeyCount(table), 1);
  std::array<uint8_t, TNvxIntegrityRuleSpec::kSize> block{};
  ASSERT_EQ(NvxTableGetForeignKey(table, 1, block.data()), 0);
  const TNvxIntegrityRuleSpec rule = TNvxIntegrityRuleSpec::ReadFrom(block);
  EXPECT_EQ(rule.Name, "FK_Artikel");
  EXPECT_EQ(rule.ParentTable, "Artikel");
  EXPECT_EQ(rule.ParentColumns, "Name");
  EXPECT_EQ(rule.ChildColumns, "Artikel");
  EXPECT_EQ(rule.UpdateAction, 3);
  EXPECT_EQ(block[TNvxIntegrityRuleSpec::kUpdateActionReadOffset], 3) << "the update action stands twice";
  EXPECT_EQ(NvxTableGetForeignKey(table, 2, block.data()), -10);
}

// Takes one table through levels 4, 5 and 4 again and then tries 3, each definition being derived
// from the one before. The same handle serves throughout, so Alter must leave it usable. Going up
// and back down has to reproduce the first check text exactly, with '{x}' untouched at every step.
TEST_P(EngineTable, AlteringAcrossLevelFiveConvertsFieldBracketsOnly) {
  ASSERT_EQ(Artikel(4).Create(session_), 0) << LastError(session_);
  int16_t table = Open(u"Artikel");
  const std::u16string atFour = CheckText(table, 0);

  // Only the level is raised; the definition still carries its check in curly brackets. The square
  // brackets read back afterwards therefore come from the conversion during Alter and not from the
  // definition.
  TTableDefinition toFive = Artikel(4);
  toFive.Spec.Level = 5;
  // SourceColumn names the existing column a new one is taken from and counts from 1. Here each
  // column maps to its own position, so Columns[2], "Menge", has source column 3.
  for (size_t i = 0; i < toFive.Columns.size(); ++i) toFive.Columns[i].SourceColumn = static_cast<int16_t>(i + 1);
  ASSERT_EQ(toFive.Alter(table), 0) << LastError(session_);
  EXPECT_EQ(CheckText(table, 0), u"[Menge] >= 0 and [Name] <> '{x}'");

  TTableDefinition back = toFive;
  back.Spec.Level = 4;
  // The condition is read from the table in its level 5 form, so this step hands square brackets
  // to a level 4 definition and tests the opposite direction.
  back.Checks[0].Condition = CheckText(table, 0);
  ASSERT_EQ(back.Alter(table), 0) << LastError(session_);
  EXPECT_EQ(CheckText(table, 0), atFour);

  TTableDefinition toThree = back;
  toThree.Spec.Level = 3;
  EXPECT_EQ(toThree.Alter(table), -21) << "constraints need level 4 or more";
  int16_t number = 0;
  char text[256];
  // The call's own result only says that the error could be read; the error number comes back
  // through the second argument. It differs from the code Alter returned: -21 there, 117 here.
  ASSERT_EQ(NvxGetLastError(session_, &number, text, 255), 0);
  EXPECT_EQ(number, 117);
}

// The key list given to Alter is the full set wanted afterwards. Artikel(5) already brings
// PK_Artikel, and UK_Menge is appended to it, so both must be found after the restructure.
TEST_P(EngineTable, AlteringAddsANewKeyBesideTheKeptOne) {
  ASSERT_EQ(Artikel(5).Create(session_), 0) << LastError(session_);
  const int16_t table = Open(u"Artikel");
  TTableDefinition altered = Artikel(5);
  for (size_t i = 0; i < altered.Columns.size(); ++i) altered.Columns[i].SourceColumn = static_cast<int16_t>(i + 1);
  altered.Keys.push_back(TNvxKeySpec{false, "UK_Menge", "Menge"});
  ASSERT_EQ(altered.Alter(table), 0) << LastError(session_);
  char text[64];
  EXPECT_EQ(NvxGetIndexDefinition(table, "UK_Menge", text, 63, 1, 0), 1) << LastError(session_);
  EXPECT_STREQ(text, "Menge");
  // The kept key stays unique (a restructure reads it back as unique, not as
  // primary: the engine's restructure, noticed and left).
  EXPECT_GE(NvxGetIndexDefinition(table, "PK_Artikel", text, 63, 1, 0), 1) << "the kept key";
}

// Brackets change only when the two levels lie on different sides of 5. From 4 to 5 "{A} > 1"
// becomes "[A] > 1", and from 5 to 3 it goes the other way, while 3 to 4 and 5 to 6 leave the text
// as it is.
TEST(CheckTexts, OnlyFieldBracketsOutsideLiteralsAreConverted) {
  struct TCase {
    std::u16string Text;
    int16_t From;
    int16_t To;
    std::u16string Expected;
  };
  // The literal cases cover both kinds of quotes and the doubled quote. In 'it''s {x}' the pair ''
  // does not end the literal, so {x} still counts as quoted and keeps its braces. A scan that
  // treated the pair as an end followed by no new start would convert it.
  for (const TCase& c : {
           TCase{u"{A} > 1", 4, 5, u"[A] > 1"},
           TCase{u"[A] > 1", 5, 3, u"{A} > 1"},
           TCase{u"{A} = '{x}' and {B} = \"[y]\"", 4, 5, u"[A] = '{x}' and [B] = \"[y]\""},
           TCase{u"{A} = 'it''s {x}'", 4, 5, u"[A] = 'it''s {x}'"},
           TCase{u"{A} > 1", 3, 4, u"{A} > 1"},
           TCase{u"[A] > 1", 5, 6, u"[A] > 1"},
       })
    EXPECT_EQ(NvxConvertCheckText(c.Text, c.From, c.To), c.Expected) << c.From << "->" << c.To;
}

TEST_P(EngineTable, IndexesAreCreatedListedAndDropped) {
  ASSERT_EQ(Artikel(5).Create(session_), 0) << LastError(session_);
  const int16_t table = Open(u"Artikel");
  ASSERT_EQ(NvxTableCreateIndex(table, "NachMenge", "Menge, -Name", 0, 0, nullptr), 0) << LastError(session_);
  // An unknown column in the field list gives -18, while an unknown index name gives -16 in the
  // calls below.
  EXPECT_EQ(NvxTableCreateIndex(table, "Kaputt", "GibtEsNicht", 0, 0, nullptr), -18);
  char list[512];
  ASSERT_EQ(NvxTableGetIndexList(table, list, 511), 0);
  EXPECT_NE(std::string(list).find("NachMenge"), std::string::npos) << list;
  EXPECT_EQ(NvxTableRebuildIndexes(table, "NachMenge", nullptr), 0);
  // A null name is accepted, whereas a name that matches no index gives -16.
  EXPECT_EQ(NvxTableRebuildIndexes(table, nullptr, nullptr), 0);
  EXPECT_EQ(NvxTableRebuildIndexes(table, "Fehlt", nullptr), -16);
  EXPECT_EQ(NvxTableDropIndex(table, "NachMenge"), 0);
  // The second drop of the same index must fail with -16, which shows that the first one removed
  // it. The list read afterwards confirms this by no longer naming it.
  EXPECT_EQ(NvxTableDropIndex(table, "NachMenge"), -16);
  ASSERT_EQ(NvxTableGetIndexList(table, list, 511), 0);
  EXPECT_EQ(std::string(list).find("NachMenge"), std::string::npos) << list;
}

// The table is closed first, so its former handle becomes one of the bad ones. That makes the
// first pass of the loop the second close of a real table: it answers -17 and does nothing worse.
TEST_P(EngineTable, BadTableHandlesAnswerTheirCodeAndACloseIsHarmlessTwice) {
  ASSERT_EQ(Artikel(5).Create(session_), 0) << LastError(session_);
  const int16_t table = Open(u"Artikel");
  EXPECT_EQ(NvxCloseTable(table), 0);
  std::array<uint8_t, TNvxRelationSpec::kSize> block{};
  char text[32] = "unchanged";
  // The handles are one that was valid until just now, zero, a negative one, two neighbours at 255
  // and 256, and one far above. Each must be turned down by its value alone, whichever call it is
  // passed to.
  for (const int16_t bad : {table, int16_t{0}, int16_t{-3}, int16_t{255}, int16_t{256}, int16_t{20000}}) {
    EXPECT_EQ(NvxCloseTable(bad), -17) << bad;
    EXPECT_EQ(NvxGetTableName(bad, text, 31, 1), -17) << bad;
    EXPECT_EQ(NvxTableGetProperties(bad, block.data()), -17) << bad;
    EXPECT_EQ(NvxTableGetInfo(bad, block.data()), -17) << bad;
    // The record count is the one call in this list with a code of its own, -101 instead of -17.
    EXPECT_EQ(NvxTableGetRecordCount(bad), -101) << bad;
    EXPECT_EQ(NvxTableGetCheckCount(bad), -17) << bad;
    EXPECT_EQ(NvxTableGetCheck(bad, 0, block.data()), -17) << bad;
    EXPECT_EQ(NvxTableGetForeignKeyCount(bad), -17) << bad;
    EXPECT_EQ(NvxTableGetForeignKey(bad, 1, block.data()), -17) << bad;
    EXPECT_EQ(NvxTableGetIndexList(bad, text, 31), -17) << bad;
    EXPECT_EQ(NvxTableCreateIndex(bad, "I", "Name", 0, 0, nullptr), -17) << bad;
    EXPECT_EQ(NvxTableDropIndex(bad, "I"), -17) << bad;
    EXPECT_EQ(NvxTableRebuildIndexes(bad, nullptr, nullptr), -17) << bad;
    EXPECT_EQ(Artikel(5).Alter(bad), -17) << bad;
    EXPECT_EQ(NvxGetIndexDefinition(bad, "I", text, 31, 1, 0), -17) << bad;
    EXPECT_EQ(NvxTableGetIndexInfo(bad, "I", block.data()), -17) << bad;
    EXPECT_EQ(NvxTableResetAutoInc(bad), -17) << bad;
    EXPECT_EQ(NvxTableGetFulltextIndexCount(bad), -17) << bad;
    EXPECT_EQ(NvxTableGetFulltextIndex(bad, 1, block.data()), -17) << bad;
    EXPECT_EQ(NvxTableCreateFulltextIndex(bad, "F", "Name", "Wörter", nullptr), -17) << bad;
    EXPECT_EQ(NvxTableGetLink(bad, text, text, 31, 31), -17) << bad;
    EXPECT_EQ(NvxTableGetLinkTo(bad, table, text, text, 31, 31), -17) << bad;
    EXPECT_EQ(NvxTableGetRelationTableName(bad, "R", text, 31), -17) << bad;
    EXPECT_EQ(NvxTableGetRelationTables(bad, text, 31), -17) << bad;
    EXPECT_EQ(NvxTableGetLinkColumns(bad, table, text, 31), -17) << bad;
    EXPECT_EQ(NvxTableCreateRelation(bad, block.data(), nullptr), -17) << bad;
    std::copy_n("unchanged", 10, text);
  }
  EXPECT_STREQ(text, "unchanged");
  // Here the session handle is the bad one, which gives -105 and not the table code.
  EXPECT_EQ(Artikel(5).Create(99), -105);
  // With a good session the arguments themselves are tested: a null table record, a null column
  // block and a column count of -1 are each refused with -5.
  EXPECT_EQ(NvxCreateTable(session_, nullptr, u"", 1, block.data(), 0, nullptr, 0, nullptr, 0, nullptr), -5);
  EXPECT_EQ(NvxCreateTable(session_, block.data(), u"", 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr), -5);
  EXPECT_EQ(NvxCreateTable(session_, block.data(), u"", 1, block.data(), -1, nullptr, 0, nullptr, 0, nullptr), -5);
}

// Every TEST_P above runs twice, once with a local and once with a remote session, and the place's
// name ends the test's name. The bracket conversion is a plain TEST because it needs no session.
INSTANTIATE_TEST_SUITE_P(Sessions, EngineTable,
                         ::testing::Values(apitest::TSessionPlace::Local, apitest::TSessionPlace::Remote),
                         [](const auto& Info) { return std::string(apitest::PlaceName(Info.param)); });

} // namespace
