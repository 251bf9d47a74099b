// Fuzz entry for the program-file loader and the runner: any input, taken as
// a program file, is refused (2 or 29) or loads; a loaded program runs its
// units and procedures to their end within a bound of instructions, without
// outside routines, and unloads. Nothing may read outside its buffers, crash
// or hang; the session stack and the variable store come back as they were.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxPageMan.h"
#include "foundation/NvxStack.h"
#include "language/binding/NvxLanguage.h"
#include "language/binding/NvxLocSessLanguage.h"
#include "language/evaluator/NvxCoreSolverNative.h"
#include "language/external/NvxExtCalls.h"
#include "language/variables/NvxVars.h"
#include "runtime/module/NvxCompiler.h"
#include "runtime/printout/NvxPrintOutCallbacks.h"
#include "storage/NvxLanguageCore.h"
#include "storage/NvxSession.h"

namespace {

constexpr int64_t kInstructionBound = 20'000;
constexpr int32_t kMaxRuns = 8;

// One session over an empty database in a temporary folder, with a compiler
// installed as the evaluator's host. Made once; the folder goes at exit.
class FuzzSession {
public:
  FuzzSession() {
    char pattern[] = "/tmp/nvx-program-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    Folder() = pattern;
    NvxReplacePageManager(std::make_unique<TNvxPageManager>());
    NvxRegisterRecordAccessor();
    NvxStartLanguage();
    NvxStartNativeCalculations();
    NvxRegisterSessionLanguage();
    NvxResetPrintOutCallbacks();
    auto made = std::make_unique<TNvxLocalSession>();
    session_ = made.get();
    Handle() = NvxSessionList().Add(std::move(made));
    if (Handle() < 1 || session_->Init(Handle()) != 0) std::abort();
    session_->Services().SetPrivateDir((Folder() / "private").string());
    std::filesystem::create_directories(Folder() / "db");
    session_->SetLocation((Folder() / "db").string());
    if (session_->OpenDatabase().Failed()) std::abort();
    compiler_ = std::make_unique<TNvxCompiler>(*session_, 0);
    compiler_->InstallCallbacks();
    std::atexit([] {
      NvxSessionList().Remove(Handle());
      NvxUnregisterLanguageCore();
      NvxStopNativeCalculations();
      NvxStopLanguage();
      NvxUnregisterAccessHooks();
      std::error_code ignored;
      std::filesystem::remove_all(Folder(), ignored);
    });
  }

  TNvxLocalSession& Session() { return *session_; }
  TNvxCompiler& Compiler() { return *compiler_; }
  static std::filesystem::path& Folder() {
    static std::filesystem::path folder;
    return folder;
  }

private:
  static int16_t& Handle() {
    static int16_t handle = 0;
    return handle;
  }

  TNvxLocalSession* session_ = nullptr;
  std::unique_ptr<TNvxCompiler> compiler_; // lives as long as the process
};

FuzzSession& Shared() {
  static FuzzSession* session = new FuzzSession();
  return *session;
}

void RunLoaded(TNvxCompiler& Compiler, TNvxServices& Services) {
  // A program file may declare any outside routine; none is called here.
  TNvxCoreExternalCalls::Of(Services)->Clear();
  TNvxCoreVariables& store = *TNvxCoreVariables::Of(Services);
  Compiler.Machine().InstructionsLeft = kInstructionBound;
  for (int16_t unit = 1; unit <= std::min<int32_t>(store.UnitCount(), kMaxRuns); ++unit) {
    const std::string name = store.GetUnit(unit)->Name;
    (void)Compiler.RunJobFile(name, std::nullopt, false, 1);
  }
  for (int32_t p = 1; p <= std::min<int32_t>(store.ProcedureCount(), kMaxRuns); ++p) {
    TNvxVariant result;
    (void)Compiler.RunProcedure(store.GetProcedureName(p), result);
  }
  Compiler.Machine().InstructionsLeft = -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzSession& fuzz = Shared();
  TNvxLocalSession& session = fuzz.Session();
  TNvxServices& services = session.Services();
  const std::string file = (FuzzSession::Folder() / "input.prg").string();
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(Data),
                                                                static_cast<std::streamsize>(Size));
  const size_t depth = services.Stack().Count();
  const int16_t loaded = fuzz.Compiler().LoadProgram(file);
  if (loaded == 0) {
    RunLoaded(fuzz.Compiler(), services);
    fuzz.Compiler().UnloadProgram();
  } else if (loaded != -2 && loaded != -29) {
    std::abort();
  }
  if (services.Stack().Count() != depth || fuzz.Compiler().LoadedPrograms() != 0) std::abort();
  session.Aborted = 0;
  session.Cancel = false;
  session.HaltFlag = 0;
  services.ClearError();
  return 0;
}
