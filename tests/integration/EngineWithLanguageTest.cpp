// The engine table with the real compiler and evaluator of its session: key
// descriptions build real indexes at levels 4 and 5, candidate keys and
// foreign keys compile and hold, calculated columns, defaults and checks of
// the native language work on append and change, and link columns show and
// find their records through the linked table's display columns.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <tuple>

#include "foundation/NvxErrors.h"
#include "tests/integration/SessionDatabase.h"

namespace {

using namespace integration;

// The rows of the goods table, appended in this order (record n is row n - 1).
struct TGoods {
  std::u16string Name;
  int32_t Gruppe;
  double Preis;
  int32_t Menge;
};
// The rows are chosen for ties: Becher and Dach share group 1 and price 3.0, which the candidate
// key and the price indexes depend on, and three names begin with B. Changing a value shifts
// expected orders and counts in several tests.
const std::vector<TGoods> kGoods = {
    {u"Dose", 2, 1.5, 40},  {u"Becher", 1, 3.0, 10}, {u"Anker", 2, 9.5, 5},
    {u"Dach", 1, 3.0, 70},  {u"Boje", 3, 0.5, 25},   {u"Bank", 2, 4.0, 12},
};
// Column numbers count from 1 in the order in which Goods() lists its columns; reordering that
// list means changing these too.
constexpr int16_t kName = 1, kGruppe = 2, kPreis = 3, kMenge = 4;

// Record numbers ordered by Less (ties by record number, as keys end in it).
template <class TLess>
std::vector<int32_t> OrderBy(TLess Less) {
  // Holds record numbers, not row positions, so it starts at 1 and the comparison subtracts 1 to
  // reach the row. The stable sort keeps rows that Less finds equal in rising record order.
  std::vector<int32_t> order(kGoods.size());
  std::iota(order.begin(), order.end(), 1);
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t A, int32_t B) { return Less(kGoods[size_t(A - 1)], kGoods[size_t(B - 1)]); });
  return order;
}

// Goods() makes its own table, so tests that also need Kunden or Orte call MakeSmallDatabase
// themselves.
class EngineWithLanguageTest : public SessionDatabase {
protected:
  // The goods table at Level, open and filled: its slot.
  TNvxRltnIdx Goods(int16_t Level, const TNvxNamedDefs* CandidateKeys = nullptr) {
    // The name Waren is fixed, so a test that calls Goods() more than once must close the table
    // and empty the database directory in between.
    TNvxNewTable table = NewTable("Waren",
                                  {Column("Name", ctString, 20), Column("Gruppe", ctLongInt),
                                   Column("Preis", ctFloat, 2), Column("Menge", ctLongInt)},
                                  Level);
    // Only a pointer is handed over; the definitions stay with the caller, who keeps them alive
    // while the table is created.
    table.CandidateKeys = CandidateKeys;
    Create(table);
    const TNvxRltnIdx slot = OpenTable("Waren");
    for (const TGoods& row : kGoods) {
      const TNvxNumberResult appended =
          Append(slot, {{kName, TextValue(row.Name)}, {kGruppe, IntValue(row.Gruppe)}, {kPreis, RealValue(row.Preis)},
                        {kMenge, IntValue(row.Menge)}});
      // With candidate keys a refused row is an expected outcome, so the append is not checked
      // here and the caller compares the record count instead.
      if (CandidateKeys == nullptr) {
        EXPECT_TRUE(appended.Ok()) << Error();
      }
    }
    return slot;
  }
};

