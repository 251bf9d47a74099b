// The printer renderer: recorded pages, printing them as a PDF file, direct
// printing, its coordinates and pictures, and its page calls out of order.
#include "shell/print/hvPrinterRenderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QPointF>
#include <QPrinter>

#include "platform/ui/QtGraphic.h"
#include "tests/shell/print/PdfPrinter.h"
#include "tests/shell/print/PdfTools.h"
#include "tests/support/TempDir.h"

namespace printerrenderertest {

// U+0150 and U+03A9 have no place in code page 1252.
const std::u16string kPageTexts[] = {u"Seite eins äöü€", u"Seite zwei Őrség", u"Seite drei Ω-Messung"};

// Gives each test a printer that writes job.pdf into a temporary folder. Tests either record pages
// and look at them as pictures, or print and read the PDF file back through the poppler tools. The
// path is built from the folder, so the folder has to stay declared before it.
class PrinterRendererTest : public ::testing::Test {
protected:
  PrinterRendererTest() { shellpdf::SetUpPdfPrinter(printer, pdf); }

  // One text line per page, from the page's top left.
  void PrintPages(ThvPrinterRenderer& Renderer, size_t Pages) {
    // The order of calls that the renderer insists on: BeginDoc, then a BeginPage and EndPage pair
    // for each page, then EndDoc.
    Renderer.BeginDoc();
    for (size_t i = 0; i < Pages; ++i) {
      Renderer.BeginPage();
      Renderer.MoveTo(200, 200);
      // The texts start over after the third, so the last page of a four-page job carries the
      // first text again.
      Renderer.TextOut(kPageTexts[i % std::size(kPageTexts)]);
      Renderer.EndPage();
    }
    Renderer.EndDoc();
  }

