// Case, character classes, the OEM/ANSI tables, transliteration and HTML entities.

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "tests/support/IconvReference.h"

namespace {

// One byte converted by the C library from one code page to the other, or
// nothing where the target has no such character.
std::optional<uint8_t> IconvConvert(const char* from, const char* to, uint8_t byte) {
  // The byte goes over as a string of length one, so a zero byte is converted like the others
  // instead of ending the text.
  const std::optional<std::string> out = nvxtest::IconvConvert(from, to, std::string(1, char(byte)));
  // An answer of no bytes or of several counts as no counterpart. Otherwise the first byte of a
  // longer replacement would be compared as if it were the whole result.
  if (!out || out->size() != 1) return std::nullopt;
  return static_cast<uint8_t>((*out)[0]);
}

// The engine's own exceptions to the code pages (from > to).
const std::map<uint8_t, uint8_t> kOemToAnsiExceptions = {
    {0x0F, 0xA4}, {0x14, 0xB6}, {0x15, 0xA7}, {0xB0, 0xA6}, {0xB1, 0xA6}, {0xB2, 0xA6}, {0xB3, 0xA6},
    {0xB4, 0xA6}, {0xB9, 0xA6}, {0xBA, 0xA6}, {0xBB, 0x2B}, {0xBC, 0x2B}, {0xBF, 0x2B}, {0xC0, 0x2B},
    {0xC1, 0x2D}, {0xC2, 0x2D}, {0xC3, 0x2B}, {0xC4, 0x2D}, {0xC5, 0x2B}, {0xC8, 0x2B}, {0xC9, 0x2B},
    {0xCA, 0x2D}, {0xCB, 0x2D}, {0xCC, 0xA6}, {0xCD, 0x2D}, {0xCE, 0x2B}, {0xD5, 0x69}, {0xD9, 0x2B},
    {0xDA, 0x2B}, {0xDB, 0xA6}, {0xDC, 0x5F}, {0xDF, 0xAF}, {0xF2, 0x3D}, {0xFE, 0xA6}, {0xFF, 0xFF},
};
// Not the reverse of the map above: several bytes share one target here, such as 0x84, 0x93 and
// 0x94, which become the plain quote 0x22. Converting to OEM and back therefore can't restore
// every text. Code page 1252 assigns no character to 0x81, 0x8D, 0x8F, 0x90 and 0x9D, so these
// need an entry in any case.
const std::map<uint8_t, uint8_t> kAnsiToOemExceptions = {
    {0x80, 0x5F}, {0x81, 0x5F}, {0x82, 0x27}, {0x84, 0x22}, {0x85, 0x2E}, {0x86, 0xC5}, {0x87, 0xCE},
    {0x88, 0x5E}, {0x89, 0x25}, {0x8A, 0x53}, {0x8B, 0x3C}, {0x8C, 0x4F}, {0x8D, 0x5F}, {0x8E, 0x5A},
    {0x8F, 0x5F}, {0x90, 0x5F}, {0x91, 0x27}, {0x92, 0x27}, {0x93, 0x22}, {0x94, 0x22}, {0x95, 0x07},
    {0x96, 0x2D}, {0x97, 0x2D}, {0x98, 0x7E}, {0x99, 0x54}, {0x9A, 0x73}, {0x9B, 0x3E}, {0x9C, 0x6F},
    {0x9D, 0x5F}, {0x9E, 0x7A}, {0x9F, 0x59}, {0xFF, 0xFF},
};

// Compares one direction of the conversion with the C library for all 256 bytes. A listed byte
// must give the listed value, and an unlisted one must give what the library gives. A byte without
// a counterpart fails unless it is listed, so the map has to be complete as well as correct.
void ExpectTableFollowsCodePages(char (*convert)(char), const char* from, const char* to,
                                 const std::map<uint8_t, uint8_t>& exceptions) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    const uint8_t ours = static_cast<uint8_t>(convert(static_cast<char>(b)));
    const std::optional<uint8_t> counterpart = IconvConvert(from, to, static_cast<uint8_t>(b));
    const auto exception = exceptions.find(static_cast<uint8_t>(b));
    if (exception != exceptions.end()) {
      EXPECT_EQ(ours, exception->second) << from << " byte " << b;
      // An exception is a real difference from the code pages.
      if (counterpart) {
        // This keeps the maps free of needless entries: one that merely repeats the library's
        // answer fails here.
        EXPECT_NE(*counterpart, exception->second) << from << " byte " << b;
      }
    } else {
      // The fatal form is needed because the next line reads the optional. It leaves only this
      // helper, so the caller still goes on to the other direction.
      ASSERT_TRUE(counterpart.has_value()) << from << " byte " << b << " has no counterpart and no exception";
      EXPECT_EQ(ours, *counterpart) << from << " byte " << b;
    }
  }
}

} // namespace

