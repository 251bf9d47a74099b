// Word-index searches over a session's tables: the word table's display index
// and the link table's word index with positions and categories.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "access/wordbuild/NvxWordIndexBuild.h"
#include "access/wordindex/NvxWordIndexTables.h"
#include "foundation/NvxCodePage.h"
#include "storage/NvxRelationColumns.h"
#include "tests/access/TableTestSupport.h"
#include "tests/access/WordIndexTestSupport.h"

namespace {
namespace word_index_tables_test {

using namespace tabletest;

// Three tables make up the index: texts, words, and links that pair one text with one word. The
// tests address columns by number; in the text table Titel is 2, Text 3, Kat 4 and the Relation
// column Woerter 5.
class WordIndexTables : public TableTest {
protected:
  void SetUp() override {
    texts = &S().CreateTable("Texte.dat", 3,
                             {{"Id", ctRecordId, 1},
                              {"Titel", ctString, 40},
                              {"Text", ctMemo},
                              {"Kat", ctSmallInt},
                              {"Woerter", ctRelation, 0, false, u"Woerter"}});
    words = &S().CreateTable("Woerter.dat", 3, {{"Wort", ctString, 30}, {"Anzahl", ctSmallInt}, {"Id", ctRecordId, 1}},
                             nullptr, u"Wort");
    links = &S().CreateTable("Links.rel", 3, {{"Text", ctLink, 0, false, u"Texte"}, {"Wort", ctLink, 0, false, u"Woerter"}});
    // A search accepts only a relation table as its link table; an ordinary one is answered with
    // kFtBadLinkTable.
    links->IsRelationTable = true;
    // Both targets are set before any link is appended or any index is made.
    Target(1, *texts);
    Target(2, *words);
    ASSERT_TRUE(links->CreateIndex("NachText", "Text", {}, 0, false).Ok());
    // This is the word index, which later tests fetch with IndexSlotOfNumber(2). As created, it
    // holds the word link alone; the part for the linked record has to be added before searches
    // find something.
    ASSERT_TRUE(links->CreateIndex("NachWort", "Wort", {}, 0, false).Ok());
  }
  // Points a link column at the table it refers to, by that table's relation number. A test that
  // closes and reopens the link table has to call this again.
  void Target(int16_t Column, TNvxTable& Table) {
    TNvxAdlColumnDef* link = links->GetAdlColumnDef(Column);
    ASSERT_NE(link, nullptr);
    link->TargetSlot = static_cast<uint16_t>(Table.RelationNumber());
  }
  // Appends a record with one string column set and returns its id, which is what the link fields
  // store. The id is read from the buffer after the append.
  int32_t AddRecord(TNvxTable& Table, int16_t Column, const std::string& Utf8) {
    Bytes r = NewRecord(Table);
    EXPECT_EQ(Table.InitNewRecord(r.data()), TNvxResult::Success());
    Table.SetStringField(r.data(), Column, false, NvxUtf8ToAnsi(Utf8));
    EXPECT_TRUE(Table.AppendRecord(r.data(), {}).Ok()) << S().Services().GetErrorText();
    int32_t id = 0;
    EXPECT_TRUE(Table.GetRecordId(r.data(), id));
    return id;
  }
  // Writes the pair as ids, text in column 1 and word in column 2. Nothing here checks for a pair
  // that already exists, so a repeated pair makes a second link record.
  void Link(int32_t TextId, int32_t WordId) {
    Bytes r = NewRecord(*links);
    links->SetLinkField(r.data(), 1, false, TextId);
    links->SetLinkField(r.data(), 2, false, WordId);
    ASSERT_TRUE(links->AppendRecord(r.data(), {}).Ok()) << S().Services().GetErrorText();
  }
  // Texts by their words: a text record, a word record per new word, a link per pair.
  void Fill(const std::vector<std::vector<std::string>>& Texts) {
    // Keeps the id of each word already stored. The key is the exact spelling, so "rot" and "Rot"
    // would become two word records.
    std::map<std::string, int32_t> ids;
    for (size_t t = 0; t < Texts.size(); ++t) {
      const int32_t text = AddRecord(*texts, 2, "Text " + std::to_string(t + 1));
      for (const std::string& w : Texts[t]) {
        if (!ids.count(w)) ids[w] = AddRecord(*words, 1, w);
        Link(text, ids[w]);
      }
    }
  }
  // Returns what NvxFulltextSearch returns, the number of hits or an error code, and adds the hit
  // records to Found if one is given. Hits are added to the set without clearing it first.
  int32_t Search(const std::string& Utf8, std::set<int32_t>* Found = nullptr, uint16_t Mask = 0,
                 std::array<int16_t, 10> Links = {}) {
    // An empty list stands for the fixture's own link table. A test that wants a wrong table fills
    // entry 0 itself, and that entry then stays.
    if (Links[0] == 0) Links[0] = TRelationList::GlobalNumber(1, static_cast<int16_t>(links->RelationNumber()));
    TNvxBitArray bits(texts->GetRecordCount(), false);
    const int32_t result = NvxFulltextSearch(1, static_cast<TNvxRltnIdx>(texts->RelationNumber()),
                                             static_cast<TNvxRltnIdx>(words->RelationNumber()), NvxUtf8ToUtf16(Utf8),
                                             bits, Mask, Links, u"", u"_0123456789");
    if (Found != nullptr)
      for (int32_t r = 1; r <= texts->GetRecordCount(); ++r)
        if (bits.Contains(r - 1)) Found->insert(r);
    return result;
  }
  // For searches that ought to succeed: error codes are negative, so a failure shows up here and
  // is not mistaken for an empty result.
  std::set<int32_t> Found(const std::string& Utf8, uint16_t Mask = 0) {
    std::set<int32_t> found;
    EXPECT_GE(Search(Utf8, &found, Mask), 0) << Utf8;
    return found;
  }

