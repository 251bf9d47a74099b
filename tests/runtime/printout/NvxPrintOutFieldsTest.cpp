// Fields (alignment, fill, cutting) on every kind of output, and numbers.

#include <gtest/gtest.h>

#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "foundation/NvxCodePage.h"
#include "tests/runtime/PrintOutTestSupport.h"
#include "tests/support/FileContent.h"

namespace {

using Align = TNvxFieldAlignment;

// Value goes into LineBuffer(); Width, Fill, Alignment and Suppressed are passed to AlignField in
// that order. Name is a label for the reader and for the trace of a failed case.
struct FieldCase {
  const char* Name;
  std::u16string Value;
  int32_t Width; // device units: 10 per character
  char16_t Fill;
  Align Alignment;
  bool Suppressed;
};

using FieldsTest = nvxtest::RecordedPrintOutTest;

TEST_F(FieldsTest, HostFieldsPlaceTheirTextInTheirWidth) {
  StartJob();
  // With blank fill the alignment shows in x: abc is 30 units wide, so in 100 units it starts at
  // 70 on the right and at 35 centred. With another fill the text is drawn from 0 and the fill is
  // part of it: 80 units hold 8 characters, which leaves 5 fills, 3 in front and 2 behind when
  // centred. A text that is too long keeps its first characters even when aligned right, here 50 /
  // 10 = 5 of them.
  const struct {
    FieldCase Field;
    const char* Drawn; // empty: nothing drawn
  } cases[] = {
      {{"left", u"abc", 100, u' ', Align::Left, false}, "text 0,0 abc"},
      {{"right", u"abc", 100, u' ', Align::Right, false}, "text 70,0 abc"},
      {{"centred", u"abc", 100, u' ', Align::Centred, false}, "text 35,0 abc"},
      {{"dots behind", u"abc", 80, u'.', Align::Left, false}, "text 0,0 abc....."},
      {{"dots in front", u"abc", 80, u'.', Align::Right, false}, "text 0,0 .....abc"},
      {{"dots around", u"abc", 80, u'_', Align::Centred, false}, "text 0,0 ___abc__"},
      {{"a suppressed value has no fill", u"abc", 80, u'.', Align::Left, true}, "text 0,0 abc"},
      {{"too long", u"abcdefghijk", 50, u' ', Align::Right, false}, "text 0,0 abcde"},
      {{"no width", u"abc", 0, u' ', Align::Left, false}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Field.Name);
    // The case before left x at the end of its field; the expected positions and the check of X()
    // below need a start at 0.
    printOut->GotoLine(0);
    // Drops the calls recorded so far, so that drawn holds only what AlignField causes.
    TakeCalls();
    printOut->LineBuffer() = c.Field.Value;
    printOut->AlignField(c.Field.Width, c.Field.Fill, c.Field.Alignment, c.Field.Suppressed);
    const std::vector<std::string> drawn = TakeCalls();
    // An empty Drawn has to become an empty list; a list with one empty string would stand for a
    // call.
    EXPECT_EQ(drawn, *c.Drawn ? std::vector<std::string>{c.Drawn} : std::vector<std::string>{});
    EXPECT_EQ(printOut->X(), c.Field.Width) << "the next item starts at the field's end";
    // The buffer is used up even where nothing is drawn, as in the case without a width. Otherwise
    // the old value would run into the next field.
    EXPECT_TRUE(printOut->LineBuffer().empty());
  }
}

TEST_F(FieldsTest, TextFileFieldsArePaddedToWholeCharacters) {
  const std::string path = dir.File("felder.txt");
  StartJob(path);
  for (const FieldCase& field : std::initializer_list<FieldCase>{
           {"left", u"abc", 100, u' ', Align::Left, false},
           {"right", u"abc", 100, u' ', Align::Right, false},
           {"centred, the first fill behind", u"abc", 100, u' ', Align::Centred, false},
           {"dots", u"ab", 50, u'.', Align::Right, false},
           {"cut", u"abcdefgh", 45, u' ', Align::Left, false},
       }) {
    // The fields follow each other on one line without a reset, so a wrong width in one of them
    // shifts all that follow.
    printOut->LineBuffer() = field.Value;
    printOut->AlignField(field.Width, field.Fill, field.Alignment, field.Suppressed);
  }
  printOut->NewLine();
  EndJob();
  // A width of 100 gives 10 characters, so 7 blanks go with abc. Centred they split into 3 in
  // front and 4 behind: the odd one goes behind here, while the drawn field with a visible fill
  // puts it in front. A width of 45 holds only 4 whole characters, which leaves abcd.
  EXPECT_EQ(nvxtest::ReadText(path), "abc              abc   abc    ...ababcd\r\n");
}

TEST_F(FieldsTest, HtmlFieldsAreEscapedAndPaddedWithNonBreakingSpaces) {
  const std::string path = dir.File("felder.html");
  StartJob(path, kPrintOutModeHtml);
  for (const FieldCase& field : std::initializer_list<FieldCase>{
           {"left", u"<script>", 100, u' ', Align::Left, false},
           {"right", u"a&b", 50, u' ', Align::Right, false},
           {"centred", u"\u00E4", 40, u' ', Align::Centred, false},
       }) {
    printOut->LineBuffer() = field.Value;
    printOut->AlignField(field.Width, field.Fill, field.Alignment, field.Suppressed);
  }
  printOut->NewLine();
  // The job has to end before the file is read, since the expected text includes the closing tags
  // of the frame.
  EndJob();
  const std::string html = nvxtest::ReadText(path);
  // 8 is the length of the searched tag with its line end, so body starts right behind it.
  const std::string body = html.substr(html.find("<body>\r\n") + 8);
  // The fill is counted on the characters before they are escaped: <script> has 8, so a width of
  // 10 adds 2, however long the entities become. Fill behind a text is followed by one plain
  // blank, fill in front is not. The centred letter has 3 fills, 1 in front and 2 behind.
  EXPECT_EQ(body,
            "&lt;script&gt;&nbsp;&nbsp; "
            "&nbsp;&nbsp;a&amp;b"
            "&nbsp;\xC3\xA4&nbsp;&nbsp; <br>\r\n</body>\r\n</html>\r\n");
}

// printf's grouping in the German locale: an outside reference for numbers
// with the F flag; nothing when the locale is missing.
std::optional<std::string> GermanPrintf(double Value, int Decimals) {
  // Only the numeric category is taken from the German locale: the decimal comma and the grouping.
  const locale_t german = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
  if (german == static_cast<locale_t>(nullptr)) return std::nullopt;
  // uselocale changes the locale of the calling thread only, and returns the one to put back.
  const locale_t previous = uselocale(german);
  char text[64];
  // The apostrophe asks printf for the locale's thousands grouping.
  std::snprintf(text, sizeof text, "%'.*f", Decimals, Value);
  // The old locale has to be in place before the German one is freed, because a locale still in
  // use must not be freed.
  uselocale(previous);
  freelocale(german);
  return text;
}

TEST_F(FieldsTest, NumbersTakeTheirDecimalsAndSeparators) {
  // The value is rounded to its decimals, so -1234.567 with 1 decimal ends in ,6. Dots are set
  // only when asked for, and not in a number of up to three digits such as 12. More than 11
  // decimals are cut to 11, as the request for 15 shows.
  const struct {
    double Value;
    int32_t Decimals;
    bool Dots;
    const char* Text;
  } cases[] = {
      {1234567.5, 2, true, "1.234.567,50"}, {1234567.5, 2, false, "1234567,50"}, {0, 2, false, "0,00"},
      {-1234.567, 1, true, "-1.234,6"},     {123456, 0, true, "123.456"},        {12, 0, true, "12"},
      {0.25, 15, false, "0,25000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(NvxUtf16ToUtf8(printOut->FormatNumber(c.Value, c.Decimals, c.Dots)), c.Text);
}

// Numbers go straight into the line behind what it holds; a separator
// outside ASCII is the code page 1252 character it names.
TEST_F(FieldsTest, NumbersAppendToTheTextBeforeThem) {
  const struct {
    const char* Name;
    bool Integer;
    double Value;
    int32_t Decimals;
    // The char is a byte of code page 1252, not a Unicode value: 0x92 becomes U+2019 and 0x80
    // becomes U+20AC, each three bytes long in the expected UTF-8.
    char Separator;
    const char* Text;
  } cases[] = {
      {"a real", false, 1234567.5, 2, '.', "Summe 1.234.567,50"},
      {"an integer", true, -1234567, 0, '.', "Summe -1.234.567"},
      {"an integer with decimals", true, 42, 3, '.', "Summe 42,000"},
      {"a separator above ASCII", false, 1234.5, 1, '\x92', "Summe 1\xE2\x80\x99" "234,5"},
      {"the euro sign as separator", true, 12345, 0, '\x80', "Summe 12\xE2\x82\xAC" "345"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    printOut->AlternativeThousandsSeparator = c.Separator;
    // The line is not empty at the start, so grouping that counted the whole line instead of the
    // number's own digits would put separators in the wrong places.
    std::u16string line = u"Summe ";
    if (c.Integer)
      printOut->AppendInteger(line, static_cast<int64_t>(c.Value), c.Decimals, true);
    else
      printOut->AppendNumber(line, c.Value, c.Decimals, true);
    EXPECT_EQ(NvxUtf16ToUtf8(line), c.Text);
  }
}

// The widest numbers keep every digit and separator; a sign and the words
// of values that are no numbers take none.
TEST_F(FieldsTest, TheWidestNumbersAndNoNumbersAppendWhole) {
  printOut->AlternativeThousandsSeparator = '.';
  const auto real = [&](double Value, int32_t Decimals) {
    std::u16string line;
    printOut->AppendNumber(line, Value, Decimals, true);
    return NvxUtf16ToUtf8(line);
  };
  const auto integer = [&](int64_t Value, int32_t Decimals) {
    std::u16string line;
    printOut->AppendInteger(line, Value, Decimals, true);
    return NvxUtf16ToUtf8(line);
  };
  const std::string largest = real(-1.7976931348623157e308, 11);
  // 309 digits take (309 - 1) / 3 = 102 separators; the last 12 characters are the comma and 11
  // decimals.
  EXPECT_EQ(largest.size(), 1 + 309 + 102 + 12u) << "sign, digits, separators, decimals";
  EXPECT_EQ(largest.substr(0, 12), "-179.769.313");
  // The last 16 characters are one separator, three digits, the comma and 11 decimals.
  EXPECT_EQ(largest.substr(largest.size() - 16), ".368,00000000000");
  // INT64_MIN has no positive counterpart in int64_t, so its digits cannot be had by plain
  // negation in that type.
  EXPECT_EQ(integer(INT64_MIN, 11), "-9.223.372.036.854.775.808,00000000000");
  // Three digits behind a sign: if the sign counted as a digit, a separator would follow it.
  EXPECT_EQ(integer(-123, 0), "-123");
  EXPECT_EQ(integer(-123456, 0), "-123.456");
  EXPECT_EQ(integer(1000, 1), "1.000,0");
  EXPECT_EQ(real(-0.5, 0), "-0");
  // Rounding comes before grouping: 999.996 has three digits before the comma, but 1000.00 has
  // four and needs a separator.
  EXPECT_EQ(real(-999.996, 2), "-1.000,00");
  EXPECT_EQ(real(-HUGE_VAL, 2), "-INF");
  EXPECT_EQ(real(NAN, 2), "NAN");
}

TEST_F(FieldsTest, NumbersWithDotsAgreeWithTheGermanLocalesPrintf) {
  const struct {
    double Value;
    int32_t Decimals;
  } cases[] = {{1234567.5, 2}, {1e9 + 0.123, 3}, {-98765.4321, 2}, {0.001, 3}, {1000, 0}, {12345678901.26, 1},
               {-0.004, 2},    {987.654321, 5},  {5e15, 0},        {-7, 4}};
  // Here printf supplies the expected text, so rounding and signs are compared as well: -0.004
  // with 2 decimals has to keep its minus sign as -0,00.
  for (const auto& c : cases) {
    const std::optional<std::string> reference = GermanPrintf(c.Value, c.Decimals);
    // The skip leaves the whole test, and does so at the first case, since the locale is missing
    // for all of them alike.
    if (!reference) GTEST_SKIP() << "the locale de_DE.UTF-8 is missing (tools/setup makes it)";
    EXPECT_EQ(NvxUtf16ToUtf8(printOut->FormatNumber(c.Value, c.Decimals, true)), *reference) << c.Value;
  }
}

TEST(ItemDecimalsTest, ThePrecisionCodeDecidesUnlessTheItemGivesDecimals) {
  // -1 means that the item gives no value. Code 98 yields 2 decimals and code 96 none. Decimals of
  // the item replace those of the code only when a width is given too: with 98 and 4 decimals the
  // result is 2 without a width and 4 with width 10. Without a code the item's decimals count even
  // without a width, and 20 is cut to 11.
  const struct {
    std::optional<uint8_t> Code;
    int32_t Width, Decimals, Expected;
  } cases[] = {
      {98, -1, -1, 2}, {98, -1, 4, 2}, {98, 10, -1, 2}, {98, 10, 4, 4}, {96, -1, -1, 0},
      {{}, -1, -1, 0}, {{}, 10, 3, 3}, {{}, -1, 3, 3},  {{}, 10, 20, 11},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NvxItemDecimals(c.Code, c.Width, c.Decimals), c.Expected)
        << (c.Code ? int(*c.Code) : -1) << " " << c.Width << " " << c.Decimals;
}

} // namespace
