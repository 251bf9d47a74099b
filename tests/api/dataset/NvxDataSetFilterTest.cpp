// Filters of the data set on a real table: SQL filter texts and word filters
// show exactly the rows SQLite's WHERE selects for random conditions (fixed
// seed), in an index order; a filter the engine cannot express is refused and
// nothing else is shown; a filter set while not Filtered waits for Filtered;
// OnFilterRecord narrows the view; finding walks the filter's matches; every
// comparison of a filter follows its case option; the keyword table of an
// old-level table serves the word filter.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <random>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "foundation/NvxCodePage.h"
#include "tests/api/TableDefinitions.h"
#include "tests/api/dataset/DataSetFilterFixture.h"

namespace nvx::dataset {

namespace {

using datasettest::DataSetFilterFixture;
using datasettest::TCustomerRow;

// Doubles each inner quote, so a value such as Abel' OR '1' = '1 becomes 'Abel'' OR ''1'' = ''1'
// and stays one literal instead of turning into part of the condition.
std::string Quote(const std::string& Text) {
  std::string quoted = "'";
  for (const char c : Text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

// Random search conditions in the SQL both engines read alike (as the
// cursor's own oracle writes them: no letters in LIKE patterns).
class TConditionMaker {
public:
  // One seed gives one sequence of draws, so a condition that fails shows up again when the test
  // is repeated.
  explicit TConditionMaker(uint32_t Seed) : random_(Seed) {}

  // Builds the text recursively. Levels 0 to 2 may split into two or three parts, and level 3
  // always yields a single predicate, so the recursion ends with at most 27 predicates.
  std::string Condition(int32_t Depth = 0) {
    std::string text;
    if (Depth > 2 || Chance(35)) {
      text = Predicate();
    } else {
      const std::string joiner = Chance(50) ? " AND " : " OR ";
      const int32_t parts = 2 + Pick(2);
      // One joiner serves the whole level; AND and OR mix only through nested levels.
      for (int32_t i = 0; i < parts; ++i) text += (i > 0 ? joiner : "") + Condition(Depth + 1);
      // Groups left without brackets put operator precedence to the test: "a OR b" nested in an
      // AND with c reads "a OR b AND c", which both engines must take as a OR (b AND c).
      if (Chance(60)) text = "(" + text + ")";
    }
    // The brackets make NOT cover the whole text; without them "NOT a OR b" would negate a alone.
    if (Chance(20)) text = "NOT (" + text + ")";
    return text;
  }

private:
  // Yields 0 to Count - 1. Count must be above zero, as it is the divisor.
  int32_t Pick(int32_t Count) { return static_cast<int32_t>(random_() % static_cast<uint32_t>(Count)); }
  // Pick(100) yields 0 to 99, so Chance(35) is true for the 35 values 0 to 34.
  bool Chance(int32_t Percent) { return Pick(100) < Percent; }
  // Items must not be empty. The result refers into Items, so with a braced list it lives only
  // until the end of the full expression; the callers here copy the string or use it up within
  // that expression.
  template <class T>
  const T& OneOf(const std::vector<T>& Items) {
    return Items[static_cast<size_t>(Pick(static_cast<int32_t>(Items.size())))];
  }
  // The type is spelled out because T cannot be deduced from a braced list.
  std::string Number() { return OneOf<std::string>({"0", "1", "2", "-1", "1.5", "2.25", "0.75", "3"}); }
  // Takes a function rather than a value so that each item is drawn anew. There are one to three
  // items, possibly equal ones, and never an empty list.
  std::string List(const std::function<std::string()>& Item) {
    std::string items;
    const int32_t count = 1 + Pick(3);
    for (int32_t i = 0; i < count; ++i) items += (i > 0 ? ", " : "") + Item();
    return "(" + items + ")";
  }
  // Column, operator and negation are drawn before the case is chosen, even where the case ignores
  // them. Adding or removing a draw here changes every later condition of the same seed.
  std::string Predicate() {
    const std::string column = Chance(50) ? "Preis" : "Menge";
    const std::string op = OneOf<std::string>({"=", "<>", "<", "<=", ">", ">="});
    const std::string negation = Chance(50) ? "" : "NOT ";
    switch (Pick(8)) {
    case 0: return "Name " + std::string(Chance(50) ? "=" : "<>") + " " + Quote(OneOf(datasettest::kCustomerNames));
    case 1: return "Name " + negation + "IN " + List([this] { return Quote(OneOf(datasettest::kCustomerNames)); });
    case 2: return column + " IS " + negation + "NULL";
    case 3: return column + " " + negation + "BETWEEN " + Number() + " AND " + Number();
    case 4: return column + " " + negation + "IN " + List([this] { return Number(); });
    case 5: return "Preis " + op + " Menge";
    // SQLite's LIKE ignores the case of ASCII letters by default while the filter compares case
    // unless told otherwise, so a letter in a pattern would make the two sides differ for no fault
    // of the filter. Quote turns %'% into '%''%'.
    case 6: return "Name " + negation + "LIKE " + Quote(OneOf<std::string>({"%'%", "1%", "%0", "_", "__", "%{%", "%.%"}));
    default: return column + " " + op + " " + Number();
    }
  }

  std::mt19937 random_;
};

// The SQLite condition of a word of Notiz.
std::string HasWord(const std::string& Word) { return "(' ' || Notiz || ' ') LIKE '% " + Word + " %'"; }

class DataSetFilter : public DataSetFilterFixture {};

// The table stays open and Filtered throughout, so each of the 150 conditions also has to replace
// the one before it completely.
TEST_F(DataSetFilter, RandomFiltersInAnIndexOrderShowTheRowsOfSqlitesWhere) {
  auto customers = Table();
  customers->SetIndexName("Name");
  customers->Open();
  customers->SetFiltered(true);
  TConditionMaker maker(kSeed);
  for (int32_t i = 0; i < 150; ++i) {
    const std::string condition = maker.Condition();
    SCOPED_TRACE(condition);
    customers->SetFilter(condition);
    const std::set<int32_t> expected = oracle_.NumberSet("SELECT Nr FROM Kunden WHERE " + condition);
    const std::vector<int32_t> shown = Walk(*customers);
    EXPECT_EQ(std::set<int32_t>(shown.begin(), shown.end()), expected);
    // The set comparison above hides a record shown twice; comparing the sizes brings it out.
    EXPECT_EQ(shown.size(), expected.size()) << "every match once";
    EXPECT_EQ(customers->GetRecordCount(), static_cast<int32_t>(expected.size()));
    // The index order holds within the filter: no record stands after its successor.
    for (size_t k = 1; k < shown.size(); ++k)
      EXPECT_LE(NvxCursorCompareRecords(customers->CursorHandle(), "Name", shown[k - 1], shown[k]), 1);
  }
}

TEST_F(DataSetFilter, WordFiltersAloneAndWithAFilterTextShowTheRowsOfSqlite) {
  auto customers = Table();
  customers->SetFulltextIndexName("Volltext");
  customers->Open();
  customers->SetFiltered(true);
  // Another seed than in the index order test, so that the word filters meet other conditions.
  TConditionMaker maker(kSeed + 1);
  for (const std::string& word : datasettest::kNoteWords) {
    SCOPED_TRACE(word);
    // The round before left its condition in place, which would narrow the check of the word
    // alone.
    customers->SetFilter("");
    customers->SetWordFilter(NvxAnsiToWide(word));
    EXPECT_EQ(WalkSet(*customers), oracle_.NumberSet("SELECT Nr FROM Kunden WHERE " + HasWord(word)));
    const std::string condition = maker.Condition();
    SCOPED_TRACE(condition);
    customers->SetFilter(condition);
    // The condition needs its brackets in the SQL: with a bare "a OR b", AND would bind the word
    // to b only, and rows matching a would count without having the word.
    EXPECT_EQ(WalkSet(*customers),
              oracle_.NumberSet("SELECT Nr FROM Kunden WHERE (" + condition + ") AND " + HasWord(word)))
        << "only the hits among the filter's matches";
  }
  // Filtered stays on here; it is the two empty texts that bring every record back.
  customers->SetWordFilter(u"");
  customers->SetFilter("");
  EXPECT_EQ(Walk(*customers).size(), static_cast<size_t>(kRows)) << "no texts: every record";
}

// The Nr values (record ids) the data set shows: they stay with their
// records when a deletion moves a record to another number.
std::set<int32_t> NrsShown(TNvxTable& DataSet) {
  std::set<int32_t> nrs;
  // Moves the data set and leaves it at its end, so a caller that needs a certain record must
  // locate it again.
  for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) nrs.insert(DataSet.FieldByName("Nr").AsInteger());
  return nrs;
}

// Every change is made twice, once through the data set and once in SQLite, and the word filters
// are compared only afterwards. The changes run with Filtered off, so that no filter hides a
// record that has to be located.
TEST_F(DataSetFilter, WordFiltersAfterAddingChangingAndDeletingMatchTheRowsOfSqlite) {
  auto customers = Table();
  customers->SetFulltextIndexName("Volltext");
  customers->Open();
  std::mt19937 random(kSeed + 2);
  // Draws a whole random row but keeps only its note.
  const auto notes = [&] { return RandomRow(random, kRows + 1).Notiz; };
  const auto locate = [&](int32_t Nr) {
    TNvxVariant key;
    key.SetInteger(Nr);
    return customers->Locate("Nr", key, {});
  };
  for (int32_t i = 0; i < 15; ++i) {
    // The two empty members match the new record, in which only Name and Notiz are set.
    const TCustomerRow row{"Neu", std::nullopt, std::nullopt, notes()};
    customers->Append();
    customers->FieldByName("Name").SetAsString(row.Name);
    customers->FieldByName("Notiz").SetAsString(row.Notiz);
    customers->Post();
    // The test never sets Nr itself. It reads the number back after Post and inserts the SQLite
    // row under it, so that both sides know the row by the same key.
    oracle_.Insert(customers->FieldByName("Nr").AsInteger(), row);
  }
  // Changes every seventh record: 1, 8, 15 and so on.
  for (int32_t nr = 1; nr <= kRows; nr += 7) {
    ASSERT_TRUE(locate(nr));
    const std::string note = notes();
    customers->Edit();
    customers->FieldByName("Notiz").SetAsString(note);
    customers->Post();
    oracle_.Execute("UPDATE Kunden SET Notiz = " + Quote(note) + " WHERE Nr = " + std::to_string(nr));
  }
  // The first records go too, so that the view's first record changes.
  for (const int32_t nr : {1, 2, 5, 40, 41, kRows, kRows + 3}) {
    // Each record is located by Nr and not by its record number, which an earlier deletion may
    // have given to another record. kRows + 3 reaches one of the records appended above.
    ASSERT_TRUE(locate(nr));
    customers->Delete();
    oracle_.Execute("DELETE FROM Kunden WHERE Nr = " + std::to_string(nr));
  }

  customers->SetFiltered(true);
  std::vector<std::pair<std::string, std::string>> filters; // ours, SQLite's condition
  for (const std::string& word : datasettest::kNoteWords) filters.emplace_back(word, HasWord(word));
  // The three combined filters pin down the syntax of word filters: a space requires both words, a
  // plus sign accepts either one, and a minus sign excludes the word after it.
  filters.emplace_back("rot blau", HasWord("rot") + " AND " + HasWord("blau"));
  filters.emplace_back("haus+baum", "(" + HasWord("haus") + " OR " + HasWord("baum") + ")");
  filters.emplace_back("gelb -gruen", HasWord("gelb") + " AND NOT " + HasWord("gruen"));
  for (const auto& [words, condition] : filters) {
    SCOPED_TRACE(words);
    customers->SetWordFilter(NvxAnsiToWide(words));
    EXPECT_EQ(NrsShown(*customers), oracle_.NumberSet("SELECT Nr FROM Kunden WHERE " + condition));
  }
}

// The word filter's session has looked for changes and keeps its read lock
// between filters; what another session then adds, changes and deletes is
// seen by the next filter.
TEST_F(DataSetFilter, WordFiltersSeeWhatAnotherSessionAddedChangedAndDeleted) {
  auto customers = Table();
  customers->SetFulltextIndexName("Volltext");
  customers->Open();
  customers->SetFiltered(true);
  // Runs once before and once after the other session's changes, on the same open table. The first
  // run makes this session search every word, so the second shows whether it notices what has
  // changed since.
  const auto expectOracleRows = [&] {
    for (const std::string& word : datasettest::kNoteWords) {
      SCOPED_TRACE(word);
      customers->SetWordFilter(NvxAnsiToWide(word));
      EXPECT_EQ(NrsShown(*customers), oracle_.NumberSet("SELECT Nr FROM Kunden WHERE " + HasWord(word)));
    }
  };
  expectOracleRows();

  // A second database component with its own name and private directory but the same location, so
  // both work on the same table files.
  TNvxDatabase otherDatabase;
  otherDatabase.SetDatabaseName("Andere");
  otherDatabase.SetLocation(dir.File("db"));
  otherDatabase.SetPrivateDir(dir.File("private-other"));
  {
    // The inner block ends the life of both tables before their database is closed below.
    TNvxTable dictionary, other;
    for (TNvxTable* table : {&dictionary, &other}) table->SetDatabaseName("Andere");
    dictionary.SetTableName("Woerter");
    dictionary.Open();
    other.SetTableName("Kunden");
    other.Open();
    // Within a single session the changes would be the session's own, and the test would prove
    // nothing about those of others.
    ASSERT_NE(otherDatabase.SessionHandle(), database_.SessionHandle()) << "two sessions";
    std::mt19937 random(kSeed + 3);
    for (int32_t i = 0; i < 4; ++i) {
      // Only Name and Notiz are written to the table; the later checks select by Notiz and compare
      // Nr, so the other columns play no part.
      const TCustomerRow row = RandomRow(random, kRows + 1);
      other.Append();
      other.FieldByName("Name").SetAsString(row.Name);
      other.FieldByName("Notiz").SetAsString(row.Notiz);
      other.Post();
      oracle_.Insert(other.FieldByName("Nr").AsInteger(), row);
    }
    TNvxVariant key;
    // These records lose whatever words they had and become hits for rot and gelb, so a stale word
    // list would show both missing and surplus records.
    for (const int32_t nr : {3, 50, 77}) {
      key.SetInteger(nr);
      ASSERT_TRUE(other.Locate("Nr", key, {}));
      other.Edit();
      other.FieldByName("Notiz").SetAsString("rot gelb");
      other.Post();
      oracle_.Execute("UPDATE Kunden SET Notiz = 'rot gelb' WHERE Nr = " + std::to_string(nr));
    }
    for (const int32_t nr : {1, 60, kRows}) {
      key.SetInteger(nr);
      ASSERT_TRUE(other.Locate("Nr", key, {}));
      other.Delete();
      oracle_.Execute("DELETE FROM Kunden WHERE Nr = " + std::to_string(nr));
    }
  }
  otherDatabase.Close();
  // The table has been neither reopened nor refreshed; setting the next word filter alone has to
  // bring in the changes.
  expectOracleRows();
}

// Follows one table through three states: a text stored but not applied, the text applied and then
// emptied, and a faulty text that only fails when Filtered is switched on.
TEST_F(DataSetFilter, AFilterSetWhileNotFilteredWaitsAndFailsWhenApplied) {
  auto customers = Table();
  customers->Open();
  customers->SetFilter("Menge = 1");
  EXPECT_FALSE(customers->FilterApplied()) << "not handed to the engine while not Filtered";
  // No record is marked, which shows that the engine has not evaluated the condition yet.
  EXPECT_EQ(NvxCursorGetMarkCount(customers->CursorHandle()), 0);
  EXPECT_EQ(Walk(*customers).size(), static_cast<size_t>(kRows));
  customers->SetFiltered(true);
  EXPECT_TRUE(customers->FilterApplied());
  EXPECT_EQ(WalkSet(*customers), oracle_.NumberSet("SELECT Nr FROM Kunden WHERE Menge = 1"));

  // Emptied while Filtered: mark mode ends and every record shows.
  customers->SetFilter("");
  EXPECT_EQ(Walk(*customers).size(), static_cast<size_t>(kRows));

  // A text the engine refuses, stored while not Filtered, fails when Filtered is switched on.
  customers->SetFiltered(false);
  customers->SetFilter("Menge = ");
  EXPECT_THROW(customers->SetFiltered(true), ENorvexError);
  EXPECT_FALSE(customers->Filtered()) << "Filtered stays off";
  EXPECT_EQ(Walk(*customers).size(), static_cast<size_t>(kRows));
  // A text stored while not Filtered survives the failure, unlike one refused while Filtered,
  // which never replaces the old text.
  EXPECT_THROW(customers->SetFiltered(true), ENorvexError) << "the stored text fails again";
}

// The refused texts cover subqueries, an unknown column and incomplete conditions. Each is set
// while a working filter is applied, so that a half-applied text would show in the view.
TEST_F(DataSetFilter, WhatTheEngineCannotExpressIsRefusedNotAppliedAsAnotherCondition) {
  auto customers = Table();
  customers->Open();
  customers->SetFilter("Menge = 2");
  customers->SetFiltered(true);
  const std::set<int32_t> menge2 = oracle_.NumberSet("SELECT Nr FROM Kunden WHERE Menge = 2");
  ASSERT_EQ(WalkSet(*customers), menge2);
  for (const char* refused : {"EXISTS (SELECT Nr FROM Kunden)", "Menge IN (SELECT Menge FROM Kunden)",
                              "Fehlt = 1", "Name = ", "Menge = 1 OR"}) {
    SCOPED_TRACE(refused);
    try {
      customers->SetFilter(refused);
      ADD_FAILURE() << "applied";
    } catch (const ENorvexError& e) {
      // Searching backwards from position 0 can match only at the very start, so this checks that
      // the message begins with the prefix.
      EXPECT_EQ(std::string(e.what()).rfind("Setze Filter: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(customers->Filter(), "Menge = 2") << "the refused text is not stored";
    EXPECT_EQ(WalkSet(*customers), menge2) << "the view stays the old filter's";
  }
}

TEST_F(DataSetFilter, OnFilterRecordNarrowsTheFilterAndItsCount) {
  auto customers = Table();
  customers->Open();
  customers->SetFilter("Preis >= 0");
  // The handler sees the filter's matches and can only remove from them: a record shows when Preis
  // >= 0 holds and the name contains a capital A.
  customers->SetOnFilterRecord([](platform::dataset::TDataSet& DataSet, bool& Accept) {
    Accept = DataSet.FieldByName("Name").AsString().find('A') != std::string::npos;
  });
  customers->SetFiltered(true);
  // Uses instr because it compares case, as find does in the handler; LIKE would also count a
  // small a.
  const std::set<int32_t> expected =
      oracle_.NumberSet("SELECT Nr FROM Kunden WHERE Preis >= 0 AND instr(Name, 'A') > 0");
  EXPECT_EQ(WalkSet(*customers), expected);
  EXPECT_EQ(customers->GetRecordCount(), static_cast<int32_t>(expected.size()));
}

TEST_F(DataSetFilter, FindingWhileNotFilteredWalksTheFiltersMatches) {
  auto customers = Table();
  customers->Open();
  customers->SetFilter("Menge = 3");
  // Kept as an ordered list, since the order of finding is checked too. Record numbers can be
  // compared with Nr because nothing has been deleted from this table.
  const std::vector<int32_t> expected = oracle_.Numbers("SELECT Nr FROM Kunden WHERE Menge = 3 ORDER BY Nr");
  // The check after FindPrior reads the last match but one, and with fewer than two matches size()
  // - 2 would wrap around.
  ASSERT_GE(expected.size(), 2u);
  std::vector<int32_t> found;
  // FindNext returning false ends the walk, so a search that started over at the first match would
  // never leave this loop.
  for (bool more = customers->FindFirst(); more; more = customers->FindNext()) found.push_back(customers->GetRecordNumber());
  EXPECT_EQ(found, expected);
  ASSERT_TRUE(customers->FindLast());
  EXPECT_EQ(customers->GetRecordNumber(), expected.back());
  ASSERT_TRUE(customers->FindPrior());
  EXPECT_EQ(customers->GetRecordNumber(), expected[expected.size() - 2]);
  EXPECT_EQ(customers->GetRecordCount(), kRows) << "the data set itself shows every record";
}

// The names a filter text shows, with case compared and with case ignored:
// every comparison of the filter follows the one case option.
struct TCaseRuleCase {
  const char* Filter;
  // Both sets hold names, not records; the test turns them into record numbers through SQLite.
  std::set<std::string> WithCase;
  std::set<std::string> IgnoringCase;
};

// An empty argument gives all names. A name that is not among the customers is passed over
// silently, so a misspelt one leaves the set too large.
std::set<std::string> AllNamesBut(const std::set<std::string>& Left) {
  std::set<std::string> names(datasettest::kCustomerNames.begin(), datasettest::kCustomerNames.end());
  for (const std::string& name : Left) names.erase(name);
  return names;
}

// SQLite never sees the filter text here, since its own LIKE has another case rule. It gets the
// expected names as an IN list, which it compares exactly.
TEST_F(DataSetFilter, EveryComparisonOfAFilterFollowsTheCaseOption) {
  const std::set<std::string> none;
  const std::set<std::string> meiers = {"Meier", "Meierei"};
  // For example, '%e%r%i' must end in i, so it finds Meierei but not Meier under either option,
  // while '%e%I%' finds both names only when case is ignored.
  const TCaseRuleCase cases[] = {
      {"Name = 'meier'", none, {"Meier"}},
      {"Name <> 'meier'", AllNamesBut({}), AllNamesBut({"Meier"})},
      {"Name IN ('abel', 'Meier')", {"Meier"}, {"Abel", "Meier"}},
      {"Name NOT IN ('abel', 'Meier')", AllNamesBut({"Meier"}), AllNamesBut({"Abel", "Meier"})},
      {"Name IN ('ZANDER')", none, {"Zander"}},
      {"Name LIKE 'mei%'", none, meiers},
      {"Name LIKE 'Mei%'", meiers, meiers},
      {"Name LIKE '%EI%'", none, meiers},
      {"Name LIKE '%rei'", {"Meierei"}, {"Meierei"}},
      {"Name LIKE '%e%I%'", none, meiers},
      {"Name LIKE '%e%r%i'", {"Meierei"}, {"Meierei"}},
      {"Name LIKE '_BEL'", none, {"Abel"}},
      {"Name LIKE '_bel'", {"Abel"}, {"Abel"}},
      {"Name NOT LIKE 'm%'", AllNamesBut({}), AllNamesBut(meiers)},
      {"Name = 'ZANDER' OR Name LIKE 'a%'", none, {"Zander", "Abel", "Abel' OR '1' = '1"}},
  };
  auto customers = Table();
  customers->Open();
  customers->SetFiltered(true);
  for (const bool ignoreCase : {false, true}) {
    using platform::dataset::TFilterOption;
    // The option is set before the texts of its round. The last text of the first round is still
    // applied when the option changes, and the first SetFilter of the next round replaces it.
    customers->SetFilterOptions(ignoreCase ? platform::dataset::TFilterOptions{TFilterOption::foCaseInsensitive}
                                           : platform::dataset::TFilterOptions{});
    for (const TCaseRuleCase& c : cases) {
      SCOPED_TRACE(std::string(c.Filter) + (ignoreCase ? " ignoring case" : " with case"));
      const std::set<std::string>& names = ignoreCase ? c.IgnoringCase : c.WithCase;
      std::string list;
      for (const std::string& name : names) list += (list.empty() ? "" : ", ") + Quote(name);
      // With no expected name the list becomes IN (NULL), which is true for no row and so gives
      // the empty set.
      const std::set<int32_t> expected =
          oracle_.NumberSet("SELECT Nr FROM Kunden WHERE Name IN (" + (list.empty() ? "NULL" : list) + ")");
      // Stops the test on a refused text, because the view would still be the previous filter's
      // and the comparison would mislead.
      ASSERT_NO_THROW(customers->SetFilter(c.Filter));
      EXPECT_EQ(WalkSet(*customers), expected);
    }
  }
}

// A level-3 table whose word filter searches its keyword table: a relation
// column links each text to its words in Stichwort.
class KeywordFilter : public apitest::ApiTest {
protected:
  // Creates both tables through a session of the engine, ends that session, and only then opens
  // them through the components. Stichwort comes first because the relation column of Texte names
  // it.
  void SetUp() override {
    const int16_t session = OpenDirectoryDatabase("db");
    apitest::TTableDefinition words;
    words.Spec.Name = "Stichwort";
    words.Spec.Level = 3;
    words.Columns = {apitest::ColumnSpec("Wort", ctString, 30), apitest::ColumnSpec("Anzahl", ctSmallInt),
                     apitest::ColumnSpec("Id", ctRecordId, 1, "Wort")};
    ASSERT_EQ(words.Create(session), 0) << LastError(session);
    apitest::TTableDefinition texts;
    texts.Spec.Name = "Texte";
    texts.Spec.Level = 3;
    texts.Columns = {apitest::ColumnSpec("Id", ctRecordId, 1), apitest::ColumnSpec("Titel", ctString, 60),
                     apitest::ColumnSpec("Menge", ctLongInt), apitest::ColumnSpec("Stichwort", ctRelation, 0, "Stichwort")};
    ASSERT_EQ(texts.Create(session), 0) << LastError(session);
    ASSERT_EQ(NvxDeleteSession(session), 0);
    database_.SetDatabaseName("Db");
    database_.SetLocation(dir.File("db"));
    database_.SetPrivateDir(dir.File("private"));
    // The keyword table is named but left closed; one test relies on that, the other opens it
    // itself.
    keywords_.SetDatabaseName("Db");
    keywords_.SetTableName("Stichwort");
    texts_.SetDatabaseName("Db");
    texts_.SetTableName("Texte");
    texts_.Open();
    int32_t menge = 0;
    for (const char* title : {"Kaiser Wilhelm", "Kaiser und Koenig", "Strasse", "Koenig Strasse"}) {
      texts_.Append();
      texts_.FieldByName("Titel").SetAsString(title);
      // Menge counts 1 to 4 along with the record numbers, so the expected lists in the tests can
      // be read straight from the order of the titles.
      texts_.FieldByName("Menge").SetAsInteger(++menge);
      texts_.Post();
    }
  }
  std::vector<int32_t> WalkNumbers() {
    std::vector<int32_t> numbers;
    for (texts_.First(); !texts_.Eof(); texts_.Next()) numbers.push_back(texts_.GetRecordNumber());
    return numbers;
  }
  // Declared before the tables, so it is destroyed after them.
  TNvxDatabase database_;
  TNvxTable keywords_;
  TNvxTable texts_;
};

TEST_F(KeywordFilter, NeedsItsOpenKeywordTable) {
  // Storing the word filter raises nothing while not Filtered; the missing keyword table is
  // reported when Filtered is switched on.
  texts_.SetWordFilter(u"kaiser");
  try {
    texts_.SetFiltered(true);
    ADD_FAILURE() << "applied without a keyword table";
  } catch (const platform::dataset::EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Schlüsselwort-Tabelle muss für den Schlüsselwort-Filter definiert und offen sein"),
              std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(texts_.Filtered());
  // Building the index needs the keyword table just as searching does, and fails without it.
  EXPECT_THROW(texts_.CreateKeywordIndex("Titel", "Stichwort", 1000, ""), platform::dataset::EDatabaseError);
}

TEST_F(KeywordFilter, BuiltByTheComponentAndSearchedAloneAndWithAFilterText) {
  keywords_.Open();
  // The keyword table must be open and linked before the index is built, as the test above shows.
  texts_.SetFullTextTable(&keywords_);
  texts_.CreateKeywordIndex("Titel", "Stichwort", 1000, "");
  // The four titles hold eight words, five of them different: kaiser, wilhelm, und, koenig and
  // strasse. Each gets a single record, however many titles use it.
  EXPECT_EQ(keywords_.GetRecordCount(), 5) << "Kaiser Wilhelm und Koenig Strasse";

  // Written in small letters although the titles have Koenig, so the search has to ignore case.
  // Titles 2 and 4 contain the word.
  texts_.SetWordFilter(u"koenig");
  texts_.SetFiltered(true);
  EXPECT_EQ(WalkNumbers(), (std::vector<int32_t>{2, 4}));
  // Menge > 2 leaves records 3 and 4, and of these only 4 is also a hit for koenig.
  texts_.SetFilter("Menge > 2");
  EXPECT_EQ(WalkNumbers(), (std::vector<int32_t>{4})) << "only the hits among the filter's matches";
  texts_.SetFilter("");
  texts_.SetWordFilter(u"");
  EXPECT_EQ(WalkNumbers(), (std::vector<int32_t>{1, 2, 3, 4}));
}

} // namespace

} // namespace nvx::dataset
