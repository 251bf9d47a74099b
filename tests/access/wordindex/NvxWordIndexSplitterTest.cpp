// The word splitter and the word tree of word-index builds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/wordindex/NvxWordIndexSplitter.h"
#include "access/wordindex/NvxWordIndexTree.h"
#include "foundation/NvxCodePage.h"

namespace {
namespace word_index_splitter_test {

// The words of Pieces (one text), as UTF-8.
std::vector<std::string> Split(const std::vector<std::u16string>& Pieces, bool Html, std::string_view Extra = "") {
  // One splitter serves all pieces, so an open tag carries over from one to the next, while
  // EndWord after each piece keeps words from doing so.
  TNvxWordSplitter splitter(Html, Extra);
  std::vector<std::string> words;
  // The word arrives as code page bytes in a view; converting it makes a string of its own that
  // can be kept after the callback.
  const auto emit = [&](std::string_view Word) { words.push_back(NvxAnsiToUtf8(Word)); };
  for (const auto& piece : Pieces) {
    splitter.Scan(piece, emit);
    splitter.EndWord(emit);
  }
  return words;
}

using Words = std::vector<std::string>;

TEST(WordIndexSplitter, SplitsPlainAndHtmlText) {
  // Digits, "-", "@" and "_" belong to words even though no extra characters are given. Without
  // Html the tag names are words like others. With it, a semicolon makes the difference: "R&D" has
  // none and yields both letters, while "Tom&Jerry;" loses "Jerry".
  const struct {
    std::u16string Text;
    bool Html;
    Words Expected;
  } cases[] = {
      {u"Müller müller, MÜLLER!", false, {"Müller", "müller", "MÜLLER"}},
      {u"café crème 42 a-b x@y_z", false, {"café", "crème", "42", "a-b", "x@y_z"}},
      // A character code page 1252 cannot hold separates words; it is not folded
      // into some unrelated byte.
      {u"Stra\u0416e ab\u4E2Dcd", false, {"Stra", "e", "ab", "cd"}},
      {u"Ærø Œuvre šŸ", false, {"Ærø", "Œuvre", "šŸ"}},
      {u"<b>Hallo</b> M&uuml;ller", true, {"Hallo", "Müller"}},
      {u"&Auml;pfel Stra&szlig;e", true, {"Äpfel", "Straße"}},
      {u"M&#252;ller", true, {"Müller"}},
      {u"Tom &amp; Jerry", true, {"Tom", "Jerry"}},
      {u"Tom & Jerry", true, {"Tom", "Jerry"}},
      {u"R&D", true, {"R", "D"}},
      {u"a&lt;b", true, {"a", "b"}},
      {u"<b>Hallo</b>", false, {"b", "Hallo", "b"}},
      {u"x&nbsp;y", true, {"x", "y"}},
      // An entity closed by ";" that decodes to no letter ends the word, and
      // its name is no text: an unknown one as well as a known sign.
      {u"&xyz;d", true, {"d"}},
      {u"ab&xyz;cd", true, {"ab", "cd"}},
      {u"Preis&euro;x", true, {"Preis", "x"}},
      {u"Tom&Jerry;", true, {"Tom"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Split({c.Text}, c.Html), c.Expected) << NvxUtf16ToUtf8(c.Text);
}

// Scan takes UTF-16 and ScanAnsi code page bytes. Both have to yield the same words in the same
// order, or a record indexed through one would not match words stored through the other.
TEST(WordIndexSplitter, WholeBuildAndOneRecordSplitAlike) {
  TNvxWordSplitter splitter(true, "");
  for (const std::u16string text : {u"Crème brûlée 1999, <i>M&uuml;ller</i>", u"naïve Übergröße"}) {
    Words wide, ansi;
    splitter.Scan(text, [&](std::string_view W) { wide.emplace_back(W); });
    // "Übergröße" runs to the end of its text, so only EndWord can hand it out. The same splitter
    // then starts on the other form and must have nothing left over.
    splitter.EndWord([&](std::string_view W) { wide.emplace_back(W); });
    splitter.ScanAnsi(NvxWideToAnsi(text), [&](std::string_view W) { ansi.emplace_back(W); });
    splitter.EndWord([&](std::string_view W) { ansi.emplace_back(W); });
    EXPECT_EQ(wide, ansi);
  }
}

TEST(WordIndexSplitter, TagsSpanPiecesAndWordsEndWithTheirPiece) {
  // The tag opens in the first piece and closes in the second, so neither "href" nor "x" counts as
  // text.
  EXPECT_EQ(Split({u"vor <a href=", u"\"x\"> nach"}, true), (Words{"vor", "nach"}));
  EXPECT_EQ(Split({u"Haus", u"tür"}, false), (Words{"Haus", "tür"}));
  EXPECT_EQ(Split({u"a+b"}, false, "+"), (Words{"a+b"}));
}

TEST(WordIndexSplitter, LongWordsAreCut) {
  // One run of 600 letters: what exceeds the maximum is thrown away and does not come back as a
  // second word.
  const std::u16string text(600, u'x');
  const Words words = Split({text}, false);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].size(), TNvxWordSplitter::kMaxWordLength);
}

TEST(WordIndexTree, EqualWordsWithoutCaseShareOneEntryCountedOncePerRecord) {
  TNvxWordTree tree(0);
  // The same link arrives three times under three spellings, and only the first may raise the
  // count.
  for (const char* w : {"Müller", "müller", "MÜLLER"}) tree.AddWord(NvxUtf8ToAnsi(w), true, {1, 7, 0});
  tree.AddWord("Muller", true, {1, 7, 0});
  ASSERT_EQ(tree.Entries().size(), 2u); // accents count
  // This spelling was never added, so the lookup itself has to ignore case, umlaut included.
  const TNvxWordEntry& mueller = tree.Entries().find(NvxUtf8ToAnsi("mÜller"))->second;
  EXPECT_EQ(mueller.Count, 1);
  EXPECT_EQ(mueller.Links.size(), 1u);
  // One link for each of the two entries; the repeated ones take no memory.
  EXPECT_EQ(tree.LinkMemory(), 2 * TNvxWordTree::kBytesPerLink);
}

TEST(WordIndexTree, WordsInMaxRecordsRecordsOrMoreAreNotWritten) {
  // The limit is 2. "drei" is in three records and "zwei" in exactly two, so both are held back
  // and only "eins" is written.
  TNvxWordTree tree(2);
  for (int32_t r = 1; r <= 3; ++r) tree.AddWord("drei", true, {r, r, 0});
  for (int32_t r = 1; r <= 2; ++r) tree.AddWord("zwei", true, {r, r, 0});
  tree.AddWord("eins", true, {1, 1, 0});
  std::vector<std::string> written;
  // The callback receives the entry without its word, so the word is found again by comparing
  // addresses with the entries of the tree.
  tree.FlushLinks([&](const TNvxWordEntry& Entry, const TNvxWordLink&) {
    for (const auto& [word, entry] : tree.Entries())
      if (&entry == &Entry) written.push_back(word);
  });
  EXPECT_EQ(written, std::vector<std::string>{"eins"});
  // The links of words that were held back must be released as well.
  EXPECT_EQ(tree.LinkMemory(), 0);
}

TEST(WordIndexTree, WithoutNewWordsOnlyKnownWordsAreTaken) {
  TNvxWordTree tree(0);
  tree.LoadWord("Haus", 5);
  tree.LoadWord("HAUS", 9); // equal to a loaded word: dropped
  tree.SetNextWordNo(10);
  // Number 5 shows that the first loaded spelling won and that 9 was dropped with its duplicate.
  EXPECT_EQ(tree.AddWord("haus", false, {1, 1, 0})->WordNo, 5);
  // A refused word gives a null pointer and uses up no number: the same word gets 10 on the next
  // line, and 11 follows.
  EXPECT_EQ(tree.AddWord("Garten", false, {1, 1, 0}), nullptr);
  EXPECT_EQ(tree.AddWord("Garten", true, {1, 1, 0})->WordNo, 10);
  EXPECT_EQ(tree.NextWordNo(), 11);
}

// The zero-padded names arrive in rising order, which would turn a tree without balancing into a
// chain of 100000 nodes.
TEST(WordIndexTree, SortedInputOfManyWordsStaysBalanced) {
  TNvxWordTree tree(0);
  char word[16];
  for (int32_t i = 0; i < 100000; ++i) {
    std::snprintf(word, sizeof word, "w%06d", i);
    tree.AddWord(word, true, {i + 1, i + 1, 0});
  }
  EXPECT_EQ(tree.Entries().size(), 100000u);
  // Numbers are given from 1 in order of arrival, so the greatest word, added last, has the
  // highest.
  EXPECT_EQ(tree.Entries().rbegin()->second.WordNo, 100000);
}

} // namespace word_index_splitter_test
} // namespace
