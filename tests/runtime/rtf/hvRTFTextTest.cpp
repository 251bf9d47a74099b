// The visible content of RTF texts: styles scoped by groups, hidden
// destinations, and real files written by pandoc and LibreOffice, whose
// words must be those of the source text and of unrtf --text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "runtime/rtf/hvRTFText.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace {

using Event = std::pair<ThvRTFEvent, std::u16string>;
using E = ThvRTFEvent;

std::vector<Event> Events(std::u16string Rtf) {
  ThvRTFText content(std::move(Rtf));
  std::vector<Event> events;
  for (ThvRTFEvent event = content.Next(); event != E::End; event = content.Next())
    events.emplace_back(event, event == E::Text ? content.Text() : u"");
  return events;
}

TEST(RTFTextTest, GroupsScopeBoldAndItalic) {
  EXPECT_EQ(Events(u"{\\rtf1 Sehr {\\b fett} und {\\i kursiv}\\par Ende}"),
            (std::vector<Event>{{E::Text, u"Sehr "},
                                {E::BoldOn, u""},
                                {E::Text, u"fett"},
                                {E::BoldOff, u""},
                                {E::Text, u" und "},
                                {E::ItalicOn, u""},
                                {E::Text, u"kursiv"},
                                {E::ItalicOff, u""},
                                {E::Paragraph, u""},
                                {E::Text, u"Ende"}}));
  EXPECT_EQ(Events(u"{\\rtf1 \\b1 a\\b0 b\\i c\\plain d}"),
            (std::vector<Event>{{E::BoldOn, u""},
                                {E::Text, u"a"},
                                {E::BoldOff, u""},
                                {E::Text, u"b"},
                                {E::ItalicOn, u""},
                                {E::Text, u"c"},
                                {E::ItalicOff, u""},
                                {E::Text, u"d"}}));
}

TEST(RTFTextTest, TablesAndInformationAreHiddenWhileBodyGroupsPrint) {
  const std::u16string rtf =
      u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
      u"{\\stylesheet{\\s0 Normal;}}{\\info{\\title Titel}{\\author Wer}}{\\*\\generator x;}"
      u"{\\pard Erster {\\loch Absatz}\\par}{\\header Kopf}\\line Zweiter\\emdash Teil}";
  EXPECT_EQ(hvRTFToPlainText(rtf), u"Erster Absatz\n\nZweiter\u2014Teil");
}

TEST(RTFTextTest, ACharacterBeyondTheBasicPlaneComesWholeWhateverStandsBetweenItsHalves) {
  // U+1F600 as two "\uN" escapes (55357, 56832): side by side, with "\uc1"
  // between the halves as word processors write it, and inside a group.
  const struct {
    std::u16string Rtf;
    std::u16string Text; // all Text events joined
  } cases[] = {
      {u"{\\rtf1 a\\u55357?\\u56832?b}", u"a\U0001F600b"},
      {u"{\\rtf1 a\\uc1\\u55357?\\uc1\\u56832?b}", u"a\U0001F600b"},
      {u"{\\rtf1 {\\b\\uc1\\u55357?\\uc1\\u56832?} c}", u"\U0001F600 c"},
  };
  const auto isHigh = [](char16_t Unit) { return Unit >= 0xD800 && Unit <= 0xDBFF; };
  const auto isLow = [](char16_t Unit) { return Unit >= 0xDC00 && Unit <= 0xDFFF; };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxWideToAnsi(c.Rtf));
    std::u16string joined;
    for (const Event& event : Events(c.Rtf)) {
      if (event.first != E::Text) continue;
      // No event ends in the first half of a character or begins with its second.
      EXPECT_FALSE(isHigh(event.second.back()));
      EXPECT_FALSE(isLow(event.second.front()));
      joined += event.second;
    }
    EXPECT_EQ(joined, c.Text);
  }
}

// ---- real files

bool IsWordCharacter(char16_t Ch) {
  const bool asciiAlnum = (Ch >= u'0' && Ch <= u'9') || (Ch >= u'A' && Ch <= u'Z') || (Ch >= u'a' && Ch <= u'z');
  const bool latinLetter = Ch >= 0xC0 && Ch <= 0x24F && Ch != 0xD7 && Ch != 0xF7;
  return asciiAlnum || latinLetter;
}

bool IsSpace(char16_t Ch) { return Ch == u' ' || Ch == u'\t' || Ch == u'\r' || Ch == u'\n' || Ch == 0xA0; }

// Words split at white space; words without a letter or digit (dashes,
// bullets) are dropped, since list marks and dashes are spelled differently
// by each writer.
std::vector<std::u16string> Words(std::u16string_view Text) {
  std::vector<std::u16string> words;
  std::u16string word;
  for (size_t i = 0; i <= Text.size(); ++i) {
    if (i < Text.size() && !IsSpace(Text[i])) {
      word += Text[i];
      continue;
    }
    bool hasWordCharacter = false;
    for (const char16_t ch : word) hasWordCharacter = hasWordCharacter || IsWordCharacter(ch);
    if (hasWordCharacter) words.push_back(word);
    word.clear();
  }
  return words;
}

// The runs of ASCII letters and digits: what two readers that spell the
// characters beyond ASCII differently still agree on.
std::vector<std::string> AsciiRuns(std::u16string_view Text) {
  std::vector<std::string> runs;
  std::string run;
  for (size_t i = 0; i <= Text.size(); ++i) {
    const char16_t ch = i < Text.size() ? Text[i] : u' ';
    if (ch < 128 && IsWordCharacter(ch)) {
      run += static_cast<char>(ch);
    } else if (!run.empty()) {
      runs.push_back(run);
      run.clear();
    }
  }
  return runs;
}

// unrtf's text without its header (everything up to its line of dashes);
// its bytes widened one by one.
std::u16string UnrtfBody(const std::string& Output) {
  const size_t rule = Output.find("-----------------\n");
  const std::string body = rule == std::string::npos ? Output : Output.substr(rule + 18);
  return std::u16string(body.begin(), body.end());
}

class RTFFixtureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RTFFixtureTest, ReadsToTheEndWithTheWordsOfTheSourceAndOfUnrtf) {
  const std::string file = GetParam();
  const std::string name = file.substr(0, file.find('.'));
  const std::string rtf = nvxtest::ReadText(nvxtest::TestDataPath("rtf/" + file));
  ASSERT_FALSE(rtf.empty()) << file;
  const std::u16string plain = hvRTFToPlainText(NvxAnsiToWide(rtf));

  const std::string source = nvxtest::ReadText(nvxtest::TestDataPath("rtf/" + name + ".words.txt"));
  EXPECT_EQ(Words(plain), Words(NvxUtf8ToUtf16(source)));

  const std::string unrtf = nvxtest::ReadText(nvxtest::TestDataPath("rtf/" + file + ".unrtf.txt"));
  EXPECT_EQ(AsciiRuns(plain), AsciiRuns(UnrtfBody(unrtf)));
}

INSTANTIATE_TEST_SUITE_P(Writers, RTFFixtureTest,
                         ::testing::Values("brief.pandoc.rtf", "brief.libreoffice.rtf", "liste.pandoc.rtf",
                                           "liste.libreoffice.rtf"));

} // namespace