// Each description is paired with the order that a plain C++ comparison of the rows gives. Walking
// the finished index must visit the records in exactly that order.
TEST_F(EngineWithLanguageTest, KeyDescriptionsBuildIndexesInTheirOrderAtLevelsFourAndFive) {
  const struct {
    std::string Description;
    std::vector<int32_t> Order;
  } cases[] = {
      {"Name", OrderBy([](const TGoods& A, const TGoods& B) { return A.Name < B.Name; })},
      {"-Preis", OrderBy([](const TGoods& A, const TGoods& B) { return A.Preis > B.Preis; })},
      {"Gruppe, -Menge", OrderBy([](const TGoods& A, const TGoods& B) {
         // Negating Menge turns the descending part into an ascending comparison: group 1 gives 70
         // before 10, so the whole order is 4, 2, 1, 6, 3, 5.
         return std::tuple(A.Gruppe, -A.Menge) < std::tuple(B.Gruppe, -B.Menge);
       })},
      {"{Preis}, ${Name}", OrderBy([](const TGoods& A, const TGoods& B) {
         // Records 2 and 4 both cost 3.0, so the name decides there: Becher comes before Dach.
         return std::tie(A.Preis, A.Name) < std::tie(B.Preis, B.Name);
       })},
      {"Name:1, -Gruppe", OrderBy([](const TGoods& A, const TGoods& B) {
         // Only the first letter counts. Boje, Bank and Becher tie on B and follow their groups
         // downwards, 3, 2, 1, which gives 3, 5, 6, 2, 1, 4.
         return std::tuple(A.Name[0], -A.Gruppe) < std::tuple(B.Name[0], -B.Gruppe);
       })},
      {"$4", OrderBy([](const TGoods& A, const TGoods& B) { return A.Menge < B.Menge; })},
      {"(Menge - Gruppe * 20)", OrderBy([](const TGoods& A, const TGoods& B) {
         // The values for records 1 to 6 are 0, -10, -35, 50, -35 and -28. Records 3 and 5 tie at
         // -35, so record 3 comes first.
         return A.Menge - A.Gruppe * 20 < B.Menge - B.Gruppe * 20;
       })},
  };
  for (const int16_t level : {4, 5}) {
    SCOPED_TRACE(level);
    const TNvxRltnIdx slot = Goods(level);
    // Numbers the indexes I1 to I7 in the order of the cases and starts again for each level; the
    // expression must stay the seventh case for the lookup of I7 below.
    int32_t n = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Description);
      // Level 5 marks a native key expression with "@".
      std::string description = c.Description;
      // The mark goes behind the bracket: "(Menge - Gruppe * 20)" becomes "(@Menge - Gruppe *
      // 20)". Plain column descriptions stay the same at both levels.
      if (level == 5 && description.starts_with('(')) description.insert(1, "@");
      // On success the result carries the number of the new index, which Walk takes to read the
      // records in key order.
      const TNvxResult index = Table(slot).CreateIndex("I" + std::to_string(++n), description, {}, 0, false);
      ASSERT_TRUE(index.Ok()) << Error();
      EXPECT_EQ(Walk(slot, static_cast<uint8_t>(index.Value())), c.Order);
    }
    // The expression index follows a change of the record.
    const auto expression = static_cast<uint8_t>(Table(slot).IndexSlotByName("I7"));
    // Record 3 stood first with 5 - 40 = -35; with 1000 - 40 = 960 it must move behind record 4,
    // whose value is 50.
    ASSERT_EQ(Modify(slot, 3, {{kMenge, IntValue(1000)}}), TNvxResult::Success()) << Error();
    EXPECT_EQ(Walk(slot, expression).back(), 3);
    ASSERT_EQ(S().CloseRelation(slot, false, true), TNvxResult::Success());
    ASSERT_TRUE(S().TableFileExists("Waren"));
    // The next level creates Waren again, so its files must be gone. The table is closed first,
    // and as remove_all takes the directory too, it is made anew.
    std::filesystem::remove_all(dir.File("db"));
    std::filesystem::create_directories(dir.File("db"));
  }
}

TEST_F(EngineWithLanguageTest, AKeyDescriptionThatDoesNotCompileMakesNoIndex) {
  const TNvxRltnIdx slot = Goods(5);
  // In turn: a column Waren lacks, an unknown name inside an expression, a column number beyond
  // the four columns, a bracket left open, and two names without a comma.
  for (const std::string description : {"Farbe", "(@Unbekannt + 1)", "$9", "(@Name", "Name Gruppe"}) {
    SCOPED_TRACE(description);
    EXPECT_TRUE(Table(slot).CreateIndex("Falsch", description, {}, 0, false).Failed());
    EXPECT_LT(Services().ErrorCode(), 0);
    // A failed creation must not leave an entry under the name either; a slot above 0 would mean
    // that the index exists.
    EXPECT_LE(Table(slot).IndexSlotByName("Falsch"), 0);
  }
}

