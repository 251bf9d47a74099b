// The RTF token reader: token kinds and texts, escapes, destinations, and
// texts that end in the middle of something.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "runtime/rtf/hvRTFFormatter.h"

namespace {

using Token = std::pair<ThvRTFToken, std::u16string>;

// Collects kind and text of each token up to and including End, which makes a whole reading
// comparable as one list.
std::vector<Token> Tokens(std::u16string Text, bool FromDocumentBody) {
  ThvRTFFormatter reader;
  reader.SetText(std::move(Text));
  // Reset puts the reader behind the opening brace of the document, so the list then begins with
  // "rtf1" and not with a GroupStart. Without it reading starts at the first character.
  if (FromDocumentBody) reader.Reset();
  std::vector<Token> tokens;
  // The limit keeps a reader that never reports End from hanging the test; the list then lacks its
  // End and the comparison fails.
  for (int guard = 0; guard < 1000; ++guard) {
    const ThvRTFToken kind = reader.NextToken();
    tokens.emplace_back(kind, reader.TokenText());
    if (kind == ThvRTFToken::End) break;
  }
  return tokens;
}

// The text of all text tokens.
std::u16string TextOf(std::u16string Rtf) {
  // Joining the pieces makes the tests independent of how many Text tokens the reader splits a
  // passage into.
  std::u16string text;
  for (const Token& token : Tokens(std::move(Rtf), true))
    if (token.first == ThvRTFToken::Text) text += token.second;
  return text;
}

using K = ThvRTFToken;

TEST(RTFFormatterTest, ADocumentReadsAsWordsTextsAndGroups) {
  // The closing brace is still reported although the opening one was passed over, so a caller that
  // counts groups sees one more end than starts.
  EXPECT_EQ(Tokens(u"{\\rtf1 Hallo\\par Welt}", true),
            (std::vector<Token>{{K::ControlWord, u"rtf1"},
                                {K::Text, u"Hallo"},
                                {K::Paragraph, u"par"},
                                {K::Text, u"Welt"},
                                {K::GroupEnd, u"}"},
                                {K::End, u""}}));
  // Bold and italic have a kind of their own for on and off, chosen by the number: "b0" is off, a
  // bare "b" is on. Other words such as "fs24" come as ControlWord with the number left in the
  // text.
  EXPECT_EQ(Tokens(u"{\\b x\\b0\\i y\\i0\\fs24 z}", false),
            (std::vector<Token>{{K::GroupStart, u"{"},
                                {K::BoldOn, u"b"},
                                {K::Text, u"x"},
                                {K::BoldOff, u"b0"},
                                {K::ItalicOn, u"i"},
                                {K::Text, u"y"},
                                {K::ItalicOff, u"i0"},
                                {K::ControlWord, u"fs24"},
                                {K::Text, u"z"},
                                {K::GroupEnd, u"}"},
                                {K::End, u""}}));
}

TEST(RTFFormatterTest, OneBlankBehindAWordIsItsDelimiter) {
  // Two blanks follow the word: the first ends it, the second is text.
  EXPECT_EQ(TextOf(u"{\\rtf1 \\b  fett}"), u" fett");
  EXPECT_EQ(TextOf(u"{\\rtf1 \\par\\pard Text}"), u"Text");
  EXPECT_EQ(TextOf(u"{\\rtf1 a\\tab,5}"), u"a,5") << "a non-blank delimiter stays";
  EXPECT_EQ(TextOf(u"{\\rtf1 a\\li-360 b}"), u"ab") << "a negative number belongs to the word";
}

TEST(RTFFormatterTest, EscapesAddTheirCharacters) {
  const struct {
    std::u16string Rtf;
    std::u16string Text;
  } cases[] = {
      {u"{\\rtf1 \\'e4\\'E4}", u"\u00E4\u00E4"},
      {u"{\\rtf1 \\'80}", u"\u20AC"},
      {u"{\\rtf1 a\\\\b\\{c\\}}", u"a\\b{c}"},
      {u"{\\rtf1 M\\u252?ller}", u"M\u00FCller"},
      {u"{\\rtf1 M\\u252\\'fcller}", u"M\u00FCller"},
      {u"{\\rtf1 \\uc2\\u8364xyz}", u"\u20ACz"},
      {u"{\\rtf1 \\uc0\\u8364 x}", u"\u20ACx"},
      {u"{\\rtf1 \\u-4064?}", u"\uF020"},
      {u"{\\rtf1 a\\~b\\_c\\-d}", u"a\u00A0b-cd"},
      {u"{\\rtf1 zwei\r\nteile}", u"zweiteile"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextOf(c.Rtf), c.Text) << NvxUtf16ToUtf8(c.Rtf);
}

TEST(RTFFormatterTest, DestinationsAreSkippedToTheirMatchingBrace) {
  EXPECT_EQ(Tokens(u"{\\*\\foo bar}", false),
            (std::vector<Token>{{K::GroupStart, u"{"}, {K::GroupEnd, u"}"}, {K::End, u""}}));
  // Inner groups have to be counted and the escaped brace must not be, or the skipping would end
  // too early and let hidden text through.
  EXPECT_EQ(TextOf(u"{\\rtf1 {\\*\\x {a} b\\}}c}"), u"c") << "nested groups and escaped braces inside";
  // The three characters after the delimiter are "{}}". They are passed over unread, so their
  // braces do not close the document and the x is still text.
  EXPECT_EQ(TextOf(u"{\\rtf1 \\bin3 {}}x}"), u"x") << "binary data is skipped by its length";
}

TEST(RTFFormatterTest, ATextCutShortEndsTheTokenAndThenTheText) {
  // The texts break off within a word, a hex escape, a skipped destination, a replacement
  // character and binary data.
  for (const std::u16string cut : {u"{\\rtf1 \\pa", u"{\\rtf1 a\\'e", u"{\\rtf1 a\\", u"{\\rtf1 {\\*\\x {",
                                   u"{\\rtf1 \\u", u"{\\rtf1 \\u8364", u"{\\rtf1 \\bin99 ab", u"{"}) {
    const std::vector<Token> tokens = Tokens(cut, true);
    EXPECT_EQ(tokens.back().first, K::End) << NvxUtf16ToUtf8(cut);
    // The small bound catches a reader that reaches the end but keeps returning tokens without
    // moving on.
    EXPECT_LT(tokens.size(), 6u) << NvxUtf16ToUtf8(cut);
  }
  // Index 0 is "rtf1". The half word behind it is reported as far as it goes instead of being
  // dropped.
  EXPECT_EQ(Tokens(u"{\\rtf1 \\pa", true)[1], (Token{K::ControlWord, u"pa"}));
}

TEST(RTFFormatterTest, OnlyTextsThatBeginLikeRtfAreRtf) {
  EXPECT_TRUE(IsRTFText(u"{\\rtf1\\ansi}"));
  EXPECT_TRUE(IsRTFText(u"{\\rtf"));
  // The beginning must match exactly: a leading blank, capital letters or a missing f are enough
  // to refuse, while a version number is not required.
  for (const std::u16string text : {u"", u"{\\rt", u" {\\rtf1", u"{\\RTF1", u"Hallo"}) EXPECT_FALSE(IsRTFText(text));
}

} // namespace
