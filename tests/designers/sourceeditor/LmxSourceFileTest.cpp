// Sources on disk: code page 1252 files written by printf and iconv load into
// the editor and save back byte for byte (cmp), also after typing and undoing;
// a character the code page lacks is refused when saving; files that cannot
// be read or written give German messages and leave the disk alone.
#include <filesystem>

#include <QTest>

#include "designers/sourceeditor/LmxSourceText.h"
#include "platform/Exception.h"
#include "tests/designers/sourceeditor/SourceEditorTestSupport.h"

namespace {

using designers::ELmxSourceCharacter;
using sourceeditortest::SameBytes;
using sourceeditortest::WriteWithTools;

class LmxSourceFile : public sourceeditortest::SourceFrameTest {};

// Every byte from 0 to 255 once, lines broken by CR LF after each 32.
std::string SourceFileAllBytesFormat() {
  // Builds the text of a printf format, not the bytes themselves: byte 65 becomes \101. Escaping
  // them all also keeps "%" from being read as a directive and lets NUL pass through a string.
  std::string format;
  for (int byte = 0; byte < 256; ++byte) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\%03o", byte);
    format += escape;
    // True after bytes 31, 63 and so on up to 255: eight breaks of two bytes, hence the size 256 +
    // 8 * 2 = 272 in the table below.
    if (byte % 32 == 31) format += "\\r\\n";
  }
  return format;
}