TEST_F(EngineWithLanguageTest, CandidateKeysRefuseDuplicatesAndLetARecordKeepItsOwn) {
  for (const std::string fields : {"Name", "{Gruppe}, Preis"}) {
    SCOPED_TRACE(fields);
    // Declared inside the loop so that each pass has just one key, and the definition outlives the
    // table that is filled and tested with it.
    TNvxNamedDefs keys;
    keys.Add(std::make_unique<TNvxCandidateKeyDef>("", false, fields));
    const TNvxRltnIdx slot = Goods(5, &keys);
    // Record 4 (Dach, 1, 3.0) repeats record 2 (Becher, 1, 3.0) in group and price.
    const bool byName = fields == "Name";
    // All six names differ, so the first key accepts every row. The second refuses Dach, which
    // leaves five.
    EXPECT_EQ(Table(slot).GetRecordCount(), byName ? 6 : 5) << Error();
    // One row breaks either key: the name Boje is taken, and so is the pair 2 and 1.5, which
    // belongs to Dose.
    const TNvxNumberResult duplicate = Append(slot, {{kName, TextValue(u"Boje")}, {kGruppe, IntValue(2)}, {kPreis, RealValue(1.5)}});
    EXPECT_EQ(duplicate, TNvxNumberResult::Error(30));
    // Menge is in neither key, so the record's key stays the same and must not be counted as a
    // duplicate of itself.
    EXPECT_EQ(Modify(slot, 1, {{kMenge, IntValue(41)}}), TNvxResult::Success()) << "a record keeps its own key";
    // Here record 1 takes over another record's key: the name Anker in the first pass, Becher's
    // group 1 and price 3.0 in the second.
    EXPECT_EQ(Modify(slot, 1, byName ? std::map<int16_t, TNvxVariant>{{kName, TextValue(u"Anker")}}
                                     : std::map<int16_t, TNvxVariant>{{kGruppe, IntValue(1)}, {kPreis, RealValue(3.0)}}),
              TNvxResult::Error(30));
    ASSERT_EQ(S().CloseRelation(slot, false, true), TNvxResult::Success());
    std::filesystem::remove_all(dir.File("db"));
    std::filesystem::create_directories(dir.File("db"));
  }
}

TEST_F(EngineWithLanguageTest, AForeignKeyCompilesAgainstItsOpenParent) {
  // Comes first because the foreign key names Kunden as its parent, and the test expects the key
  // to refer to the slot where that table is open.
  MakeSmallDatabase();
  TNvxNewTable child = NewTable("Posten", {Column("Nr", ctLongInt), Column("KundeNr", ctLongInt)});
  TNvxNamedDefs foreign;
  foreign.Add(std::make_unique<TNvxForeignKeyDef>("Kunde", "KundeNr", "Kunden", "Nr", kNvxActionNone, kNvxActionNone));
  child.ForeignKeys = &foreign;
  Create(child);
  const TNvxRltnIdx slot = OpenTable("Posten");
  ASSERT_GT(slot, 0);
  ASSERT_EQ(Table(slot).GetForeignKeyCount(), 1);
  const TNvxForeignKeyDef& key = *Table(slot).GetForeignKey(0);
  EXPECT_EQ(key.ParentSlot(), kKunden);
  // The child side has an index of its own, found under "sys_FK" followed by the name of the key.
  EXPECT_EQ(key.ChildIndex(), Table(slot).IndexSlotByName("sys_FKKunde"));

  // One unknown column on each side: first the child's field is missing, then the parent's. Either
  // must stop the creation before a file remains.
  for (const auto& [childField, parentField] : {std::pair{"Fehlt", "Nr"}, std::pair{"KundeNr", "Fehlt"}}) {
    SCOPED_TRACE(std::string(childField) + " -> " + parentField);
    TNvxNewTable wrong = NewTable("Falsch", {Column("KundeNr", ctLongInt)});
    TNvxNamedDefs unknown;
    unknown.Add(
        std::make_unique<TNvxForeignKeyDef>("Kunde", childField, "Kunden", parentField, kNvxActionNone, kNvxActionNone));
    wrong.ForeignKeys = &unknown;
    EXPECT_TRUE(S().CreateTable(wrong).Failed());
    EXPECT_FALSE(S().TableFileExists("Falsch"));
  }
}

// A native calculated column, two defaults and a check, at levels 4 and 5.
class NativeTextsTest : public SessionDatabase, public ::testing::WithParamInterface<int16_t> {
protected:
  // Positions of the columns in the list of Invoices(), counted from 1.
  static constexpr int16_t kNr = 1, kMengeCol = 2, kPreisCol = 3, kSumme = 4, kStatus = 5, kRabatt = 6;

