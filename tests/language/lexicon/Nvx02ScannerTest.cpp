/*
 * Feeds short texts to the source scanner and checks the kind and text of its tokens, its 1-based
 * positions and the codes it stops with. The Scan helper drives the token and error tables by
 * calling Begin once and then ScanToken until the end token or a nonzero code. A stub coder shows
 * that BeginScan clears earlier results, and the bracket skippers run in their wide and narrow
 * forms. Random texts finally check progress and bounds.
 */
#include "language/lexicon/Nvx02Scanner.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>


namespace {

struct Token {
  uint8_t kind;
  std::u16string text;
  friend bool operator==(const Token&, const Token&) = default;
};

// The kind is widened to int because streaming a uint8_t would write a character. Code units from
// 128 up print as '?', so tokens that differ only in umlauts look alike in a failure message
// although == tells them apart.
std::ostream& operator<<(std::ostream& Out, const Token& T) {
  Out << int(T.kind) << ":";
  for (char16_t ch : T.text) Out << (ch < 128 ? char(ch) : '?');
  return Out;
}

// Every token of a source up to the end, or the error that stopped the scan.
std::vector<Token> Scan(std::u16string_view Source, int16_t* Error = nullptr, std::u16string* ErrorText = nullptr) {
  TNvxScanner scanner;
  std::vector<Token> tokens;
  // Begin leaves the first token in TokenKind and TokenText, so the loop stores before it
  // advances. The end token is not stored, and after an error the tokens read before it are still
  // returned.
  int16_t error = scanner.Begin(1, Source);
  while (error == 0 && scanner.TokenKind != kTokEnd) {
    tokens.push_back({scanner.TokenKind, scanner.TokenText});
    error = scanner.ScanToken();
  }
  if (Error != nullptr) *Error = error;
  if (ErrorText != nullptr) *ErrorText = scanner.ErrorText;
  return tokens;
}

TEST(SourceScanner, TokenTable) {
  struct Case {
    std::u16string source;
    std::vector<Token> tokens;
  };
  // A hyphen without blanks belongs to the name, with blanks it is operator 45. 3.name gives 4, 46
  // and 2 because a number does not keep a final dot. Doubled quotes collapse to one, two dots
  // start a comment that yields no token, and ^M yields character 13, as M is 77 and 77 - 64 = 13.
  const Case cases[] = {
      {u"a<>b", {{2, u"a"}, {131, u"<>"}, {2, u"b"}}},
      {u"a><b", {{2, u"a"}, {131, u"><"}, {2, u"b"}}},
      {u"a#b", {{2, u"a"}, {131, u"#"}, {2, u"b"}}},
      {u"x:=1", {{2, u"x"}, {253, u":="}, {4, u"1"}}},
      {u"Preis-Rabatt", {{2, u"Preis-Rabatt"}}},
      {u"Preis - Rabatt", {{2, u"Preis"}, {45, u"-"}, {2, u"Rabatt"}}},
      {u"1.2.2000_12:30", {{4, u"1.2.2000_12:30"}}},
      {u"3.name", {{4, u"3"}, {46, u"."}, {2, u"name"}}},
      {u"'it''s'", {{65, u"it's"}}},
      {u"\"say \"\"hi\"\"\"", {{65, u"say \"hi\""}}},
      {u"x .. comment", {{2, u"x"}}},
      {u"{Customer name}", {{3, u"Customer name"}}},
      {u"$ Kunden.Name", {{3, u"Kunden"}, {46, u"."}, {2, u"Name"}}},
      {u"^M", {{65, u"\r"}}},
      {u"UND Und and andere", {{44, u"UND"}, {44, u"Und"}, {44, u"and"}, {2, u"andere"}}},
      {u"oder or \\ nicht not ~", {{92, u"oder"}, {92, u"or"}, {92, u"\\"}, {126, u"nicht"}, {126, u"not"}, {126, u"~"}}},
      {u"von from bis upto in", {{127, u"von"}, {127, u"from"}, {129, u"bis"}, {129, u"upto"}, {138, u"in"}}},
      {u"hat Enthält has | wie like ?", {{134, u"hat"}, {134, u"Enthält"}, {134, u"has"}, {134, u"|"},
                                         {135, u"wie"}, {135, u"like"}, {135, u"?"}}},
      {u"Ähnlich similar", {{136, u"Ähnlich"}, {136, u"similar"}}},
      {u"a<b<=c=d>=e>f", {{2, u"a"}, {128, u"<"}, {2, u"b"}, {129, u"<="}, {2, u"c"}, {130, u"="}, {2, u"d"},
                          {132, u">="}, {2, u"e"}, {133, u">"}, {2, u"f"}}},
      {u"!)*+,-/;\\]_}~", {{33, u"!"}, {41, u")"}, {42, u"*"}, {43, u"+"}, {44, u","}, {45, u"-"}, {47, u"/"},
                           {59, u";"}, {92, u"\\"}, {93, u"]"}, {95, u"_"}, {125, u"}"}, {126, u"~"}}},
      {u"( [ @ & : .", {{40, u"("}, {91, u"["}, {72, u"@"}, {44, u"&"}, {58, u":"}, {46, u"."}}},
      {u" \t\r\nÜber", {{2, u"Über"}}},
  };
  for (const Case& c : cases) {
    int16_t error = 0;
    EXPECT_EQ(Scan(c.source, &error), c.tokens);
    // Matching tokens alone could also come from a scan that failed right after them; the zero
    // code shows that it reached the end.
    EXPECT_EQ(error, 0);
  }
}

TEST(SourceScanner, RefusesWhatIsNotAllowed) {
  struct Case {
    std::u16string source;
    int16_t error;
    std::u16string text;
  };
  // An unclosed quote gives -41 with the text from that quote on, so x 'open reports 'open. An
  // unclosed brace gives -45 and names the end of the input. A small ä cannot begin a word here,
  // though the capital in Ähnlich does in the token table.
  const Case cases[] = {
      {u"\"ab", -41, u"\"ab"},         {u"x 'open", -41, u"'open"}, {u"{abc", -45, u"<end of file>"},
      {u"ähnlich", -45, u"ä"},          {u"ß", -45, u"ß"},           {u"a %", -45, u"%"},
      {u"^", -45, u"^"},
  };
  for (const Case& c : cases) {
    int16_t error = 0;
    std::u16string text;
    Scan(c.source, &error, &text);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(text, c.text);
  }
}

TEST(SourceScanner, TokenStartsAndPositions) {
  TNvxScanner scanner;
  // The scan begins at the blank in position 3, but TokenStart is set after the blanks: ab fills 5
  // and 6, so Position is 7, one past it. The plus sign then starts at 8.
  ASSERT_EQ(scanner.Begin(3, u"xx  ab + 1"), 0);
  EXPECT_EQ(scanner.TokenStart, 5);
  EXPECT_EQ(scanner.Position, 7);
  ASSERT_EQ(scanner.ScanToken(), 0);
  EXPECT_EQ(scanner.TokenStart, 8);
}

TEST(SourceScanner, CoderBeginScanResetsItsState) {
  struct Coder : TNvxCoderBase {
    int16_t Compile(uint16_t, TNvxRltnIdx, int32_t&, std::u16string_view, TNvxRltnSet&, std::string&,
                    const TNvxRltnSet&) override {
      return 0;
    }
    int16_t CompileInSession(uint16_t, TNvxRltnIdx, std::u16string_view, TNvxRltnSet&, std::string&) override {
      return 0;
    }
    int16_t CompileIndexKey(std::string_view, TNvxRltnIdx, TNvxIndexFieldList&) override { return 0; }
    int16_t CompileShortIndexKey(std::string_view, TNvxRltnIdx, TNvxShortIndexFieldList&) override { return 0; }
    bool SameExpression(uint16_t, TNvxRltnIdx, std::u16string_view, std::u16string_view) override { return false; }
  } coder;
  // Both fields are filled beforehand so that the emptiness checks show BeginScan clearing them
  // and not merely a fresh object.
  coder.Code = "old";
  RltnSetInclude(coder.Relations, 7);
  ASSERT_EQ(coder.BeginScan(5, 1, u"Name = 'x'"), 0);
  EXPECT_TRUE(coder.Code.empty());
  EXPECT_TRUE(RltnSetIsEmpty(coder.Relations));
  EXPECT_EQ(coder.DefaultSlot, 5);
  EXPECT_EQ(coder.Scanner.TokenKind, kTokIdentifier);
  ASSERT_EQ(coder.ScanToken(), 0);
  EXPECT_EQ(coder.Scanner.TokenKind, kTokEqual);
}

TEST(SkipBalanced, FindsTheMatchingCloser) {
  struct Case {
    std::u16string text;
    int32_t start;
    int16_t result;
    int32_t end;
    std::u16string errorText;
  };
  // On success the position ends one past the partner of the bracket at start: in f(')' , {x}) the
  // opener at 2 closes at 12, giving 13. Quoted brackets do not count, nor does the character
  // after ^, so (^)) ends at 5. On failure the text names the innermost closer still awaited, so
  // (a[1) reports ] and not ).
  const Case cases[] = {
      {u"(a[1)", 1, 41, 0, u"]"},
      {u"(a[1])x", 1, 0, 7, u""},
      {u"f(')' , {x})", 2, 0, 13, u""},
      {u"(\"a)\"", 1, 41, 0, u")"},
      {u"('open", 1, 41, 0, u"'"},
      {u"(^))", 1, 0, 5, u""},
      {u"[a", 1, 41, 0, u"]"},
      {u"(a]", 1, 41, 0, u")"},
  };
  for (const Case& c : cases) {
    int32_t pos = c.start;
    std::u16string error;
    EXPECT_EQ(SkipBalancedW(c.text, pos, error), c.result);
    if (c.result == 0) {
      EXPECT_EQ(pos, c.end);
    } else {
      EXPECT_EQ(error, c.errorText);
    }
    // The rows hold only ASCII, so narrowing each code unit to a char loses nothing.
    std::string ansi(c.text.begin(), c.text.end());
    int32_t ansiPos = c.start;
    EXPECT_EQ(SkipBalanced(ansi, ansiPos, error), c.result);
  }
}

TEST(SkipBalanced, RefusesNestingDeeperThanItsLimit) {
  const std::u16string deepest = std::u16string(kMaxBalancedDepth, u'(') + std::u16string(kMaxBalancedDepth, u')');
  int32_t pos = 1;
  std::u16string error;
  EXPECT_EQ(SkipBalancedW(deepest, pos, error), 0);
  EXPECT_EQ(pos, static_cast<int32_t>(deepest.size()) + 1);
  // This text is still balanced, so the depth alone causes the refusal. It carries the same 41 and
  // closer as a missing bracket.
  const std::u16string tooDeep = u"(" + deepest + u")";
  pos = 1;
  EXPECT_EQ(SkipBalancedW(tooDeep, pos, error), 41);
  EXPECT_EQ(error, u")");
}

} // namespace

