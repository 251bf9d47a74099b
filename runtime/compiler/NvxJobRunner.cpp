// A job from its text to its output.

#include "runtime/compiler/NvxJobRunner.h"

#include "access/session/NvxLocSess.h"
#include "runtime/compiler/NvxJobReportRun.h"
#include "runtime/interpreter/NvxActionsScope.h"
#include "runtime/printout/NvxPrintOutBlocks.h"
#include "runtime/printout/NvxPrintOutCallbacks.h"

// Compiles a job's text and runs the result against an opened output. The constructor sets up the
// record context and the report defaults; Compile then leaves code, sections and a copy of the
// report block, from which each plain Run starts. Run opens the output, installs the page-break
// handler and hands control to a TNvxJobReportRun that lives only for that call. Page breaks come
// back through NewPage, which passes them to that run.
TNvxJobRunner::TNvxJobRunner(TNvxLocalSession& Session, TNvxRltnIdx PrimarySlot)
    : session_(Session), context_(std::make_unique<TNvxDbContext>(Session, 0)), printOut_(Session.Services()),
      lines_(printOut_), compiler_(Session, printOut_, flags_, code_),
      machine_{*context_, printOut_, lines_, flags_, {}, [this] { NewPage(); }} {
  context_->FillFromSession(PrimarySlot, "job");
  context_->SetPrimarySlot(PrimarySlot);
  compiler_.PrimarySlot = PrimarySlot;
  printOut_.ResetJobFlags();
  printOut_.SetReportFlag(NvxReportByte::Report, true);
  compiledReport_ = printOut_.ReportBlock();
}

TNvxJobRunner::~TNvxJobRunner() = default;

int16_t TNvxJobRunner::Compile(std::string_view Text, std::string_view FileName) {
  code_.Clear();
  const int16_t compiled = compiler_.CompileText(Text, FileName);
  // Copied whatever the compile returned, so the caller has to check the result before running.
  compiledReport_ = printOut_.ReportBlock();
  sections_ = compiler_.Sections();
  return compiled;
}

int16_t TNvxJobRunner::Run(std::optional<std::string_view> FileName, uint8_t Mode) {
  return Run(FileName, Mode, sections_, compiledReport_);
}

int16_t TNvxJobRunner::Run(std::optional<std::string_view> FileName, uint8_t Mode, const TNvxJobSections& Sections,
                           const TNvxReportBlock& Report) {
  TNvxPrintOut& p = printOut_;
  if (const int16_t opened = p.OpenOutput(Mode, FileName); opened != 0) return opened;
  // Runs change their block, for instance the column counter, so each starts from a fresh copy.
  p.ReportBlock() = Report;
  const TNvxExtent page = NvxPrintOutCallbacks().PageSize();
  p.SetHostPageSize(page.Width, page.Height);
  p.SetupPage(0);
  p.PageBreakHandler = [this] { NewPage(); };
  p.BeginRun();
  // A mark left by an earlier run would make every section return at once.
  session_.Aborted = 0;
  // A job's code acts: built-in actions, procedure calls, array elements.
  const TNvxActionsScope actions(session_.Solver());
  TNvxJobReportRun run(machine_, Sections, code_.Bytes());
  report_ = &run;
  const int16_t ran = run.Run();
  report_ = nullptr;
  p.EndRun();
  p.PageBreakHandler = nullptr;
  const int16_t closed = p.CloseOutput();
  // The run's own error outranks one from closing the output.
  return ran != 0 ? ran : closed;
}

void TNvxJobRunner::NewPage() {
  if (report_ != nullptr) report_->NewPage();
}
