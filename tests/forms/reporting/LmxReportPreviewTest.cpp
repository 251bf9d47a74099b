// The report preview window offscreen: the page count of a prepared report
// in its status line, the zoom rules, printing to PDF, and the page as shown.

#include "forms/reporting/LmxReportPreviewFrm.h"

#include <gtest/gtest.h>

#include <string>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QImage>
#include <QLabel>
#include <QPrinter>
#include <QStatusBar>
#include <QTest>
#include <QVBoxLayout>
#include <QToolBar>

#include "api/dataset/NvxTable.h"
#include "platform/ui/MdiHost.h"
#include "shell/print/hvPreviewControl.h"
#include "tests/shell/print/PdfPrinter.h"
#include "platform/ui/ModalDriver.h"
#include "tests/shell/print/PdfTools.h"
#include "tests/support/TempDir.h"

namespace nvx::reporting {
namespace {

using namespace nvx::report;

// Rows "Zeile 1" to "Zeile N" of a data set of its own.
class TPreviewRows final : public ILmxReportDataSet, public ILmxReportEvaluator {
public:
  // Rows count from 1, and the object starts on the first one. With a Count of 0 it is at its end
  // at once.
  explicit TPreviewRows(int Count) : count_(Count) {}
  void First() override { row_ = 1; }
  void Next() override { ++row_; }
  // Next has no bound of its own, so this is what ends a run: with 3 rows it turns true when row_
  // reaches 4.
  bool Eof() const override { return row_ > count_; }
  // Gets the expression without its brackets, "Zeile" for "[Zeile]". Any other name is an error,
  // so PAGE# and TOTALPAGES in the footer have to be resolved by the engine before they get here.
  bool Evaluate(std::u16string_view Expression, std::u16string& Result, std::u16string& Error) override {
    if (Expression != u"Zeile") {
      Error = u"unbekannt";
      return false;
    }
    Result = u"Zeile " + QString::number(row_).toStdU16String();
    return true;
  }

private:
  int count_;
  int row_ = 1;
};

TLmxReport PreviewRowsReport() {
  TLmxReport report;
  report.DataSets = {{u"Zeilen"}};
  // The name has to be the one that OpenPreview binds the rows to.
  report.MainDataSet = u"Zeilen";
  TLmxReportPage page;
  TLmxReportBand data;
  data.Kind = TLmxBandKind::MasterData;
  data.Bounds = {0, 0, 600, 20};
  TLmxReportView line;
  line.Name = u"Text";
  line.Bounds = {0, 0, 400, 18};
  line.Text = u"[Zeile]";
  line.Font.Size = 12;
  data.Views.push_back(line);
  TLmxReportBand footer;
  footer.Kind = TLmxBandKind::PageFooter;
  footer.Bounds = {0, 0, 600, 20};
  // A copy, so the footer text keeps the size and font of the line; only the name and the text are
  // replaced.
  TLmxReportView pageText = line;
  pageText.Name = u"Seite";
  pageText.Text = u"Seite [PAGE#] von [TOTALPAGES]";
  footer.Views.push_back(pageText);
  // The bands are copied into the page, so their views have to be added before this.
  page.Bands = {data, footer};
  report.Pages.push_back(page);
  // The total is known only once the last page is laid out, so the footer needs a second pass.
  report.TwoPass = true;
  return report;
}

// Each test gets its own printer, window host and folder. Members are destroyed in reverse order,
// so the folder goes last, after the host and the printer that writes into it.
class ReportPreviewTest : public ::testing::Test {
protected:
  ReportPreviewTest() {
    shellpdf::SetUpPdfPrinter(printer, pdf);
    host.resize(1000, 900);
    host.show();
  }

  // A preview of Rows rows: its page count.
  TLmxReportPreviewForm& OpenPreview(int Rows) {
    auto* form = new TLmxReportPreviewForm(printer);
    form->setWindowTitle(QStringLiteral("Zeilenbericht"));
    form->Report() = PreviewRowsReport();
    // The rows and the engine live only until this function returns. Paging, zooming and printing
    // in the tests therefore work from the prepared pages and not from the data set.
    TPreviewRows rows(Rows);
    TLmxReportEngine engine(form->Report(), rows);
    engine.BindDataSet(u"Zeilen", rows);
    prepared = engine.Prepare();
    form->ShowPrepared(prepared);
    host.AddWindow(*form);
    form->resize(900, 800);
    form->show();
    return *form;
  }

