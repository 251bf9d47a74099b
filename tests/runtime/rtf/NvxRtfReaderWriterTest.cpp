// The RTF writer and reader of formatted texts: the writer's escapes, a
// round trip of every format it keeps, what the reader takes from other
// programs' control words, and texts it refuses.
#include <gtest/gtest.h>

#include <string>

#include "runtime/rtf/NvxRtfReader.h"
#include "runtime/rtf/NvxRtfWriter.h"

namespace {

// Wraps the text as a single run in one left-aligned paragraph without a bullet, so that whatever
// differs in the output comes from the text and its format.
TNvxRtfDocument RtfOneRunDocument(std::u16string Text, TNvxRtfCharFormat Format = {}) {
  TNvxRtfDocument document;
  document.Paragraphs.push_back({TNvxRtfAlignment::Left, false, {{std::move(Text), Format}}});
  return document;
}

TEST(NvxRtfWriter, EscapesByCharacter) {
  struct Case {
    std::u16string Text;
    const char* Written;
  };
  // Characters of code page 1252 are written as two hex digits, others as a signed 16-bit decimal
  // with a question mark for readers that don't know the word. U+1F600 takes two such words: its
  // halves 55357 and 56832 lie above 32767, so 65536 is subtracted, giving -10179 and -8704. The
  // blank after "\tab" and "\line" ends the word and is not text.
  for (const Case& c : {Case{u"a{b}c\\d", "a\\{b\\}c\\\\d"}, Case{u"Grüße", "Gr\\'fc\\'dfe"}, Case{u"5 €", "5 \\'80"},
                        Case{u"Ω", "\\u937?"}, Case{u"\U0001F600", "\\u-10179?\\u-8704?"},
                        Case{u"a\tb", "a\\tab b"}, Case{u"a\u2028b", "a\\line b"}}) {
    const std::string rtf = NvxWriteRtf(RtfOneRunDocument(c.Text));
    // The escape is searched for within the output, so the test does not depend on the header
    // around it.
    EXPECT_NE(rtf.find(c.Written), std::string::npos) << c.Written << " in " << rtf;
    // Where char is signed, a byte above 7F would be negative and pass the comparison; the cast
    // prevents that.
    for (const char ch : rtf) EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << "7-bit only";
    const TNvxRtfReadResult read = NvxReadRtfBytes(rtf);
    ASSERT_TRUE(read.Ok()) << read.Error;
    // Reading back also shows that the delimiter blanks and the question marks do not turn into
    // text.
    EXPECT_EQ(read.Document.PlainText(), c.Text) << c.Written;
  }
  EXPECT_TRUE(NvxWriteRtf(RtfOneRunDocument(u"x")).starts_with("{\\rtf1\\ansi\\ansicpg1252"));
}

TEST(NvxRtfWriter, EveryKeptFormatSurvivesTheRoundTrip) {
  TNvxRtfDocument document;
  document.DefaultFontName = u"Arial";
  TNvxRtfCharFormat bold;
  bold.Bold = true;
  TNvxRtfCharFormat styled;
  styled.Italic = styled.Underline = styled.Strike = true;
  styled.Color = TNvxRtfColor{192, 10, 20};
  styled.HalfPoints = 28;
  styled.FontName = u"Courier New";
  TNvxRtfCharFormat blue;
  blue.Color = TNvxRtfColor{0, 0, 255};
  // Alignment, bullet and run formats change from one paragraph to the next, and the last is plain
  // again after a bulleted one, so a setting that leaks into the following paragraph is noticed.
  document.Paragraphs = {
      {TNvxRtfAlignment::Left, false, {{u"plain ", {}}, {u"bold", bold}}},
      {TNvxRtfAlignment::Center, false, {{u"styled", styled}, {u" blue", blue}}},
      {TNvxRtfAlignment::Right, true, {{u"item one", {}}}},
      {TNvxRtfAlignment::Justify, true, {{u"item two", styled}}},
      {TNvxRtfAlignment::Left, false, {{u"end", {}}}},
  };
  const TNvxRtfReadResult read = NvxReadRtfBytes(NvxWriteRtf(document));
  ASSERT_TRUE(read.Ok()) << read.Error;
  // This has to stop the test on a difference, because the loop uses the same index for both
  // lists; the run counts below are asserted for the same reason.
  ASSERT_EQ(read.Document.Paragraphs.size(), document.Paragraphs.size());
  EXPECT_EQ(read.Document.DefaultFontName, u"Arial");
  for (size_t p = 0; p < document.Paragraphs.size(); ++p) {
    const TNvxRtfParagraph& want = document.Paragraphs[p];
    const TNvxRtfParagraph& got = read.Document.Paragraphs[p];
    EXPECT_EQ(got.Alignment, want.Alignment) << "paragraph " << p;
    EXPECT_EQ(got.Bullet, want.Bullet) << "paragraph " << p;
    ASSERT_EQ(got.Runs.size(), want.Runs.size()) << "paragraph " << p;
    for (size_t r = 0; r < want.Runs.size(); ++r) {
      TNvxRtfCharFormat expected = want.Runs[r].Format;
      // A size of 0 means the document's default. The writer spells that size out, so it comes
      // back as a number, while a font name or colour left unset must come back unset.
      if (expected.HalfPoints == 0) expected.HalfPoints = document.DefaultHalfPoints; // written explicitly
      EXPECT_EQ(got.Runs[r].Text, want.Runs[r].Text);
      EXPECT_EQ(got.Runs[r].Format, expected) << "paragraph " << p << " run " << r;
    }
  }
}

TEST(NvxRtfReader, OtherProgramsControlWords) {
  struct Case {
    const char* Rtf;
    std::u16string Plain;
    // The format of the run with text Run, or the paragraph's settings.
    std::u16string Run;
    TNvxRtfCharFormat Format;
  };
  TNvxRtfCharFormat courier;
  courier.FontName = u"Courier New";
  // Font sizes are in half points, as in "\fs28" below, which is 14 points.
  courier.HalfPoints = 28;
  TNvxRtfCharFormat red;
  red.Color = TNvxRtfColor{255, 0, 0};
  TNvxRtfCharFormat bold;
  bold.Bold = true;
  TNvxRtfCharFormat underline;
  underline.Underline = true;
  TNvxRtfCharFormat strike;
  strike.Strike = true;
  const std::vector<Case> cases = {
      {"{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern{\\*\\panose 02}Courier New;}}\\f1\\fs28 x}", u"x", u"x", courier},
      {"{\\rtf1{\\fonttbl\\f0 Arial;\\f1 Courier New;}\\f1\\fs28 x}", u"x", u"x", courier},
      {"{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf1 r\\cf0 a}", u"ra", u"r", red},
      {"{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf1 r\\cf0 a}", u"ra", u"a", {}},
      {"{\\rtf1 {\\b b}n}", u"bn", u"b", bold},
      {"{\\rtf1 {\\b b}n}", u"bn", u"n", {}},
      {"{\\rtf1 \\b x\\plain y}", u"xy", u"y", {}},
      {"{\\rtf1 \\b1 x\\b0 y}", u"xy", u"x", bold},
      {"{\\rtf1 \\ul u\\ulnone n}", u"un", u"u", underline},
      {"{\\rtf1 \\uldb u\\ul0 n}", u"un", u"n", {}},
      {"{\\rtf1 \\strike s\\strike0 n}", u"sn", u"s", strike},
      {"{\\rtf1 a\\line b}", u"a\u2028b", u"a\u2028b", {}},
      {"{\\rtf1 a\\tab b\\emdash}", u"a\tb\u2014", u"a\tb\u2014", {}},
      {"{\\rtf1 x\\u8364?y\\uc2\\u937??z}", u"x€yΩz", u"x€yΩz", {}},
      {"{\\rtf1 {\\*\\unknown hidden}{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}v}", u"v", u"v", {}},
      {"{\\rtf1 a\\par b\\par}", u"a\nb", u"b", {}},
  };
  for (const Case& c : cases) {
    const TNvxRtfReadResult read = NvxReadRtfBytes(c.Rtf);
    ASSERT_TRUE(read.Ok()) << c.Rtf;
    EXPECT_EQ(read.Document.PlainText(), c.Plain) << c.Rtf;
    // The run's text must match exactly, so the search also shows that the reader splits runs
    // where the format changes. If several runs match, the last one counts.
    const TNvxRtfRun* found = nullptr;
    for (const TNvxRtfParagraph& paragraph : read.Document.Paragraphs)
      for (const TNvxRtfRun& run : paragraph.Runs)
        if (run.Text == c.Run) found = &run;
    // The pointer is used in the next check, so a missing run must end the test here.
    ASSERT_NE(found, nullptr) << c.Rtf;
    EXPECT_EQ(found->Format, c.Format) << c.Rtf;
  }
}

TEST(NvxRtfReader, ParagraphSettings) {
  struct Case {
    const char* Rtf;
    // Both lists have one entry per paragraph, and their length is the expected number of
    // paragraphs.
    std::vector<TNvxRtfAlignment> Alignments;
    std::vector<bool> Bullets;
  };
  using A = TNvxRtfAlignment;
  // Alignment belongs to the whole paragraph: in the second case "\qj" stands behind the text and
  // still applies to it. "\pard" sets both alignment and bullet back, so the paragraph after a
  // list item is a plain one.
  for (const Case& c : {
           Case{"{\\rtf1\\qc c\\par\\pard d}", {A::Center, A::Left}, {false, false}},
           Case{"{\\rtf1\\qr r\\par j\\qj}", {A::Right, A::Justify}, {false, false}},
           // Old-style bullets, then list paragraphs as LibreOffice writes them.
           Case{"{\\rtf1{\\pntext\\'95\\tab}{\\*\\pn\\pnlvlblt}a\\par\\pard b}", {A::Left, A::Left}, {true, false}},
           Case{"{\\rtf1\\pard{\\listtext\\pard\\plain \\u8226\\'95\\tab}\\ilvl0\\ls1\\ql a\\par\\pard\\plain b}",
                {A::Left, A::Left}, {true, false}},
       }) {
    const TNvxRtfReadResult read = NvxReadRtfBytes(c.Rtf);
    ASSERT_TRUE(read.Ok()) << c.Rtf;
    ASSERT_EQ(read.Document.Paragraphs.size(), c.Alignments.size()) << c.Rtf;
    for (size_t i = 0; i < c.Alignments.size(); ++i) {
      EXPECT_EQ(read.Document.Paragraphs[i].Alignment, c.Alignments[i]) << c.Rtf << " paragraph " << i;
      EXPECT_EQ(read.Document.Paragraphs[i].Bullet, c.Bullets[i]) << c.Rtf << " paragraph " << i;
    }
    // Byte 95 hex is the bullet in code page 1252. Both kinds of list carry it as visible text for
    // older readers; here it must turn into the Bullet flag, or it would show twice.
    EXPECT_EQ(read.Document.PlainText().find(u'\u2022'), std::u16string::npos) << "the bullet is no text";
  }
}

TEST(NvxRtfReader, BrokenTextsReadAsFarAsPossibleOrAreRefused) {
  struct Case {
    std::string Rtf;
    bool Ok;
    std::u16string Plain;
  };
  // Groups left open at the end are accepted, and reading stops at the brace that closes the first
  // group, so the " b" behind it is lost. A "\bin" length beyond the end takes the rest of the
  // text with it, and a size too large for a number does no harm to the text. For the depth, the
  // outer brace counts too: kNvxRtfMaxDepth further braces go one over the limit, while two fewer
  // stay below it.
  for (const Case& c : {Case{"{\\rtf1 abc", true, u"abc"}, Case{"{\\rtf1 {\\b abc", true, u"abc"},
                        Case{"{\\rtf1 a}}}} b", true, u"a"}, Case{"{\\rtf1 a\\'4", true, u"a"},
                        Case{"{\\rtf1 a\\bin5000 b}", true, u"a"}, Case{"{\\rtf1 \\fs999999999999 a}", true, u"a"},
                        Case{"{\\rtf1 " + std::string(kNvxRtfMaxDepth, '{') + "a", false, u""},
                        Case{"{\\rtf1 " + std::string(kNvxRtfMaxDepth - 2, '{') + "a", true, u"a"},
                        Case{"plain text", false, u""}, Case{"", false, u""}}) {
    const TNvxRtfReadResult read = NvxReadRtfBytes(c.Rtf);
    // The nested cases are long rows of braces, so the message shows just their beginning.
    EXPECT_EQ(read.Ok(), c.Ok) << c.Rtf.substr(0, 40);
    if (c.Ok) {
      EXPECT_EQ(read.Document.PlainText(), c.Plain) << c.Rtf.substr(0, 40);
    } else {
      // A refused text must come with a reason; what its document holds is not checked.
      EXPECT_FALSE(read.Error.empty());
    }
  }
}

} // namespace
