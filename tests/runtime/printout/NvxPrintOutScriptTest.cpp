// A print-out driven step by step as a job would drive it, written as a
// Windows text file, a DOS text file (both through the text file renderer)
// and an HTML file (by the print-out itself): the text files byte for byte,
// their code pages as the C library's converter has them, and the HTML as
// python's HTML parser and xmllint read it.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "foundation/NvxCodePage.h"
#include "runtime/renderer/hvFileRenderer.h"
#include "tests/runtime/PrintOutTestSupport.h"
#include "tests/support/FileContent.h"
#include "tests/support/IconvReference.h"

#ifndef NVX_RUNTIME_TEST_SOURCE
#define NVX_RUNTIME_TEST_SOURCE "tests/runtime"
#endif

namespace {

class ScriptTest : public nvxtest::PrintOutTest {
protected:
  // The job: a page of ten lines of 48 characters inside the margins (the
  // file renderer measures 10 by 10), a heading, a blank line, three rows of
  // a name and an amount, a bold total, a wrapped note, a closing line that
  // fills the page, and a second page.
  void PrintInvoice(const std::optional<std::string>& FileName, uint8_t Mode) {
    StartJob(FileName, Mode, /*Left*/ 2, 0, /*Right*/ 50);
    TNvxPrintOut& p = *printOut;
    p.SetPageLength(10, false);
    p.PageBreakHandler = [this, &p] {
      EndPage();
      StartPage();
      p.OutputText(u"Seite 2");
      p.EndLine(false);
    };
    p.OutputText(u"Rechnung f\u00FCr M\u00FCller & S\u00F6hne");
    p.EndLine(false);
    p.EndLine(false);
    const std::pair<std::u16string, double> rows[] = {
        {u"Schrauben, verzinkt", 1234.5}, {u"<script>alert(1)</script>", 99.95}, {u"Winkel", 1234567.5}};
    for (const auto& [name, amount] : rows) Row(name, amount);
    Row(u"\u0006Summe:\u0007", 1235901.95);
    p.OutputWrapped(u"Zahlbar innerhalb von 14 Tagen ohne Abzug. Bei R\u00FCckfragen erreichen Sie uns werktags "
                    u"zwischen 8 und 16 Uhr.");
    p.EndLine(false);
    p.OutputText(u"Mit freundlichen Gr\u00FC\u00DFen");
    p.EndLine(false); // the page is full
    p.OutputText(u"Anlage: Lieferschein");
    p.EndLine(true);
    EndJob();
  }

  void Row(const std::u16string& Name, double Amount) {
    TNvxPrintOut& p = *printOut;
    p.LineBuffer() = Name;
    p.AlignField(p.ScaleX(30), u' ', TNvxFieldAlignment::Left);
    p.LineBuffer() = p.FormatNumber(Amount, 2, true);
    p.AlignField(p.ScaleX(15), u' ', TNvxFieldAlignment::Right);
    p.EndLine(false);
  }

