/*
 * Checks the comma-separated text form of a string list in both directions, with CommaTextJoin
 * writing and CommaTextSplit reading. Two tables fix the exact output and the tolerance for
 * hand-written input, and a random test ties the two together: what Join writes, Split must read
 * back unchanged.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/CommaText.h"

using platform::CommaTextJoin;
using platform::CommaTextSplit;
using Items = std::vector<std::string>;

// Quotes go round an item that holds a blank, tab, comma or quote, and inner quotes are doubled. A
// single empty item needs a quoted pair because empty text means an empty list; with two items the
// comma already shows them.
TEST(CommaText, Writing) {
  struct Case {
    Items items;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"a"}, "a"},
      {{"Name", "City"}, "Name,City"},
      {{"$Cust", "$Nr"}, "$Cust,$Nr"},
      {{"c d"}, "\"c d\""},
      {{"x,y", "z"}, "\"x,y\",z"},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"q\""}, "\"q\"\"\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"a", ""}, "a,"},
      {{"", "a"}, ",a"},
      {{"", ""}, ","},
      {{"Stra\xDF" "e", "\xC4rger"}, "Stra\xDF" "e,\xC4rger"}, // bytes above 0x7F need no quotes
  };
  for (const Case& c : cases) EXPECT_EQ(CommaTextJoin(c.items), c.text) << c.text;
}

TEST(CommaText, ReadingHandWrittenTexts) {
  struct Case {
    std::string text;
    Items items;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"\"\"", {""}},
      {"a, b ,c", {"a", "b", "c"}},
      {"\r\n a,\tb\r\n", {"a", "b"}},
      {"a b", {"a", "b"}}, // an unquoted blank separates
      {"\"a b\" , c", {"a b", "c"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"a\"b", {"a\"b"}}, // a quote inside an unquoted item is kept
      {"\"abc", {"abc"}}, // unterminated quote: the rest
      {"\"a\"b,c", {"a", "b", "c"}},
      {"a,", {"a", ""}},
      {"a, ", {"a"}},
      {",a", {"", "a"}},
      {"a,,b", {"a", "", "b"}},
      {"a, ,b", {"a", "", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(CommaTextSplit(c.text), c.items) << c.text;
}

TEST(CommaText, EveryListSurvivesARoundTrip) {
  // The NUL is appended separately because a string built from a literal stops at the first one.
  // The fixed seed below repeats the same lists on each run, so a failure can be reproduced.
  const std::string alphabet = std::string("ab ,\"\t\xE4\xDF$") + '\0';
  std::mt19937 random(7);
  for (int n = 0; n < 5000; ++n) {
    Items items(random() % 5);
    for (std::string& item : items) {
      const size_t length = random() % 6;
      for (size_t i = 0; i < length; ++i) item += alphabet[random() % alphabet.size()];
    }
    EXPECT_EQ(CommaTextSplit(CommaTextJoin(items)), items) << CommaTextJoin(items);
  }
}

TEST(CommaText, Utf16FormFollowsTheSameRules) {
  // U+2028 is a line separator in Unicode, yet it stays unquoted like other characters beyond
  // ASCII.
  const std::vector<std::u16string> items = {u"Kunde Nr", u"\u0100\u2028", u"", u"x\"y"};
  EXPECT_EQ(CommaTextJoin(items), u"\"Kunde Nr\",\u0100\u2028,,\"x\"\"y\"");
  EXPECT_EQ(CommaTextSplit(CommaTextJoin(items)), items);
  EXPECT_EQ(CommaTextSplit(u" Cust , Nr "), (std::vector<std::u16string>{u"Cust", u"Nr"}));
}