namespace {

// Random sources (fixed seed) scan to their end or stop with -41 or -45; the
// position only moves forward and never beyond the end.
TEST(SourceScanner, SurvivesRandomSources) {
  std::mt19937 random(4103);
  const std::u16string alphabet = u"ab Z9._:'\"{}$^()[]<>=#&|?@,;!~-+*/\\ÄäöÜß\t\r\n\u20AC";
  for (int round = 0; round < 500; ++round) {
    std::u16string source(random() % 40, u' ');
    for (char16_t& ch : source) ch = alphabet[random() % alphabet.size()];
    TNvxScanner scanner;
    int16_t error = scanner.Begin(1, source);
    int32_t last = 0;
    while (error == 0 && scanner.TokenKind != kTokEnd) {
      // Strict growth guarantees that the loop ends, since each token must consume at least one
      // character. The highest position allowed is one past the last character.
      ASSERT_GT(scanner.Position, last);
      ASSERT_LE(scanner.Position, static_cast<int32_t>(source.size()) + 1);
      last = scanner.Position;
      error = scanner.ScanToken();
    }
    EXPECT_TRUE(error == 0 || error == -41 || error == -45) << error;
    int32_t pos = 1;
    std::u16string skipError;
    const int16_t skipped = SkipBalancedW(source, pos, skipError);
    EXPECT_TRUE(skipped == 0 || skipped == 41);
  }
}

} // namespace
