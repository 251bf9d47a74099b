/*
 * Brings the language core's process-wide parts up and down behind one flag, and hands the engine
 * a table of factories for its sessions.
 */
#include "language/binding/NvxLanguage.h"

#include "language/builtins/NvxBuiltins.h"
#include "language/external/NvxExtCalls.h"
#include "language/files/NvxLanguageFiles.h"
#include "language/values/Nvx02Classes.h"
#include "language/variables/NvxVars.h"

namespace {

bool started = false;

} // namespace

int16_t NvxStartLanguage() {
  if (started) return 0;
  // Set whatever the registry's result turns out to be, so a second call returns 0 even if the
  // first reported an error.
  started = true;
  const int16_t built = NvxStartClassRegistry();
  NvxStartLanguageFiles();
  NvxStartExternalLibrarySettings();
  NvxRegisterBuiltins();
  return built;
}

void NvxStopLanguage() noexcept {
  if (!started) return;
  NvxUnregisterBuiltins();
  NvxStopExternalLibrarySettings();
  NvxStopLanguageFiles();
  NvxStopClassRegistry();
  started = false;
}

bool NvxLanguageStarted() noexcept { return started; }

// Returns the new start's result; if nothing was started, the stop does nothing.
int16_t NvxResetLanguageForTests() {
  NvxStopLanguage();
  return NvxStartLanguage();
}

void NvxRegisterLanguage(decltype(TNvxLanguageCore::CreateCoder) CreateCoder,
                         decltype(TNvxLanguageCore::CreateSolver) CreateSolver) {
  TNvxLanguageCore core;
  core.CreateCoder = CreateCoder;
  core.CreateSolver = CreateSolver;
  core.CreateVariables = NvxCreateCoreVariables;
  core.CreateExternalCalls = NvxCreateCoreExternalCalls;
  NvxRegisterLanguageCore(core);
}
