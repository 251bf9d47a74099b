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
#include "storage/NvxCoder.h"
#include "storage/NvxServices.h"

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

int16_t NvxDefineJobVariable(TNvxLocalSession& Session, int16_t Number, const TNvxVariant& Value,
                             std::string& ErrorArgument) {
  ErrorArgument.clear();
  auto* store = dynamic_cast<TNvxCoreVariables*>(&Session.Services().Variables());
  if (store == nullptr) return NvxErr::CommandNotAllowedHere;
  const int16_t defined = store->DefineVariable(Number, NvxWideToAnsi(Value.Text()));
  return defined < 0 ? static_cast<int16_t>(-defined) : int16_t{0};
}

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

int16_t NvxPrintJobLine(TNvxJobMachine& Machine, const TNvxCoreSolver* Solver, std::string& LineCode,
                        std::string_view Placed, std::string& ErrorArgument) {
  ErrorArgument.clear();
  // Each run fills at least one line, so the reruns end.
  for (int32_t runs = 0;; ++runs) {
    if (const int16_t error = Machine.Lines.PrintLine(LineCode, Machine.Context, false, 0, Placed); error > 0) {
      if (Solver != nullptr) ErrorArgument = NvxWideToAnsi(Solver->ErrorText);
      return error;
    }
    if (!Machine.PrintOut.HasContinuations()) return 0;
    if (!Machine.NewPage || runs >= kNvxMaxLineReruns) {
      Machine.PrintOut.ClearContinuations();
      return NvxErr::NotEnoughSpaceOnPage;
    }
    Machine.PrintOut.NewLine();
    Machine.NewPage();
  }
}
