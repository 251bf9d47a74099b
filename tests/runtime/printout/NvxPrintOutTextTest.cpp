// Text output: the wrap table, layout codes inside text, and text drawn
// through the host.

#include <gtest/gtest.h>

#include <string>

#include "foundation/NvxCodePage.h"
#include "tests/runtime/PrintOutTestSupport.h"
#include "tests/support/FileContent.h"

namespace {

using TextTest = nvxtest::RecordedPrintOutTest;

// WrapText gets a width in device units and measures with letters 10 wide, so 110 holds eleven
// characters: "Hallo liebe" stays and "Welt" moves on, while the blank at the break belongs to
// neither part. With 130, thirteen characters fit, which is exactly "Grund-Stücks-"; a hyphen,
// unlike a blank, stays in the first part.
TEST_F(TextTest, WrapTextBreaksAsTheWrapRulesSay) {
  StartJob(std::nullopt, 1, /*Left*/ 2);
  const struct {
    const char* Name;
    std::u16string Text;
    int32_t Width;
    int16_t X; // 0: at the start of the line
    std::u16string First, Rest;
  } cases[] = {
      {"fits", u"Hallo Welt", 100, 0, u"Hallo Welt", u""},
      {"last blank before the overflow", u"Hallo liebe Welt", 110, 0, u"Hallo liebe", u"Welt"},
      {"a blank at the overflow", u"Hallo Welt", 50, 0, u"Hallo", u"Welt"},
      {"moves whole behind text", u"Donaudampfschiff", 60, 300, u"", u"Donaudampfschiff"},
      {"at the margin it cannot move", u"Donaudampfschiff", 60, 20, u"Donaud", u"ampfschiff"},
      {"after the last hyphen", u"Grund-St\u00FCcks-Kauf", 130, 0, u"Grund-St\u00FCcks-", u"Kauf"},
      {"hard, at least one character", u"abc", 0, 0, u"a", u"bc"},
      {"a line feed breaks behind it", u"eins\ndrei", 500, 0, u"eins\n", u"drei"},
      {"CR LF counts once", u"eins\r\n\r\nzwei", 500, 0, u"eins\r\n", u"\r\nzwei"},
      {"codes take no room", u"\u0006fett\u0007 und mehr", 80, 0, u"\u0006fett\u0007 und", u"mehr"},
      {"the remainder is never cut", std::u16string(300, u'x'), 50, 0, u"xxxxx", std::u16string(295, u'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The result depends on where the line stands. The left margin is 2 characters, 20 units: at X
    // 300 the long word can move to the next line, so First is empty, but at X 20 it already
    // begins the line and moving would gain nothing, so it is cut after 60 / 10 = 6 characters.
    printOut->SetPosition(c.X, printOut->Y());
    const TNvxPrintOut::TWrap wrap = printOut->WrapText(c.Text, c.Width, true);
    EXPECT_EQ(wrap.First, c.First);
    EXPECT_EQ(wrap.Rest, c.Rest);
  }
}

TEST_F(TextTest, FitTextCutsTheEndUntilItFits) {
  StartJob();
  EXPECT_EQ(printOut->FitText(u"abcdef", 40), u"abcd");
  EXPECT_EQ(printOut->FitText(u"abcdef", 60), u"abcdef");
  // A width of 5 is less than one letter, yet one character stays, as in the hard break of
  // WrapText.
  EXPECT_EQ(printOut->FitText(u"abcdef", 5), u"a");
  // Four characters count here: a, b, the one with code 26, and c.
  EXPECT_EQ(printOut->MeasureText(u"\u0006ab\u001Ac"), 40) << "codes up to 20 take no room; 26 is above them";
}

TEST_F(TextTest, CodesInTextSwitchStylesAndFontsAndPrintNothing) {
  StartJob();
  // The alias is defined in lower case and called up below as H1, so the lookup must not depend on
  // case.
  printOut->DefineFont(TNvxPrintOutFont{"h1", "Times New Roman", 16, true, false, false});
  // TakeCalls hands over the recorded calls and empties the record, so what was recorded during
  // the set-up does not show up in the comparison below.
  TakeCalls();
  printOut->OutputText(u"a^b\u0006fett\u0007\t\r\n\u000Bk\u000C\u0002x" + NvxFontChangeCode(u"H1") + u"Titel");
  // Each position is the sum of the text before it: "a b" takes 30, "fett" 40, "k" 10 and "x" 10,
  // which puts "Titel" at 90. Tab, CR, LF and code 2 neither print nor move it. A style call names
  // the whole set of styles then in force, so an empty one switches all off; the last "style b"
  // comes from the bold flag of the font h1.
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{
                             "text 0,0 a b",
                             "style b",
                             "text 30,0 fett",
                             "style ",
                             "style i",
                             "text 70,0 k",
                             "style ",
                             "text 80,0 x",
                             "font Times New Roman",
                             "size 16",
                             "style b",
                             "text 90,0 Titel",
                         }));
  EXPECT_EQ(printOut->CurrentFontAlias(), u"H1");
  EXPECT_EQ(printOut->FontMetric(), 91);
}

// A text file takes its segments as they stand: the caret still prints as
// a blank there, codes print nothing, other characters in code page 1252.
TEST_F(TextTest, ACaretPrintsAsABlankInTextAndHtmlFiles) {
  const struct {
    const char* Name;
    uint8_t Mode;
    const char* Written; // the file's text behind its head
  } cases[] = {
      {"text file", 1, "a b fett x\xE4 \r\n"},
      {"HTML file", kPrintOutModeHtml, "a b <b>fett</b> x\xC3\xA4 <br>\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(std::string("caret") + (c.Mode == 1 ? ".txt" : ".html"));
    StartJob(path, c.Mode);
    // Carets stand before and after the style codes as well as between letters, so a blank must
    // survive at the edge of each piece the codes split off.
    printOut->OutputText(u"a^b^\u0006fett\u0007^x\u00E4^");
    printOut->NewLine();
    // The job has to end before the file is read back.
    EndJob();
    const std::string text = nvxtest::ReadText(path);
    // The 8 skips "<body>" and its CR LF, so the comparison starts at the first printed character.
    // The text file has no head and is compared from its first byte.
    const size_t body = c.Mode == 1 ? 0 : text.find("<body>\r\n") + 8;
    // What follows the printed line, such as the end of an HTML file, is left out by comparing
    // just the expected length.
    EXPECT_EQ(text.substr(body, std::string(c.Written).size()), c.Written);
  }
}

TEST_F(TextTest, TextBeyondTheRightMarginIsCut) {
  // 75 characters of right margin are 750 units, which leaves 800 - 750 = 50, room for five
  // letters. OutputText cuts there and does not wrap, and X stops at the end of what was printed.
  StartJob(std::nullopt, 1, 0, 0, /*Right*/ 75);
  TakeCalls();
  printOut->OutputText(u"abcdefghij");
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"text 0,0 abcde"}));
  EXPECT_EQ(printOut->X(), 50);
}

