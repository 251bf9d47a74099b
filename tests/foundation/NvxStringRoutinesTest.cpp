// Wildcards, literals, padding, search and replace, counted wide strings.

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/NvxString.h"

// ---------------------------------------------------------------------------
// Wildcards

TEST(NvxWildcard, DocumentedCases) {
  // An empty pattern matches any text. A single final "*" also accepts an empty rest, but a final
  // run of two or more needs at least one character: "ab**" refuses "ab" and takes "abc". The
  // literal "Stra\xDF" "e" is split because the "e" would otherwise be read as part of the hex
  // escape.
  struct Case {
    std::string text, pattern;
    bool matches;
  } cases[] = {
      {"Stra\xDF" "e", "str*", true}, {"abc", "a?c", true},  {"ac", "a*c", true},   {"ab", "ab*", true},
      {"ab", "ab**", false},          {"abc", "ab**", true}, {"", "*", true},       {"", "?", false},
      {"", "", true},                 {"anything", "", true}, {"abc", "ABC", true}, {"abd", "a*c", false},
      {"\xE4", "\xC4", true}, // case ignored through the Latin-1 rules
      {"a", "a**", false},            {"ab", "a***", true},  {"", "**", false},
  };
  for (const Case& c : cases) EXPECT_EQ(NvxMatchWildcard(c.text, c.pattern), c.matches) << c.text << " ~ " << c.pattern;
}

TEST(NvxWildcard, EscapeAndCase) {
  const auto match = [](std::u16string_view text, std::u16string_view pattern, bool caseSensitive) {
    // The last three arguments are the escape, the any-run and the single-character wildcard, in
    // that order.
    return NvxMatchWildcardW(text, pattern, caseSensitive, u'\\', u'*', u'?');
  };
  EXPECT_TRUE(match(u"a*", u"a\\*", false));
  // The escape takes away only the special role of "*"; letters are still compared without regard
  // to case.
  EXPECT_TRUE(match(u"A*", u"a\\*", false));
  EXPECT_FALSE(match(u"ab", u"a\\*", false));
  EXPECT_FALSE(match(u"A*", u"a\\*", true));
  EXPECT_TRUE(match(u"a?b", u"a\\?b", true));
  EXPECT_FALSE(match(u"axb", u"a\\?b", true));
  EXPECT_FALSE(match(u"a\\", u"a\\", true)); // an escape at the end never matches
  EXPECT_FALSE(match(u"ab", u"*\\", true));
  EXPECT_TRUE(match(u"\u0101x", u"\u0101?", false));
  // Zero disables a role.
  EXPECT_TRUE(NvxMatchWildcardW(u"a*", u"a*", true, 0, 0, 0));
  EXPECT_FALSE(NvxMatchWildcardW(u"ab", u"a*", true, 0, 0, 0));
  // Other wildcard characters.
  EXPECT_TRUE(NvxMatchWildcardW(u"hello", u"h%o", true, 0, u'%', u'_'));
  EXPECT_TRUE(NvxMatchWildcardW(u"hello", u"h_llo", true, 0, u'%', u'_'));
}

TEST(NvxWildcard, StepStartsAtTheGivenPositions) {
  const TNvxWildcardOptions options;
  // Positions count from one: both 3s point at "a", so "abc" is compared with "a*". Starting the
  // text at 2 compares "x" with "a" and fails.
  EXPECT_TRUE(NvxMatchWildcardStep(u"xxabc", 3, u"zza*", 3, options));
  EXPECT_FALSE(NvxMatchWildcardStep(u"xxabc", 2, u"zza*", 3, options));
}