  nvxtest::TempDir folder;
  std::string pdf = folder.File("job.pdf");
  QPrinter printer{QPrinter::HighResolution};
};

// A new renderer records, since nothing here sets Recording; the recorded pages are numbered from
// 1.
TEST_F(PrinterRendererTest, RecordedPagesPrintAsOneDocumentNamedAfterTheJob) {
  ThvPrinterRenderer renderer(printer);
  PrintPages(renderer, 3);
  ASSERT_EQ(renderer.PageCount(), 3);
  for (int32_t page = 1; page <= 3; ++page) EXPECT_FALSE(renderer.Page(page).isNull()) << "page " << page;
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf))) << "recording prints nothing yet";

  // Set after the pages were recorded and still expected in the PDF, so the title has to be read
  // at printing time.
  renderer.Title = QStringLiteral("Monatsbericht");
  renderer.PrintRecordedPages();
  EXPECT_EQ(shellpdf::PdfInfo(pdf, "Pages"), "3");
  EXPECT_EQ(shellpdf::PdfInfo(pdf, "Title"), "Monatsbericht");
  const std::string text = shellpdf::PdfText(pdf);
  for (const char* expected : {"Seite eins äöü€", "Seite zwei Őrség", "Seite drei Ω-Messung"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
}

// Sets Recording to false before BeginDoc, so the pages go straight to the printer and none can be
// asked for afterwards.
TEST_F(PrinterRendererTest, DirectPrintingWritesOnePdfPagePerPage) {
  for (size_t pages : {1u, 2u, 4u}) {
    // Each round has its own renderer but shares the printer and its output path, so each job
    // replaces the file of the one before. The text check after the loop therefore reads the
    // four-page job.
    ThvPrinterRenderer renderer(printer);
    renderer.Recording = false;
    renderer.Title = QStringLiteral("Direkt");
    PrintPages(renderer, pages);
    EXPECT_EQ(renderer.PageCount(), 0) << "direct printing records nothing";
    EXPECT_EQ(shellpdf::PdfInfo(pdf, "Pages"), std::to_string(pages)) << pages << " pages";
  }
  EXPECT_NE(shellpdf::PdfText(pdf).find("Seite drei Ω-Messung"), std::string::npos) << "the pages hold their text";
}

// A LowMetric unit is a tenth of a millimetre, so 254 units are one inch, or 600 device units.
// Device positions start at the printable area, 50 units further in, which gives 600 - 50 = 550.
TEST_F(PrinterRendererTest, LowMetricUnitsMeasureFromThePapersEdge) {
  ThvPrinterRenderer renderer(printer);
  renderer.Recording = false;
  renderer.MapMode = ThvRenderMapMode::LowMetric;
  renderer.BeginDoc();
  renderer.BeginPage();
  EXPECT_EQ(renderer.GetResolution().X, shellpdf::kPdfDpi);
  // The 6 point margin at 600 dots per inch: 6 / 72 * 600 = 50.
  EXPECT_EQ(renderer.GetPhysicalOffset(1).X, 50);
  renderer.MoveTo(254, 254); // an inch from the paper's edge
  EXPECT_EQ(renderer.DevicePenPos(), QPoint(550, 550));
  // The way back has to add the margin again: (550 + 50) * 254 / 600 = 254.
  EXPECT_EQ(renderer.GetPenPos().X, 254);
  EXPECT_EQ(renderer.GetPenPos().Y, 254);
  renderer.EndPage();
  renderer.EndDoc();
}

// The red area that a recorded page holds, in device units.
QRect RedArea(const QPicture& Page) {
  QImage image(400, 400, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The painter lives in its own block, so that it has finished with the image before the pixels
    // are read.
    QPainter painter(&image);
    // Makes one recorded device unit one image pixel, which the exact sizes and positions in the
    // tests rely on.
    const QPointF scale = RecordedPageScale(Page, image, 1.0);
    painter.scale(scale.x(), scale.y());
    painter.drawPicture(0, 0, Page);
  }
  // Starts as a null rectangle, and uniting with one gives the other operand. A page without red
  // therefore returns an empty area.
  QRect area;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (QColor(image.pixel(x, y)) == QColor(Qt::red)) area |= QRect(x, y, 1, 1);
  return area;
}

// The graphic is scaled by the smaller of the two ratios between box and graphic. 200x100 in
// 100x100 has the ratios 0.5 and 1 and becomes 100x50; 30x30 in 120x60 has 4 and 2 and grows to
// 60x60. A box without width draws nothing.
TEST_F(PrinterRendererTest, AGraphicIsShrunkToItsAspectRatio) {
  struct Case {
    QSize Graphic;
    QSize Box;
    QSize Drawn;
  };
  const Case cases[] = {
      {{200, 100}, {100, 100}, {100, 50}},
      {{100, 200}, {100, 100}, {50, 100}},
      {{30, 30}, {120, 60}, {60, 60}},
      {{200, 100}, {0, 100}, {0, 0}},
  };
  for (const Case& c : cases) {
    QImage red(c.Graphic, QImage::Format_RGB32);
    red.fill(Qt::red);
    const platform::ui::QtGraphic graphic(red);
    ThvPrinterRenderer renderer(printer);
    renderer.BeginDoc();
    renderer.BeginPage();
    // Adding the margin cancels the offset from the paper's edge, so the drawing starts at device
    // position 10, 20.
    const ThvPoint margin = renderer.GetPhysicalOffset(1);
    renderer.MoveTo(margin.X + 10, margin.Y + 20); // logical units measure from the paper's edge
    renderer.Draw(graphic, c.Box.width(), c.Box.height());
    // For the first case this is (10 + 100, 20 + 50) = (110, 70); for the empty box the pen stays
    // where it was.
    EXPECT_EQ(renderer.DevicePenPos(), QPoint(10, 20) + QPoint(c.Drawn.width(), c.Drawn.height()))
        << "the pen moves to the bottom right; graphic " << c.Graphic.width() << "x" << c.Graphic.height();
    renderer.EndPage();
    renderer.EndDoc();
    // Compares the pixels really drawn with the size that the pen movement claimed.
    const QRect drawn = RedArea(renderer.Page(1));
    EXPECT_EQ(drawn.size(), c.Drawn) << "graphic " << c.Graphic.width() << "x" << c.Graphic.height() << " in "
                                     << c.Box.width() << "x" << c.Box.height();
    // An empty area has no position to compare.
    if (!drawn.isEmpty()) {
      EXPECT_EQ(drawn.topLeft(), QPoint(10, 20));
    }
  }
}

// Each case runs its calls on a renderer of its own and must end in an EhvRendererError with
// exactly the given message. The last case calls neither BeginDoc nor BeginPage.
TEST_F(PrinterRendererTest, PageCallsOutOfOrderRaiseAndDrawingNeedsAPage) {
  struct Case {
    const char* Name;
    std::function<void(ThvPrinterRenderer&)> Calls;
    const char* Message;
  };
  const Case cases[] = {
      {"two BeginPage",
       [](ThvPrinterRenderer& R) {
         R.BeginDoc();
         R.BeginPage();
         R.BeginPage();
       },
       "Must call EndPage between two calls of BeginPage."},
      {"EndPage first",
       [](ThvPrinterRenderer& R) {
         R.BeginDoc();
         R.EndPage();
       },
       "Must call BeginPage before a call to EndPage."},
      {"EndPage twice",
       [](ThvPrinterRenderer& R) {
         R.BeginDoc();
         R.BeginPage();
         R.EndPage();
         R.EndPage();
       },
       "Must call BeginPage before a call to EndPage."},
      {"text without a page", [](ThvPrinterRenderer& R) { R.TextOut(u"x"); },
       "The printer is not printing: BeginDoc and BeginPage come first."},
  };
  for (const Case& c : cases) {
    // A raised error leaves the renderer in the middle of a document, so the next case cannot go
    // on with it.
    ThvPrinterRenderer renderer(printer);
    try {
      c.Calls(renderer);
      // Reached only when the calls came back without an error. An exception of another type is
      // not caught here and fails the test by itself.
      ADD_FAILURE() << c.Name << ": nothing raised";
    } catch (const EhvRendererError& error) {
      EXPECT_STREQ(error.what(), c.Message) << c.Name;
    }
  }
}

TEST_F(PrinterRendererTest, FontsKeepWhatWasSet) {
  ThvPrinterRenderer renderer(printer);
  renderer.BeginDoc();
  renderer.BeginPage();
  EXPECT_EQ(renderer.GetFontName(), u"Arial");
  EXPECT_EQ(renderer.GetFontSize(), 10);
  for (int32_t size : {7, 12, 36}) {
    renderer.SetFontSize(size);
    EXPECT_EQ(renderer.GetFontSize(), size);
  }
  // The comma operator sets the size before the text is measured in it. A length of -1 measures
  // the whole text.
  const ThvSize small = (renderer.SetFontSize(10), renderer.TextExtent(u"Umsatz", -1));
  const ThvSize large = (renderer.SetFontSize(20), renderer.TextExtent(u"Umsatz", -1));
  // Glyph widths are rounded to the font size, so a tenth of the small width is allowed as a
  // difference.
  EXPECT_NEAR(large.Width, 2 * small.Width, small.Width / 10) << "twice the size, twice the width";
  // A length of 3 measures the first three characters only.
  EXPECT_EQ(renderer.TextExtent(u"Umsatz", 3).Width, renderer.TextExtent(u"Ums", -1).Width);
  renderer.EndPage();
  // The page before ended in 20 points, so this shows that BeginPage resets the size.
  renderer.BeginPage();
  EXPECT_EQ(renderer.GetFontSize(), 10) << "every page starts in 10 points";
  renderer.EndPage();
  renderer.EndDoc();
}

} // namespace printerrenderertest
