// A level-3 table's word index made by the session through its Relation
// column and searched by the table itself.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "access/wordbuild/NvxWordIndexBuild.h"
#include "access/wordindex/NvxWordIndexSearch.h"
#include "access/wordindex/NvxWordIndexTables.h"
#include "foundation/NvxCodePage.h"
#include "tests/access/LocalSessionTestSupport.h"

namespace {
namespace word_index_build_test {

using namespace sessiontest;

// Builds a word index over the Titel column of a text table and checks which records its searches
// find, once with a stop list and once with a word column too narrow for the longer words. Both
// tests open the word table and the text table, append titles, run BuildFulltextIndex and only
// then search. The text table refers to its word table through the Relation column Woerter, and
// the search is called on the text table alone.
class SessionFulltext : public SessionTest {
protected:
  // The sessions end here, while the members of the base class still exist.
  ~SessionFulltext() override { EndSessions(); }

  // Sets field 2, Titel, converted from UTF-8 to the ANSI code page. The new record is not in the
  // word index until a build or FtIndexCurrentRecord takes it in.
  void AddText(TNvxTable& Table, const std::string& Utf8) {
    std::vector<uint8_t> record(static_cast<size_t>(Table.GetRecordSize()));
    ASSERT_EQ(Table.InitNewRecord(record.data()), TNvxResult::Success());
    Table.SetStringField(record.data(), 2, false, NvxUtf8ToAnsi(Utf8));
    ASSERT_TRUE(Table.AppendRecord(record.data(), {}).Ok()) << S().Services().GetErrorText();
  }
  // The result object is made for the table's present record count, and each record number from 1
  // up to it is then tested. A search that finds nothing still succeeds and gives an empty set.
  std::set<int32_t> Search(TNvxTable& Table, std::u16string_view Text) {
    TNvxFulltextResult result("", Table.GetRecordCount(), Text);
    EXPECT_EQ(Table.FulltextSearch("", Text, 1, result), TNvxResult::Success()) << S().Services().GetErrorText();
    std::set<int32_t> found;
    for (int32_t r = 1; r <= Table.GetRecordCount(); ++r)
      if (result.Contains(r)) found.insert(r);
    return found;
  }
};

TEST_F(SessionFulltext, ALevelThreeTableSearchesTheWordIndexOfItsRelationColumn) {
  Open(S(), dir.Path().string());
  ASSERT_EQ(S().CreateTable(NewTable(
                "Woerter", {Column("Wort", ctString, 30), Column("Anzahl", ctSmallInt), Column("Id", ctRecordId, 1, "Wort")},
                3)),
            TNvxResult::Success())
      << S().Services().GetErrorText();
  ASSERT_EQ(S().CreateTable(NewTable("Texte",
                                     {Column("Id", ctRecordId, 1), Column("Titel", ctString, 60),
                                      Column("Woerter", ctRelation, 0, "Woerter")},
                                     3)),
            TNvxResult::Success())
      << S().Services().GetErrorText();
  ASSERT_TRUE(S().OpenTable("Woerter", {}, false, false, true, kNvxOpenRights).Ok()) << S().Services().GetErrorText();
  const TNvxResult slot = S().OpenTable("Texte", {}, false, false, true, kNvxOpenRights);
  ASSERT_TRUE(slot.Ok()) << S().Services().GetErrorText();
  TNvxTable& texts = TableIn(S(), slot);
  AddText(texts, "Kaiser Wilhelm und die Kaiserin");
  AddText(texts, "König Ludwig und der Kaiser");
  AddText(texts, "die Straße");

  const std::string stopList = dir.File("stop.txt");
  // The list mixes upper and lower case on purpose: "DIE" has to stop the "die" of the titles.
  std::ofstream(stopList) << "und\nDIE\nder\n";
  TNvxWordIndexBuild build;
  build.Table = static_cast<TNvxRltnIdx>(slot.Value());
  build.ExtraChars = "_0123456789";
  int32_t records = 0, words = 0;
  // A value above 0 means that the index was built. The last two arguments receive the number of
  // records read and of different words stored.
  ASSERT_GT(BuildFulltextIndex(S(), build, "Woerter", u"Titel", stopList, records, words), 0)
      << S().Services().GetErrorText();
  EXPECT_EQ(records, 3);
  EXPECT_EQ(words, 6); // Kaiser Wilhelm Kaiserin König Ludwig Straße

  EXPECT_EQ(Search(texts, u"kaiser"), (std::set<int32_t>{1, 2}));
  // The star matches beginnings, which gives records 1 and 2, and the minus takes away record 2,
  // which contains Ludwig.
  EXPECT_EQ(Search(texts, u"kaiser*,-ludwig"), (std::set<int32_t>{1}));
  // A stop word was never stored, so searching for it finds nothing, though records 1 and 2
  // contain it.
  EXPECT_EQ(Search(texts, u"und"), (std::set<int32_t>{}));
  // The plus joins both results: Straße is in record 3 and König in record 2.
  EXPECT_EQ(Search(texts, NvxUtf8ToUtf16("straße+könig")), (std::set<int32_t>{2, 3}));
  TNvxFulltextResult result("", 3, u"");
  // The closing bracket has no opening one, so text is left after the expression, and the search
  // reports that instead of success.
  EXPECT_EQ(texts.FulltextSearch("", u"kaiser)", 1, result).Raw(), kFtTextLeftOver);
}

TEST_F(SessionFulltext, WordsLongerThanTheWordColumnAreKeptAndFoundCut) {
  Open(S(), dir.Path().string());
  // A word column of 8 characters.
  ASSERT_EQ(S().CreateTable(NewTable(
                "Woerter", {Column("Wort", ctString, 8), Column("Anzahl", ctSmallInt), Column("Id", ctRecordId, 1, "Wort")},
                3)),
            TNvxResult::Success())
      << S().Services().GetErrorText();
  ASSERT_EQ(S().CreateTable(NewTable("Texte",
                                     {Column("Id", ctRecordId, 1), Column("Titel", ctString, 60),
                                      Column("Woerter", ctRelation, 0, "Woerter")},
                                     3)),
            TNvxResult::Success())
      << S().Services().GetErrorText();
  const TNvxResult wordSlot = S().OpenTable("Woerter", {}, false, false, true, kNvxOpenRights);
  ASSERT_TRUE(wordSlot.Ok()) << S().Services().GetErrorText();
  TNvxTable& words = TableIn(S(), wordSlot);
  const TNvxResult slot = S().OpenTable("Texte", {}, false, false, true, kNvxOpenRights);
  ASSERT_TRUE(slot.Ok()) << S().Services().GetErrorText();
  TNvxTable& texts = TableIn(S(), slot);
  ASSERT_EQ(FtWordCapacity(words), 8u);
  // This word and "Donaudampfer" share their first 8 characters, "Donaudam", and so become one
  // entry. "Kaiserin" has exactly 8 and fits uncut.
  AddText(texts, "Donaudampfschifffahrt");
  AddText(texts, "Donaudampfer und Kaiser");
  AddText(texts, "Kaiserin");

  TNvxWordIndexBuild build;
  build.Table = static_cast<TNvxRltnIdx>(slot.Value());
  int32_t records = 0, wordCount = 0;
  // The empty name stands for no stop list, so "und" is stored as a word too.
  ASSERT_GT(BuildFulltextIndex(S(), build, "Woerter", u"Titel", "", records, wordCount), 0)
      << S().Services().GetErrorText();
  // Both long words are one word cut to the column.
  std::set<std::string> stored;
  std::vector<uint8_t> record(static_cast<size_t>(words.GetRecordSize()));
  for (int32_t n = 1; n <= words.GetRecordCount(); ++n) {
    ASSERT_EQ(words.ReadRecord(n, record.data()), TNvxResult::Success());
    std::string word;
    ASSERT_TRUE(words.GetFieldAsString(record.data(), 1, word));
    stored.insert(word);
  }
  EXPECT_EQ(stored, (std::set<std::string>{"Donaudam", "Kaiser", "Kaiserin", "und"}));

  // One record indexed on its own takes the same cut words: nothing new.
  AddText(texts, "Kaiserinnenhaus am Donaudampfschiff");
  build.Handle = S().Handle();
  build.WordTable = static_cast<TNvxRltnIdx>(wordSlot.Value());
  // The links between words and records are in a table of their own, found by name after the
  // build. The check below makes sure that its slot is above 0 before it is used.
  build.LinkTable = static_cast<TNvxRltnIdx>(S().SlotByName("Woerter.rel"));
  build.Fields = {TNvxWordField(2)};
  ASSERT_GT(build.LinkTable, 0);
  // Record 4 is the one just appended. Here 0 means success, unlike the build, which returns a
  // value above 0.
  EXPECT_EQ(FtIndexCurrentRecord(build, 4), 0);
  // The build left 4 words. "Kaiserinnenhaus" is cut to "Kaiserin" and "Donaudampfschiff" to
  // "Donaudam", which both exist already.
  EXPECT_EQ(words.GetRecordCount(), 5); // "am" is the only new word

  struct TCase {
    std::u16string Text;
    std::set<int32_t> Records;
  };
  // Search words are cut like stored ones, so "Kaiserinnenhaus" also finds record 3, which has
  // only "Kaiserin", and even the beginning "Donaudampf*" is cut to fit. "kaiser" is shorter than
  // the column and matches only the whole word in record 2. "Donau*" gives 1, 2 and 4, and
  // "-kaiserin" takes away 3 and 4, leaving 1 and 2.
  const TCase cases[] = {
      {u"Donaudampfschifffahrt", {1, 2, 4}}, {u"donaudampfer", {1, 2, 4}}, {u"Donaudam", {1, 2, 4}},
      {u"Kaiserinnenhaus", {3, 4}},          {u"kaiser", {2}},             {u"Donaudampf*", {1, 2, 4}},
      {u"Donau*,-kaiserin", {1, 2}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(NvxWideToAnsi(c.Text));
    EXPECT_EQ(Search(texts, c.Text), c.Records);
  }
}

} // namespace word_index_build_test
} // namespace