namespace {

// Patterns are built from tokens so that escapes are always well formed.
struct PatternTokens {
  // An escape pair such as "\*" is one token, which keeps an escaped star distinct from a real one
  // when the final run is counted.
  std::vector<std::string> tokens;
  std::string Text() const {
    std::string s;
    for (const auto& t : tokens) s += t;
    return s;
  }
};

// What fnmatch says, adjusted for the two documented differences: an empty
// pattern matches every text, and a final run of two or more "*" needs at
// least one character (such a run only matches while text is left).
bool ReferenceMatch(const std::string& text, const PatternTokens& pattern, bool caseSensitive) {
  // fnmatch would let an empty pattern match only an empty text.
  if (pattern.tokens.empty()) return true;
  // Counts "*" tokens backwards from the end; an escaped star is a different token and ends the
  // run.
  size_t run = 0;
  while (run < pattern.tokens.size() && pattern.tokens[pattern.tokens.size() - 1 - run] == "*") ++run;
  std::string reference;
  for (size_t i = 0; i + run < pattern.tokens.size(); ++i) reference += pattern.tokens[i];
  // For "a**" the run is 2 and the reference becomes "a?*", which demands one character after the
  // "a". A run of 1 stays "*", and a run of 0 adds nothing.
  reference += run >= 2 ? "?*" : std::string(run, '*');
  return fnmatch(reference.c_str(), text.c_str(), caseSensitive ? 0 : FNM_CASEFOLD) == 0;
}

} // namespace

TEST(NvxWildcard, AgreesWithTheCLibraryMatcher) {
  // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
  std::mt19937 rng(42);
  const std::vector<std::string> textChars = {"a", "b", "A", "B", "*", "?"};
  // "*" is listed twice to be drawn more often. "\a" escapes an ordinary letter, which must then
  // stand for itself.
  const std::vector<std::string> patternTokens = {"a", "b", "A", "*", "*", "?", "\\*", "\\?", "\\a", "\\\\"};
  for (int round = 0; round < 30000; ++round) {
    std::string text;
    // Two rounds in three use only "a" and "b", so that matches are frequent; every third also
    // draws capitals and literal wildcard characters. Texts start with 0 to 8 characters.
    for (int n = static_cast<int>(rng() % 9); n > 0; --n) text += textChars[rng() % (round % 3 ? 2 : 6)];
    // Gives the escaped backslash token something to match.
    if (rng() % 5 == 0) text += "\\";
    PatternTokens pattern;
    for (int n = static_cast<int>(rng() % 7); n > 0; --n)
      pattern.tokens.push_back(patternTokens[rng() % patternTokens.size()]);
    const bool caseSensitive = rng() % 2;
    const std::u16string wideText(text.begin(), text.end());
    const std::string p = pattern.Text();
    const std::u16string widePattern(p.begin(), p.end());
    // ASSERT stops at the first disagreement instead of reporting up to 30000 of them.
    ASSERT_EQ(NvxMatchWildcardW(wideText, widePattern, caseSensitive, u'\\', u'*', u'?'),
              ReferenceMatch(text, pattern, caseSensitive))
        << "text '" << text << "' pattern '" << p << "' case-sensitive " << caseSensitive;
  }
}

TEST(NvxWildcard, ManyStarsStayPolynomial) {
  std::string pattern;
  for (int i = 0; i < 30; ++i) pattern += "*a";
  std::string text(10000, 'a');
  // The text holds no "b", so a matcher that backtracks through every star would try the ways to
  // place 30 letters among 10000 positions and practically never end. No time is measured;
  // finishing is the check.
  EXPECT_FALSE(NvxMatchWildcard(text, pattern + "*b"));
  EXPECT_TRUE(NvxMatchWildcard(text + "b", pattern + "*b"));
  EXPECT_TRUE(NvxMatchWildcard(text, pattern + "*"));
  EXPECT_FALSE(NvxMatchWildcard(text, std::string(30, '*') + "b"));
}

// ---------------------------------------------------------------------------
// Literals

