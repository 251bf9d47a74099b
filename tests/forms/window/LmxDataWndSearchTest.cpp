// The data window's search, sort and replace operations over a small table
// of known rows: the condition dialog's operator lists, search by key and in
// another order, replacing in the rows that meet a condition (compared row
// by row with what the engine holds), the keyword search and the sort orders.

#include "forms/window/LmxDataWndSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "api/session/NvxEngSession.h"
#include "api/table/NvxEngTable.h"
#include "forms/window/LmxDataController.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndMenus.h"
#include "foundation/NvxPageMan.h"
#include "platform/dataset/Field.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "shell/dialogs/LmxSearchDlgs.h"
#include "tests/api/NewFolderDatabase.h"
#include "tests/api/TableDefinitions.h"
#include "tests/support/TempDir.h"

namespace nvx::forms {
namespace {

using platform::ui::ModalDriver;

// Builds one small, predictable table behind a data window without a form and drives the window's
// search object against it, so that expected records can be worked out by hand from the row
// number. SearchFixtureRow is the one source of the customer rows: the fixture stores them through
// the window's table, and the tests compare against constants that follow from its formula. The
// fixture starts the engine on a page manager of its own, creates the tables, opens the window and
// attaches the search object last. Within a test the searches and the row reader move the same
// table, so their order matters.
constexpr int kSearchRows = 40;
const char* const kSearchCities[] = {"Berlin", "Hamburg", "Köln", "Bonn"};

// The defaulted equality compares all three members, so comparing rows also catches a change in a
// column that should have stayed as it was.
struct TSearchRow {
  std::string Name;
  std::string Ort;
  int32_t Plz = 0;
  bool operator==(const TSearchRow&) const = default;
};

// Row i (1-based): Name "N<i>", Ort one of four cities, PLZ 10000 + 2500 i.
TSearchRow SearchFixtureRow(int Index) {
  // The names run from N101 to N140 and have three digits, so text order equals number order. The
  // city is picked by i % 4: row 1 is Hamburg, row 2 Köln, row 4 Berlin, ten rows for each city.
  // PLZ runs from 12500 to 110000 without duplicates, which lets a PLZ stand for exactly one row.
  return {"N" + std::to_string(100 + Index), kSearchCities[Index % 4], 10000 + 2500 * Index};
}

// A window without form over the table Kunden (Name, Ort, PLZ) of a
// directory database, with the indexes PlzIdx (PLZ) and OrtIdx (Ort, Name).
class DataWndSearchTest : public ::testing::Test {
protected:
  // The page manager is exchanged in the initializer list, so the engine start in the body already
  // runs on the new one. The previous manager is kept for the destructor.
  DataWndSearchTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  ~DataWndSearchTest() override {
    // The teardown runs against the order of setup: the search object was built on a reference to
    // the window, the window holds the open table, and the database is closed while the engine
    // still runs. The old page manager returns only after the engine has stopped.
    search_.reset();
    window_.reset();
    database_.Close();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    const std::string folder = dir_.File("db");
    // A failing ASSERT inside the callback leaves only the callback. The wrapper around the call
    // turns that into an end of SetUp, so no window is opened over a half-made database.
    ASSERT_NO_FATAL_FAILURE(apitest::MakeFolderDatabase(dir_, [&](int16_t session) {
      apitest::TTableDefinition table;
      table.Spec.Name = "Kunden";
      table.Columns = {apitest::ColumnSpec("Name", ctString, 20), apitest::ColumnSpec("Ort", ctString, 20),
                       apitest::ColumnSpec("PLZ", ctLongInt)};
      ASSERT_EQ(table.Create(session), 0);
      // Stichworte is the word table that the keyword test hands to CreateFulltextIndex. It gets
      // its index on Wort here, through the engine handle, before the window's database is set up.
      apitest::TTableDefinition words;
      words.Spec.Name = "Stichworte";
      words.Columns = {apitest::ColumnSpec("Wort", ctString, 40), apitest::ColumnSpec("Id", ctRecordId, 1)};
      ASSERT_EQ(words.Create(session), 0);
      const int16_t dictionary = NvxOpenTable(session, u"Stichworte", u"", 0x0F, 0, 0);
      ASSERT_GT(dictionary, 0);
      ASSERT_EQ(NvxTableCreateIndex(dictionary, "NachWort", "Wort", 0, 0, nullptr), 0);
    }));

    database_.SetDatabaseName("Suche");
    database_.SetLocation(folder);
    database_.SetPrivateDir(dir_.File("private2"));
    auto customers = std::make_unique<nvx::dataset::TNvxTable>();
    customers->SetDatabaseName("Suche");
    customers->SetTableName("Kunden");
    window_ = std::make_unique<TLmxDataWindow>();
    window_->SetTable(std::move(customers));
    window_->OpenDataSets();
    nvx::dataset::TNvxTable& t = Table();
    // The rows are appended in ascending order to a new table, so the lowest record number belongs
    // to row 1. The replacement list test relies on this when it looks at the first entry of
    // Rows().
    for (int index = 1; index <= kSearchRows; ++index) {
      const TSearchRow row = SearchFixtureRow(index);
      t.Append();
      t.FieldByName("Name").SetAsString(row.Name);
      // Ort can hold the umlaut of Köln, so the UTF-8 literal is converted to UTF-16 and stored as
      // a wide string. Name is plain ASCII and needs no conversion.
      t.FieldByName("Ort").SetAsWideString(QString::fromUtf8(row.Ort.c_str()).toStdU16String());
      t.FieldByName("PLZ").SetAsInteger(row.Plz);
      t.Post();
    }
    t.AddIndex("PlzIdx", "PLZ", "", {});
    t.AddIndex("OrtIdx", "Ort;Name", "", {});
    t.First();
    search_ = std::make_unique<TLmxDataWndSearch>(*window_);
  }

