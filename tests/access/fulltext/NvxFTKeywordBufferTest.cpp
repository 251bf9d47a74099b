// The keyword buffer: one keyword per word up to case, changes summed per
// record in a row and kept oldest first, the keyword order, and a flush that
// ends part way keeping exactly the keywords it did not write.
// Changes are kept per keyword in chains of growing chunks; a build's mix of
// a few very frequent words and many rare ones is checked against a plain
// model through a flush that ends part way.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "access/fulltext/NvxFTKeywordBuffer.h"
#include "access/fulltext/NvxFTWords.h"
#include "foundation/NvxCodePage.h"

namespace {
namespace ft_keyword_buffer_test {

using TChanges = std::vector<std::pair<int32_t, int32_t>>; // (record, change)

// Every keyword's spelling (UTF-8) and changes, in keyword order.
std::vector<std::pair<std::string, TChanges>> Contents(TKeywordBuffer& Buffer) {
  std::vector<std::pair<std::string, TChanges>> contents;
  for (const TKeywordBuffer::TKeywordId id : Buffer.Ordered()) {
    TChanges changes;
    for (const TNvxKeywordChange& change : Buffer.Changes(id)) changes.emplace_back(change.RecordNo, change.Change);
    contents.emplace_back(NvxUtf16ToUtf8(std::u16string(Buffer.Word(id))), changes);
  }
  return contents;
}

TEST(FulltextKeywordBuffer, WordsUpToCaseShareAKeywordAndChangesSumPerRecordInARow) {
  TKeywordBuffer buffer;
  buffer.AddWord(NvxUtf8ToAnsi("Bär"), +1, 1);
  buffer.AddWordW(u"BÄR", +1, 1);      // the same keyword, the same record: summed
  buffer.AddWord(NvxUtf8ToAnsi("bàr"), +1, 1); // another accent: a keyword of its own
  buffer.AddWord("haus*", +1, 2);
  buffer.AddWord("Haus", +1, 2);
  buffer.AddWord(NvxUtf8ToAnsi("bär"), -1, 2);
  buffer.AddWord(NvxUtf8ToAnsi("bär"), +1, 1); // record 1 again, not in a row: a change of its own
  EXPECT_EQ(buffer.KeywordCount(), 4);
  const std::vector<std::pair<std::string, TChanges>> expected = {
      {"Bär", {{1, 2}, {2, -1}, {1, 1}}},
      {"bàr", {{1, 1}}},
      {"Haus", {{2, 1}}},
      {"haus*", {{2, 1}}},
  };
  const auto contents = Contents(buffer);
  ASSERT_EQ(contents.size(), expected.size());
  // "Bär" and "bàr" collate as one; they come out told apart by their letters.
  std::map<std::string, TChanges> byWord(contents.begin(), contents.end());
  for (const auto& [word, changes] : expected) EXPECT_EQ(byWord[word], changes) << word;
  EXPECT_LT(FtCompareKeywords(u"Haus", u"haus*"), 0);
}

// A flush that fails part way: what it wrote leaves the buffer, the rest stays
// with every change, and goes on summing with the record it ended on.
TEST(FulltextKeywordBuffer, AFlushEndingPartWayKeepsWhatItDidNotWrite) {
  TKeywordBuffer buffer;
  for (int32_t record = 1; record <= 3; ++record)
    for (const char* word : {"alpha", "beta", "gamma", "delta"}) buffer.AddWord(word, +1, record);
  const std::vector<TKeywordBuffer::TKeywordId> ordered = buffer.Ordered(); // alpha beta delta gamma
  buffer.Erase(ordered[0]);
  buffer.Erase(ordered[2]);
  buffer.DropWritten();
  EXPECT_EQ(buffer.KeywordCount(), 2);
  buffer.AddWord("BETA", +1, 3);  // summed with record 3's change
  buffer.AddWord("Alpha", +1, 4); // written before: a new keyword, as spelt now
  const std::vector<std::pair<std::string, TChanges>> expected = {
      {"Alpha", {{4, 1}}},
      {"beta", {{1, 1}, {2, 1}, {3, 2}}},
      {"gamma", {{1, 1}, {2, 1}, {3, 1}}},
  };
  EXPECT_EQ(Contents(buffer), expected);
  // Every keyword written: the buffer is empty and takes words again.
  for (const TKeywordBuffer::TKeywordId id : buffer.Ordered()) buffer.Erase(id);
  buffer.DropWritten();
  EXPECT_EQ(buffer.KeywordCount(), 0);
  buffer.AddWord("beta", -1, 9);
  EXPECT_EQ(Contents(buffer), (std::vector<std::pair<std::string, TChanges>>{{"beta", {{9, -1}}}}));
}

// Many keywords through every growth of the table, each found again by
// another case of its letters.
TEST(FulltextKeywordBuffer, EveryKeywordIsFoundAgainAfterTheTableGrows) {
  TKeywordBuffer buffer;
  constexpr int32_t kWords = 20000;
  for (int32_t i = 0; i < kWords; ++i) buffer.AddWord("w" + std::to_string(i), +1, i);
  for (int32_t i = 0; i < kWords; ++i) buffer.AddWordW(u"W" + NvxUtf8ToUtf16(std::to_string(i)), +1, i);
  EXPECT_EQ(buffer.KeywordCount(), kWords);
  for (const TKeywordBuffer::TKeywordId id : buffer.Ordered()) {
    ASSERT_EQ(buffer.Changes(id).size(), 1u);
    EXPECT_EQ(buffer.Changes(id)[0].Change, 2);
  }
  buffer.Clear();
  EXPECT_EQ(buffer.KeywordCount(), 0);
  EXPECT_TRUE(buffer.Ordered().empty());
}

// Long words are told apart by every letter, not only the first ones a
// look-up reads beside its keyword: words that share their first dozen or
// more letters and differ (up to case) one letter later, at the end, or in
// length, each keep a keyword; the same long word in another case is one.
TEST(FulltextKeywordBuffer, LongWordsSharingTheirFirstLettersKeepKeywordsOfTheirOwn) {
  TKeywordBuffer buffer;
  const std::vector<std::string> words = {
      "Donaudampfschiff",       "Donaudampfschifx",       "Donaudampfschiffahrt",
      "Donaudampfschiffahrx",   "Donaudampfschif",        "Donaudampfsch",
      "Donaudampfsc",           "Donaudampfs",            "Donaudampfschiffahrtsgesellschaft",
      "Donaudampfschiffahrtsgesellschafx"};
  for (int32_t record = 1; record <= 2; ++record)
    for (const std::string& word : words) buffer.AddWord(word, +1, record);
  for (const std::string& word : words) buffer.AddWordW(NvxUtf8ToUtf16(word), +1, 3);
  buffer.AddWord("DONAUDAMPFSCHIFFAHRTSGESELLSCHAFT", +1, 4);
  EXPECT_EQ(buffer.KeywordCount(), static_cast<int32_t>(words.size()));
  std::map<std::string, TChanges> byWord;
  for (const auto& [word, changes] : Contents(buffer)) byWord[word] = changes;
  for (const std::string& word : words) {
    const TChanges expected = word == "Donaudampfschiffahrtsgesellschaft"
                                  ? TChanges{{1, 1}, {2, 1}, {3, 1}, {4, 1}}
                                  : TChanges{{1, 1}, {2, 1}, {3, 1}};
    EXPECT_EQ(byWord[word], expected) << word;
  }
}

// A build's shape: records in ascending order, a few words in nearly every
// record (chains of thousands of changes over many chunks), many in a few,
// repeats within a record summed, removals mixed in. Every keyword's changes
// equal a plain model's, before and after a flush that wrote every other
// keyword, and after more words arrive.
TEST(FulltextKeywordBuffer, LongChainsOfChangesEqualAPlainModelThroughAPartialFlush) {
  TKeywordBuffer buffer;
  std::map<std::string, TChanges> model;
  std::mt19937 random(40);
  const auto add = [&](const std::string& Word, int32_t Change, int32_t Record) {
    buffer.AddWord(Word, Change, Record);
    TChanges& changes = model[Word];
    if (!changes.empty() && changes.back().first == Record)
      changes.back().second += Change;
    else
      changes.emplace_back(Record, Change);
  };
  const auto check = [&](const char* When) {
    std::map<std::string, TChanges> held;
    for (const auto& [word, changes] : Contents(buffer)) held[word] = changes;
    EXPECT_EQ(held, model) << When;
  };
  const auto addRecords = [&](int32_t From, int32_t To) {
    for (int32_t record = From; record <= To; ++record) {
      for (const char* common : {"der", "die", "und"}) add(common, +1, record);
      for (int i = 0; i < 12; ++i) add("w" + std::to_string(random() % 3000), random() % 8 == 0 ? -1 : +1, record);
      if (record % 3 == 0) add("der", +1, record);
    }
  };
  addRecords(1, 6000);
  check("before the flush");
  const std::vector<TKeywordBuffer::TKeywordId> ordered = buffer.Ordered();
  for (size_t i = 0; i < ordered.size(); i += 2) {
    model.erase(NvxUtf16ToUtf8(std::u16string(buffer.Word(ordered[i]))));
    buffer.Erase(ordered[i]);
  }
  buffer.DropWritten();
  check("after a flush that wrote every other keyword");
  addRecords(6000, 7000);
  check("after more words");
}

// A text's words taken together equal the same words taken one by one: words
// new to the buffer that come again in the same group, cases that share a
// keyword, removals, and texts longer than one group of look-ups.
TEST(FulltextKeywordBuffer, WordsTakenTogetherEqualWordsTakenOneByOne) {
  std::vector<std::string> words;
  for (int i = 0; i < 100; ++i) words.push_back(i % 3 == 0 ? "Wort" + std::to_string(i % 7) : "wORT" + std::to_string(i % 11));
  const std::vector<std::vector<std::string>> texts = {
      {"a", "b", "A", "c", "B", "a"}, {}, {"Einzeln"}, words, {"wort3", "neu", "NEU", "wort3"}};
  TKeywordBuffer together, oneByOne;
  int32_t record = 0;
  for (const int32_t change : {+1, -1, +2}) {
    for (const std::vector<std::string>& text : texts) {
      ++record;
      const std::vector<std::string_view> views(text.begin(), text.end());
      std::vector<std::u16string> wide;
      for (const std::string& word : text) wide.push_back(NvxUtf8ToUtf16(word));
      const std::vector<std::u16string_view> wideViews(wide.begin(), wide.end());
      together.AddWords(views, change, record);
      together.AddWordsW(wideViews, change, record + 1000);
      for (const std::string& word : text) oneByOne.AddWord(word, change, record);
      for (const std::u16string& word : wide) oneByOne.AddWordW(word, change, record + 1000);
    }
  }
  EXPECT_EQ(Contents(together), Contents(oneByOne));
  EXPECT_EQ(together.KeywordCount(), oneByOne.KeywordCount());
}

// A text taken whole equals its words as the splitter finds them taken
// together: every single-byte character in and between words (separators,
// NUL, letters whose upper case differs), wide characters past the code
// page, texts that begin or end with separators, and more words than a group.
TEST(FulltextKeywordBuffer, ATextTakenWholeEqualsItsSplitWords) {
  std::string every;
  for (int ch = 0; ch < 256; ++ch) every += static_cast<char>(ch);
  std::string many;
  for (int i = 0; i < 90; ++i) many += "w" + std::to_string(i % 13) + (i % 4 == 0 ? ". " : " ");
  const std::vector<std::string> texts = {"", " ,.;", "Haus", " Haus  haus. HAUS- ", every, every + "x" + every,
                                          std::string("a\0b c", 5), many, NvxUtf8ToAnsi("Bär, bàr; Straße|STRASSE")};
  const std::vector<std::u16string> wideTexts = {u"", u"\u00A0Ωmega \u20ACuro \u4E16\u754C, ωMEGA", NvxAnsiToWide(every),
                                                 NvxAnsiToWide(many) + u"\uFFFF\u0100"};
  TKeywordBuffer whole, split;
  int32_t record = 0;
  for (const std::string& text : texts) {
    ++record;
    whole.AddText(text, +1, record);
    std::vector<std::string_view> words;
    for (int32_t start = 1, stop = 1; FtNextWord(text, start, stop); start = stop)
      words.push_back(std::string_view(text).substr(static_cast<size_t>(start - 1), static_cast<size_t>(stop - start)));
    split.AddWords(words, +1, record);
  }
  for (const std::u16string& text : wideTexts) {
    ++record;
    whole.AddTextW(text, -1, record);
    std::vector<std::u16string_view> words;
    for (int32_t start = 1, stop = 1; FtNextWordW(text, start, stop); start = stop)
      words.push_back(std::u16string_view(text).substr(static_cast<size_t>(start - 1), static_cast<size_t>(stop - start)));
    split.AddWordsW(words, -1, record);
  }
  EXPECT_EQ(Contents(whole), Contents(split));
  EXPECT_EQ(whole.KeywordCount(), split.KeywordCount());
  EXPECT_GT(whole.KeywordCount(), 30);
}

} // namespace ft_keyword_buffer_test
} // namespace
