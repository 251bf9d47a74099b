// Soundex codes: equal to Perl's Text::Soundex (the variant with the H and W
// rule) on the words of the German fortune texts, and the German letters,
// which that module leaves out, as their base letters.

#include <gtest/gtest.h>

#include "foundation/NvxCodePage.h"
#include "language/evaluator/NvxSoundex.h"
#include "tests/language/BuiltinTestSupport.h"

namespace {

#ifdef NVX_SOUNDEX_ORACLE
TEST(NvxSoundex, EqualsPerlsCodesOnARealWordList) {
  std::ifstream in(NVX_SOUNDEX_ORACLE);
  ASSERT_TRUE(in.good());
  size_t words = 0;
  for (std::string word, code; in >> word >> code; ++words)
    EXPECT_EQ(NvxUtf16ToUtf8(NvxSoundex(NvxUtf8ToUtf16(word))), code) << word;
  EXPECT_GT(words, 10'000u);
}
#endif

TEST(NvxSoundex, GermanLettersCountAsTheirBaseLetters) {
  const struct {
    std::u16string Word, Code;
  } cases[] = {
      {u"Müller", u"M460"}, {u"Mueller", u"M460"}, {u"Straße", u"S362"}, {u"Strasse", u"S362"},
      {u"Äpfel", u"A140"},  {u"Öl", u"O400"},      {u"Übel", u"U140"},    {u"Ashcraft", u"A261"},
      {u"Tymczak", u"T522"}, {u"Pfister", u"P236"}, {u"o'Hara", u"O600"}, {u"123", u""}, {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(NvxSoundex(c.Word), c.Code) << NvxUtf16ToUtf8(c.Word);
}

} // namespace