TEST(NvxCharSets, OemAnsiTablesFollowTheCodePagesExceptWhereListed) {
  ExpectTableFollowsCodePages(NvxOemToAnsiChar, "CP850", "CP1252", kOemToAnsiExceptions);
  ExpectTableFollowsCodePages(NvxAnsiToOemChar, "CP1252", "CP850", kAnsiToOemExceptions);
  // Two pairs written out by hand, independent of the C library: the letter ä is 0x84 in code page
  // 850 and 0xE4 in 1252, while the curly quote 0x93 takes its value from the exceptions.
  EXPECT_EQ(static_cast<uint8_t>(NvxOemToAnsiChar('\x84')), 0xE4);
  EXPECT_EQ(NvxAnsiToOemChar('\x93'), '\x22');
}

TEST(NvxCharSets, OemAnsiStringForms) {
  // The two 0xC4 bytes are horizontal box lines in OEM and become hyphens through the exceptions.
  // On the way back a hyphen stays a hyphen, so only the four letters return to their first form.
  std::string text = "\x84\x94\x81\xE1 \xC4\xC4";
  NvxOemToAnsi(text);
  EXPECT_EQ(text, "\xE4\xF6\xFC\xDF --");
  NvxAnsiToOem(text);
  EXPECT_EQ(text, "\x84\x94\x81\xE1 --");

  // This has to be an array, not a pointer to a literal, because the conversion writes into it.
  char zero[] = "\x84x\x94";
  NvxOemToAnsiPChar(zero);
  EXPECT_STREQ(zero, "\xE4x\xF6");

  // The wide forms treat a character below 256 as a byte of the source code page: 0x84 gives
  // U+00E4 and 0x93 gives U+00F4. U+20AC has no such byte value and stays.
  std::u16string wide = u"\u0084\u20AC\u0093";
  NvxOemToAnsiW(wide); // only characters below 256
  EXPECT_EQ(wide, u"\u00E4\u20AC\u00F4");
  std::u16string quotes = u"\u0093a\u0094";
  NvxAnsiToOemW(quotes);
  EXPECT_EQ(quotes, u"\"a\"");
}

TEST(NvxCase, UpperAndLowerCaseOfTheLatin1Range) {
  EXPECT_EQ(NvxUpCase('a'), 'A');
  EXPECT_EQ(NvxUpCase('\xE4'), '\xC4');
  // This pair breaks the usual distance of 0x20 between small and capital letters: 0xFF minus 0x20
  // would be 0xDF, the sharp s. The capital of ÿ sits at 0x9F in code page 1252.
  EXPECT_EQ(NvxUpCase('\xFF'), '\x9F');
  EXPECT_EQ(NvxUpCase('\xDF'), '\xDF'); // sharp s has no capital here
  EXPECT_EQ(NvxUpCase('\xF7'), '\xF7'); // division sign
  EXPECT_EQ(NvxUpCase('\x9A'), '\x9A'); // š of code page 1252 stays
  EXPECT_EQ(NvxLowCaseW(0x9F), 0xFF);
  EXPECT_EQ(NvxLowCaseW(0xD7), 0xD7); // multiplication sign
  EXPECT_EQ(NvxLowCaseW(u'\u00C9'), u'\u00E9');
  EXPECT_EQ(NvxUpCaseW(0x0101), 0x0101);
  // The byte form and the wide form must agree for all 256 values, and lowering must undo each
  // change made by raising.
  for (int c = 0; c < 256; ++c) {
    const char16_t up = NvxUpCaseW(static_cast<char16_t>(c));
    EXPECT_EQ(up, static_cast<uint8_t>(NvxUpCase(static_cast<char>(c)))) << c;
    // Characters that raising leaves alone are skipped, since a capital such as A would come back
    // from lowering as a, not as itself.
    if (up != c) {
      EXPECT_EQ(NvxLowCaseW(up), c) << c;
    }
  }

  // The literal is split after \xDF because the following e would otherwise be read as one more
  // hex digit.
  std::string s = "stra\xDF" "e \xE9t\xE9";
  NvxUpperCaseInPlace(s);
  EXPECT_EQ(s, "STRA\xDF" "E \xC9T\xC9");
  std::u16string w = u"M\u00FCller\u0101";
  NvxUpperCaseInPlaceW(w);
  EXPECT_EQ(w, u"M\u00DCLLER\u0101");
  NvxLowerCaseInPlaceW(w);
  EXPECT_EQ(w, u"m\u00FCller\u0101");
}