  // The session creates the tables and these pointers only refer to them. The helpers read them at
  // each call, so a test may put another table in place.
  TNvxTable* texts = nullptr;
  TNvxTable* words = nullptr;
  TNvxTable* links = nullptr;
};

TEST_F(WordIndexTables, SearchesTheLinkTablesWordIndex) {
  Fill({{"Kaiser", "rot"}, {"Kaiserin", "grün", "rot"}, {"König", "blau", "grün"}, {"rot", "blau"}});
  // The index was created with the word link alone. Redefining it after the tables are filled
  // gives it the linked record part, without which the searches below would come back empty.
  ASSERT_TRUE(links->ResetIndexDefinition(links->IndexSlotOfNumber(2), false).Ok()) << S().Services().GetErrorText();
  EXPECT_EQ(Found("kaiser"), (std::set<int32_t>{1}));
  EXPECT_EQ(Found("kaiser*"), (std::set<int32_t>{1, 2}));
  // rot is in 1, 2, 4 and grün in 2, 3; without blau (3, 4) records 1 and 2 remain.
  EXPECT_EQ(Found("(rot+grün),-blau"), (std::set<int32_t>{1, 2}));
  EXPECT_EQ(Found("rot,"), (std::set<int32_t>{}));
  EXPECT_EQ(Found("rot+"), (std::set<int32_t>{1, 2, 4}));
  EXPECT_EQ(Search("rot)"), kFtTextLeftOver);
  EXPECT_EQ(Search("(rot"), kFtMissingParenthesis);
}

TEST_F(WordIndexTables, TablesThatCannotServeAreRefused) {
  Fill({{"rot"}});
  ASSERT_TRUE(links->ResetIndexDefinition(links->IndexSlotOfNumber(2), false).Ok());
  std::array<int16_t, 10> wrong{};
  wrong[0] = TRelationList::GlobalNumber(1, static_cast<int16_t>(texts->RelationNumber())); // no relation table
  EXPECT_EQ(Search("rot", nullptr, 0, wrong), kFtBadLinkTable);
  wrong[0] = TRelationList::GlobalNumber(1, 200); // nothing open there
  EXPECT_EQ(Search("rot", nullptr, 0, wrong), kFtBadLinkTable);
  TNvxBitArray bits(1, false);
  // The link table is passed as the word table. It has two link columns and no record id, so its
  // rows cannot serve as words.
  EXPECT_EQ(NvxFulltextSearch(1, static_cast<TNvxRltnIdx>(texts->RelationNumber()),
                              static_cast<TNvxRltnIdx>(links->RelationNumber()), u"rot", bits, 0, {}, u"", u""),
            kFtNoRecordId);
}

TEST_F(WordIndexTables, ALinkIndexWithoutTheLinkedRecordPartContributesNothing) {
  Fill({{"rot"}});
  // The word exists and is linked, but the index was not redefined after creation. That counts as
  // no hits and not as an error, since Found also checks the result for a negative value.
  EXPECT_EQ(Found("rot"), (std::set<int32_t>{}));
}

// ---------------------------------------------------------------------------
// Building, and the table's own search through its Relation column

class WordIndexBuild : public WordIndexTables {
protected:
  // Adds one text with title, memo and category, and returns the record count, which is the number
  // of the record just appended.
  int32_t AddText(const std::string& Title, const std::string& Text = "", int16_t Category = 0) {
    Bytes r = NewRecord(*texts);
    EXPECT_EQ(texts->InitNewRecord(r.data()), TNvxResult::Success());
    texts->SetStringField(r.data(), 2, false, NvxUtf8ToAnsi(Title));
    texts->SetSmallIntField(r.data(), 4, false, Category);
    EXPECT_TRUE(texts->AppendRecord(r.data(), MemoValue(3, NvxUtf8ToAnsi(Text))).Ok()) << S().Services().GetErrorText();
    return texts->GetRecordCount();
  }
  // A build description for the fixture's tables, by default over Titel and Text. Callers change
  // single members before they pass it on. The extra characters are the ones Search uses, so words
  // are cut alike on both sides.
  TNvxWordIndexBuild Build(TNvxWordFields Fields = {2, 3}) {
    TNvxWordIndexBuild build;
    build.Handle = 1;
    build.Table = static_cast<TNvxRltnIdx>(texts->RelationNumber());
    build.WordTable = static_cast<TNvxRltnIdx>(words->RelationNumber());
    build.LinkTable = static_cast<TNvxRltnIdx>(links->RelationNumber());
    build.Fields = std::move(Fields);
    build.ExtraChars = "_0123456789";
    return build;
  }
  // The word table: word -> count.
  std::map<std::string, int32_t> WordCounts() {
    // Reads the word records themselves, so it sees nothing of words that are held only as index
    // keys.
    std::map<std::string, int32_t> counts;
    Bytes r = NewRecord(*words);
    for (int32_t n = 1; n <= words->GetRecordCount(); ++n) {
      EXPECT_EQ(words->ReadRecord(n, r.data()), TNvxResult::Success());
      std::string word;
      int16_t count = 0;
      (void)words->GetStringField(r.data(), 1, word);
      (void)words->GetSmallIntField(r.data(), 2, count);
      counts[NvxAnsiToUtf8(word)] = count;
    }
    return counts;
  }
};

TEST_F(WordIndexBuild, OneWordPerSpellingCountedOncePerRecord) {
  AddText("Müller müller MÜLLER");
  // The build returns the number of links. Three spellings in one record make one word, stored as
  // first met, and one link.
  EXPECT_EQ(FtBuildWordIndex(Build()), 1);
  EXPECT_EQ(WordCounts(), (std::map<std::string, int32_t>{{"Müller", 1}}));
  EXPECT_EQ(Found("MÜLLER"), (std::set<int32_t>{1}));
}

TEST_F(WordIndexBuild, WordsInMaxRecordsRecordsAreLeftOutWithAllTheirLinks) {
  for (const char* text : {"drei zwei eins", "drei zwei", "drei"}) AddText(text);
  TNvxWordIndexBuild build = Build();
  build.MaxRecords = 2;
  // After the first record all three words stand at 1 and their links are already out. The later
  // records lift "drei" and "zwei" to the limit, so links written earlier must disappear again.
  build.MemoryLimit = 1; // links go out after every record, before the counts are final
  EXPECT_EQ(FtBuildWordIndex(build), 1);
  EXPECT_EQ(WordCounts(), (std::map<std::string, int32_t>{{"eins", 1}}));
  EXPECT_EQ(Found("drei"), (std::set<int32_t>{}));
  EXPECT_EQ(Found("eins"), (std::set<int32_t>{1}));
}

TEST_F(WordIndexBuild, ARebuildThatFindsNothingNewReportsTheLinksAndKeepsTheNumbers) {
  AddText("alpha beta");
  AddText("beta gamma");
  TNvxWordIndexBuild build = Build();
  // alpha, beta, beta and gamma: four links for three words.
  ASSERT_EQ(FtBuildWordIndex(build), 4);
  const int32_t before = words->GetRecordCount();
  // The known words come from the word table and no others are taken, so the new text adds only
  // its link to gamma, which makes five.
  build.Options = kFtLoadWords | kFtNoNewWords;
  AddText("gamma delta");
  EXPECT_EQ(FtBuildWordIndex(build), 5); // delta is no known word
  EXPECT_EQ(words->GetRecordCount(), before);
  EXPECT_EQ(Found("gamma"), (std::set<int32_t>{2, 3}));
  EXPECT_EQ(Found("delta"), (std::set<int32_t>{}));
}

TEST_F(WordIndexBuild, StopWordsHtmlAndExcludedFields) {
  AddText("<b>Der</b> K&ouml;nig", "und der Kaiser");
  // Stop words apply whatever their case: "DER" removes both "Der" and "der". The build holds just
  // a pointer, so this list has to live as long as the build is used.
  const std::vector<std::string> stop = {"DER", "und"};
  TNvxWordIndexBuild build = Build();
  build.Options = kFtHtml;
  build.StopWords = &stop;
  ASSERT_GT(FtBuildWordIndex(build), 0);
  EXPECT_EQ(WordCounts(), (std::map<std::string, int32_t>{{"Kaiser", 1}, {"König", 1}}));
  // Column 3 stays in Fields but is excluded, so "Kaiser" from the memo is gone after the rebuild.
  // The new build replaces the old index and does not add to it.
  build.ExcludeFields = {3};
  ASSERT_GT(FtBuildWordIndex(build), 0);
  EXPECT_EQ(Found("kaiser"), (std::set<int32_t>{}));
  EXPECT_EQ(Found("könig"), (std::set<int32_t>{1}));
}

TEST_F(WordIndexBuild, AFieldThatIsNoColumnBuildsNothing) {
  AddText("wort");
  // Column 2 exists and 9 does not. One bad number stops the whole build, so not even the words of
  // the good column are stored.
  EXPECT_EQ(FtBuildWordIndex(Build({2, 9})), 0);
  EXPECT_EQ(words->GetRecordCount(), 0);
}

TEST_F(WordIndexBuild, BuildOverARealCorpusSearchesLikeTheIndexInMemory) {
  std::vector<wordindextest::Record> records;
  for (const char* file : {"/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/Apache-2.0"}) {
    std::ifstream in(file);
    std::string line, paragraph;
    while (std::getline(in, line)) {
      // Lines are joined until a blank line closes the paragraph, which then becomes one record.
      if (line.find_first_not_of(" \t\r") != std::string::npos) {
        paragraph += line + " ";
        continue;
      }
      if (!paragraph.empty()) records.push_back({NvxAnsiToWide(paragraph), 0});
      paragraph.clear();
    }
  }
  if (records.size() < 50) GTEST_SKIP() << "no licence texts on this machine";
  // The text goes into the memo with an empty title, and the build below covers column 3 alone.
  // Both indexes thus hold the same texts under the same record numbers.
  for (const auto& r : records) AddText("", NvxWideToAnsi(r.Text));
  const int32_t built = FtBuildWordIndex(Build({3}));
  ASSERT_GT(built, 0);
  // In this mode each link is a record of the link table, so the two numbers must agree.
  ASSERT_EQ(built, links->GetRecordCount());
  wordindextest::MemoryWordIndex memory(records);
  for (const char* text : {"license", "warranty,-patent", "licen*+copyright", "(source+object),code", "s?ftware",
                           "*tion,work", "gnu&free|apache"}) {
    TNvxWordSearchOptions options;
    options.ExtraChars = u"_0123456789";
    // Only the query written with "&" gets its own operator characters; the others run with the
    // defaults.
    if (std::string(text).find('&') != std::string::npos) options.Operators = u"&|!";
    TNvxBitArray expected(memory.RecordCount(), false);
    const int32_t count = NvxSearchWordIndex(memory, NvxUtf8ToUtf16(text), expected, options);
    // A query without hits would compare two empty results and prove nothing.
    ASSERT_GT(count, 0) << text;
    TNvxBitArray found(texts->GetRecordCount(), false);
    EXPECT_EQ(NvxFulltextSearch(1, static_cast<TNvxRltnIdx>(texts->RelationNumber()),
                                static_cast<TNvxRltnIdx>(words->RelationNumber()), NvxUtf8ToUtf16(text), found, 0,
                                {TRelationList::GlobalNumber(1, static_cast<int16_t>(links->RelationNumber()))},
                                options.Operators, options.ExtraChars),
              count)
        << text;
    // Here r is a bit position counted from 0, not a record number.
    for (int32_t r = 0; r < memory.RecordCount(); ++r) EXPECT_EQ(found.Contains(r), expected.Contains(r)) << text << r;
  }
}

TEST_F(WordIndexBuild, ATableOfLevelThreeSearchesThroughItsRelationColumn) {
  AddText("Kaiser Wilhelm");
  AddText("Kaiserin rot");
  AddText("rot");
  // Kaiser, Wilhelm, Kaiserin and rot twice give five links.
  ASSERT_EQ(FtBuildWordIndex(Build({2})), 5);
  TNvxAdlColumnDef* relation = texts->GetAdlColumnDef(5);
  ASSERT_NE(relation, nullptr);
  // The Relation column leads to both tables: TargetSlot names the link table and PartnerSlot the
  // word table. With these set, a search needs the text table alone.
  relation->TargetSlot = static_cast<uint16_t>(links->RelationNumber());
  relation->PartnerSlot = static_cast<int16_t>(words->RelationNumber());
  // An empty column name must find the Relation column by itself and act as if it had been named.
  for (const char* column : {"", "Woerter"}) {
    TNvxFulltextResult result("", 3, u"");
    // "kaiser*" gives records 1 and 2, and 1 is taken away because it holds "Wilhelm".
    ASSERT_EQ(texts->FulltextSearch(column, u"kaiser*,-wilhelm", 1, result), TNvxResult::Success()) << column;
    EXPECT_FALSE(result.Contains(1));
    EXPECT_TRUE(result.Contains(2));
    EXPECT_FALSE(result.Contains(3));
    // Kind 6 keeps the records of the result that match.
    result.IncludeAll();
    // All three records are in the result beforehand; record 1 lacks "rot" and is the one removed.
    ASSERT_EQ(texts->FulltextSearch(column, u"rot", 6, result), TNvxResult::Success());
    EXPECT_FALSE(result.Contains(1));
    EXPECT_TRUE(result.Contains(2));
    EXPECT_TRUE(result.Contains(3));
  }
  TNvxFulltextResult result("", 3, u"");
  EXPECT_EQ(texts->FulltextSearch("Titel", u"rot", 1, result).Raw(), -6); // no Relation column
  // An error in the search text comes through with its own code.
  EXPECT_EQ(texts->FulltextSearch("", u"(rot", 1, result).Raw(), kFtMissingParenthesis);
}

TEST_F(WordIndexBuild, OneRecordIndexedLaterIsFoundAsAfterAFullBuild) {
  AddText("Kaiser Wilhelm");
  AddText("König Ludwig");
  TNvxWordIndexBuild build = Build({2});
  ASSERT_EQ(FtBuildWordIndex(build), 4);
  const int32_t third = AddText("Kaiser Franz Kaiser");
  // Adds the third record to the finished index without a new build; 0 means success here, not a
  // number of links.
  ASSERT_EQ(FtIndexCurrentRecord(build, third), 0);
  const std::map<std::string, int32_t> counts = WordCounts();
  const std::set<int32_t> kaiser = Found("kaiser"), franz = Found("franz");
  EXPECT_EQ(kaiser, (std::set<int32_t>{1, 3}));
  EXPECT_EQ(franz, (std::set<int32_t>{3}));
  // Four links from before plus Kaiser and Franz, as the repeated Kaiser counts once. Word counts
  // and hits must equal those reached by indexing the single record.
  ASSERT_EQ(FtBuildWordIndex(build), 6);
  EXPECT_EQ(WordCounts(), counts);
  EXPECT_EQ(Found("kaiser"), kaiser);
  EXPECT_EQ(Found("franz"), franz);

  // Under this option "Otto" is passed over, while the known word "Kaiser" still gets its link to
  // the new record.
  build.Options = kFtNoNewWords;
  const int32_t fourth = AddText("Kaiser Otto");
  ASSERT_EQ(FtIndexCurrentRecord(build, fourth), 0);
  EXPECT_EQ(Found("otto"), (std::set<int32_t>{}));
  EXPECT_EQ(Found("kaiser"), (std::set<int32_t>{1, 3, 4}));
}

// One record indexed after a build: its new words are numbered in the order
// the text names them, and each word's count rises once for the record (the
// number of records that hold it), however often the record repeats it.
TEST_F(WordIndexBuild, OneRecordNumbersItsNewWordsInTextOrderAndCountsThemOnce) {
  AddText("Kaiser Wilhelm");
  TNvxWordIndexBuild build = Build({2});
  ASSERT_EQ(FtBuildWordIndex(build), 2);
  const int32_t second = AddText("Zebra Apfel zebra Mango kaiser APFEL");
  ASSERT_EQ(FtIndexCurrentRecord(build, second), 0);
  std::map<std::string, int32_t> numbers;
  Bytes r = NewRecord(*words);
  for (int32_t n = 1; n <= words->GetRecordCount(); ++n) {
    ASSERT_EQ(words->ReadRecord(n, r.data()), TNvxResult::Success());
    std::string word;
    int32_t id = 0;
    (void)words->GetStringField(r.data(), 1, word);
    ASSERT_TRUE(words->GetRecordId(r.data(), id));
    numbers[NvxAnsiToUtf8(word)] = id;
  }
  EXPECT_LT(numbers["Kaiser"], numbers["Zebra"]);
  // The three new words get consecutive numbers. Alphabetical order would have put Apfel before
  // Zebra.
  EXPECT_EQ(numbers["Apfel"], numbers["Zebra"] + 1);
  EXPECT_EQ(numbers["Mango"], numbers["Zebra"] + 2);
  // "kaiser" in the second text raises the existing Kaiser to 2; the repeats of Zebra and Apfel
  // add nothing.
  EXPECT_EQ(WordCounts(), (std::map<std::string, int32_t>{
                              {"Kaiser", 2}, {"Wilhelm", 1}, {"Zebra", 1}, {"Apfel", 1}, {"Mango", 1}}));
}

TEST_F(WordIndexBuild, TheTableEntryCompilesItsFieldListAndFindsTheTablesByTheRelationColumn) {
  AddText("Kaiser", "Wilhelm");
  AddText("König", "Ludwig");
  TNvxAdlColumnDef* relation = texts->GetAdlColumnDef(5);
  ASSERT_NE(relation, nullptr);
  relation->TargetSlot = static_cast<uint16_t>(links->RelationNumber());
  relation->PartnerSlot = static_cast<int16_t>(words->RelationNumber());
  // The field list is left empty because the call below compiles it from column names.
  TNvxWordIndexBuild build = Build({});
  build.WordTable = build.LinkTable = 0; // taken from the Relation column
  // The values start at -1 so that a call which does not set them is noticed.
  int32_t records = -1, wordCount = -1;
  EXPECT_EQ(FtBuildTableWordIndex(build, "Woerter", u"Titel, Text", records, wordCount), 4);
  EXPECT_EQ(records, 2);
  EXPECT_EQ(wordCount, 4);
  EXPECT_EQ(Found("ludwig"), (std::set<int32_t>{2}));

  EXPECT_LT(FtBuildTableWordIndex(build, "Woerter", u"Titel, Unbekannt", records, wordCount), 0);
  // Titel is a string column and leads to no link table, which has an error code of its own.
  EXPECT_EQ(FtBuildTableWordIndex(build, "Titel", u"Titel", records, wordCount), -14);
  EXPECT_EQ(words->GetRecordCount(), 4); // neither touched the index
}

TEST_F(WordIndexBuild, KeyModeWritesTheLinksAsKeysAndSearchesAlike) {
  for (const char* text : {"Kaiser Wilhelm rot", "Kaiserin rot grün", "König blau grün", "rot blau", "drei", "drei",
                           "drei"})
    AddText(text);
  TNvxWordIndexBuild build = Build({2});
  // "rot" is in records 1, 2, 4 and "drei" in 5, 6, 7. Both reach the limit of 3, and the eight
  // links of the other words remain.
  build.MaxRecords = 3;
  build.MemoryLimit = 1; // links go out after every record
  const std::vector<std::string> searches = {"kaiser*", "(rot+grün),-blau", "blau", "drei", "könig+wilhelm"};
  ASSERT_EQ(FtBuildWordIndex(build), 8); // "rot" and "drei" are in 3 records: left out
  // The results of the build with link records serve as the yardstick for the one with keys.
  std::vector<std::set<int32_t>> byRecords;
  for (const std::string& text : searches) byRecords.push_back(Found(text));

  build.Options = kFtKeyMode;
  ASSERT_EQ(FtBuildWordIndex(build), 8); // the keys of the link index
  // The link table has no records now, so the searches that follow can draw only on the keys of
  // its index.
  EXPECT_EQ(links->GetRecordCount(), 0);
  for (size_t i = 0; i < searches.size(); ++i) EXPECT_EQ(Found(searches[i]), byRecords[i]) << searches[i];
  EXPECT_EQ(Found("drei"), (std::set<int32_t>{}));
  EXPECT_EQ(Found("grün,-blau"), (std::set<int32_t>{2}));
}

TEST_F(WordIndexBuild, CategoriesInTheLinkKeysFilterTheSearch) {
  AddText("rot", "", 1);
  AddText("rot blau", "", 2);
  AddText("rot", "", 4);
  AddText("blau", "", 8);
  TNvxWordIndexBuild build = Build({2});
  // The category is stored in the key itself, so it can be tested although key mode leaves no link
  // record to read.
  build.Options = kFtKeyMode;
  build.CategoryColumn = 4;
  ASSERT_EQ(FtBuildWordIndex(build), 5) << S().Services().GetErrorText();
  const TNvxIndexFile& index = *links->GetIndex(static_cast<uint8_t>(links->IndexSlotOfNumber(2)));
  // The two bytes at the end are the category part, added to the word and the linked record.
  EXPECT_EQ(index.KeyLength(), 4 + 4 + 4 + 2) << "word, record, category";
  EXPECT_EQ(Found("rot"), (std::set<int32_t>{1, 2, 3}));
  EXPECT_EQ(Found("rot", 6), (std::set<int32_t>{2, 3}));
  EXPECT_EQ(Found("blau", 6), (std::set<int32_t>{2}));
  // The mask 9 is 1 + 8. Of the four records that hold either word, 1 and 4 have these categories.
  EXPECT_EQ(Found("blau+rot", 9), (std::set<int32_t>{1, 4}));

  // The link table opens again with the category part in its word index.
  ASSERT_EQ(links->Close(), TNvxResult::Success());
  ASSERT_EQ(links->Open(false), TNvxResult::Success()) << S().Services().GetErrorText();
  // The links to the other tables are set once more after opening, before the search uses them.
  Target(1, *texts);
  Target(2, *words);
  EXPECT_EQ(Found("rot", 6), (std::set<int32_t>{2, 3}));
}

// The words of a word table of keys alone, with their numbers.
std::map<std::string, int32_t> KeyWords(TNvxTable& Words) {
  std::map<std::string, int32_t> found;
  const uint8_t slot = Words.IdDisplayIndexSlot();
  Bytes key(static_cast<size_t>(Words.GetIndex(slot)->KeyLength()));
  // The buffer is both the place reached and the output: IndexNext goes on from the key it holds
  // and overwrites it with the next.
  for (TNvxKeyResult step = Words.IndexFirst(slot, key.data()); step.IsFound(); step = Words.IndexNext(slot, key.data())) {
    std::string word;
    int32_t number = 0;
    EXPECT_TRUE(FtWordOfKey(Words, key.data(), word, number));
    found[NvxAnsiToUtf8(word)] = number;
  }
  return found;
}

TEST_F(WordIndexBuild, AWordTableWhoseDisplayIndexHoldsTheNumberIsKeysAloneInKeyMode) {
  EXPECT_FALSE(FtWordIndexHoldsId(*words)) << "shown by the word alone";
  // Replaces the fixture's word table by one displayed as "Wort,Id". As the number is then part of
  // the key, a key alone can describe a word. The other helpers follow through the changed
  // pointer.
  words = &S().CreateTable("Stichworte.dat", 3, {{"Wort", ctString, 30}, {"Anzahl", ctSmallInt}, {"Id", ctRecordId, 1}},
                           nullptr, u"Wort,Id");
  ASSERT_TRUE(FtWordIndexHoldsId(*words));
  // The word column of the link table still points at the old word table until this call.
  Target(2, *words);
  AddText("Kaiser Wilhelm");
  AddText("Kaiserin rot");
  AddText("rot");
  TNvxWordIndexBuild build = Build({2});
  build.WordTable = static_cast<TNvxRltnIdx>(words->RelationNumber());
  build.Options = kFtKeyMode;
  ASSERT_EQ(FtBuildWordIndex(build), 5) << S().Services().GetErrorText();
  EXPECT_EQ(words->GetRecordCount(), 0) << "no word records";
  // Kept for comparison with the numbers after the rebuild.
  const std::map<std::string, int32_t> numbers = KeyWords(*words);
  EXPECT_EQ(numbers.size(), 4u);
  EXPECT_EQ(Found("kaiser*"), (std::set<int32_t>{1, 2}));
  EXPECT_EQ(Found("rot,-kaiserin"), (std::set<int32_t>{3}));

  // A rebuild that loads the words keeps their numbers; new ones follow.
  AddText("rot Otto");
  // Loading the words first is what preserves their numbers, since there are no word records to
  // look them up in.
  build.Options = kFtKeyMode | kFtLoadWords;
  ASSERT_EQ(FtBuildWordIndex(build), 7);
  std::map<std::string, int32_t> now = KeyWords(*words);
  for (const auto& [word, number] : numbers) EXPECT_EQ(now[word], number) << word;
  // Four words existed, so a new number must lie above 4 and cannot take one already in use.
  EXPECT_GT(now["Otto"], 4);
  EXPECT_EQ(Found("otto"), (std::set<int32_t>{4}));

  // One record indexed later adds its new word as a key too.
  const int32_t fifth = AddText("Zeppelin rot");
  ASSERT_EQ(FtIndexCurrentRecord(build, fifth), 0);
  EXPECT_EQ(words->GetRecordCount(), 0);
  EXPECT_EQ(links->GetRecordCount(), 0) << "the links are keys too";
  now = KeyWords(*words);
  // The five words from before and Zeppelin; "rot" was known and makes no second key.
  EXPECT_EQ(now.size(), 6u);
  EXPECT_GT(now["Zeppelin"], now["Otto"]);
  EXPECT_EQ(Found("zeppelin"), (std::set<int32_t>{5}));
  EXPECT_EQ(Found("rot"), (std::set<int32_t>{2, 3, 4, 5}));
}

} // namespace word_index_tables_test
} // namespace