TEST(NvxQuoteLiteral, PiecesInTheOtherQuote) {
  // No quote is doubled or escaped. A piece is enclosed in the quote it does not contain and ends
  // where that one turns up: a'b"c'd is cut before the double quote and again before the second
  // apostrophe, giving three pieces joined by "+". Text without quotes, even empty text, takes
  // single quotes.
  struct Case {
    std::u16string text, literal;
  } cases[] = {
      {u"", u"''"},
      {u"abc", u"'abc'"},
      {u"it's", u"\"it's\""},
      {u"say \"hi\"", u"'say \"hi\"'"},
      {u"it's \"x\"", u"\"it's \"+'\"x\"'"},
      {u"a'b\"c'd", u"\"a'b\"+'\"c'+\"'d\""},
      {u"'", u"\"'\""},
  };
  for (const Case& c : cases) EXPECT_EQ(NvxQuoteLiteralW(c.text), c.literal);
}

// ---------------------------------------------------------------------------
// Printable width and filling

TEST(NvxPad, ShortFormsCountPrintableCharacters) {
  std::string s = "12";
  NvxPadLeftShort(s, 5, '0');
  EXPECT_EQ(s, "00012");

  s = "a\x01" "b";
  // "\x01" does not count as printable, so the text has width 2 and gets two dots, although it
  // then holds five characters.
  NvxPadRightShort(s, 4, '.');
  EXPECT_EQ(s, "a\x01" "b..");
  EXPECT_EQ(NvxCountPrintable(s), 4);
  s = "a\x01" "b";
  NvxPadLeftShort(s, 4, '.');
  EXPECT_EQ(s, "..a\x01" "b");

  s = "abc\x01" "de";
  // The return value is the printable width reached. A control character directly behind the last
  // kept printable one stays, as it adds no width.
  EXPECT_EQ(NvxCutToPrintableWidth(s, 3), 3);
  EXPECT_EQ(s, "abc\x01");
  s = "abcdef";
  // Padding to less than the present width cuts the text.
  NvxPadRightShort(s, 2, ' ');
  EXPECT_EQ(s, "ab");

  // A fill that never shows stops at the short-string limit instead of looping.
  s = "a";
  NvxPadRightShort(s, 5, '\x01');
  EXPECT_EQ(s.size(), 255u);
  s = "a";
  NvxPadLeftShort(s, 1000, '-');
  EXPECT_EQ(s.size(), 255u);
}

TEST(NvxPad, PlainFormsCountCharacters) {
  std::string s = "abcdef";
  NvxPadRight(s, 3, ' ');
  EXPECT_EQ(s, "abc");
  s = "abcdef";
  // Padding on the left still cuts at the right end: "abc" is kept, not "def".
  NvxPadLeft(s, 3, ' ');
  EXPECT_EQ(s, "abc");
  s = "ab";
  NvxPadLeft(s, 4, '*');
  EXPECT_EQ(s, "**ab");
  s = "ab";
  NvxPadRight(s, 4, '*');
  EXPECT_EQ(s, "ab**");
  std::u16string w = u"\u00E4";
  NvxPadLeftW(w, 3, u'_');
  EXPECT_EQ(w, u"__\u00E4");
  NvxPadRightW(w, 2, u'_');
  EXPECT_EQ(w, u"__");
  // The tab is not counted, but U+0100 is, although it lies outside Latin-1.
  EXPECT_EQ(NvxCountPrintableW(u"a\tb\u0100"), 3);
  EXPECT_EQ(NvxIntToStrWidth(-12, 5), "-12  ");
  // A width that is too small leaves the number whole, unlike the padding routines, which cut.
  EXPECT_EQ(NvxIntToStrWidth(12345, 2), "12345");
}

// ---------------------------------------------------------------------------
// Searching and changing

