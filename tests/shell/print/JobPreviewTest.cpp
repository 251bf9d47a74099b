// The page preview control and the job preview window, offscreen: paging,
// zoom steps and fitting, the blank page without a renderer, printing, and
// the page as shown against the page as printed.
#include "shell/print/LmxJobPreviewFrm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QPrinter>
#include <QLabel>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QVBoxLayout>
#include <QToolBar>
#include <QWheelEvent>

#include "platform/ui/DialogService.h"
#include "platform/ui/MdiHost.h"
#include "platform/ui/ModalDriver.h"
#include "shell/print/hvPreviewControl.h"
#include "tests/shell/print/PdfPrinter.h"
#include "tests/shell/print/PdfTools.h"
#include "tests/support/TempDir.h"

namespace jobpreviewtest {

// Pages of text lines, each line 300 device units below the one before.
void RecordPages(ThvPrinterRenderer& Renderer, int Pages, int LinesPerPage = 1) {
  // Records a whole document into the renderer. With Pages at 0 the loop is skipped and a finished
  // document without pages remains, which the fitting test uses.
  Renderer.BeginDoc();
  for (int page = 1; page <= Pages; ++page) {
    Renderer.BeginPage();
    Renderer.SetFontSize(14);
    for (int line = 1; line <= LinesPerPage; ++line) {
      Renderer.MoveTo(300, 300 * line);
      Renderer.TextOut(u"Zeile " + std::u16string(1, char16_t(u'0' + line)) + u" der Seite MMMMMMMMMM");
    }
    Renderer.EndPage();
  }
  Renderer.EndDoc();
}

// Fixture with a printer that writes a PDF into a temporary folder and a host for the preview
// windows. The tests drive the windows through their tool buttons and read the result from the
// window or the PDF.
class JobPreviewTest : public ::testing::Test {
protected:
  JobPreviewTest() {
    shellpdf::SetUpPdfPrinter(printer, pdf);
    host.resize(1000, 900);
    host.show();
  }

  TLmxJobPreviewForm& OpenPreview(int Pages, int LinesPerPage = 1) {
    // The pages are recorded before the window joins the host and is shown, so it comes up with
    // its document complete.
    auto* form = new TLmxJobPreviewForm(printer);
    RecordPages(form->Renderer(), Pages, LinesPerPage);
    host.AddWindow(*form);
    form->resize(900, 800);
    form->show();
    return *form;
  }

