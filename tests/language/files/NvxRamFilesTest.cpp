/*
 * Checks three stores that keep content in memory: RAM files, the RAM text and lists of text
 * lines. A RAM file is a bounded byte buffer with a position; its calls answer true or false and
 * leave the reason in RamFileError. The RAM text is one UTF-16 text per process, so a test that
 * starts over resets it first, and RamTextBeginRead comes between appending and reading. Line
 * lists record how each line ended, and that record lets TextLinesToString rebuild the text.
 */
#include "language/files/NvxRamFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/hvUtils.h"
#include "language/files/NvxClipboard.h"
#include "platform/Exception.h"
#include "tests/language/LanguageTestSupport.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace {

using nvxtest::LanguageTest;
using nvxtest::ReadText;
using nvxtest::TempDir;
using nvxtest::WriteText;

using RamFiles = LanguageTest;
using RamText = LanguageTest;
using TextLines = LanguageTest;

// ---- RAM files

TEST_F(RamFiles, HoldAtMostTwoMillionBytes) {
  TempDir dir;
  TRamFile ram;
  RamFileRewrite(ram, dir.File("full.bin"));
  // Fills the buffer exactly to its limit, so that a single further byte is the smallest write
  // that must fail.
  const std::vector<uint8_t> block(kRamFileMaxSize, 0x5A);
  ASSERT_TRUE(RamFileWrite(ram, block.data(), kRamFileMaxSize));
  const uint8_t extra = 1;
  EXPECT_FALSE(RamFileWrite(ram, &extra, 1));
  EXPECT_EQ(RamFileError(), kRamFilePastEnd);
  EXPECT_EQ(ram.Position, kRamFileMaxSize) << "a refused write writes nothing";
  // Passing true saves the buffer under the name given to RamFileRewrite; false, as used below,
  // closes without saving.
  ASSERT_TRUE(RamFileClose(ram, true));
  EXPECT_EQ(RamFileError(), 0);

  TRamFile loaded;
  ASSERT_TRUE(RamFileLoad(loaded, dir.File("full.bin")));
  EXPECT_EQ(loaded.Size, kRamFileMaxSize);
  EXPECT_EQ(loaded.Buffer, block);
  RamFileClose(loaded, false);

  // One byte over the limit is refused as a whole: nothing is cut off to make it fit, and the RAM
  // file stays closed.
  WriteText(dir.File("big.bin"), std::string(kRamFileMaxSize + 1, 'x'));
  EXPECT_FALSE(RamFileLoad(loaded, dir.File("big.bin")));
  EXPECT_EQ(RamFileError(), kRamFileTooLarge);
  EXPECT_FALSE(loaded.IsOpen);

  EXPECT_FALSE(RamFileLoad(loaded, dir.File("missing.bin")));
  EXPECT_EQ(RamFileError(), 2) << "the platform's file-not-found";
}

TEST_F(RamFiles, CloseWritesWhatWasWrittenOnly) {
  TempDir dir;
  TRamFile ram;
  RamFileRewrite(ram, dir.File("out.bin"));
  ASSERT_TRUE(RamFileWriteString(ram, "abc"));
  ASSERT_TRUE(RamFileWriteInt16(ram, -2));
  ASSERT_TRUE(RamFileWriteInt64(ram, 0x0102030405060708));
  ASSERT_TRUE(RamFileWriteDouble(ram, 1.5));
  ASSERT_TRUE(RamFileClose(ram, true));
  // A string is stored as a four-byte length, low byte first, and its bytes; -2 becomes FE FF.
  // That makes 4 + 3 + 2 + 8 = 17 bytes, then eight for 1.5, which is 0x3FF8000000000000. The
  // explicit lengths keep the zero bytes from ending the literals.
  const std::string expected = std::string("\x03\0\0\0abc\xFE\xFF\x08\x07\x06\x05\x04\x03\x02\x01", 17) +
                               std::string("\0\0\0\0\0\0\xF8\x3F", 8);
  EXPECT_EQ(ReadText(dir.File("out.bin")), expected);

  TRamFile loaded;
  ASSERT_TRUE(RamFileLoad(loaded, dir.File("out.bin")));
  std::string text;
  int16_t small = 0;
  int64_t big = 0;
  double real = 0;
  // The file holds no type marks, so the values have to be read in the order in which they were
  // written.
  ASSERT_TRUE(RamFileReadString(loaded, text) && RamFileReadInt16(loaded, small) && RamFileReadInt64(loaded, big) &&
              RamFileReadDouble(loaded, real));
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(small, -2);
  EXPECT_EQ(big, 0x0102030405060708);
  EXPECT_EQ(real, 1.5);
  EXPECT_TRUE(RamFileAtEnd(loaded));
}

