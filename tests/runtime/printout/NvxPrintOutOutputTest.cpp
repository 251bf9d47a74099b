// Where output goes: files that cannot be written, the HTML frame, margins
// in text files, and the host's document callbacks.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <stdexcept>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "runtime/printout/NvxOutputDestination.h"
#include "runtime/renderer/hvFileRenderer.h"
#include "tests/runtime/PrintOutTestSupport.h"
#include "tests/support/FileContent.h"
#include "tests/support/ForkedChild.h"

namespace {

using OutputTest = nvxtest::PrintOutTest;

TEST_F(OutputTest, AFileThatCannotBeCreatedIsError3) {
  // Nothing creates the directory fehlt, so the file cannot be created in it.
  const std::string path = dir.File("fehlt/aus.txt");
  EXPECT_EQ(printOut->OpenOutput(1, path), -3);
  EXPECT_EQ(services->ErrorCode(), -3);
  EXPECT_EQ(services->ErrorArg(), path);
  // A failed opening must not leave the print-out believing that it writes to a file.
  EXPECT_FALSE(printOut->ToFile());
}

TEST_F(OutputTest, AnHtmlFileOfAJobThatPrintsNothingIsItsFrame) {
  const std::string path = dir.File("leer.html");
  StartJob(path, kPrintOutModeHtml);
  EndJob();
  EXPECT_EQ(nvxtest::ReadText(path),
            "<html>\r\n<head>\r\n"
            "  <meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">\r\n"
            "</head>\r\n<body>\r\n</body>\r\n</html>\r\n");
}

TEST_F(OutputTest, TheLeftMarginStartsEveryLineOfATextFileWithBlanks) {
  // Widths below, at, just above and well above 64 would show a margin that is cut or miscounted
  // at that length.
  for (const int16_t left : {5, 64, 65, 150}) {
    const std::string path = dir.File("rand" + std::to_string(left) + ".txt");
    StartJob(path, 1, left);
    for (const char16_t* line : {u"eins", u"zwei\u00E4"}) {
      printOut->OutputText(line);
      printOut->NewLine();
    }
    EndJob();
    const std::string blanks(static_cast<size_t>(left), ' ');
    // The umlaut is the single byte 0xE4 here, since the text file is written in code page 1252
    // and not in UTF-8.
    EXPECT_EQ(nvxtest::ReadText(path), blanks + "eins\r\n" + blanks + "zwei\xE4\r\n") << left;
  }
}

TEST_F(OutputTest, AFailedWriteIsReportedWhenTheOutputCloses) {
  const std::string path = dir.File("voll.txt");
  // The signal setting and the size limit hold for a whole process, so they are made in a child
  // and leave the other tests alone. A failed EXPECT in the child would not reach the parent,
  // hence the result codes: 2 and 3 for a failed set-up, 1 for a wrong answer.
  nvxtest::ForkedChild child([&](nvxtest::ChildChannel&) {
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error that the
    // print-out can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // The line written below has 44 characters and cannot fit into 16 bytes.
    const rlimit limit{16, 16};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    if (printOut->OpenOutput(1, path) != 0) return 3;
    printOut->BeginRun();
    printOut->OutputText(u"Diese Zeile passt nicht mehr auf die Platte.");
    return printOut->CloseOutput() == -3 && services->ErrorCode() == -3 ? 0 : 1;
  });
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(OutputTest, HostOutputAnswersWhatTheHostsDocumentAnswers) {
  NvxSetDocumentCallbacks([] { return 0; }, nullptr, nullptr, nullptr);
  EXPECT_EQ(printOut->OpenOutput(1), 0);
  // A refusal that says no more becomes an error that says why.
  NvxSetDocumentCallbacks([] { return -7; }, nullptr, nullptr, nullptr);
  // The host's own -7 does not come through: it gave no reason, so the result is the free text
  // error, whose argument has to mention the renderer.
  EXPECT_EQ(printOut->OpenOutput(1), -NvxErr::FreeText);
  EXPECT_EQ(services->ErrorCode(), -NvxErr::FreeText);
  EXPECT_NE(services->ErrorArg().find("Renderer"), std::string::npos) << services->ErrorArg();
  // The return type is spelled out because a lambda that only throws would be deduced as returning
  // void.
  NvxSetDocumentCallbacks([]() -> int32_t { throw std::runtime_error("kein Drucker"); }, nullptr, nullptr,
                          [] { throw std::runtime_error("Papierstau"); });
  EXPECT_EQ(printOut->OpenOutput(1), -3) << "no exception crosses the result code";
  EXPECT_EQ(services->ErrorArg(), "kein Drucker");
  // The end callback is reached although the opening before it failed, and its exception is turned
  // into -3 with its message as the argument, just as on opening.
  EXPECT_EQ(printOut->CloseOutput(), -3);
  EXPECT_EQ(services->ErrorArg(), "Papierstau");
}

TEST_F(OutputTest, HtmlOutputMeasuresThroughTheFileRendererThatCarriesTheChoice) {
  ThvFileRenderer carrier; // never begins a document
  carrier.FileFormat = kFileFormatHtml;
  // The carrier is only asked for measures here; the print-out itself writes the HTML file at
  // path.
  TNvxRendererOutput output(carrier);
  const std::string path = dir.File("mass.html");
  StartJob(path, kPrintOutModeHtml);
  EXPECT_EQ(printOut->PageWidth(), 1000);
  EXPECT_EQ(printOut->CharWidth(), 10);
  EndJob();
}

TEST(OutputDestinationTest, EachDestinationHasItsRendererAndMode) {
  // Only Html has the print-out write the file, and only it uses mode 4. Both text formats run in
  // mode 1 and leave the file to the renderer, which tells them apart by FileFormat; the printer
  // and the preview share one route.
  const struct {
    TNvxOutputDestination Destination;
    bool Printer;
    int32_t FileFormat;
    uint8_t Mode;
    bool PrintOutWritesFile;
  } cases[] = {
      {TNvxOutputDestination::Printer, true, 0, 1, false},
      {TNvxOutputDestination::Preview, true, 0, 1, false},
      {TNvxOutputDestination::WindowsText, false, 2, 1, false},
      {TNvxOutputDestination::DosText, false, 1, 1, false},
      {TNvxOutputDestination::Html, false, 3, 4, true},
  };
  for (const auto& c : cases) {
    const TNvxDestinationRoute route = NvxRouteOf(c.Destination);
    EXPECT_EQ(route.PrinterRenderer, c.Printer);
    EXPECT_EQ(route.FileFormat, c.FileFormat);
    EXPECT_EQ(route.Mode, c.Mode);
    EXPECT_EQ(route.PrintOutWritesFile, c.PrintOutWritesFile);
  }
}

} // namespace
