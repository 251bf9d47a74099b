// The full-text index file: words into entries through the keyword buffer and
// the dictionary, counts, the header, and searches.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "access/fulltext/NvxFTWords.h"
#include "foundation/NvxCodePage.h"
#include "tests/access/FulltextTestSupport.h"

namespace {
namespace ft_index_file_test {

using fulltexttest::Texts;
using nvx::engine::TNvxFTIndexFile;
using nvx::engine::TNvxTable;
using Entry = TNvxFTIndexFile::TEntry;

// Runs texts through the full-text index file and checks the entries, the stored bytes and the
// search results that come out. UpdateRecordWords and RemoveRecordWords only put words into a
// buffer; FlushKeywordBuffer then looks them up in the dictionary table and changes the entries.
// The tests therefore flush before they read entries or search. The fixture holds the dictionary
// table and one index file on column 2, and the search tests fill that same index with seven fixed
// records.
class FulltextIndexFile : public tabletest::TableTest {
protected:
  // The dictionary table must exist first, because the index file is created with a reference to
  // it.
  FulltextIndexFile() : dictionary(fulltexttest::CreateDictionary(S(), "Woerter.dat")) {
    index = fulltexttest::NewIndexFile(S(), dictionary, "Texte!Volltext.ift", {2});
  }

  // Gives 0 for a word the dictionary does not hold, so the tests check for a number above 0
  // before they rely on it.
  int32_t KeywordNo(std::string_view Word) { return TNvxFTDictionary(dictionary).Find(NvxUtf8ToUtf16(Word)); }
  // Flushes on each call, so that the entries can be read straight afterwards. Tests about words
  // waiting together call the index directly instead.
  void Add(int32_t RecordNo, const std::string& Utf8) {
    index->UpdateRecordWords(Texts(2, NvxUtf8ToAnsi(Utf8)), RecordNo);
    index->FlushKeywordBuffer();
  }
  // Takes off as many occurrences as the given text holds, so the text has to be the one that was
  // indexed if the entries are to vanish. Removing "x" from a record indexed with "x x" leaves a
  // count of 1.
  void Remove(int32_t RecordNo, const std::string& Utf8) {
    index->RemoveRecordWords(Texts(2, NvxUtf8ToAnsi(Utf8)), RecordNo);
    index->FlushKeywordBuffer();
  }