  nvx::dataset::TNvxTable& Table() const { return *window_->Table(); }

  // Every row in record-number order, read from the engine.
  std::map<int32_t, TSearchRow> Rows() {
    // The index is switched off for the pass and put back by name afterwards. The record position
    // is not saved: the loop runs to the end of the table, so a test that depends on the current
    // record must not call this in between.
    nvx::dataset::TNvxTable& t = Table();
    const std::string saved = t.IndexName();
    t.SetIndexName({});
    std::map<int32_t, TSearchRow> rows;
    for (t.First(); !t.Eof(); t.Next())
      rows[t.GetRecordNumber()] = {t.FieldByName("Name").AsString(),
                                   QString::fromStdU16String(t.FieldByName("Ort").GetAsWideString()).toStdString(),
                                   t.FieldByName("PLZ").AsInteger()};
    t.SetIndexName(saved);
    return rows;
  }

  int32_t Plz() const { return Table().FieldByName("PLZ").AsInteger(); }

  nvxtest::TempDir dir_;
  nvx::dataset::TNvxDatabase database_;
  std::unique_ptr<TLmxDataWindow> window_;
  std::unique_ptr<TLmxDataWndSearch> search_;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
};

TEST_F(DataWndSearchTest, TheConditionDialogGetsTheOperatorTableAndTheWindowsTable) {
  shell::dialogs::TLmxByConditionDialog& dialog = search_->CreateByConditionDialog();
  EXPECT_EQ(&search_->CreateByConditionDialog(), &dialog) << "made once";
  EXPECT_EQ(dialog.Table(), window_->Table());
  // The three entries match the three columns of Kunden: Name, Ort and PLZ.
  EXPECT_EQ(dialog.FieldComboBoxes[1]->count(), 3);
  const QStringList comparisons{"=", "<>", "<", ">", "<=", ">=", "ist", "ungleich", "kleiner", "größer",
                                "wie", "ähnlich", "enthält"};
  const QStringList junctions{"und", "oder", "und nicht", "oder nicht", ""};
  for (QComboBox* box : dialog.CompareOperatorComboBoxes) {
    QStringList items;
    for (int index = 0; index < box->count(); ++index)
      items.append(box->itemText(index));
    EXPECT_EQ(items, comparisons);
  }
  for (QComboBox* box : dialog.JunctionOperatorComboBoxes) {
    QStringList items;
    for (int index = 0; index < box->count(); ++index)
      items.append(box->itemText(index));
    EXPECT_EQ(items, junctions) << "a line may be left without junction";
  }
}

TEST_F(DataWndSearchTest, SearchAndReplaceChangesExactlyTheMatchingRows) {
  const std::map<int32_t, TSearchRow> before = Rows();
  ASSERT_EQ(before.size(), static_cast<size_t>(kSearchRows));
  // The condition names its column with a leading $, the replacement rule names it without. PLZ is
  // above 80000 when 2500 i > 70000, so rows 29 to 40 match, which makes 12 changes.
  const int32_t changed = search_->SearchAndReplace("$PLZ > 80000", "Ort := \"München\"");
  const std::map<int32_t, TSearchRow> after = Rows();
  int expected = 0;
  for (const auto& [record, row] : before) {
    // The expectation starts as a copy of the old row and only Ort is exchanged, so Name and PLZ
    // must come back unchanged in matching rows too.
    TSearchRow wanted = row;
    if (row.Plz > 80000) {
      wanted.Ort = "München";
      ++expected;
    }
    EXPECT_EQ(after.at(record), wanted) << record;
  }
  EXPECT_EQ(changed, expected);
  // These two bounds keep the comparison meaningful: some rows must change and some must stay,
  // otherwise a replacement that hits nothing or everything could pass.
  EXPECT_GT(expected, 0);
  EXPECT_LT(expected, kSearchRows);
}

TEST_F(DataWndSearchTest, AQuotedReplacementListSplitsIntoItsRules) {
  // Each rule is put in quotes, quotes inside a rule are doubled, and the rules are joined by a
  // semicolon. This keeps the quoted text A B in one piece when the list is split again.
  const QString list = shell::dialogs::JoinReplacementList({"Name := \"A B\"", "PLZ := PLZ + 1"});
  EXPECT_EQ(list, "\"Name := \"\"A B\"\"\";\"PLZ := PLZ + 1\"");
  // Only row 1 has PLZ 12500 (10000 + 2500). Both rules act on it: the name becomes A B and the
  // PLZ is raised from its stored value to 12501, while Hamburg stays.
  EXPECT_EQ(search_->SearchAndReplace("$PLZ = 12500", list), 1);
  const auto rows = Rows();
  // The extra parentheses are needed because the preprocessor would split the braced initializer
  // at its commas into further macro arguments.
  EXPECT_EQ(rows.begin()->second, (TSearchRow{"A B", "Hamburg", 12501}));
}

TEST_F(DataWndSearchTest, AReplacementOrConditionThatDoesNotCompileChangesNoRow) {
  struct TCase {
    const char* Condition;
    const char* Replacement;
    const char* Message;
  };
  // The last case puts a valid rule before a broken one. The first rule must not have reached any
  // row either, and the message names the whole list, with its rules joined by " , ".
  for (const TCase& c : {TCase{"$PLZ > 80000", "Ort := ", "Fehler in der Ersetzungvorschrift Ort := "},
                         TCase{"$PLZ > > 1", "Ort := \"X\"", "Fehler in der Filterbedingung $PLZ > > 1"},
                         TCase{"$Strasse = 1", "Ort := \"X\"", "Fehler in der Filterbedingung $Strasse = 1"},
                         TCase{"$PLZ > 1", "Unbekannt := 1", "Fehler in der Ersetzungvorschrift Unbekannt := 1"},
                         TCase{"$PLZ > 1", "Ort := \"X\";PLZ := ",
                               "Fehler in der Ersetzungvorschrift Ort := \"X\" , PLZ := "}}) {
    SCOPED_TRACE(c.Condition + std::string(" / ") + c.Replacement);
    const auto before = Rows();
    try {
      search_->SearchAndReplace(c.Condition, c.Replacement);
      // ADD_FAILURE does not leave the test, so the rows are still compared when the expected
      // error fails to come.
      ADD_FAILURE() << "no error";
    } catch (const nvx::dataset::ENorvexError& Error) {
      // rfind with position 0 can match only at the start, so this tests for a prefix and leaves
      // room for further detail after the expected text.
      EXPECT_EQ(std::string(Error.what()).rfind(c.Message, 0), 0u) << Error.what();
    }
    EXPECT_EQ(Rows(), before);
  }
}

TEST_F(DataWndSearchTest, SearchKeyMovesToTheNearestKeyAndRemembersTheIndex) {
  struct TCase {
    const char* Index;
    const char* Key;
    bool Found;
    int32_t Plz; // of the record afterwards
    const char* LastKey;
  };
  const TCase cases[] = {
      {"PlzIdx", "50000", true, 50000, "PlzIdx"},
      {"PlzIdx", "51000", true, 52500, "PlzIdx"}, // between two keys: the next one on
      {"Fehlt", "1", false, 52500, "PlzIdx"},     // an unknown index keeps the last key
      {"OrtIdx", "Köln,N102", true, 15000, "OrtIdx"},
  };
  // The cases run on one search object and build on each other: the unknown index in the third
  // case must leave both the record (52500) and the remembered index of the second case in place.
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Index) + " " + c.Key);
    EXPECT_EQ(search_->SearchKey(c.Index, QString::fromUtf8(c.Key)), c.Found);
    EXPECT_EQ(Plz(), c.Plz);
    EXPECT_EQ(search_->LastSearchKey(), c.LastKey);
  }
  search_->ClearLastSearchKey();
  EXPECT_EQ(search_->LastSearchKey(), "");
}

