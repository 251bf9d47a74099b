// The formatted memo against other programs' rich text: a file written by
// LibreOffice loads with its runs, bullets and alignment; what the memo
// saves reads back in unrtf and LibreOffice with the same text and in the
// memo with the bold run; broken files load as far as readable or are
// refused with the message, never a crash or a hang.
#include <QProcess>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "controls/lookup/LmxControlsMemo.h"
#include "controls/lookup/LmxRichTextBridge.h"
#include "foundation/NvxCodePage.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "tests/support/TempDir.h"

using namespace controls;

namespace {

std::string RichFixture(const char* Name) {
  const char* root = std::getenv("NVX_TEST_DATA");
  return std::string(root != nullptr ? root : "tests/data") + "/rtf/" + Name;
}

std::string RichFileBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The non-empty paragraphs of a plain text (line feeds, CR LF or both),
// without the bullet and blanks that readers put before list items.
QStringList RichParagraphs(QString Text) {
  Text.replace(u"\r\n"_qs, u"\n"_qs);
  QStringList paragraphs;
  for (QString line : Text.split(u'\n')) {
    line = line.trimmed();
    if (line.startsWith(QChar(0x2022))) line = line.mid(1).trimmed();
    if (!line.isEmpty()) paragraphs << line;
  }
  return paragraphs;
}

const TNvxRtfRun* RichRun(const TNvxRtfDocument& Document, std::u16string_view Text) {
  for (const TNvxRtfParagraph& paragraph : Document.Paragraphs)
    for (const TNvxRtfRun& run : paragraph.Runs)
      if (run.Text == Text) return &run;
  return nullptr;
}

const QStringList kRichExpected{u"Ein fetter und ein kursiver Lauf, dazu rote Schrift."_qs,
                                u"Größe über Maß: € und Ω"_qs, u"erster Punkt"_qs, u"zweiter Punkt"_qs,
                                u"Schluss"_qs};

class LmxMemoRichText : public testing::Test {
protected:
  LmxMemoRichText() {
    memo.SetFormatting(true);
    memo.Editor().setFont(QFont(u"Arial"_qs, 10)); // the memo's own font, whatever the machine's
    EXPECT_TRUE(memo.LoadFromFile(QString::fromStdString(RichFixture("libreoffice-formatiert.rtf"))));
  }
  TNvxRtfDocument Shown() const { return LmxTextDocumentToRtf(*memo.Editor().document()); }

