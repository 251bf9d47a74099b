// A plain job from its text to its output.

#include "runtime/compiler/NvxJobRunner.h"

#include "access/session/NvxLocSess.h"
#include "runtime/printout/NvxPrintOutBlocks.h"
#include "runtime/printout/NvxPrintOutCallbacks.h"

TNvxJobRunner::TNvxJobRunner(TNvxLocalSession& Session, TNvxRltnIdx PrimarySlot)
    : session_(Session), context_(std::make_unique<TNvxDbContext>(Session, 0)), printOut_(Session.Services()),
      lines_(printOut_), compiler_(Session, printOut_, flags_, code_),
      machine_{*context_, printOut_, lines_, flags_, {}, [this] { NewPage(); }} {
  context_->FillFromSession(PrimarySlot, "job");
  context_->SetPrimarySlot(PrimarySlot);
  compiler_.PrimarySlot = PrimarySlot;
}

TNvxJobRunner::~TNvxJobRunner() = default;

int16_t TNvxJobRunner::Compile(std::string_view Text, std::string_view FileName) {
  code_.Clear();
  return compiler_.CompileText(Text, FileName);
}

int16_t TNvxJobRunner::Run(std::optional<std::string_view> FileName, uint8_t Mode, int32_t Start) {
  TNvxPrintOut& p = printOut_;
  if (const int16_t opened = p.OpenOutput(Mode, FileName); opened != 0) return opened;
  p.ResetJobFlags();
  const TNvxExtent page = NvxPrintOutCallbacks().PageSize();
  p.SetHostPageSize(page.Width, page.Height);
  p.SetupPage(0);
  p.PageBreakHandler = [this] { NewPage(); };
  p.BeginRun();
  StartPage();
  p.LineState().FirstLine = true;
  session_.Aborted = 0;
  TNvxVariant result;
  const int16_t ran = TNvxJobInterpreter(machine_).Execute(code_.Bytes(), Start, result);
  EndPage(1);
  p.EndRun();
  p.PageBreakHandler = nullptr;
  const int16_t closed = p.CloseOutput();
  return ran != 0 ? ran : closed;
}

void TNvxJobRunner::StartPage() {
  NvxPrintOutCallbacks().BeginPage();
  printOut_.SetReportFlag(NvxReportByte::PageBegun, true);
  printOut_.SetReportFlag(NvxReportByte::OutputEnabled, true);
  printOut_.GotoLine(0);
}

void TNvxJobRunner::EndPage(int32_t Code) {
  NvxPrintOutCallbacks().EndPage(Code);
  printOut_.SetReportFlag(NvxReportByte::PageBegun, false);
}

void TNvxJobRunner::NewPage() {
  EndPage(0);
  printOut_.WriteFormFeed();
  StartPage();
}