TEST(NvxSearch, PositionsCountFromOne) {
  EXPECT_EQ(NvxCharPosFrom('a', "banana", 3), 4);
  // A start of 0 works like 1, and a start behind the end finds nothing and gives 0.
  EXPECT_EQ(NvxCharPosFrom('a', "banana", 0), 2);
  EXPECT_EQ(NvxCharPosFrom('a', "banana", 7), 0);
  EXPECT_EQ(NvxCharPosFrom('x', "banana", 1), 0);
  EXPECT_EQ(NvxCharPosFromW(u'\u00E4', u"x\u00E4", 1), 2);
  // The OrEnd forms return length + 1 when nothing is found: 7 for the six letters here, 1 for an
  // empty text.
  EXPECT_EQ(NvxCharPosOrEnd('x', "banana", 1), 7);
  EXPECT_EQ(NvxCharPosOrEndW(u'n', u"banana", 4), 5);
  EXPECT_EQ(NvxCharPosOrEndW(u'z', u"", 1), 1);
  EXPECT_EQ(NvxDotPosFrom("a.b.c", 3), 4);
  EXPECT_EQ(NvxPosEx("na", "banana", 4), 5);
  EXPECT_EQ(NvxPosEx("na", "banana", 6), 0);
  // An empty search text is found nowhere.
  EXPECT_EQ(NvxPosEx("", "banana", 1), 0);
  EXPECT_EQ(NvxCountChar('a', "banana"), 3);
}

TEST(NvxChange, TrimReplaceAndSwap) {
  std::string s = "000120";
  NvxTrimLeadingShort(s, '0');
  EXPECT_EQ(s, "120");
  NvxTrimTrailing(s, '0');
  EXPECT_EQ(s, "12");
  s = "xxxx";
  NvxTrimTrailingShort(s, 'x');
  EXPECT_EQ(s, "");
  std::u16string w = u"  a b  ";
  NvxTrimLeadingW(w, u' ');
  NvxTrimTrailingW(w, u' ');
  EXPECT_EQ(w, u"a b");
  NvxReplaceCharW(w, u' ', u'_');
  EXPECT_EQ(w, u"a_b");
  s = "a.b.c";
  NvxReplaceChar(s, '.', '/');
  EXPECT_EQ(s, "a/b/c");

  w = u"aaa";
  // The scan runs from left to right without overlap: the first two letters become "b" and the
  // single "a" left over stays.
  NvxReplaceAllW(w, u"aa", u"b");
  EXPECT_EQ(w, u"ba");
  w = u"abc";
  NvxReplaceAllW(w, u"", u"x");
  EXPECT_EQ(w, u"abc");
  w = u"x-y-z";
  // Inserted text is not searched again; otherwise a replacement that contains the search text
  // would never end.
  NvxReplaceAllW(w, u"-", u"--");
  EXPECT_EQ(w, u"x--y--z");
  // Characters outside code page 1252 are not taken for "?".
  w = u"a?\u4E2D\U0001F600";
  NvxReplaceAllW(w, u"?", u"!");
  EXPECT_EQ(w, u"a!\u4E2D\U0001F600");

  w = u"Hans^Meier";
  NvxSwapCaretPartsW(w);
  EXPECT_EQ(w, u"Meier^Hans");
  w = u"Meier";
  NvxSwapCaretPartsW(w);
  EXPECT_EQ(w, u"Meier");
  s = "a^b^c";
  // The first caret divides the text: "a" moves behind "b^c".
  NvxSwapCaretParts(s);
  EXPECT_EQ(s, "b^c^a");
  s = "Hans^Meier";
  // The limit applies to the swapped result: "Meier^Hans" is cut to seven characters. Cutting
  // first would have given "Me^Hans".
  NvxSwapCaretPartsShort(s, 7);
  EXPECT_EQ(s, "Meier^H");
}

TEST(NvxShortStr, HeapCopies) {
  // The numbers are the first and last position, not a start and a count: 2 to 4 gives three
  // letters. A last position behind the end is held to the end, and one before the start gives an
  // empty string, not a null pointer.
  PNvxShortStr p = NvxNewSubStr("abcdef", 2, 4);
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, "bcd");
  EXPECT_EQ(*NvxNewSubStr("abcdef", 5, 99), "ef");
  EXPECT_EQ(*NvxNewSubStr("abcdef", 4, 3), "");
  EXPECT_EQ(NvxNewSubStr(std::string(300, 'x'), 1, 300)->size(), 255u);
  NvxNewStr(std::string(300, 'y'), p);
  EXPECT_EQ(p->size(), 255u);
  NvxDisposeStr(p);
  EXPECT_FALSE(p);
  NvxDisposeStr(p); // nothing to free
}

