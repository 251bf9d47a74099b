/*
 * Checks text helpers through fixed tables and one randomised comparison: number conversion, case
 * and position helpers, tokenizers, zero-terminated wide strings, and strings stored with a length
 * on a stream. The tokenizers keep no state of their own in these calls: the caller carries the
 * 1-based position and the token from one call to the next, and the single-byte tokenizer is held
 * to the results of the wide one. The stream tests write into a memory stream, rewind it, and read
 * back in the order of writing, since the bytes carry nothing but counts and characters. Accented
 * letters and the euro sign recur because the single-byte side uses code page 1252.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/hvUtils.h"

// ---------------------------------------------------------------------------
// Numbers and small texts

TEST(hvHexToInt, BothCasesAndThirtyTwoBits) {
  struct Case {
    const char* text;
    // The result is signed, so eight digits fill all 32 bits and "ffffffff" reads as -1. With nine
    // digits the leading ones fall out at the top: "123456789" keeps 0x23456789. An empty text
    // gives 0 and raises nothing.
    int32_t value;
  } cases[] = {{"", 0},          {"0", 0},          {"ff", 255},          {"FF", 255},
               {"1A2b", 0x1A2B}, {"ffffffff", -1},  {"7fffffff", 0x7FFFFFFF}, {"123456789", 0x23456789}};
  for (const Case& c : cases) EXPECT_EQ(hvHexToInt(c.text), c.value) << c.text;
}

TEST(hvHexToInt, OtherCharactersRaise) {
  // Neither a sign nor a 0x prefix belongs to the accepted form, and a blank between digits is
  // refused as well.
  for (const char* text : {"g", "1 2", "-1", "0x10", "\xE4"}) EXPECT_THROW(hvHexToInt(text), platform::EConvertError) << text;
  try {
    hvHexToInt("1g");
  } catch (const platform::EConvertError& e) {
    // The message quotes the whole input, not just the character that failed.
    EXPECT_STREQ(e.what(), "'1g' is not a valid hexadecimal number");
  }
}

TEST(hvFloatToStr, FifteenDecimalsWithinSeventeenCharacters) {
  struct Case {
    // The limit of seventeen counts the zero and the point but not a minus sign: 1/3 takes "0."
    // plus fifteen decimals, and -1/3 is one character longer. For 1234567890123456.5 the sixteen
    // digits and the point use up the room, so the half is dropped without rounding up to ...457.
    // Whole numbers are written out in full even beyond the limit, as 1.5e20 with 21 digits. A
    // value that comes out as zero loses its minus sign.
    double value;
    const char* text;
  } cases[] = {
      {2.5, "2.5"},
      {100, "100"},
      {-0.125, "-0.125"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {-1.0 / 3, "-0.333333333333333"},
      {0.1, "0.1"},
      {123.456, "123.456"},
      {0, "0"},
      {-0.0, "0"},
      {-1e-20, "0"},
      {1e-15, "0.000000000000001"},
      {1234567890123456.5, "1234567890123456"},
      {1e16, "10000000000000000"},
      {-1e16, "-10000000000000000"},
      {1.5e20, "150000000000000000000"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
  };
  for (const Case& c : cases) EXPECT_EQ(hvFloatToStr(c.value), c.text) << c.text;
}

TEST(hvFloatToStr, KeepsThePointUnderAnyLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The string must be copied, because the next setlocale call may overwrite the storage that the
  // returned pointer refers to.
  const std::string saved = previous ? previous : "C";
  // A failed setlocale leaves the locale as it was, so skipping here needs no restoring.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale installed";
  // Both conversions have to run while the comma locale is active. The locale belongs to the whole
  // process, so it is put back before the results are compared and later tests don't inherit it.
  const std::string text = hvFloatToStr(2.5);
  const long double parsed = hvStrToFloat("1.25");
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(text, "2.5");
  EXPECT_EQ(parsed, 1.25L);
}

TEST(hvStrToFloat, AcceptedTexts) {
  // Blanks around the number are ignored, a plus sign is allowed, and the digits may be missing on
  // one side of the point, though not on both.
  struct Case {
    const char* text;
    long double value;
  } cases[] = {{"1.5", 1.5L},  {" -2.25 ", -2.25L}, {"+3", 3},        {".5", 0.5L},   {"1.", 1},
               {"1e3", 1000}, {"1.5E-2", 0.015L}, {"2e+1", 20},     {"007", 7},     {"0", 0}};
  for (const Case& c : cases) EXPECT_EQ(hvStrToFloat(c.text), c.value) << c.text;
  // An exact comparison with the long double constant: where long double is wider than double,
  // parsing through a double would give a different value and fail here.
  EXPECT_EQ(hvStrToFloat("0.1"), 0.1L);
}

TEST(hvStrToFloat, RejectedTextsRaiseTheConversionError) {
  // Hexadecimal, "inf" and "nan" are forms that the C library's strtod accepts, so a bare call to
  // it would not meet this list. "1e99999" is well formed but beyond the range of long double, and
  // raises the same error.
  for (const char* text : {"", " ", "1,5", "abc", "1e", "1.5x", "--1", ".", "+", "1 2", "e5", "0x10", "inf", "nan",
                           "1e99999"})
    EXPECT_THROW(hvStrToFloat(text), platform::EConvertError) << text;
  try {
    hvStrToFloat("3,\xE4");
  } catch (const platform::EConvertError& e) {
    EXPECT_STREQ(e.what(), "3,\xC3\xA4 is not a valid floating point number"); // the text in UTF-8
  }
}

TEST(hvSmallTexts, LastCharPosAndUpCase) {
  // Positions count from 1, which leaves 0 free to mean that the character does not occur.
  EXPECT_EQ(hvLastCharPos('a', "banana"), 6);
  EXPECT_EQ(hvLastCharPos('b', "banana"), 1);
  EXPECT_EQ(hvLastCharPos('x', "banana"), 0);
  EXPECT_EQ(hvLastCharPos('x', ""), 0);
  EXPECT_EQ(hvUpCaseW(u'a'), u'A');
  EXPECT_EQ(hvUpCaseW(u'z'), u'Z');
  EXPECT_EQ(hvUpCaseW(u'A'), u'A');
  // Letters outside a to z stay as they are. The brace in the next case directly follows 'z' in
  // the character set, so it catches an upper bound that is one too high.
  EXPECT_EQ(hvUpCaseW(u'\u00E4'), u'\u00E4');
  EXPECT_EQ(hvUpCaseW(u'{'), u'{');
}

TEST(hvSmallTexts, RandomWordLengthsAndLetters) {
  // The words are random, so each draw is checked against the bounds and not against a fixed text.
  for (int i = 0; i < 200; ++i) {
    const std::u16string word = hvRandomWord(3, 6);
    ASSERT_GE(word.size(), 3u);
    ASSERT_LE(word.size(), 6u);
    for (char16_t ch : word) ASSERT_TRUE(ch >= u'a' && ch <= u'z');
  }
  EXPECT_EQ(hvRandomWord(4, 4).size(), 4u);
  // A maximum below the minimum gives way to the minimum, so 5 and 2 yield five letters. The
  // negative minimum in the next line yields an empty word.
  EXPECT_EQ(hvRandomWord(5, 2).size(), 5u);
  EXPECT_EQ(hvRandomWord(-3, 0).size(), 0u);
}

// ---------------------------------------------------------------------------
// Tokens

namespace {

// Collects the tokens until the tokenizer returns false. Whatever that last call leaves in the
// token is dropped, because only a true result marks a token.
std::vector<std::u16string> AllTokensW(std::u16string_view text, char16_t separator, char16_t bracket) {
  std::vector<std::u16string> tokens;
  std::u16string token;
  int32_t pos = 1;
  while (hvNextTokenW(text, separator, bracket, token, pos)) tokens.push_back(token);
  return tokens;
}

} // namespace

TEST(hvNextTokenW, BracketsHoldSeparators) {
  // Starts with old content so that the final check can show the token being cleared by a call at
  // the end of the text.
  std::u16string token = u"old";
  int32_t pos = 1;
  const std::u16string text = u"a, (b,c) , d";
  EXPECT_TRUE(hvNextTokenW(text, u',', u'(', token, pos));
  EXPECT_EQ(token, u"a");
  EXPECT_TRUE(hvNextTokenW(text, u',', u'(', token, pos));
  EXPECT_EQ(token, u"b,c");
  EXPECT_TRUE(hvNextTokenW(text, u',', u'(', token, pos));
  EXPECT_EQ(token, u"d");
  EXPECT_FALSE(hvNextTokenW(text, u',', u'(', token, pos));
  EXPECT_EQ(token, u"");
}

TEST(hvNextTokenW, TableOfCases) {
  // An empty token counts between two separators but not after a trailing one: "a,,b" gives three
  // tokens, "a," gives one. A bracket of 0 switches brackets off, and a quote closes itself. In
  // "(a)b,c" the comma after the closing bracket splits again, but in "(a(b)c),d", with its two
  // closing brackets, it does not, and the rest of the text comes back as one token.
  struct Case {
    std::u16string text;
    char16_t separator;
    char16_t bracket;
    std::vector<std::u16string> tokens;
  } cases[] = {
      {u"a,,b", u',', 0, {u"a", u"", u"b"}},
      {u"a,", u',', 0, {u"a"}},
      {u"", u',', 0, {}},
      {u"   ", u',', 0, {}},
      {u" \t a b \r\n, c", u',', 0, {u"a b", u"c"}},
      {u"\"x,y\",z", u',', u'"', {u"x,y", u"z"}},
      {u"[a;b];c", u';', u'[', {u"a;b", u"c"}},
      {u"{a,b}", u',', u'{', {u"a,b"}},
      {u"(a)b,c", u',', u'(', {u"a)b", u"c"}},           // text after the bracket stays in the token
      {u"(a(b)c),d", u',', u'(', {u"a(b)c),d"}},         // brackets do not nest
      {u"(a,b)", u',', 0, {u"(a", u"b)"}},               // no bracket recognised
      {u"x (a,b)", u',', u'(', {u"x (a", u"b)"}},        // a bracket counts only at the start
      {u"( a , b ) ,c", u',', u'(', {u" a , b ", u"c"}}, // blanks inside the bracket stay
  };
  for (const Case& c : cases) EXPECT_EQ(AllTokensW(c.text, c.separator, c.bracket), c.tokens) << NvxUtf16ToUtf8(c.text);
}

TEST(hvNextTokenW, OnlyBlanksLeftKeepsTheToken) {
  std::u16string token;
  int32_t pos = 1;
  EXPECT_TRUE(hvNextTokenW(u"a, ", u',', 0, token, pos));
  // After "a," only a blank is left, so the call returns false and the token still holds "a". A
  // call at the very end of the text clears it instead, so callers must go by the return value and
  // not by the token.
  EXPECT_FALSE(hvNextTokenW(u"a, ", u',', 0, token, pos));
  EXPECT_EQ(token, u"a");
  pos = 0; // positions below 1 start at the beginning
  EXPECT_TRUE(hvNextTokenW(u"q", u',', 0, token, pos));
  EXPECT_EQ(token, u"q");
}

// Single-byte tokens equal the tokens of the text converted through code page 1252.
TEST(hvNextToken, AgreesWithTheWideTokenizerOnCodePage1252) {
  // The literal has thirteen characters; the length of 14 takes in its terminating zero as well,
  // so zeros also turn up in the texts and as separator or bracket.
  const std::string alphabet = std::string("a,;( )\t\"\x80\xE4\x9F\xFF\x81", 14);
  // The fixed seed repeats the same sequence on each run, so a failure can be reproduced with the
  // same library.
  std::mt19937 random(12345);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<size_t> length(0, 12);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (size_t n = length(random); n > 0; --n) text += alphabet[pick(random)];
    const char separator = alphabet[pick(random)];
    // Every third round runs without a bracket; the others may draw any character of the alphabet,
    // even the separator itself.
    const char bracket = round % 3 == 0 ? '\0' : alphabet[pick(random)];
    const std::u16string wide = NvxAnsiToWide(text);
    // Each byte of the code page becomes one wide character, so taking the first element is
    // enough, and positions in both texts can be compared directly.
    const char16_t wideSeparator = NvxAnsiToWide(std::string(1, separator))[0];
    const char16_t wideBracket = bracket == 0 ? u'\0' : NvxAnsiToWide(std::string(1, bracket))[0];
    std::string token = "?";
    std::u16string wideToken = u"?";
    int32_t pos = 1, widePos = 1;
    // The texts have at most 12 characters, so 20 calls are ample, and the bound ends the loop
    // even if a tokenizer stops advancing.
    for (int step = 0; step < 20; ++step) {
      const bool found = hvNextToken(text, separator, bracket, token, pos);
      const bool wideFound = hvNextTokenW(wide, wideSeparator, wideBracket, wideToken, widePos);
      ASSERT_EQ(found, wideFound);
      ASSERT_EQ(pos, widePos);
      // Compared before the loop is left, so both versions must also agree on what a false result
      // leaves in the token.
      ASSERT_EQ(NvxAnsiToWide(token), wideToken);
      if (!found) break;
    }
  }
}

TEST(hvNextToken, CodePage1252SeparatorAndShortTokens) {
  std::string token;
  int32_t pos = 1;
  const std::string text = "\xE4\xF6\x80\xFC";
  EXPECT_TRUE(hvNextToken(text, '\x80', 0, token, pos));
  EXPECT_EQ(token, "\xE4\xF6");
  EXPECT_TRUE(hvNextToken(text, '\x80', 0, token, pos));
  EXPECT_EQ(token, "\xFC");

  pos = 1;
  // The limit of 4 shortens the token but not the step forward: "ef" is skipped and the next call
  // gives "gh".
  EXPECT_TRUE(hvNextTokenShort("abcdef,gh", ',', 0, token, pos, 4));
  EXPECT_EQ(token, "abcd");
  EXPECT_TRUE(hvNextTokenShort("abcdef,gh", ',', 0, token, pos, 4));
  EXPECT_EQ(token, "gh");
  pos = 1;
  // A limit above 255 is cut down to 255, the longest text a one-byte length can describe.
  EXPECT_TRUE(hvNextTokenShort(std::string(300, 'x'), ',', 0, token, pos, 1000));
  EXPECT_EQ(token.size(), 255u);
}

TEST(hvSplitAndJoin, ListsThroughCodePage1252) {
  std::vector<std::string> list = {"keep"};
  // Splitting appends to the list, so the existing entry stays in front.
  hvSplitToList(u"x, (y,z), \u00E4", u',', u'(', list);
  EXPECT_EQ(list, (std::vector<std::string>{"keep", "x", "y,z", "\xE4"}));
  // Each entry gets its own pair of quotes, and the separator stands between entries, not after
  // the last. With 0 for both, the entries are simply run together.
  EXPECT_EQ(hvJoinList(list, u',', u'"'), u"\"keep\",\"x\",\"y,z\",\"\u00E4\"");
  EXPECT_EQ(hvJoinList(list, 0, 0), u"keepxy,z\u00E4");
  EXPECT_EQ(hvJoinList({}, u',', u'"'), u"");
  EXPECT_EQ(hvJoinList({"a", "b"}, u';', 0), u"a;b");
}

// ---------------------------------------------------------------------------
// Wide zero-terminated strings

TEST(hvWStr, LengthsAndCopies) {
  const char16_t* text = u"abcdef";
  EXPECT_EQ(hvWStrLen(text), 6u);
  EXPECT_EQ(hvWStrLen(nullptr), 0u);
  EXPECT_EQ(hvWStrEnd(text), text + 6);
  EXPECT_EQ(hvWStrPas(text), u"abcdef");
  EXPECT_EQ(hvWStrPas(nullptr), u"");

  char16_t buffer[8];
  // The filler makes it visible if a copy writes past its terminating zero.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // The limit counts characters without the zero, so a limit of 3 writes four elements. A buffer
  // therefore needs room for the limit plus one, as the eight elements do for the limit of 7
  // below.
  hvWStrLCopy(buffer, text, 3);
  EXPECT_EQ(std::u16string(buffer, 5), std::u16string(u"abc\0#", 5)); // three characters, a zero, untouched
  hvWStrCopy(buffer, u"xy");
  EXPECT_EQ(std::u16string(buffer, 3), std::u16string(u"xy\0", 3));
  hvWStrCopy(buffer, nullptr);
  EXPECT_EQ(buffer[0], u'\0');
  hvWStrPLCopy(buffer, u"0123456789", 7);
  EXPECT_EQ(std::u16string(buffer, 8), std::u16string(u"0123456\0", 8));
  hvWStrPLCopy(buffer, u"ab", 7);
  EXPECT_EQ(std::u16string(buffer, 3), std::u16string(u"ab\0", 3));
}

TEST(hvWStr, ToShortStringConvertsThroughCodePage1252) {
  std::string dest = "old";
  // The explicit length keeps the characters behind the inner zero in the source, so the test can
  // show that copying stops there.
  const std::u16string source = std::u16string(u"a\u20AC\u00FC\u0141\u0100\0xyz", 9);
  hvWStrToShortString(dest, source.c_str(), 10);
  EXPECT_EQ(dest, "a\x80\xFC??"); // stops at the zero; characters outside the code page become "?"
  hvWStrToShortString(dest, source.c_str(), 2);
  EXPECT_EQ(dest, "a\x80");
  const std::u16string many(300, u'q');
  hvWStrToShortString(dest, many.c_str(), 1000);
  EXPECT_EQ(dest, std::string(255, 'q'));
  // A null source empties the destination and does not leave the old text in it.
  hvWStrToShortString(dest, nullptr, 5);
  EXPECT_EQ(dest, "");
}

// ---------------------------------------------------------------------------
// Length-prefixed strings on streams

namespace {

std::string StreamBytes(ThvMemoryStream& stream) {
  // Copies the full content by size, wherever the stream is positioned, so the writers' output can
  // be checked without rewinding.
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

// A stream holding the given bytes, positioned at its start.
std::unique_ptr<ThvMemoryStream> StreamOf(const std::string& bytes) {
  auto stream = std::make_unique<ThvMemoryStream>();
  stream->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream->SetPosition(0);
  return stream;
}

} // namespace

TEST(hvStreamStrings, LayoutsAreLittleEndian) {
  struct Case {
    const char* name;
    void (*write)(platform::Stream&);
    // The count in front is in characters, not bytes: the euro sign is stored as 01 00 and then AC
    // 20. The expected strings need explicit lengths because they contain zero bytes.
    std::string bytes;
  } cases[] = {
      {"AnsiStr16", [](platform::Stream& s) { hvStreamWriteAnsiStr16(s, "ab"); }, std::string("\x02\x00" "ab", 4)},
      {"AnsiStr32", [](platform::Stream& s) { hvStreamWriteAnsiStr32(s, "\xE4"); }, std::string("\x01\0\0\0\xE4", 5)},
      {"WideStr16", [](platform::Stream& s) { hvStreamWriteWideStr16(s, u"\u20AC"); }, std::string("\x01\x00\xAC\x20", 4)},
      {"WideStr32", [](platform::Stream& s) { hvStreamWriteWideStr32(s, u"a"); }, std::string("\x01\0\0\0a\0", 6)},
      {"WideStrFixed", [](platform::Stream& s) { hvStreamWriteWideStrFixed(s, u"a", 3); },
       std::string("\x01\0a\0\0\0\0\0", 8)},
      {"AnsiStr16 empty", [](platform::Stream& s) { hvStreamWriteAnsiStr16(s, ""); }, std::string("\0\0", 2)},
  };
  for (const Case& c : cases) {
    ThvMemoryStream stream;
    c.write(stream);
    EXPECT_EQ(StreamBytes(stream), c.bytes) << c.name;
  }
}

TEST(hvStreamStrings, RoundTrips) {
  // Three plus 65532 bytes make 65535, the largest count that 16 bits hold. The inner zero shows
  // that the count, not a terminator, ends the text.
  const std::string ansi = std::string("x\0\xFF", 3) + std::string(65532, 'q');
  // The last character of the literal takes two UTF-16 units, which gives four units here and
  // 70004 in total. That is too long for a 16-bit count, so the 16-bit writer gets the first 65535
  // units only.
  const std::u16string wide = std::u16string(u"\u00E4\0\U0001F600", 4) + std::u16string(70000, u'w');
  ThvMemoryStream stream;
  hvStreamWriteAnsiStr16(stream, ansi);
  hvStreamWriteWideStr16(stream, wide.substr(0, 65535));
  hvStreamWriteWideStr32(stream, wide);
  hvStreamWriteWideStr32(stream, u"");
  hvStreamWriteWideStrFixed(stream, u"Kunden", 40);
  stream.SetPosition(0);
  EXPECT_EQ(hvStreamReadAnsiStr16(stream), ansi);
  EXPECT_EQ(hvStreamReadWideStr16(stream), wide.substr(0, 65535));
  EXPECT_EQ(hvStreamReadWideStr32(stream), wide);
  EXPECT_EQ(hvStreamReadWideStr32(stream), u"");
  EXPECT_EQ(hvStreamReadWideStrFixed(stream, 40), u"Kunden");
  // Ending exactly at the end shows that the readers consumed everything written, including the
  // padding of the fixed field.
  EXPECT_EQ(stream.Position(), stream.GetSize());
}

TEST(hvStreamStrings, FixedFieldTakesTwoPlusTwoNBytes) {
  ThvMemoryStream stream;
  hvStreamWriteWideStrFixed(stream, u"abc", 40);
  EXPECT_EQ(stream.GetSize(), 82);
  // Two bytes of count and six of text come first, so 82 - 8 = 74 bytes of zero padding remain.
  EXPECT_EQ(StreamBytes(stream).substr(8), std::string(74, '\0'));
  hvStreamWriteWideStrFixed(stream, u"", 2);
  hvStreamWriteWideStrFixed(stream, u"12", 2);
  EXPECT_EQ(stream.GetSize(), 82 + 6 + 6);
  stream.SetPosition(0);
  EXPECT_EQ(hvStreamReadWideStrFixed(stream, 40), u"abc");
  // Reading three characters still moves past the whole field of 40; otherwise the next read would
  // start inside the padding.
  EXPECT_EQ(stream.Position(), 82);
  EXPECT_EQ(hvStreamReadWideStrFixed(stream, 2), u"");
  EXPECT_EQ(hvStreamReadWideStrFixed(stream, 2), u"12");
}

TEST(hvStreamStrings, TextsTooLongForTheirCountAreRefusedBeforeWriting) {
  ThvMemoryStream stream;
  EXPECT_THROW(hvStreamWriteAnsiStr16(stream, std::string(65536, 'a')), platform::EWriteError);
  EXPECT_THROW(hvStreamWriteWideStr16(stream, std::u16string(65536, u'a')), platform::EWriteError);
  EXPECT_THROW(hvStreamWriteWideStrFixed(stream, u"abcd", 3), platform::EWriteError);
  // A negative field size is a wrong call rather than a text that is too long, hence the different
  // exception.
  EXPECT_THROW(hvStreamWriteWideStrFixed(stream, u"", -1), EhvPreconditionFailed);
  // Nothing may have been written, not even a count, or the stream would hold half an entry after
  // the exception.
  EXPECT_EQ(stream.GetSize(), 0);
  hvStreamWriteAnsiStr16(stream, std::string(65535, 'a'));
  EXPECT_EQ(stream.GetSize(), 65537);
}

TEST(hvStreamStrings, TruncatedOrDamagedStreamsRaiseTheReadError) {
  struct Case {
    const char* name;
    // The huge count announces 0x7FFFFFFF characters with two bytes behind it and must end in the
    // read error, not in some other failure. In "Fixed count above N" all eight bytes of the field
    // are present, so it is the count of 5 in a field of 4 that is refused. The short padding case
    // has 6 of the 10 bytes that a field of 4 takes.
    std::string bytes;
    void (*read)(platform::Stream&);
  } cases[] = {
      {"AnsiStr16 count", std::string("\x05", 1), [](platform::Stream& s) { hvStreamReadAnsiStr16(s); }},
      {"AnsiStr16 text", std::string("\x05\0ab", 4), [](platform::Stream& s) { hvStreamReadAnsiStr16(s); }},
      {"WideStr16 odd byte", std::string("\x01\0a", 3), [](platform::Stream& s) { hvStreamReadWideStr16(s); }},
      {"WideStr32 huge count", std::string("\xFF\xFF\xFF\x7F" "ab", 6),
       [](platform::Stream& s) { hvStreamReadWideStr32(s); }},
      {"Fixed count above N", std::string("\x05\0", 2) + std::string(8, 'a'),
       [](platform::Stream& s) { hvStreamReadWideStrFixed(s, 4); }},
      {"Fixed padding short", std::string("\x01\0a\0\0\0", 6),
       [](platform::Stream& s) { hvStreamReadWideStrFixed(s, 4); }},
  };
  for (const Case& c : cases) {
    auto stream = StreamOf(c.bytes);
    EXPECT_THROW(c.read(*stream), platform::EReadError) << c.name;
  }
}

TEST(hvStreamStrings, NegativeWideCountReadsNothing) {
  // The first four bytes are -2 as a signed little-endian number. Such a count gives an empty text
  // without an exception, and the position stays right behind the count, with "zz" unread.
  auto stream = StreamOf(std::string("\xFE\xFF\xFF\xFFzz", 6));
  EXPECT_EQ(hvStreamReadWideStr32(*stream), u"");
  EXPECT_EQ(stream->Position(), 4);
}