  // A click on the action's tool button, as a person would.
  static void Click(TLmxJobPreviewForm& Form, const char* Action) {
    // Going through the button matters: a disabled button ignores the click, while triggering a
    // slot directly would bypass that state. The function returns void because fatal assertions
    // need it.
    QAction* action = Form.Actions().FindByName(QString::fromLatin1(Action));
    ASSERT_NE(action, nullptr) << Action;
    QWidget* button = Form.GetToolBar()->widgetForAction(action);
    ASSERT_NE(button, nullptr) << Action;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  static bool Enabled(TLmxJobPreviewForm& Form, const char* Action) {
    // Action has to name an existing action, since the lookup's result is used unchecked.
    return Form.Actions().FindByName(QString::fromLatin1(Action))->isEnabled();
  }

  nvxtest::TempDir folder;
  // The order of these members counts: pdf is made from folder, and host is destroyed before the
  // printer the preview windows were given.
  std::string pdf = folder.File("preview.pdf");
  QPrinter printer{QPrinter::HighResolution};
  platform::ui::MdiHost host;
};

TEST_F(JobPreviewTest, PagingFollowsThePagesAndTheStatusLine) {
  TLmxJobPreviewForm& form = OpenPreview(3);
  EXPECT_EQ(form.StatusText(0), QStringLiteral("Seite 1 von 3"));
  EXPECT_FALSE(Enabled(form, "PriorPageAct"));
  EXPECT_TRUE(Enabled(form, "NextPageAct"));
  struct Step {
    const char* Action;
    int32_t Page;
    bool Prior;
    bool Next;
  };
  // The third step clicks "next" on the last page, where the button is off: the page must stay 3
  // and the states must not change.
  const Step steps[] = {
      {"NextPageAct", 2, true, true},  {"NextPageAct", 3, true, false}, {"NextPageAct", 3, true, false},
      {"FirstPageAct", 1, false, true}, {"LastPageAct", 3, true, false}, {"PriorPageAct", 2, true, true},
  };
  for (const Step& step : steps) {
    Click(form, step.Action);
    EXPECT_EQ(form.Preview().PageNo(), step.Page) << step.Action;
    EXPECT_EQ(form.StatusText(0), QStringLiteral("Seite %1 von 3").arg(step.Page)) << step.Action;
    EXPECT_EQ(Enabled(form, "PriorPageAct"), step.Prior) << step.Action << " to page " << step.Page;
    EXPECT_EQ(Enabled(form, "NextPageAct"), step.Next) << step.Action << " to page " << step.Page;
  }
}

TEST_F(JobPreviewTest, ZoomStepsGoToTheNextQuarter) {
  struct Case {
    int32_t From;
    const char* Action;
    int32_t To;
  };
  // A step goes to the nearest multiple of 25 in its direction: 60 goes to 75 or 50, and 75 itself
  // to 100. Enlarging stops at 200 and reducing at 25, but a zoom of 300 set directly is kept and
  // can be reduced to 275.
  const Case cases[] = {
      {60, "EnlargeAct", 75}, {60, "ReduceAct", 50},   {200, "EnlargeAct", 200}, {199, "EnlargeAct", 200},
      {26, "ReduceAct", 25},  {25, "ReduceAct", 25},   {75, "EnlargeAct", 100},  {300, "ReduceAct", 275},
  };
  TLmxJobPreviewForm& form = OpenPreview(1);
  for (const Case& c : cases) {
    form.Preview().SetZoom(c.From);
    form.PagesChanged(); // the actions' states for the new zoom
    Click(form, c.Action);
    EXPECT_EQ(form.Preview().Zoom(), c.To) << c.Action << " from " << c.From;
    EXPECT_EQ(form.StatusText(1), QStringLiteral("Lupe %1%").arg(c.To));
    EXPECT_EQ(form.ZoomBox().currentText(), QStringLiteral("%1%").arg(c.To));
    // The box lists 25 to 200 in steps of 25, so 75 gives index 75 / 25 - 1 = 2. A zoom such as
    // 275 has no item and gives -1, though the text still shows it.
    EXPECT_EQ(form.ZoomBox().currentIndex(), c.To % 25 == 0 && c.To <= 200 ? c.To / 25 - 1 : -1);
  }
  // Qt sends activated only for a user's choice, so the test emits it itself.
  emit form.ZoomBox().activated(3);
  EXPECT_EQ(form.Preview().Zoom(), 100) << "the fourth item is 100 %";
}

// A page 8 inches (2400 device units) wide printable.
QPageSize PageOf2400Units() { return QPageSize(QSizeF(8 * 72 + 2 * shellpdf::kMarginPoints, 842), QPageSize::Point); }

TEST_F(JobPreviewTest, FittingTakesTheControlLessAHundredPixels) {
  shellpdf::SetUpPdfPrinter(printer, pdf, PageOf2400Units());
  struct Case {
    const char* Name;
    int Pages;
    std::function<void(ThvPreviewControl&)> Fit;
    std::function<int32_t(const ThvSize&)> Zoom;
  };
  // For the width, 700 pixels less 100 leave 600, and 600 * 300 / 2400 is 75. The height works
  // alike with 500 pixels, in whole numbers. Without a page the expected zoom is 50.
  const Case cases[] = {
      {"width", 1, [](ThvPreviewControl& C) { C.FitToWidth(); }, [](const ThvSize&) { return 75; }},
      {"height", 1, [](ThvPreviewControl& C) { C.FitToHeight(); },
       [](const ThvSize& Page) { return (500 - 100) * 300 / Page.Height; }},
      {"width, no page", 0, [](ThvPreviewControl& C) { C.FitToWidth(); }, [](const ThvSize&) { return 50; }},
      {"height, no page", 0, [](ThvPreviewControl& C) { C.FitToHeight(); }, [](const ThvSize&) { return 50; }},
  };
  for (const Case& c : cases) {
    // A fresh renderer and control for each case keep one fit from influencing the next. The
    // renderer is declared first and so outlives the control that points to it.
    ThvPrinterRenderer renderer(printer);
    RecordPages(renderer, c.Pages);
    ASSERT_EQ(renderer.GetPhysicalPageSize(1).Width, 2400);
    ThvPreviewControl control;
    control.resize(700, 500);
    control.SetRenderer(&renderer);
    c.Fit(control);
    EXPECT_EQ(control.Zoom(), c.Zoom(renderer.GetPhysicalPageSize(1))) << c.Name;
  }
}

TEST_F(JobPreviewTest, WithoutARendererThePageIsBlankAndCommandsRaise) {
  ThvPreviewControl control;
  control.resize(400, 400);
  control.SetZoom(100);
  EXPECT_EQ(control.PageBox().size(), QSize(133, 200));
  // grab() paints the widget into a pixmap even though the control was never shown.
  const QImage page = control.PageBox().grab().toImage();
  ASSERT_EQ(page.size(), QSize(133, 200));
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      ASSERT_EQ(QColor(page.pixel(x, y)), QColor(Qt::white)) << x << "," << y;
  const std::pair<const char*, std::function<void()>> commands[] = {
      {"first", [&] { control.FirstPage(); }},     {"prior", [&] { control.PriorPage(); }},
      {"next", [&] { control.NextPage(); }},       {"last", [&] { control.LastPage(); }},
      {"height", [&] { control.FitToHeight(); }}, {"width", [&] { control.FitToWidth(); }},
  };
  // A command that does not raise is noted without stopping, so the remaining ones are still
  // tried. An exception of another type is not caught here and fails the test.
  for (const auto& [name, command] : commands) {
    try {
      command();
      ADD_FAILURE() << name << ": nothing raised";
    } catch (const EhvRendererError& error) {
      EXPECT_STREQ(error.what(), "Need renderer to perform this operation.") << name;
    }
  }
  // The failed commands must leave the page number where it was.
  EXPECT_EQ(control.PageNo(), 1);
}

// The frame docks the status bar in its own panel and gives it back when the
// window closes or another one is activated: it finds it by this answer.
TEST_F(JobPreviewTest, TheStatusBarStaysTheWindowsWhileTheFrameHoldsIt) {
  TLmxJobPreviewForm& form = OpenPreview(3);
  QStatusBar* bar = form.GetStatusBar();
  ASSERT_NE(bar, nullptr);
  QWidget frame;
  auto* panel = new QVBoxLayout(&frame);
  panel->addWidget(bar); // out of the window's own layout, as the frame docks it
  // Docking gave the bar another parent, so the window has to remember it rather than look for it
  // among its own children.
  EXPECT_EQ(form.GetStatusBar(), bar);
  Click(form, "NextPageAct");
  // The text must follow the page even while the bar sits in the frame's panel.
  EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("StatusPanel0"))->text(), QStringLiteral("Seite 2 von 3"));
  panel->removeWidget(bar);
  // Taking the bar out of the layout does not change its parent. Without this line the local frame
  // would delete the bar as its child at the end of the test, while the window still refers to it.
  bar->setParent(&form);
}

