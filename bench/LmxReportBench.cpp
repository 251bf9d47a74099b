// The band report engine against a runtime job (BM_ReportGrouped): the
// customers list grouped by Ort over 100,000 records ("Kundenliste", a
// header per Ort, a line per customer, "Seite x von y" at each page's foot,
// so that the report runs twice), to a PDF through the printer renderer and
// to a text file through the text file renderer; beside it a job prints the
// same title, group headers and customer lines through the print-out onto
// the same renderer. The "pdf" and "text" lines report the job's time over
// ours (above 1: ours is faster); the goal is at least 1 / 1.5.
//
// Both read the same table of a local session: the job through its data
// loop, the report through an accessor behind the engine's data-set and
// evaluator interfaces (the adapter's Norscript evaluation is not measured
// here). NVX_BENCH_REPORT_RECORDS sets another count for short runs.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include "access/accessor/NvxAccessor.h"
#include "bench/BenchChildProcess.h"
#include "bench/BenchCompare.h"
#include "bench/BenchLocalSession.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWindows.h"
#include "forms/report/LmxReportEngine.h"
#include "forms/report/LmxReportExport.h"
#include "language/binding/NvxLanguage.h"
#include "language/binding/NvxLocSessLanguage.h"
#include "language/evaluator/NvxCoreSolverNative.h"
#include "runtime/compiler/NvxJobRunner.h"
#include "runtime/printout/NvxPrintOutCallbacks.h"
#include "runtime/printout/NvxRendererOutput.h"
#include "runtime/renderer/hvFileRenderer.h"
#include "shell/print/hvPrinterRenderer.h"
#include "storage/NvxLanguageCore.h"

namespace report_bench {

using namespace nvx::report;

constexpr int32_t kCustomersPerOrt = 40;
constexpr int16_t kNummer = 1;
constexpr int16_t kName = 2;
constexpr int16_t kOrt = 3;

int32_t RecordCount() {
  const char* count = std::getenv("NVX_BENCH_REPORT_RECORDS");
  return count != nullptr && std::atoi(count) > 0 ? std::atoi(count) : 100'000;
}

void Check(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(std::string("report bench: ") + What);
}

std::string OrtOf(int32_t I) { return "Ort " + std::to_string(10000 + I / kCustomersPerOrt); }

constexpr const char* kJob = ".report\n"
                             ".GP 1\n"
                             ".prolog\n"
                             "Kundenliste\n"
                             ".group Ort\n"
                             "Ort: $G_Neu\n"
                             ".groupfooter\n"
                             ".data\n"
                             "  $(Nummer) $(Name)\n";

// The customers, stored in Ort order, in a session of ours.
class Customers {
public:
  Customers(const std::string& Folder, int32_t Records) {
    NvxStartLanguage();
    NvxStartNativeCalculations();
    NvxRegisterSessionLanguage();
    NvxRegisterRecordAccessor();
    NvxResetPrintOutCallbacks();
    TNvxNewTable table;
    table.Name = "Kunden";
    table.Specs = {NvxColumnSpec("Nummer", ctLongInt), NvxColumnSpec("Name", ctString, 30),
                   NvxColumnSpec("Ort", ctString, 20)};
    table.Capacity = Records;
    session_ = std::make_unique<nvxbench::BenchLocalSession>(Folder, table);
    TNvxAccessor writer(session_->Handle(), session_->TableSlot(), "Bench");
    TNvxVariant number;
    for (int32_t i = 0; i < Records; ++i) {
      Check(writer.InitRecordBuffer(false).Ok(), "record");
      number.SetInteger(i + 1);
      Check(writer.SetColumnValue(kNummer, number).Ok(), "Nummer");
      Check(writer.SetColumnFromText(kName, "Kunde " + std::to_string(i + 1), false).Ok(), "Name");
      Check(writer.SetColumnFromText(kOrt, OrtOf(i), false).Ok(), "Ort");
      Check(writer.PostInsert().Ok(), "append");
    }
  }
  ~Customers() {
    session_.reset();
    NvxResetPrintOutCallbacks();
  }

