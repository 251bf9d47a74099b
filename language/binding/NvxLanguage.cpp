#include "language/binding/NvxLanguage.h"

#include <memory>

#include "foundation/hvUtils.h"
#include "language/values/Nvx02Classes.h"
#include "language/files/NvxCgi.h"
#include "language/files/NvxClipboard.h"
#include "language/files/NvxEasyFile.h"
#include "language/external/NvxExtCalls.h"
#include "language/files/NvxRamFiles.h"
#include "language/variables/NvxVars.h"

namespace {

constexpr size_t kRamTextReserve = 4096;

// Members in start-up order; they are destroyed in reverse.
struct TLanguageState {
  TEasyObjectClasses Classes;
  TMemberAttributesList BuiltinMembers;
  TRamText RamText;
  int16_t RamFileError = 0;
  TEasyFileList Files;
  TCgiChannel Cgi;
  std::unique_ptr<TNvxClipboard> Clipboard = std::make_unique<TNvxProcessClipboard>();
  TExternalLibrarySettings LibrarySettings;
};

std::unique_ptr<TLanguageState> state;

TLanguageState& State() {
  hvPrecondition(state != nullptr, "the language core is not started (NvxStartLanguage)");
  return *state;
}

} // namespace

TEasyObjectClasses& EasyObjectClasses() { return State().Classes; }

const TMemberAttributesList& BuiltinMemberList() { return State().BuiltinMembers; }

TRamText& ProcessRamText() { return State().RamText; }

int16_t RamFileError() noexcept { return state != nullptr ? state->RamFileError : 0; }

void SetRamFileError(int16_t Code) noexcept {
  if (state != nullptr) state->RamFileError = Code;
}

TEasyFileList& EasyFileList() { return State().Files; }

TCgiChannel& ProcessCgiChannel() { return State().Cgi; }

TNvxClipboard& NvxClipboard() { return *State().Clipboard; }

void NvxSetClipboard(std::unique_ptr<TNvxClipboard> Clipboard) {
  State().Clipboard = Clipboard != nullptr ? std::move(Clipboard) : std::make_unique<TNvxProcessClipboard>();
}

const TExternalLibrarySettings& NvxExternalLibrarySettings() { return State().LibrarySettings; }

void NvxSetExternalLibrarySettings(const TExternalLibrarySettings& Settings) { State().LibrarySettings = Settings; }

int16_t NvxStartLanguage() {
  if (state != nullptr) return 0;
  state = std::make_unique<TLanguageState>();
  state->RamText.Text.reserve(kRamTextReserve);
  return BuildBuiltinMemberList(state->BuiltinMembers);
}

void NvxStopLanguage() noexcept { state.reset(); }

bool NvxLanguageStarted() noexcept { return state != nullptr; }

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