  // Level 5 stores native texts with "@" in front.
  std::string Native(std::string Text) const { return GetParam() == 5 ? "@" + Text : Text; }

  // Summe is marked as a calculation, so its text is computed from the record. Status and Rabatt
  // carry a formula without that mark, which makes it their default.
  TNvxRltnIdx Invoices() {
    TNvxNewTable table = NewTable(
        "Rechnung",
        {Column("Nr", ctLongInt), Column("Menge", ctLongInt), Column("Preis", ctFloat, 2),
         WithFormula(Column("Summe", ctFloat, 2, {}, kNvxColCalculation), Native("Menge * Preis")),
         WithFormula(Column("Status", ctString, 10), Native("'neu'")),
         WithFormula(Column("Rabatt", ctLongInt), Native("2 + 3"))},
        GetParam());
    TNvxNamedDefs checks;
    // The check's text is not passed through Native(): its kind is given as native explicitly, so
    // it reads the same at both levels.
    checks.Add(std::make_unique<TNvxCheckDef>(
        "MengePositiv", TNvxCondition::CreateOfKind(kNvxNativeKind, Services(), u"Menge > 0 and Preis >= 0")));
    table.Checks = &checks;
    Create(table);
    return OpenTable("Rechnung");
  }
  // Takes the column by value and hands back the changed copy, so that a formula can be added
  // right inside a column list.
  static TNvxColumnInfoRec WithFormula(TNvxColumnInfoRec Spec, std::string Formula) {
    Spec.Formula = std::move(Formula);
    return Spec;
  }
};

TEST_P(NativeTextsTest, CalculatedColumnDefaultsAndCheckWorkOnAppendAndChange) {
  TNvxRltnIdx slot = Invoices();
  ASSERT_GT(slot, 0);
  ASSERT_EQ(Table(slot).GetCheckCount(), 1);
  // Summe, Status and Rabatt are left out on purpose: 3 * 2.5 gives 7.5, and the defaults give
  // "neu" and 2 + 3 = 5.
  const TNvxNumberResult first = Append(slot, {{kNr, IntValue(1)}, {kMengeCol, IntValue(3)}, {kPreisCol, RealValue(2.5)}});
  ASSERT_TRUE(first.Ok()) << Error();
  EXPECT_DOUBLE_EQ(ValueOf(slot, 1, kSumme).Real(), 7.5);
  EXPECT_EQ(ValueOf(slot, 1, kStatus).Text(), u"neu");
  EXPECT_EQ(ValueOf(slot, 1, kRabatt).Integer(), 5);

  // A change computes the column again; the defaults stay as they were written.
  ASSERT_EQ(Modify(slot, 1, {{kMengeCol, IntValue(4)}, {kStatus, TextValue(u"offen")}}), TNvxResult::Success()) << Error();
  EXPECT_DOUBLE_EQ(ValueOf(slot, 1, kSumme).Real(), 10.0);
  EXPECT_EQ(ValueOf(slot, 1, kStatus).Text(), u"offen");

  // The check refuses with its error and its text, on append and on change.
  const Bytes before = Read(slot, 1);
  // Menge 0 breaks the first half of the check, and the price of -1.0 below breaks the second. The
  // record's bytes and the record count show that neither attempt left a trace.
  EXPECT_EQ(Append(slot, {{kNr, IntValue(2)}, {kMengeCol, IntValue(0)}, {kPreisCol, RealValue(1.0)}}), TNvxNumberResult::Error(167));
  EXPECT_NE(Error().find("Menge > 0 and Preis >= 0"), std::string::npos) << Error();
  EXPECT_EQ(Modify(slot, 1, {{kPreisCol, RealValue(-1.0)}}), TNvxResult::Error(167));
  EXPECT_EQ(Read(slot, 1), before);
  EXPECT_EQ(Table(slot).GetRecordCount(), 1);

  // The texts stored in the table's file compile again when it is opened anew.
  ASSERT_EQ(S().CloseRelation(slot, false, true), TNvxResult::Success());
  // The slot is taken anew from the reopened table, as the old number need not hold after the
  // close.
  slot = OpenTable("Rechnung");
  ASSERT_TRUE(Append(slot, {{kNr, IntValue(3)}, {kMengeCol, IntValue(2)}, {kPreisCol, RealValue(0.25)}}).Ok()) << Error();
  // The record has number 2 although its Nr is 3, because the refused append took no record. 2 *
  // 0.25 gives 0.5.
  EXPECT_DOUBLE_EQ(ValueOf(slot, 2, kSumme).Real(), 0.5);
  EXPECT_EQ(ValueOf(slot, 2, kRabatt).Integer(), 5);
  EXPECT_EQ(Append(slot, {{kNr, IntValue(4)}, {kMengeCol, IntValue(-2)}}), TNvxNumberResult::Error(167));
}

