// A table's links and relation tables through the interface: the parent in
// the link model with both key sides, the parent asked for, the names of
// relation tables, and an n:m relation built as the word index of a
// relation column.

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>

#include "api/cursor/NvxEngCursor.h"
#include "api/record/NvxEngRecord.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/RecordCodec.h"
#include "tests/api/TableDefinitions.h"

namespace {

using apitest::ColumnSpec;
using apitest::TTableDefinition;

// Builds small tables through Create and asks the interface how they hang together. The tests on
// this class set links between three tables and read the parent and the key columns of both sides.
// EngineRelationTables builds on it with a dictionary, Woerter, and a table, Texte, whose relation
// column points to it, and turns titles into a word index. Create needs the session that SetUp
// opens, so a derived SetUp has to call this one first.
class EngineTableParents : public apitest::ApiTest, public ::testing::WithParamInterface<apitest::TSessionPlace> {
protected:
  void SetUp() override {
    PlaceSessions(GetParam());
    session_ = OpenDirectoryDatabase();
  }
  // Creates and opens a table (with the tables its relation columns need).
  int16_t Create(const std::string& Name, std::vector<TNvxColumnInfoRec> Columns, int16_t Level = 5) {
    TTableDefinition table;
    table.Spec.Name = Name;
    table.Spec.Level = Level;
    table.Columns = std::move(Columns);
    EXPECT_EQ(table.Create(session_), 0) << LastError(session_);
    // Widens character by character, so table names have to be plain ASCII.
    const std::u16string wide(Name.begin(), Name.end());
    const int16_t handle = NvxOpenTable(session_, wide.c_str(), u"", 0x0F, 0, 1);
    EXPECT_GT(handle, 0) << Name << ": " << LastError(session_);
    return handle;
  }
  int16_t session_ = 0;
};

TEST_P(EngineTableParents, ParentWithBothKeySidesAndTheParentAskedFor) {
  // Makes a fresh column list for each table, since Create takes the list over and moves it into
  // the definition.
  const auto place = [] { return std::vector{ColumnSpec("Name", ctString, 20), ColumnSpec("Ort", ctString, 20)}; };
  const int16_t orte = Create("Orte", place());
  const int16_t kunden = Create("Kunden", place());
  const int16_t lieferanten = Create("Lieferanten", place());
  // A table is reached through a link only with an index on its side.
  for (const int16_t table : {kunden, lieferanten}) ASSERT_EQ(NvxTableCreateIndex(table, "NachOrt", "Ort", 0, 0, nullptr), 0);
  ASSERT_EQ(NvxTableCreateIndex(orte, "NachName", "Name", 0, 0, nullptr), 0);
  // Orte stands in the middle: Kunden and Lieferanten each reach it by their Ort and its Name, and
  // have no direct link to each other.
  for (const char* link : {"$Kunden[Ort]=$Orte[Name]", "$Lieferanten[Ort]=$Orte[Name]"})
    ASSERT_EQ(NvxAddTableLink(session_, link), 0) << LastError(session_);
  // Parents depend on the primary table. With Orte as primary, it is the parent of Kunden.
  ASSERT_EQ(NvxSetPrimaryTable(session_, orte), 0);

  char parentKeys[32] = "", ownKeys[32] = "";
  // Returns the parent's handle, 0 where there is none, or a negative code. The first text holds
  // the parent's columns, the second the table's own.
  EXPECT_EQ(NvxTableGetLink(kunden, parentKeys, ownKeys, 31, 31), orte) << LastError(session_);
  EXPECT_STREQ(parentKeys, "Name");
  EXPECT_STREQ(ownKeys, "Ort");
  EXPECT_EQ(NvxTableGetLink(orte, parentKeys, ownKeys, 31, 31), 0) << "the primary table has no parent";
  char tight[4] = "abc";
  // "Name" needs four characters and only three are allowed. The call refuses with -103 instead of
  // cutting the text.
  EXPECT_EQ(NvxTableGetLink(kunden, tight, ownKeys, 3, 31), -103);
  EXPECT_STREQ(tight, "abc") << "nothing is written when a text does not fit";

  // With Kunden primary, Orte hangs from it and Lieferanten from Orte.
  EXPECT_EQ(NvxTableGetLinkTo(orte, kunden, parentKeys, ownKeys, 31, 31), 2);
  EXPECT_STREQ(parentKeys, "Ort");
  // The 2 above and the 1 here fit the order of opening, Orte first and Kunden second. Lieferanten
  // gets to Kunden only by way of Orte, so Orte is its parent.
  EXPECT_EQ(NvxTableGetLinkTo(lieferanten, kunden, parentKeys, ownKeys, 31, 31), 1);
  // The same question as at the start gives the same answer, so naming another table as primary in
  // NvxTableGetLinkTo held only for that call.
  EXPECT_EQ(NvxTableGetLink(kunden, parentKeys, ownKeys, 31, 31), orte) << "the primary table is restored";
  EXPECT_EQ(NvxTableGetLinkTo(kunden, 0, parentKeys, ownKeys, 31, 31), -17);
  EXPECT_EQ(NvxTableGetLink(0, parentKeys, ownKeys, 31, 31), -17);
}

// A fixture of its own with two more tables; the tests defined on the base class aren't run again
// for it.
class EngineRelationTables : public EngineTableParents {
protected:
  void SetUp() override {
    EngineTableParents::SetUp();
    // Has to exist before Texte, whose relation column names Woerter as its partner.
    words_ = Create("Woerter", {ColumnSpec("Wort", ctString, 30), ColumnSpec("Anzahl", ctSmallInt),
                                ColumnSpec("Id", ctRecordId, 1, "Wort")},
                    3);
    texts_ = Create("Texte", {ColumnSpec("Id", ctRecordId, 1), ColumnSpec("Titel", ctString, 60),
                              ColumnSpec("Woerter", ctRelation, 0, "Woerter")},
                    3);
  }
  // A definition that is accepted as it stands. The refusal test replaces its partner, column and
  // field list, so each refusal comes from those values.
  TNvxRelationSpec Relation() const {
    TNvxRelationSpec spec;
    spec.Partner = u"Woerter";
    spec.Column = u"Woerter";
    spec.Columns = {u"$Titel"};
    spec.FirstText = u"_0123456789";
    spec.Flag = 1;
    spec.FirstNumber = 1000;
    spec.SecondNumber = 1000;
    spec.Options = {0, 1, 0, 0, 0};
    return spec;
  }
  int16_t words_ = 0, texts_ = 0;
};

TEST_P(EngineRelationTables, RelationTableNamesAndColumns) {
  char name[32];
  // The relation table is named after its relation column, with ".rel" added.
  EXPECT_EQ(NvxTableGetRelationTableName(texts_, "Woerter", name, 31), 0);
  EXPECT_STREQ(name, "Woerter.rel");

  std::array<char, 32> list{};
  list.fill('x');
  EXPECT_EQ(NvxTableGetRelationTables(texts_, list.data(), 32), 0);
  // The list ends each name with a NUL and closes with another: seven letters and two NULs make
  // nine bytes. The explicit length keeps std::string from stopping at the first NUL.
  EXPECT_EQ(std::string(list.data(), 9), std::string("Woerter\0\0", 9));
  list.fill('x');
  // The size given here includes the NUL, so 4 leaves room for "Woe"; the name calls above take 31
  // for a buffer of 32.
  EXPECT_EQ(NvxTableGetRelationTables(texts_, list.data(), 4), 0);
  EXPECT_EQ(std::string(list.data(), 5), std::string("Woe\0x", 5)) << "cut, its last byte NUL, nothing beyond";
  list.fill('x');
  EXPECT_EQ(NvxTableGetRelationTables(words_, list.data(), 32), 0);
  EXPECT_EQ(list[0], '\0') << "no relation columns: a single NUL";
  EXPECT_EQ(list[1], 'x');

  const int16_t relationTable = NvxFindTable(session_, u"Woerter.rel");
  ASSERT_GT(relationTable, 0) << "opening Texte opened its relation table";
  EXPECT_EQ(NvxTableGetLinkColumns(texts_, relationTable, name, 31), 0);
  EXPECT_STREQ(name, "Woerter");
  // Two tables without a direct link aren't an error: the result is 0 and the text is emptied.
  EXPECT_EQ(NvxTableGetLinkColumns(texts_, words_, name, 31), 0);
  EXPECT_STREQ(name, "") << "Woerter is the partner, not the relation table";
}

TEST_P(EngineRelationTables, CreateRelationBuildsTheWordIndexOfTheRelationColumn) {
  const int16_t cursor = NvxCursorOpen(texts_, "Texte");
  // Five different words in three titles. "Kaiser" occurs twice, and "und" is the one that the
  // stop word file takes out.
  for (const char* title : {"Kaiser Wilhelm", "Kaiser und Koenig", "Strasse"}) {
    ASSERT_EQ(NvxCursorInsert(cursor), 0);
    apitest::RecordBuffer record(cursor);
    ASSERT_EQ(record.Read(), 0);
    record.SetText(2, title);
    ASSERT_EQ(record.Write(), 0);
    ASSERT_EQ(NvxCursorPostInsert(cursor), 0);
  }
  const std::string stopWords = dir.File("stop.txt");
  // The temporary stream is closed at the end of this statement, so the word is in the file before
  // the relation is built.
  std::ofstream(stopWords) << "und\n";
  TNvxRelationSpec spec = Relation();
  spec.SecondText = std::u16string(stopWords.begin(), stopWords.end());
  std::array<uint8_t, TNvxRelationSpec::kSize> block{};
  spec.WriteTo(block);
  // The block goes both ways: the call reads the definition from it and writes its Results back,
  // so it is decoded again afterwards.
  ASSERT_EQ(NvxTableCreateRelation(texts_, block.data(), nullptr), 0) << LastError(session_);
  const TNvxRelationSpec filled = TNvxRelationSpec::ReadFrom(block);
  EXPECT_GT(filled.Results[0], 0) << "the links written";
  EXPECT_EQ(filled.Results[1], 3) << "records of the table";
  EXPECT_EQ(filled.Results[2], 4) << "Kaiser Wilhelm Koenig Strasse, and no stop word";
  // The words are stored as records of the partner table, which was empty before: one for each
  // different word, 5 - 1 = 4.
  EXPECT_EQ(NvxTableGetRecordCount(words_), 4);

  // Names the relation column and not an index. "kaiser" in small letters finds "Kaiser" in the
  // first two titles.
  ASSERT_EQ(NvxCursorFulltextSearch(cursor, "Woerter", u"kaiser", 1), 0) << LastError(session_);
  EXPECT_EQ(NvxCursorGetMarkCount(cursor), 2);
}

TEST_P(EngineRelationTables, CreateRelationRefusesWithItsCodes) {
  struct TCase {
    const char* What;
    std::u16string Partner;
    std::u16string Column;
    std::u16string Field;
    int16_t Expected;
  };
  // The code tells which part was refused: -17 the partner, -10 the column or a field of another
  // table, -7 a list that doesn't compile. Texte exists and is open, but it isn't the partner of
  // the column Woerter, so it gives -17 as well.
  for (const TCase& c : {
           TCase{"no such partner", u"Fehlt", u"Woerter", u"$Titel", -17},
           TCase{"not the column's partner", u"Texte", u"Woerter", u"$Titel", -17},
           TCase{"no such column", u"Woerter", u"Fehlt", u"$Titel", -10},
           TCase{"no relation column", u"Woerter", u"Titel", u"$Titel", -10},
           TCase{"a list that does not compile", u"Woerter", u"Woerter", u"$Fehlt", -7},
           TCase{"a list naming another table", u"Woerter", u"Woerter", u"$Woerter.Wort", -10},
       }) {
    TNvxRelationSpec spec = Relation();
    spec.Partner = c.Partner;
    spec.Column = c.Column;
    spec.Columns = {c.Field};
    std::array<uint8_t, TNvxRelationSpec::kSize> block{};
    spec.WriteTo(block);
    EXPECT_EQ(NvxTableCreateRelation(texts_, block.data(), nullptr), c.Expected) << c.What;
  }
  // Checked after all the cases, so none of them may have put a word into the dictionary before it
  // was refused.
  EXPECT_EQ(NvxTableGetRecordCount(words_), 0) << "nothing was built";
  EXPECT_EQ(NvxTableCreateRelation(texts_, nullptr, nullptr), -5);
  std::array<uint8_t, TNvxRelationSpec::kSize> block{};
  // The block is all zeros here; the table handle 0 alone already leads to -17.
  EXPECT_EQ(NvxTableCreateRelation(0, block.data(), nullptr), -17);
}

INSTANTIATE_TEST_SUITE_P(Sessions, EngineTableParents,
                         ::testing::Values(apitest::TSessionPlace::Local, apitest::TSessionPlace::Remote),
                         [](const auto& Info) { return std::string(apitest::PlaceName(Info.param)); });

// A derived fixture is a suite of its own, so the instantiation above doesn't cover its tests.
INSTANTIATE_TEST_SUITE_P(Sessions, EngineRelationTables,
                         ::testing::Values(apitest::TSessionPlace::Local, apitest::TSessionPlace::Remote),
                         [](const auto& Info) { return std::string(apitest::PlaceName(Info.param)); });

} // namespace
