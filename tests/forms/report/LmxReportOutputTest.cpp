// Output of prepared reports: a PDF through the printer renderer, Windows
// and DOS text through the text file renderer, and HTML.

#include <gtest/gtest.h>

#include <QImage>
#include <QPrinter>

#include "forms/report/LmxReportEngine.h"
#include "forms/report/LmxReportExport.h"
#include "foundation/NvxCodePage.h"
#include "platform/ui/QtGraphic.h"
#include "shell/print/hvPrinterRenderer.h"
#include "tests/forms/report/ReportTestData.h"
#include "tests/shell/print/PdfPrinter.h"
#include "tests/shell/print/PdfTools.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/FileContent.h"
#include "tests/support/IconvReference.h"
#include "tests/support/TempDir.h"

namespace nvx::report {
namespace {

using test::Band;
using test::TextView;
using test::TRow;
using test::TRowsDataSet;
using test::TRowsEvaluator;

// Copying char by char into UTF-16 is correct here because the digits and a minus sign are ASCII.
std::u16string OutputNumber(int N) {
  const std::string s = std::to_string(N);
  return std::u16string(s.begin(), s.end());
}

// Rows "Kunde 1" to "Kunde Count" in groups of seven by Ort, each with a picture.
std::vector<TRow> ManyCustomers(int Count) {
  std::vector<TRow> rows;
  // Integer division makes the groups: rows 1 to 7 give "Ort 1" and row 8 gives (8 - 1) / 7 + 1 =
  // 2, so 100 rows end in "Ort 15". Only row 1 has a value in Bild, so a report shows at most one
  // picture.
  for (int i = 1; i <= Count; ++i)
    rows.push_back(TRow{{u"Name", u"Kunde " + OutputNumber(i)}, {u"Ort", u"Ort " + OutputNumber((i - 1) / 7 + 1)},
                        {u"Bild", i == 1 ? u"x" : u""}});
  return rows;
}

TLmxReport ListReport(bool WithPicture) {
  TLmxReport report;
  report.MainDataSet = u"FR_KUNDEN";
  TLmxReportPage page; // A4, 10 mm margins
  page.Bands.push_back(Band(TLmxBandKind::ReportTitle, u"Band1", 20, {TextView(u"Titel", u"Kundenliste", {0, 0, 300, 20})}));
  TLmxReportBand group = Band(TLmxBandKind::GroupHeader, u"Band2", 20, {TextView(u"Ort", u"[Ort]", {0, 0, 300, 20})});
  group.Condition = u"[KUNDEN.Ort]";
  page.Bands.push_back(group);
  TLmxReportBand master = Band(TLmxBandKind::MasterData, u"Band3", 18, {TextView(u"Name", u"[Name]", {20, 0, 500, 18})});
  if (WithPicture) {
    TLmxReportView picture;
    picture.Kind = TLmxViewKind::Picture;
    picture.Name = u"Bild";
    picture.Text = u"[Bild]";
    picture.Bounds = {300, 0, 144, 72};
    picture.PictureMode = TLmxPictureMode::StretchProportional;
    master.Views.push_back(picture);
    // The picture is 72 units high in a band of 18, so the band has to grow for the record that
    // shows it.
    master.Flags |= LmxBandFlag::Stretch;
  }
  page.Bands.push_back(master);
  page.Bands.push_back(Band(TLmxBandKind::PageFooter, u"Band4", 20,
                            {TextView(u"Fuss", u"Seite [PAGE#] von [TOTALPAGES]", {0, 0, 300, 20})}));
  report.Pages.push_back(page);
  return report;
}

// Pictures are black boxes the printer renderer can paint.
class TPdfEvaluator final : public ILmxReportEvaluator {
public:
  explicit TPdfEvaluator(const TRowsDataSet& Rows) : rows_(Rows) {}
  bool Evaluate(std::u16string_view Expression, std::u16string& Result, std::u16string& Error) override {
    return rows_.Evaluate(Expression, Result, Error);
  }
  std::unique_ptr<ThvGraphic> Picture(std::u16string_view Expression, std::u16string& Error) override {
    std::u16string value;
    // There are two ways to return null: a failed evaluation leaves its message in Error, while an
    // empty value is simply a record without a picture.
    if (!rows_.Evaluate(Expression, value, Error) || value.empty()) return nullptr;
    // At 40 x 20 the image has the 2:1 ratio of the 144 x 72 view, so proportional stretching
    // fills the whole box and the pixel checks can rely on its edges.
    QImage black(40, 20, QImage::Format_RGB32);
    black.fill(Qt::black);
    return std::make_unique<platform::ui::QtGraphic>(black);
  }

private:
  TRowsEvaluator rows_;
};

TEST(LmxReportOutput, APdfListsTheRowsInOrderWithTheirPageTotalsAndPictures) {
  nvxtest::TempDir folder;
  const std::string pdf = folder.File("kunden.pdf");
  QPrinter printer(QPrinter::HighResolution);
  shellpdf::SetUpPdfPrinter(printer, pdf);
  ThvPrinterRenderer renderer(printer);
  // With recording off the pages go straight to the printer, so no PrintRecordedPages call follows
  // as in the colour test.
  renderer.Recording = false;

  TRowsDataSet rows(ManyCustomers(100));
  TPdfEvaluator evaluator(rows);
  const TLmxReport report = ListReport(true);
  TLmxReportEngine engine(report, evaluator);
  engine.BindDataSet(u"FR_KUNDEN", rows);
  TLmxRendererTextMeasure measure(renderer);
  // The measure must be set before Prepare, so that the layout uses the text sizes of the renderer
  // that later draws it.
  engine.SetTextMeasure(measure);
  const TLmxPreparedReport prepared = engine.Prepare();
  ASSERT_GT(prepared.PageCount(), 1);
  LmxRenderPrepared(prepared, renderer);

  // Printer and renderer are still alive here, so LmxRenderPrepared itself must have completed the
  // PDF file.
  EXPECT_EQ(shellpdf::PdfInfo(pdf, "Pages"), std::to_string(prepared.PageCount()));
  const std::string text = shellpdf::PdfText(pdf);
  // The position only moves forward, so a row printed too early is not found. The "\n" in the
  // search text keeps "Kunde 1" from matching "Kunde 10".
  size_t at = 0;
  for (int i = 1; i <= 100; ++i) { // in record order, each group's header before its first row
    if ((i - 1) % 7 == 0) {
      at = text.find("Ort " + std::to_string((i - 1) / 7 + 1) + "\n", at);
      ASSERT_NE(at, std::string::npos) << "group of row " << i;
    }
    at = text.find("Kunde " + std::to_string(i) + "\n", at);
    ASSERT_NE(at, std::string::npos) << "row " << i << " in order";
  }
  for (int page = 1; page <= prepared.PageCount(); ++page)
    EXPECT_NE(text.find("Seite " + std::to_string(page) + " von " + std::to_string(prepared.PageCount())),
              std::string::npos)
        << "footer of page " << page;

  const TLmxPreparedItem* picture = nullptr;
  for (const TLmxPreparedItem& item : prepared.Pages[0].Items)
    if (item.Kind == TLmxPreparedKind::Picture) picture = &item;
  ASSERT_NE(picture, nullptr);
  constexpr int kDpi = 50;
  const QImage image = shellpdf::PdfPageImage(pdf, 1, kDpi, folder.File("seite1"));
  ASSERT_FALSE(image.isNull());
  // Item positions are tenths of a millimetre and an inch has 254 of them, so tenths * kDpi / 254
  // gives pixels.
  const int x = (picture->Left + picture->Width / 2) * kDpi / 254;
  const int y = (picture->Top + picture->Height / 2) * kDpi / 254;
  EXPECT_LT(qGray(image.pixel(x, y)), 80) << "the picture's box is dark";
  // One full box height below the centre is half a box below the lower edge: 72 units are 200
  // tenths, or 39 pixels at 50 dpi, and the box ends about 20 pixels below its centre.
  EXPECT_GT(qGray(image.pixel(x, y + picture->Height * kDpi / 254)), 200) << "below it is paper";
}

// A short report whose texts code page 850 holds, with markup in its data.
TLmxPreparedReport ExportSample() {
  TLmxReport report = ListReport(false);
  // 60 mm of paper less two 10 mm margins and the footer of about 5.6 mm leaves some 34 mm. Title
  // and group header take 11 mm and each record 5 mm, so page 1 ends after the fourth record.
  report.Pages[0].PaperHeight = 600;
  std::vector<TRow> rows = ManyCustomers(9);
  rows[1][u"Name"] = u"Jürgen Größe <script>alert(\"x\")</script> & Söhne";
  rows[2][u"Name"] = u"Ökonomie é";
  TRowsDataSet data(rows);
  TRowsEvaluator evaluator(data);
  TLmxReportEngine engine(report, evaluator);
  engine.BindDataSet(u"FR_KUNDEN", data);
  // The result outlives the rows, evaluator and engine of this function, so it has to hold its own
  // texts.
  return engine.Prepare();
}

TEST(LmxReportOutput, TextExportsWriteEachPagesLinesInWindowsAndDosText) {
  const TLmxPreparedReport prepared = ExportSample();
  ASSERT_EQ(prepared.PageCount(), 2);
  nvxtest::TempDir folder;
  const std::string windows = folder.File("kunden.txt");
  const std::string dos = folder.File("kunden.dos");
  LmxExportText(prepared, windows, TLmxTextExportFormat::WindowsText);
  LmxExportText(prepared, dos, TLmxTextExportFormat::DosText);

  // Lines and pages alike are separated by a single "\r\n", with no form feed between pages and no
  // line end after the last. The group header is not repeated on page 2, and the two leading
  // spaces come from the Name view's left edge at 20 units.
  const std::u16string expected =
      u"Kundenliste\r\nOrt 1\r\n  Kunde 1\r\n  Jürgen Größe <script>alert(\"x\")</script> & Söhne\r\n"
      u"  Ökonomie é\r\n  Kunde 4\r\nSeite 1 von 2\r\n"
      u"  Kunde 5\r\n  Kunde 6\r\n  Kunde 7\r\nOrt 2\r\n  Kunde 8\r\n  Kunde 9\r\nSeite 2 von 2";
  EXPECT_EQ(nvxtest::ReadText(windows), NvxUtf16ToCodePage(expected, TNvxCodePage::Ansi1252));
  // The expected DOS bytes come from iconv, independent of the exporter's own conversion. They are
  // derived from the Windows file, so this comparison relies on the check above it.
  const auto reference = nvxtest::IconvConvert("CP1252", "CP850", nvxtest::ReadText(windows));
  ASSERT_TRUE(reference.has_value());
  EXPECT_EQ(nvxtest::ReadText(dos), *reference);
}

TEST(LmxReportOutput, PagesHandedOverAsTheyArePreparedExportTheSameText) {
  TLmxReport report = ListReport(false);
  report.Pages[0].PaperHeight = 600;
  TRowsDataSet data(ManyCustomers(30));
  TRowsEvaluator evaluator(data);
  TLmxReportEngine engine(report, evaluator);
  engine.BindDataSet(u"FR_KUNDEN", data);
  nvxtest::TempDir folder;
  const std::string whole = folder.File("ganz.txt");
  const std::string streamed = folder.File("seitenweise.txt");
  // The same engine prepares twice, so the second run must start again at the first record for the
  // two files to match.
  LmxExportText(engine.Prepare(), whole, TLmxTextExportFormat::DosText);

  TLmxTextExport text(streamed, TLmxTextExportFormat::DosText);
  int32_t handedOver = 0;
  // The footer's TOTALPAGES needs two passes, but the callback may see only the pages of the final
  // one. Otherwise the count would exceed PageCount and the text would appear twice.
  const TLmxPreparedReport prepared = engine.Prepare([&](const TLmxPreparedPage& Page) {
    ++handedOver;
    text.Page(Page);
  });
  // Finish has to come before the file is read back for comparison.
  text.Finish();
  EXPECT_GT(handedOver, 3);
  EXPECT_EQ(prepared.PageCount(), handedOver);
  // Pages handed to the callback stay in the list without their items, so PageCount remains right
  // while the content is no longer kept.
  for (const TLmxPreparedPage& page : prepared.Pages) EXPECT_TRUE(page.Items.empty());
  EXPECT_EQ(nvxtest::ReadText(streamed), nvxtest::ReadText(whole));
  // The folder "fehlt" does not exist, and the constructor itself reports that, before any page is
  // handed over.
  EXPECT_THROW(TLmxTextExport(folder.File("fehlt/x.txt"), TLmxTextExportFormat::WindowsText), EhvFileRendererError);
}

// A band with a filled, framed text in colour and a thick coloured rule.
TLmxPreparedReport ColouredSample() {
  TLmxReport report;
  report.MainDataSet = u"FR_KUNDEN";
  TLmxReportPage page;
  TLmxReportView box = TextView(u"Kasten", u"[Name]", {0, 0, 180, 36});
  box.Filled = true;
  // Red is the lowest byte of a colour value and blue the third, the reverse of the order in HTML:
  // 0x000000FF becomes #ff0000.
  box.FillColor = 0x000000FF; // red
  box.Font.Color = 0x0000FF00; // green
  box.Font.Size = 12;
  TLmxReportView rule;
  rule.Kind = TLmxViewKind::Line;
  rule.Name = u"Linie";
  // The rule starts 54 units down, 18 below the box that ends at 36, so the samples taken on it
  // cannot hit the fill.
  rule.Bounds = {0, 54, 360, 0};
  rule.LineColor = 0x00FF0000; // blue
  rule.LineWidth = 4;          // about 1.1 mm
  page.Bands.push_back(Band(TLmxBandKind::MasterData, u"Band1", 72, {box, rule}));
  report.Pages.push_back(page);
  TRowsDataSet rows({TRow{{u"Name", u"Erster"}}});
  TRowsEvaluator evaluator(rows);
  TLmxReportEngine engine(report, evaluator);
  engine.BindDataSet(u"FR_KUNDEN", rows);
  return engine.Prepare();
}

// Fills, font colours and pen colours and widths reach paper (through the
// printer renderer, as the preview's recorded pages) and the HTML export.
TEST(LmxReportOutput, FillsColoursAndLineWidthsAreDrawn) {
  const TLmxPreparedReport prepared = ColouredSample();
  const TLmxPreparedItem* fill = nullptr;
  const TLmxPreparedItem* line = nullptr;
  for (const TLmxPreparedItem& item : prepared.Pages.at(0).Items) {
    if (item.Kind == TLmxPreparedKind::Fill) fill = &item;
    if (item.Kind == TLmxPreparedKind::Line) line = &item;
  }
  ASSERT_NE(fill, nullptr);
  ASSERT_NE(line, nullptr);

  nvxtest::TempDir folder;
  const std::string pdf = folder.File("farben.pdf");
  {
    // The enclosing block destroys renderer and printer before the PDF is read below.
    QPrinter printer(QPrinter::HighResolution);
    shellpdf::SetUpPdfPrinter(printer, pdf);
    ThvPrinterRenderer renderer(printer);
    LmxRenderPrepared(prepared, renderer); // recorded, as for the preview
    renderer.PrintRecordedPages();
  }
  constexpr int kDpi = 100;
  const QImage image = shellpdf::PdfPageImage(pdf, 1, kDpi, folder.File("farben"));
  ASSERT_FALSE(image.isNull());
  const auto pixel = [&](int32_t X, int32_t Y) { return QColor(image.pixel(X * kDpi / 254, Y * kDpi / 254)); };
  // The sample keeps 2 mm from the right edge and 1 mm from the bottom, clear of the short text
  // and of the blended pixels at the border.
  const QColor inFill = pixel(fill->Left + fill->Width - 20, fill->Top + fill->Height - 10); // right of the text
  EXPECT_GT(inFill.red(), 200);
  EXPECT_LT(inFill.green(), 60);
  EXPECT_LT(inFill.blue(), 60);
  const QColor onLine = pixel(line->Left + 200, line->Top + 2);
  EXPECT_LT(onLine.red(), 60);
  EXPECT_GT(onLine.blue(), 200) << "the rule is blue";
  // The rule is about 11 tenths thick. Blue at 8 tenths below Top shows that it extends downwards
  // from there; centred on Top it would end after about 5.5.
  EXPECT_GT(QColor(pixel(line->Left + 200, line->Top + 8)).blue(), 200) << "and wider than a dot";
  // The pure red fill has almost no green, so each pixel above 150 belongs to a letter. The low
  // limit of 5 allows for thin strokes that blend with the fill at 100 dpi.
  int green = 0; // the text's pixels are green on red
  for (int y = fill->Top * kDpi / 254; y < (fill->Top + fill->Height) * kDpi / 254; ++y)
    for (int x = fill->Left * kDpi / 254; x < (fill->Left + fill->Width) * kDpi / 254; ++x)
      green += QColor(image.pixel(x, y)).green() > 150;
  EXPECT_GT(green, 5);

  const std::string html = LmxHtmlDocument(prepared, u"Farben");
  EXPECT_NE(html.find("background:#ff0000"), std::string::npos) << html;
  EXPECT_NE(html.find("color:#00ff00\">Erster</div>"), std::string::npos) << html;
  EXPECT_NE(html.find("border-top:1.1mm solid #0000ff"), std::string::npos) << html;
}

TEST(LmxReportOutput, HtmlExportIsWellFormedAndEscapesTableData) {
  const TLmxPreparedReport prepared = ExportSample();
  nvxtest::TempDir folder;
  const std::string path = folder.File("kunden.html");
  LmxExportHtml(prepared, path, u"Kunden & <Orte>");
  const std::string html = nvxtest::ReadText(path);
  EXPECT_NE(html.find("<title>Kunden &amp; &lt;Orte&gt;</title>"), std::string::npos);
  EXPECT_NE(html.find("Jürgen Größe &lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; Söhne"), std::string::npos);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  // The start of the second page's element divides the document, so comparing offsets with it
  // tells which page a text belongs to.
  const size_t page2 = html.find("<div class=\"page\" id=\"page2\"");
  ASSERT_NE(page2, std::string::npos);
  EXPECT_GT(html.find(">Kunde 5</div>"), page2) << "page 2 begins with Kunde 5";
  EXPECT_LT(html.find(">Kunde 4</div>"), page2);
  // "2>&1" brings the parser's complaints into the captured output, so an empty string means it
  // had none.
  const auto lint = nvxtest::RunCommand("xmllint --html --noout '" + path + "' 2>&1");
  ASSERT_TRUE(lint.has_value()) << "xmllint refused the file (tools/setup installs it)";
  EXPECT_EQ(*lint, "");

  EXPECT_THROW(LmxExportHtml(prepared, folder.File("fehlt/kunden.html"), u""), ELmxReportError);
}

} // namespace
} // namespace nvx::report