TEST_F(RamFiles, DamagedLengthsAndPositionsAreRefused) {
  struct Case {
    std::string bytes;
    const char* what;
  };
  // The lengths are -1, 16 with three bytes left, and 2147483647, which would overflow a 32-bit
  // sum with the position. The last case has two of the four length bytes.
  const Case cases[] = {
      {std::string("\xFF\xFF\xFF\xFF", 4), "a negative length"},
      {std::string("\x10\0\0\0abc", 7), "a length beyond the end"},
      {std::string("\xFF\xFF\xFF\x7F", 4), "a huge length"},
      {std::string("\x01\0", 2), "a truncated length"},
  };
  for (const Case& c : cases) {
    TRamFile ram;
    // The RAM file is filled by hand, without a load; Size and IsOpen have to be set along with
    // the buffer.
    ram.Buffer.assign(c.bytes.begin(), c.bytes.end());
    ram.Size = static_cast<int32_t>(c.bytes.size());
    ram.IsOpen = true;
    // Clears the error of the case before, so the code checked below comes from this read.
    SetRamFileError(0);
    std::string text = "unchanged";
    EXPECT_FALSE(RamFileReadString(ram, text)) << c.what;
    EXPECT_EQ(RamFileError(), kRamFilePastEnd) << c.what;
  }

  TRamFile ram;
  ram.Buffer = {1, 2, 3};
  ram.Size = 3;
  ram.IsOpen = true;
  // Valid positions run from 0 to Size inclusive: with three bytes, 3 is the end and 4 is refused.
  // A refused seek leaves the position alone.
  EXPECT_FALSE(RamFileSeek(ram, -1));
  EXPECT_FALSE(RamFileSeek(ram, 4));
  EXPECT_EQ(ram.Position, 0);
  EXPECT_TRUE(RamFileSeek(ram, 3));
  EXPECT_TRUE(RamFileAtEnd(ram));
  uint8_t byte = 0;
  EXPECT_FALSE(RamFileRead(ram, &byte, -1)) << "a negative count reads nothing";
}

TEST_F(RamFiles, StreamReportsTheBytesItReallyMoved) {
  TRamFile ram;
  ram.Buffer = {'a', 'b', 'c', 'd'};
  ram.Size = 4;
  ram.IsOpen = true;
  TRamFileStream stream(ram);
  char buffer[8] = {};
  EXPECT_EQ(stream.Read(buffer, 3), 3);
  // A read is all or nothing: three bytes are wanted, one is left, so none is moved and the
  // position stays 3.
  EXPECT_EQ(stream.Read(buffer, 3), 0) << "one byte left: the read is refused and says so";
  EXPECT_EQ(stream.Position(), 3);
  EXPECT_THROW(stream.ReadBuffer(buffer, 2), platform::EReadError);

  EXPECT_EQ(stream.Seek(-1, platform::SeekOrigin::Beginning), 3) << "a negative position is refused";
  EXPECT_EQ(RamFileError(), kRamFilePastEnd);
  // One past the end would be 5 of 4 bytes, so the answer is the unchanged position 3. The next
  // seek goes back to 3 - 2 = 1, and 1 + 10 is refused again.
  EXPECT_EQ(stream.Seek(1, platform::SeekOrigin::End), 3);
  EXPECT_EQ(stream.Seek(-2, platform::SeekOrigin::Current), 1);
  EXPECT_EQ(stream.Seek(10, platform::SeekOrigin::Current), 1);

  TRamFile out;
  RamFileRewrite(out, "");
  TRamFileStream writer(out);
  hvStreamWriteAnsiStr16(writer, "routine");
  // The stream has no position of its own: seeking in the RAM file rewinds the stream as well.
  ASSERT_TRUE(RamFileSeek(out, 0));
  EXPECT_EQ(hvStreamReadAnsiStr16(writer), "routine");
}