  TLmxMemo memo;
  nvxtest::TempDir dir;
};

TEST_F(LmxMemoRichText, LibreOfficeFileLoadsWithItsRunsBulletsAndAlignment) {
  EXPECT_EQ(RichParagraphs(memo.Text()), kRichExpected);
  const TNvxRtfDocument shown = Shown();
  ASSERT_EQ(shown.Paragraphs.size(), 5u);
  struct Case {
    std::u16string_view Run;
    bool Bold, Italic, Red;
  };
  for (const Case& c : {Case{u"fetter", true, false, false}, Case{u"kursiver", false, true, false},
                        Case{u"rote Schrift", false, false, true}, Case{u" und ein ", false, false, false}}) {
    const TNvxRtfRun* run = RichRun(shown, c.Run);
    ASSERT_NE(run, nullptr) << QString::fromStdU16String(std::u16string(c.Run)).toStdString();
    EXPECT_EQ(run->Format.Bold, c.Bold);
    EXPECT_EQ(run->Format.Italic, c.Italic);
    EXPECT_EQ(run->Format.Color && run->Format.Color->Red == 0xC0 && run->Format.Color->Green == 0, c.Red);
  }
  EXPECT_EQ(shown.Paragraphs[1].Alignment, TNvxRtfAlignment::Center);
  const std::vector<bool> bullets{false, false, true, true, false};
  for (size_t i = 0; i < bullets.size(); ++i) EXPECT_EQ(shown.Paragraphs[i].Bullet, bullets[i]) << "paragraph " << i;
}

TEST_F(LmxMemoRichText, SavedFileReadsBackWithTheSameTextAndTheBoldRun) {
  const std::string saved = dir.File("gespeichert.rtf");
  ASSERT_TRUE(memo.SaveToFile(QString::fromStdString(saved), false));
  const std::string bytes = RichFileBytes(saved);
  ASSERT_TRUE(bytes.starts_with("{\\rtf1\\ansi\\ansicpg1252"));

  // unrtf, as a reader that is not ours. Its HTML keeps what its plain
  // text cannot show (the euro sign, omega, bullets) and the bold run.
  QProcess unrtf;
  unrtf.start(u"unrtf"_qs, {u"--html"_qs, QString::fromStdString(saved)});
  ASSERT_TRUE(unrtf.waitForFinished(60000)) << "unrtf is installed by tools/setup";
  ASSERT_EQ(unrtf.exitCode(), 0);
  const QString html = QString::fromUtf8(unrtf.readAllStandardOutput());
  EXPECT_EQ(RichParagraphs(QTextDocumentFragment::fromHtml(html).toPlainText()), kRichExpected) << html.toStdString();
  EXPECT_TRUE(html.contains(u"<b>fetter</b>"_qs)) << html.toStdString();

  // LibreOffice's text of the same bytes (made once, tests/data/rtf/README).
  EXPECT_EQ(bytes, RichFileBytes(RichFixture("gespeichert.rtf")))
      << "the writer changed: make gespeichert.rtf and gespeichert.txt again (tests/data/rtf/README)";
  const std::string office = RichFileBytes(RichFixture("gespeichert.txt"));
  EXPECT_EQ(RichParagraphs(QString::fromUtf8(office.starts_with("\xEF\xBB\xBF") ? office.substr(3) : office)),
            kRichExpected);

  TLmxMemo reloaded;
  reloaded.SetFormatting(true);
  ASSERT_TRUE(reloaded.LoadFromFile(QString::fromStdString(saved)));
  const TNvxRtfDocument again = LmxTextDocumentToRtf(*reloaded.Editor().document());
  const TNvxRtfRun* bold = RichRun(again, u"fetter");
  ASSERT_NE(bold, nullptr);
  EXPECT_TRUE(bold->Format.Bold);
  EXPECT_FALSE(RichRun(again, u"kursiver")->Format.Bold);
  EXPECT_EQ(RichParagraphs(reloaded.Text()), kRichExpected);
}

TEST_F(LmxMemoRichText, BrokenFilesLoadAsFarAsReadableOrAreRefused) {
  const std::string good = RichFileBytes(RichFixture("libreoffice-formatiert.rtf"));
  struct Case {
    const char* Name;
    std::string Bytes;
    bool Loads;
    const char16_t* Shows; // the start of the memo's text when loaded
  };
  const std::vector<Case> cases = {
      {"abgeschnitten", good.substr(0, good.find("kursiver")), true, u"Ein fetter und ein "},
      {"zu viele Klammern", "{\\rtf1 a}}}}{\\b b}", true, u"a"},
      {"offene Klammern", "{\\rtf1 {\\b fett {\\i mehr", true, u"fett mehr"},
      {"tief", "{\\rtf1 " + std::string(100000, '{') + "x", false, nullptr},
      {"Binaerdaten", "{\\rtf1 a\\bin999999999 b}", true, u"a"},
      {"riesige Zahlen", "{\\rtf1\\fs99999999999\\cf-5\\u99999999 x}", true, u""},
      {"Escape am Ende", "{\\rtf1 a\\'", true, u"a"},
  };
  for (const Case& c : cases) {
    TLmxMemo target;
    target.SetFormatting(true);
    target.SetText(u"vorher"_qs);
    QTextCursor all(target.Editor().document());
    all.select(QTextCursor::Document);
    target.Editor().setTextCursor(all);
    const std::string path = dir.File(std::string(c.Name) + ".rtf");
    std::ofstream(path, std::ios::binary) << c.Bytes;
    platform::ui::ModalDriver driver;
    driver.AnswerMessage(platform::ui::IdOk);
    EXPECT_EQ(target.LoadFromFile(QString::fromStdString(path)), c.Loads) << c.Name;
    if (c.Loads) {
      EXPECT_TRUE(target.Text().startsWith(QString::fromUtf16(c.Shows))) << c.Name << ": " << target.Text().toStdString();
      EXPECT_TRUE(driver.Records().empty()) << c.Name;
    } else {
      EXPECT_EQ(target.Text(), u"vorher"_qs) << c.Name << ": a refused file changes nothing";
      ASSERT_EQ(driver.Records().size(), 1u) << c.Name;
      EXPECT_TRUE(driver.Records()[0].Text.startsWith(u"Die Datei "_qs));
    }
  }
}

} // namespace