// ---------------------------------------------------------------------------
// Counted wide strings

TEST(NvxCounted, LayoutAndCopies) {
  // Two bytes of count, then room for eight characters of two bytes each, low byte first: U+20AC
  // is stored as AC 20. The 0xEE filling shows any write beyond the text.
  std::vector<uint8_t> buffer(2 + 2 * 8, 0xEE);
  // The limit of 100 is larger than the buffer; this works only because the text has just two
  // characters.
  NvxWideToCounted(buffer.data(), u"A\u20AC", 100);
  EXPECT_EQ(buffer[0], 2);
  EXPECT_EQ(buffer[1], 0);
  EXPECT_EQ(buffer[2], 0x41);
  EXPECT_EQ(buffer[3], 0x00);
  EXPECT_EQ(buffer[4], 0xAC);
  EXPECT_EQ(buffer[5], 0x20);
  EXPECT_EQ(buffer[6], 0xEE); // nothing written behind the characters
  EXPECT_EQ(NvxCountedLength(buffer.data()), 2);
  EXPECT_EQ(NvxCountedToWide(buffer.data()), u"A\u20AC");
  // A null pointer reads as an empty string.
  EXPECT_EQ(NvxCountedToWide(nullptr), u"");
  EXPECT_EQ(NvxCountedCharPos(u'\u20AC', buffer.data()), 2);
  EXPECT_EQ(NvxCountedCharPos(u'x', buffer.data()), 0);

  std::vector<uint8_t> copy(buffer.size());
  NvxCountedCopy(copy.data(), buffer.data());
  EXPECT_EQ(NvxCountedToWide(copy.data()), u"A\u20AC");
  NvxCountedLCopy(copy.data(), buffer.data(), 1);
  EXPECT_EQ(NvxCountedToWide(copy.data()), u"A");

  NvxPWideCharToCounted(copy.data(), u"xyz", 2);
  EXPECT_EQ(NvxCountedToWide(copy.data()), u"xy");
  // Filled with 9 so that a missing terminating zero shows up. The limit of 3 below leaves the
  // fourth element for that zero.
  char16_t zero[4] = {9, 9, 9, 9};
  NvxCountedToPWideChar(zero, buffer.data(), 3);
  EXPECT_EQ(std::u16string(zero), u"A\u20AC");
  NvxCountedToPWideChar(zero, buffer.data(), 1);
  EXPECT_EQ(std::u16string(zero), u"A");

  // Eight characters fill the 18-byte buffer exactly, so the swap has to work within that space.
  NvxWideToCounted(buffer.data(), u"Hans^Meier", 8);
  NvxSwapCaretPartsCounted(buffer.data());
  EXPECT_EQ(NvxCountedToWide(buffer.data()), u"Mei^Hans"); // "Hans^Mei" swapped, count kept
}

TEST(NvxCounted, CountIsHeldTo65535) {
  const std::u16string text(70000, u'x');
  std::vector<uint8_t> buffer(2 + 2 * 70000);
  // The count has 16 bits. Without the clamp, 70000 would wrap to 4464 and most of the text would
  // be lost.
  NvxWideToCounted(buffer.data(), text, 100000);
  EXPECT_EQ(NvxCountedLength(buffer.data()), 65535);
  EXPECT_EQ(NvxCountedToWide(buffer.data()).size(), 65535u);
  // A negative limit counts as 0 and still writes the count, so the old 65535 does not remain.
  NvxWideToCounted(buffer.data(), text, -1);
  EXPECT_EQ(NvxCountedLength(buffer.data()), 0);
}