  nvxbench::BenchLocalSession& Session() { return *session_; }

private:
  std::unique_ptr<nvxbench::BenchLocalSession> session_;
};

// The table's records for the engine, and their fields by name for its
// expressions.
class TableRows final : public ILmxReportDataSet, public ILmxReportEvaluator {
public:
  explicit TableRows(nvxbench::BenchLocalSession& Session)
      : accessor_(Session.Handle(), Session.TableSlot(), "Report") {}

  void First() override { eof_ = !accessor_.First().Ok(); }
  void Next() override { eof_ = !accessor_.Next().Ok(); }
  bool Eof() const override { return eof_; }

  bool Evaluate(std::u16string_view Expression, std::u16string& Result, std::u16string& Error) override {
    const size_t dot = Expression.find(u'.');
    const std::u16string_view field = dot == std::u16string_view::npos ? Expression : Expression.substr(dot + 1);
    const int16_t column = field == u"Nummer" ? kNummer : field == u"Name" ? kName : field == u"Ort" ? kOrt : 0;
    if (column == 0 || !accessor_.GetColumnWideText(column, Result).Ok()) {
      Error = u"Unbekanntes Feld";
      return false;
    }
    return true;
  }

private:
  TNvxAccessor accessor_;
  bool eof_ = true;
};

TLmxReportView BenchText(std::u16string Name, std::u16string Text, TLmxRect Bounds) {
  TLmxReportView view;
  view.Name = std::move(Name);
  view.Text = std::move(Text);
  view.Bounds = Bounds;
  return view;
}

TLmxReportBand BenchBand(TLmxBandKind Kind, std::u16string Name, std::vector<TLmxReportView> Views) {
  TLmxReportBand band;
  band.Kind = Kind;
  band.Name = std::move(Name);
  band.Bounds = TLmxRect{0, 0, 680, 18};
  band.Flags = LmxBandFlag::PrintOnFirstPage | LmxBandFlag::Stretch | LmxBandFlag::Split;
  band.Views = std::move(Views);
  return band;
}

TLmxReport GroupedReport() {
  TLmxReport report;
  report.MainDataSet = u"FR_KUNDEN";
  report.DataSets = {{u"FR_KUNDEN"}};
  TLmxReportPage page;
  page.Bands.push_back(BenchBand(TLmxBandKind::ReportTitle, u"Titel", {BenchText(u"Titel", u"Kundenliste", {0, 0, 300, 18})}));
  TLmxReportBand group = BenchBand(TLmxBandKind::GroupHeader, u"Gruppe", {BenchText(u"Ort", u"Ort: [KUNDEN.Ort]", {0, 0, 300, 18})});
  group.Condition = u"[KUNDEN.Ort]";
  page.Bands.push_back(group);
  page.Bands.push_back(BenchBand(TLmxBandKind::MasterData, u"Daten",
                                 {BenchText(u"Nummer", u"[KUNDEN.Nummer]", {20, 0, 60, 18}),
                                  BenchText(u"Name", u"[KUNDEN.Name]", {90, 0, 300, 18})}));
  TLmxReportBand footer = BenchBand(TLmxBandKind::PageFooter, u"Fuss",
                                    {BenchText(u"Seite", u"Seite [PAGE#] von [TOTALPAGES]", {0, 0, 300, 18})});
  footer.Flags = LmxBandFlag::PrintOnFirstPage;
  page.Bands.push_back(footer);
  report.Pages.push_back(page);
  return report;
}

void SetUpPdf(QPrinter& Printer, const std::string& Path) {
  Printer.setOutputFormat(QPrinter::PdfFormat);
  Printer.setOutputFileName(QString::fromStdString(Path));
  Printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(6, 6, 6, 6), QPageLayout::Point));
}