  TNvxTable& dictionary;
  std::unique_ptr<TNvxFTIndexFile> index;
};

TEST_F(FulltextIndexFile, OneEntryPerKeywordAndRecordCountingOccurrences) {
  Add(1, "Haus haus HAUS");
  const int32_t haus = KeywordNo("haus");
  ASSERT_GT(haus, 0);
  // An entry is record, keyword and count: the three spellings in record 1 make one entry with
  // count 3.
  EXPECT_EQ(index->AllEntries(), (std::vector<Entry>{{1, haus, 3}}));
  Remove(1, "Haus haus HAUS");
  EXPECT_TRUE(index->AllEntries().empty());
  EXPECT_EQ(KeywordNo("HAUS"), haus); // the dictionary keeps its keyword
}

// A keyword is one word up to case: words the collation takes for one but
// whose letters differ ('ä' and 'à', 'ß' and 's') stay apart, in whichever
// order they come, so that each is found by itself and never by the other.
TEST_F(FulltextIndexFile, AKeywordIsOneWordUpToCase) {
  const struct {
    const char* First;
    const char* Second;
    bool Shared;
  } cases[] = {
      {"Haus", "HAUS", true},  {"Bär", "BÄR", true},   {"Bär", "Bàr", false},
      {"Bàr", "Bär", false},   {"Maße", "Mase", false}, {"ä", "à", false},
  };
  // Each case takes two new records, the odd one for First and the even one for Second.
  int32_t record = 0;
  for (const auto& c : cases) {
    Add(++record, c.First);
    Add(++record, c.Second);
    const int32_t first = KeywordNo(c.First), second = KeywordNo(c.Second);
    ASSERT_GT(first, 0) << c.First;
    EXPECT_EQ(first == second, c.Shared) << c.First << " " << c.Second;
    // Asks for the second word's keyword in the first word's record. For "Haus" and "HAUS" it is
    // the same keyword and counts 1 there; for "Bär" and "Bàr" it is another one and counts 0.
    EXPECT_EQ(index->EntryCount(second, record - 1), c.Shared ? 1 : 0) << c.First << " " << c.Second;
    Remove(record - 1, c.First);
    Remove(record, c.Second);
  }
  EXPECT_TRUE(index->AllEntries().empty());
}

TEST_F(FulltextIndexFile, AWordIsFoundByItselfNotThroughAnotherAccent) {
  Add(1, "ä");
  // The hyphens are separators, so "à" is indexed as a word of its own here.
  Add(2, "vis-à-vis");
  const auto found = [&](const std::u16string& Text) {
    TNvxFulltextResult result("Volltext", 2, Text);
    EXPECT_EQ(index->Search(Text, result), 0);
    // A 0 in the set stands for a record that was not found: {1, 0} means record 1 only, {0, 2}
    // record 2 only.
    return std::set<int32_t>{result.Contains(1) ? 1 : 0, result.Contains(2) ? 2 : 0};
  };
  EXPECT_EQ(found(u"ä"), (std::set<int32_t>{1, 0}));
  EXPECT_EQ(found(u"à"), (std::set<int32_t>{0, 2}));
  EXPECT_EQ(found(u"Ä*"), (std::set<int32_t>{1, 0}));
}

// Changes that wait in the buffer (a flush that found the dictionary locked
// keeps them) apply oldest first: a word added to a record and removed again
// before the flush leaves no entry.
TEST_F(FulltextIndexFile, ChangesWaitingForOneFlushApplyInTheirOrder) {
  index->UpdateRecordWords(Texts(2, "x"), 1);
  index->UpdateRecordWords(Texts(2, "x"), 2);
  // Record 1 now has +1 and -1 waiting and record 2 has +1, so one entry is left after the flush.
  index->RemoveRecordWords(Texts(2, "x"), 1);
  index->FlushKeywordBuffer();
  EXPECT_EQ(index->AllEntries(), (std::vector<Entry>{{2, KeywordNo("x"), 1}}));
}

TEST_F(FulltextIndexFile, ChangingATextMovesOnlyTheChangedWords) {
  Add(1, "rot grün");
  Remove(1, "rot grün");
  index->UpdateRecordWords(Texts(2, NvxUtf8ToAnsi("rot blau")), 1);
  index->FlushKeywordBuffer();
  const int32_t rot = KeywordNo("rot"), gruen = KeywordNo("grün"), blau = KeywordNo("blau");
  EXPECT_EQ(index->EntryCount(rot, 1), 1);
  EXPECT_EQ(index->EntryCount(gruen, 1), 0);
  EXPECT_EQ(index->EntryCount(blau, 1), 1);
  // A count that falls to 0 takes its entry away, so only "rot" and "blau" are left although the
  // dictionary has met three words.
  EXPECT_EQ(index->TotalEntries(), 2);
}

TEST_F(FulltextIndexFile, AWordWithAStarIsAKeywordOfItsOwn) {
  // Both in one buffer, in either order: two keywords.
  index->UpdateRecordWords(Texts(2, "haus* Hausboot"), 1);
  index->UpdateRecordWords(Texts(2, "Hausboot haus*"), 2);
  index->FlushKeywordBuffer();
  // Find takes the star as a plain letter of the keyword here; it works as a pattern only in a
  // search.
  const int32_t star = KeywordNo("haus*"), boot = KeywordNo("hausboot");
  ASSERT_GT(star, 0);
  ASSERT_GT(boot, 0);
  EXPECT_NE(star, boot);
  EXPECT_EQ(index->EntryCount(star, 1), 1);
  EXPECT_EQ(index->EntryCount(boot, 2), 1);
}

TEST_F(FulltextIndexFile, CountsClampAndRemovingTheRecordRemovesTheEntry) {
  std::string many;
  for (int i = 0; i < 40000; ++i) many += "x ";
  Add(7, many);
  const int32_t x = KeywordNo("x");
  // The 40000 occurrences do not fit the entry, whose count stops at kMaxCount.
  EXPECT_EQ(index->EntryCount(x, 7), TNvxFTIndexFile::kMaxCount);
  // The 40000 taken off exceed the count stored, and the entry is gone rather than left with a
  // remainder or a negative count.
  Remove(7, many);
  EXPECT_EQ(index->EntryCount(x, 7), 0);
  Add(7, "x x");
  Remove(7, "x");
  EXPECT_EQ(index->EntryCount(x, 7), 1);
}

TEST_F(FulltextIndexFile, HeaderKeepsColumnsDictionaryAndOptions) {
  index->SetColumns({2, 5, 9});
  index->AddNewKeywords = false;
  ASSERT_EQ(index->Flush(), 0);
  index->Close();
  // The last argument false opens the existing file instead of creating one, and the column list
  // is empty, so the columns compared below can only have come from the header.
  auto reopened = fulltexttest::NewIndexFile(S(), dictionary, "Texte!Volltext.ift", {}, false);
  EXPECT_EQ(reopened->Columns(), (std::vector<int16_t>{2, 5, 9}));
  EXPECT_EQ(reopened->DictionaryName(), dictionary.FileName);
  EXPECT_FALSE(reopened->AddNewKeywords);
}

TEST_F(FulltextIndexFile, WithoutNewKeywordsOnlyKnownWordsAreIndexed) {
  Add(1, "alt");
  index->AddNewKeywords = false;
  Add(2, "alt neu");
  EXPECT_EQ(KeywordNo("neu"), 0);
  // The two entries are "alt" in record 1 and in record 2; "neu" got neither a keyword nor an
  // entry.
  EXPECT_EQ(index->TotalEntries(), 2);
}

TEST_F(FulltextIndexFile, ADictionaryNeedsAnIndexOnItsKeywordColumn) {
  // The table has the two columns of a dictionary but no index, and the constructor of
  // TNvxFTDictionary must refuse it.
  TNvxTable& bare = S().CreateTable("Bare.dat", 5, {{"Wort", ctString, 40}, {"Id", ctRecordId, 1}});
  try {
    TNvxFTDictionary dictionary(bare);
    FAIL() << "no exception";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(std::string(e.what()), std::string(kFtNeedsKeywordIndex));
  }
}

TEST_F(FulltextIndexFile, OpeningAMissingFileRaisesTheTreeError) {
  EXPECT_THROW(fulltexttest::NewIndexFile(S(), dictionary, "Fehlt!Volltext.ift", {2}, false), ENvxEngine);
}

// ---------------------------------------------------------------------------
// Searches

class FulltextSearch : public FulltextIndexFile {
protected:
  void SetUp() override {
    const char* texts[] = {"Kaiser Wilhelm",   "Kaiser Franz", "König Ludwig", "Rathaus am Markt",
                           "Hausboot HAUSTÜR Haus", "Kaiserin",     ""};
    // The text at r - 1 belongs to record r. Record 7 has an empty text and so no entries, which
    // lets the searches tell "all records with words" from "all records".
    for (int32_t r = 1; r <= 7; ++r) index->UpdateRecordWords(Texts(2, NvxUtf8ToAnsi(texts[r - 1])), r);
    index->FlushKeywordBuffer();
  }
  std::set<int32_t> Find(const std::string& Utf8) {
    // The result is made for 7 records and anew for each search, so no hit is left over from an
    // earlier one.
    TNvxFulltextResult result("Volltext", 7, NvxUtf8ToUtf16(Utf8));
    EXPECT_EQ(index->Search(NvxUtf8ToUtf16(Utf8), result), 0);
    std::set<int32_t> found;
    for (int32_t r = 1; r <= 7; ++r)
      if (result.Contains(r)) found.insert(r);
    return found;
  }
};

// As the cases show, a comma or a space demands both sides, '+' or '/' between words accepts
// either, and a leading '-' excludes. "ludwig+franz wilhelm+franz" is {2, 3} cut with {1, 2},
// which leaves 2. An empty text, or one of separators only, finds the records that have words, 1
// to 6, while "-kaiser" also finds the empty record 7. In "kaiser -" the lone minus changes
// nothing.
TEST_F(FulltextSearch, TheSearchTable) {
  const struct {
    const char* Text;
    std::set<int32_t> Found;
  } cases[] = {
      {"kaiser wilhelm", {1}},     {"kaiser,wilhelm", {1}},    {"kaiser+könig", {1, 2, 3}},
      {"kaiser/könig", {1, 2, 3}}, {"kaiser,-wilhelm", {2}},   {"kaiser -wilhelm", {2}},
      {"kais*", {1, 2, 6}},        {"haus*", {5}},             {"*haus", {4, 5}},
      {"KAISER", {1, 2}},          {"k?nig", {3}},              {"K?iser", {1, 2}},
      {"-kaiser", {3, 4, 5, 6, 7}},   {"", {1, 2, 3, 4, 5, 6}},   {"+kaiser", {1, 2}},
      {"ludwig+franz wilhelm+franz", {2}}, {",,,", {1, 2, 3, 4, 5, 6}}, {"kaiser -", {1, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(Find(c.Text), c.Found) << c.Text;
}

// The matches of a term, stepped through: (record, weight).
std::vector<std::pair<int32_t, int16_t>> Steps(TNvxFullTextTerm& Term) {
  std::vector<std::pair<int32_t, int16_t>> steps;
  Term.First();
  // Record number 0 means that the term stands on no match. It is tested after First, because a
  // term without matches would otherwise add a step.
  for (bool more = Term.CurrentRecordNo() != 0; more; more = Term.Next())
    steps.emplace_back(Term.CurrentRecordNo(), Term.TermWeight());
  return steps;
}

TEST_F(FulltextSearch, TermsStepThroughTheirMatchesKeywordByKeyword) {
  TNvxFullTextSearchCondition condition =
      TNvxFullTextSearchConditionParser().ParseCondition(u"könig+kais*+nirgends,-wilhelm");
  // The comma separates the terms and '+' joins alternatives within one, so the three words before
  // the comma are the first term and the negated word is the second.
  ASSERT_EQ(condition.Terms().size(), 2u);
  // The terms find their matches through the attached index, so this must come before any
  // stepping.
  condition.AttachIndex(index->SearchTarget());
  TNvxFullTextTerm& list = *condition.Terms()[0];
  TNvxFullTextTerm& negated = *condition.Terms()[1];

  // König's record, then the keywords of "kais*" in dictionary order, each with its records in order.
  EXPECT_EQ(Steps(list), (std::vector<std::pair<int32_t, int16_t>>{{3, 1}, {1, 1}, {2, 1}, {6, 1}}));
  EXPECT_FALSE(list.Next()) << "stays at the end";
  EXPECT_EQ(list.CurrentRecordNo(), 0);

  // Stepping ignores the negation and gives record 1, which holds "wilhelm"; ContainsRecord
  // applies it and is false for that record alone.
  EXPECT_EQ(Steps(negated), (std::vector<std::pair<int32_t, int16_t>>{{1, 1}})) << "the records holding the word";
  for (int32_t r = 1; r <= 7; ++r) {
    // The answer does not depend on where the term stands: Steps has left it at its end.
    EXPECT_EQ(list.ContainsRecord(r), r == 1 || r == 2 || r == 3 || r == 6) << r;
    EXPECT_EQ(negated.ContainsRecord(r), r != 1) << r;
  }
  condition.DetachIndex();
  EXPECT_EQ(Steps(list), (std::vector<std::pair<int32_t, int16_t>>{})) << "no index, no matches";
}

TEST(FulltextWords, SeparatorsAndWordRuns) {
  const std::string separators = " \t\n\r\xB0^!\"\xA7$%&/\\()[]{}=\xB4`+-~'#,.;:@|";
  ASSERT_EQ(separators.size(), 34u);
  int32_t count = 0;
  for (int ch = 0; ch < 256; ++ch) count += FtIsSeparator(static_cast<char16_t>(ch)) ? 1 : 0;
  // The 34 characters listed are all different and each is tested below, so a total of 34 means
  // that no other code under 256 is a separator.
  EXPECT_EQ(count, 34);
  // The cast to uint8_t keeps bytes such as 0xB0 at their code; a signed char would be extended to
  // 0xFFB0.
  for (const char ch : separators) EXPECT_TRUE(FtIsSeparator(static_cast<uint8_t>(ch))) << int(uint8_t(ch));

  const std::string text = "  a*b?_<1>, (x)";
  std::vector<std::string> words;
  // Positions count from 1 and stop is one past the word, hence the - 1 in substr. The first word
  // has start 3 and stop 11, which is substr(2, 8), and the next look-up goes on from stop.
  int32_t start = 1, stop = 1;
  while (FtNextWord(text, start, stop)) {
    words.push_back(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(stop - start)));
    start = stop;
  }
  EXPECT_EQ(words, (std::vector<std::string>{"a*b?_<1>", "x"}));

  // The typographic quotation marks and dashes are no separators: stored
  // indexes hold words with them, and the README says so.
  for (const char16_t mark : std::u16string(u"»«„“”‚‘’…–—")) EXPECT_FALSE(FtIsSeparator(mark)) << int(mark);
  const std::u16string german = u"»immer« – so…";
  std::vector<std::u16string> wide;
  start = stop = 1;
  while (FtNextWordW(german, start, stop)) {
    wide.push_back(german.substr(static_cast<size_t>(start - 1), static_cast<size_t>(stop - start)));
    start = stop;
  }
  // The dash between two spaces is a word by itself, and the marks stay attached to the words they
  // touch.
  EXPECT_EQ(wide, (std::vector<std::u16string>{u"»immer«", u"–", u"so…"}));
}

// The bytes of a flushed file, as doc/formats/fulltext-index.md describes them.
TEST_F(FulltextIndexFile, TheFileHoldsEntriesAndHeaderAsDocumented) {
  index->SetColumns({2, 4});
  Add(7, "Haus haus");
  const int32_t haus = KeywordNo("haus");
  ASSERT_EQ(index->Flush(), 0);
  // The file is closed before it is read through a separate stream.
  index->Close();
  std::ifstream file(dir.Path() / "Texte!Volltext.ift", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Page 0 carries the header and page 1 the root, so the file has at least two pages.
  ASSERT_GE(bytes.size(), 2u * TNvxFTIndexFile::kPageSize);
  const auto u16 = [&](size_t At) { return static_cast<int32_t>(bytes[At] | bytes[At + 1] << 8); };
  const auto i32 = [&](size_t At) {
    // Numbers are stored low byte first. The top byte is widened to unsigned before the shift,
    // since shifting it as an int could run into the sign bit.
    return static_cast<int32_t>(bytes[At] | bytes[At + 1] << 8 | bytes[At + 2] << 16 | uint32_t(bytes[At + 3]) << 24);
  };
  // Owner's area at byte 30: 2 columns (2, 4), the dictionary's name, options 1.
  const std::string name = dictionary.FileName;
  EXPECT_EQ(u16(30), 2);
  EXPECT_EQ(u16(32), 2);
  EXPECT_EQ(u16(34), 4);
  EXPECT_EQ(u16(36), static_cast<int32_t>(name.size()));
  EXPECT_EQ(std::string(bytes.begin() + 38, bytes.begin() + 38 + static_cast<std::ptrdiff_t>(name.size())), name);
  // The options follow the name directly, without padding, so their place depends on the name's
  // length.
  EXPECT_EQ(u16(38 + name.size()), 1);
  // The root (page 1) is a leaf with one entry: child 0, then the 10-byte key.
  const size_t page = TNvxFTIndexFile::kPageSize;
  EXPECT_EQ(static_cast<int16_t>(u16(page + 4)), 1); // entry count
  EXPECT_EQ(i32(page + 6), 0);                        // the entry's child
  // The key is record (4 bytes), keyword (4) and count (2). With the 4-byte child before it, the
  // entry takes bytes 6 to 19 of the page.
  EXPECT_EQ(i32(page + 10), 7);                       // record number
  EXPECT_EQ(i32(page + 14), haus);                    // keyword number
  EXPECT_EQ(u16(page + 18), 2);                       // count
}

TEST_F(FulltextIndexFile, AWideDictionaryKeepsWordsOutsideTheCodePage) {
  TNvxTable& wide = fulltexttest::CreateDictionary(S(), "Wide.dat", ctWideString);
  auto wideIndex = fulltexttest::NewIndexFile(S(), wide, "Texte!Breit.ift", {2});
  TNvxBlobDataList texts(1);
  texts[0].ColumnNo = 2;
  // Set as WideText, because these Cyrillic letters would be lost in the conversion to the
  // single-byte code page that the other tests use.
  texts[0].WideText = u"Москва Berlin Москва";
  wideIndex->UpdateRecordWords(texts, 1);
  wideIndex->FlushKeywordBuffer();
  const int32_t moscow = TNvxFTDictionary(wide).Find(u"Москва");
  ASSERT_GT(moscow, 0);
  EXPECT_EQ(wideIndex->EntryCount(moscow, 1), 2);
  TNvxFulltextResult result("Breit", 1, u"Москва");
  ASSERT_EQ(wideIndex->Search(u"Москва,berlin", result), 0);
  EXPECT_TRUE(result.Contains(1));
  ASSERT_EQ(wideIndex->Search(u"Моск*", result), 0);
  EXPECT_TRUE(result.Contains(1));
}

// Words longer than the dictionary's keyword column are cut to its width
// before the look-up, when indexed and when searched: words that share their
// cut form share one keyword, and each is found by its own spelling. Levels 4
// and 5, single-byte and wide keywords alike.
TEST_F(FulltextIndexFile, LongWordsAreCutToTheKeywordColumnOnBothSides) {
  const struct {
    int16_t Level;
    int16_t KeywordType;
    const char* Name;
  } dictionaries[] = {
      {4, ctString, "Kurz4"}, {5, ctString, "Kurz5"}, {4, ctWideString, "Breit4"}, {5, ctWideString, "Breit5"}};
  // With a column of 8 characters the long spellings are all cut to "donaudam"; "donau*" is short
  // enough to stay whole and matches by its pattern.
  const std::u16string searches[] = {u"donaudampfer", u"donaudampfschiff", u"donaudampf*", u"donaudam",
                                     u"DONAUDAMPFSCHIFFFAHRT", u"donau*"};
  for (const auto& d : dictionaries) {
    SCOPED_TRACE(d.Name);
    TNvxTable& narrow = S().CreateTable(std::string(d.Name) + ".dat", d.Level,
                                        {{"Wort", d.KeywordType, 8}, {"Id", ctRecordId, 1}});
    // The dictionary needs an index on its keyword column, so it is made before the index file
    // uses the table.
    ASSERT_TRUE(narrow.CreateIndex("NachWort", "Wort", {}, 0, false).Ok());
    auto cut = fulltexttest::NewIndexFile(S(), narrow, std::string("Texte!") + d.Name + ".ift", {2});
    cut->UpdateRecordWords(Texts(2, "Donaudampfschiff Donaudampfer DONAUDAMPF Haus haus HAUS"), 1);
    cut->FlushKeywordBuffer();
    EXPECT_EQ(narrow.GetRecordCount(), 2) << "one keyword for the cut form, one for 'Haus'";
    TNvxFTDictionary keywords(narrow);
    const int32_t donau = keywords.Find(u"Donaudampfer");
    ASSERT_GT(donau, 0);
    EXPECT_EQ(keywords.Find(u"DONAUDAMPFSCHIFF"), donau);
    // "Donaudampfschiff", "Donaudampfer" and "DONAUDAMPF" all become "donaudam" up to case, so the
    // one entry counts 3.
    EXPECT_EQ(cut->EntryCount(donau, 1), 3);
    EXPECT_EQ(cut->EntryCount(keywords.Find(u"haus"), 1), 3);
    for (const std::u16string& search : searches) {
      TNvxFulltextResult result("Kurz", 1, search);
      ASSERT_EQ(cut->Search(search, result), 0);
      EXPECT_TRUE(result.Contains(1)) << NvxUtf16ToUtf8(search);
    }
  }
}

} // namespace ft_index_file_test
} // namespace
