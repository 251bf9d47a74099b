// The print-out writing a job's output of 10,002 lines to a text file and to
// an HTML file (BM_PrintOutText, BM_PrintOutHtml), beside python3 writing the
// same bytes with plain string formatting ("vs_python3"): the floor of the
// work, with no layout engine behind it. Per record of 3,334: a row of a
// name field (30 characters, left) and an amount with thousands dots (15,
// right), then a note wrapped at 48 characters onto two lines; a left
// margin of two characters; umlauts and "&" in the names.
//
// Python runs once per iteration; its start does not count, only the time it
// reports for formatting and writing. Before the first timed round both
// sides write their files once and the bytes must agree.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchCompare.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSummary.h"
#include "foundation/NvxCodePage.h"
#include "language/binding/NvxLanguage.h"
#include "language/binding/NvxLocSessLanguage.h"
#include "runtime/printout/NvxPrintOut.h"
#include "runtime/printout/NvxPrintOutCallbacks.h"
#include "storage/NvxLanguageCore.h"
#include "storage/NvxServices.h"
#include "storage/NvxVariables.h"

namespace print_out_bench {

constexpr int kRecords = 3334;
constexpr int kLinesPerRecord = 3;

constexpr const char* kPythonScript = R"(
import sys, time

def german(value):
    return f"{value:,.2f}".replace(",", " ").replace(".", ",").replace(" ", ".")

def wrap(text, width):
    lines = []
    while len(text) > width:
        cut = text.rfind(" ", 0, width + 1)
        lines.append(text[:cut])
        text = text[cut + 1:]
    lines.append(text)
    return lines

def escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
                .replace('"', "&quot;").replace("'", "&#39;"))

mode, path, records = sys.argv[1], sys.argv[2], int(sys.argv[3])
start = time.perf_counter()
html = mode == "html"
chunks = []
if html:
    chunks.append("<html>\r\n<head>\r\n  <meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">\r\n"
                 "</head>\r\n<body>\r\n")
for i in range(records):
    name = f"M\u00fcller & S\u00f6hne {i:05d}"
    amount = german(i * 1234.25)
    note = f"Lieferung {i} erfolgt nach Vereinbarung, Zahlung innerhalb von 14 Tagen ohne Abzug."
    if html:
        chunks.append("&nbsp;&nbsp;" + escape(name) + "&nbsp;" * (30 - len(name)) + " "
                     + "&nbsp;" * (15 - len(amount)) + amount + "<br>\r\n")
        for line in wrap(note, 48):
            chunks.append("&nbsp;&nbsp;" + escape(line) + "<br>\r\n")
    else:
        chunks.append("  " + name.ljust(30)[:30] + amount.rjust(15) + "\r\n")
        for line in wrap(note, 48):
            chunks.append("  " + line + "\r\n")
if html:
    chunks.append("</body>\r\n</html>\r\n")
data = "".join(chunks).encode("utf-8" if html else "cp1252")
with open(path, "wb") as out:
    out.write(data)
print(time.perf_counter() - start)
)";

// The print-out of one session over the default host callbacks.
class PrintOutJob {
public:
  PrintOutJob() {
    NvxStartLanguage();
    NvxRegisterSessionLanguage();
    NvxResetPrintOutCallbacks();
    services_ = std::make_unique<TNvxServices>(1);
    services_->Variables().CreateSystemVariables();
    printOut_ = std::make_unique<TNvxPrintOut>(*services_);
  }
  ~PrintOutJob() {
    printOut_.reset();
    services_.reset();
    NvxUnregisterLanguageCore();
    NvxStopLanguage();
  }