// The language's Upper and Lower map each character through code page 1252
// and its case table; a character outside the code page stays.
TEST(NvxCase, CaseThroughTheCodePageForEveryCharacter) {
  // A 32-bit counter is needed: a char16_t would wrap from 0xFFFF to 0 and repeat the loop for
  // ever.
  for (uint32_t c = 0; c <= 0xFFFF; ++c) {
    const auto ch = static_cast<char16_t>(c);
    const int byte = NvxUtf16ToCodePageChar(ch, TNvxCodePage::Ansi1252);
    // The case tables are those of the code page's bytes.
    const auto through = [&](char16_t (*Case)(char16_t)) {
      // Computes the expected character by the route char, byte, case table, char. For U+00FF the
      // byte is 0xFF, its capital is 0x9F, and code page 1252 turns that into U+0178. NvxUpCaseW
      // alone would stop at 0x9F, which is a control character in Unicode.
      return byte < 0 ? ch
                      : NvxCodePageToUtf16Char(static_cast<uint8_t>(Case(static_cast<char16_t>(byte))),
                                               TNvxCodePage::Ansi1252);
    };
    std::u16string upper(1, ch), lower(1, ch);
    NvxUpperCaseCodePageW(upper);
    NvxLowerCaseCodePageW(lower);
    // The fatal form stops at the first mismatch, so a broken table doesn't report tens of
    // thousands of failures.
    ASSERT_EQ(upper[0], through(NvxUpCaseW)) << c;
    ASSERT_EQ(lower[0], through(NvxLowCaseW)) << c;
  }
}

TEST(NvxCharClasses, LettersAndIdentifierCharacters) {
  EXPECT_FALSE(NvxIsLetter('\xE9'));
  EXPECT_TRUE(NvxIsLetter('\xDF'));
  // The failing byte is printed as a number, since a lone byte of code page 1252 may not be
  // readable in the log.
  for (char c : std::string("aZ\xC4\xD6\xDC\xE4\xF6\xFC")) EXPECT_TRUE(NvxIsLetter(c)) << int(c);
  for (char c : std::string("1_-@ \xC0\xFF")) EXPECT_FALSE(NvxIsLetter(c)) << int(c);
  EXPECT_TRUE(NvxIsLetterW(u'\u00FC'));
  EXPECT_FALSE(NvxIsLetterW(u'\u0101'));

  // The samples sit on the edges of the ranges: @ directly precedes A and is accepted, while the
  // neighbours [ after Z, ` before a and { after z in the next loop are refused.
  for (char c : std::string("-09@AZaz_\xC4\xDF\xFC")) EXPECT_TRUE(NvxIsIdentChar(c)) << int(c);
  for (char c : std::string(" .[`{\xE9")) EXPECT_FALSE(NvxIsIdentChar(c)) << int(c);
  EXPECT_TRUE(NvxIsIdentCharW(u'_'));
  EXPECT_FALSE(NvxIsIdentCharW(u'\u0141'));

  EXPECT_TRUE(NvxIsPrintable(' '));
  EXPECT_FALSE(NvxIsPrintable('\x1F'));
  EXPECT_TRUE(NvxIsPrintable('\x80'));
  EXPECT_TRUE(NvxIsDigit('7'));
  EXPECT_FALSE(NvxIsDigit('a'));

  EXPECT_TRUE(NvxCharInShortSet('c', "abc"));
  EXPECT_TRUE(NvxCharInShortSet('t', "abcdefghijklmnopqrst")); // 20th character
  EXPECT_FALSE(NvxCharInShortSet('u', "abcdefghijklmnopqrstu")); // 21st does not count
}

