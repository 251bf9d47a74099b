// Texts compiled, definitions and the output line, shared by the job interpreter and
// translated procedure bodies (NvxJobStatements.h).

#include "runtime/interpreter/NvxJobStatements.h"

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxVariant.h"
#include "language/compiler/NvxParse.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/variables/NvxVars.h"
#include "runtime/interpreter/NvxJobInterpreter.h"
#include "runtime/printline/NvxPrintOutLine.h"
#include "runtime/printout/NvxPrintOut.h"
#include "runtime/printout/NvxPrintOutBlocks.h"
#include "storage/NvxCoder.h"
#include "storage/NvxServices.h"

// The coder reports failure as a negative number, which is turned round here: -50 becomes error
// 50, with its argument taken from the services. Zero and positive results both count as success.
// The set of tables the text uses is required by the call but not passed on to the caller.
int16_t NvxCompileJobText(TNvxLocalSession& Session, TNvxRltnIdx PrimarySlot, std::string_view Text, std::string& Code,
                          std::string& ErrorArgument) {
  ErrorArgument.clear();
  TNvxCoder* coder = Session.Coder();
  if (coder == nullptr) return NvxErr::CommandNotAllowedHere;
  TNvxRltnSet used{};
  const int16_t compiled = coder->CompileInSession(0, PrimarySlot, NvxAnsiToWide(Text), used, Code);
  if (compiled >= 0) return 0;
  ErrorArgument = Session.Services().ErrorArg();
  return static_cast<int16_t>(-compiled);
}

int16_t NvxRunJobText(TNvxJobMachine& Machine, TNvxCoreSolver* Solver, INvxSolverContext* Context,
                      std::string_view Text, std::string& Operand, std::string& ErrorArgument) {
  ErrorArgument.clear();
  TNvxLocalSession& session = Machine.Context.Session();
  // Tested here although NvxCompileJobText tests it too, because that result goes through failed,
  // which would hide a missing coder while errors are trapped.
  if (session.Coder() == nullptr) return NvxErr::CommandNotAllowedHere;
  // Error trapping passes over every failure of a text's statements.
  const bool trapped = Machine.Flags.TrapErrors;
  // Turns an error into the statement's result: unchanged without trapping, otherwise 0 with the
  // argument emptied, so a trapped failure leaves no text behind. It uses the flag as it stood
  // before the text ran.
  const auto failed = [&](int16_t Error) -> int16_t {
    if (!trapped) return Error;
    ErrorArgument.clear();
    return 0;
  };
  std::string code;
  if (const int16_t e = NvxCompileJobText(session, Machine.Context.PrimarySlot(), Text, code, ErrorArgument))
    return failed(e);
  if (Solver == nullptr) return failed(NvxErr::CommandNotAllowedHere);
  Operand.assign(code);
  uint16_t level = 0;
  int32_t position = 1;
  TNvxVariant value;
  const int16_t error = Solver->ExecuteInContext(0, Operand, level, value, Context, TNvxCoreSolver::kModeRun, position);
  // Only a positive number is an error here, unlike the coder's negative ones. The value the
  // statements yield is dropped.
  if (error <= 0) return 0;
  ErrorArgument = NvxWideToAnsi(Solver->ErrorText);
  return failed(error);
}

// Works only on a TNvxCoreVariables store, and any other kind is refused. A negative result is the
// error number with its sign changed; any other result is success and returns 0.
int16_t NvxDefineJobVariable(TNvxLocalSession& Session, int16_t Number, const TNvxVariant& Value,
                             std::string& ErrorArgument) {
  ErrorArgument.clear();
  auto* store = dynamic_cast<TNvxCoreVariables*>(&Session.Services().Variables());
  if (store == nullptr) return NvxErr::CommandNotAllowedHere;
  const int16_t defined = store->DefineVariable(Number, NvxWideToAnsi(Value.Text()));
  return defined < 0 ? static_cast<int16_t>(-defined) : int16_t{0};
}

// The coder hands its error back through the reference parameter as a positive number, so the
// return value is ignored and no sign is changed.
int16_t NvxDefineJobFormula(TNvxLocalSession& Session, std::string_view Text, std::string& ErrorArgument) {
  ErrorArgument.clear();
  auto* coder = dynamic_cast<TNvxCoreCoder*>(Session.Coder());
  if (coder == nullptr) return NvxErr::CommandNotAllowedHere;
  int16_t error = 0;
  TNvxRltnSet relations{};
  (void)coder->DefineSourceVariable(0, Text, error, relations);
  if (error <= 0) return 0;
  ErrorArgument = Session.Services().ErrorArg();
  return error;
}

// False has two meanings, told apart by Ends: true when the run is over, false when no page has
// begun and this line is merely passed over. Without a NewPage callback a line that does not fit
// is still reported as ready.
bool NvxReadyToPrintJobLine(TNvxJobMachine& Machine, bool Exited, bool& Ends) {
  Ends = Machine.Context.Session().Aborted != 0 || Exited;
  if (Ends) return false;
  TNvxPrintOut& p = Machine.PrintOut;
  if (!p.ReportFlag(NvxReportByte::PageBegun)) return false;
  if (p.NeedsNewPage(1) && Machine.NewPage) Machine.NewPage();
  return true;
}

int16_t NvxPrintJobLine(TNvxJobMachine& Machine, const TNvxCoreSolver* Solver, std::string& LineCode,
                        std::string_view Placed, std::string& ErrorArgument) {
  ErrorArgument.clear();
  // Each run fills at least one line, so the reruns end.
  for (int32_t runs = 0;; ++runs) {
    // The evaluator's text is fetched only for a positive result; without a solver the argument
    // stays empty.
    if (const int16_t error = Machine.Lines.PrintLine(LineCode, Machine.Context, false, 0, Placed); error > 0) {
      if (Solver != nullptr) ErrorArgument = NvxWideToAnsi(Solver->ErrorText);
      return error;
    }
    if (!Machine.PrintOut.HasContinuations()) return 0;
    // The test comes after a printing, so the line prints at most kNvxMaxLineReruns + 1 times; a
    // limit of 2 would allow three. The continuations are cleared before giving up, otherwise
    // HasContinuations could still report them after a later line.
    if (!Machine.NewPage || runs >= kNvxMaxLineReruns) {
      Machine.PrintOut.ClearContinuations();
      return NvxErr::NotEnoughSpaceOnPage;
    }
    // The cut line is ended before the page is changed, and the next turn then prints the same
    // LineCode again.
    Machine.PrintOut.NewLine();
    Machine.NewPage();
  }
}