// ---- the RAM text

TEST_F(RamText, ReadsAndEndsAsWritten) {
  RamTextAppend(u"x");
  RamTextBeginRead();
  std::u16string text;
  RamTextRead(text, 1);
  EXPECT_EQ(text, u"x");
  // The end is reported as soon as the last character is taken, but the state changes only when a
  // further read finds nothing.
  EXPECT_TRUE(RamTextEof());
  RamTextRead(text, 1);
  EXPECT_EQ(text, u"");
  EXPECT_EQ(RamTextState(), kRamTextEnd);

  // Drops the old text and the end state before the next round.
  RamTextReset();
  RamTextAppendLine(u"eins");
  RamTextAppend(u"zwei");
  EXPECT_EQ(RamTextLength(), 10);
  RamTextBeginRead();
  RamTextRead(text, 100);
  EXPECT_EQ(text, u"eins\r\nzwei") << "a read takes what is left";
}

TEST_F(RamText, ReadLineFollowsItsBreakRules) {
  struct Case {
    std::u16string text;
    int32_t maximum;
    std::u16string line;
    int16_t result;
    int32_t nextPosition;
  };
  // Positions count from 1: "ab" and its CR LF take 1 to 4, so reading goes on at 5. Result 0
  // means that a line break was found and consumed, 2 that the line stopped without one.
  const Case cases[] = {
      {u"ab\r\ncd", 100, u"ab", 0, 5},
      {u"ab\rcd\r\n", 100, u"ab\rcd", 0, 8},   // a lone CR stays in the line with the character after it
      {u"ab\ncd\r\n", 100, u"ab\ncd", 0, 8},   // a lone LF is an ordinary character
      {u"abcd", 100, u"abcd", 2, 5},           // the end of the text
      {u"abcdef\r\n", 3, u"abc", 2, 4},        // the maximum
  };
  for (const Case& c : cases) {
    RamTextReset();
    RamTextAppend(c.text);
    RamTextBeginRead();
    std::u16string line;
    EXPECT_EQ(RamTextReadLine(line, c.maximum), c.result);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(ProcessRamText().ReadPosition, c.nextPosition);
    EXPECT_EQ(RamTextState(), 0) << "reaching the end does not set the state";
  }
  // Goes on with the text of the last case, "abcdef" read up to position 4, so a case added at the
  // end of the table would change these results.
  std::u16string line;
  EXPECT_EQ(RamTextReadLine(line, 100), 0);
  EXPECT_EQ(line, u"def");
  EXPECT_EQ(RamTextReadLine(line, 100), kRamTextEnd);
  EXPECT_EQ(RamTextState(), kRamTextEnd) << "reading past the end does";
}