TEST(NvxTransliterate, GermanLettersForDbaseNames) {
  EXPECT_EQ(NvxTransliterateChar('\xC4'), "AE");
  EXPECT_EQ(NvxTransliterateChar('\xF6'), "OE");
  EXPECT_EQ(NvxTransliterateChar('\xFC'), "UE");
  EXPECT_EQ(NvxTransliterateChar('\xDF'), "SS");
  EXPECT_EQ(NvxTransliterateChar('-'), "");
  EXPECT_EQ(NvxTransliterateChar('x'), "x");

  // The results show a limit of ten characters, counted after the replacement. In the first name
  // the sharp s becomes SS and the hyphen vanishes, which gives exactly ten. In the second, M, UE,
  // ller, L and UE already fill the ten, so the rest of the name is dropped.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Gro\xDF-Gerau", "GroSSGerau"},
      {"M\xFCller-L\xFC" "denscheidt", "MUEllerLUE"},
      {"Kurz", "Kurz"},
      {"", ""},
      {"123456789\xDF", "123456789S"}, // a two-letter form cut at 10
  };
  // Each case is taken by value because the conversion changes its argument in place.
  for (Case c : cases) {
    NvxTransliterate(c.in);
    EXPECT_EQ(c.in, c.out);
  }
}

TEST(NvxHtml, CharacterEntities) {
  EXPECT_EQ(NvxCharToHtmlEntity('<'), "&lt;");
  EXPECT_EQ(NvxCharToHtmlEntity('"'), "&quot;");
  EXPECT_EQ(NvxCharToHtmlEntity('\xA2'), "&cslash;");
  EXPECT_EQ(NvxCharToHtmlEntity('\xA9'), "&copy;");
  EXPECT_EQ(NvxCharToHtmlEntity('\xC3'), "&#195;");
  EXPECT_EQ(NvxCharToHtmlEntity('\xDF'), "&szlig;");
  EXPECT_EQ(NvxCharToHtmlEntity('\xC6'), "&AElig;");
  EXPECT_EQ(NvxCharToHtmlEntity('\xFF'), "&#255;");
  EXPECT_EQ(NvxCharToHtmlEntity('a'), "a");
  EXPECT_EQ(NvxCharToHtmlEntity('\''), "'");
  EXPECT_EQ(NvxCharToHtmlEntityW(0x20AC), u"\u20AC");
  EXPECT_EQ(NvxCharToHtmlEntityW(u'\u00E4'), u"&auml;");
  EXPECT_EQ(NvxCharToHtmlEntityW(u'&'), u"&amp;");

  // Every character from 128 on is an entity; the named ones are exactly these.
  const std::string named = "\xA2\xA9\xC0\xC1\xC2\xC4\xC5\xC6\xC8\xC9\xCA\xCC\xCD\xCE\xD1\xD2\xD3\xD4\xD6\xD8\xD9"
                            "\xDA\xDB\xDC\xDF\xE0\xE1\xE2\xE4\xE5\xE6\xE8\xE9\xEA\xEC\xED\xEE\xF1\xF2\xF3\xF4"
                            "\xF6\xF8\xF9\xFA\xFB\xFC";
  for (int c = 128; c < 256; ++c) {
    const std::string entity = NvxCharToHtmlEntity(static_cast<char>(c));
    const bool isNamed = named.find(static_cast<char>(c)) != std::string::npos;
    // A numeric entity starts with &#, anything else counts as named. Comparing with isNamed works
    // both ways: a missing name fails, and so does an unexpected one.
    EXPECT_EQ(entity.substr(0, 2) != "&#", isNamed) << c << " " << entity;
    EXPECT_EQ(entity.back(), ';') << c;
  }
}

TEST(NvxHtml, EncodeExceptKeepsTheGivenCharacters) {
  // The ampersand is not in the list of kept characters and is encoded, while the tags and quotes
  // survive.
  std::u16string wide = u"<a href=\"x\">\u00C4&\u20AC</a>";
  EXPECT_EQ(NvxHtmlEncodeExceptW(wide, u"<>=\""), 0);
  EXPECT_EQ(wide, u"<a href=\"x\">&Auml;&amp;\u20AC</a>");

  // The string form and the single-character form differ for 0x80: here it is kept, while
  // NvxCharToHtmlEntity turns the same byte into a numeric entity.
  std::string text = "\xE4<\x80";
  EXPECT_EQ(NvxHtmlEncodeExcept(text, "<"), 0);
  EXPECT_EQ(text, "&auml;<\x80"); // the euro sign is above 255 as a wide character
}
