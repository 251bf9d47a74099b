// The text file renderer: lines, lost positions, code pages checked against
// the C library's converter, measures, and files that cannot be written.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <string>

#include "foundation/NvxCodePage.h"
#include "runtime/renderer/hvFileRenderer.h"
#include "tests/support/FileContent.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/IconvReference.h"
#include "tests/support/TempDir.h"

namespace {

// Runs a drawing as a document of one page on a fresh renderer and returns the file's bytes, so
// each test states just its drawing and the expected bytes.
class FileRendererTest : public ::testing::Test {
protected:
  // The bytes a document of the given drawing leaves in the file.
  template <class Drawing>
  std::string Document(int32_t FileFormat, Drawing Draw) {
    ThvFileRenderer renderer;
    renderer.FileName = dir.File("out.txt");
    renderer.FileFormat = FileFormat;
    renderer.BeginDoc();
    renderer.BeginPage();
    Draw(renderer);
    renderer.EndPage();
    renderer.EndDoc();
    // The file is read after EndDoc, since text may not have reached it before.
    return nvxtest::ReadText(renderer.FileName);
  }

  // GoogleTest builds a new fixture for each test, so no test finds the files of another.
  nvxtest::TempDir dir;
};

TEST_F(FileRendererTest, AMoveDownStartsOneNewLineAndPositionsAreLost) {
  const std::string text = Document(kFileFormatWindowsText, [](ThvFileRenderer& r) {
    r.MoveTo(0, 0);
    r.TextOut(u"Kopf");
    r.MoveTo(500, 0); // sideways: nothing
    r.TextOut(u"zeile");
    // The distance does not count: from 0 to 30 would be three lines of height 10, but one CR LF
    // is written.
    r.MoveTo(0, 30); // three lines down: one break
    r.TextOut(u"");
    r.TextOut(u"Rumpf");
    r.MoveTo(0, 10); // up: nothing
    r.TextOut(u"!");
    r.LineTo(100, 100);
    // The 15 is 4 + 5 + 5 + 1 for "Kopf", "zeile", "Rumpf" and "!"; the line break does not reset
    // it. Y stays 30, because neither the move up to 10 nor the LineTo to 100 changes it.
    EXPECT_EQ(r.GetPenPos(), (ThvPoint{15, 30})) << "characters since the page began, the last y moved to";
  });
  EXPECT_EQ(text, "Kopfzeile\r\nRumpf!");
}

TEST_F(FileRendererTest, APageAfterTextStartsOnANewLine) {
  ThvFileRenderer renderer;
  renderer.FileName = dir.File("seiten.txt");
  renderer.BeginDoc();
  renderer.BeginPage();
  renderer.MoveTo(0, 0);
  renderer.TextOut(u"Seite 1");
  renderer.EndPage();
  renderer.BeginPage();
  // This moves to the top of the page and would break no line by itself; the break comes from the
  // change of page.
  renderer.MoveTo(0, 0);
  renderer.TextOut(u"Seite 2");
  renderer.EndPage();
  renderer.EndDoc();
  // The break stands between the pages alone, with none before the first or after the last.
  EXPECT_EQ(nvxtest::ReadText(renderer.FileName), "Seite 1\r\nSeite 2");
}

TEST_F(FileRendererTest, WindowsAndDosTextUseTheirCodePages) {
  const std::u16string umlauts = u"\u00E4\u00F6\u00FC\u00C4\u00D6\u00DC\u00DF";
  const std::string windows = Document(kFileFormatWindowsText, [&](ThvFileRenderer& r) { r.TextOut(umlauts); });
  const std::string dos = Document(kFileFormatDosText, [&](ThvFileRenderer& r) { r.TextOut(umlauts); });
  EXPECT_EQ(windows, "\xE4\xF6\xFC\xC4\xD6\xDC\xDF");
  EXPECT_EQ(dos, "\x84\x94\x81\x8E\x99\x9A\xE1");
  const std::string utf8 = NvxUtf16ToUtf8(umlauts);
  // The expected bytes above are checked a second time against an independent converter. If it
  // cannot convert, value_or gives an empty text and the comparison fails instead of passing
  // unnoticed.
  EXPECT_EQ(windows, nvxtest::IconvConvert("UTF-8", "CP1252", utf8).value_or(""));
  EXPECT_EQ(dos, nvxtest::IconvConvert("UTF-8", "CP850", utf8).value_or(""));
}

TEST_F(FileRendererTest, CharactersACodePageLacksBecomeTheirNearestOrAQuestionMark) {
  // The DOS code page has no curved quotes, so they become straight ones. The Cyrillic letter has
  // no near match in either page and becomes a question mark, while the euro sign has its own
  // byte, 80 hex, in the Windows page.
  EXPECT_EQ(Document(kFileFormatDosText, [](ThvFileRenderer& r) { r.TextOut(u"\u201Cja\u201D \u0416"); }),
            "\"ja\" ?");
  EXPECT_EQ(Document(kFileFormatWindowsText, [](ThvFileRenderer& r) { r.TextOut(u"\u20AC \u0416"); }), "\x80 ?");
}

TEST_F(FileRendererTest, EveryCharacterMeasuresTenByTen) {
  ThvFileRenderer renderer;
  // A count of -1 measures the whole text; a count beyond its end, as 9 for three letters, is held
  // to its length.
  EXPECT_EQ(renderer.TextExtent(u"abc", -1), (ThvSize{30, 10}));
  EXPECT_EQ(renderer.TextExtent(u"abc", 2), (ThvSize{20, 10}));
  EXPECT_EQ(renderer.TextExtent(u"abc", 9), (ThvSize{30, 10}));
  EXPECT_EQ(renderer.GetAverageCharSize(), (ThvSize{10, 10}));
  EXPECT_EQ(renderer.GetPhysicalPageSize(1), (ThvSize{800, 660}));
  EXPECT_EQ(renderer.GetPageSize(1), (ThvSize{1000, 1000}));
  EXPECT_EQ(renderer.GetFontName(), u"Font");
}

TEST_F(FileRendererTest, AFileThatCannotBeWrittenFailsTheDocument) {
  ThvFileRenderer missingFolder;
  missingFolder.FileName = dir.File("no/such/folder/out.txt");
  // BeginDoc opens the file and does not create missing folders, so the error comes before
  // anything is drawn.
  EXPECT_THROW(missingFolder.BeginDoc(), EhvFileRendererError);

  // A process whose files may not grow beyond 16 bytes meets a full disk.
  const std::string fileName = dir.File("full.txt");
  // The limit and the signal setting hold for a whole process, so they are made in a child and
  // leave the other tests alone.
  nvxtest::ForkedChild child([&fileName](nvxtest::ChildChannel&) {
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the renderer can report.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16, 16};
    // Exit code 2 marks a failed set-up, 1 a missing exception and 0 the expected one, so a
    // failure shows its cause.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    ThvFileRenderer fullDisk;
    fullDisk.FileName = fileName;
    fullDisk.BeginDoc();
    // The text takes 44 bytes, well over the limit of 16.
    fullDisk.TextOut(u"Diese Zeile passt nicht mehr auf die Platte.");
    // EndDoc alone stands in the try block, since it must be the call that reports the loss; an
    // exception from BeginDoc or TextOut would not count as success.
    try {
      fullDisk.EndDoc();
    } catch (const EhvFileRendererError&) {
      return 0;
    }
    return 1;
  });
  EXPECT_EQ(child.Wait(), 0) << "the lost write is reported when the document ends";
}

} // namespace