TEST_F(JobPreviewTest, PrintingNamesTheDocumentAfterTheWindow) {
  TLmxJobPreviewForm& form = OpenPreview(2);
  form.setWindowTitle(QStringLiteral("Vorschau - Rechnungen"));
  Click(form, "PrintAct");
  EXPECT_EQ(shellpdf::PdfInfo(pdf, "Pages"), "2");
  EXPECT_EQ(shellpdf::PdfInfo(pdf, "Title"), "Vorschau - Rechnungen");
}

TEST_F(JobPreviewTest, APrintThatCannotStartShowsItsErrorAndKeepsThePages) {
  TLmxJobPreviewForm& form = OpenPreview(2);
  form.setWindowTitle(QStringLiteral("Vorschau"));
  // The folder "fehlt" does not exist, so the PDF cannot be created and the print cannot start.
  printer.setOutputFileName(QString::fromStdString(folder.File("fehlt/preview.pdf")));
  platform::ui::ModalDriver driver;
  driver.AnswerMessage(platform::ui::IdOk);
  Click(form, "PrintAct");
  ASSERT_EQ(driver.Records().size(), 1u);
  EXPECT_EQ(driver.Records()[0].Caption, QStringLiteral("Fehler"));
  EXPECT_EQ(driver.Records()[0].Text, QStringLiteral("Das Dokument \"Vorschau\" konnte nicht gedruckt werden."));
  // The recorded pages must survive the failure, so the user can go on viewing them or print
  // again.
  EXPECT_EQ(form.Renderer().PageCount(), 2);
  EXPECT_EQ(form.StatusText(0), QStringLiteral("Seite 1 von 2"));
}