  // Writes the job's output to Path: 0, or the print-out's error.
  int16_t Run(const std::string& Path, uint8_t Mode) {
    TNvxPrintOut& p = *printOut_;
    if (const int16_t opened = p.OpenOutput(Mode, Path); opened != 0) return opened;
    p.ResetJobFlags();
    const TNvxExtent page = NvxPrintOutCallbacks().PageSize();
    p.SetHostPageSize(page.Width, page.Height);
    p.SetLeftMargin(2, true);
    p.SetRightMargin(950, true); // 48 characters between the margins
    p.SetupPage(0);
    p.PageBreakHandler = [&p] { p.GotoLine(0); };
    p.BeginRun();
    p.SetReportFlag(NvxReportByte::PageBegun, true);
    p.GotoLine(0);
    for (int i = 0; i < kRecords; ++i) {
      char number[8];
      std::snprintf(number, sizeof number, "%05d", i);
      p.LineBuffer() = u"M\u00FCller & S\u00F6hne " + NvxAnsiToWide(number);
      p.AlignField(p.ScaleX(30), u' ', TNvxFieldAlignment::Left);
      p.LineBuffer() = p.FormatNumber(i * 1234.25, 2, true);
      p.AlignField(p.ScaleX(15), u' ', TNvxFieldAlignment::Right);
      p.EndLine(false);
      p.OutputWrapped(u"Lieferung " + NvxAnsiToWide(std::to_string(i)) +
                      u" erfolgt nach Vereinbarung, Zahlung innerhalb von 14 Tagen ohne Abzug.");
      p.EndLine(false);
    }
    p.EndRun();
    return p.CloseOutput();
  }

private:
  std::unique_ptr<TNvxServices> services_;
  std::unique_ptr<TNvxPrintOut> printOut_;
};

std::string FileBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the script; the seconds it reports, or a negative value when it failed.
double RunPython(const std::string& Script, const std::string& Mode, const std::string& Path) {
  const std::string command = "python3 " + Script + " " + Mode + " " + Path + " " + std::to_string(kRecords);
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return -1;
  std::array<char, 64> line{};
  if (std::fgets(line.data(), line.size(), pipe.get()) == nullptr) return -1;
  return pclose(pipe.release()) == 0 ? std::stod(line.data()) : -1;
}

void PrintOutVersusPython(benchmark::State& State, uint8_t Mode, const std::string& PythonMode) {
  nvxbench::ScratchFolder scratch;
  const std::string script = scratch.Folder() + "/job.py";
  std::ofstream(script) << kPythonScript;
  const std::string ours = scratch.Folder() + "/ours.out";
  const std::string peer = scratch.Folder() + "/python.out";
  PrintOutJob job;
  if (job.Run(ours, Mode) != 0 || RunPython(script, PythonMode, peer) < 0) {
    State.SkipWithError("a side could not write its file (is python3 installed?)");
    return;
  }
  if (FileBytes(ours) != FileBytes(peer)) {
    State.SkipWithError("the two files differ");
    return;
  }
  using Clock = std::chrono::steady_clock;
  double oursSeconds = 0;
  double peerSeconds = 0;
  int64_t iteration = 0;
  for (auto _ : State) {
    for (int side = 0; side < 2; ++side) {
      if ((iteration + side) % 2 == 0) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(job.Run(ours, Mode));
        oursSeconds += std::chrono::duration<double>(Clock::now() - start).count();
      } else {
        peerSeconds += RunPython(script, PythonMode, peer);
      }
    }
    ++iteration;
  }
  nvxbench::ReportComparison(State, "python3", oursSeconds, peerSeconds,
                             double(kRecords) * kLinesPerRecord * double(iteration));
}

void BM_PrintOutText(benchmark::State& State) { PrintOutVersusPython(State, 1, "text"); }
void BM_PrintOutHtml(benchmark::State& State) { PrintOutVersusPython(State, kPrintOutModeHtml, "html"); }

BENCHMARK(BM_PrintOutText)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);
BENCHMARK(BM_PrintOutHtml)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool summarised = nvxbench::AddToSummary(
    {{"BM_PrintOutText", "vs_python3", "python3", "job output of 10,002 lines to a text file"},
     {"BM_PrintOutHtml", "vs_python3", "python3", "job output of 10,002 lines to an HTML file"}});

} // namespace print_out_bench