TEST_F(TextTest, NothingPrintsOutsideARun) {
  StartJob();
  // The job is still open here; the run alone has ended, and that is enough to silence the output.
  printOut->EndRun();
  TakeCalls();
  printOut->OutputText(u"still");
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(TextTest, WrappedTextContinuesAtTheLeftMarginOnTheNextLines) {
  StartJob(std::nullopt, 1, /*Left*/ 2, 0, /*Right*/ 66); // room: 800 - 660 - 20 = 120, 12 characters
  TakeCalls();
  printOut->OutputWrapped(u"Ein langer Satz, der umbricht.");
  // Twelve characters fit on a line. "Ein langer" has 10 and the next word would make it 16;
  // "Satz, der" has 9 and the next would make it 19. The blanks at the breaks are not drawn, and
  // each line starts again at x 20.
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"text 20,0 Ein langer", "text 20,20 Satz, der", "text 20,40 umbricht."}));
  // Three lines need two line changes; the last line stays open, so further output could follow on
  // it.
  EXPECT_EQ(printOut->LineCounter(), 2);
}

TEST_F(TextTest, ALoneStyleCodeGoesOutAtOnce) {
  StartJob();
  TakeCalls();
  // There is nothing to draw in this text, but its code must still reach the host and stay in
  // force for what is printed next.
  printOut->OutputWrapped(u"\u0006");
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"style b"}));
  EXPECT_TRUE(printOut->Styles().Bold);
}

} // namespace