TEST_F(DataWndSearchTest, NextByIndexStepsInTheOtherOrderAndKeepsTheOwn) {
  Table().SetIndexName("PlzIdx");
  ASSERT_TRUE(search_->SearchKey("PlzIdx", "12500")); // N101, Hamburg
  // In Ort order the next row after N101 is N105, the next one with i % 4 == 1. In PLZ order it
  // would be N102, so the name shows which order was used.
  search_->NextByIndex("OrtIdx");                      // Hamburg: N101, N105, ...
  EXPECT_EQ(Table().FieldByName("Name").AsString(), "N105");
  EXPECT_EQ(Table().IndexName(), "PlzIdx");

  // The last record in Ort order (Köln, N138): the window stays.
  ASSERT_TRUE(search_->SearchKey("OrtIdx", "Köln,N138"));
  // Köln sorts behind Berlin, Bonn and Hamburg, and 138 is the highest Köln number, so there is no
  // next record in this order.
  search_->NextByIndex("OrtIdx");
  EXPECT_EQ(Table().FieldByName("Name").AsString(), "N138");
  EXPECT_EQ(Table().IndexName(), "PlzIdx");
}

TEST_F(DataWndSearchTest, TwoIndexesGiveThreeSortOrdersAndAnUnknownNameLeavesRecordOrder) {
  const QStringList entries = search_->SortOrderEntries();
  EXPECT_EQ(entries, (QStringList{"[Unsortiert]", "PLZ", "Ort, Name"}));
  search_->FillSortOrderBox();
  QComboBox& box = window_->Menus().SortOrderComboBox();
  EXPECT_EQ(box.count(), 3);

  // The name is given in lower case on purpose: the lookup of the sort order must ignore case, and
  // the index name is therefore compared without case as well.
  search_->SelectSortOrder("ortidx");
  EXPECT_EQ(box.currentIndex(), 2);
  EXPECT_EQ(QString::fromStdString(Table().IndexName()).compare("OrtIdx", Qt::CaseInsensitive), 0);
  EXPECT_EQ(Table().FieldByName("Name").AsString(), "N104") << "the first in Ort order (Berlin)";

  search_->SelectSortEntry(0);
  EXPECT_EQ(Table().IndexName(), "");
  search_->SelectSortOrder("Fehlt");
  EXPECT_EQ(box.currentIndex(), 0);
}