  // Returns void because ASSERT_NE needs it. A missing action ends this helper but not the calling
  // test, which goes on with a recorded failure.
  static void Trigger(TLmxReportPreviewForm& Form, const char* Action) {
    QAction* action = Form.Actions().FindByName(QString::fromLatin1(Action));
    ASSERT_NE(action, nullptr) << Action;
    action->trigger();
  }

  nvxtest::TempDir folder;
  std::string pdf = folder.File("bericht.pdf");
  QPrinter printer{QPrinter::HighResolution};
  platform::ui::MdiHost host;
  TLmxPreparedReport prepared;
};

TEST_F(ReportPreviewTest, StatusLineCountsThePreparedPages) {
  TLmxReportPreviewForm& form = OpenPreview(150);
  // The expected texts use the count the engine prepared, so they do not depend on how many rows
  // fit a page.
  const int pages = prepared.PageCount();
  ASSERT_GT(pages, 2) << "150 rows fill more than two pages";
  EXPECT_EQ(form.Preview().PageCount(), pages);
  EXPECT_EQ(form.StatusText(0), QStringLiteral("Seite 1 von %1").arg(pages));
  Trigger(form, "ActionPageNext");
  EXPECT_EQ(form.StatusText(0), QStringLiteral("Seite 2 von %1").arg(pages));
  Trigger(form, "ActionPageLast");
  // One arg call replaces both places marked %1.
  EXPECT_EQ(form.StatusText(0), QStringLiteral("Seite %1 von %1").arg(pages));
  Trigger(form, "ActionPageFirst");
  EXPECT_EQ(form.StatusText(0), QStringLiteral("Seite 1 von %1").arg(pages));
}

TEST_F(ReportPreviewTest, ZoomRules) {
  TLmxReportPreviewForm& form = OpenPreview(10);
  // Items are 25 % apart from 25 %, so the zoom is item x 25 + 25: item 7 is 200, item 4 is 125
  // and item 0 is 25.
  const struct {
    const char* Case;
    int32_t Start;
    const char* Action;
    int32_t Zoom;
    int Item;
  } cases[] = {
      {"zoom in at 200 % does nothing", 200, "ActionViewZoomIn", 200, 7},
      {"zoom out at 25 % does nothing", 25, "ActionViewZoomOut", 25, 0},
      {"zoom in a step", 100, "ActionViewZoomIn", 125, 4},
      {"zoom out a step", 100, "ActionViewZoomOut", 75, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    form.SetZoom(c.Start);
    Trigger(form, c.Action);
    EXPECT_EQ(form.Preview().Zoom(), c.Zoom);
    EXPECT_EQ(form.ZoomBox().currentIndex(), c.Item);
    EXPECT_EQ(form.StatusText(1), QStringLiteral("Lupe %1%").arg(c.Zoom));
  }
  // Both values lie outside 25 to 200, so the 75 % left by the last case has to stay. A new case
  // at the end of the table changes the number expected here.
  form.SetZoom(300);
  form.SetZoom(10);
  EXPECT_EQ(form.Preview().Zoom(), 75) << "out of range: ignored";
  form.Preview().SetZoom(110);  // as fitting may set it
  // The zoom was set on the preview, past the form, so the form is told to bring the box and the
  // status line up to date.
  form.RefreshStatus();
  EXPECT_EQ(form.ZoomBox().currentIndex(), -1) << "no item is 110 %";
  EXPECT_EQ(form.ZoomBox().currentText(), QStringLiteral("110%"));
  // Emits the signal a user's choice sends without moving the current item, so the form has to
  // take the zoom from the index passed, 5, and not from the box.
  form.ZoomBox().activated(5);
  EXPECT_EQ(form.Preview().Zoom(), 150) << "item 5 is 5 x 25 + 25";
  EXPECT_EQ(form.ZoomBox().currentText(), QStringLiteral("150%"));
}

// Fitted, the zoom falls between the items: the box shows it as the status
// line does.
TEST_F(ReportPreviewTest, TheZoomBoxShowsAFittedZoom) {
  TLmxReportPreviewForm& form = OpenPreview(150);
  for (const char* fit : {"ActionViewTwoPages", "ActionViewWindowWidth", "ActionViewWindowHeight"}) {
    SCOPED_TRACE(fit);
    // Each fit starts from 100 %, so it has to change the zoom itself. That the result differs
    // from 100 depends on the window size set in OpenPreview.
    form.SetZoom(100);
    Trigger(form, fit);
    const int32_t zoom = form.Preview().Zoom();
    EXPECT_NE(zoom, 100);
    EXPECT_EQ(form.StatusText(1).toStdString(), "Lupe " + std::to_string(zoom) + "%");
    EXPECT_EQ(form.ZoomBox().currentText().toStdString(), std::to_string(zoom) + "%");
  }
}

// Enter in the zoom box showing a fitted zoom adds no item that is no zoom
// of the list and changes no zoom.
TEST_F(ReportPreviewTest, EnterInTheZoomBoxAddsNoItem) {
  TLmxReportPreviewForm& form = OpenPreview(150);
  form.Preview().SetZoom(110);
  form.RefreshStatus();
  const int items = form.ZoomBox().count();
  ASSERT_NE(form.ZoomBox().lineEdit(), nullptr);
  // An editable combo box by default adds the typed text as a new item on Return, which would put
  // 110% into the list.
  QTest::keyClick(form.ZoomBox().lineEdit(), Qt::Key_Return);
  EXPECT_EQ(form.ZoomBox().count(), items);
  EXPECT_EQ(form.Preview().Zoom(), 110);
}

// The frame docks the status bar in its own panel and gives it back when the
// window closes or another one is activated: it finds it by this answer.
TEST_F(ReportPreviewTest, TheStatusBarStaysTheWindowsWhileTheFrameHoldsIt) {
  TLmxReportPreviewForm& form = OpenPreview(150);
  QStatusBar* bar = form.GetStatusBar();
  ASSERT_NE(bar, nullptr);
  QWidget frame;
  auto* panel = new QVBoxLayout(&frame);
  // Adding the bar to the layout makes the frame its parent, so a search among the form's children
  // would no longer find it.
  panel->addWidget(bar); // out of the window's own layout, as the frame docks it
  EXPECT_EQ(form.GetStatusBar(), bar);
  Trigger(form, "ActionPageNext");
  // The label is looked up through the bar itself: paging has to reach it while the bar sits in
  // another window.
  EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("StatusPanel0"))->text(),
            QStringLiteral("Seite 2 von %1").arg(prepared.PageCount()));
  panel->removeWidget(bar);
  // The frame is a local and deletes its children at the end of the test; without a new parent the
  // form's bar would go with it.
  bar->setParent(&form);
}

TEST_F(ReportPreviewTest, PrintingWritesEveryPageToPdf) {
  TLmxReportPreviewForm& form = OpenPreview(150);
  platform::ui::ModalDriver driver;
  // The answer is set up before the action is triggered, because the modal dialog blocks until it
  // is closed.
  driver.AnswerDialog([](QDialog& Where) { // the printer, as offered first
    EXPECT_EQ(Where.windowTitle(), QStringLiteral("Drucken"));
    return static_cast<int>(QDialog::Accepted);
  });
  Trigger(form, "ActionPrint");
  EXPECT_EQ(driver.Unanswered(), 0);
  EXPECT_EQ(shellpdf::PdfInfo(pdf, "Pages"), std::to_string(prepared.PageCount()));
  // The document takes its title from the window title given in OpenPreview.
  EXPECT_EQ(shellpdf::PdfInfo(pdf, "Title"), "Zeilenbericht");
  const std::string text = shellpdf::PdfText(pdf);
  const std::string total = std::to_string(prepared.PageCount());
  for (int page = 1; page <= prepared.PageCount(); ++page)
    EXPECT_NE(text.find("Seite " + std::to_string(page) + " von " + total), std::string::npos) << page;
  EXPECT_NE(text.find("Zeile 150"), std::string::npos);
}

TEST_F(ReportPreviewTest, DependsOnTheReportsTablesOnly) {
  TLmxReportPreviewForm& form = OpenPreview(1);
  // The tables are never opened: SetTables and UsesDataSet have to work with the names and
  // pointers alone.
  dataset::TNvxTable customers, invoices, other;
  customers.SetName("Kunden");
  invoices.SetName("Rechnungen");
  form.SetTables({&customers, &invoices});
  EXPECT_TRUE(form.UsesDataSet(&customers));
  EXPECT_TRUE(form.UsesDataSet(&invoices));
  EXPECT_FALSE(form.UsesDataSet(&other));
  EXPECT_FALSE(form.UsesDataSet(nullptr));
  // The tables replace the report's former data set "Zeilen", and each is entered under its name
  // with FR_ in front.
  EXPECT_EQ(form.Report().DataSets, (std::vector<TLmxReportDataSetRef>{{u"FR_Kunden"}, {u"FR_Rechnungen"}}));
}

// Renders the widget and counts pixels with a grey value below 96 of 255: black text counts, while
// white paper and a middle grey of 128 do not.
int DarkPixels(QWidget& Page) {
  const QImage shown = Page.grab().toImage();
  int dark = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (qGray(shown.pixel(x, y)) < 96) ++dark;
  return dark;
}

// The shown page is kept beside the test program (report-preview.png) to be
// looked at; it holds dark text pixels.
TEST_F(ReportPreviewTest, ThePageShownIsNotBlank) {
  TLmxReportPreviewForm& form = OpenPreview(40);
  form.SetZoom(100);
  form.grab().save(QStringLiteral("report-preview.png"));
  EXPECT_GT(DarkPixels(form.Preview().PageBox()), 200) << "text on the page";
}

TEST_F(ReportPreviewTest, TwoPagesShowThePageAndTheNextSideBySideWithinTheWindow) {
  TLmxReportPreviewForm& form = OpenPreview(150);
  ThvPreviewControl& preview = form.Preview();
  QWidget& page = preview.PageBox();
  QWidget& facing = preview.FacingPageBox();
  Trigger(form, "ActionViewTwoPages");
  form.grab().save(QStringLiteral("report-preview-two-pages.png"));
  ASSERT_TRUE(facing.isVisible());
  EXPECT_EQ(facing.y(), page.y());
  EXPECT_GT(facing.x(), page.x() + page.width()) << "beside the page, a margin between";
  EXPECT_LE(facing.x() + facing.width(), preview.width() - 100 + preview.Margin());
  EXPECT_LE(page.y() + page.height(), preview.height() - 100 + preview.Margin());
  EXPECT_EQ(form.StatusText(1), QStringLiteral("Lupe %1%").arg(preview.Zoom()));
  // A visible but unpainted second page would pass the checks of position, so its text is looked
  // for too.
  EXPECT_GT(DarkPixels(facing), 100) << "the second page's text";

  Trigger(form, "ActionPageNext");
  EXPECT_TRUE(facing.isVisible()) << "paging keeps two pages";
  Trigger(form, "ActionPageLast");
  EXPECT_FALSE(facing.isVisible()) << "no page after the last";
  // Goes back to a page that has a next one, so that the second page hidden below is due to the
  // fit and not to the end of the report.
  Trigger(form, "ActionPageFirst");
  Trigger(form, "ActionViewWindowHeight");
  EXPECT_FALSE(facing.isVisible()) << "fitting the height shows one page";
  EXPECT_EQ(preview.PagesShown(), 1);
}

TEST_F(ReportPreviewTest, TwoPagesOfAOnePageReportShowOnePage) {
  TLmxReportPreviewForm& form = OpenPreview(3);
  ASSERT_EQ(prepared.PageCount(), 1);
  Trigger(form, "ActionViewTwoPages");
  // PagesShown gives the mode chosen, not the pages visible: it stays 2 although there is no
  // second page to show.
  EXPECT_EQ(form.Preview().PagesShown(), 2);
  EXPECT_FALSE(form.Preview().FacingPageBox().isVisible());
  EXPECT_GT(DarkPixels(form.Preview().PageBox()), 20);
}

} // namespace
} // namespace nvx::reporting