  // A text file written through the text file renderer of that format.
  std::string TextFile(int32_t FileFormat) {
    ThvFileRenderer renderer;
    renderer.FileName = dir.File("rechnung.txt");
    renderer.FileFormat = FileFormat;
    TNvxRendererOutput output(renderer);
    PrintInvoice(std::nullopt, 1);
    return nvxtest::ReadText(renderer.FileName);
  }
};

// The text files lose horizontal positions and blank lines, as the text
// file renderer does.
const std::u16string kExpectedText = u"Rechnung f\u00FCr M\u00FCller & S\u00F6hne\r\n"
                                     u"Schrauben, verzinkt1.234,50\r\n"
                                     u"<script>alert(1)</script>99,95\r\n"
                                     u"Winkel1.234.567,50\r\n"
                                     u"Summe:1.235.901,95\r\n"
                                     u"Zahlbar innerhalb von 14 Tagen ohne Abzug. Bei\r\n"
                                     u"R\u00FCckfragen erreichen Sie uns werktags zwischen 8\r\n"
                                     u"und 16 Uhr.\r\n"
                                     u"Mit freundlichen Gr\u00FC\u00DFen\r\n"
                                     u"Seite 2\r\n"
                                     u"Anlage: Lieferschein";

TEST_F(ScriptTest, AWindowsTextFileIsCodePage1252ByteForByte) {
  const std::optional<std::string> expected = nvxtest::IconvConvert("UTF-8", "CP1252", NvxUtf16ToUtf8(kExpectedText));
  ASSERT_TRUE(expected);
  EXPECT_EQ(TextFile(kFileFormatWindowsText), *expected);
}

TEST_F(ScriptTest, ADosTextFileIsCodePage850ByteForByte) {
  const std::optional<std::string> expected = nvxtest::IconvConvert("UTF-8", "CP850", NvxUtf16ToUtf8(kExpectedText));
  ASSERT_TRUE(expected);
  const std::string dos = TextFile(kFileFormatDosText);
  EXPECT_EQ(dos, *expected);
  EXPECT_NE(dos.find("Gr\x81\xE1" "en"), std::string::npos) << "\u00FC and \u00DF as code page 850 has them";
}

// The output of a command and whether it ended with 0; nothing when the
// command cannot run.
std::optional<std::pair<bool, std::string>> RunCommand(const std::string& Command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((Command + " 2>&1").c_str(), "r"), pclose);
  if (!pipe) return std::nullopt;
  std::string output;
  std::array<char, 256> chunk;
  while (std::fgets(chunk.data(), chunk.size(), pipe.get()) != nullptr) output += chunk.data();
  const int status = pclose(pipe.release());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return std::nullopt; // no such command
  return std::make_pair(WIFEXITED(status) && WEXITSTATUS(status) == 0, output);
}

TEST_F(ScriptTest, AnHtmlFileIsEscapedPaddedAndWellFormed) {
  ThvFileRenderer carrier; // carries the choice and answers the measures
  carrier.FileFormat = kFileFormatHtml;
  TNvxRendererOutput output(carrier);
  const std::string path = dir.File("rechnung.html");
  PrintInvoice(path, kPrintOutModeHtml);
  const std::string html = nvxtest::ReadText(path);
  const std::string nbsp = "&nbsp;";
  const auto spaces = [&nbsp](int N) {
    std::string s;
    for (int i = 0; i < N; ++i) s += nbsp;
    return s;
  };
  EXPECT_EQ(html, "<html>\r\n<head>\r\n"
                  "  <meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">\r\n"
                  "</head>\r\n<body>\r\n" +
                      spaces(2) + "Rechnung f\xC3\xBCr M\xC3\xBCller &amp; S\xC3\xB6hne<br>\r\n<br>\r\n" +
                      spaces(2) + "Schrauben, verzinkt" + spaces(11) + " " + spaces(7) + "1.234,50<br>\r\n" +
                      spaces(2) + "&lt;script&gt;alert(1)&lt;/script&gt;" + spaces(5) + " " + spaces(10) +
                      "99,95<br>\r\n" + spaces(2) + "Winkel" + spaces(24) + " " + spaces(3) + "1.234.567,50<br>\r\n" +
                      spaces(2) + "<b>Summe:</b>" + spaces(24) + " " + spaces(3) + "1.235.901,95<br>\r\n" + spaces(2) +
                      "Zahlbar innerhalb von 14 Tagen ohne Abzug. Bei<br>\r\n" + spaces(2) +
                      "R\xC3\xBC" "ckfragen erreichen Sie uns werktags zwischen 8<br>\r\n" + spaces(2) +
                      "und 16 Uhr.<br>\r\n" + spaces(2) + "Mit freundlichen Gr\xC3\xBC\xC3\x9F" "en<br>\r\n" +
                      spaces(2) + "Seite 2<br>\r\n" + spaces(2) + "Anlage: Lieferschein<br>\r\n</body>\r\n</html>\r\n");

  const auto parser = RunCommand("python3 " NVX_RUNTIME_TEST_SOURCE "/printout/check_html.py " + path);
  const auto xmllint = RunCommand("xmllint --html --noout " + path);
  if (!parser || !xmllint) GTEST_SKIP() << "python3 or xmllint is missing (tools/setup installs them)";
  EXPECT_TRUE(parser->first) << parser->second;
  EXPECT_TRUE(xmllint->first && xmllint->second.empty()) << xmllint->second;
}

} // namespace