// Our report: onto the printer renderer, or exported as a text file through
// the text file renderer. Its page count.
int32_t RunReport(nvxbench::BenchLocalSession& Session, ThvRenderer& Renderer, bool Pdf) {
  const TLmxReport report = GroupedReport();
  TableRows rows(Session);
  TLmxReportEngine engine(report, rows);
  engine.BindDataSet(u"FR_KUNDEN", rows);
  TLmxRendererTextMeasure measure(Renderer);
  if (Pdf) engine.SetTextMeasure(measure); // lines break as the printer's fonts draw them
  if (!Pdf) { // each page written as it is finished
    TLmxTextExport text(static_cast<ThvFileRenderer&>(Renderer).FileName, TLmxTextExportFormat::WindowsText);
    const TLmxPreparedReport prepared = engine.Prepare([&text](const TLmxPreparedPage& Page) { text.Page(Page); });
    text.Finish();
    Check(prepared.Errors.empty(), "the report's expressions failed");
    return prepared.PageCount();
  }
  const TLmxPreparedReport prepared = engine.Prepare();
  Check(prepared.Errors.empty(), "the report's expressions failed");
  LmxRenderPrepared(prepared, Renderer);
  return prepared.PageCount();
}

// The job onto Renderer: 0, or minus its error.
int16_t RunJob(nvxbench::BenchLocalSession& Session, ThvRenderer& Renderer) {
  TNvxJobRunner runner(Session.Session(), Session.TableSlot());
  if (const int16_t compiled = runner.Compile(kJob, "kunden.job")) return compiled;
  const TNvxRendererOutput output(Renderer);
  return runner.Run(std::nullopt, 0);
}

// The two outputs: a PDF (the printer renderer printing directly) and a text file.
std::unique_ptr<ThvRenderer> NewRenderer(bool Pdf, const std::string& Path, std::unique_ptr<QPrinter>& Printer) {
  if (Pdf) {
    Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    SetUpPdf(*Printer, Path);
    auto renderer = std::make_unique<ThvPrinterRenderer>(*Printer);
    renderer->Recording = false;
    return renderer;
  }
  auto renderer = std::make_unique<ThvFileRenderer>();
  renderer->FileName = Path;
  renderer->FileFormat = kFileFormatWindowsText;
  return renderer;
}

void BM_ReportGrouped(benchmark::State& State) {
  const bool pdf = State.range(0) == 1;
  const int32_t records = RecordCount();
  nvxbench::ScratchFolder scratch;
  Customers customers(scratch.Folder() + "/db", records);
  const std::string ours = scratch.Folder() + (pdf ? "/report.pdf" : "/report.txt");
  const std::string job = scratch.Folder() + (pdf ? "/job.pdf" : "/job.txt");
  double oursSeconds = 0;
  double jobSeconds = 0;
  int64_t iteration = 0;
  for (auto _ : State) {
    // Each round in a child process of its own with an offscreen application
    // (the printer renderer's fonts); the table is the parent's.
    const std::vector<double> seconds = nvxbench::RunInChildProcess([&]() -> std::vector<double> {
      nvxbench::OffscreenApplication application;
      std::vector<double> sides(2);
      for (int side = 0; side < 2; ++side) {
        const bool oursTurn = (iteration + side) % 2 == 0;
        std::unique_ptr<QPrinter> printer;
        const std::unique_ptr<ThvRenderer> renderer = NewRenderer(pdf, oursTurn ? ours : job, printer);
        sides[oursTurn ? 0 : 1] = nvxbench::Timed([&] {
          if (oursTurn) Check(RunReport(customers.Session(), *renderer, pdf) > 0, "the report made no pages");
          else Check(RunJob(customers.Session(), *renderer) == 0, "the job did not run");
        });
      }
      return sides;
    });
    oursSeconds += seconds.at(0);
    jobSeconds += seconds.at(1);
    ++iteration;
  }
  nvxbench::ReportComparison(State, "job", oursSeconds, jobSeconds, double(records) * double(iteration),
                             pdf ? "pdf" : "text");
}

BENCHMARK(BM_ReportGrouped)->ArgName("pdf")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool summarised = nvxbench::AddToSummary(
    {{"BM_ReportGrouped/pdf:1", "pdf_vs_job", "job", "a grouped report over 100,000 customers to PDF, beside a job"},
     {"BM_ReportGrouped/pdf:0", "text_vs_job", "job", "the same report to a text file, beside a job"}});

} // namespace report_bench