// Where no printer exists the printer writes PDF but has no file yet: the
// user names one for each print-out, or prints nothing.
TEST_F(JobPreviewTest, APrinterWithoutAFileAsksForOneEachTime) {
  TLmxJobPreviewForm& form = OpenPreview(2);
  form.setWindowTitle(QStringLiteral("Kunden/Liste"));
  // Qt falls back to the native format when the file name is emptied, so the PDF format has to be
  // set after it.
  printer.setOutputFileName(QString());
  printer.setOutputFormat(QPrinter::PdfFormat);
  platform::ui::ModalDriver driver;
  const std::string chosen = folder.File("liste.pdf");
  driver.AnswerSaveFile(QString::fromStdString(chosen));
  Click(form, "PrintAct");
  ASSERT_EQ(driver.Records().size(), 1u);
  // The title "Kunden/Liste" is proposed with an underscore, as a slash would be read as a folder.
  EXPECT_EQ(driver.Records()[0].Text, QStringLiteral("Kunden_Liste.pdf")) << "the proposed file";
  EXPECT_EQ(shellpdf::PdfInfo(chosen, "Pages"), "2");
  EXPECT_EQ(printer.outputFileName(), QString()) << "the next print-out asks again";
  EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);

  // The first print-out is removed so that the later check can tell whether the declined one wrote
  // anything.
  std::filesystem::remove(chosen);
  driver.AnswerSaveFile(std::nullopt);
  Click(form, "PrintAct");
  // The count covers both print-outs: one save dialog each and no message box.
  ASSERT_EQ(driver.Records().size(), 2u) << "no error after the user declined";
  EXPECT_FALSE(std::filesystem::exists(chosen));
  EXPECT_EQ(form.Renderer().PageCount(), 2);
}

TEST_F(JobPreviewTest, TheWheelScrollsFortyPixelsANotch) {
  TLmxJobPreviewForm& form = OpenPreview(1);
  form.Preview().SetZoom(100);
  QScrollBar& bar = *form.Preview().verticalScrollBar();
  ASSERT_GT(bar.maximum(), 200) << "a page at 100 % is taller than the window";
  // Each pair is the turn and the position after it, with 120 to a notch. Two notches down lead
  // from 40 to 120, one up to 80. Three notches up would pass the top, so the bar stops at 0 and
  // stays there.
  const std::pair<int, int> turns[] = {{-120, 40}, {-240, 120}, {120, 80}, {360, 0}, {360, 0}};
  for (const auto& [delta, position] : turns) {
    QWheelEvent wheel(QPointF(50, 50), form.Preview().mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(form.Preview().viewport(), &wheel);
    // The event is accepted even when the bar cannot move further, so it is not passed on to a
    // parent widget.
    EXPECT_TRUE(wheel.isAccepted());
    EXPECT_EQ(bar.value(), position) << "after a turn of " << delta;
  }
}

// The rows holding a dark pixel, as bands [first, last].
std::vector<std::pair<int, int>> DarkBands(const QImage& Image) {
  // Adjoining dark rows are joined: dark rows 3, 4, 5 and 9 give [3, 5] and [9, 9]. An image
  // without dark pixels gives no band.
  std::vector<std::pair<int, int>> bands;
  for (int y = 0; y < Image.height(); ++y) {
    bool dark = false;
    // The scan of a row ends at its first pixel darker than grey 100; lighter edge pixels from
    // smoothing do not count.
    for (int x = 0; x < Image.width() && !dark; ++x) dark = qGray(Image.pixel(x, y)) < 100;
    if (!dark) continue;
    if (!bands.empty() && bands.back().second == y - 1)
      bands.back().second = y;
    else
      bands.emplace_back(y, y);
  }
  return bands;
}

TEST_F(JobPreviewTest, ThePageAtFullSizeShowsTheLinesWherePrintingPutsThem) {
  TLmxJobPreviewForm& form = OpenPreview(1, 3);
  form.Preview().SetZoom(100);
  form.PagesChanged();
  // The zoom is set again after the refresh, so the page is grabbed at 100 %, the scale of the
  // printed image.
  form.Preview().SetZoom(100);
  const QImage shown = form.Preview().PageBox().grab().toImage();
  form.grab().save(QStringLiteral("job-preview.png"));
  Click(form, "PrintAct");
  // A pixel of the preview at 100 % is a hundredth of an inch; the preview
  // squeezes the page by its margin, a few pixels at the third line.
  const QImage printed = shellpdf::PdfPageImage(pdf, 1, 100, folder.File("page"));
  ASSERT_FALSE(printed.isNull()) << "pdftoppm";
  const auto shownBands = DarkBands(shown);
  const auto printedBands = DarkBands(printed);
  ASSERT_EQ(printedBands.size(), 3u) << "three text lines";
  // Both counts are fatal checks because the loop uses one index for both lists.
  ASSERT_EQ(shownBands.size(), printedBands.size());
  for (size_t i = 0; i < printedBands.size(); ++i) {
    // Four pixels are 0.04 inch at this scale, the room left for the preview's margin.
    EXPECT_NEAR(shownBands[i].first, printedBands[i].first, 4) << "line " << i + 1;
    EXPECT_NEAR(shownBands[i].second, printedBands[i].second, 4) << "line " << i + 1;
  }
}

} // namespace jobpreviewtest