// Saves each source twice to a second file and compares the two: once straight after loading and
// once after an edit that was undone. A loss in decoding, encoding or line ends shows up as a
// difference.
TEST_F(LmxSourceFile, LoadAndSaveGiveTheSameBytes) {
  struct Case {
    const char* Name;
    std::string Format; // printf's
    bool Cp1252;        // through iconv from UTF-8
    // -1 skips the size check.
    int Size = -1;      // of the file, where the fixture's size is known
  };
  const std::vector<Case> cases = {
      {"module with umlauts, tabs and CR LF",
       "procedure Prüfe;\\r\\n\\tprimärdatei Kunden;\\r\\n\\tName := \"Straße\";\\r\\nendproc;\\r\\n", true},
      {"NUL and the bytes code page 1252 leaves undefined", "a\\000b\\r\\n\\201\\215\\217\\220\\235\\r\\n", false},
      {"every byte", SourceFileAllBytesFormat(), false, 256 + 8 * 2},
      {"lines ended by LF only", "eins\\nzwei\\n\\tdrei", false},
      {"lone CR and LF among CR LF", "a\\rb\\r\\nc\\nd\\r\\n\\r", false},
      {"no line break at the end", "x := 1", false},
      {"empty file", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string source = dir.File("quelle.mod"), saved = dir.File("kopie.mod");
    WriteWithTools(source, c.Format, c.Cp1252);
    // Checks the tools that wrote the source, not the editor: had printf dropped a byte, the
    // comparison below would still succeed.
    if (c.Size >= 0) {
      ASSERT_EQ(std::filesystem::file_size(source), static_cast<uintmax_t>(c.Size));
    }
    frame->LoadFromFile(source);
    EXPECT_FALSE(frame->IsModified());
    frame->SaveToFile(saved);
    EXPECT_TRUE(SameBytes(source, saved)) << "as loaded";

    Memo().SetCursorPosition(0, 1);
    QTest::keyClicks(&Memo(), "xyz");
    // Return splits a line, so undoing has to join it again with the line end it had, be it CR LF,
    // a lone LF or none.
    QTest::keyClick(&Memo(), Qt::Key_Return);
    EXPECT_TRUE(frame->IsModified());
    while (Memo().document()->isUndoAvailable()) frame->Undo();
    frame->SaveToFile(saved);
    EXPECT_TRUE(SameBytes(source, saved)) << "after typing and undoing";
    EXPECT_FALSE(frame->IsModified());
  }
}

TEST_F(LmxSourceFile, TheUmlautsOfACp1252FileAreShownAsTheyAre) {
  const std::string source = dir.File("Kunden.mod");
  WriteWithTools(source, "primärdatei Kunden;\\r\\nName := \"Straße\"\\r\\n", true);
  frame->LoadFromFile(source);
  // The last CR LF opens a third, empty line.
  EXPECT_EQ(Lines(), (QStringList{u"primärdatei Kunden;"_qs, u"Name := \"Straße\""_qs, u""_qs}));
  EXPECT_EQ(frame->ShortName, "Kunden.mod");
}

TEST_F(LmxSourceFile, ACharacterOutsideTheCodePageIsRefusedWhenSaving) {
  const std::string source = dir.File("a.mod");
  WriteWithTools(source, "Wert := 1;\\r\\n", false);
  frame->LoadFromFile(source);
  Memo().SetCursorPosition(0, 4);
  frame->InsertText(u"Ω€"_qs); // the euro sign is in the code page, omega is not
  try {
    // Saves over the very file it was loaded from, so a write begun before the refusal would
    // damage the source.
    frame->SaveToFile(source);
    FAIL() << "saved a character the code page lacks";
  } catch (const ELmxSourceCharacter& e) {
    EXPECT_EQ(e.Line, 1);
    EXPECT_EQ(e.Column, 5);
    EXPECT_EQ(e.Character, u'Ω');
  }
  EXPECT_EQ(nvxtest::ReadText(source), "Wert := 1;\r\n") << "the file stays as it was";
  EXPECT_TRUE(frame->IsModified());
  // Deletes the omega and leaves the euro sign, so the same save now succeeds.
  Memo().SetCursorPosition(0, 4);
  QTest::keyClick(&Memo(), Qt::Key_Delete);
  frame->SaveToFile(source);
  // The euro sign is byte 0x80 in code page 1252. The blank after it ends the hex escape, which
  // would otherwise go on over any further hex digit.
  EXPECT_EQ(nvxtest::ReadText(source), "Wert\x80 := 1;\r\n");
}

TEST_F(LmxSourceFile, FilesThatCannotBeReadOrWrittenGiveGermanMessages) {
  SetLines({u"bleibt"_qs});
  // A folder named like a source: it exists, so it must give the second message and not "not
  // found".
  std::filesystem::create_directory(dir.File("ordner.mod"));
  struct Case {
    std::string File;
    const char* Message;
  };
  for (const Case& c : {Case{dir.File("fehlt.mod"), "wurde nicht gefunden"},
                        Case{dir.File("ordner.mod"), "kann nicht gelesen werden"}}) {
    try {
      frame->LoadFromFile(c.File);
      ADD_FAILURE() << c.File << " loaded";
    } catch (const platform::EInOutError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
    // A failed load must not have emptied or replaced the text already in the editor.
    EXPECT_EQ(Lines(), QStringList{u"bleibt"_qs}) << "the text stays";
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("fehlt.mod"))) << "nothing was written";

  // Makes the text modified, so that the check after the failed save means something: the flag may
  // be cleared only once the file is written.
  QTest::keyClicks(&Memo(), "x");
  try {
    frame->SaveToFile(dir.File("kein/ordner.mod"));
    ADD_FAILURE() << "saved into a missing folder";
  } catch (const platform::EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find("kann nicht geschrieben werden"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(frame->IsModified());
}

TEST(LmxSourceText, ATooLargeFileIsRefused) {
  nvxtest::TempDir dir;
  const std::string file = dir.File("gross.mod");
  // The comma makes WriteText create the empty file before it is resized, since resize_file needs
  // an existing one. The size is one byte over the limit, the smallest that must be refused.
  std::filesystem::resize_file((nvxtest::WriteText(file, ""), file), designers::kLmxMaxSourceFileSize + 1);
  EXPECT_THROW(designers::LmxReadSourceFile(QString::fromStdString(file)), platform::EInOutError);
}

} // namespace
