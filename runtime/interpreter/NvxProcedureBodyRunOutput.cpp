// Output, fonts and settings of a translated procedure body
// (NvxProcedureBodyRun.h): the line's code in S printed through the
// print-out's line interpreter, the page broken before a line that would not
// fit, fonts and settings through the job's settings routines, as the job
// interpreter runs them.

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "runtime/interpreter/NvxJobSettingsApply.h"
#include "runtime/interpreter/NvxJobStatements.h"
#include "runtime/interpreter/NvxProcedureBody.h"
#include "runtime/interpreter/NvxProcedureBodyRun.h"
#include "runtime/jobcode/NvxJobCode.h"
#include "runtime/printline/NvxPrintOutLine.h"
#include "runtime/printout/NvxPrintOut.h"
#include "runtime/printout/NvxPrintOutBlocks.h"

// A body's run ends at its Exit, so only the session's abort stops a line here.
TNvxProcedureBodyRun::TEnd TNvxProcedureBodyRun::PrintLine() {
  bool ends = false;
  if (!NvxReadyToPrintJobLine(m_, false, ends)) return ends ? TEnd::AtOnce : TEnd::Running;
  std::string argument;
  if (const int16_t e = NvxPrintJobLine(m_, &solver_, s_, {}, argument)) Fail(e, argument);
  return TEnd::Running;
}

TNvxProcedureBodyRun::TEnd TNvxProcedureBodyRun::PrintSourceLine(int32_t Index) {
  // The line table is the run's, so an index outside it is found only now.
  if (Index < 0 || Index >= static_cast<int32_t>(m_.SourceLines.size())) {
    badCode_ = true;
    Fail(NvxErr::CommandNotAllowedHere, "");
    return TEnd::AtOnce;
  }
  bool ends = false;
  if (NvxReadyToPrintJobLine(m_, false, ends)) m_.PrintOut.OutputText(m_.SourceLines[static_cast<size_t>(Index)]);
  return ends ? TEnd::AtOnce : TEnd::Running;
}

void TNvxProcedureBodyRun::EndOfLine() {
  if (!m_.Flags.SuppressNextLineEnd && m_.PrintOut.ReportFlag(NvxReportByte::PageBegun)) m_.PrintOut.NewLine();
  m_.Flags.SuppressNextLineEnd = false;
}

TNvxProcedureBodyRun::TEnd TNvxProcedureBodyRun::ApplySettings() {
  TNvxJobSettingsTarget target{m_.PrintOut, m_.Flags, &solver_, &session_, m_.NewPage};
  const TNvxSettingsOutcome outcome = NvxApplyJobSettings(s_, false, target);
  if (outcome.Error != 0) Fail(outcome.Error, outcome.ErrorArgument);
  return outcome.Stop ? TEnd::AtOnce : TEnd::Running;
}

void TNvxProcedureBodyRun::Font(const TNvxBodyStep& Step) {
  std::string argument;
  const int16_t error = Step.Op == NvxJobOp::DefineFont ? NvxDefineJobFont(m_.PrintOut, Step.Text, argument)
                                                        : NvxSelectJobFont(m_.PrintOut, Step.Text, true, argument);
  if (error != 0) Fail(error, argument);
}
