// Stop-word lists and fields that name text files.

#include <gtest/gtest.h>

#include <fstream>

#include "access/wordindex/NvxWordIndexFiles.h"
#include "foundation/NvxCodePage.h"
#include "tests/support/TempDir.h"

namespace {
namespace word_index_files_test {

// Checks how stop-word lists are loaded and when a field text that begins with # is replaced by
// the content of the file it names. ScanField returns the words in the order they come, which
// shows whether the file or the text itself was split. The files are written in binary mode so
// that their line ends stay as given.
void Write(const std::string& Path, const std::string& Text) { std::ofstream(Path, std::ios::binary) << Text; }

std::vector<std::string> ScanField(const std::u16string& Text, const TNvxWordFileAccess& Access) {
  TNvxWordSplitter splitter(false, "");
  std::vector<std::string> words;
  NvxScanFieldText(Text, Access, splitter, [&](std::string_view W) { words.emplace_back(W); });
  return words;
}

TEST(WordIndexFiles, StopWordListsAreSortedWithoutDuplicatesAndCaseBlind) {
  nvxtest::TempDir dir;
  const std::string path = dir.File("stop.txt");
  // Five lines make four entries, since "und" and "UND" are one word. The 300 letters are cut to
  // 255, and x sorts after d and u, so that entry comes last.
  Write(path, "und\r\nDer\nUND\ndie\n" + std::string(300, 'x') + "\n");
  const std::vector<std::string> list = NvxLoadWordList(path);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list.back().size(), 255u);
  EXPECT_TRUE(NvxIsStopWord(list, "DER"));
  EXPECT_TRUE(NvxIsStopWord(list, "Und"));
  EXPECT_FALSE(NvxIsStopWord(list, "das"));
  // No name and a missing file both give an empty list, not an error.
  EXPECT_TRUE(NvxLoadWordList("").empty());
  EXPECT_TRUE(NvxLoadWordList(dir.File("fehlt.txt")).empty());
}

TEST(WordIndexFiles, FieldsReadFilesOnlyInsideTheConfiguredFolder) {
  nvxtest::TempDir dir;
  Write(dir.File("brief.txt"), "Sehr geehrte\r\nDamen");
  std::filesystem::create_directories(dir.File("texte"));
  Write(dir.File("texte/notiz.txt"), "Notiz");
  const TNvxWordFileAccess allowed{true, dir.Path().string()};
  const TNvxWordFileAccess off{false, dir.Path().string()};
  using Words = std::vector<std::string>;

  EXPECT_EQ(ScanField(u"#brief.txt", allowed), (Words{"Sehr", "geehrte", "Damen"}));
  EXPECT_EQ(ScanField(u"#texte\\notiz.txt", allowed), (Words{"Notiz"}));
  // Refused or unreadable: the text itself is indexed.
  EXPECT_EQ(ScanField(u"#brief.txt", off), (Words{"brief", "txt"}));
  // An absolute path is refused even though the file lies inside the folder. The folder's own path
  // varies, so only the last word is checked: "txt" from the text, where the file would give
  // "Damen".
  const Words absolute = ScanField(NvxUtf8ToUtf16("#" + dir.File("brief.txt")), allowed);
  EXPECT_EQ(absolute.back(), "txt");
  // The path leads back to a file inside the folder, yet the step through ".." is enough to refuse
  // it.
  EXPECT_EQ(ScanField(u"#texte/../brief.txt", allowed), (Words{"texte", "brief", "txt"}));
  EXPECT_EQ(ScanField(u"#C:\\texte\\brief.txt", allowed), (Words{"C", "texte", "brief", "txt"}));
  EXPECT_EQ(ScanField(u"#fehlt.txt", allowed), (Words{"fehlt", "txt"}));
  EXPECT_EQ(ScanField(u"kein Verweis", allowed), (Words{"kein", "Verweis"}));
}

} // namespace word_index_files_test
} // namespace
