// Word-index searches over a session's tables: the word table's display index
// and the link table's word index with positions and categories.

#include <gtest/gtest.h>

#include <set>

#include "access/NvxWordIndexTables.h"
#include "foundation/NvxCodePage.h"
#include "storage/NvxRelationColumns.h"
#include "tests/access/TableTestSupport.h"

namespace {

using namespace tabletest;

// Runs NvxFulltextSearch over three tables in a temporary folder: texts, words, and a relation
// table with a row per text and word pair. SetUp creates the tables and the two link indexes, Fill
// adds the rows, and Search and Found turn the result bits into text record numbers. The word
// index has to go through ResetIndexDefinition before a search can find anything through it; the
// last test omits that step on purpose.
class WordIndexTables : public TableTest {
protected:
  void SetUp() override {
    texts = &S().CreateTable("Texte.dat", 3, {{"Id", ctRecordId, 1}, {"Titel", ctString, 40}});
    // The last argument makes Wort the display column, which gives this table the display index
    // that word lookups need.
    words = &S().CreateTable("Woerter.dat", 3, {{"Wort", ctString, 30}, {"Anzahl", ctSmallInt}, {"Id", ctRecordId, 1}},
                             nullptr, u"Wort");
    links = &S().CreateTable("Links.rel", 3, {{"Text", ctLink, 0, false, u"Texte"}, {"Wort", ctLink, 0, false, u"Woerter"}});
    links->IsRelationTable = true;
    Target(1, *texts);
    Target(2, *words);
    // Keep this order of creation: the tests reset the word index as index number 2.
    ASSERT_TRUE(links->CreateIndex("NachText", "Text", {}, 0, false).Ok());
    ASSERT_TRUE(links->CreateIndex("NachWort", "Wort", {}, 0, false).Ok());
  }
  void Target(int16_t Column, TNvxTable& Table) {
    auto* link = dynamic_cast<TNvxAdlColumnDef*>(links->GetColumnDef(Column));
    ASSERT_NE(link, nullptr);
    link->TargetSlot = static_cast<uint16_t>(Table.RelationNumber());
  }
  int32_t AddRecord(TNvxTable& Table, int16_t Column, const std::string& Utf8) {
    Bytes r = NewRecord(Table);
    EXPECT_EQ(Table.InitNewRecord(r.data()), TNvxResult::Success());
    Table.SetStringField(r.data(), Column, false, NvxUtf8ToAnsi(Utf8));
    EXPECT_TRUE(Table.AppendRecord(r.data(), {}).Ok()) << S().Services().GetErrorText();
    int32_t id = 0;
    EXPECT_TRUE(Table.GetRecordId(r.data(), id));
    return id;
  }
  void Link(int32_t TextId, int32_t WordId) {
    Bytes r = NewRecord(*links);
    // Links hold record ids, as returned by AddRecord, not record numbers.
    links->SetLinkField(r.data(), 1, false, TextId);
    links->SetLinkField(r.data(), 2, false, WordId);
    ASSERT_TRUE(links->AppendRecord(r.data(), {}).Ok()) << S().Services().GetErrorText();
  }
  // Texts by their words: a text record, a word record per new word, a link per pair.
  void Fill(const std::vector<std::vector<std::string>>& Texts) {
    std::map<std::string, int32_t> ids;
    for (size_t t = 0; t < Texts.size(); ++t) {
      const int32_t text = AddRecord(*texts, 2, "Text " + std::to_string(t + 1));
      for (const std::string& w : Texts[t]) {
        // A word seen before reuses its record, so {Kaiser, rot} and {Kaiserin, grün, rot} give
        // four word records but five links.
        if (!ids.count(w)) ids[w] = AddRecord(*words, 1, w);
        Link(text, ids[w]);
      }
    }
  }
  int32_t Search(const std::string& Utf8, std::set<int32_t>* Found = nullptr, uint16_t Mask = 0,
                 std::array<int16_t, 10> Links = {}) {
    // A zero first entry stands for the fixture's own link table, so a test passes Links only to
    // name a different one.
    if (Links[0] == 0) Links[0] = TRelationList::GlobalNumber(1, static_cast<int16_t>(links->RelationNumber()));
    TNvxBitArray bits(texts->GetRecordCount(), false);
    const int32_t result = NvxFulltextSearch(1, static_cast<TNvxRltnIdx>(texts->RelationNumber()),
                                             static_cast<TNvxRltnIdx>(words->RelationNumber()), NvxUtf8ToUtf16(Utf8),
                                             bits, Mask, Links, u"", u"_0123456789");
    // Bit r - 1 belongs to record r, and records follow the order of Fill, so 1 is the first text.
    if (Found != nullptr)
      for (int32_t r = 1; r <= texts->GetRecordCount(); ++r)
        if (bits.Contains(r - 1)) Found->insert(r);
    return result;
  }
  std::set<int32_t> Found(const std::string& Utf8, uint16_t Mask = 0) {
    std::set<int32_t> found;
    // Negative results are errors and fail here; tests expecting an error code call Search
    // directly.
    EXPECT_GE(Search(Utf8, &found, Mask), 0) << Utf8;
    return found;
  }

  TNvxTable* texts = nullptr;
  TNvxTable* words = nullptr;
  TNvxTable* links = nullptr;
};

TEST_F(WordIndexTables, SearchesTheLinkTablesWordIndex) {
  Fill({{"Kaiser", "rot"}, {"Kaiserin", "grün", "rot"}, {"König", "blau", "grün"}, {"rot", "blau"}});
  ASSERT_TRUE(links->ResetIndexDefinition(links->IndexSlotOfNumber(2), false).Ok()) << S().Services().GetErrorText();
  EXPECT_EQ(Found("kaiser"), (std::set<int32_t>{1}));
  EXPECT_EQ(Found("kaiser*"), (std::set<int32_t>{1, 2}));
  // Plus unites, comma intersects, minus excludes: rot is in 1, 2, 4 and grün in 2, 3, together 1
  // to 4; blau removes 3 and 4.
  EXPECT_EQ(Found("(rot+grün),-blau"), (std::set<int32_t>{1, 2}));
  // The missing operand counts as an empty set: intersecting with it leaves nothing, while the
  // union below keeps all of rot.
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
  // Called directly because Search always passes the word table; the link table in its place has
  // no RecordId column.
  EXPECT_EQ(NvxFulltextSearch(1, static_cast<TNvxRltnIdx>(texts->RelationNumber()),
                              static_cast<TNvxRltnIdx>(links->RelationNumber()), u"rot", bits, 0, {}, u"", u""),
            kFtNoRecordId);
}

TEST_F(WordIndexTables, ALinkIndexWithoutTheLinkedRecordPartContributesNothing) {
  Fill({{"rot"}});
  // Found also requires a non-negative result, so such an index yields an empty set, not an error.
  EXPECT_EQ(Found("rot"), (std::set<int32_t>{}));
}

} // namespace