TEST_F(RamText, ReplaceChangesTheFirstOccurrence) {
  RamTextAppend(u"a-b-c");
  // The last argument chooses how the replacement goes in: 0 as it stands, 1 turned into HTML. The
  // result is 0 after a replacement and 1 when the search text is empty or not found.
  EXPECT_EQ(RamTextReplace(u"-", u"<+>", 0), 0);
  EXPECT_EQ(ProcessRamText().Text, u"a<+>b-c");
  // Five characters less the one found plus the three put in.
  EXPECT_EQ(RamTextLength(), 7);
  EXPECT_EQ(RamTextReplace(u"x", u"y", 0), 1);
  EXPECT_EQ(RamTextReplace(u"", u"y", 0), 1);
  EXPECT_EQ(ProcessRamText().Text, u"a<+>b-c");
  // The first hyphen is gone by now, so this finds the one that stood between b and c.
  EXPECT_EQ(RamTextReplace(u"-", u"ä<", 1), 0);
  EXPECT_EQ(ProcessRamText().Text, u"a<+>b&auml;&lt;c");
}

TEST_F(RamText, LoadsAndSavesCodePage1252) {
  TempDir dir;
  // The literal is split because the e after \xDF would count as another hex digit. 0x80 and 0x9C
  // are the euro sign and œ in code page 1252 but control characters in Latin-1, so they tell the
  // two apart.
  const std::string bytes = "Gr\xFC\xDF" "e \x80\r\n\x9C";
  WriteText(dir.File("in.txt"), bytes);
  ASSERT_EQ(RamTextLoad(dir.File("in.txt")), 0u);
  EXPECT_EQ(ProcessRamText().Text, u"Grüße €\r\nœ");
  EXPECT_EQ(ProcessRamText().Mode, kRamTextWriting);

  ASSERT_EQ(RamTextSave(dir.File("out.txt")), 0u);
  EXPECT_EQ(ReadText(dir.File("out.txt")), bytes);
  EXPECT_NE(RamTextLoad(dir.File("missing.txt")), 0u);
}

TEST_F(RamText, ConWritesToTheStandardOutput) {
  RamTextAppend(u"Content-Type: text/plain\r\n\r\nÄrger");
  // The name "con" selects the standard output. The child sees the text appended by the parent
  // because the RAM text is process memory it inherits.
  const std::string written = nvxtest::StandardOutputOfChild([] { RamTextSave("con"); });
  EXPECT_EQ(written, "Content-Type: text/plain\r\n\r\n\xC4rger");
}

TEST_F(RamText, ExchangesTextWithTheClipboard) {
  RamTextAppend(u"Kopie");
  ASSERT_TRUE(RamTextToClipboard());
  // Emptied first, so that the text found afterwards can have come only from the clipboard.
  RamTextReset();
  ASSERT_TRUE(RamTextFromClipboard());
  EXPECT_EQ(ProcessRamText().Text, u"Kopie");
  EXPECT_EQ(ProcessRamText().Mode, kRamTextFinished);
}

// ---- text-line lists

TEST_F(TextLines, SplitCutsWrapsAndBreaks) {
  // Without a blank to wrap at, the text is cut at 255 characters, which leaves 45. The last line
  // counts as cut too, since no break follows it.
  const std::string noBlanks(300, 'x');
  TTextLines lines = SplitTextLines(noBlanks);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Line, std::string(255, 'x'));
  EXPECT_EQ(lines[0].BreakKind, kLineCut);
  EXPECT_EQ(lines[1].Line, std::string(45, 'x'));
  EXPECT_EQ(lines[1].BreakKind, kLineCut);

  std::string withBlank(300, 'y');
  // The blank is character 256. It goes into neither line, which leaves 300 - 256 = 44, and the
  // wrapped mark is what lets TextLinesToString put it back.
  withBlank[255] = ' ';
  lines = SplitTextLines(withBlank);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].BreakKind, kLineWrapped);
  EXPECT_EQ(lines[1].Line, std::string(44, 'y')) << "the second line starts after the blank";

  lines = SplitTextLines("a\r\nb\rc\nd");
  ASSERT_EQ(lines.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[i].BreakKind, kLineBreak);
  EXPECT_EQ(lines[3].Line, "d");
  // CR LF, a lone CR and a lone LF are all breaks and all come back as CR LF: four characters and
  // three breaks make 10.
  EXPECT_EQ(TextLinesToString(lines), "a\r\nb\r\nc\r\nd");
  EXPECT_EQ(TextLinesLength(lines), 10);
  EXPECT_EQ(TextLinesToString(SplitTextLines(noBlanks)), noBlanks);
  EXPECT_EQ(TextLinesToString(SplitTextLines(withBlank)), withBlank);
}