TEST_P(NativeTextsTest, TextsThatDoNotCompileMakeNoTable) {
  // Each case has exactly one bad text, so the failure can be traced to it: first the formula with
  // a good check, then three bad checks with a good formula.
  const struct {
    std::string Formula;
    std::u16string Check;
  } cases[] = {
      {"Menge * Unbekannt", u"Menge > 0"},
      {"Menge * Preis", u"Menge >"},
      {"Menge * Preis", u"Fehlt = 1"},
      {"Menge * Preis", u"(Menge > 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Formula + " / " + NvxUtf16ToUtf8(c.Check));
    TNvxNewTable table =
        NewTable("Kaputt", {Column("Menge", ctLongInt), Column("Preis", ctFloat, 2),
                            WithFormula(Column("Summe", ctFloat, 2, {}, kNvxColCalculation), Native(c.Formula))},
                 GetParam());
    TNvxNamedDefs checks;
    // The result of making the condition is not examined here; the test expects the error from
    // CreateTable.
    checks.Add(std::make_unique<TNvxCheckDef>("Pruefung",
                                               TNvxCondition::CreateOfKind(kNvxNativeKind, Services(), c.Check)));
    table.Checks = &checks;
    EXPECT_TRUE(S().CreateTable(table).Failed());
    EXPECT_LT(Services().ErrorCode(), 0);
    EXPECT_FALSE(S().TableFileExists("Kaputt"));
  }
}

TEST_P(NativeTextsTest, ACheckWhoseLeftSideOpensWithABracketIsCreatedAndHolds) {
  TNvxNewTable table = NewTable("Lager", {Column("Menge", ctLongInt)}, GetParam());
  TNvxNamedDefs checks;
  checks.Add(std::make_unique<TNvxCheckDef>(
      "Bestand", TNvxCondition::CreateOfKind(kNvxNativeKind, Services(), u"(Menge - 1) >= 0")));
  table.Checks = &checks;
  ASSERT_FALSE(S().CreateTable(table).Failed()) << Error();
  const TNvxRltnIdx slot = OpenTable("Lager");
  // These two rows sit on the boundary: 1 - 1 = 0 still meets the check, 0 - 1 = -1 does not.
  EXPECT_TRUE(Append(slot, {{1, IntValue(1)}}).Ok()) << Error();
  EXPECT_EQ(Append(slot, {{1, IntValue(0)}}), TNvxNumberResult::Error(167));
  EXPECT_EQ(Table(slot).GetRecordCount(), 1);
}

TEST_P(NativeTextsTest, CalculatedColumnsSettleInPassesAndFailuresRefuseTheRecord) {
  // Zweite follows Erste, which follows Menge: a chain settles in passes.
  // Eins and Zwei need each other: they never settle. Quote divides by Menge.
  TNvxNewTable table = NewTable(
      "Kette",
      {Column("Menge", ctLongInt),
       WithFormula(Column("Zweite", ctLongInt, 0, {}, kNvxColCalculation), Native("Erste + 1")),
       WithFormula(Column("Erste", ctLongInt, 0, {}, kNvxColCalculation), Native("Menge * 2")),
       WithFormula(Column("Quote", ctFloat, 2, {}, kNvxColCalculation), Native("100 / Menge"))},
      GetParam());
  Create(table);
  const TNvxRltnIdx slot = OpenTable("Kette");
  ASSERT_TRUE(Append(slot, {{1, IntValue(4)}}).Ok()) << Error();
  // Zweite is column 2 and Erste column 3, so one pass in column order would read Erste too early.
  // With Menge 4, Erste settles at 8 and Zweite at 9.
  EXPECT_EQ(ValueOf(slot, 1, 2).Integer(), 9);
  EXPECT_EQ(ValueOf(slot, 1, 3).Integer(), 8);
  EXPECT_DOUBLE_EQ(ValueOf(slot, 1, 4).Real(), 25.0);
  const Bytes before = Read(slot, 1);
  // Menge 0 makes Quote 100 / 0. One failing column refuses the whole change, though Erste and
  // Zweite could be computed, and the stored bytes stay as they were.
  EXPECT_TRUE(Modify(slot, 1, {{1, IntValue(0)}}).Failed()) << "a division by zero";
  EXPECT_LT(Services().ErrorCode(), 0);
  EXPECT_EQ(Read(slot, 1), before);
  EXPECT_TRUE(Append(slot, {{1, IntValue(0)}}).Failed());
  EXPECT_EQ(Table(slot).GetRecordCount(), 1);

  Create(NewTable("Kreis",
                  {Column("Menge", ctLongInt),
                   WithFormula(Column("Eins", ctLongInt, 0, {}, kNvxColCalculation), Native("Zwei + 1")),
                   WithFormula(Column("Zwei", ctLongInt, 0, {}, kNvxColCalculation), Native("Eins + 1"))},
                  GetParam()));
  const TNvxRltnIdx cycle = OpenTable("Kreis");
  // Eins needs Zwei + 1 and Zwei needs Eins + 1, so no pair of values satisfies both. The append
  // must end with an error instead of running on.
  EXPECT_EQ(Append(cycle, {{1, IntValue(1)}}), TNvxNumberResult::Error(NvxErr::ExpressionTooLongOrDeep));
  EXPECT_EQ(Table(cycle).GetRecordCount(), 0);
}

TEST_P(NativeTextsTest, TableTextsRefuseActionsOutsideTheTables) {
  TNvxNewTable table = NewTable(
      "Drucken", {Column("Menge", ctLongInt),
                  WithFormula(Column("Echo", ctLongInt, 0, {}, kNvxColCalculation), Native("Print(Menge)"))},
      GetParam());
  // The check pass lets it through; the run refuses it.
  Create(table);
  const TNvxRltnIdx slot = OpenTable("Drucken");
  // The refusal shows only now, when the append computes Echo; the message must name the action,
  // and no record may remain.
  EXPECT_EQ(Append(slot, {{1, IntValue(1)}}), TNvxNumberResult::Error(82));
  EXPECT_NE(Error().find("Print"), std::string::npos) << Error();
  EXPECT_EQ(Table(slot).GetRecordCount(), 0);
}

// Runs each TEST_P of the suite once per level; GetParam() supplies the level to the tables and to
// Native().
INSTANTIATE_TEST_SUITE_P(Levels, NativeTextsTest, ::testing::Values(int16_t{4}, int16_t{5}));

TEST_F(EngineWithLanguageTest, LinkColumnsShowAndFindTheirRecordsByTheDisplayColumns) {
  MakeSmallDatabase();
  // Bonn becomes record 1 and Aachen record 2; the link numbers expected below rely on this order.
  for (const std::u16string name : {u"Bonn", u"Aachen"}) ASSERT_TRUE(Append(kOrte, {{2, TextValue(name)}}).Ok()) << Error();
  TNvxTable& kunden = Table(kKunden);
  constexpr int16_t kOrt = 4;
  std::u16string text;
  ASSERT_EQ(kunden.GetLinkDisplayText(kOrt, 2, text), TNvxResult::Success()) << Error();
  EXPECT_EQ(text, u"Aachen");
  EXPECT_EQ(kunden.LinkIdOfText(kOrt, u"Bonn"), TNvxNumberResult::Value(1));
  EXPECT_EQ(kunden.LinkIdOfText(kOrt, u"Köln"), TNvxNumberResult::Value(3)) << "a new place is appended";
  // Two places plus Köln: looking up Bonn found the existing record and added none.
  EXPECT_EQ(Table(kOrte).GetRecordCount(), 3);
}

TEST_F(EngineWithLanguageTest, ARelationColumnPairsItsRecordWithPartnersByTheirDisplayTexts) {
  MakeSmallDatabase();
  ASSERT_TRUE(Append(kOrte, {{2, TextValue(u"Bonn")}}).Ok()) << Error();
  Create(NewTable("Touren", {Column("Nr", ctRecordId, 1, "Titel"), Column("Titel", ctString, 20),
                             Column("Halte", ctRelation, 0, "Orte")}));
  const TNvxResult opened = S().OpenTable("Touren", {}, false, false, true, kNvxOpenRights);
  ASSERT_TRUE(opened.Ok()) << Error();
  TNvxTable& touren = Table(static_cast<TNvxRltnIdx>(opened.Value()));
  // The pairs are kept in a table of their own, found under the column's name with ".rel" behind
  // it.
  const TNvxRltnIdx pairs = S().SlotByName("Halte.rel");
  ASSERT_GT(pairs, 0) << "the relation table opens with its owner";
  ASSERT_EQ(touren.InitNewRecord(touren.RecordBuffer()), TNvxResult::Success());
  // The text is split at the slash, and blanks around it do not count: the second call below
  // writes the same places without them.
  EXPECT_EQ(touren.SetRelationFromText(3, u"Bonn / Aachen"), TNvxResult::Success()) << Error();
  EXPECT_EQ(Table(pairs).GetRecordCount(), 2);
  EXPECT_EQ(Table(kOrte).GetRecordCount(), 2) << "Aachen is added to the places";
  // The same two partners in the other order: both pairs exist already, so the count must stay at
  // 2.
  EXPECT_EQ(touren.SetRelationFromText(3, u"Aachen/Bonn"), TNvxResult::Success()) << Error();
  EXPECT_EQ(Table(pairs).GetRecordCount(), 2) << "existing pairs stay single, also without a pair index";
}

TEST_F(EngineWithLanguageTest, ACalculatedColumnReadsThroughALinkPath) {
  MakeSmallDatabase();
  ASSERT_TRUE(Append(kOrte, {{2, TextValue(u"Bonn")}, {3, TextValue(u"53111")}}).Ok()) << Error();
  ASSERT_TRUE(Append(kOrte, {{2, TextValue(u"Aachen")}, {3, TextValue(u"52062")}}).Ok()) << Error();
  TNvxNewTable table = NewTable("Kontakte", {Column("Ort", ctLink, 0, "Orte", kNvxColNullable),
                                             Column("Plz", ctString, 5, {}, kNvxColCalculation)});
  // Specs counts from 0, so this is column 2, Plz.
  table.Specs[1].Formula = "@Ort.Plz";
  Create(table);
  const TNvxRltnIdx slot = OpenTable("Kontakte");
  ASSERT_GT(slot, 0);
  ASSERT_TRUE(Append(slot, {{1, IntValue(2)}}).Ok()) << Error();
  EXPECT_EQ(ValueOf(slot, 1, 2).Text(), u"52062");
  // Only the link changes, from Aachen to Bonn, yet Plz must be computed again and show Bonn's
  // 53111.
  ASSERT_EQ(Modify(slot, 1, {{1, IntValue(1)}}), TNvxResult::Success()) << Error();
  EXPECT_EQ(ValueOf(slot, 1, 2).Text(), u"53111");
}

TEST_F(EngineWithLanguageTest, ACalculatedColumnFollowsALinkIntoItsOwnTable) {
  TNvxNewTable table = NewTable("Personal", {Column("Nr", ctRecordId, 1, "Name"), Column("Name", ctString, 20),
                                             Column("Chef", ctLink, 0, "Personal", kNvxColNullable),
                                             Column("Zeile", ctString, 45, {}, kNvxColCalculation | kNvxColNullable)});
  // The path takes the name from the linked record, while the plain Name after it comes from the
  // record being computed.
  table.Specs[3].Formula = "@Chef.Name + ': ' + Name";
  Create(table);
  const TNvxRltnIdx slot = OpenTable("Personal");
  ASSERT_GT(slot, 0);
  ASSERT_TRUE(Append(slot, {{2, TextValue(u"Berg")}}).Ok()) << Error();
  // The path reads record 1 while record 2's image is being computed: the
  // image is the current record again afterwards.
  ASSERT_TRUE(Append(slot, {{2, TextValue(u"Kranz")}, {3, IntValue(1)}}).Ok()) << Error();
  EXPECT_EQ(ValueOf(slot, 2, 4).Text(), u"Berg: Kranz");
  // Both records now name each other as Chef. This is no endless cycle, since Zeile reads only the
  // other's Name and never its Zeile.
  ASSERT_EQ(Modify(slot, 1, {{3, IntValue(2)}}), TNvxResult::Success()) << Error();
  EXPECT_EQ(ValueOf(slot, 1, 4).Text(), u"Kranz: Berg");
}

} // namespace