TEST_F(DataWndSearchTest, KeywordSearchNeedsAFulltextIndexAndMarksItsHits) {
  {
    ModalDriver driver;
    driver.AnswerMessage(platform::ui::IdOk);
    // No full-text index exists yet, so the search ends with the information message as its only
    // record. No keyword dialog may appear before it.
    EXPECT_EQ(search_->KeywordSearch(TLmxKeywordAnswer::Restrict), 0);
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(driver.Records()[0].Text, "Sie müssen zunächst einen Volltext-Index für die Tabelle erstellen.");
    EXPECT_EQ(driver.Records()[0].Caption, "Information");
  }
  nvx::dataset::TNvxTable words;
  words.SetDatabaseName("Suche");
  words.SetTableName("Stichworte");
  words.Open();
  Table().CreateFulltextIndex("Volltext", "Ort", "Stichworte");
  // What the engine's full-text search finds, on a cursor of its own.
  const int16_t own = NvxCursorOpen(Table().TableHandle(), "Probe");
  ASSERT_GT(own, 0);
  ASSERT_EQ(NvxCursorFulltextSearch(own, "Volltext", u"Köln", 1), 0);
  const int32_t hits = NvxCursorGetMarkCount(own);
  // The marks are fetched in two steps: the count sizes the buffer, then the engine fills it. With
  // ten Köln rows among the forty, the count must be 10.
  std::vector<int32_t> expected(static_cast<size_t>(hits));
  NvxCursorGetMarks(own, expected.data(), hits);
  NvxCursorClose(own);
  ASSERT_EQ(hits, kSearchRows / 4);

  ModalDriver driver;
  driver.AnswerDialog([&](QDialog& Dialog) {
    auto& keywords = static_cast<shell::dialogs::TLmxFulltextSearchDialog&>(Dialog);
    EXPECT_EQ(keywords.GetKeywordTable(), "Stichworte");
    keywords.KeyWordEdits[0]->setText("Köln");
    return QDialog::Accepted;
  });
  driver.AnswerMessage(platform::ui::IdYes);
  EXPECT_EQ(search_->KeywordSearch(TLmxKeywordAnswer::Ask), hits);
  // The driver records dialogs and messages in one list: entry 0 is the keyword dialog, entry 1
  // the question about restricting the view.
  ASSERT_EQ(driver.Records().size(), 2u);
  EXPECT_EQ(driver.Records()[1].Text, QStringLiteral("Es wurden %1 Datensätze gefunden. Wollen Sie die Anzeige auf "
                                                     "diese Datensätze beschränken?")
                                          .arg(hits));
  std::vector<int32_t> marks(static_cast<size_t>(hits));
  NvxCursorGetMarks(Table().CursorHandle(), marks.data(), hits);
  // Both lists are sorted first, because the test is about which records are marked and not about
  // their order.
  std::sort(marks.begin(), marks.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(marks, expected);
  EXPECT_EQ(Table().RecordCount(), hits) << "the view restricted to the hits";

  // No hit: asked, the message; told to restrict, nothing to restrict to:
  // the view stays whole.
  struct TCase {
    TLmxKeywordAnswer Answer;
    size_t Messages;
    int32_t Shown;
  };
  for (const TCase& c : {TCase{TLmxKeywordAnswer::Ask, 1, kSearchRows}, TCase{TLmxKeywordAnswer::Restrict, 0, kSearchRows}}) {
    SCOPED_TRACE(static_cast<int>(c.Answer));
    // The previous search, with its Yes, left the view restricted to ten rows. Without this reset
    // the count of forty below could not be reached.
    window_->Controller().ShowAllRecords();
    ModalDriver none;
    none.AnswerDialog([](QDialog& Dialog) {
      static_cast<shell::dialogs::TLmxFulltextSearchDialog&>(Dialog).KeyWordEdits[0]->setText("Nirgendwo");
      return QDialog::Accepted;
    });
    none.AnswerMessage(platform::ui::IdOk);
    EXPECT_EQ(search_->KeywordSearch(c.Answer), 0);
    // The keyword dialog accounts for the 1. The message about no hits is added only when the
    // answer is Ask.
    ASSERT_EQ(none.Records().size(), 1 + c.Messages);
    if (c.Messages == 1) {
      EXPECT_EQ(none.Records()[1].Text, "Kein passender Datensatz gefunden.");
    }
    EXPECT_EQ(Table().RecordCount(), c.Shown);
  }
}

TEST(DataWndSearchTextsTest, SearchTextsArePassedUpToTheirSlots) {
  const QString long60(60, u'k');
  const QString long300(300, u'w');
  const auto texts = TLmxDataWndSearch::FulltextSearchTexts(long60, long60, long60);
  EXPECT_EQ(texts[0].size(), 44u) << "the index slot holds 44 characters";
  EXPECT_EQ(texts[1].size(), 60u);
  EXPECT_EQ(texts[2].size(), 60u) << "keywords are not cut to 44 characters";
  // The second and third text have limits of their own: 300 characters are cut to 254 and 255,
  // while the 60 characters above pass whole.
  const auto cut = TLmxDataWndSearch::FulltextSearchTexts("i", long300, long300);
  EXPECT_EQ(cut[1].size(), 254u);
  EXPECT_EQ(cut[2].size(), 255u);
}

} // namespace
} // namespace nvx::forms