TEST_F(TextLines, ToStringStopsAtItsMaximum) {
  const TTextLines lines = SplitTextLines("abc\r\ndef");
  EXPECT_EQ(TextLinesToString(lines, 2), "ab");
  // The three letters and the break would need 5, and half a break is not written. With 6 there is
  // room for the break and one more letter.
  EXPECT_EQ(TextLinesToString(lines, 4), "abc") << "a break that does not fit ends the text";
  EXPECT_EQ(TextLinesToString(lines, 6), "abc\r\nd");
  // Lines are numbered from 1; a number outside the list gives an empty text.
  EXPECT_EQ(TextLineGet(lines, 2), "def");
  EXPECT_EQ(TextLineGet(lines, 3), "");
  EXPECT_EQ(TextLineGet(lines, 0), "");
}

TEST_F(TextLines, FilesAreWrappedAtTheWidth) {
  TempDir dir;
  WriteText(dir.File("memo.txt"), "eins zwei drei\r\nvier\nabcdefghij\r\n");
  TTextLines lines;
  ASSERT_EQ(LoadTextLines(dir.File("memo.txt"), lines, 0, 10), 0);
  // A width of 10 holds nine characters: "eins zwei" fits and wraps at its blank, while the
  // unbroken ten letters are cut after the i.
  const std::vector<std::pair<std::string, uint8_t>> expected = {
      {"eins zwei", kLineWrapped}, {"drei", kLineBreak}, {"vier", kLineBreak},
      {"abcdefghi", kLineCut}, {"j", kLineBreak}};
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(lines[i].Line, expected[i].first) << i;
    EXPECT_EQ(lines[i].BreakKind, expected[i].second) << i;
  }
  // A failed load also empties the list, which still held the five lines from before.
  EXPECT_EQ(LoadTextLines(dir.File("missing.txt"), lines, 0, 10), 37);
  EXPECT_TRUE(lines.empty());
  ASSERT_EQ(LoadTextLines(dir.File("memo.txt"), lines, 0, 0), 0) << "a width below 2 still makes progress";
  EXPECT_FALSE(lines.empty());
}

TEST_F(TextLines, RamTextRoundTripsThroughLines) {
  ASSERT_EQ(SaveTextLines("ramtext", "eins  \r\nzwei"), 0);
  EXPECT_EQ(ProcessRamText().Text, u"eins\r\nzwei") << "a line ended by a break loses its trailing blanks";
  EXPECT_EQ(ProcessRamText().Mode, kRamTextFinished);

  RamTextReset();
  RamTextAppend(u"a\r\nb\nc");
  // Character 26 ends the text for the line loader, so what follows it does not appear in the
  // list.
  RamTextAppend(std::u16string(1, 26) + u"ignored");
  TTextLines lines;
  ASSERT_EQ(LoadTextLines("RamText", lines, 0, 80), 0);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].BreakKind, kLineBreak);
  // A lone LF in the RAM text ends the line as wrapped, whereas in a disk file it counts as a
  // break.
  EXPECT_EQ(lines[1].BreakKind, kLineWrapped);
  EXPECT_EQ(lines[2].Line, "c");
  EXPECT_EQ(lines[2].BreakKind, kLineCut);

  TempDir dir;
  ASSERT_EQ(SaveTextLines(dir.File("out.txt"), "x\r\ny"), 0);
  EXPECT_EQ(ReadText(dir.File("out.txt")), "x\r\ny");
}

} // namespace
