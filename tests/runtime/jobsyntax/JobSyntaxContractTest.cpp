// What the job syntax relies on of the language core and the foundation,
// pinned where the runtime meets them: the line loader's width and break
// kinds, the name reader, the balanced skip and the collation of words.

#include <gtest/gtest.h>

#include <string>

#include "foundation/NvxString.h"
#include "language/files/NvxRamFiles.h"
#include "language/lexicon/Nvx02Scanner.h"
#include "language/lexicon/NvxResWords.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace {

TEST(JobSyntaxContractTest, TheLineLoaderCutsAt255AndTellsHow) {
  nvxtest::TempDir dir;
  const std::string path = dir.File("job.txt");
  // The 300 x's hold no blank and split into 255 and 45. The next 300 characters have a blank at
  // 201, so they split there into the a's and the b's. The text mixes both line endings and has
  // none after its last line, which makes five lines.
  nvxtest::WriteText(path, std::string(300, 'x') + "\r\n" + std::string(200, 'a') + " " + std::string(99, 'b') +
                               "\nletzte");
  TTextLines lines;
  ASSERT_EQ(LoadTextLines(path, lines, 0, 256), 0);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].Line.size(), 255u);
  EXPECT_EQ(lines[0].BreakKind, kLineCut) << "no blank: cut, the line goes on";
  EXPECT_EQ(lines[1].BreakKind, kLineBreak);
  EXPECT_EQ(lines[2].BreakKind, kLineWrapped) << "wrapped at the blank";
  EXPECT_EQ(lines[3].Line, std::string(99, 'b'));
  EXPECT_EQ(lines[4].Line, "letzte");
  // A file that does not exist is reported through the return value.
  EXPECT_EQ(LoadTextLines(dir.File("fehlt.job"), lines, 0, 256), 37);
}

TEST(JobSyntaxContractTest, NamesAndBalancedExpressionsReadAsTheSyntaxNeeds) {
  // Positions count from 1, so 2 starts behind the leading dot. The escape \xE4 ends before the
  // "r", which is no hex digit.
  int32_t pos = 2;
  EXPECT_EQ(ReadName(".prim\xE4rdatei Kunden", pos, '\0'), "prim\xE4rdatei") << "umlauts are name characters";
  pos = 1;
  EXPECT_EQ(ReadName("Kunden.Ort, x", pos, '\0'), "Kunden.Ort") << "dots join qualified names";
  pos = 1;
  EXPECT_EQ(ReadName("Name. ", pos, '\0'), "Name") << "a trailing dot is no part of a name";

  const std::string line = "(a + (b) + \")\") rest";
  pos = 1;
  std::u16string expected;
  EXPECT_EQ(SkipBalanced(line, pos, expected), 0);
  // The outer bracket closes at 15 and the position ends one behind it. The bracket at 13 stands
  // in quotes and does not count.
  EXPECT_EQ(pos, 16);
  // The call above moved the position, so it is set back first.
  pos = 1;
  EXPECT_EQ(SkipBalanced("(offen", pos, expected), 41);
}

TEST(JobSyntaxContractTest, WordsCompareInTheCaseBlindCollation) {
  EXPECT_EQ(NvxCompareShort("ENDE", "ende"), 0);
  // By byte value 0xC4 would sort behind "A"; as an "a" the first letters tie, and "r" before "z"
  // decides.
  EXPECT_LT(NvxCompareShort("\xC4rger", "Azur"), 0) << "an umlaut sorts with its base letter";
  EXPECT_EQ(NvxCompareShort("fuss", "fu\xDF"), 0) << "the sharp s equals ss: such words must share their kind";
  // Read as "fuss", the word is one letter longer than "fus" and so sorts behind it.
  EXPECT_GT(NvxCompareShort("fu\xDF", "fus"), 0);
}

} // namespace
